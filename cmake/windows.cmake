# What the Windows build of crd2pandrel takes from the Debian system it is cross-built on.
# CLI11 and nlohmann/json are headers only, alike for every system: their Debian copies are used
# through a folder that holds nothing else of /usr/include, whose C library headers are glibc's.
set(PANDREL_HEADER_ONLY ${CMAKE_BINARY_DIR}/header-only)
foreach(package CLI11:CLI nlohmann_json:nlohmann)
  string(REPLACE ":" ";" parts ${package})
  list(GET parts 0 name)
  list(GET parts 1 folder)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: scripts/setup installs it")
  endif()
  file(MAKE_DIRECTORY ${PANDREL_HEADER_ONLY}/include ${PANDREL_HEADER_ONLY}/${name})
  file(CREATE_LINK /usr/include/${folder} ${PANDREL_HEADER_ONLY}/include/${folder} SYMBOLIC)
  file(WRITE ${PANDREL_HEADER_ONLY}/${name}/${name}Config.cmake
    "if(NOT TARGET ${name}::${name})\n"
    "  add_library(${name}::${name} INTERFACE IMPORTED)\n"
    "  target_include_directories(${name}::${name} SYSTEM INTERFACE ${PANDREL_HEADER_ONLY}/include)\n"
    "endif()\n")
  set(${name}_DIR ${PANDREL_HEADER_ONLY}/${name} CACHE PATH "" FORCE)
endforeach()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

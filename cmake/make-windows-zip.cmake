# cmake -DEXE=... -DSOURCE_DIR=... -DWORK_DIR=... -DZIP=... -P make-windows-zip.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The command's section: from its heading to the next heading of the same level.
file(STRINGS ${SOURCE_DIR}/README.md lines)
set(section "")
set(inside FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(inside)
      break()
    endif()
    if(line STREQUAL "## crd2pandrel")
      set(inside TRUE)
    endif()
  endif()
  if(inside)
    string(APPEND section "${line}\r\n")
  endif()
endforeach()
if(section STREQUAL "")
  message(FATAL_ERROR "README.md has no \"## crd2pandrel\" section")
endif()
file(WRITE ${WORK_DIR}/crd2pandrel.txt "${section}")

file(READ ${SOURCE_DIR}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${WORK_DIR}/LICENSE.txt "${licence}")

file(COPY ${EXE} DESTINATION ${WORK_DIR})
file(REMOVE ${ZIP})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip crd2pandrel.exe crd2pandrel.txt
    LICENSE.txt
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make ${ZIP}")
endif()

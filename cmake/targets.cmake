# Per-target settings: warnings and sanitizers are set on our own targets only, never on the
# global flags, so third-party code and Qt's generated sources are left alone.

function(pandrel_target_settings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow -Wconversion
    -Wsign-conversion)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own inlined std::string code
  # (assigning or prepending a literal: GCC bug 105651, mended in GCC 13), where nothing
  # overlaps; the few memcpy calls of the project copy between distinct buffers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(PANDREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(PANDREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  # Coverage for libFuzzer on everything, and the sanitizers that turn a silent fault into a
  # finding; the fuzz targets themselves add libFuzzer's main when they link.
  if(PANDREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "PANDREL_FUZZ needs clang: CC=clang CXX=clang++ cmake ...")
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

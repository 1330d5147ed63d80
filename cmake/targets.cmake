# Per-target settings: warnings and sanitizers are set on our own targets only, never on the
# global flags, so third-party code and Qt's generated sources are left alone.

function(pandrel_target_settings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow -Wconversion
    -Wsign-conversion)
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

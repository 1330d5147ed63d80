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
endfunction()

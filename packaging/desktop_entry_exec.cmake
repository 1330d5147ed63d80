# Run by `cmake --install` once the desktop entry is in place (packaging/CMakeLists.txt sets
# pandrel_entry and pandrel_bindir, relative to the prefix or not): its Exec becomes the installed
# program's full path. A program in /usr/bin, as the Debian package's, keeps the bare name, which
# every PATH finds and Debian's entries use.
foreach(name pandrel_entry pandrel_bindir)
  if(NOT IS_ABSOLUTE "${${name}}")
    set(${name} "${CMAKE_INSTALL_PREFIX}/${${name}}")
  endif()
endforeach()

set(program "${pandrel_bindir}/pandrel-import")
if(pandrel_bindir STREQUAL "/usr/bin")
  set(program pandrel-import)
elseif(NOT program MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  # A path with a space or another of the characters that desktop entries reserve for Exec
  # goes in double quotes, with " ` $ and \ escaped; then the value's own escapes apply, which
  # double every backslash and every %.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  string(REPLACE "\\" "\\\\" program "\"${program}\"")
  string(REPLACE "%" "%%" program "${program}")
endif()

set(entry "$ENV{DESTDIR}${pandrel_entry}")
file(READ "${entry}" text)
string(REGEX MATCH "\nExec=[^\n]*" exec_line "${text}")
if(NOT exec_line MATCHES " %f$")
  message(FATAL_ERROR "${entry} has no Exec line that takes a file: ${exec_line}")
endif()
string(REPLACE "${exec_line}" "\nExec=${program} %f" text "${text}")
file(WRITE "${entry}" "${text}")

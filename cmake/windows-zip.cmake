# The zip a Windows user downloads: crd2pandrel.exe, the README's section on the command as
# text and the licence, both with the line ends Notepad reads.
set(PANDREL_WINDOWS_ZIP
  ${CMAKE_BINARY_DIR}/crd2pandrel-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(OUTPUT ${PANDREL_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:crd2pandrel> -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK_DIR=${CMAKE_BINARY_DIR}/zip -DZIP=${PANDREL_WINDOWS_ZIP}
    -P ${PROJECT_SOURCE_DIR}/cmake/make-windows-zip.cmake
  DEPENDS crd2pandrel ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/cmake/make-windows-zip.cmake
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${PANDREL_WINDOWS_ZIP})

# The Windows installer of a 64-bit Windows build, made by wixl from
# dist/windows/foldersweep.wxs where wixl and msibuild (Debian's wixl and
# msitools) are installed: `cmake --build <dir> --target msi` gives
# foldersweep-<version>-x64.msi in the build folder.
find_program(FOLDERSWEEP_WIXL wixl)
find_program(FOLDERSWEEP_MSIBUILD msibuild)
find_program(FOLDERSWEEP_BASH bash)
if(FOLDERSWEEP_WIXL AND FOLDERSWEEP_MSIBUILD AND FOLDERSWEEP_BASH AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(FOLDERSWEEP_MSI ${CMAKE_BINARY_DIR}/foldersweep-${PROJECT_VERSION}-x64.msi)
  add_custom_command(OUTPUT ${FOLDERSWEEP_MSI}
    COMMAND ${FOLDERSWEEP_BASH} ${PROJECT_SOURCE_DIR}/dist/windows/make-msi.sh
            ${PROJECT_VERSION} $<TARGET_FILE_DIR:foldersweep> ${FOLDERSWEEP_MSI}
            ${CMAKE_STRIP}
    DEPENDS foldersweep foldersweep-preview
            ${PROJECT_SOURCE_DIR}/dist/windows/foldersweep.wxs
            ${PROJECT_SOURCE_DIR}/dist/windows/make-msi.sh
            ${PROJECT_SOURCE_DIR}/dist/windows/README.txt
            ${PROJECT_SOURCE_DIR}/dist/windows/schedule-task.cmd
            ${PROJECT_SOURCE_DIR}/LICENSE
    VERBATIM)
  add_custom_target(msi DEPENDS ${FOLDERSWEEP_MSI})
endif()

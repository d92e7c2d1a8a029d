# Run by CPack after it made a Linux package (CPACK_POST_BUILD_SCRIPTS), so
# that `cmake --build <dir> --target package` gives the Windows packages
# too: when the Windows sub-build is there, its ZIP, and its MSI where
# wixl and msibuild are installed, go beside the .deb and the .rpm.
# Once per packaging run, not once per generator; and only for the build
# folder's own packages, not for a cpack -B elsewhere (the tests' runs).
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR
   NOT CPACK_PACKAGE_DIRECTORY STREQUAL CPACK_FOLDERSWEEP_PACKAGE_DIR)
  return()
endif()
set(win "${CPACK_FOLDERSWEEP_WINDOWS_DIR}")
if(NOT EXISTS "${win}/CPackConfig.cmake" OR NOT EXISTS "${win}/foldersweep.exe")
  return()
endif()
set(out "${CPACK_FOLDERSWEEP_PACKAGE_DIR}")
execute_process(COMMAND "${CPACK_FOLDERSWEEP_CPACK}" -G ZIP -B "${out}"
  WORKING_DIRECTORY "${win}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "cpack -G ZIP in ${win} failed")
endif()
file(REMOVE_RECURSE "${out}/_CPack_Packages/win64")
if(CPACK_FOLDERSWEEP_MSI)
  execute_process(COMMAND "${CPACK_FOLDERSWEEP_CMAKE}" --build "${win}" --target msi
    RESULT_VARIABLE rc OUTPUT_QUIET)
  if(rc)
    message(FATAL_ERROR "the msi target in ${win} failed")
  endif()
  file(GLOB msi "${win}/foldersweep-*-x64.msi")
  file(COPY ${msi} DESTINATION "${out}")
endif()
message(STATUS "Windows packages of ${win} in ${out}")

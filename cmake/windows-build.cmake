# The Windows build of the same sources, cross-compiled with mingw-w64 in a
# sub-build: its programs go into the ZIP and the MSI of the package target
# (cmake/package-windows.cmake), and with the tests on, its own tests run
# under Wine; the top-level test "windows" runs them, so one ctest run
# covers both builds. Where the cross compiler is installed, and Wine too
# when the tests are on.
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(WINE_PROGRAM wine)
option(FOLDERSWEEP_WINDOWS "Cross-build and test the Windows program" ON)
if(FOLDERSWEEP_WINDOWS AND MINGW_CXX AND (WINE_PROGRAM OR NOT FOLDERSWEEP_TESTS))
  include(ExternalProject)
  set(FOLDERSWEEP_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
  ExternalProject_Add(foldersweep_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${FOLDERSWEEP_WINDOWS_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DFOLDERSWEEP_TESTS=${FOLDERSWEEP_TESTS}
      -DFOLDERSWEEP_WERROR=${FOLDERSWEEP_WERROR}
    # As many compile jobs as there are cores, or JOBS.
    BUILD_COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/with-jobs.sh
                  ${CMAKE_COMMAND} --build <BINARY_DIR>
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()
if(TARGET foldersweep_windows AND FOLDERSWEEP_TESTS)
  add_test(NAME windows
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/with-jobs.sh
            ${CMAKE_CTEST_COMMAND} --test-dir ${FOLDERSWEEP_WINDOWS_DIR}
            --output-on-failure)
  set_tests_properties(windows PROPERTIES TIMEOUT 900)
  # Both builds over the same folder, settings and clock.
  add_test(NAME cross_build
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/blackbox/cross-build.sh
            $<TARGET_FILE:foldersweep> ${FOLDERSWEEP_WINDOWS_DIR}/foldersweep.exe)
  set_tests_properties(cross_build PROPERTIES DEPENDS windows
    ENVIRONMENT "WINEPREFIX=${FOLDERSWEEP_WINDOWS_DIR}/wineprefix")
elseif(NOT TARGET foldersweep_windows)
  message(STATUS "Windows build skipped: needs x86_64-w64-mingw32-g++, and wine for the tests")
endif()

# Tests of the Windows build, run under Wine: a fresh Wine prefix in the
# build folder, made once per test run and shared by the tests that name
# its fixture.
find_program(WINESERVER_PROGRAM wineserver)

# The fixture FIXTURE: a prefix at DIR made before its tests (test NAME)
# and its server stopped after them (NAME_done).
function(wine_prefix_fixture name dir fixture)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${dir} WINEDEBUG=-all
            bash ${PROJECT_SOURCE_DIR}/tests/blackbox/wine-prefix.sh make)
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${fixture})
  add_test(NAME ${name}_done
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${dir} WINEDEBUG=-all
            bash ${PROJECT_SOURCE_DIR}/tests/blackbox/wine-prefix.sh stop)
  set_tests_properties(${name}_done PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()

set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
wine_prefix_fixture(wine_prefix ${wine_prefix} wine)

# A UTF-8 locale, so that Wine can store any wide name the tests make on
# the Linux side; code page 1252 all the same.
set(wine_env "WINEPREFIX=${wine_prefix};WINEDEBUG=-all;LC_ALL=en_US.UTF-8;TZ=UTC")
foreach(t unit_tests host_tests out_of_memory_tests)
  if(TEST ${t})
    set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")
  endif()
endforeach()

# Holds files open, starts a program with a raw command line, sets attributes.
add_executable(tool ${PROJECT_SOURCE_DIR}/tests/host/win32/tool-win32.cc)
target_link_libraries(tool PRIVATE foldersweep_flags)

# The black-box cases switch between code pages 1252 and 932. Wine keeps
# the user's regional formats in the prefix's registry and rewrites them
# whenever a program starts under another locale, so a program of a
# parallel test would change the short date under a running case: these
# cases get a prefix of their own.
set(wine_prefix_bb ${CMAKE_BINARY_DIR}/wineprefix-bb)
wine_prefix_fixture(wine_prefix_bb ${wine_prefix_bb} wine_bb)
add_test(NAME blackbox_wine
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/blackbox/run-win32.sh
          $<TARGET_FILE:foldersweep> $<TARGET_FILE:tool>)
set_tests_properties(blackbox_wine PROPERTIES FIXTURES_REQUIRED wine_bb
  ENVIRONMENT "WINEPREFIX=${wine_prefix_bb};WINEDEBUG=-all")

# The ZIP package of this build, and its job run under Wine.
add_test(NAME zip_package
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/zip.sh ${CMAKE_BINARY_DIR})
set_tests_properties(zip_package PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "WINEPREFIX=${wine_prefix};WINEDEBUG=-all")

# Every Win32 call of five representative runs failed in turn, in-process.
add_executable(win32_fault_loop ${PROJECT_SOURCE_DIR}/tests/fault/win32_fault_loop.cc)
target_link_libraries(win32_fault_loop PRIVATE foldersweep_host foldersweep_core
  foldersweep_flags)
add_test(NAME win32_fault_loop COMMAND win32_fault_loop --quiet)
set_tests_properties(win32_fault_loop PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "${wine_env}")

# Runs against runs, kills and a full disk (the short form; the long one is
# in scripts/long-checks.sh).
add_test(NAME contention_wine
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/blackbox/contention-win32.sh
          $<TARGET_FILE:foldersweep> $<TARGET_FILE:tool>)
set_tests_properties(contention_wine PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "WINEPREFIX=${wine_prefix};WINEDEBUG=-all")

# The MSI: built, installed, upgraded from a lower version, run, removed.
if(TARGET msi)
  add_test(NAME msi_package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/msi.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(msi_package PROPERTIES FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${wine_prefix};WINEDEBUG=-all")
endif()

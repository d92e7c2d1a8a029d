#!/usr/bin/env bash
# The long robustness checks, too long for the test command:
#   - concurrency: 50 pairs of the same job started together, 10 rounds of
#     two jobs on one folder, 30 SIGKILLs of a 100,000-file run, on the
#     plain and on the ASan/UBSan build;
#   - under Wine: 20 pairs of the same job, 5 rounds of two jobs on one
#     folder, 20 SIGKILLs of a 20,000-file run of foldersweep.exe (wine);
#   - the black-box runs once under valgrind (no leak, no invalid access);
#   - each fuzz target for 10 million executions or 30 minutes, whichever
#     comes first, one at a time (fuzz/run.sh long).
# Usage: scripts/long-checks.sh [concurrency|wine|valgrind|fuzz]...  (default: all)
# BUILD_DIR as for scripts/test.sh, which must have built it first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(concurrency wine valgrind fuzz)
for step in "${steps[@]}"; do
  case $step in
    concurrency)
      for b in "$build" "$build-asan"; do
        python3 tests/blackbox/concurrency.py "$b/foldersweep" \
          "$b/tests/libfault_inject.so" 50 10 30
      done ;;
    wine)
      # The Windows sub-build of scripts/test.sh, with its prefix.
      win=$build/windows
      WINEPREFIX=$PWD/$win/wineprefix WINEDEBUG=-all bash tests/blackbox/wine-prefix.sh make
      WINEPREFIX=$PWD/$win/wineprefix bash tests/blackbox/contention-win32.sh \
        "$win/foldersweep.exe" "$win/tests/tool.exe" 20 5 20 20000
      WINEPREFIX=$PWD/$win/wineprefix WINEDEBUG=-all bash tests/blackbox/wine-prefix.sh stop ;;
    valgrind)
      BB_CLOCK_LIB=$PWD/$build/tests/libfault_inject.so BB_TIMEOUT=120 \
        BB_PREFIX="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible" \
        bash tests/blackbox/run.sh "$build/foldersweep" ;;
    fuzz)
      FUZZ_BUILD_DIR="$build-fuzz" nice -n 10 bash fuzz/run.sh long ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
done

#!/usr/bin/env bash
# Builds the job and runs every test: unit tests, host tests, end-to-end runs,
# then the same suite on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target briefly. What CI runs.
#
#   bash scripts/test.sh quick   only the unit, host and Linux black-box
#                                tests (ctest label quick), on a build of
#                                its own without the Windows build and the
#                                packages: a few minutes
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-full}
case "$mode" in
  full|quick) ;;
  *) echo "usage: scripts/test.sh [quick]" >&2; exit 2 ;;
esac
build=${BUILD_DIR:-build}
# As many builds and tests at once as there are cores (JOBS=N for fewer).
jobs=${JOBS:-$(nproc)}
# Left by clock-pinning wrappers that an earlier run killed.
. tests/lib/cases.sh
clear_stale_faketime

bash scripts/deps.sh
if [ "$mode" = quick ]; then
  cmake -S . -B "$build-quick" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDERSWEEP_TESTS=ON \
    -DFOLDERSWEEP_WINDOWS=OFF -DFOLDERSWEEP_WERROR=ON >/dev/null
  cmake --build "$build-quick" -j"$jobs"
  ctest --test-dir "$build-quick" --output-on-failure -j"$jobs" -L quick
  exit
fi

# Tests on explicitly, whatever a folder's cache says (the demo builds in a
# folder of its own, build-demo, without them); warnings stop the build.
# The packages' Linux programs are built in a Debian 11 root, made once
# with mmdebstrap and kept outside the clone (scripts/bullseye-root.sh).
linux_root=$(bash scripts/bullseye-root.sh)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDERSWEEP_TESTS=ON \
  -DFOLDERSWEEP_WERROR=ON -DFOLDERSWEEP_LINUX_ROOT="$linux_root" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

# The whole suite again under ASan and UBSan.
cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLDERSWEEP_TESTS=ON -DFOLDERSWEEP_SANITIZE=ON -DFOLDERSWEEP_WINDOWS=OFF \
  -DFOLDERSWEEP_WERROR=ON >/dev/null
cmake --build "$build-asan" -j"$jobs"
ctest --test-dir "$build-asan" --output-on-failure -j"$jobs"

# Each fuzz target for a few seconds from its seeds (fuzz/run.sh long for
# the long runs).
FUZZ_BUILD_DIR="$build-fuzz" bash fuzz/run.sh

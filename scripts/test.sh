#!/usr/bin/env bash
# Builds the job and runs every test: unit tests, host tests, end-to-end runs,
# then the same suite on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${BUILD_DIR:-build}
# Left by clock-pinning wrappers that an earlier run killed.
. tests/lib/cases.sh
clear_stale_faketime
# Tests on explicitly, whatever a folder's cache says (the demo builds in a
# folder of its own, build-demo, without them).
# The packages' Linux programs are built in a Debian 11 root, made once
# with mmdebstrap and kept outside the clone (scripts/bullseye-root.sh).
linux_root=$(bash scripts/bullseye-root.sh)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDERSWEEP_TESTS=ON \
  -DFOLDERSWEEP_LINUX_ROOT="$linux_root" >/dev/null
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2

# The whole suite again under ASan and UBSan.
cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLDERSWEEP_TESTS=ON -DFOLDERSWEEP_SANITIZE=ON -DFOLDERSWEEP_WINDOWS=OFF >/dev/null
cmake --build "$build-asan" -j2
ctest --test-dir "$build-asan" --output-on-failure -j2

# Each fuzz target for a few seconds from its seeds (fuzz/run.sh long for
# the long runs).
FUZZ_BUILD_DIR="$build-fuzz" bash fuzz/run.sh

#!/usr/bin/env bash
# The release packages, without building the tests: the .deb and the .rpm
# with the Linux programs built inside a Debian 11 root (C library 2.31,
# scripts/bullseye-root.sh), the ZIP and the MSI from the mingw-w64 cross
# build. Needs root (the Debian 11 root is made and entered with mounts),
# and installs what the builds need with scripts/deps.sh release.
#
# usage: bash scripts/release.sh [BUILD-DIR]   (default build-release; the
#        packages land there)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh release
build=${1:-build-release}
root=$(bash scripts/bullseye-root.sh)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDERSWEEP_TESTS=OFF \
  -DFOLDERSWEEP_LINUX_ROOT="$root" >/dev/null
cmake --build "$build" -j2 --target package
ls -l "$build"/foldersweep[_-]*.deb "$build"/foldersweep-*.rpm "$build"/foldersweep-*.zip "$build"/foldersweep-*.msi

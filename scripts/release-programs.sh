#!/usr/bin/env bash
# Builds the two Linux programs of the packages inside a Debian 11 root
# (scripts/bullseye-root.sh) with its own g++ and CMake, stripped as the
# packages carry them, into OUT/bin. The build folder OUT/build is kept, so
# a second call rebuilds only what changed. The package target runs this
# when the build is configured with -DFOLDERSWEEP_LINUX_ROOT=ROOT.
#
# usage: bash scripts/release-programs.sh ROOT OUT [BUILD-TYPE]   (as root)
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: release-programs.sh ROOT OUT [BUILD-TYPE]" >&2; exit 2; }
here=$(dirname "$(readlink -f "$0")")
exec bash "$here/in-root.sh" "$1" "$here/.." "$2" bash -c '
  set -e
  cmake -S /src -B /out/build -G Ninja -DCMAKE_BUILD_TYPE="$1" \
    -DFOLDERSWEEP_TESTS=OFF -DFOLDERSWEEP_WINDOWS=OFF >/out/configure.log 2>&1 ||
    { cat /out/configure.log >&2; exit 1; }
  cmake --build /out/build -j2 --target foldersweep foldersweep-preview
  mkdir -p /out/bin
  for p in foldersweep foldersweep-preview; do
    strip --strip-unneeded -o /out/bin/.$p.new /out/build/$p
    # Replaced only when changed, so that an unchanged build stays older
    # than the packages made from it.
    if cmp -s /out/bin/.$p.new /out/bin/$p; then rm /out/bin/.$p.new; else mv /out/bin/.$p.new /out/bin/$p; fi
  done
' release "${3:-RelWithDebInfo}"

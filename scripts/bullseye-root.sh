#!/usr/bin/env bash
# The Debian 11 root that the release programs are built in: its C library
# (2.31) is the oldest the packages support, and its own g++ and static C++
# runtime need nothing newer, so what is linked there starts on every system
# with that C library or a later one. Made once with mmdebstrap from
# Debian's registry and kept outside the clone, in a folder named after what
# it holds; a later call finds it and only prints its path.
#
# usage: bash scripts/bullseye-root.sh      (as root; prints the root's path)
#   FOLDERSWEEP_ROOT_CACHE: where roots are kept (default /var/cache/foldersweep-roots)
set -euo pipefail
cd "$(dirname "$0")/.."

suite=bullseye
# faketime: the install tests pin the clock of the packaged program there.
packages=(g++ cmake ninja-build faketime)
cache=${FOLDERSWEEP_ROOT_CACHE:-/var/cache/foldersweep-roots}
# The key: the suite, the variant, the packages and this script's way of
# making the root, so that a change of any of them makes a new root.
key=$( { echo "$suite minbase ${packages[*]}"; sed -n '/^# --- making/,$p' "$0"; } | sha256sum | cut -c1-16)
root=$cache/$suite-$key

[ -f "$root/.complete" ] && { echo "$root"; exit 0; }
[ "$(id -u)" -eq 0 ] || { echo "bullseye-root.sh: making the root needs root" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "bullseye-root.sh: mmdebstrap missing (scripts/deps.sh)" >&2; exit 2; }

# --- making the root
mkdir -p "$cache"
# Two builds at once make it once: the second waits and then finds it.
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$root/.complete" ]; then
  tmp=$(mktemp -d "$cache/.new-$suite.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  start=$SECONDS
  if ! mmdebstrap --quiet --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" \
        "$suite" "$tmp" >"$cache/$suite-$key.log" 2>&1; then
    echo "bullseye-root.sh: mmdebstrap failed: $(tail -n 20 "$cache/$suite-$key.log")" >&2
    exit 1
  fi
  # Mount points for the sources and the build folder (scripts/in-root.sh).
  mkdir -p "$tmp/src" "$tmp/out"
  rm -rf "$tmp/var/cache/apt/archives"/*.deb
  touch "$tmp/.complete"
  mv "$tmp" "$root"
  trap - EXIT
  # Older roots of this suite are of an earlier key: they go.
  for old in "$cache/$suite"-*; do
    [ -d "$old" ] && [ "$old" != "$root" ] && rm -rf "$old"
  done
  echo "bullseye-root.sh: made $root in $((SECONDS - start))s" >&2
fi
echo "$root"

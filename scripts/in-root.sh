#!/usr/bin/env bash
# Runs a command inside a root made by scripts/bullseye-root.sh, with SRC
# (read-only) on its /src and OUT on its /out, in a mount namespace of its
# own: the kept root itself is never written, so builds and tests of
# several clones can use it at once.
#
# usage: bash scripts/in-root.sh ROOT SRC OUT COMMAND...   (as root)
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: in-root.sh ROOT SRC OUT COMMAND..." >&2; exit 2; }
mkdir -p "$3"
root=$(readlink -f "$1") src=$(readlink -f "$2") out=$(readlink -f "$3")
shift 3
[ -f "$root/.complete" ] || { echo "in-root.sh: $root is not a finished root" >&2; exit 2; }
exec unshare --mount --fork env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C HOME=/out \
  bash -c '
  set -e
  root=$1 src=$2 out=$3
  shift 3
  mount --make-rprivate /
  # The root read-only under its own writable mounts.
  mount --bind "$root" "$root"
  mount -o remount,bind,ro "$root"
  mount --bind "$src" "$root/src"
  mount -o remount,bind,ro "$root/src"
  mount --bind "$out" "$root/out"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o size=256m tmp "$root/tmp"
  exec chroot "$root" "$@"
' in-root "$root" "$src" "$out" "$@"

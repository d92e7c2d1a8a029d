#!/usr/bin/env bash
# The Windows build under Wine against the plain loop it must stay close
# to (bench/plain-win32.cc: FindFirstFileA, DeleteFileA), in one
# interleaved run (bench/pairtime.cc: each command once per round, the
# order rotating): a listing of unexpired files and a sweep that deletes
# every file (re-made, untimed, before each timed command). Any further
# builds of foldersweep.exe given run in the same rounds, so a before and
# an after are measured against the same baseline.
#
# With --calls, only the deleting rounds, and in them beside the plain
# loop the ways of bench/calls-win32.cc, each one call more than the one
# before, from DeleteFileW to every check the job's deletion makes: what
# each check costs.
#
# The listing is timed twice for each build: with no mask, and with one
# mask on the folder (listmask), where a host with short names lists the
# folder's names once more for the masks: what that costs.
#
# usage: WINEPREFIX=... bench/wine-plain.sh [--calls] FILES ROUNDS [foldersweep.exe...]
set -euo pipefail
calls=false
if [ "${1:-}" = --calls ]; then calls=true; shift; fi
FILES=$1; ROUNDS=$2; shift 2
SRC=$(cd "$(dirname "$0")" && pwd)
W=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-plain.XXXXXX")
trap 'rm -rf "$W"' EXIT
export WINEDEBUG=-all
x86_64-w64-mingw32-g++-posix -O2 -static -o "$W/plain.exe" "$SRC/plain-win32.cc"
$calls && x86_64-w64-mingw32-g++-posix -O2 -static -o "$W/calls.exe" "$SRC/calls-win32.cc"
g++ -std=c++20 -O2 -o "$W/pairtime" "$SRC/pairtime.cc"
exes=()
for exe in "$@"; do
  n=${#exes[@]}
  cp "$exe" "$W/job$n.exe"
  exes+=("$W/job$n.exe")
done
mkdir -p "$W/new"
(cd "$W/new" && seq -f 'f%06g' 1 "$FILES" | xargs touch)
printf '[Folder]\r\nFolderName=new\r\n' >"$W/list.ini"
printf '[Folder]\r\nFolderName=new\r\nOffFile=*.htm\r\n' >"$W/listmask.ini"
printf '[Folder]\r\nFolderName=old\r\n' >"$W/sweep.ini"
cat >"$W/seed.sh" <<SEED
#!/bin/sh
cd "$W" && rm -rf old && mkdir old && cd old && seq -f 'f%06g' 1 $FILES | xargs touch -d 2020-01-01
SEED
chmod +x "$W/seed.sh"
# A server kept for the whole run (a running one is kept); killed at the
# end, since it holds this script's output open.
wineserver -p 60 || true
trap 'wineserver -k || true; rm -rf "$W"' EXIT
cd "$W"
wine "$W/plain.exe" list new >/dev/null  # Wine's start-up, once, untimed
list=("wine $W/plain.exe list new")
sweep=("wine $W/plain.exe sweep old")
if $calls; then
  for way in plain handle basic type name all gone; do sweep+=("wine $W/calls.exe $way old"); done
fi
for exe in "${exes[@]}"; do list+=("wine $exe list"); sweep+=("wine $exe sweep"); done
for exe in "${exes[@]}"; do list+=("wine $exe listmask"); done
if ! $calls; then
  echo "listing, $FILES unexpired files (first: the plain loop)"
  "$W/pairtime" "$ROUNDS" 1 "${list[@]}"
fi
echo "deleting $FILES files (first: the plain loop)"
PAIRTIME_PREPARE="$W/seed.sh" "$W/pairtime" "$ROUNDS" 1 "${sweep[@]}"

#!/usr/bin/env bash
# What each check of the Windows deletion costs under Wine
# (bench/calls-win32.cc): the five ways of deleting every file of a folder,
# each one call more than the one before, in one interleaved run
# (bench/pairtime.cc: each command once per round, the order rotating, the
# folder re-made, untimed, before each timed command). The first, a plain
# DeleteFileW, is the baseline of the ratios. Builds of foldersweep.exe
# given after the rounds sweep the same folder in the same rounds.
#
# usage: WINEPREFIX=... bench/wine-calls.sh FILES ROUNDS [foldersweep.exe...]
set -euo pipefail
FILES=$1; ROUNDS=$2; shift 2
SRC=$(cd "$(dirname "$0")" && pwd)
W=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-calls.XXXXXX")
trap 'rm -rf "$W"' EXIT
export WINEDEBUG=-all
x86_64-w64-mingw32-g++-posix -O2 -static -o "$W/calls.exe" "$SRC/calls-win32.cc"
g++ -std=c++20 -O2 -o "$W/pairtime" "$SRC/pairtime.cc"
cat >"$W/seed.sh" <<SEED
#!/bin/sh
cd "$W" && rm -rf old && mkdir old && cd old && seq -f 'f%06g' 1 $FILES | xargs touch -d 2020-01-01
SEED
chmod +x "$W/seed.sh"
printf '[Folder]\r\nFolderName=old\r\n' >"$W/sweep.ini"
jobs=()
for exe in "$@"; do
  n=${#jobs[@]}
  cp "$exe" "$W/job$n.exe"
  jobs+=("wine $W/job$n.exe sweep")
done
# A server kept for the whole run; killed at the end, since it holds
# this script's output open.
wineserver -p 60 || true
trap 'wineserver -k || true; rm -rf "$W"' EXIT
cd "$W"
"$W/seed.sh"
wine "$W/calls.exe" plain old >/dev/null  # Wine's start-up, once, untimed
runs=()
for mode in plain handle basic type name all; do runs+=("wine $W/calls.exe $mode old"); done
runs+=("${jobs[@]}")
echo "deleting $FILES files (first: DeleteFileW)"
PAIRTIME_PREPARE="$W/seed.sh" "$W/pairtime" "$ROUNDS" 1 "${runs[@]}"

#!/usr/bin/env bash
# The Windows build under Wine against the plain loop it must stay close
# to (bench/plain-win32.cc: FindFirstFileA, DeleteFileA), in one
# interleaved run (bench/pairtime.cc: each command once per round, the
# order rotating): a listing of unexpired files and a sweep that deletes
# every file (re-made, untimed, before each timed command). Any further
# builds of foldersweep.exe given run in the same rounds, so a before and
# an after are measured against the same baseline.
#
# The ways, each timed against the plain loop of its kind (listing or
# deleting), which always runs; a kind none of whose ways is chosen is
# not run at all:
#   list      the job listing the folder, no mask
#   listmask  the same with OffFile=*.htm, a mask an 8.3 short name can
#             match: a host with short names lists the folder once more
#   listlong  the same with OffFile=*.html, which no short name can match:
#             that listing is left out
#   sweep     the job deleting every file
#   plain handle basic type name all gone goneeach
#             the ways of bench/calls-win32.cc, each one call more than the
#             one before, from DeleteFileW to every check the job's
#             deletion makes (gone: the checks, and the look after the
#             close until one deletion is seen to take, as the job looks;
#             goneeach: that look after every deletion, which grows with
#             the square of the folder's size under Wine): what each
#             check costs
# By default list, listmask and sweep; --calls is the calls' seven ways
# and sweep; --ways W,W,... chooses. The load average is printed before
# and after each kind's rounds, to be written beside the figures.
#
# How long: the measurement of the listing and deletion targets,
#   bench/wine-plain.sh --ways list,listmask,listlong,gone,sweep 5000 9 job.exe
# took 83 s at a load average of 12 to 17 on 8 cores, and 181 s with 15
# rounds at 24 to 26: a round of a deleting way takes 1 to 2.5 s at 5,000
# files (goneeach some 40 s, which grows with the square of the count),
# of a listing way about 0.3 s, and the folder re-made before each
# deleting command some more.
#
# usage: WINEPREFIX=... bench/wine-plain.sh [--calls | --ways W,W,...] FILES ROUNDS [foldersweep.exe...]
set -euo pipefail
ways=list,listmask,sweep
case "${1:-}" in
  --calls) ways=plain,handle,basic,type,name,all,gone,sweep; shift ;;
  --ways) ways=$2; shift 2 ;;
esac
chosen() { case ",$ways," in *",$1,"*) return 0 ;; esac; return 1; }
listing=false deleting=false calls=false
for way in ${ways//,/ }; do
  case $way in
    list|listmask|listlong) listing=true ;;
    sweep) deleting=true ;;
    plain|handle|basic|type|name|all|gone|goneeach) deleting=true calls=true ;;
    *) echo "wine-plain.sh: no way named $way" >&2; exit 2 ;;
  esac
done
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
printf '[Folder]\r\nFolderName=new\r\nOffFile=*.html\r\n' >"$W/listlong.ini"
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
for way in plain handle basic type name all gone goneeach; do
  chosen $way && sweep+=("wine $W/calls.exe $way old")
done
for kind in list listmask listlong; do
  for exe in "${exes[@]}"; do chosen $kind && list+=("wine $exe $kind"); done
done
for exe in "${exes[@]}"; do chosen sweep && sweep+=("wine $exe sweep"); done
if $listing; then
  echo "listing, $FILES unexpired files (first: the plain loop); load: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$W/pairtime" "$ROUNDS" 1 "${list[@]}"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
if $deleting; then
  echo "deleting $FILES files (first: the plain loop); load: $(cut -d' ' -f1-3 /proc/loadavg)"
  PAIRTIME_PREPARE="$W/seed.sh" "$W/pairtime" "$ROUNDS" 1 "${sweep[@]}"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

#!/usr/bin/env bash
# Two builds of foldersweep.exe side by side under Wine, in one hyperfine
# session: a listing of unexpired files (every call of the listing, nothing
# deleted) and a sweep that deletes every file. Reports medians and their
# ratio (B over A).
#
# usage: WINEPREFIX=... bench/wine.sh A.exe B.exe [files] [runs]
set -euo pipefail
A=$(readlink -f "$1"); B=$(readlink -f "$2")
FILES=${3:-20000}; RUNS=${4:-7}
W=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-wbench.XXXXXX")
trap 'rm -rf "$W"' EXIT
export WINEDEBUG=-all
mkdir -p "$W/new" "$W/old"
printf '[Folder]\r\nFolderName=new\r\n' >"$W/list.ini"
printf '[Folder]\r\nFolderName=old\r\n' >"$W/sweep.ini"
(cd "$W/new" && seq -f 'f%06g' 1 "$FILES" | xargs touch)
seed="cd $W && rm -rf old && mkdir old && cd old && seq -f 'f%06g' 1 $FILES | xargs touch -d 2020-01-01"
wineserver -p 60 || true  # a running one is kept
cd "$W"
hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$W/list.json" \
  -n "A list" "wine $A list" -n "B list" "wine $B list"
hyperfine --warmup 1 --runs "$RUNS" --prepare "$seed" --export-json "$W/sweep.json" \
  -n "A sweep" "wine $A sweep" -n "B sweep" "wine $B sweep"
for j in list sweep; do
  python3 - "$W/$j.json" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
m = [statistics.median(x["times"]) for x in r]
print(f'{r[0]["command"]}: {m[0]:.3f} s   {r[1]["command"]}: {m[1]:.3f} s   ratio B/A {m[1]/m[0]:.3f}')
PY
done

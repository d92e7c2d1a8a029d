#!/usr/bin/env bash
# Performance benchmarks of the job against find(1) on the same files.
#
# Usage: bench/run.sh [BIG [SMALL]]
#        bench/run.sh sweep [SIZE...]
#   BIG    files for the deleting run and the memory peak (default 1000000)
#   SMALL  files for the unexpired and mask runs (default BIG/5)
#   sweep  the cost curve instead: for each SIZE (default 50 1000 10000
#          100000 1000000; SWEEP_5M=1 adds 5000000) the job and find side by
#          side on expired and on unexpired files, the job with
#          OffFile=f*5.log and with 50 masks of mixed kinds, wall time per
#          file and peak RSS of each; see bench/README.md
# Environment:
#   RUNS=5          timed runs per command where every run needs fresh files
#   RUNS_SMALL=10   timed runs per command where nothing is deleted
#   MEM_RUNS=3      runs under /usr/bin/time for the memory peak
#   MASK_PROBE_LIMIT=120  seconds one expired OffFile=* run may take before
#                   the side-by-side comparison of it is skipped
#   BENCH_DIR=/tmp/foldersweep-bench   scratch folder (removed at the end
#                   unless KEEP=1)
#   BENCH_OUT=<repo>/build-bench/bench-results   hyperfine exports
#   FOLDERSWEEP_BIN=<path>   use this binary instead of building one
# Smoke run: bench/run.sh 20000
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
mode=run
if [ "${1:-}" = sweep ]; then
  mode=sweep
  shift
  sizes=("$@")
  [ ${#sizes[@]} -gt 0 ] || sizes=(50 1000 10000 100000 1000000)
  if [ "${SWEEP_5M:-0}" = 1 ] && ! printf '%s\n' "${sizes[@]}" | grep -qx 5000000; then
    sizes+=(5000000)
  fi
  set -- "$(printf '%s\n' "${sizes[@]}" | sort -n | tail -1)" 1
fi
big=${1:-1000000}
small=${2:-$((big / 5))}
runs=${RUNS:-5}
runs_small=${RUNS_SMALL:-10}
mem_runs=${MEM_RUNS:-3}
probe_limit=${MASK_PROBE_LIMIT:-120}
root=${BENCH_DIR:-/tmp/foldersweep-bench}
build=$repo/build-bench
out=${BENCH_OUT:-$build/bench-results}
days=7     # PreservePeriod of the job and -mtime +N of find
old=30     # age of the expired files, well past both cut-offs

bash "$repo/scripts/deps.sh" bench

mkdir -p "$build" "$out"
if [ -z "${FOLDERSWEEP_BIN:-}" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFOLDERSWEEP_TESTS=OFF >/dev/null
  ninja -C "$build" foldersweep >/dev/null
  bin=$build/foldersweep
else
  bin=$(realpath "$FOLDERSWEEP_BIN")
fi
mk=$build/mkfiles
g++ -std=c++20 -O2 -Wall -Wextra -o "$mk" "$repo/bench/mkfiles.cc"

data=$root/data
job=$root/job
if [ -e "$root" ]; then
  echo "scratch folder $root exists already; remove it or set BENCH_DIR" >&2
  exit 1
fi
mkdir -p "$job"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$root"' EXIT

# Room: empty files cost an inode each; the log holds a line per file.
free_inodes=$(df --output=iavail "$root" | tail -1 | tr -d ' ')
free_kib=$(df --output=avail "$root" | tail -1 | tr -d ' ')
if [ "$free_inodes" -lt $((big * 2)) ] || [ "$free_kib" -lt $((big / 10 + 102400)) ]; then
  echo "not enough room under $root: $free_inodes inodes, $free_kib KiB free" >&2
  exit 1
fi

printf '[Folder]\r\nFolderName=%s\r\n[Period]\r\nPreservePeriod=%d\r\n' \
  "$data" "$days" >"$job/bench.ini"
printf '[Folder]\r\nFolderName=%s\r\nOffFile=*\r\n[Period]\r\nPreservePeriod=%d\r\n' \
  "$data" "$days" >"$job/masks.ini"

q() { printf '%q' "$1"; }
job_cmd="$(q "$bin") bench.ini"
mask_cmd="$(q "$bin") masks.ini"
find_cmd="find $(q "$data") -maxdepth 1 -type f -mtime +$days -delete"
prep_big="$(q "$mk") $(q "$data") $big $old"
prep_small="$(q "$mk") $(q "$data") $small $old"

remaining() { find "$data" -maxdepth 1 -type f | wc -l; }
deleted_in() { grep -c -- ' -- Delete: ' "$job/$1" || true; }
median() { awk -F, -v n="$2" '$1 == n { print $4 }' "$1"; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "met" : "MISSED") }'; }
check() {
  if [ "$1" != "$2" ]; then
    echo "check failed: $3: got $1, expected $2" >&2
    exit 1
  fi
}
hf() { hyperfine -N --style basic "$@"; }

summary=()
note() { summary+=("$1"); echo "$1"; }

cd "$job"

if [ "$mode" = sweep ]; then
  # shellcheck source=bench/sweep.sh
  . "$repo/bench/sweep.sh"
  exit 0
fi

echo "== machine"
echo "nproc: $(nproc); CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "filesystem of $root: $(df --output=fstype "$root" | tail -1) ($(findmnt -n -o SOURCE -T "$root"))"
echo "binary: $bin"

echo "== preparation cost: $big expired files"
start=$(date +%s.%N)
$mk "$data" "$big" "$old"
end=$(date +%s.%N)
note "preparation of $big files: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"

echo "== peak memory, $big expired files, no masks ($mem_runs runs)"
peaks=()
for i in $(seq "$mem_runs"); do
  [ "$i" = 1 ] || $mk "$data" "$big" "$old"
  /usr/bin/time -f %M -o "$out/mem.txt" "$bin" bench.ini
  check "$(remaining)" 0 "files left after the job"
  check "$(deleted_in bench.log)" "$big" "delete lines in bench.log"
  peaks+=("$(tail -1 "$out/mem.txt")")
done
peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
note "target 4: peak RSS max of ${peaks[*]} KiB = $peak KiB (limit 8192 KiB): $(verdict "$peak" 8191)"

echo "== target 1: $big expired files, job vs find ($runs runs each)"
hf --runs "$runs" --prepare "$prep_big" --export-csv "$out/expired.csv" \
  --export-json "$out/expired.json" -n job "$job_cmd" -n find "$find_cmd"
check "$(remaining)" 0 "files left after find"
j=$(median "$out/expired.csv" job); f=$(median "$out/expired.csv" find); r=$(ratio "$j" "$f")
note "target 1: $big expired: job median $(ms "$j"), find median $(ms "$f"), ratio $r (limit 1.00): $(verdict "$r" 1.00)"

echo "== targets 2, 3b: $small unexpired files ($runs_small runs each)"
$mk "$data" "$small" 0
hf --warmup 1 --runs "$runs_small" --export-csv "$out/unexpired.csv" \
  --export-json "$out/unexpired.json" \
  -n job "$job_cmd" -n find "$find_cmd" -n job-offfile "$mask_cmd"
check "$(remaining)" "$small" "files left after the unexpired runs"
check "$(deleted_in bench.log)" 0 "delete lines in bench.log"
j=$(median "$out/unexpired.csv" job); f=$(median "$out/unexpired.csv" find)
m=$(median "$out/unexpired.csv" job-offfile)
r=$(ratio "$j" "$f"); rm_=$(ratio "$m" "$j")
note "target 2: $small unexpired: job median $(ms "$j"), find median $(ms "$f"), ratio $r (limit 0.80): $(verdict "$r" 0.80)"
note "target 3b: $small unexpired: OffFile=* median $(ms "$m"), no masks median $(ms "$j"), ratio $rm_ (limit 1.20): $(verdict "$rm_" 1.20)"

echo "== target 3a: $small expired files, OffFile=* vs no masks"
$mk "$data" "$small" "$old"
start=$(date +%s.%N)
if timeout "$probe_limit" "$bin" masks.ini; then
  end=$(date +%s.%N)
  probe=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  check "$(remaining)" "$small" "files left after the OffFile=* run"
  check "$(deleted_in masks.log)" 0 "delete lines in masks.log"
  echo "one OffFile=* run: $probe s"
  hf --runs "$runs" --prepare "$prep_small" --export-csv "$out/masks.csv" \
    --export-json "$out/masks.json" -n job-offfile "$mask_cmd" -n job "$job_cmd"
  m=$(median "$out/masks.csv" job-offfile); j=$(median "$out/masks.csv" job)
  r=$(ratio "$m" "$j")
  note "target 3a: $small expired: OffFile=* median $(ms "$m") (deletes none), no masks median $(ms "$j") (deletes all), ratio $r (limit 1.20): $(verdict "$r" 1.20)"
else
  note "target 3a: $small expired: one OffFile=* run took over $probe_limit s (killed): MISSED; no comparison made"
fi

echo
echo "== summary (medians; ratios of medians)"
printf '%s\n' "${summary[@]}"
echo "hyperfine exports: $out"

#!/usr/bin/env bash
# The caps on COUNT files (default 1,000,000) of distinct times and sizes:
# the job with MaxSize against the pipeline a user writes for it today
# (find -printf | sort | awk | xargs rm), against the job's plain age run
# and against the job with every cap set, all four deleting the same files.
# Rounds interleave the four, the order turning each round; every run
# starts from the same freshly made folder (not timed). Wall time and peak
# RSS by GNU time, for the pipeline both its largest process and the sum
# over its stages, which run side by side; the job's own RSS without caps
# on an empty folder once; medians and ratios of medians.
#
# Usage: bench/caps.sh [COUNT]
#   ROUNDS=5   rounds of the four
#   BENCH_DIR=/tmp/foldersweep-caps   scratch folder, removed at the end
#   FOLDERSWEEP_BIN=<path>   time this binary instead of building one
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-1000000}
rounds=${ROUNDS:-5}
root=${BENCH_DIR:-/tmp/foldersweep-caps}
build=$repo/build-bench
back=60    # the oldest file's age in days; file i is 2*i seconds younger
# The age run's PreservePeriod: its cutoff falls amid the files (49 days
# for 1,000,000 files, which span 23 days).
period=$((back - n / 86400))

command -v /usr/bin/time >/dev/null || bash "$repo/scripts/deps.sh" bench
mkdir -p "$build"
if [ -z "${FOLDERSWEEP_BIN:-}" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFOLDERSWEEP_TESTS=OFF >/dev/null
  ninja -C "$build" -j3 foldersweep >/dev/null
  bin=$build/foldersweep
else
  bin=$(realpath "$FOLDERSWEEP_BIN")
fi
mk=$build/mkfiles
g++ -std=c++20 -O2 -Wall -Wextra -o "$mk" "$repo/bench/mkfiles.cc"

if [ -e "$root" ]; then
  echo "scratch folder $root exists already; remove it or set BENCH_DIR" >&2
  exit 1
fi
data=$root/data job=$root/job out=$root/out
mkdir -p "$job" "$out"
trap 'rm -rf "$root"' EXIT
prepare() { rm -rf "$data"; "$mk" "$data" "$n" "$back" "" spread; sync; }

# What the age run takes: every file at or before its cutoff's midnight.
prepare
cutoff=$(date -d "today -$period days" +%Y-%m-%d)
read -r total_files total_bytes < <(find "$data" -maxdepth 1 -type f -printf '%s\n' |
  awk '{ s += $1 } END { print NR, s }')
read -r aged_files aged_bytes < <(find "$data" -maxdepth 1 -type f ! -newermt "$cutoff 00:00:00" \
  -printf '%s\n' | awk '{ s += $1 } END { print NR, s }')
cap=$((total_bytes - aged_bytes))
left=$((total_files - aged_files))
echo "files: $total_files ($total_bytes bytes); the age rule and the cap take $aged_files; cap $cap bytes"

printf '[Folder]\r\nFolderName=%s\r\nMaxSize=%s\r\n[Period]\r\nPreservePeriod=90\r\n' "$data" "$cap" >"$job/capped.ini"
printf '[Folder]\r\nFolderName=%s\r\n[Period]\r\nPreservePeriod=%s\r\n' "$data" "$period" >"$job/aged.ini"
# Every cap set, MaxSize and MaxFiles binding alike, the floors and the
# kept newest short of what they would take.
printf '[Folder]\r\nFolderName=%s\r\nMaxSize=%s\r\nMaxFiles=%s\r\nKeepFree=1K\r\nKeepFreeFiles=1\r\n[Period]\r\nPreservePeriod=90\r\nMinAge=1\r\nKeepNewest=1000\r\n' \
  "$data" "$cap" "$left" >"$job/allcaps.ini"
mkdir -p "$root/empty"
printf '[Folder]\r\nFolderName=%s\r\n' "$root/empty" >"$job/empty.ini"
# Newest first, the running sum over the cap marks what goes; each stage
# under its own GNU time, as they all run at once.
t="/usr/bin/time -f %M -o '$out/stage"
pipeline="$t.1' find '$data' -maxdepth 1 -type f -printf '%T@ %s %p\n' | $t.2' sort -rn |
  $t.3' awk -v max=$cap '{ s += \$2 } s > max { sub(/^[^ ]+ [^ ]+ /, \"\"); print }' |
  $t.4' xargs -d '\n' rm -f"

(cd "$job" && /usr/bin/time -f '%M' -o "$out/time" "$bin" empty.ini >/dev/null)
echo "the job without caps on an empty folder: $(cat "$out/time") KiB peak RSS"

declare -A secs kib
run() {  # name, command...
  local name=$1; shift
  prepare
  (cd "$job" && /usr/bin/time -f '%e %M' -o "$out/time" "$@" >/dev/null 2>"$out/err") ||
    { cat "$out/err" >&2; exit 1; }
  local got oldest
  got=$(find "$data" -maxdepth 1 -type f | wc -l)
  oldest=$(find "$data" -maxdepth 1 -type f -printf '%f\n' | sort | awk 'NR == 1')
  [ "$got" = "$left" ] || { echo "$name left $got files, not $left" >&2; exit 1; }
  [ "$oldest" = "$(printf 'f%07d' "$aged_files")" ] || { echo "$name kept $oldest first" >&2; exit 1; }
  read -r s m <"$out/time"
  if [ "$name" = pipeline ]; then
    m=$(cat "$out"/stage.? | awk '{ s += $1 } END { print s }')
    kib[stages]+="$(cat "$out"/stage.? | sort -n | tail -1) "
  fi
  secs[$name]+="$s "; kib[$name]+="$m "
  echo "round $r $name: $s s, $m KiB"
}
names=(pipeline capped aged allcaps)
for r in $(seq 1 "$rounds"); do
  for k in 0 1 2 3; do
    case ${names[$(((k + r) % 4))]} in
      pipeline) run pipeline bash -c "$pipeline" ;;
      capped) run capped "$bin" capped.ini ;;
      aged) run aged "$bin" aged.ini ;;
      allcaps) run allcaps "$bin" allcaps.ini ;;
    esac
  done
done
# A burst: every file of one time, every cap set, once. The caps then take
# at most 65,536 of that one time and say they fell short.
rm -rf "$data"; "$mk" "$data" "$n" "$back"; sync
(cd "$job" && /usr/bin/time -f '%e %M' -o "$out/time" "$bin" allcaps.ini >/dev/null 2>"$out/err")
read -r s m <"$out/time"
echo "burst of $n files of one time, every cap set: $s s, $m KiB, $((n - $(find "$data" -maxdepth 1 -type f | wc -l))) deleted; $(head -c 200 "$out/err")"
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "== medians of $rounds rounds, $n files, $aged_files deleted by each"
for c in "${names[@]}"; do
  eval "m_s_$c=$(echo "${secs[$c]}" | median) m_k_$c=$(echo "${kib[$c]}" | median)"
done
m_k_stages=$(echo "${kib[stages]}" | median)
for c in "${names[@]}"; do
  eval "echo \"$c: \$m_s_$c s, \$m_k_$c KiB peak RSS\""
done
echo "(the pipeline's RSS is the sum over its stages; its largest alone: $m_k_stages KiB)"
awk -v cs="$m_s_capped" -v ps="$m_s_pipeline" -v as="$m_s_aged" -v ck="$m_k_capped" -v pk="$m_k_pipeline" \
  -v xk="$m_k_stages" -v als="$m_s_allcaps" \
  'BEGIN { printf "capped/pipeline time %.2f, memory %.3f of the sum, %.3f of the largest; capped/aged time %.2f, allcaps/aged %.2f\n", cs / ps, ck / pk, ck / xk, cs / as, als / as }'

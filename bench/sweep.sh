# The cost curve, sourced by bench/run.sh (sweep mode), which has built the
# job and mkfiles and set bin, mk, data, job, out, days, old and the helpers.
# For each size: the job and find side by side on expired and on unexpired
# files, the job with OffFile=f*5.log (a tenth kept) and with 50 masks of
# mixed kinds, in one hyperfine session per block; then the peak RSS of each.
#   SWEEP_RUNS=N   timed runs per command in the expired blocks (default by size)
#   SWEEP_RUNS_UNEXPIRED=N   the same for the unexpired blocks

ini() {  # name, OffFile value ("" for none)
  {
    printf '[Folder]\r\nFolderName=%s\r\n' "$data"
    [ -z "$2" ] || printf 'OffFile=%s\r\n' "$2"
    printf '[Period]\r\nPreservePeriod=%d\r\n' "$days"
  } >"$job/$1.ini"
}
# 20 exact names (f0000007.log, f0000017.log, ...), 10 suffixes, 10
# prefixes and 10 masks for the general matcher.
masks50=""
for k in $(seq 0 19); do masks50+="$(printf 'f%07d.log' $((7 + 10 * k))),"; done
for d in $(seq 0 9); do masks50+="*.tmp$d,keep$d-*,*$d?.old,"; done
masks50=${masks50%,}
ini s-plain ""
ini s-f5 "f*5.log"
ini s-m50 "$masks50"
ini s-all "*"

count_f5() { echo $((($1 + 4) / 10)); }           # i < N ending in 5
count_m50() { local n=$1 k c=0; for k in $(seq 0 19); do [ $((7 + 10 * k)) -lt "$n" ] && c=$((c + 1)); done; echo "$c"; }
col() { awk -F, -v n="$2" -v c="$3" '$1 == n { print $c }' "$1"; }   # median 4, min 7, max 8
us_per_file() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.2f", s * 1e6 / n }'; }
rss() { /usr/bin/time -f %M -o "$out/rss.txt" "$@" >/dev/null; tail -1 "$out/rss.txt"; }

rows=()
row() { rows+=("$1"); echo "$1"; }

echo "== machine"
echo "nproc: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "binary: $bin"
echo "masks of s-m50: $masks50"

for n in "${sizes[@]}"; do
  if [ "$n" -le 1000 ]; then re=20; ru=100
  elif [ "$n" -le 10000 ]; then re=10; ru=40
  elif [ "$n" -le 100000 ]; then re=5; ru=10
  elif [ "$n" -le 1000000 ]; then re=3; ru=5
  else re=1; ru=3; fi
  re=${SWEEP_RUNS:-$re}; ru=${SWEEP_RUNS_UNEXPIRED:-$ru}
  prep="$(q "$mk") $(q "$data") $n $old .log fresh"
  find_cmd="find $(q "$data") -maxdepth 1 -type f -mtime +$days -delete"
  rm -rf "$data"

  echo "== $n expired files ($re runs each)"
  hf --runs "$re" --prepare "$prep" --export-csv "$out/sweep-exp-$n.csv" \
    -n job "$(q "$bin") s-plain.ini" -n find "$find_cmd" \
    -n job-f5 "$(q "$bin") s-f5.ini" -n job-m50 "$(q "$bin") s-m50.ini"
  check "$(remaining)" "$(count_m50 "$n")" "files left after the 50-mask run"
  rm -rf "$data"
  $mk "$data" "$n" "$old" .log; r_job=$(rss "$bin" s-plain.ini); check "$(remaining)" 0 "files left after the job"
  $mk "$data" "$n" "$old" .log; r_f5=$(rss "$bin" s-f5.ini); check "$(remaining)" "$(count_f5 "$n")" "files left after OffFile=f*5.log"
  rm -rf "$data"
  $mk "$data" "$n" "$old" .log; r_m50=$(rss "$bin" s-m50.ini)
  rm -rf "$data"
  $mk "$data" "$n" "$old" .log; r_all=$(rss "$bin" s-all.ini); check "$(remaining)" "$n" "files left after OffFile=*"
  r_find=$(rss find "$data" -maxdepth 1 -type f -mtime +$days -delete)
  f=$(col "$out/sweep-exp-$n.csv" find 4)
  for c in job find job-f5 job-m50; do
    m=$(col "$out/sweep-exp-$n.csv" $c 4)
    row "$n expired | $c | median $(ms "$m") [$(ms "$(col "$out/sweep-exp-$n.csv" $c 7)")-$(ms "$(col "$out/sweep-exp-$n.csv" $c 8)")] | $(us_per_file "$m" "$n") us/file | /find $(ratio "$m" "$f")"
  done
  row "$n expired | peak RSS KiB | job $r_job | job-f5 $r_f5 | job-m50 $r_m50 | job-all $r_all | find $r_find"

  echo "== $n unexpired files ($ru runs each)"
  rm -rf "$data"
  $mk "$data" "$n" 0 .log
  # Written back before timing: otherwise the first command of the session
  # shares the machine with the writeback of the new inodes.
  sync
  hf --warmup 2 --runs "$ru" --export-csv "$out/sweep-new-$n.csv" \
    -n job "$(q "$bin") s-plain.ini" -n find "$find_cmd" \
    -n job-f5 "$(q "$bin") s-f5.ini" -n job-m50 "$(q "$bin") s-m50.ini" \
    -n job-all "$(q "$bin") s-all.ini"
  check "$(remaining)" "$n" "files left after the unexpired runs"
  u_job=$(rss "$bin" s-plain.ini); u_f5=$(rss "$bin" s-f5.ini)
  u_m50=$(rss "$bin" s-m50.ini); u_all=$(rss "$bin" s-all.ini)
  f=$(col "$out/sweep-new-$n.csv" find 4); j=$(col "$out/sweep-new-$n.csv" job 4)
  for c in job find job-f5 job-m50 job-all; do
    m=$(col "$out/sweep-new-$n.csv" $c 4)
    row "$n unexpired | $c | median $(ms "$m") [$(ms "$(col "$out/sweep-new-$n.csv" $c 7)")-$(ms "$(col "$out/sweep-new-$n.csv" $c 8)")] | $(us_per_file "$m" "$n") us/file | /find $(ratio "$m" "$f") | /job $(ratio "$m" "$j")"
  done
  row "$n unexpired | peak RSS KiB | job $u_job | job-f5 $u_f5 | job-m50 $u_m50 | job-all $u_all"
  rm -rf "$data"
done

echo
echo "== size sweep (medians, [min-max]; ratios of medians in one session)"
printf '%s\n' "${rows[@]}"

#!/usr/bin/env bash
# Instruction counts (callgrind Ir) of the job's whole run, two builds side
# by side in one session: 200,000 unexpired files and 50,000 expired ones
# (made anew before each deleting run), PreservePeriod=7, no masks.
#   bench/callgrind.sh BEFORE_BINARY AFTER_BINARY [MKFILES]
# MKFILES: bench/mkfiles.cc built (g++ -O2 -std=c++20), made in /tmp if not given.
set -euo pipefail
before=$(realpath "$1") after=$(realpath "$2")
work=$(mktemp -d /tmp/fsw-callgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
mk=${3:-$work/mkfiles}
[ -x "$mk" ] || g++ -O2 -std=c++20 -o "$mk" "$(dirname "$0")/mkfiles.cc"
ini() {  # job name, folder
  printf '[Folder]\r\nFolderName=%s\r\n[Period]\r\nPreservePeriod=7\r\n' "$2" >"$work/$1.ini"
}
ir() {  # binary, job: the run's instruction count
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
     "$1" "$2" >/dev/null 2>&1) || true
  awk '/^summary:/ { print $2 }' "$work/cg.out"
}
ini unexpired "$work/unexpired"
ini expired "$work/expired"
"$mk" "$work/unexpired" 200000 0
printf '%-34s %14s %14s %8s\n' case before after change
for round in 1 2; do
  b=$(ir "$before" unexpired) a=$(ir "$after" unexpired)
  printf '%-34s %14s %14s %+7.2f%%\n' "200,000 unexpired (round $round)" "$b" "$a" \
    "$(awk -v b="$b" -v a="$a" 'BEGIN { print (a - b) * 100 / b }')"
done
for round in 1 2; do
  "$mk" "$work/expired" 50000 30 .tmp fresh; b=$(ir "$before" expired)
  "$mk" "$work/expired" 50000 30 .tmp fresh; a=$(ir "$after" expired)
  printf '%-34s %14s %14s %+7.2f%%\n' "50,000 expired (round $round)" "$b" "$a" \
    "$(awk -v b="$b" -v a="$a" 'BEGIN { print (a - b) * 100 / b }')"
done

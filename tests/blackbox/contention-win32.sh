#!/usr/bin/env bash
# foldersweep.exe under Wine against other runs, kills and a full disk: the
# same job started twice at once, two jobs on one folder, a settings file
# that another process keeps from being read, SIGKILLs at random moments
# and a log on a small tmpfs mapped as a drive letter of the prefix.
# The Wine prefix ($WINEPREFIX) is made beforehand, its server running.
#
# usage: bash tests/blackbox/contention-win32.sh <foldersweep.exe> <tool.exe>
#          [pairs rounds kills files]     (defaults: the short form 4 2 3 3000)
set -u
export LC_ALL=C
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: WINEPREFIX=... contention-win32.sh <foldersweep.exe> <tool.exe> [pairs rounds kills files]" >&2
  exit 2
fi
BIN=$(readlink -f "$1")
TOOL=$(readlink -f "$2")
PAIRS=${3:-4}
ROUNDS=${4:-2}
KILLS=${5:-3}
FILES=${6:-3000}
export WINEDEBUG=-all
NOCAP=(setpriv --bounding-set -dac_override,-dac_read_search)
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-wcon.XXXXXX")
OUT=$ROOT/out
mkdir "$OUT"
MOUNTED=
DRIVE=
cleanup() {
  cd /
  [ -n "$DRIVE" ] && rm -f "$DRIVE"
  [ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null
  rm -rf "$ROOT"
}
trap cleanup EXIT
. "$(dirname "$0")/../lib/cases.sh"

CLOCK='2024-03-07 21:05:03'
OLD='2020-01-01 12:00:00'
REPORT103=$(printf 'I/O エラー (103).' | iconv -f UTF-8 -t CP932)

# Starts the job in directory $1 with the job name $2, standard output to
# $3 (default $1/$2.out), in the background, in a process group of its own
# whose id is PID: faketime waits for its child, so a kill is of the group.
start_job() {
  (cd "$1" && exec setsid env TZ=UTC LC_ALL=C NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
     "${NOCAP[@]}" faketime -f "$CLOCK" wine "$BIN" "$2") >"${3:-$1/$2.out}" 2>/dev/null &
  PID=$!
}

# seed DIR COUNT: DIR/t holds COUNT old files, DIR/night.ini names it.
seed() {
  rm -rf "$1"
  mkdir -p "$1/t"
  (cd "$1/t" && seq -f 'f%05g.dat' 1 "$2" | xargs touch -d "$OLD")
  crlf "$1/night.ini" "[Folder]" "FolderName=t"
}

deleted_in() { grep -a -- ' -- Delete: ' "$1" 2>/dev/null | tr -d '\r' | sed 's/^ -- Delete: //'; }

"${NOCAP[@]}" wineserver -p 60 </dev/null >/dev/null 2>&1

begin_case "the same job twice at once: one run completes, the other meets the held log"
overlaps=0
for i in $(seq "$PAIRS"); do
  D=$ROOT/pair$i
  seed "$D" 1000
  start_job "$D" night "$D/1.out"; p1=$PID
  start_job "$D" night "$D/2.out"; p2=$PID
  wait "$p1"; r1=$?
  wait "$p2"; r2=$?
  left=$(ls "$D/t" | wc -l)
  [ "$left" -eq 0 ] || fail "pair $i: $left expired files left"
  if [ $((r1 + r2)) -eq 1 ]; then
    overlaps=$((overlaps + 1))
    refused=$D/1.out; [ "$r2" -eq 1 ] && refused=$D/2.out
    grep -qaF "$REPORT103" "$refused" || fail "pair $i: the refused run's output is no report for code 103"
    [ "$(deleted_in "$D/night.log" | sort | uniq -d | wc -l)" -eq 0 ] || fail "pair $i: a file logged twice"
    [ "$(deleted_in "$D/night.log" | wc -l)" -eq 1000 ] || fail "pair $i: the run that completed lists $(deleted_in "$D/night.log" | wc -l) of 1000"
    grep -qa -- ' -- DelCount: 1000' "$D/night.log" || fail "pair $i: count line"
  elif [ "$r1" -ne 0 ] || [ "$r2" -ne 0 ]; then
    fail "pair $i: exit codes $r1 and $r2"
  fi
done
echo "# $overlaps of $PAIRS pairs overlapped"
end_case

begin_case "two jobs on one folder at once: every expired file deleted once, counted where it went"
for r in $(seq "$ROUNDS"); do
  D=$ROOT/two$r
  seed "$D" 1000
  cp "$D/night.ini" "$D/day.ini"
  start_job "$D" night; p1=$PID
  start_job "$D" day; p2=$PID
  wait "$p1"; r1=$?
  wait "$p2"; r2=$?
  [ "$r1" -eq 0 ] && [ "$r2" -eq 0 ] || fail "round $r: exit codes $r1 and $r2"
  [ "$(ls "$D/t" | wc -l)" -eq 0 ] || fail "round $r: expired files left"
  { deleted_in "$D/night.log"; deleted_in "$D/day.log"; } | sort >"$OUT/both"
  [ "$(wc -l <"$OUT/both")" -eq 1000 ] && [ "$(uniq -d "$OUT/both" | wc -l)" -eq 0 ] \
    || fail "round $r: $(wc -l <"$OUT/both") delete lines, $(uniq -d "$OUT/both" | wc -l) twice"
  for j in night day; do
    n=$(deleted_in "$D/$j.log" | wc -l)
    grep -qa -- " -- DelCount: $n"$'\r' "$D/$j.log" || fail "round $r: $j's count is not its $n lines"
  done
done
end_case

begin_case "a settings file another process keeps from being read: EFOpenError, nothing deleted"
D=$ROOT/held
seed "$D" 10
rm -f "$D/.stop"
(cd "$D" && exec env "${NOCAP[@]}" wine "$TOOL" hold night.ini 0 .stop) >"$OUT/holder" 2>&1 &
holder=$!
for _ in $(seq 300); do grep -q held "$OUT/holder" 2>/dev/null && break; sleep 0.05; done
start_job "$D" night
wait "$PID"; rc=$?
touch "$D/.stop"; wait "$holder"
[ "$rc" -eq 1 ] || fail "exit code $rc"
grep -qa '^EFOpenError' "$D/night.out" || fail "no EFOpenError report: $(cat "$D/night.out")"
[ "$(ls "$D/t" | wc -l)" -eq 10 ] || fail "files were deleted"
end_case

begin_case "SIGKILL at random moments: whole blocks of the full run's text, nothing unexpected gone"
REF=$ROOT/ref
seed "$REF" "$FILES"
(cd "$REF/t" && touch young1 young2)
t0=$(date +%s.%N)
start_job "$REF" night
wait "$PID"
span=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
for k in $(seq "$KILLS"); do
  D=$ROOT/kill$k
  seed "$D" "$FILES"
  # Files the run must keep: too young, and the job's own settings file.
  (cd "$D/t" && touch young1 young2)
  start_job "$D" night
  # Anywhere in the span of the whole run, its start-up included.
  sleep "$(awk -v s="$k$RANDOM" -v span="$span" 'BEGIN { srand(s); printf "%.2f", rand() * span }')"
  kill -KILL -- "-$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  clear_stale_faketime
  # A kill before the log was created leaves none: no block at all.
  size=$(stat -c %s "$D/night.log" 2>/dev/null || echo 0)
  [ $((size % 128)) -eq 0 ] || cmp -s "$D/night.log" "$REF/night.log" \
    || fail "kill $k: the log is $size bytes, no whole blocks"
  [ ! -e "$D/night.log" ] || cmp -s -n "$size" "$D/night.log" "$REF/night.log" \
    || fail "kill $k: the log is not the full run's text"
  for f in $(deleted_in "$D/night.log"); do [ ! -e "$D/t/$f" ] || fail "kill $k: $f logged but there"; done
  [ -f "$D/t/young1" ] && [ -f "$D/t/young2" ] && [ -f "$D/night.ini" ] \
    || fail "kill $k: a file the run keeps is gone"
  gone=$((FILES + 2 - $(ls "$D/t" | wc -l)))
  logged=$(deleted_in "$D/night.log" | wc -l)
  # The last deletions before the kill may not have reached the log yet.
  [ "$gone" -ge "$logged" ] || fail "kill $k: $logged logged but $gone gone"
  echo "# kill $k: log $size bytes, $gone files gone"
done
end_case

begin_case "a full disk under the log: the host's code, whole blocks kept, deletions stay"
M=$ROOT/small
mkdir "$M"
if mount -t tmpfs -o size=64k tmpfs "$M" 2>/dev/null; then
  MOUNTED=$M
  DRIVE=$WINEPREFIX/dosdevices/q:
  ln -sfn "$M" "$DRIVE"
  D=$ROOT/full
  seed "$D" 6000
  crlf "$M/night.ini" "[Folder]" "FolderName=$(winepath -w "$D/t" 2>/dev/null)"
  start_job "$M" night "$OUT/full.out"
  wait "$PID"; rc=$?
  [ "$rc" -eq 1 ] || fail "exit code $rc"
  grep -qaF "$(printf 'I/O エラー (112).' | iconv -f UTF-8 -t CP932)" "$OUT/full.out" \
    || fail "no report of code 112: $(iconv -f CP932 -t UTF-8 "$OUT/full.out")"
  size=$(stat -c %s "$M/night.log")
  [ $((size % 128)) -eq 0 ] && [ "$size" -gt 0 ] || fail "the log is $size bytes, no whole blocks"
  for f in $(deleted_in "$M/night.log"); do [ ! -e "$D/t/$f" ] || fail "$f logged but there"; done
  [ "$(ls "$D/t" | wc -l)" -lt 6000 ] || fail "nothing was deleted before the disk filled"
  echo "# log $size bytes when the disk was full"
else
  echo "# no tmpfs (not root): case skipped"
fi
end_case

finish

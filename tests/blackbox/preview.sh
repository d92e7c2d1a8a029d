#!/usr/bin/env bash
# End-to-end runs of foldersweep-preview beside foldersweep: on the same
# folder, under the same frozen clock and time zone, the preview's lines are
# the job's log to the byte, and the preview leaves every file as it was.
#
# usage: bash tests/blackbox/preview.sh <path-to-foldersweep> <path-to-foldersweep-preview>
set -u
export LC_ALL=C

if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: preview.sh <foldersweep> <foldersweep-preview>" >&2
  exit 2
fi
JOB=$(readlink -f "$1")
PREVIEW=$(readlink -f "$2")
for tool in faketime timeout flock setpriv; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done

ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-preview.XXXXXX")
HOLDER=
cleanup() {
  if [ -n "$HOLDER" ]; then stop_holder; fi
  cd /
  chmod -R u+rwx "$ROOT" 2>/dev/null
  rm -rf "$ROOT"
}
trap cleanup EXIT

. "$(dirname "$0")/../lib/cases.sh"
CLOCK='2024-03-07 21:05:03'
STAMP='3/7/24 9:05:03 pm'
OLD='2020-01-01 12:00:00'

# Each case runs in a scratch folder of its own, $D.
begin_folder_case() {
  begin_case "$1"
  D=$(mktemp -d "$ROOT/case.XXXXXX")
  cd "$D" || exit 2
}
end_folder_case() {
  cd "$ROOT" || exit 2
  end_case
}

# run PROGRAM OUTFILE [WRAPPER...] -- ARGS: in $D, clean environment, frozen
# clock; sets RC.
run() {
  local prog=$1 out=$2
  shift 2
  local wrap=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do wrap+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  (cd "$D" && timeout 10 env -i PATH="$PATH" TZ=UTC LC_ALL=C NO_FAKE_STAT=1 \
     "${wrap[@]}" faketime -f "$CLOCK" "$prog" "$@" >"$out" 2>"$out.err")
  RC=$?
}

expect_same_bytes() {  # WHAT EXPECTED ACTUAL
  cmp -s "$2" "$3" || fail "$1 differ:"$'\n'"$(diff <(visible "$2") <(visible "$3") | sed -n '/^[<>]/p')"
}
# Every entry below DIR with its type, size and modification time.
state_of() { find "$1" -mindepth 1 -printf '%P %y %s %T@\n' | sort; }
# The report's first line names the program and a place that differ
# between the two binaries.
masked_report() { sed -E 's/モジュール [^ ]+ の [0-9A-F]{8} で/モジュール X の XXXXXXXX で/' "$1"; }

# A target folder with every kind of entry the sweep tells apart. Today is
# 2024-03-07 (UTC), so the default 7 days put the cutoff at 2024-02-29.
seed_folder() {
  printf '[Folder]\r\nFolderName=t\r\nOffFile=*.keep, sub/*.txt\r\n' >night.ini
  mkdir -p t/sub
  printf '%0100d' 0 >t/at_cutoff
  printf '%07d' 0 >t/day8
  printf 'abc' >"t/with blank.dat"
  : >t/$'raw\xff.bin'
  : >t/ancient.log
  touch -d '2024-02-29 00:00:00' t/at_cutoff
  touch -d '2024-02-28 23:59:59' t/day8
  touch -d "$OLD" "t/with blank.dat" t/$'raw\xff.bin'
  touch -d '2001-05-05 12:00:00' t/ancient.log
  touch -d '2024-02-29 00:00:02' t/young1
  touch -d '2024-03-07 00:00:00' t/young3
  touch -d '2024-03-07 20:00:00' t/young2.keep   # young before masked
  touch -d "$OLD" t/a.keep t/a.txt t/sub/a.txt t/sub/old.dat t/readonly t/.hidden
  chmod a-w t/readonly
  ln -s a.keep t/link
  mkfifo t/fifo
  touch -h -d "$OLD" t/link t/fifo t/sub
}

# The preview, then the job, on the folder as it stands: the preview
# changes nothing and makes no log, and its lines are the job's log.
preview_then_job() {
  state_of "$D" >"$ROOT/before"
  run "$PREVIEW" "$ROOT/preview.out" -- night
  [ "$RC" -eq 0 ] || fail "preview exit code $RC"
  [ -e night.log ] && fail "the preview made night.log"
  state_of "$D" >"$ROOT/after"
  expect_same_bytes "files before and after the preview" "$ROOT/before" "$ROOT/after"
  run "$JOB" "$ROOT/job.out" -- night
  [ "$RC" -eq 0 ] || fail "job exit code $RC"
  n=$(wc -l <night.log)
  head -n "$n" "$ROOT/preview.out" >"$ROOT/preview.lines"
  expect_same_bytes "preview lines and job log" night.log "$ROOT/preview.lines"
}

begin_folder_case "preview then job on one folder: the preview's lines are the job's log"
seed_folder
preview_then_job
grep -a -- ' -- Delete: ' night.log | sort >"$ROOT/job.deletes"
grep -a -- ' -- Delete: ' "$ROOT/preview.out" | sort >"$ROOT/preview.deletes"
expect_same_bytes "delete lines" "$ROOT/job.deletes" "$ROOT/preview.deletes"
printf '%s\r\n' " -- Delete: ancient.log" " -- Delete: at_cutoff" " -- Delete: day8" \
  $' -- Delete: raw\xff.bin' " -- Delete: with blank.dat" | sort >"$ROOT/want.deletes"
expect_same_bytes "deleted files" "$ROOT/want.deletes" "$ROOT/job.deletes"
# at_cutoff 100 + day8 7 + "with blank.dat" 3 bytes; the two empty files 0.
printf '%s\r\n' "Would delete: 5 (110 bytes)" "Kept by masks: 2" \
  "Kept by attributes: 4" "Kept by age: 3" >"$ROOT/want.summary"
tail -n +$((n + 1)) "$ROOT/preview.out" >"$ROOT/preview.summary"
expect_same_bytes "summary" "$ROOT/want.summary" "$ROOT/preview.summary"
[ -s "$ROOT/job.out" ] && fail "the job wrote to standard output"
end_folder_case

begin_folder_case "preview without argument takes the job from its name, less -preview"
printf '[Folder]\r\nFolderName=\r\n' >night.ini
ln -s "$PREVIEW" night-preview
run ./night-preview "$ROOT/out"
printf '%s\r\n' "Start of night <$STAMP>" " -- Abnormal Folder-Section" \
  "End of   night <$STAMP>" "Would delete: 0 (0 bytes)" "Kept by masks: 0" \
  "Kept by attributes: 0" "Kept by age: 0" >"$ROOT/want"
[ "$RC" -eq 0 ] || fail "exit code $RC"
expect_same_bytes "output of night-preview" "$ROOT/want" "$ROOT/out"
run "$PREVIEW" "$ROOT/out"
head -n 2 "$ROOT/out" | tail -n 1 >"$ROOT/line"
printf ' -- NotFound Ini-File (foldersweep.ini)\r\n' >"$ROOT/want"
expect_same_bytes "job of foldersweep-preview" "$ROOT/want" "$ROOT/line"
[ -e night.log ] || [ -e foldersweep.log ] && fail "a log was made"
end_folder_case

begin_folder_case "a failure: the job's log, then its report; no summary"
seed_folder
chmod 000 night.ini
noread=(setpriv --bounding-set -dac_override,-dac_read_search)
run "$PREVIEW" "$ROOT/preview.out" "${noread[@]}" -- night
prc=$RC
run "$JOB" "$ROOT/job.out" "${noread[@]}" -- night
[ "$prc" -eq 1 ] && [ "$RC" -eq 1 ] || fail "exit codes: preview $prc, job $RC (both 1 expected)"
{ cat night.log; masked_report "$ROOT/job.out"; } >"$ROOT/want"
masked_report "$ROOT/preview.out" >"$ROOT/got"
expect_same_bytes "preview output and job log + report" "$ROOT/want" "$ROOT/got"
grep -q 'EFOpenError' "$ROOT/got" || fail "no EFOpenError report"
end_folder_case

# The job would take the log's lock and fail; the preview opens no log at all.
stop_holder() {
  local kid
  for kid in $(pgrep -P "$HOLDER" 2>/dev/null); do kill "$kid" 2>/dev/null; done
  kill "$HOLDER" 2>/dev/null
  wait "$HOLDER" 2>/dev/null
  HOLDER=
}
begin_folder_case "an old log, even one locked by a running job, is left untouched"
seed_folder
printf 'last run\r\n' >night.log
touch -d '2024-03-06 02:30:00' night.log
state_of "$D" >"$ROOT/before"
flock -x night.log sleep 5 &
HOLDER=$!
for _ in $(seq 200); do flock -n -s night.log true 2>/dev/null || break; sleep 0.01; done
run "$PREVIEW" "$ROOT/out" -- night
stop_holder
[ "$RC" -eq 0 ] || fail "exit code $RC"
state_of "$D" >"$ROOT/after"
expect_same_bytes "files before and after the preview" "$ROOT/before" "$ROOT/after"
grep -q -- ' -- DelCount: 5' "$ROOT/out" || fail "no count line of 5 in the output"
end_folder_case

for arg in --help --version -h; do
  begin_folder_case "$arg: answered on standard output, the folder unchanged"
  seed_folder
  cp night.ini "./$arg.ini"
  state_of "$D" >"$ROOT/before"
  run "$PREVIEW" "$ROOT/out" -- "$arg"
  [ "$RC" -eq 0 ] || fail "exit code $RC"
  state_of "$D" >"$ROOT/after"
  expect_same_bytes "files before and after" "$ROOT/before" "$ROOT/after"
  expect_info_answer "$arg" "$ROOT/out" foldersweep-preview "Usage: foldersweep-preview [--what-if | --check] [--] [JOB]"
  [ -s "$ROOT/out.err" ] && fail "standard error: $(cat "$ROOT/out.err")"
  end_folder_case
done

# A word names a job, and so does any text after "--"; any other argument
# that begins with '-' is refused.
for arg in help '-- -odd' '-- --helpme'; do
  begin_folder_case "$arg names a job"
  # shellcheck disable=SC2086
  run "$PREVIEW" "$ROOT/out" -- $arg
  [ "$RC" -eq 0 ] || fail "exit code $RC"
  head -n 2 "$ROOT/out" | tail -n 1 >"$ROOT/line"
  printf ' -- NotFound Ini-File (%s.ini)\r\n' "${arg#-- }" >"$ROOT/want"
  expect_same_bytes "second line" "$ROOT/want" "$ROOT/line"
  end_folder_case
done

for arg in --helpme '-n night' 'night -n'; do
  begin_folder_case "$arg is refused: usage on standard error, exit 2"
  seed_folder
  state_of "$D" >"$ROOT/before"
  # shellcheck disable=SC2086
  run "$PREVIEW" "$ROOT/out" -- $arg
  [ "$RC" -eq 2 ] || fail "exit code $RC"
  [ -s "$ROOT/out" ] && fail "standard output: $(cat "$ROOT/out")"
  grep -q '^Usage: foldersweep-preview ' "$ROOT/out.err" || fail "no usage: $(cat "$ROOT/out.err")"
  state_of "$D" >"$ROOT/after"
  expect_same_bytes "files before and after" "$ROOT/before" "$ROOT/after"
  end_folder_case
done

# The preview's --check is the job's.
begin_folder_case "--check: the settings in effect, nothing touched"
seed_folder
state_of "$D" >"$ROOT/before"
run "$PREVIEW" "$ROOT/out" -- --check night
[ "$RC" -eq 0 ] || fail "exit code $RC: $(cat "$ROOT/out")"
grep -qx 'PreservePeriod: 7 days.*' "$ROOT/out" || fail "no period: $(cat "$ROOT/out")"
state_of "$D" >"$ROOT/after"
expect_same_bytes "files before and after" "$ROOT/before" "$ROOT/after"
end_folder_case

# The what-if table on the seeded folder (today 2024-03-07, 7 days
# configured): each file counts from the shortest period that reaches it.
begin_folder_case "--what-if: the preview as before, then the table; nothing touched"
seed_folder
touch -d '2024-03-06 12:00:00' t/young3      # yesterday noon: row 0 only
state_of "$D" >"$ROOT/before"
run "$PREVIEW" "$ROOT/plain.out" -- night
run "$PREVIEW" "$ROOT/what-if.out" -- --what-if night
[ "$RC" -eq 0 ] || fail "exit code $RC"
state_of "$D" >"$ROOT/after"
expect_same_bytes "files before and after" "$ROOT/before" "$ROOT/after"
[ -e night.log ] && fail "a log was made"
n=$(wc -l <"$ROOT/plain.out")
head -n "$n" "$ROOT/what-if.out" >"$ROOT/head"
expect_same_bytes "output before the table" "$ROOT/plain.out" "$ROOT/head"
bar() { printf "%${1}s" '' | tr ' ' '#'; }
# at_cutoff (100 bytes) goes up to 7 days, day8 (7 bytes) too (it is a
# second short of the 8-day cutoff), the empty young1 up to 6; with
# blank.dat (3) and the two empty old ones at every period.
{
  printf '%s\r\n' "What if PreservePeriod were (files and bytes a run would delete today):" \
    "        days       files                 bytes"
  printf '  %10s  %10s  %20s  %s\r\n' 0 7 110 "$(bar 40)" 1 6 110 "$(bar 35)" 3 6 110 "$(bar 35)"
  printf '* %10s  %10s  %20s  %s\r\n' 7 5 110 "$(bar 29)"
  printf '  %10s  %10s  %20s  %s\r\n' 14 3 3 "$(bar 18)" 30 3 3 "$(bar 18)" 60 3 3 "$(bar 18)" \
    90 3 3 "$(bar 18)" 180 3 3 "$(bar 18)" 365 3 3 "$(bar 18)"
  printf '%s\r\n' "* the configured PreservePeriod"
} >"$ROOT/want.table"
tail -n +$((n + 1)) "$ROOT/what-if.out" >"$ROOT/table"
expect_same_bytes "what-if table" "$ROOT/want.table" "$ROOT/table"
grep -q $'^Would delete: 5 (110 bytes)\r$' "$ROOT/plain.out" || fail "summary: $(grep Would "$ROOT/plain.out")"
end_folder_case

begin_folder_case "FIFO, socket and device node beside an old plain file: the job's one deletion"
printf '[Folder]\r\nFolderName=t\r\n' >night.ini
mkdir t
mkfifo t/fifo
mknod t/dev c 1 3
python3 -c "import socket; socket.socket(socket.AF_UNIX).bind('t/sock')"
: >t/plain.dat
touch -h -d "$OLD" t/fifo t/dev t/sock t/plain.dat
preview_then_job
grep -q $'^ -- DelCount: 1\r$' night.log || fail "count line: $(grep -a DelCount night.log)"
grep -q $'^Would delete: 1 (0 bytes)\r$' "$ROOT/preview.out" || fail "summary: $(grep Would "$ROOT/preview.out")"
[ -p t/fifo ] && [ -S t/sock ] && [ -c t/dev ] && [ ! -e t/plain.dat ] || fail "the job took other than the plain file: $(ls -la t)"
end_folder_case

# With caps the preview takes the same files as the job, the caps' share
# and the newest kept in its summary: the seeded folder's five by age, then
# the older of its two young files, the newer kept as the newest.
begin_folder_case "preview then job with caps: the same deletions"
seed_folder
printf '[Folder]\r\nFolderName=t\r\nOffFile=*.keep, sub/*.txt\r\nMaxFiles=1\r\n[Period]\r\nKeepNewest=1\r\n' >night.ini
preview_then_job
grep -a -- ' -- Delete: ' night.log | sort >"$ROOT/job.deletes"
grep -a -- ' -- Delete: ' "$ROOT/preview.out" | sort >"$ROOT/preview.deletes"
expect_same_bytes "delete lines" "$ROOT/job.deletes" "$ROOT/preview.deletes"
printf '%s\r\n' " -- Delete: ancient.log" " -- Delete: at_cutoff" " -- Delete: day8" \
  $' -- Delete: raw\xff.bin' " -- Delete: with blank.dat" " -- Delete: young1" | sort >"$ROOT/want.deletes"
expect_same_bytes "deleted files" "$ROOT/want.deletes" "$ROOT/job.deletes"
grep -aq $'^Of those deleted, by the caps: 1 (0 bytes)\r$' "$ROOT/preview.out" ||
  fail "no share of the caps in the summary: $(tail -n 7 "$ROOT/preview.out")"
grep -aq $'^Kept as the newest: 1\r$' "$ROOT/preview.out" || fail "no newest kept in the summary"
end_folder_case

finish

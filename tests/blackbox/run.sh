#!/usr/bin/env bash
# End-to-end runs of the real foldersweep binary. Every case builds a scratch
# folder, starts the job there with a frozen clock and an explicit time zone,
# and compares the log bytes, standard output, exit code and the files left.
#
# usage: bash tests/blackbox/run.sh <path-to-foldersweep>
set -u
export LC_ALL=C

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: run.sh <path-to-foldersweep>" >&2
  exit 2
fi
BIN=$(readlink -f "$1")
MODULE=$(basename "$BIN")
for tool in faketime timeout flock; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done

D=
. "$(dirname "$0")/../lib/cases.sh"
make_root foldersweep-bb
MOUNTS=()
HOLDERS=()

root_cleanup() {
  local p m
  for p in "${HOLDERS[@]}"; do stop_holder "$p"; done
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null; done
}

# ---------------------------------------------------------------- case frame

case_setup() {
  enter_case_folder
  STAMP='3/7/24 9:05:03 pm'
  WRAP=()
}

case_teardown() { check_stderr_told; leave_case_folder; }

skip_case() { echo "SKIP - $1 ($2)"; }

# Runs the job in RUNDIR with a clean environment; the clock is frozen so the
# start and end stamps are identical. Sets RC; stdout/stderr land in OUT.
#
# BB_CLOCK_LIB (the fault-injection preload library) pins the clock instead
# of faketime, which cannot reach a sanitized binary; BB_PREFIX is put in
# front of the binary (valgrind), BB_TIMEOUT replaces the 10 s limit.
run_job() {
  local clock=(faketime -f "$CLOCK")
  if [ -n "${BB_CLOCK_LIB:-}" ]; then
    clock=(env LD_PRELOAD="$BB_CLOCK_LIB"
           FAULT_CLOCK="$(TZ=$ZONE date -d "$CLOCK" +%s)"
           ASAN_OPTIONS="verify_asan_link_order=0:exitcode=86"
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87")
  fi
  check_stderr_told
  # shellcheck disable=SC2086
  (cd "$RUNDIR" && timeout "${BB_TIMEOUT:-10}" env -i PATH="$PATH" TZ="$ZONE" LC_ALL="$LOC" \
     NO_FAKE_STAT=1 "${WRAP[@]}" "${clock[@]}" ${BB_PREFIX:-} "$EXE" "$@" \
     >"$OUT/stdout" 2>"$OUT/stderr")
  RC=$?
  STDERR_TOLD=0
  if [ "$RC" -eq 124 ]; then fail "the job hung (killed after 10 s)"; fi
}

# Standard error holds only what a case expects of it (expect_stderr after
# the run); checked at the next run and at the case's end.
STDERR_TOLD=1
check_stderr_told() {
  if [ "$STDERR_TOLD" = 0 ] && [ -s "$OUT/stderr" ]; then
    fail "standard error should be empty, got:"$'\n'"$(head -c 2000 "$OUT/stderr")"
  fi
  STDERR_TOLD=1
}
# expect_stderr_any_order LINE...: the same lines in any order (the order
# of a listing).
expect_stderr_any_order() {
  STDERR_TOLD=1
  local l
  for l in "$@"; do printf 'foldersweep: %s\n' "$l"; done | sort >"$OUT/experr"
  sort "$OUT/stderr" >"$OUT/stderr.sorted"
  cmp -s "$OUT/experr" "$OUT/stderr.sorted" ||
    fail "standard error differs:"$'\n'"$(show_diff "$OUT/experr" "$OUT/stderr.sorted")"
}
# The line beside the report of a log that is not the job's to empty.
expect_log_refused() { expect_stderr "night: cannot write night.log: Permission denied"; }
# expect_stderr LINE...: standard error is exactly these lines, each with
# "foldersweep: " before it (no line: empty).
expect_stderr() {
  STDERR_TOLD=1
  : >"$OUT/experr"
  local l
  for l in "$@"; do printf 'foldersweep: %s\n' "$l" >>"$OUT/experr"; done
  cmp -s "$OUT/experr" "$OUT/stderr" ||
    fail "standard error differs:"$'\n'"$(show_diff "$OUT/experr" "$OUT/stderr")"
}
# The notice of a run without its settings file.
no_settings() { echo "${2:-night}: settings file $D/${1:-night}.ini not found: nothing swept"; }

# Writes its arguments as LF lines into file $1.
lines() { local f=$1; shift; printf '%s\n' "$@" >"$f"; }

# expect_report KIND MESSAGE: the two-line failure report; the place of the
# failure must be eight upper-case hex digits and is masked before comparing.
expect_report() {
  printf '%sがモジュール %s の XXXXXXXX で発生しました。\n%s\r\n' "$1" "$MODULE" "$2" >"$OUT/expout"
  sed -E '1s/ の [0-9A-F]{8} で/ の XXXXXXXX で/' "$OUT/stdout" >"$OUT/stdout.masked"
  cmp -s "$OUT/expout" "$OUT/stdout.masked" \
    || fail "failure report differs (place masked):"$'\n'"$(show_diff "$OUT/expout" "$OUT/stdout.masked")"
}

OLD='2020-01-01 12:00:00'

# ------------------------------------------------------------ early exits

# early_exit_case NAME LOG-LINE SETUP NOTICE TREE...: the notice (after
# "foldersweep: ", $D expanded) is standard error's one line.
early_exit_case() {
  local name=$1 line=$2 setup=$3 notice=$4; shift 4
  begin_case "early exit: $name"
  eval "$setup"
  run_job night
  expect_rc 0
  expect_stdout_empty
  expect_stderr "$(eval "echo \"$notice\"")"
  expect_log night.log "Start of night <$STAMP>" "$line" "End of   night <$STAMP>"
  expect_tree "$D" "$@"
  end_case
}

early_exit_case "no settings file" " -- NotFound Ini-File (night.ini)" \
  ':' 'night: settings file $D/night.ini not found: nothing swept' "night.log f"
early_exit_case "a directory named night.ini" " -- NotFound Ini-File (night.ini)" \
  'mkdir night.ini' 'night: settings file $D/night.ini not found: nothing swept' \
  "night.ini d" "night.log f"
early_exit_case "a dangling link named night.ini" " -- NotFound Ini-File (night.ini)" \
  'ln -s gone.ini night.ini' 'night: settings file $D/night.ini not found: nothing swept' \
  "night.ini l" "night.log f"
early_exit_case "empty FolderName" " -- Abnormal Folder-Section" \
  'lines night.ini "[Folder]" "FolderName=" "OffFile=*"' \
  'night: no FolderName in [Folder] of night.ini: nothing swept' "night.ini f" "night.log f"
early_exit_case "no Folder section" " -- Abnormal Folder-Section" \
  'lines night.ini "[Period]" "PreservePeriod=1"' \
  'night: no FolderName in [Folder] of night.ini: nothing swept' "night.ini f" "night.log f"
early_exit_case "missing folder" " -- NotFound Target-Folder (no such dir)" \
  'lines night.ini "[Folder]" "FolderName=no such dir"' \
  'night: folder no such dir ($D/no such dir) not found: nothing swept' "night.ini f" "night.log f"
early_exit_case "folder that is a file" " -- NotFound Target-Folder (afile)" \
  'lines night.ini "[Folder]" "FolderName=afile"; touch -d "$OLD" afile' \
  'night: folder afile ($D/afile) not found: nothing swept' \
  "night.ini f" "night.log f" "afile f"
early_exit_case "quoted folder name keeps its quotes" ' -- NotFound Target-Folder ("t")' \
  'lines night.ini "[Folder]" "FolderName=\"t\""; mkdir t; touch -d "$OLD" t/old' \
  'night: folder \"t\" ($D/\"t\") not found: nothing swept' \
  "night.ini f" "night.log f" "t d" "t/old f"

begin_case "complete run over an empty folder logs the count 0"
lines night.ini "[Folder]" "FolderName=t"
mkdir t
run_job night
expect_rc 0
expect_stdout_empty
expect_log night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d"
end_case

# ------------------------------------------------------- the complete run

# Today is 2024-03-07 (UTC), so the default 7 days put the cutoff at
# 2024-02-29 00:00:00, a leap day.
begin_case "complete run: cutoff, masks, protected entries"
printf '[Folder]\r\nFolderName=t\r\nOffFile=*.KEEP, "my file.txt",sub/*.txt\r\n' >night.ini
mkdir -p t/sub
touch -d '2024-02-29 00:00:00' t/at_cutoff
touch -d '2024-02-29 00:00:00.5' t/at_cutoff_frac
touch -d '2024-02-29 00:00:01' t/cutoff_plus1
touch -d '2024-02-29 00:00:02' t/cutoff_plus2
touch -d '2024-02-28 23:59:59' t/day8_235959
touch -d '2024-02-28 23:59:58' t/day8_235958
touch -d '2001-05-05 12:00:00' t/ancient.log
touch -d '2024-03-07 20:00:00' t/fresh.txt
touch -d "$OLD" t/X.Keep "t/my file.txt" t/my t/file.txt t/a.txt t/b.txt \
  t/readonly.dat t/.hidden "t/with blank.dat" t/sub/a.txt t/sub/old.dat outside.dat
chmod a-w t/readonly.dat
ln -s ../outside.dat t/link
ln -s nowhere t/dangling
mkfifo t/fifo
touch -h -d "$OLD" t/link t/dangling t/fifo t/sub
run_job night
expect_rc 0
expect_stdout_empty
expect_log_any_order night.log "Start of night <$STAMP>" \
  " -- Delete: at_cutoff" " -- Delete: day8_235959" " -- Delete: day8_235958" \
  " -- Delete: ancient.log" " -- Delete: my" " -- Delete: file.txt" \
  " -- Delete: b.txt" " -- Delete: with blank.dat" \
  " -- DelCount: 8" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "outside.dat f" "t d" \
  "t/.hidden f" "t/X.Keep f" "t/a.txt f" "t/at_cutoff_frac f" "t/cutoff_plus1 f" \
  "t/cutoff_plus2 f" "t/dangling l" "t/fifo p" "t/fresh.txt f" "t/link l" \
  "t/my file.txt f" "t/readonly.dat f" "t/sub d" "t/sub/a.txt f" "t/sub/old.dat f"
end_case

# expect_sweep "DELETED" FILES...: runs the job on the folder t, which holds
# the FILES, and checks that exactly the names listed in DELETED went (delete
# lines in any order).
expect_sweep() {
  local deleted=$1 f left=() dl=() n=0
  shift
  for f in "$@"; do
    if [[ " $deleted " == *" $f "* ]]; then dl+=(" -- Delete: $f"); n=$((n + 1))
    else left+=("t/$f f"); fi
  done
  run_job night
  expect_rc 0
  expect_stdout_empty
  expect_log_any_order night.log "Start of night <$STAMP>" "${dl[@]}" \
    " -- DelCount: $n" "End of   night <$STAMP>"
  expect_tree "$D" "night.ini f" "night.log f" "t d" "${left[@]}"
}

# mask_case NAME OFFFILE "FILES" "DELETED" [LOCALE]: the job in LC_ALL=LOCALE
# (default C) with OffFile=OFFFILE over the old FILES deletes exactly DELETED.
mask_case() {
  local name=$1 off=$2 files=$3 deleted=$4 loc=${5:-C} f
  begin_case "masks: $name"
  if [ "$loc" != C ]; then LOC=$loc; STAMP='03/07/24 21:05:03'; fi
  lines night.ini "[Folder]" "FolderName=t" "OffFile=$off"
  mkdir t
  for f in $files; do touch -d "$OLD" "t/$f"; done
  # shellcheck disable=SC2086
  expect_sweep "$deleted" $files
  end_case
}

mask_case '"*" protects everything' '*' 'a.dat b.log c' ''
mask_case 'upper-case mask protects a lower-case name' '*.LOG' 'x.log y.dat' 'y.dat'
mask_case 'upper-case mask protects a lower-case name in LC_ALL=C.UTF-8' '*.LOG' \
  'x.log y.dat' 'y.dat' C.UTF-8
mask_case 'two masks naming one file' '*.log,a*' 'a.log b.log a.dat c.dat' 'c.dat'
mask_case 'empty items and unmatched masks protect nothing' ',none.txt,,""' 'a.dat b.dat' 'a.dat b.dat'
mask_case 'unquoted blank splits the mask' 'my file.txt' 'my file.txt other' 'other'
mask_case 'question mark matches one character' 'a?c' 'abc ac abbc' 'ac abbc'

begin_case "the job's own settings file in the target folder is swept by age"
lines night.ini "[Folder]" "FolderName=."
touch -d "$OLD" night.ini old.dat
run_job night
expect_rc 0
expect_stdout_empty
# The new log bears the real time of its creation, so it is no candidate.
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: night.ini" \
  " -- Delete: old.dat" " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree "$D" "night.log f"
end_case

begin_case "file names reach the log byte for byte"
lines night.ini "[Folder]" "FolderName=t"
mkdir t
touch -d "$OLD" t/$'\xff\xfe.dat' t/$'caf\xc3\xa9'
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" $' -- Delete: \xff\xfe.dat' \
  $' -- Delete: caf\xc3\xa9' " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d"
end_case

# "?" stands for one character: a whole UTF-8 sequence in a UTF-8 locale,
# one byte elsewhere.
mask_case '? against a two-byte name in LC_ALL=C.UTF-8 (kept)' '?.txt' \
  $'\xc3\xa9.txt ab.txt' 'ab.txt' C.UTF-8
mask_case '? against a two-byte name in LC_ALL=C (deleted)' '?.txt' \
  $'\xc3\xa9.txt ab.txt' $'\xc3\xa9.txt ab.txt'
# An upper-case mask with "?" is no plain suffix: it goes through the
# general matcher, which must fold the letters and take the whole sequence.
mask_case '? in an upper-case mask against a two-byte name in LC_ALL=C.UTF-8 (kept)' '?.TXT' \
  $'\xc3\xa9.txt ab.txt' 'ab.txt' C.UTF-8

# A mask holding only the first bytes of a character: in a UTF-8 locale they
# are lone bytes, which protect a name holding the same lone bytes but not
# one that begins with the whole character; in the C locale bytes match.
mask_case 'part of a four-byte character before * in LC_ALL=C.UTF-8 (deleted)' \
  $'\xf0\x9f\x98*' $'\xf0\x9f\x98\x80.txt \xf0\x9f\x98.txt' $'\xf0\x9f\x98\x80.txt' C.UTF-8
mask_case 'part of a four-byte character before * in LC_ALL=C (kept)' \
  $'\xf0\x9f\x98*' $'\xf0\x9f\x98\x80.txt \xf0\x9f\x98.txt' ''

# ------------------------------------------------------------ PreservePeriod

PERIOD_FILES=(
  'today_000000|2024-03-07 00:00:00'
  'today_000002|2024-03-07 00:00:02'
  'yesterday|2024-03-06 12:00:00'
  'd7_000000|2024-02-29 00:00:00'
  'd7_000002|2024-02-29 00:00:02'
  'd30_000000|2024-02-06 00:00:00'
  'd30_000002|2024-02-06 00:00:02'
  'y1980|1980-01-01 00:00:00'
  'y1975|1975-01-01 00:00:00'
)
ALL_OLDER_THAN_TODAY='today_000000 yesterday d7_000000 d7_000002 d30_000000 d30_000002 y1980 y1975'
SEVEN_DAYS='d7_000000 d30_000000 d30_000002 y1980 y1975'
period_case() {
  local value=$1 deleted=$2 row f when names=()
  begin_case "PreservePeriod=$value"
  lines night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=$value"
  mkdir t
  for row in "${PERIOD_FILES[@]}"; do
    f=${row%%|*} when=${row#*|}
    touch -d "$when" "t/$f"
    names+=("$f")
  done
  expect_sweep "$deleted" "${names[@]}"
  if [ -n "${3:-}" ]; then
    expect_stderr "night: night.ini line 4: PreservePeriod=$value is no integer (decimal, or hexadecimal with \$ or 0x): 7 days used"
  fi
  end_case
}

period_case '0' "$ALL_OLDER_THAN_TODAY"
period_case '-0' "$ALL_OLDER_THAN_TODAY"
period_case '7' "$SEVEN_DAYS"
period_case '-7' "$SEVEN_DAYS"
period_case '0x1E' 'd30_000000 y1980 y1975'
period_case '$FFFFFFFF' 'd7_000000 d7_000002 d30_000000 d30_000002 y1980 y1975'
period_case '2147483647' ''
period_case '$80000000' ''
period_case '-2147483648' ''
period_case '14 days' "$SEVEN_DAYS" told
period_case '2147483648' "$SEVEN_DAYS" told
period_case 'abc' "$SEVEN_DAYS" told

# ------------------------------------------------------------------- the log

begin_case "log: an old, longer log is replaced, not appended to"
printf 'Start of night <1/1/20 1:00:00 am>\r\n%0300d\r\n' 0 >night.log
run_job night
expect_rc 0
expect_stderr "$(no_settings)"
expect_log night.log "Start of night <$STAMP>" " -- NotFound Ini-File (night.ini)" "End of   night <$STAMP>"
end_case

begin_case "log: a second run that ends early replaces a full log"
lines night.ini "[Folder]" "FolderName=t"
mkdir t
touch -d "$OLD" t/old.dat
run_job night
expect_log night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
rm night.ini
CLOCK='2024-03-08 06:00:00'
run_job night
expect_rc 0
expect_stderr "$(no_settings)"
expect_log night.log "Start of night <3/8/24 6:00:00 am>" " -- NotFound Ini-File (night.ini)" \
  "End of   night <3/8/24 6:00:00 am>"
end_case

# A logger on standard error that died leaves a pipe nobody reads: the
# notice is lost, and the run goes on to its sweep and its log's end.
begin_case "standard error that nobody reads: the notice is lost, the run completes"
lines night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=abc"
mkdir t
touch -d "$OLD" t/old.dat
WRAP=(python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 2)
os.execvp(sys.argv[1], sys.argv[1:])')
run_job night
expect_rc 0
expect_log night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d"
end_case

# stamp_case LOCALE CLOCK STAMP
stamp_case() {
  begin_case "stamp: LC_ALL=$1 at $2 gives <$3>"
  LOC=$1 CLOCK=$2
  run_job night
  expect_rc 0
  expect_stdout_empty
  expect_stderr "$(no_settings)"
  expect_log night.log "Start of night <$3>" " -- NotFound Ini-File (night.ini)" "End of   night <$3>"
  end_case
}

stamp_case C '2024-03-07 21:05:03' '3/7/24 9:05:03 pm'
stamp_case POSIX '2024-03-07 21:05:03' '3/7/24 9:05:03 pm'
stamp_case C '2024-03-08 00:00:00.5' '3/8/24'
stamp_case C '2024-03-08 00:00:01' '3/8/24 12:00:01 am'
stamp_case C '2009-01-05 00:30:00' '1/5/09 12:30:00 am'
stamp_case C '2024-03-08 12:00:00' '3/8/24 12:00:00 pm'
stamp_case C '2024-12-25 09:59:59.999' '12/25/24 9:59:59 am'
stamp_case C.UTF-8 '2024-03-07 21:05:03' '03/07/24 21:05:03'
stamp_case C.UTF-8 '2024-03-07 09:05:03' '03/07/24 09:05:03'
stamp_case C.UTF-8 '2024-03-08 00:00:00.5' '03/08/24'

have_locale() {
  local want
  want=$(echo "$1" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  locale -a 2>/dev/null | tr 'A-Z' 'a-z' | grep -qx "$want"
}

# For a real locale only what follows with certainty from its nl_langinfo
# values is checked: the date part from d_fmt when d_fmt uses nothing but
# day, month, year and name fields, and the time part only when t_fmt is the
# plain 24-hour %H:%M:%S.
locale_case() {
  local loc=$1 dfmt tfmt datepart prefix first last tail
  if ! have_locale "$loc"; then skip_case "stamp in $loc" "locale not installed"; return; fi
  dfmt=$(LC_ALL=$loc locale d_fmt)
  tfmt=$(LC_ALL=$loc locale t_fmt)
  if [[ ! "$dfmt" =~ ^([^%]|%[deymYbBaA])*$ ]]; then
    skip_case "stamp in $loc" "d_fmt $dfmt has fields beyond the date letters"; return
  fi
  begin_case "stamp: LC_ALL=$loc (d_fmt $dfmt, t_fmt $tfmt)"
  LOC=$loc
  datepart=$(TZ=UTC LC_ALL=$loc date -d '2024-03-07 12:00:00' +"${dfmt//%e/%-d}")
  run_job night
  expect_rc 0
  expect_stdout_empty
  expect_stderr "$(no_settings)"
  if [ ! -f night.log ]; then fail "log night.log missing"; end_case; return; fi
  first=$(sed -n '1p' night.log)
  last=$(sed -n '3p' night.log)
  if [ "$tfmt" = '%H:%M:%S' ]; then tail=' 21:05:03>'; else tail=' '; fi
  prefix="Start of night <$datepart$tail"
  [[ "$first" == "$prefix"* ]] || fail "start line: expected to begin with '$prefix', got '$first'"
  prefix="End of   night <$datepart$tail"
  [[ "$last" == "$prefix"* ]] || fail "end line: expected to begin with '$prefix', got '$last'"
  [[ "$first" == *$'>\r' && "$last" == *$'>\r' ]] || fail "start or end line does not end in '>' CR LF"
  [ "$(sed -n '2p' night.log)" = $' -- NotFound Ini-File (night.ini)\r' ] || fail "second line differs"
  [ "$(wc -l <night.log)" -eq 3 ] || fail "log should hold three lines"
  [ "${first#Start of night }" = "${last#End of   night }" ] || fail "frozen clock, yet start and end stamps differ"
  end_case
}

locale_case en_US.UTF-8
locale_case de_DE.UTF-8
locale_case ja_JP.UTF-8

# ---------------------------------------------------------------- job name

# jobname_case EXPECTED-JOB ARGS...: no settings file, so the log names the
# job twice and the settings file once.
jobname_case() {
  local job=$1 shown; shift
  if [ $# -eq 0 ]; then shown='none '; else shown=$(printf '%q ' "$@"); fi
  begin_case "job name: arguments (${shown% }) give '$job'"
  run_job "$@"
  expect_rc 0
  expect_stdout_empty
  expect_stderr "$(no_settings "$job" "$job")"
  expect_log "./$job.log" "Start of $job <$STAMP>" " -- NotFound Ini-File ($job.ini)" "End of   $job <$STAMP>"
  expect_tree "$D" "$job.log f"
  end_case
}

jobname_case night night
jobname_case night night.ini
jobname_case night 'C:\jobs\night.ini'
jobname_case night 'C:night.ini'
jobname_case night.old night.old.ini
jobname_case night night.
jobname_case 'night job' 'night job'
jobname_case night night job
jobname_case "$MODULE" .ini
jobname_case "$MODULE" 'C:\jobs\'
jobname_case "$MODULE" ''
jobname_case "$MODULE"
# A word without a hyphen names a job as any text does; after "--" so
# does one with it.
jobname_case help help
jobname_case -odd -- -odd
jobname_case --help -- --help night

# --help and --version print to standard output, exit 0 and touch nothing:
# not even settings named after them are read, nor their folder swept.
for arg in --help --version; do
  begin_case "$arg: answered on standard output, the directory unchanged"
  lines "./$arg.ini" "[Folder]" "FolderName=t"
  mkdir t
  touch -d "$OLD" t/old.dat "./$arg.ini"
  find "$D" -mindepth 1 -printf '%P %y %s %T@ %m\n' | sort >"$OUT/before"
  run_job "$arg"
  expect_rc 0
  find "$D" -mindepth 1 -printf '%P %y %s %T@ %m\n' | sort >"$OUT/after"
  cmp -s "$OUT/before" "$OUT/after" ||
    fail "the directory changed:"$'\n'"$(diff "$OUT/before" "$OUT/after")"
  expect_info_answer "$arg" "$OUT/stdout" foldersweep "Usage: foldersweep [--check | --dry-run] [--] [JOB]"
  grep -q $'\r' "$OUT/stdout" && fail "CR line ends on POSIX"
  end_case
done

# ------------------------------------------------------------ options

# An option is never a job name: -h asks for the usage, an unknown option
# is refused wherever it stands, with nothing read or written.
begin_case "-h: the usage, the directory unchanged"
seed_opts() {
  lines night.ini "[Folder]" "FolderName=t"
  mkdir t
  touch -d "$OLD" t/old.dat night.ini
  find "$D" -mindepth 1 -printf '%P %y %s %T@ %m\n' | sort >"$OUT/before"
}
unchanged() {
  find "$D" -mindepth 1 -printf '%P %y %s %T@ %m\n' | sort >"$OUT/after"
  cmp -s "$OUT/before" "$OUT/after" ||
    fail "the directory changed:"$'\n'"$(diff "$OUT/before" "$OUT/after")"
}
seed_opts
run_job -h
expect_rc 0
expect_info_answer -h "$OUT/stdout" foldersweep "Usage: foldersweep [--check | --dry-run] [--] [JOB]"
unchanged
end_case

for line in '-x night' 'night -x' '--helpme' 'night --dry-run -q' '--check --dry-run night'; do
  begin_case "refused: foldersweep $line (usage on standard error, exit 2, nothing touched)"
  seed_opts
  # shellcheck disable=SC2086
  run_job $line
  expect_rc 2
  expect_stdout_empty
  case $line in
    --check*) what='--check and --dry-run together' ;;
    *) what="unknown option $(printf '%s\n' $line | grep -- '^-' | grep -vx -- '--dry-run' | head -1)" ;;
  esac
  STDERR_TOLD=1
  printf 'foldersweep: %s\nUsage: foldersweep [--check | --dry-run] [--] [JOB]; foldersweep --help for more\n' \
    "$what" >"$OUT/experr"
  cmp -s "$OUT/experr" "$OUT/stderr" || fail "standard error:"$'\n'"$(show_diff "$OUT/experr" "$OUT/stderr")"
  unchanged
  end_case
done

# --dry-run before or after the job: the preview's output, nothing deleted,
# no log.
PREVIEW_BIN=$(dirname "$BIN")/foldersweep-preview
for line in '--dry-run night' 'night.ini --dry-run'; do
  begin_case "dry run: foldersweep $line shows and deletes nothing"
  seed_opts
  # shellcheck disable=SC2086
  run_job $line
  expect_rc 0
  unchanged
  grep -qx ' -- Delete: old.dat'$'\r' "$OUT/stdout" || fail "no delete line shown: $(visible "$OUT/stdout")"
  grep -qx 'Would delete: 1 (0 bytes)'$'\r' "$OUT/stdout" || fail "no summary: $(visible "$OUT/stdout")"
  if [ -x "$PREVIEW_BIN" ]; then
    cp "$OUT/stdout" "$OUT/dry"
    EXE=$PREVIEW_BIN run_job night
    expect_same "$OUT/dry" "$OUT/stdout"
  fi
  end_case
done

# ------------------------------------------------- settings that mislead

# misconfig_case NAME NOTICE SETTINGS EQUIVALENT: the settings (printf
# format) raise the notice (after "foldersweep: night: ") and otherwise run
# byte for byte as EQUIVALENT, the settings as the reads give them: log,
# standard output, exit code and the files left. Then --check names the
# notice and exits 1, touching nothing.
misconfig_case() {
  local name=$1 notice=$2 settings=$3 equivalent=$4 f
  begin_case "misleading settings: $name"
  for dir in told plain; do
    mkdir "$dir" "$dir/t"
    for f in keep.ini keep.txt d8 d20 d40; do : >"$dir/t/$f"; done
    touch -d '2024-02-28 12:00' "$dir/t/d8" "$dir/t/keep.ini" "$dir/t/keep.txt"
    touch -d '2024-02-16 12:00' "$dir/t/d20"
    touch -d '2024-01-27 12:00' "$dir/t/d40"
  done
  # shellcheck disable=SC2059
  printf "$settings" >told/night.ini
  # shellcheck disable=SC2059
  printf "$equivalent" >plain/night.ini
  RUNDIR=$D/plain run_job night
  cp "$OUT/stdout" "$OUT/plain.stdout"; local plain_rc=$RC
  expect_stderr_plain=$(cat "$OUT/stderr")
  STDERR_TOLD=1
  RUNDIR=$D/told run_job night
  [ "$RC" = "$plain_rc" ] || fail "exit code $RC, without the notice $plain_rc"
  expect_same "$OUT/plain.stdout" "$OUT/stdout"
  # The two folders list in their own orders.
  sort plain/night.log >"$OUT/plain.log"; sort told/night.log >"$OUT/told.log"
  expect_same "$OUT/plain.log" "$OUT/told.log"
  (cd plain/t && ls) >"$OUT/plain.left"; (cd told/t && ls) >"$OUT/told.left"
  expect_same "$OUT/plain.left" "$OUT/told.left"
  STDERR_TOLD=1
  grep -qxF "foldersweep: night: $notice" "$OUT/stderr" ||
    fail "no notice '$notice' on standard error:"$'\n'"$(cat "$OUT/stderr")"
  # What is told beyond the notice is what the plain run told, and other
  # notices of the same file (a mark hides the header after it).
  grep -vxF "foldersweep: night: $notice" "$OUT/stderr" |
    grep -vE '^foldersweep: night: night\.ini line [0-9]+: ' >"$OUT/rest"
  [ "$(cat "$OUT/rest")" = "$expect_stderr_plain" ] ||
    fail "standard error beyond the notice: $(cat "$OUT/rest")"
  # --check: the notice named, exit 1, nothing deleted, no log written.
  rm told/night.log
  (cd told/t && ls) >"$OUT/before.check"
  RUNDIR=$D/told run_job --check night
  expect_rc 1
  STDERR_TOLD=1
  [ -s "$OUT/stderr" ] && fail "--check wrote on standard error: $(cat "$OUT/stderr")"
  grep -qxF "foldersweep: night: $notice" "$OUT/stdout" ||
    fail "--check does not name '$notice':"$'\n'"$(cat "$OUT/stdout")"
  [ -e told/night.log ] && fail "--check wrote a log"
  (cd told/t && ls) >"$OUT/after.check"
  expect_same "$OUT/before.check" "$OUT/after.check"
  end_case
}

P='[Folder]\nFolderName=t\n'
misconfig_case 'PreserveDays=30' \
  'night.ini line 4: unknown key PreserveDays in [Period]: did you mean PreservePeriod?' \
  "$P[Period]\nPreserveDays=30\n" "$P"
misconfig_case 'PreservePeriod=30d' \
  'night.ini line 4: PreservePeriod=30d is no integer (decimal, or hexadecimal with $ or 0x): 7 days used' \
  "$P[Period]\nPreservePeriod=30d\n" "$P"
misconfig_case 'PreservePeriod=thirty' \
  'night.ini line 4: PreservePeriod=thirty is no integer (decimal, or hexadecimal with $ or 0x): 7 days used' \
  "$P[Period]\nPreservePeriod=thirty\n" "$P"
misconfig_case 'PreservePeriod=30 ; a month' \
  'night.ini line 4: PreservePeriod=30 ; a month is no integer (decimal, or hexadecimal with $ or 0x): 7 days used' \
  "$P[Period]\nPreservePeriod=30 ; a month\n" "$P"
misconfig_case 'PreservePeriod in [Folder]' \
  'night.ini line 3: PreservePeriod in [Folder] is not read: it belongs in [Period]' \
  "${P}PreservePeriod=30\n" "$P"
# The suggestion weighs the key's last character too.
misconfig_case 'Preserve=14' \
  'night.ini line 4: unknown key Preserve in [Period]: did you mean PreservePeriod?' \
  "$P[Period]\nPreserve=14\n" "$P"
misconfig_case 'OffFiles=' \
  'night.ini line 3: unknown key OffFiles in [Folder]: did you mean OffFile?' \
  "${P}OffFiles=keep.*\n" "$P"
misconfig_case 'masks separated by ;' \
  "night.ini line 3: OffFile=keep.ini;keep.txt holds ';', which separates no masks: commas and blanks do" \
  "${P}OffFile=keep.ini;keep.txt\n" "$P"
misconfig_case 'FolderNmae=' \
  'night.ini line 2: unknown key FolderNmae in [Folder]: did you mean FolderName?' \
  '[Folder]\nFolderNmae=t\n' '[Folder]\n'
misconfig_case '[Folders]' \
  'night.ini line 1: unknown section [Folders]: did you mean [Folder]?' \
  '[Folders]\nFolderName=t\n' ''
misconfig_case 'a byte-order mark before [Folder]' \
  'night.ini line 1: begins with a UTF-8 byte-order mark, which is read as text of the line' \
  '\xef\xbb\xbf[Folder]\nFolderName=t\n' ''
misconfig_case 'a byte-order mark before [Period]' \
  'night.ini line 1: begins with a UTF-8 byte-order mark, which is read as text of the line' \
  "\xef\xbb\xbf[Period]\nPreservePeriod=30\n$P" "$P"
misconfig_case 'FolderName given twice' \
  'night.ini line 3: FolderName given more than once in [Folder] (first on line 2): the last counts, FolderName=t' \
  '[Folder]\nFolderName=u\nFolderName=t\n' "$P"
misconfig_case '[Folder] given twice' \
  'night.ini line 1: [Folder] given again later: this one is not read, only the last' \
  "$P[Folder]\nOffFile=keep.*\n" '[Folder]\nOffFile=keep.*\n'

# --check on sound settings: the settings in effect, exit 0, nothing touched.
begin_case "--check of sound settings prints them and exits 0"
lines night.ini "[Folder]" "FolderName=t" "OffFile=*.ini, keep.txt, none.*" "[Period]" "PreservePeriod=\$1E"
mkdir t
touch -d "$OLD" t/a.ini t/b.ini t/keep.txt t/old.dat
find "$D" -mindepth 1 -printf '%P %y %s %T@ %m\n' | sort >"$OUT/before"
run_job --check night
expect_rc 0
unchanged
cat >"$OUT/expcheck" <<EOT
job:            night
settings file:  night.ini
FolderName:     t
folder:         $D/t
PreservePeriod: 30 days (written \$1E)
cutoff today:   files last written at or before 2024-02-06 00:00:00 go
OffFile:        *.ini, keep.txt, none.*
  mask "*.ini": 2 names: a.ini, b.ini
  mask "keep.txt": 1 name: keep.txt
  mask "none.*": matches nothing now
no notice
EOT
sort -o "$OUT/stdout.s" "$OUT/stdout"; sort -o "$OUT/expcheck.s" "$OUT/expcheck"
# The names of a mask come in listing order.
sed -i 's/b.ini, a.ini/a.ini, b.ini/' "$OUT/stdout.s"
expect_same "$OUT/expcheck.s" "$OUT/stdout.s"
end_case

begin_case "--check: a missing folder is a notice (1), missing settings are 2"
lines night.ini "[Folder]" "FolderName=gone"
run_job --check night
expect_rc 1
grep -qxF "foldersweep: night: folder gone ($D/gone) not found: nothing swept" "$OUT/stdout" ||
  fail "no folder notice: $(cat "$OUT/stdout")"
run_job --check other
expect_rc 2
grep -qxF "foldersweep: other: settings file $D/other.ini not found: nothing swept" "$OUT/stdout" ||
  fail "no settings notice: $(cat "$OUT/stdout")"
[ -e night.log ] || [ -e other.log ] && fail "--check wrote a log"
end_case


# named_run_case NAME HOW JOB LOGPATH ARGS...: a complete run that finds its
# settings at JOB.ini and writes LOGPATH; HOW prepares the folder.
named_run_case() {
  local name=$1 how=$2 job=$3 ini=$4 log=$5; shift 5
  begin_case "job name: $name"
  eval "$how"
  lines "$ini" "[Folder]" "FolderName=t"
  mkdir t
  touch -d "$OLD" t/old.dat
  run_job "$@"
  expect_rc 0
  expect_stdout_empty
  expect_log "$log" "Start of $job <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   $job <$STAMP>"
}

named_run_case "jobs/night.ini reads and writes below the current directory" \
  'mkdir jobs' jobs/night jobs/night.ini jobs/night.log jobs/night.ini
expect_tree "$D" "jobs d" "jobs/night.ini f" "jobs/night.log f" "t d"
end_case

named_run_case 'C:\jobs\night.ini drops the directory' \
  ':' night night.ini night.log 'C:\jobs\night.ini'
expect_tree "$D" "night.ini f" "night.log f" "t d"
end_case

named_run_case "a quoted name with a blank" \
  ':' 'night job' 'night job.ini' 'night job.log' 'night job'
expect_tree "$D" "night job.ini f" "night job.log f" "t d"
end_case

for how in symlink copy; do
  BINDIR=$(mktemp -d "$ROOT/bin.XXXXXX")
  if [ $how = symlink ]; then ln -s "$BIN" "$BINDIR/nightly"; bintype=l
  else cp "$BIN" "$BINDIR/nightly"; bintype=f; fi
  named_run_case "no argument, run through a $how named nightly" \
    'EXE=$BINDIR/nightly' nightly nightly.ini nightly.log
  expect_tree "$D" "nightly.ini f" "nightly.log f" "t d"
  expect_tree "$BINDIR" "nightly $bintype"
  end_case
done

# ------------------------------------------------------------------ failures

# A settings file and an old file that a run would delete.
seed_job() {
  lines night.ini "[Folder]" "FolderName=t"
  mkdir t
  touch -d "$OLD" t/old.dat
}

begin_case "failure: read-only night.log is refused and left unchanged"
seed_job
printf 'previous run\r\n' >night.log
cp night.log "$OUT/keep"
chmod 444 night.log
run_job night
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
expect_log_refused
expect_same night.log "$OUT/keep"
[ "$(stat -c %a night.log)" = 444 ] || fail "night.log mode changed to $(stat -c %a night.log)"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
end_case

case_hard_linked_log 'root:x:0:0::/root:/bin/sh'

begin_case "failure: log in a missing directory"
run_job nodir/night
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
expect_stderr "nodir/night: cannot write nodir/night.log: No such file or directory"
expect_tree "$D"
end_case

# Another process holds FILE with an exclusive flock until stop_holder; the
# holder's own child (the sleep) is stopped by its id.
start_holder() {
  flock -x "$1" sleep 5 &
  HOLDER=$!
  HOLDERS+=("$HOLDER")
  local i
  for i in $(seq 200); do
    flock -n -s "$1" true 2>/dev/null || return 0
    sleep 0.01
  done
  fail "could not see the lock on $1 taken"
}
stop_holder() {
  local kid
  for kid in $(pgrep -P "$1" 2>/dev/null); do kill "$kid" 2>/dev/null; done
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
release_holder() {
  stop_holder "$HOLDER"
  HOLDERS=()
}

# A process holds FILE as a reader or a writer until stop_holder: KIND is
# flock-s, flock-x or lockf (a POSIX read lock), taken as uid 4242, or
# writer, root holding it open for writing. Waits until the hold is taken.
# The system's python3: one on root's own PATH may lie where uid 4242 cannot
# reach it.
start_hold() {
  local kind=$1 file=$2 as=(setpriv --reuid=4242 --regid=4242 --clear-groups)
  local say='echo held; exec sleep 5'
  : >"$OUT/held"
  case $kind in
    flock-s) "${as[@]}" flock -s "$file" sh -c "$say" >"$OUT/held" & ;;
    flock-x) "${as[@]}" flock -x "$file" sh -c "$say" >"$OUT/held" & ;;
    lockf) "${as[@]}" /usr/bin/python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "rb")
fcntl.lockf(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
print("held", flush=True)
time.sleep(5)' "$file" >"$OUT/held" & ;;
    writer) sh -c "$say" >"$OUT/held" 3>>"$file" & ;;
  esac
  HOLDER=$!
  HOLDERS+=("$HOLDER")
  local i
  for i in $(seq 200); do
    [ -s "$OUT/held" ] && return 0
    sleep 0.01
  done
  fail "could not see the $kind hold on $file taken"
}

# Only a writer makes the settings file unreadable; a reader's lock of any
# kind, which any user who may read the file can take, stops nothing.
if command -v setpriv >/dev/null && [ -x /usr/bin/python3 ]; then
  for kind in flock-s flock-x lockf; do
    begin_case "a reader's $kind on the settings file does not stop the run"
    chmod 755 "$D"; chmod o+x "$ROOT"
    seed_job
    start_hold "$kind" night.ini
    run_job night
    release_holder
    expect_rc 0
    expect_stdout_empty
    expect_log night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
    expect_tree "$D" "night.ini f" "night.log f" "t d"
    end_case
  done
else
  skip_case "a reader's lock on the settings file" "setpriv or /usr/bin/python3 missing"
fi

begin_case "failure: settings file held open for writing by another process"
seed_job
start_hold writer night.ini
run_job night
release_holder
expect_rc 1
expect_report EFOpenError 'ファイル night.ini は開けません.'
expect_stderr "night: night.ini is open for writing by another process"
expect_log night.log "Start of night <$STAMP>" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
end_case

# The holder is flock(1), not a run: only a run of this program holding
# the lock is told as another run (concurrency.py races two real runs).
begin_case "failure: log locked by another process is left untouched"
seed_job
printf 'Start of night <3/7/24 9:05:00 pm>\r\n' >night.log
cp night.log "$OUT/keep"
start_holder night.log
run_job night
release_holder
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
expect_stderr "night: night.log is held by another process"
expect_same night.log "$OUT/keep"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
end_case

begin_case "failure: FIFO at the log name does not hang"
seed_job
mkfifo night.log
run_job night
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
expect_stderr "night: cannot write night.log: No such device or address"
expect_tree "$D" "night.ini f" "night.log p" "t d" "t/old.dat f"
end_case

begin_case "FIFO at the settings name reads as empty settings"
mkfifo night.ini
run_job night
expect_rc 0
expect_stdout_empty
expect_stderr "night: no FolderName in [Folder] of night.ini: nothing swept"
expect_log night.log "Start of night <$STAMP>" " -- Abnormal Folder-Section" "End of   night <$STAMP>"
expect_tree "$D" "night.ini p" "night.log f"
end_case

# The log lies on a tmpfs of two pages: the settings file takes one, so the
# log gets 4096 bytes, far less than the delete lines need.
begin_case "failure: disk full while logging"
mkdir mnt
if ! mount -t tmpfs -o size=8k tmpfs "$D/mnt" 2>/dev/null; then
  cd "$ROOT"; skip_case "$CASE" "cannot mount a tmpfs"
else
  MOUNTS+=("$D/mnt")
  RUNDIR=$D/mnt
  mkdir t
  for i in $(seq -w 1 200); do echo "t/expired_file_with_a_rather_long_name_$i.dat"; done \
    | xargs touch -d "$OLD"
  lines mnt/night.ini "[Folder]" "FolderName=$D/t"
  run_job night
  expect_rc 1
  expect_report EInOutError 'ディスクがいっぱいです.'
  expect_stderr "night: cannot write night.log: No space left on device"
  size=$(stat -c %s mnt/night.log 2>/dev/null || echo missing)
  if [ "$size" = missing ]; then fail "no log on the full disk"
  else
    [ $((size % 128)) -eq 0 ] && [ "$size" -gt 0 ] || fail "log holds $size bytes, not whole 128-byte blocks"
    [ "$(head -n 1 mnt/night.log)" = "Start of night <$STAMP>"$'\r' ] || fail "first line of the log is not the start line"
    # Every whole line after the start line is a delete line of a file now gone.
    sed '1d;$d' mnt/night.log | while IFS= read -r l; do
      case $l in
        " -- Delete: "*$'\r') f=${l#" -- Delete: "}; f=${f%$'\r'}
          [ ! -e "t/$f" ] || echo "logged as deleted but still there: $f" ;;
        *) echo "unexpected line: $l" ;;
      esac
    done >"$OUT/bad"
    [ -s "$OUT/bad" ] && fail "$(cat "$OUT/bad")"
    logged=$(grep -c '^ -- Delete: .*'$'\r''$' mnt/night.log)
    gone=$((200 - $(ls t | wc -l)))
    [ "$gone" -ge "$logged" ] || fail "$logged delete lines but only $gone files gone"
    [ "$gone" -lt 200 ] || fail "the sweep went on after the log failed"
  fi
  cd "$ROOT"
  umount "$D/mnt" && MOUNTS=()
  end_case
fi

# Root's override of file modes hides these, so they run with the
# capabilities that override them dropped.
if command -v setpriv >/dev/null && setpriv --bounding-set -dac_override,-dac_read_search true 2>/dev/null; then
  begin_case "failure: settings file of mode 000 without root's override"
  seed_job
  chmod 000 night.ini
  WRAP=(setpriv --bounding-set -dac_override,-dac_read_search)
  run_job night
  expect_rc 1
  expect_report EFOpenError 'ファイル night.ini は開けません.'
  expect_stderr "night: cannot read night.ini: Permission denied"
  expect_log night.log "Start of night <$STAMP>" "End of   night <$STAMP>"
  expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
  end_case

  # Runs the job with the target folder t read-only to it: every deletion
  # there fails.
  run_job_in_read_only_t() {
    chmod 555 t
    WRAP=(setpriv --bounding-set -dac_override,-dac_read_search)
    run_job night
    chmod 755 t
  }

  begin_case "a deletion the host refuses is not counted, and told with its reason"
  seed_job
  touch -d "$OLD" t/also_old.dat
  run_job_in_read_only_t
  expect_rc 0
  expect_stdout_empty
  expect_stderr_any_order "night: cannot delete old.dat: Permission denied" \
    "night: cannot delete also_old.dat: Permission denied"
  expect_log night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
  expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f" "t/also_old.dat f"
  end_case

  # The name's escape and line break would steer a terminal and split the
  # notice: standard error keeps one line per failure, the bytes as '?'.
  begin_case "a failed deletion of a name with ESC and a line break is told on one line"
  seed_job
  rm t/old.dat
  touch -d "$OLD" t/$'bad\e[31m\nname.dat'
  run_job_in_read_only_t
  expect_rc 0
  expect_stdout_empty
  expect_stderr "night: cannot delete bad?[31m?name.dat: Permission denied"
  expect_log night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
  expect_tree "$D" "night.ini f" "night.log f" "t d" "t/"$'bad\e[31m\nname.dat'" f"
  end_case
else
  skip_case "runs without root's override" "setpriv missing or not permitted"
fi

# --------------------------------------------------------- sound behaviour

begin_case "a read-only settings file dated 1975 is found and used"
seed_job
touch -d '1975-01-01 00:00:00' night.ini
chmod 444 night.ini
run_job night
expect_rc 0
expect_stdout_empty
expect_log night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d"
end_case

# Examined in winter (CET), a summer file (CEST) must keep its own offset:
# with today's offset it would look an hour older and fall a day early.
# 2024-12-01 minus 153 days is 2024-07-01.
begin_case "a summer file examined in winter uses its own offset (Europe/Berlin)"
ZONE=Europe/Berlin
CLOCK='2024-12-01 21:05:03'
STAMP='12/1/24 9:05:03 pm'
lines night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=153"
mkdir t
TZ=Europe/Berlin touch -d '2024-07-01 00:00:00' t/summer_000000
TZ=Europe/Berlin touch -d '2024-07-01 00:00:02' t/summer_000002
TZ=Europe/Berlin touch -d '2024-07-01 00:59:58' t/summer_005958
TZ=Europe/Berlin touch -d '2024-06-30 23:59:58' t/summer_prev
run_job night
expect_rc 0
expect_stdout_empty
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: summer_000000" \
  " -- Delete: summer_prev" " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/summer_000002 f" "t/summer_005958 f"
end_case

# The kernel stamps the log when it is made; with the clock ahead of that
# (as when midnight passes between the log's creation and the reading of
# the clock), the log in the swept folder counts as expired. It is the
# job's own open log: never deleted, and no delete line names it.
begin_case "the job's own open log in the swept folder is not deleted"
CLOCK='2090-03-07 21:05:03'
STAMP='3/7/90 9:05:03 pm'
lines night.ini "[Folder]" "FolderName=." "[Period]" "PreservePeriod=0"
run_job night
expect_rc 0
expect_stdout_empty
expect_log night.log "Start of night <$STAMP>" " -- Delete: night.ini" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree "$D" "night.log f"
end_case

# A clock set past 2107: a packed time cannot hold the time of a file
# written moments before, and packs it as 2107-12-31 23:59:58, which would
# count as long expired. Such a file is never a candidate; one written at
# that last moment, or before 1980, is aged as before.
begin_case "with the clock past 2107, files written moments before are kept"
CLOCK='2110-06-01 12:00:00'
STAMP='6/1/10 12:00:00 pm'
seed_job
touch -d '2110-06-01 11:59:58' t/fresh.dat
touch -d '2110-05-01 00:00:00' t/last_month.dat
touch -d '2107-12-31 23:59:58' t/last_packable.dat
touch -d '1975-01-01 00:00:00' t/before_1980.dat
run_job night
expect_rc 0
expect_stdout_empty
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: old.dat" \
  " -- Delete: last_packable.dat" " -- Delete: before_1980.dat" " -- DelCount: 3" \
  "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/fresh.dat f" "t/last_month.dat f"
end_case

# ------------------------------------------------------- failed deletions

# A file with a mount on it cannot be unlinked (EBUSY): each is told with
# the system's reason, at most 20 of them, then the count of the rest; the
# log and the exit code as ever (not counted, not logged).
busy_case() {
  local n=$1 i
  begin_case "failed deletions: $n busy files, the notices capped at 20"
  seed_job
  : >"$OUT/src"
  touch -d "$OLD" "$OUT/src"
  for i in $(seq -w 1 "$n"); do
    touch -d "$OLD" "t/busy$i"
    if ! mount --bind "$OUT/src" "$D/t/busy$i" 2>/dev/null; then
      skip_case "$CASE" "cannot bind-mount"; return
    fi
    MOUNTS+=("$D/t/busy$i")
  done
  run_job night
  expect_rc 0
  expect_stdout_empty
  expect_log night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
  STDERR_TOLD=1
  local told
  told=$(grep -c '^foldersweep: night: cannot delete busy[0-9]*: Device or resource busy$' "$OUT/stderr")
  local shown=$n more=0
  if [ "$n" -gt 20 ]; then shown=20 more=$((n - 20)); fi
  [ "$told" = "$shown" ] || fail "$told deletions told, not $shown"
  if [ "$more" -gt 0 ]; then
    [ "$(tail -n 1 "$OUT/stderr")" = "foldersweep: night: and $more more deletions failed" ] ||
      fail "last line: $(tail -n 1 "$OUT/stderr")"
  fi
  [ "$(wc -l <"$OUT/stderr")" = $((shown + (more > 0))) ] || fail "standard error: $(cat "$OUT/stderr")"
  for i in $(seq -w 1 "$n"); do umount "$D/t/busy$i"; done
  MOUNTS=()
  end_case
}
busy_case 1
busy_case 25

# ------------------------------------------------------------------ the caps
# A file system of a fixed size: a floor of free space (and of free
# entries) takes the oldest files until it holds, the others stay; in a
# folder others may write no cap takes anything, so no writer can push out
# everyone else's files by filling it.
floor_case() {
  local what=$1 options=$2 key=$3 mode=$4
  begin_case "caps: $what"
  mkdir fs
  if ! mount -t tmpfs -o "$options" tmpfs "$D/fs" 2>/dev/null; then
    skip_case "$CASE" "cannot mount a tmpfs"; cd "$ROOT"; return
  fi
  MOUNTS+=("$D/fs")
  mkdir -m "$mode" fs/t
  local i
  for i in 1 2 3 4 5 6 7 8; do
    head -c 102400 /dev/zero >"fs/t/f$i"
    touch -d "2024-02-2$i 10:00:00" "fs/t/f$i"
  done
  lines night.ini "[Folder]" "FolderName=$D/fs/t" "$key" "[Period]" "PreservePeriod=60"
  run_job night
  expect_rc 0
  expect_stdout_empty
  if [ "$mode" = 1777 ]; then
    expect_stderr "night: folder $D/fs/t may be written by others: MaxSize, MaxFiles, KeepFree and KeepFreeFiles are not applied there, only the age rule and KeepNewest"
    expect_log night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
    expect_tree "$D/fs" "t d" "t/f1 f" "t/f2 f" "t/f3 f" "t/f4 f" "t/f5 f" "t/f6 f" "t/f7 f" "t/f8 f"
  else
    expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: f1" " -- Delete: f2" \
      " -- Delete: f3" " -- DelCount: 3" "End of   night <$STAMP>"
    expect_tree "$D/fs" "t d" "t/f4 f" "t/f5 f" "t/f6 f" "t/f7 f" "t/f8 f"
  fi
  cd "$ROOT"
  umount "$D/fs"
  MOUNTS=()
  end_case
}
# 1 MiB holds the eight files of 100 KiB with 224 KiB to spare: 276 KiB
# more take the three oldest.
floor_case "a free-space floor on a full tmpfs takes the oldest files" size=1m KeepFree=500K 755
# 16 entries: the root, the folder and the eight files leave 6.
floor_case "a floor of free entries takes the oldest files" size=4m,nr_inodes=16 KeepFreeFiles=9 755
floor_case "no cap in a folder others may write" size=1m KeepFree=500K 1777

# Crowded hours among a year of files: the cut falls in a bucket of the
# histogram too full to hold, which a further listing refines, and the
# burst fills that bucket from its first step to its last. Exactly the
# oldest go, by time and then by name within a second (2 files share each
# second of the burst).
begin_case "caps: a cut inside a crowded bucket takes exactly the oldest, ties by name"
mkdir t
python3 - "$D/t" <<'PY'
import os, sys, time
t = sys.argv[1]
def make(name, when):
    p = os.path.join(t, name)
    open(p, "w").close()
    os.utime(p, (when, when))
base = time.mktime((2024, 2, 1, 10, 0, 0, 0, 0, -1))
make("a0", time.mktime((2023, 3, 1, 10, 0, 0, 0, 0, -1)))
for i in range(40000):
    make("b%05d" % i, base + i // 2)
PY
lines night.ini "[Folder]" "FolderName=t" "MaxFiles=19999" "[Period]" "PreservePeriod=3650"
# 20,002 deletions: room for a sanitized build on a loaded machine.
BB_TIMEOUT=120 run_job night
expect_rc 0
expect_stdout_empty
left=$(ls t)
[ "$(head -n 1 <<<"$left")" = b20001 ] && [ "$(wc -l <<<"$left")" = 19999 ] ||
  fail "left: $(wc -l <<<"$left") files from $(head -n 1 <<<"$left")"
[ "$(grep -c ' -- Delete: ' night.log)" = 20002 ] && grep -q ' -- DelCount: 20002' night.log ||
  fail "log: $(grep -c ' -- Delete: ' night.log) delete lines, $(grep 'DelCount' night.log)"
end_case

# A strict run judges its caps on the folder it entered before it sweeps:
# one it cannot apply stops it as a misreading, and not even the age rule
# deletes.
begin_case "caps: a strict run in a folder others may write stops before its sweep"
mkdir -m 1777 t
touch -d "2024-01-01 10:00:00" t/old.dat
lines night.ini "[Folder]" "FolderName=t" "MaxSize=1K"
run_job --strict night
expect_rc 1
expect_stdout_empty
expect_stderr "night: folder t may be written by others: MaxSize, MaxFiles, KeepFree and KeepFreeFiles are not applied there, only the age rule and KeepNewest"
expect_log night.log "Start of night <$STAMP>" " -- Strict Stopped (1 notice)" "End of   night <$STAMP>"
expect_tree t "old.dat f"
end_case

finish

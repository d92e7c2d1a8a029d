# The case frame the shell test scripts share: a case collects its failures
# and prints one ok / not ok line; `finish` prints the totals and gives the
# exit status. Source it, then: begin_case NAME; ...; fail TEXT; end_case.
# A script that defines case_setup / case_teardown has them run at the
# start and the end of every case.
PASSED=0
FAILED=0
CASE=
ERRS=

begin_case() {
  CASE=$1
  ERRS=
  clear_stale_faketime
  if declare -F case_setup >/dev/null; then case_setup; fi
}
fail() { ERRS+="$1"$'\n'; }
end_case() {
  if declare -F case_teardown >/dev/null; then case_teardown; fi
  if [ -z "$ERRS" ]; then
    echo "ok - $CASE"
    PASSED=$((PASSED + 1))
  else
    echo "not ok - $CASE"
    printf '%s' "$ERRS" | sed 's/^/    /'
    FAILED=$((FAILED + 1))
  fi
}
finish() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}

# ------------------------------------------ scratch folders of the job's runs
# The frame the Linux and the Wine end-to-end scripts share: one scratch
# folder ROOT for the whole script (OUT in it for the checks' own files),
# removed at exit after the script's own root_cleanup, if it has one; and a
# fresh folder $D per case, where the job runs (RUNDIR) as the binary BIN
# (EXE), at the pinned clock, zone and locale unless the case says
# otherwise.

# make_root NAME: ROOT and OUT, under $TMPDIR.
make_root() {
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  OUT=$ROOT/out
  mkdir "$OUT"
  trap remove_root EXIT
}
remove_root() {
  if declare -F root_cleanup >/dev/null; then root_cleanup; fi
  cd /
  chmod -R u+rwx "$ROOT" 2>/dev/null
  rm -rf "$ROOT"
}

# Called by a script's case_setup.
enter_case_folder() {
  D=$(mktemp -d "$ROOT/case.XXXXXX")
  cd "$D" || exit 2
  CLOCK='2024-03-07 21:05:03'
  ZONE=UTC
  LOC=C
  EXE=$BIN
  RUNDIR=$D
}
# A script's case_teardown: out of the case's folder.
leave_case_folder() { cd "$ROOT" || exit 2; }

# ------------------------------------------------ checks of the job's runs
# These read $OUT (a scratch folder for their own files), $RC (the exit
# code of the last run) and $OUT/stdout (its standard output).

# Shows where two byte streams differ, one line each, with CR as \r and
# the end of each line as $, so that a lost CR or blank shows.
visible() { sed 's/\r/\\r/g; s/$/$/' "$1"; }
show_diff() {
  diff <(visible "$1") <(visible "$2") | sed -n '/^[<>]/p' \
    | sed 's/^</expected:/; s/^>/actual:  /'
}

# Writes its arguments as CR LF lines into file $1.
crlf() { local f=$1; shift; printf '%s\r\n' "$@" >"$f"; }

expect_rc() {
  [ "$RC" -eq "$1" ] || fail "exit code: expected $1, got $RC"
}

expect_stdout_empty() {
  if [ -s "$OUT/stdout" ]; then
    fail "standard output should be empty, got:"$'\n'"$(visible "$OUT/stdout")"
  fi
}

# expect_log FILE LINE...: the log holds exactly these CR LF lines.
expect_log() {
  local f=$1; shift
  crlf "$OUT/explog" "$@"
  if [ ! -f "$f" ]; then fail "log $f missing"; return; fi
  cmp -s "$OUT/explog" "$f" || fail "log $f differs:"$'\n'"$(show_diff "$OUT/explog" "$f")"
}

# The delete lines follow the host's listing order, which the job does not
# fix, so expect_log_any_order compares them as a sorted block between the
# exact first line and the exact last two lines.
norm_log() {
  local n
  n=$(wc -l <"$1")
  head -n 1 "$1"
  if [ "$n" -gt 3 ]; then sed -n "2,$((n - 2))p" "$1" | sort; fi
  if [ "$n" -gt 1 ]; then tail -n 2 "$1"; fi
}
expect_log_any_order() {
  local f=$1; shift
  crlf "$OUT/explog" "$@"
  if [ ! -f "$f" ]; then fail "log $f missing"; return; fi
  norm_log "$OUT/explog" >"$OUT/explog.n"
  norm_log "$f" >"$OUT/actlog.n"
  if ! cmp -s "$OUT/explog.n" "$OUT/actlog.n" || [ "$(wc -c <"$f")" != "$(wc -c <"$OUT/explog")" ]; then
    fail "log $f differs (delete lines sorted):"$'\n'"$(show_diff "$OUT/explog.n" "$OUT/actlog.n")"
  fi
}

# expect_tree DIR ENTRY...: every entry below DIR as "path type" (f file,
# d directory, l symlink, p FIFO), nothing more and nothing less.
tree_of() { find "$1" -mindepth 1 -printf '%P %y\n' | sort; }
expect_tree() {
  local dir=$1; shift
  if [ $# -gt 0 ]; then printf '%s\n' "$@" | sort >"$OUT/exptree"; else : >"$OUT/exptree"; fi
  tree_of "$dir" >"$OUT/acttree"
  cmp -s "$OUT/exptree" "$OUT/acttree" \
    || fail "files left in $dir differ:"$'\n'"$(diff "$OUT/exptree" "$OUT/acttree" | sed -n '/^[<>]/p' | sed 's/^</missing:   /; s/^>/unexpected:/')"
}

# expect_same FILE COPY: FILE still holds the bytes of COPY.
expect_same() {
  cmp -s "$2" "$1" || fail "$1 was changed:"$'\n'"$(show_diff "$2" "$1")"
}

# expect_info_answer ARG FILE PROGRAM USAGE-LINE: FILE holds the answer to a
# lone ARG (--help or --version): the usage text, opening with USAGE-LINE
# and naming the manual, or the one line "PROGRAM x.y.z".
expect_info_answer() {
  if [ "$1" = --version ]; then
    grep -qxE "$3 [0-9]+\.[0-9]+\.[0-9]+" "$2" && [ "$(wc -l <"$2")" -eq 1 ] ||
      fail "version: $(visible "$2")"
  else
    [ "$(head -n 1 "$2")" = "$4" ] || fail "usage: $(head -n 3 "$2")"
    grep -q "man $3" "$2" || fail "the usage names no manual"
  fi
}

# Emptying a log that is another file's second name would empty that file.
# A case both the Linux and the Wine scripts run: they define seed_job,
# run_job and expect_report, and stand in the case's folder $D.
case_hard_linked_log() {
  begin_case "failure: a hard-linked night.log is refused, the other file untouched"
  seed_job
  printf '%s\r\n' "$1" >precious
  cp precious "$OUT/keep"
  ln precious night.log
  run_job night
  expect_rc 1
  if declare -F expect_log_refused >/dev/null; then expect_log_refused; fi
  expect_report EInOutError 'I/O エラー (103).'
  expect_same precious "$OUT/keep"
  expect_same night.log "$OUT/keep"
  expect_tree "$D" "night.ini f" "night.log f" "precious f" "t d" "t/old.dat f"
  end_case
}

# The faketime wrapper makes a semaphore and a shared-memory file named by
# its own process id and removes them when it ends; one that was killed
# leaves them behind, and a later wrapper given the same id then fails to
# start ("sem_open: File exists"). Removes those whose process is gone.
clear_stale_faketime() {
  local f
  for f in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$f" ] || continue
    [ -d "/proc/${f##*_}" ] || rm -f "$f"
  done
}

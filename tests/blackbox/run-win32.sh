#!/usr/bin/env bash
# End-to-end runs of foldersweep.exe under Wine. Every case builds a scratch
# folder, starts the job there with a pinned clock and time zone, and
# compares the log bytes, standard output, exit code and the files left.
# The Wine prefix ($WINEPREFIX) is made beforehand, once per test run.
#
# usage: bash tests/blackbox/run-win32.sh <foldersweep.exe> <tool.exe>
set -u
export LC_ALL=C

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: WINEPREFIX=... run-win32.sh <foldersweep.exe> <tool.exe>" >&2
  exit 2
fi
BIN=$(readlink -f "$1")
TOOL=$(readlink -f "$2")
MODULE=$(basename "$BIN")
export WINEDEBUG=-all
for tool in wine wineserver faketime timeout setpriv iconv; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
# As root the permission bits bind only without these capabilities; Wine's
# server opens the files, so it runs without them too.
NOCAP=(setpriv --bounding-set -dac_override,-dac_read_search)

. "$(dirname "$0")/../lib/cases.sh"
make_root foldersweep-wbb

case_setup() {
  enter_case_folder
  STAMP='3/7/2024 9:05:03 PM'
  LIMIT=30  # seconds a run may take before it counts as hung
}

case_teardown() { leave_case_folder; }

# Runs a Windows program in RUNDIR under the pinned clock. libfaketime
# reaches Wine's own processes; the monotonic clock stays real, since
# Wine's server times its waits by it.
wine_at() {
  (cd "$RUNDIR" && timeout "$LIMIT" env TZ="$ZONE" LC_ALL="$LOC" NO_FAKE_STAT=1 \
     FAKETIME_DONT_FAKE_MONOTONIC=1 "${NOCAP[@]}" faketime -f "$CLOCK" \
     wine "$@")
}

# Runs the job with arguments; sets RC; stdout lands in OUT.
run_job() {
  wine_at "$EXE" "$@" >"$OUT/stdout" 2>"$OUT/stderr"
  RC=$?
  if [ "$RC" -eq 124 ]; then fail "the job hung (killed after $LIMIT s)"; fi
}

# expect_stderr_line ERE: standard error holds a line matching
# "^foldersweep: ERE" ending in CR LF.
expect_stderr_line() {
  grep -qaP "^foldersweep: $1\r\$" "$OUT/stderr" ||
    fail "no line /$1/ on standard error: $(od -c "$OUT/stderr" | head -5)"
}

# Runs the job with exactly this command line (a raw Windows one).
run_raw() {
  wine_at "$TOOL" run "$(winepath -w "$EXE" 2>/dev/null)" "$1" >"$OUT/stdout" 2>"$OUT/stderr"
  RC=$?
}

# expect_report KIND MESSAGE: the report in code page 932 bytes; MESSAGE is
# given in UTF-8 and the place is masked.
expect_report() {
  printf '%sがモジュール %s の XXXXXXXX で発生しました。\n%s\r\n' "$1" "$MODULE" "$2" \
    | iconv -f UTF-8 -t CP932 >"$OUT/expout"
  LC_ALL=C sed -E '1s/ ([^ ]+) ([0-9A-F]{8}) / \1 XXXXXXXX /' "$OUT/stdout" >"$OUT/stdout.masked"
  cmp -s "$OUT/expout" "$OUT/stdout.masked" \
    || fail "failure report differs (place masked):"$'\n'"$(show_diff "$OUT/expout" "$OUT/stdout.masked")"
}

OLD='2020-01-01 12:00:00'
seed_job() {
  crlf night.ini "[Folder]" "FolderName=t"
  mkdir t
  touch -d "$OLD" t/old.dat
}

# Holds FILE open for writing from a Windows process with share mode SHARE
# until release_holder. It runs in the case's locale: Wine rewrites the
# prefix's regional formats when a program starts under another one.
start_holder() {
  rm -f "$D/.stop"
  (cd "$RUNDIR" && exec env LC_ALL="$LOC" "${NOCAP[@]}" wine "$TOOL" hold "$1" "$2" .stop) >"$OUT/holder" 2>&1 &
  HOLDER=$!
  local i
  for i in $(seq 300); do
    grep -q held "$OUT/holder" 2>/dev/null && return 0
    grep -q error "$OUT/holder" 2>/dev/null && break
    sleep 0.05
  done
  fail "the holder did not take $1: $(cat "$OUT/holder")"
}
release_holder() {
  touch "$D/.stop"
  wait "$HOLDER" 2>/dev/null
  rm -f "$D/.stop"
}

# Wine starts its services with the first program; they start here, on
# the real clock, so that no case pays for them.
# A server already running for the prefix is kept.
"${NOCAP[@]}" wineserver -p 60 </dev/null >/dev/null 2>&1
(cd "$ROOT" && "${NOCAP[@]}" timeout 60 wine "$TOOL" attrib nul 0 </dev/null >/dev/null 2>&1)

# ------------------------------------------------------------ early exits

begin_case "early exit: no settings file"
run_job night
expect_rc 0
expect_stdout_empty
expect_log_any_order night.log "Start of night <$STAMP>" " -- NotFound Ini-File (night.ini)" "End of   night <$STAMP>"
end_case

begin_case "early exit: empty FolderName"
crlf night.ini "[Folder]" "FolderName=" "OffFile=*"
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- Abnormal Folder-Section" "End of   night <$STAMP>"
end_case

begin_case "early exit: missing folder, and a file named as the folder"
crlf night.ini "[Folder]" "FolderName=C:\\no\\such"
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- NotFound Target-Folder (C:\\no\\such)" "End of   night <$STAMP>"
crlf night.ini "[Folder]" "FolderName=night.ini"
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- NotFound Target-Folder (night.ini)" "End of   night <$STAMP>"
end_case

begin_case "early exit: a directory named night.ini is no settings file"
mkdir night.ini
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- NotFound Ini-File (night.ini)" "End of   night <$STAMP>"
end_case

# ------------------------------------------------------- the complete run

begin_case "sweep: period 7 boundaries, subfolders, an absolute folder"
crlf night.ini "[Folder]" "FolderName=$(winepath -w "$D/t" 2>/dev/null)"
mkdir -p t/sub
touch -d '2024-02-29 00:00:00' t/at_cutoff
touch -d '2024-02-29 00:00:02' t/after_cutoff
touch -d '2024-02-28 23:59:59' t/day_before
touch -d '2024-02-29 00:00:00.5' t/fraction_after
touch -d "$OLD" t/sub/deep.dat
touch -d "$OLD" t/sub
run_job night
expect_rc 0
expect_stdout_empty
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: at_cutoff" " -- Delete: day_before" \
  " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree t "after_cutoff f" "fraction_after f" "sub d" "sub/deep.dat f"
end_case

# The check of the links along the folder's path must not stand in the way
# of names that hold none. A link of the host's, which Wine shows as a
# reparse point whose text it does not give, is not entered: its hops
# cannot be judged.
begin_case "folder entry: relative, drive-relative, rooted and parent steps enter; a host link does not"
mkdir -p real sub
ln -s real hostlink
win=$(winepath -w "$D" 2>/dev/null)
drive=${win%%:*}
for folder in 'hostlink' "$win\\hostlink"; do
  touch -d "$OLD" real/old.dat
  crlf night.ini "[Folder]" "FolderName=$folder"
  run_job night
  [ "$RC" -eq 0 ] || fail "$folder: exit code $RC"
  crlf "$OUT/explog" "Start of night <$STAMP>" " -- NotFound Target-Folder ($folder)" "End of   night <$STAMP>"
  cmp -s "$OUT/explog" night.log || fail "$folder: entered:"$'\n'"$(visible night.log)"
  expect_tree real "old.dat f"
done
for folder in 'real' "$drive:real" "${win#?:}\\real" "$win\\sub\\..\\real" 'sub\..\.\real\'; do
  touch -d "$OLD" real/old.dat
  crlf night.ini "[Folder]" "FolderName=$folder"
  run_job night
  [ "$RC" -eq 0 ] || fail "$folder: exit code $RC"
  crlf "$OUT/explog" "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
  cmp -s "$OUT/explog" night.log || fail "$folder: not entered:"$'\n'"$(visible night.log)"
done
end_case

# Wine shows a Unix link on the walk only in its folder's listing (the
# reparse bit, tag 0) and opens its target whatever the flags say, so the
# link's own owner cannot be read; in a folder others may add to, no link
# is followed whoever owns it, as on Linux.
begin_case "folder entry: another user's Unix link in a sticky folder is refused (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf drop rootdir night.log; mkdir -m 1777 drop; mkdir rootdir
  touch -d "$OLD" rootdir/old.dat
  ln -s "$D/rootdir" drop/lnk
  chown -h 4242:4242 drop/lnk
  crlf night.ini "[Folder]" "FolderName=drop\\lnk"
  run_job night
  expect_rc 0
  if [ "$LOC" = en_US.UTF-8 ]; then st=$STAMP; else st='2024/3/7 21:05:03'; fi
  expect_log_any_order night.log "Start of night <$st>" " -- NotFound Target-Folder (drop\\lnk)" "End of   night <$st>"
  grep -aq 'not entered: link .*lnk stands in a folder that others may write' "$OUT/stderr" \
    || fail "no notice on standard error: $(cat "$OUT/stderr")"
  expect_tree rootdir "old.dat f"
done
end_case

begin_case "sweep: PreservePeriod values"
for pair in "0:2024-03-07 00:00:00:2024-03-07 00:00:02" "-7:2024-02-29 00:00:00:2024-02-29 00:00:02" \
            "\$1E:2024-02-06 00:00:00:2024-02-06 00:00:02" "14 days:2024-02-29 00:00:00:2024-02-29 00:00:02"; do
  period=${pair%%:*}; rest=${pair#*:}
  gone=${rest:0:19}; kept=${rest:20}
  rm -rf t night.log; mkdir t
  crlf night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=$period"
  touch -d "$gone" t/gone; touch -d "$kept" t/kept
  run_job night
  expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: gone" " -- DelCount: 1" "End of   night <$STAMP>"
  expect_tree t "kept f"
done
crlf night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=-2147483648"
touch -d '1980-01-01 00:00:00' t/old1980
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
end_case

begin_case "sweep: the file's own daylight-saving state decides, not today's"
ZONE=Europe/Berlin
CLOCK='2024-07-10 12:00:00'
STAMP='7/10/2024 12:00:00 PM'
# Cutoff 2024-02-21 00:00 local, which is 23:00 UTC the day before (CET).
crlf night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=140"
mkdir t
TZ=UTC touch -d '2024-02-20 23:00:00' t/winter_at_cutoff
TZ=UTC touch -d '2024-02-20 23:00:02' t/winter_after
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: winter_at_cutoff" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree t "winter_after f"
end_case

# A clock set past 2107: files written moments before cannot be packed as
# their own time, and would count as written at 2107-12-31 23:59:58, long
# expired; they are never candidates. One written at that last moment is.
begin_case "sweep: with the clock past 2107, files written moments before stay"
CLOCK='2110-06-01 12:00:00'
STAMP='6/1/2110 12:00:00 PM'
seed_job
touch -d '2110-06-01 11:59:58' t/fresh.dat
touch -d '2107-12-31 23:59:58' t/last_packable.dat
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: old.dat" \
  " -- Delete: last_packable.dat" " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree t "fresh.dat f"
end_case

begin_case "attributes: read-only, hidden and system files stay; archive goes"
seed_job
for f in ro hid sys arc; do touch -d "$OLD" "t/$f"; done
RUNDIR=$D/t
wine_at "$TOOL" attrib ro 1 && wine_at "$TOOL" attrib hid 2 && wine_at "$TOOL" attrib sys 4 \
  && wine_at "$TOOL" attrib arc 32 || fail "could not set the attributes"
RUNDIR=$D
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: arc" " -- Delete: old.dat" " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree t "ro f" "hid f" "sys f"
end_case

begin_case "attributes: a hidden, read-only settings file is found and read"
seed_job
wine_at "$TOOL" attrib night.ini 3 || fail "could not set the attributes"
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
end_case

# ------------------------------------------------------------------- links
# Wine lists a Unix link to a file as a plain file and a link to a folder as
# a folder; whatever the listing says, only the folder's own entry may go.

# seed_outside: old files and a folder outside the target folder, and a
# copy of them to compare against afterwards.
seed_outside() {
  mkdir -p out/dir
  printf 'outside\r\n' >out/target.txt
  printf 'inner\r\n' >out/dir/inner.dat
  touch -d "$OLD" out/target.txt out/dir/inner.dat out/dir
  cp -a out "$OUT/out.before"
}
expect_outside_untouched() {
  diff -r --no-dereference "$OUT/out.before" out >/dev/null \
    || fail "a file outside the target folder changed: $(diff -r "$OUT/out.before" out 2>&1 | head -3)"
  rm -rf "$OUT/out.before"
}

begin_case "links: to a file or a folder outside, dangling, to a file inside: no link goes"
crlf night.ini "[Folder]" "FolderName=t"
mkdir t
seed_outside
printf 'own\r\n' >t/own.dat
ln -s "$D/out/target.txt" t/flink
ln -s "$D/out/dir" t/dlink
ln -s "$D/out/none" t/dangling
ln -s own.dat t/inlink
ln -s ../out/target.txt t/rlink
touch -d "$OLD" t/own.dat
touch -h -d "$OLD" t/flink t/dlink t/dangling t/inlink t/rlink
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: own.dat" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree t "flink l" "dlink l" "dangling l" "inlink l" "rlink l"
expect_outside_untouched
[ "$(readlink t/flink)" = "$D/out/target.txt" ] || fail "the link flink was changed"
end_case

begin_case "links: a file swapped for a link outside between listing and deletion"
crlf night.ini "[Folder]" "FolderName=t"
mkdir t
seed_outside
# The listing comes sorted, so zz.dat is reached last; it becomes a link to
# the outside file as soon as the first delete line reaches the log.
(cd t && touch -d "$OLD" $(seq -f 'a%04g' 0 1499) zz.dat)
( for _ in $(seq 3000); do
    if grep -q -- ' -- Delete: ' night.log 2>/dev/null; then
      ln -s "$D/out/target.txt" t/zz.tmp && mv -T t/zz.tmp t/zz.dat && touch -h -d "$OLD" t/zz.dat
      echo swapped >"$OUT/swap"
      exit 0
    fi
    sleep 0.01
  done ) &
SWAPPER=$!
run_job night
wait "$SWAPPER"
if ! grep -q swapped "$OUT/swap" 2>/dev/null; then
  fail "the file was never swapped for a link"
elif grep -q -- ' -- Delete: zz.dat' night.log && [ -f out/target.txt ]; then
  fail "the run reached zz.dat before the swap; the case proves nothing"
fi
expect_rc 0
[ "$(grep -c -- ' -- Delete: a' night.log)" = 1500 ] || fail "not every plain file was deleted and logged"
grep -q -- ' -- DelCount: 1500' night.log || fail "count line: $(grep DelCount night.log)"
expect_tree t "zz.dat l"
expect_outside_untouched
rm -f "$OUT/swap"
end_case

begin_case "hostile folder: odd names, devices, links, FIFO, socket, device node, 20,000 files"
crlf night.ini "[Folder]" "FolderName=t"
mkdir -p t/sub
seed_outside
(cd t && for n in 'a\b' 'c:d' 'e*f' 'g?h' 'i"j' 'k<l' 'm>n' 'o|p' 'dot.' 'blank ' \
            CON NUL AUX COM1 LPT1 con.txt nul.dat COM1.log .hidden ro.dat sub/inner.dat \
            "$(printf 'L%.0s' $(seq 250))"; do printf 'x\r\n' >"$n"; done
 chmod 444 ro.dat
 ln -s "$D/out/target.txt" flink; ln -s "$D/out/dir" dlink; ln -s "$D/out/none" dangling
 mkfifo fifo; mknod dev c 1 3
 python3 -c "import socket; socket.socket(socket.AF_UNIX).bind('sock')"
 seq -f 'p%05g' 1 20000 | xargs touch -d "$OLD"
 touch -h -d "$OLD" -- * .hidden sub/inner.dat)
find t -mindepth 1 -printf '%P %y\n' | sort >"$OUT/tree.before"
LIMIT=300  # 20,000 deletions, each checked on its handle, on a loaded machine
run_job night
expect_rc 0
expect_stdout_empty
find t -mindepth 1 -printf '%P %y\n' | sort >"$OUT/tree.after"
comm -23 "$OUT/tree.before" "$OUT/tree.after" | sed 's/ [a-z]$//' | sort >"$OUT/gone"
sed -n 's/^ -- Delete: \(.*\)\r$/\1/p' night.log | sort >"$OUT/logged"
cmp -s "$OUT/gone" "$OUT/logged" || fail "the log does not name exactly the files gone: $(diff "$OUT/gone" "$OUT/logged" | head -5)"
grep -q -- ' -- DelCount: 20009'$'\r' night.log || fail "count line: $(grep -a DelCount night.log)"
# Only the plain, writable, visible files went: those of device names and
# the one past 260 characters too, each opened by its exact name as itself.
printf '%s\n' AUX COM1 COM1.log CON LPT1 NUL con.txt nul.dat "$(printf 'L%.0s' $(seq 250))" | sort >"$OUT/odd"
grep -v '^p[0-9]*$' "$OUT/gone" | sort >"$OUT/odd.gone"
cmp -s "$OUT/odd" "$OUT/odd.gone" || fail "went besides the plain files: $(diff "$OUT/odd" "$OUT/odd.gone" | head -5)"
comm -13 "$OUT/tree.before" "$OUT/tree.after" | grep -q . && fail "entries appeared: $(comm -13 "$OUT/tree.before" "$OUT/tree.after" | head -3)"
[ "$(readlink t/flink)" = "$D/out/target.txt" ] && [ "$(readlink t/dlink)" = "$D/out/dir" ] || fail "a link was changed"
expect_outside_untouched
end_case

# ------------------------------------------------------------------- masks

begin_case "masks: letter case ignored, names kept as stored"
seed_job
crlf night.ini "[Folder]" "FolderName=t" "OffFile=*.LOG, A*, \"my file.txt\""
for f in x.log Y.Log a.dat abc my\ file.txt b.dat; do touch -d "$OLD" "t/$f"; done
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: b.dat" " -- Delete: old.dat" " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree t "x.log f" "Y.Log f" "a.dat f" "abc f" "my file.txt f"
end_case

begin_case "masks: a folder part with a backslash lists that folder"
seed_job
mkdir t/sub
touch -d "$OLD" t/sub/a.txt t/a.txt t/b.txt
crlf night.ini "[Folder]" "FolderName=t" "OffFile=sub\\*.TXT"
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: b.txt" " -- Delete: old.dat" " -- DelCount: 2" "End of   night <$STAMP>"
expect_tree t "a.txt f" "sub d" "sub/a.txt f"
end_case

begin_case "masks: * keeps everything, an unclosed quote takes the rest"
seed_job
crlf night.ini "[Folder]" "FolderName=t" "OffFile=*"
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
crlf night.ini "[Folder]" "FolderName=t" "OffFile=\"old.dat"
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- DelCount: 0" "End of   night <$STAMP>"
expect_tree t "old.dat f"
end_case

begin_case "masks: the job keeps what the system's own search finds"
mkdir t
names=(a.log B.LOG abc.txt xb1 noext d.x.y ab Ab.c)
for mask in '*.LOG' 'A*' '?b*' '*.*' 'a?c.TXT' '*X*' 'ab' 'b.log' '*b*.*'; do
  rm -f t/* night.log
  for f in "${names[@]}"; do touch -d "$OLD" "t/$f"; done
  RUNDIR=$D/t
  wine_at "$TOOL" find "$mask" | tr -d '\r' | sort >"$OUT/found"
  RUNDIR=$D
  crlf night.ini "[Folder]" "FolderName=t" "OffFile=\"$mask\""
  run_job night
  ls t | sort >"$OUT/kept"
  cmp -s "$OUT/found" "$OUT/kept" || fail "mask $mask: the search finds [$(echo $(cat "$OUT/found"))], the job kept [$(echo $(cat "$OUT/kept"))]"
done
end_case

# ---------------------------------------------------------------- job names

begin_case "job name: C:\\jobs\\night.ini and C:night.ini name the job night"
seed_job
for arg in 'C:\jobs\night.ini' 'C:night.ini' 'night.old.ini'; do
  rm -f night.log night.old.log
  run_job "$arg"
  expect_rc 0
  name=night; [ "$arg" = night.old.ini ] && name=night.old
  [ -f "$name.log" ] || fail "$arg: no $name.log"
  head -n 1 "$name.log" | grep -q "^Start of $name <" || fail "$arg: start line $(head -n 1 "$name.log")"
done
mkdir t2; touch -d "$OLD" t2/x
crlf night.ini "[Folder]" "FolderName=t2"
run_job 'C:\jobs\'
[ -f foldersweep.log ] || fail "C:\\jobs\\ should fall back to the executable's name"
end_case

begin_case "job name: a quoted argument with a blank; unquoted only the first word"
mkdir t
crlf "night job.ini" "[Folder]" "FolderName=t"
touch -d "$OLD" t/x
run_raw 'foldersweep.exe "night job" more'
expect_rc 0
expect_log_any_order "night job.log" "Start of night job <$STAMP>" " -- Delete: x" " -- DelCount: 1" "End of   night job <$STAMP>"
run_raw 'foldersweep.exe night job'
expect_log_any_order night.log "Start of night <$STAMP>" " -- NotFound Ini-File (night.ini)" "End of   night <$STAMP>"
end_case

begin_case "job name: a program path with an unquoted blank splits there"
run_raw 'C:\jobs\my night.exe'
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- NotFound Ini-File (night.ini)" "End of   night <$STAMP>"
end_case

begin_case "job name: no argument takes the executable's own name"
cp "$BIN" "$D/nightly.exe"
EXE=$D/nightly.exe
run_job
expect_log_any_order nightly.log "Start of nightly <$STAMP>" " -- NotFound Ini-File (nightly.ini)" "End of   nightly <$STAMP>"
end_case

begin_case "usage and version: a lone /?, --help or --version answers and touches nothing"
seed_job
crlf ./--help.ini "[Folder]" "FolderName=t"
find "$D" -mindepth 1 -printf '%P %y %s %T@\n' | sort >"$OUT/before"
for line in 'foldersweep.exe /?' 'foldersweep.exe --help' 'foldersweep.exe "--help"' \
            'foldersweep.exe --help ""' 'foldersweep.exe --version'; do
  run_raw "$line"
  expect_rc 0
  case $line in
    *--version) want='^foldersweep [0-9]+\.[0-9]+\.[0-9]+\r$' ;;
    *) want='^Usage: foldersweep \[--check \| --dry-run\] \[--\] \[JOB\]\r$' ;;
  esac
  head -n 1 "$OUT/stdout" | grep -qP "$want" || fail "[$line]: $(head -n 1 "$OUT/stdout" | od -c | head -2)"
done
find "$D" -mindepth 1 -printf '%P %y %s %T@\n' | sort >"$OUT/after"
cmp -s "$OUT/before" "$OUT/after" || fail "the folder changed: $(diff "$OUT/before" "$OUT/after")"
end_case

begin_case "options: -h and --help with a job answer, an unknown one is refused, -- names a job"
seed_job
find "$D" -mindepth 1 -printf '%P %y %s %T@\n' | sort >"$OUT/before"
for line in 'foldersweep.exe -h' 'foldersweep.exe --help night' 'foldersweep.exe night -h'; do
  run_raw "$line"
  expect_rc 0
  head -n 1 "$OUT/stdout" | grep -qP '^Usage: foldersweep ' || fail "[$line]: $(head -n 1 "$OUT/stdout")"
done
for line in 'foldersweep.exe -x night' 'foldersweep.exe night -x' 'foldersweep.exe --dry-run night -q'; do
  run_raw "$line"
  expect_rc 2
  [ -s "$OUT/stdout" ] && fail "[$line] standard output: $(head -c 200 "$OUT/stdout")"
done
find "$D" -mindepth 1 -printf '%P %y %s %T@\n' | sort >"$OUT/after"
cmp -s "$OUT/before" "$OUT/after" || fail "the folder changed: $(diff "$OUT/before" "$OUT/after")"
run_raw 'foldersweep.exe help'
expect_rc 0
expect_log_any_order ./help.log "Start of help <$STAMP>" " -- NotFound Ini-File (help.ini)" "End of   help <$STAMP>"
run_raw 'foldersweep.exe -- -odd'
expect_rc 0
expect_log_any_order ./-odd.log "Start of -odd <$STAMP>" " -- NotFound Ini-File (-odd.ini)" "End of   -odd <$STAMP>"
expect_stderr_line '-odd: settings file .*\\-odd\.ini not found: nothing swept'
end_case

begin_case "options: an unknown option gets the usage line on standard error"
run_raw 'foldersweep.exe night -x'
expect_rc 2
expect_stderr_line 'unknown option -x'
grep -qaP '^Usage: foldersweep \[--check \| --dry-run\] \[--\] \[JOB\]; foldersweep --help for more\r$' "$OUT/stderr" ||
  fail "no usage line: $(od -c "$OUT/stderr" | head -5)"
[ -e night.log ] && fail "a log was written"
end_case

# ------------------------------------------------------------- notices

# Settings that do not mean what they seem to: the notice, CR LF, on
# standard error; the log as the reads give it.
wine_notice_case() {
  local name=$1 notice=$2 log_line=$3; shift 3
  begin_case "notice: $name"
  mkdir t
  touch -d "$OLD" t/old.dat
  printf "$@" >night.ini
  run_job night
  expect_rc 0
  expect_stdout_empty
  expect_stderr_line "night: $notice"
  expect_log_any_order night.log "Start of night <$STAMP>" "$log_line" "End of   night <$STAMP>"
  run_job --check night
  expect_rc 1
  grep -qaP "^foldersweep: night: $notice\r\$" "$OUT/stdout" || fail "--check: $(cat "$OUT/stdout")"
  end_case
}
wine_notice_case 'PreserveDays' \
  'night\.ini line 4: unknown key PreserveDays in \[Period\]: did you mean PreservePeriod\?' \
  ' -- Abnormal Folder-Section' '[Folders]\r\nFolderName=t\r\n[Period]\r\nPreserveDays=30\r\n'
wine_notice_case 'a byte-order mark' \
  'night\.ini line 1: begins with a UTF-8 byte-order mark, which is read as text of the line' \
  ' -- Abnormal Folder-Section' '\xef\xbb\xbf[Folder]\r\nFolderName=t\r\n'
wine_notice_case 'masks separated by ;' \
  "night\\.ini line 3: OffFile=a;b holds ';', which separates no masks: commas and blanks do" \
  ' -- Abnormal Folder-Section' '[Folder]\r\nFolderNam=t\r\nOffFile=a;b\r\n'

begin_case "--check of sound settings, and --dry-run: shown, nothing deleted, no log"
seed_job
run_job --check night
expect_rc 0
grep -qaP '^folder: +.*\\t\r$' "$OUT/stdout" || fail "--check: $(cat "$OUT/stdout")"
grep -qaP '^no notice\r$' "$OUT/stdout" || fail "--check: $(cat "$OUT/stdout")"
run_job --dry-run night
expect_rc 0
grep -qaP '^ -- Delete: old\.dat\r$' "$OUT/stdout" || fail "--dry-run: $(cat "$OUT/stdout")"
grep -qaP '^Would delete: 1 ' "$OUT/stdout" || fail "--dry-run: $(cat "$OUT/stdout")"
[ -e night.log ] && fail "--dry-run wrote a log"
expect_tree t "old.dat f"
end_case

# The options the schedules use: a misread setting stops a strict run
# before it deletes anything, and the run record goes into a folder of the
# system's own, never into one that others may write or through a link
# planted there.
begin_case "--strict and --record=: a misread setting stops the run, the record written, an open folder refused (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf t rec victim night.log; mkdir t; mkdir -m 0755 rec; touch -d "$OLD" t/old.dat
  REC=$(winepath -w "$D/rec" 2>/dev/null)
  crlf night.ini "[Folder]" "FolderName=t" "[Period]" "PreservePeriod=30d"
  run_job --strict --record="$REC" night
  expect_rc 1
  expect_tree t "old.dat f"
  expect_stderr_line 'night: night\.ini line 4: PreservePeriod=30d is no integer .*'
  grep -aq '^foldersweep_last_exit_status{foldersweep_job="night"} 1$' rec/foldersweep_night.prom &&
    grep -aq '^foldersweep_last_notices{foldersweep_job="night"} 1$' rec/foldersweep_night.prom ||
    fail "record: $(cat rec/foldersweep_night.prom 2>&1)"
  grep -aq ' -- Strict Stopped (1 notice)' night.log || fail "log: $(cat night.log)"
  # Sound settings, the folder open to all with a link planted in it.
  crlf night.ini "[Folder]" "FolderName=t"
  rm rec/foldersweep_night.prom
  echo keep >victim
  ln -s "$D/victim" rec/foldersweep_night.prom
  chmod 0777 rec
  run_job --strict --record="$REC" night
  expect_rc 0
  expect_tree t
  grep -aq 'run record not written in .*: folder .* may be written by others' "$OUT/stderr" ||
    fail "no refusal: $(cat "$OUT/stderr")"
  [ "$(cat victim)" = keep ] || fail "the planted link's target was written"
done
end_case

begin_case "masks: a folder part protects the target's names in either letter case (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  for mask in '..\ref\REPORT.TXT' '..\ref\*' '..\ref\report.txt' '../ref/Report.*'; do
    rm -rf t ref night.log; mkdir t ref
    crlf night.ini "[Folder]" "FolderName=t" "OffFile=$mask"
    touch -d "$OLD" t/report.txt t/Other.TXT ref/REPORT.TXT
    run_job night
    expect_rc 0
    grep -aq -- ' -- Delete: report.txt' night.log && fail "$mask ($LOC) did not protect report.txt"
    expect_tree t "report.txt f"
  done
done
end_case

# --------------------------------------------------------- the preview

PREVIEW_EXE=$(dirname "$BIN")/foldersweep-preview.exe
begin_case "preview: FIFO, socket and device node beside a plain file: the job's one deletion"
if [ ! -f "$PREVIEW_EXE" ]; then fail "no $PREVIEW_EXE beside the job"; fi
crlf night.ini "[Folder]" "FolderName=t"
mkdir t
(cd t && mkfifo fifo && mknod dev c 1 3 && python3 -c "import socket; socket.socket(socket.AF_UNIX).bind('sock')" \
  && : >plain.dat && touch -h -d "$OLD" fifo dev sock plain.dat)
wine_at "$PREVIEW_EXE" night >"$OUT/preview" 2>"$OUT/preview.err"
RC=$?
expect_rc 0
[ -e night.log ] && fail "the preview made night.log"
expect_tree t "fifo p" "dev c" "sock s" "plain.dat f"
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: plain.dat" " -- DelCount: 1" "End of   night <$STAMP>"
n=$(wc -l <night.log)
head -n "$n" "$OUT/preview" >"$OUT/preview.lines"
norm_log night.log >"$OUT/e"; norm_log "$OUT/preview.lines" >"$OUT/a"
cmp -s "$OUT/e" "$OUT/a" || fail "the preview's lines differ from the job's log:"$'\n'"$(show_diff "$OUT/e" "$OUT/a")"
grep -aq '^Would delete: 1 (0 bytes)'$'\r' "$OUT/preview" || fail "summary: $(tail -n 4 "$OUT/preview")"
grep -aq '^Kept by attributes: 3'$'\r' "$OUT/preview" || fail "summary: $(tail -n 4 "$OUT/preview")"
expect_tree t "fifo p" "dev c" "sock s"
end_case

# ---------------------------------------------------- a Japanese locale

begin_case "Japanese locale: code page 932 names, the short date, the report"
LOC=ja_JP.UTF-8
STAMP='2024/3/7 21:05:03'
mkdir t
crlf "$OUT/ini" "[Folder]" "FolderName=t" "OffFile=ア*"
iconv -f UTF-8 -t CP932 "$OUT/ini" >表.ini
touch -d "$OLD" t/アイ t/ャイ t/x
run_job '表.ini'
expect_rc 0
crlf "$OUT/exp" "Start of 表 <$STAMP>" " -- Delete: x" " -- Delete: ャイ" " -- DelCount: 2" "End of   表 <$STAMP>"
iconv -f UTF-8 -t CP932 "$OUT/exp" >"$OUT/exp932"
norm_log "$OUT/exp932" >"$OUT/e"; norm_log 表.log >"$OUT/a" 2>/dev/null
cmp -s "$OUT/e" "$OUT/a" || fail "表.log differs:"$'\n'"$(show_diff "$OUT/e" "$OUT/a")"
expect_tree t "アイ f"
chmod 444 表.log
run_job '表'
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
end_case

# ------------------------------------- names as the system stores them

# crlf_in CP FILE LINE...: CR LF lines written in UTF-8 here, stored in the
# code page CP, as a Windows editor of that system would save them.
crlf_in() {
  local cp=$1 f=$2; shift 2
  crlf "$OUT/utf8" "$@"
  iconv -f UTF-8 -t "$cp" "$OUT/utf8" >"$f"
}
# expect_log_in CP FILE LINE...: the log holds these lines (written here in
# UTF-8) in the code page CP, delete lines in any order.
expect_log_in() {
  local cp=$1 f=$2; shift 2
  crlf "$OUT/utf8" "$@"
  iconv -f UTF-8 -t "$cp" "$OUT/utf8" >"$OUT/explog.cp"
  norm_log "$OUT/explog.cp" >"$OUT/e"; norm_log "$f" >"$OUT/a" 2>/dev/null
  cmp -s "$OUT/e" "$OUT/a" || fail "$f differs:"$'\n'"$(show_diff "$OUT/e" "$OUT/a")"
}
NEW='2024-03-07 12:00:00'

begin_case "names: a best-fit twin is deleted as itself, never through the newer, hidden, system or dot file"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf t night.log; mkdir t
  crlf night.ini "[Folder]" "FolderName=t"
  touch -d "$OLD" t/Āb.txt t/Ĥi.txt t/Hi.txt t/Ｚz.txt t/Zz.txt t/．cfg t/.cfg
  touch -d "$NEW" t/Ab.txt
  RUNDIR=$D/t; wine_at "$TOOL" attrib Hi.txt 2 && wine_at "$TOOL" attrib Zz.txt 4 || fail "could not set the attributes"; RUNDIR=$D
  run_job night
  expect_rc 0
  if [ "$LOC" = en_US.UTF-8 ]; then
    expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: ?b.txt" " -- Delete: ?i.txt" \
      " -- Delete: ?z.txt" " -- Delete: ?cfg" " -- DelCount: 4" "End of   night <$STAMP>"
  else
    # Code page 932 spells the full-width letters, not the Latin ones.
    expect_log_in CP932 night.log "Start of night <2024/3/7 21:05:03>" " -- Delete: ?b.txt" " -- Delete: ?i.txt" \
      " -- Delete: Ｚz.txt" " -- Delete: ．cfg" " -- DelCount: 4" "End of   night <2024/3/7 21:05:03>"
  fi
  expect_tree t "Ab.txt f" "Hi.txt f" "Zz.txt f" ".cfg f"
done
end_case

begin_case "names: résumé under 932 and names outside the code page are deleted, logged with ?"
LOC=ja_JP.UTF-8
mkdir t
crlf night.ini "[Folder]" "FolderName=t"
touch -d "$OLD" t/résumé.txt t/中文.txt t/😀.log
touch -d "$NEW" t/resume.txt
run_job night
expect_log_in CP932 night.log "Start of night <2024/3/7 21:05:03>" " -- Delete: r?sum?.txt" " -- Delete: 中文.txt" \
  " -- Delete: ?.log" " -- DelCount: 3" "End of   night <2024/3/7 21:05:03>"
expect_tree t "resume.txt f"
LOC=en_US.UTF-8
rm -rf t; mkdir t
touch -d "$OLD" t/中文.txt t/😀.log t/Ab.txt t/Āb.txt
crlf night.ini "[Folder]" "FolderName=t" "OffFile=Ab.txt"
run_job night
# The mask names Ab.txt alone: Āb.txt, handed over as ?b.txt, is no longer
# taken for it.
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: ??.txt" " -- Delete: ?.log" \
  " -- Delete: ?b.txt" " -- DelCount: 3" "End of   night <$STAMP>"
expect_tree t "Ab.txt f"
end_case

begin_case "names: one character is one ?, whatever its UTF-16 length (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf t night.log; mkdir t
  crlf night.ini "[Folder]" "FolderName=t" "OffFile=?.log, ?_plan.txt"
  touch -d "$OLD" t/😀.log t/📌_plan.txt t/é.log t/😀😀x.txt
  run_job night
  expect_rc 0
  if [ "$LOC" = en_US.UTF-8 ]; then st=$STAMP; else st='2024/3/7 21:05:03'; fi
  expect_log_any_order night.log "Start of night <$st>" " -- Delete: ??x.txt" " -- DelCount: 1" "End of   night <$st>"
  expect_tree t "😀.log f" "📌_plan.txt f" "é.log f"
done
end_case

begin_case "job name: Ōsaka beside Osaka runs Ōsaka's own settings, never Osaka's (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf big small ./*.log; mkdir big small
  crlf Ōsaka.ini "[Folder]" "FolderName=big"
  crlf Osaka.ini "[Folder]" "FolderName=small"
  touch -d "$OLD" big/old.dat small/old.dat
  run_job Ōsaka
  expect_rc 0
  expect_stdout_empty
  if [ "$LOC" = en_US.UTF-8 ]; then st=$STAMP; else st='2024/3/7 21:05:03'; fi
  expect_log_any_order Ōsaka.log "Start of ?saka <$st>" " -- Delete: old.dat" " -- DelCount: 1" "End of   ?saka <$st>"
  [ -e Osaka.log ] && fail "Osaka.log was written ($LOC)"
  expect_tree big
  expect_tree small "old.dat f"
done
# The report names the program's own file the same way.
cp "$EXE" "$D/Ōsaka.exe"
: >>Ōsaka.log
chmod 444 Ōsaka.log
LOC=en_US.UTF-8 EXE="$D/Ōsaka.exe" run_job
expect_rc 1
MODULE='?saka.exe' expect_report EInOutError 'I/O エラー (103).'
[ -e Osaka.log ] && fail "Osaka.log was written by Ōsaka.exe"
chmod 644 Ōsaka.log
end_case

begin_case "names: second bytes 0x5C under 932: 表.txt, ソ.txt, 十.log, 能 and FolderName=表"
LOC=ja_JP.UTF-8
mkdir t 表
touch -d "$OLD" t/表.txt t/ソ.txt t/十.log t/能 表/x.dat 表/表.txt
touch -d "$NEW" t/new表
crlf_in CP932 night.ini "[Folder]" "FolderName=t"
run_job night
expect_log_in CP932 night.log "Start of night <2024/3/7 21:05:03>" " -- Delete: 表.txt" " -- Delete: ソ.txt" \
  " -- Delete: 十.log" " -- Delete: 能" " -- DelCount: 4" "End of   night <2024/3/7 21:05:03>"
expect_tree t "new表 f"
crlf_in CP932 night.ini "[Folder]" "FolderName=表" "OffFile=..\\表\\x.*"
run_job night
expect_log_in CP932 night.log "Start of night <2024/3/7 21:05:03>" " -- Delete: 表.txt" " -- DelCount: 1" "End of   night <2024/3/7 21:05:03>"
expect_tree 表 "x.dat f"
end_case

begin_case "long paths: a deep FolderName, also as \\\\?\\, a deep mask folder, a file past 260"
long=$(printf 'd%.0s' $(seq 120))
deep="$long/$long/$long"
mkdir -p "t/$deep" "m/$deep"
L=$(printf 'L%.0s' $(seq 200))
win=$(winepath -w "$D" 2>/dev/null)
for folder in "t\\${deep//\//\\}" "\\\\?\\$win\\t\\${deep//\//\\}"; do
  touch -d "$OLD" "t/$deep/old.dat" "t/$deep/$L"
  crlf night.ini "[Folder]" "FolderName=$folder"
  run_job night
  expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- Delete: $L" \
    " -- DelCount: 2" "End of   night <$STAMP>"
done
# A mask whose folder path passes 260 characters protects what that folder
# holds, as any other.
touch -d "$OLD" "m/$deep/a.xlsx" t/a.xlsx t/b.xlsx
crlf night.ini "[Folder]" "FolderName=t" "OffFile=..\\m\\${deep//\//\\}\\*.xlsx"
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: b.xlsx" " -- DelCount: 1" "End of   night <$STAMP>"
[ -f t/a.xlsx ] || fail "a.xlsx, protected by the deep mask, was deleted"
end_case

begin_case "names: a start folder the code page cannot spell still enters a relative folder"
LOC=en_US.UTF-8
mkdir -p 日本/t
RUNDIR=$D/日本
crlf 日本/night.ini "[Folder]" "FolderName=t"
touch -d "$OLD" 日本/t/old.dat
run_job night
expect_rc 0
expect_log_any_order 日本/night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
end_case

begin_case "masks: letters other than ASCII fold as the code page upper-cases them"
LOC=en_US.UTF-8
mkdir t
touch -d "$OLD" t/Émile.doc t/ÆSOP.txt t/Œuvre.txt t/ÿ.txt t/other.txt
crlf_in CP1252 night.ini "[Folder]" "FolderName=t" "OffFile=émile*, æsop.*, œuvre*, Ÿ*"
run_job night
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: other.txt" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree t "Émile.doc f" "ÆSOP.txt f" "Œuvre.txt f" "ÿ.txt f"
LOC=ja_JP.UTF-8
rm -rf t; mkdir t
touch -d "$OLD" t/Ａｂ.txt t/Ωmega t/other.txt
crlf_in CP932 night.ini "[Folder]" "FolderName=t" "OffFile=ａＢ*, ω*"
run_job night
expect_log_in CP932 night.log "Start of night <2024/3/7 21:05:03>" " -- Delete: other.txt" " -- DelCount: 1" "End of   night <2024/3/7 21:05:03>"
expect_tree t "Ａｂ.txt f" "Ωmega f"
end_case

# ------------------------------------------------------------------ failures

begin_case "failure: night.log a link is refused as on Linux; the linked file keeps its bytes"
seed_job
mkdir out
printf 'precious\r\n' >out/target.txt
cp out/target.txt "$OUT/target.before"
ln -s "$D/out/target.txt" night.log
run_job night
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
cmp -s "$OUT/target.before" out/target.txt || fail "the linked file changed: $(od -c out/target.txt | head -3)"
[ -L night.log ] || fail "night.log is no longer the link"
expect_tree t "old.dat f"
# A link that leads nowhere: nothing is made at its end.
rm night.log; ln -s "$D/out/none.txt" night.log
run_job night
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
[ -e out/none.txt ] && fail "the job made the file a dangling night.log leads to"
expect_tree t "old.dat f"
end_case

begin_case "failure: read-only night.log is refused and left unchanged"
seed_job
printf 'previous run\r\n' >night.log
cp night.log "$OUT/keep"
chmod 444 night.log
run_job night
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
expect_same night.log "$OUT/keep"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
end_case

case_hard_linked_log 'previous run'

begin_case "sweep: an earlier night.log is emptied and written anew"
seed_job
printf 'an earlier run, longer than this one\r\n%.0s' $(seq 50) >night.log
run_job night
expect_rc 0
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d"
end_case

begin_case "failure: settings file held open for writing by another program"
seed_job
start_holder night.ini 3
run_job night
release_holder
expect_rc 1
expect_report EFOpenError 'ファイル night.ini は開けません.'
expect_stderr_line 'night: night\.ini is open for writing by another process'
expect_log_any_order night.log "Start of night <$STAMP>" "End of   night <$STAMP>"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
end_case

begin_case "failure: a log held by another run meets a sharing violation"
seed_job
printf 'Start of night <3/7/2024 9:05:00 PM>\r\n' >night.log
cp night.log "$OUT/keep"
start_holder night.log 1
run_job night
release_holder
expect_rc 1
expect_report EInOutError 'I/O エラー (103).'
expect_stderr_line 'night: night\.log is held by another run'
expect_same night.log "$OUT/keep"
expect_tree "$D" "night.ini f" "night.log f" "t d" "t/old.dat f"
end_case

begin_case "failure: a settings file that may not be read"
seed_job
chmod 000 night.ini
run_job night
expect_rc 1
expect_report EFOpenError 'ファイル night.ini は開けません.'
expect_log_any_order night.log "Start of night <$STAMP>" "End of   night <$STAMP>"
end_case

begin_case "sweep: a file the job cannot delete is skipped, and told with the reason"
seed_job
touch -d "$OLD" t/held.dat
start_holder 't\held.dat' 3
run_job night
release_holder
expect_stderr_line 'night: cannot delete held\.dat: .+'
[ "$(wc -l <"$OUT/stderr")" = 1 ] || fail "standard error: $(cat "$OUT/stderr")"
expect_log_any_order night.log "Start of night <$STAMP>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$STAMP>"
expect_tree t "held.dat f"
end_case

# ------------------------------------- links, the job's name, deletions
# The faults of these cases showed under Wine in code page 1252 and 932
# alike, so each runs in both. $st is the case's stamp in its locale.
stamp_of() { if [ "$LOC" = en_US.UTF-8 ]; then st=$STAMP; else st='2024/3/7 21:05:03'; fi; }

# Wine follows a whole chain of Unix links when it opens the first one and
# gives no link's text, so no hop after the first could be judged: such a
# link is never followed, wherever it stands.
begin_case "links: a chain into a sticky folder, and a link in a 775 folder, are not followed (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  stamp_of
  rm -rf sticky grp other lnk night.log; mkdir -m 1777 sticky; mkdir -m 775 grp; mkdir other
  touch -d "$OLD" other/old.dat
  ln -s "$D/other" sticky/evil
  chown -h 4242:4242 sticky/evil
  ln -s sticky/evil lnk
  ln -s "$D/other" grp/lnk
  for folder in 'lnk' 'grp\lnk'; do
    crlf night.ini "[Folder]" "FolderName=$folder" "[Period]" "PreservePeriod=0"
    run_job night
    expect_rc 0
    expect_log_any_order night.log "Start of night <$st>" " -- NotFound Target-Folder ($folder)" "End of   night <$st>"
    grep -aq "not entered: link .*lnk gives no target the walk can read" "$OUT/stderr" \
      || fail "$folder: no refusal on standard error: $(cat "$OUT/stderr")"
    expect_tree other "old.dat f"
  done
done
end_case

# The job's files are named by the piece of argument 1 that the name cut
# took, in its exact characters, whatever else the command line holds.
begin_case "job name: jobs\\東京\\大阪 and 大阪 東京.ini run Osaka's job, never Tokyo's (1252); jobs\\Müll\\Mäll runs Mäll's (932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  stamp_of
  if [ "$LOC" = en_US.UTF-8 ]; then mine=大阪 theirs=東京; else mine=Mäll theirs=Müll; fi
  for args in "jobs\\$theirs\\$mine" "$mine $theirs.ini"; do
    rm -rf mine theirs ./*.log; mkdir mine theirs
    crlf "$mine.ini" "[Folder]" "FolderName=mine" "[Period]" "PreservePeriod=0"
    crlf "$theirs.ini" "[Folder]" "FolderName=theirs" "[Period]" "PreservePeriod=0"
    touch -d "$OLD" mine/old.dat theirs/old.dat
    # shellcheck disable=SC2086  # two arguments where the case has a blank
    run_job $args
    expect_rc 0
    [ -f "$mine.log" ] || fail "$args: no $mine.log: $(ls)"
    [ ! -e "$theirs.log" ] || fail "$args: $theirs.log written"
    expect_tree theirs "old.dat f"
    expect_tree mine
  done
done
end_case

# Wine grants the deletion's open in a folder the account may not change
# and drops the unlink at the close without a word: a deletion counts only
# once the entry is gone.
begin_case "sweep: in a folder the job may not delete in, nothing is counted and each file is told (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  stamp_of
  chmod -R u+w t 2>/dev/null; rm -rf t night.log; mkdir t
  touch -d "$OLD" t/a.dat t/b.dat
  chmod 555 t
  crlf night.ini "[Folder]" "FolderName=t"
  run_job night
  expect_rc 0
  expect_log_any_order night.log "Start of night <$st>" " -- DelCount: 0" "End of   night <$st>"
  expect_stderr_line 'night: cannot delete a\.dat: .+'
  expect_stderr_line 'night: cannot delete b\.dat: .+'
  expect_tree t "a.dat f" "b.dat f"
  chmod 755 t
done
end_case

begin_case "sweep: the job's own log in the swept folder is no failed deletion (1252 and 932)"
# The log is written on the real clock: a clock years ahead takes it in.
CLOCK='2040-01-01 12:00:00'
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  if [ "$LOC" = en_US.UTF-8 ]; then st='1/1/2040 12:00:00 PM'; else st='2040/1/1 12:00:00'; fi
  rm -f night.log old.dat
  crlf night.ini "[Folder]" "FolderName=." "OffFile=night.ini" "[Period]" "PreservePeriod=0"
  touch -d "$OLD" old.dat
  run_job night
  expect_rc 0
  [ ! -s "$OUT/stderr" ] || fail "standard error: $(cat "$OUT/stderr")"
  expect_log_any_order night.log "Start of night <$st>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$st>"
done
end_case

# The Windows build takes options in the host's own form too; a '/'
# argument that names none is refused, never taken for a job or ignored.
begin_case "options: /dry-run, /CHECK and /check before the job delete nothing; an unknown /option is refused (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf t ./*.log; seed_job
  for args in "night /dry-run" "night /DRY-RUN" "/check night" "night /Check"; do
    # shellcheck disable=SC2086
    run_job $args
    [ "$RC" -le 1 ] || fail "$args: exit code $RC: $(cat "$OUT/stderr")"
    expect_tree t "old.dat f"
    [ ! -e check.log ] && [ ! -e night.log ] || fail "$args: a log was written: $(ls)"
  done
  run_job night /nosuch
  expect_rc 2
  grep -aq 'unknown option /nosuch' "$OUT/stderr" || fail "no refusal: $(cat "$OUT/stderr")"
  expect_tree t "old.dat f"
  run_job /version
  expect_rc 0
  grep -aq '^foldersweep [0-9]' "$OUT/stdout" || fail "/version: $(cat "$OUT/stdout")"
done
end_case

begin_case "masks: a device in a mask's drive part protects nothing and the run goes on (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  stamp_of
  for mask in 'CON:*' 'CONIN$:*' 'NUL:*'; do
    rm -rf t night.log; seed_job
    crlf night.ini "[Folder]" "FolderName=t" "OffFile=$mask"
    run_job night
    expect_rc 0
    expect_log_any_order night.log "Start of night <$st>" " -- Delete: old.dat" " -- DelCount: 1" "End of   night <$st>"
  done
done
end_case

# The host's own search matches a mask against a file's 8.3 short name as
# well; the keep list does the same, as it protects more.
begin_case "masks: *.htm keeps page.html by its short name, *.html and *.tar.gz by names alone (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  stamp_of
  rm -rf t night.log; mkdir t
  crlf night.ini "[Folder]" "FolderName=t" "OffFile=*.htm"
  touch -d "$OLD" t/page.html t/index.htm t/note.txt
  run_job night
  expect_rc 0
  expect_log_any_order night.log "Start of night <$st>" " -- Delete: note.txt" " -- DelCount: 1" "End of   night <$st>"
  expect_tree t "index.htm f" "page.html f"
  # Masks that no short name can match keep by the names alone; one of a
  # set that can still protects by the short name.
  rm -rf t night.log; mkdir t
  crlf night.ini "[Folder]" "FolderName=t" "OffFile=*.html, *.tar.gz"
  touch -d "$OLD" t/page.html t/index.htm t/data.tar.gz
  run_job night
  expect_rc 0
  expect_log_any_order night.log "Start of night <$st>" " -- Delete: index.htm" " -- DelCount: 1" "End of   night <$st>"
  expect_tree t "data.tar.gz f" "page.html f"
  rm -rf t night.log; mkdir t
  crlf night.ini "[Folder]" "FolderName=t" "OffFile=*.tar.gz, P*.HT?"
  touch -d "$OLD" t/page.html t/index.htm t/data.tar.gz
  run_job night
  expect_rc 0
  expect_log_any_order night.log "Start of night <$st>" " -- Delete: index.htm" " -- DelCount: 1" "End of   night <$st>"
  expect_tree t "data.tar.gz f" "page.html f"
done
end_case

# Wine writes each event it is handed to its own debug channel; the
# preview and --dry-run write nothing but their two streams.
begin_case "preview: --dry-run writes no event; a link and a name Windows cannot hold are told as such (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  rm -rf t ./*.log; seed_job
  touch -d "$OLD" 't/a:b'
  ln -s old.dat t/alias
  touch -h -d "$OLD" t/alias
  for args in "--dry-run night" "night"; do
    # shellcheck disable=SC2086
    (cd "$RUNDIR" && timeout "$LIMIT" env TZ="$ZONE" LC_ALL="$LOC" WINEDEBUG=warn+eventlog \
       "${NOCAP[@]}" wine "$EXE" $args) >"$OUT/stdout" 2>"$OUT/stderr"
    events=$(grep -ac 'eventlog:ReportEventW' "$OUT/stderr")
    if [ "$args" = night ]; then
      [ "$events" -gt 0 ] || fail "the run wrote no event: $(cat "$OUT/stderr")"
      expect_tree t "a:b f" "alias l"
      grep -aq "^foldersweep: night: cannot delete a:b: a name the host cannot open"$'\r' "$OUT/stderr" \
        || fail "a:b: $(grep -a 'a:b' "$OUT/stderr")"
      grep -aq "^foldersweep: night: cannot delete alias: a link, which is never deleted"$'\r' "$OUT/stderr" \
        || fail "alias: $(grep -a alias "$OUT/stderr")"
    else
      [ "$events" -eq 0 ] || fail "--dry-run wrote $events events: $(grep -a eventlog "$OUT/stderr")"
    fi
  done
done
end_case

# The caps on the Windows build: sizes and times from its listing, free
# space from the volume; and where others may add files (Wine shows a
# Unix folder's write bits for others as a grant to everyone) no cap takes
# anything. In code pages 1252 and 932.
begin_case "caps: a size cap takes the oldest; none in a folder others may write (1252 and 932)"
for LOC in en_US.UTF-8 ja_JP.UTF-8; do
  if [ "$LOC" = en_US.UTF-8 ]; then st=$STAMP; else st='2024/3/7 21:05:03'; fi
  for mode in 755 1777; do
    rm -rf t night.log; mkdir -m "$mode" t
    for i in 1 2 3 4 5; do
      head -c 1000 /dev/zero >"t/f$i"
      touch -d "2024-02-2$i 10:00:00" "t/f$i"
    done
    crlf night.ini "[Folder]" "FolderName=t" "MaxSize=3K" "KeepFree=1K" "[Period]" "PreservePeriod=60" "KeepNewest=1"
    run_job night
    expect_rc 0
    expect_stdout_empty
    if [ "$mode" = 755 ]; then
      expect_log_any_order night.log "Start of night <$st>" " -- Delete: f1" " -- Delete: f2" \
        " -- DelCount: 2" "End of   night <$st>"
      expect_tree t "f3 f" "f4 f" "f5 f"
      [ -s "$OUT/stderr" ] && fail "$LOC: standard error: $(cat "$OUT/stderr")"
    else
      expect_log_any_order night.log "Start of night <$st>" " -- DelCount: 0" "End of   night <$st>"
      expect_tree t "f1 f" "f2 f" "f3 f" "f4 f" "f5 f"
      expect_stderr_line 'night: folder t may be written by others: MaxSize, MaxFiles, KeepFree and KeepFreeFiles are not applied there, only the age rule and KeepNewest'
    fi
  done
done
end_case

finish

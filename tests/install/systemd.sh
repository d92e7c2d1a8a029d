#!/usr/bin/env bash
# The packaged units under the real service manager: the .deb's tree is
# copied into a systemd booted in a private namespace (sysns.sh), and its
# jobs are started there: sweeps of /tmp and /var/tmp, a target the sandbox
# holds read-only, strict runs of misread settings, a failing run, the
# timer, and the example drop-ins for monitors (OnFailure=, the run record
# for the node exporter's textfile collector, the journal's priorities).
#
# usage: bash tests/install/systemd.sh <source-dir> <build-dir>   (as root)
set -u
export LC_ALL=C

HERE=$(dirname "$(readlink -f "$0")")
. "$HERE/common.sh"
install_args systemd.sh "$@"
need_root systemd.sh
need_tools unshare nsenter findmnt cpack dpkg-deb python3
. "$HERE/../lib/cases.sh"
. "$HERE/sysns.sh"
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-systemd.XXXXXX")
trap 'sysns_stop; cd /; rm -rf "$ROOT"' EXIT
trap 'exit 130' INT TERM

# ------------------------------------------------------------- the guard

# The guard is tried with a harmless program in the manager's place: each
# step left out must make the namespace refuse to start it.
begin_case "namespace guard: no start without fresh /tmp, /var/tmp, /run, overlays, masks"
for skip in none tmp vartmp run overlay mask; do
  mkdir "$ROOT/guard-$skip"
  SYSNS_INIT=/bin/echo SYSNS_SKIP=$skip sysns_start "$ROOT/guard-$skip"
  wait "$SYSNS_UNSHARE"
  rc=$?
  sysns_stop
  out=$(cat "$ROOT/guard-$skip/boot.log")
  if [ "$skip" = none ]; then
    [ "$rc" -eq 0 ] && [ "$out" = "--system --unit=sysns.target" ] ||
      fail "a complete namespace was refused (rc $rc): $out"
  else
    [ "$rc" -eq 97 ] && [[ "$out" == "sysns: refusing to start"* ]] ||
      fail "without $skip the program was started (rc $rc): $out"
  fi
done
end_case

# ----------------------------------------------------- boot with the .deb

pkgdir=$ROOT/pkg
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$pkgdir" >"$ROOT/cpack.log" 2>&1 ||
  { echo "cpack failed: $(tail -n 5 "$ROOT/cpack.log")" >&2; exit 1; }
deb=$(ls "$pkgdir"/foldersweep_*.deb)
dpkg-deb -x "$deb" "$ROOT/tree"
mkdir "$ROOT/sys"
start=$(date +%s.%N)
sysns_boot "$ROOT/sys" || exit 1
echo "    booted in $(python3 -c "import time; print(round(time.time() - $start, 1))")s"
R=$(sysns_root)
cp -a "$ROOT/tree/usr/." "$R/usr/"
sysns_ctl daemon-reload

STATE=$R/var/lib/foldersweep
mkdir -p "$STATE"
# job NAME FOLDER: the settings of a job keeping *.keep, 7 days.
job() {
  printf '[Folder]\r\nFolderName=%s\r\nOffFile=*.keep\r\n[Period]\r\nPreservePeriod=7\r\n' "$2" \
    >"$STATE/$1.ini"
}
# fill DIR: three expired files, a protected one, a young one.
fill() {
  mkdir -p "$1"
  touch -d '30 days ago' "$1/a.old" "$1/b.old" "$1/c.old" "$1/d.keep"
  touch "$1/young.new"
}
listing() { (cd "$1" && ls -A | tr '\n' ' '); }
# unit_state UNIT: ActiveState SubState Result ExecMainStatus, one line.
unit_state() {
  sysns_ctl show -p ActiveState -p SubState -p Result -p ExecMainStatus "$1" |
    sort | sed 's/^[^=]*=//' | tr '\n' ' '
}
run_unit() { sysns_ctl start "$1" >"$ROOT/start.out" 2>&1; }
# log_shape FILE: the log with its stamps blanked and delete lines sorted.
log_shape() { tr -d '\r' <"$1" | sed 's/ <[^>]*>$/ <>/' | awk 'NR == 1 || !/Delete:/ { print; next } { print | "sort" }'; }

for t in tmp:/tmp/sweep var-tmp:/var/tmp/sweep; do
  name=${t%%:*} folder=${t#*:}
  begin_case "foldersweep@$name.service over $folder: expired files go, the unit ends inactive, success"
  fill "$R$folder"
  job "$name" "$folder"
  run_unit "foldersweep@$name.service" || fail "systemctl start failed: $(cat "$ROOT/start.out")"
  # ExecMainStatus ActiveState Result SubState, sorted by key.
  got=$(unit_state "foldersweep@$name.service")
  [ "$got" = "inactive 0 success dead " ] || fail "unit state (Active Status Result Sub): $got"
  [ "$(listing "$R$folder")" = "d.keep young.new " ] || fail "left in $folder: $(listing "$R$folder")"
  printf '%s\n' "Start of $name <>" " -- Delete: a.old" " -- Delete: b.old" " -- Delete: c.old" \
    " -- DelCount: 3" "End of   $name <>" >"$ROOT/want"
  log_shape "$STATE/$name.log" >"$ROOT/got" 2>&1
  cmp -s "$ROOT/want" "$ROOT/got" || fail "log in /var/lib/foldersweep: $(diff "$ROOT/want" "$ROOT/got")"
  # The unit's UMask keeps the log from other users, and its state
  # folder keeps them from the log (a reader's flock would stop the job).
  [ "$(stat -c %a "$STATE/$name.log")" = 640 ] || fail "log mode $(stat -c %a "$STATE/$name.log")"
  [ "$(stat -c %a "$STATE")" = 750 ] || fail "state folder mode $(stat -c %a "$STATE")"
  end_case
done

# Every deletion fails there: the strict run the unit makes ends failed
# after its sweep, with the log as ever; opted out, the run is the plain
# one and ends with 0.
begin_case "a target under /etc: ProtectSystem=full holds, nothing deleted; strict: failed, plain: exit 0"
# A tmpfs on an existing folder of /etc, in the namespace only.
sysns_exec mount -t tmpfs -o size=1m etc-target /etc/opt
fill "$R/etc/opt"
job etc /etc/opt
run_unit foldersweep@etc.service && fail "the strict run whose deletions all failed succeeded"
got=$(unit_state foldersweep@etc.service)
[ "$got" = "failed 1 exit-code failed " ] || fail "unit state: $got"
[ "$(listing "$R/etc/opt")" = "a.old b.old c.old d.keep young.new " ] ||
  fail "deleted under /etc: left $(listing "$R/etc/opt")"
log_shape "$STATE/etc.log" >"$ROOT/got"
printf '%s\n' "Start of etc <>" " -- DelCount: 0" "End of   etc <>" >"$ROOT/want"
cmp -s "$ROOT/want" "$ROOT/got" || fail "log: $(diff "$ROOT/want" "$ROOT/got")"
# The notices reach the journal at priority warning.
sysns_exec journalctl --no-pager -o cat -p warning -u foldersweep@etc.service >"$ROOT/journal" 2>&1
grep -q '^foldersweep: etc: cannot delete a.old: Read-only file system$' "$ROOT/journal" ||
  fail "journalctl -p warning: $(cat "$ROOT/journal")"
sysns_ctl reset-failed foldersweep@etc.service
mkdir -p "$R/etc/systemd/system/foldersweep@etc.service.d"
printf '[Service]\nEnvironment=FOLDERSWEEP_STRICT=\n' >"$R/etc/systemd/system/foldersweep@etc.service.d/plain.conf"
sysns_ctl daemon-reload
run_unit foldersweep@etc.service || fail "the plain run failed: $(cat "$ROOT/start.out")"
got=$(unit_state foldersweep@etc.service)
[ "$got" = "inactive 0 success dead " ] || fail "plain: unit state: $got"
log_shape "$STATE/etc.log" >"$ROOT/got"
cmp -s "$ROOT/want" "$ROOT/got" || fail "plain: log: $(diff "$ROOT/want" "$ROOT/got")"
rm -r "$R/etc/systemd/system/foldersweep@etc.service.d"
sysns_ctl daemon-reload
end_case

# Root takes the read lease on a settings file of another owner only by
# CAP_LEASE, which the unit keeps; without it the shared flock stands in,
# which a reader's exclusive flock refuses.
begin_case "settings of another owner under a reader's flock -x: the run succeeds; without CAP_LEASE it fails"
fill "$R/var/tmp/lease"
job lease /var/tmp/lease
chown 65534:65534 "$STATE/lease.ini"
# In a process group of its own, so that the sleep goes with flock, and
# holding none of ctest's output, which would keep ctest waiting for it.
setsid flock -x "$STATE/lease.ini" sleep 300 </dev/null >/dev/null 2>&1 &
holder=$!
for i in $(seq 50); do flock -n -s "$STATE/lease.ini" true || break; sleep 0.1; done
run_unit foldersweep@lease.service || fail "systemctl start failed: $(cat "$ROOT/start.out")"
[ "$(unit_state foldersweep@lease.service)" = "inactive 0 success dead " ] ||
  fail "unit state: $(unit_state foldersweep@lease.service)"
[ "$(listing "$R/var/tmp/lease")" = "d.keep young.new " ] || fail "left: $(listing "$R/var/tmp/lease")"
mkdir -p "$R/etc/systemd/system/foldersweep@lease.service.d"
printf '[Service]\nCapabilityBoundingSet=~CAP_LEASE\n' \
  >"$R/etc/systemd/system/foldersweep@lease.service.d/nolease.conf"
sysns_ctl daemon-reload
fill "$R/var/tmp/lease"
run_unit foldersweep@lease.service && fail "without CAP_LEASE the locked settings were read"
sysns_exec journalctl --no-pager -o cat -u foldersweep@lease.service >"$ROOT/journal" 2>&1
grep -q '^EFOpenError' "$ROOT/journal" || fail "no EFOpenError without CAP_LEASE: $(tail -n 5 "$ROOT/journal")"
kill -- -"$holder"
wait "$holder" 2>/dev/null
rm -r "$R/etc/systemd/system/foldersweep@lease.service.d"
sysns_ctl daemon-reload
sysns_ctl reset-failed foldersweep@lease.service
end_case

# The monitors' drop-ins as shipped, for every job; OnFailure= starts the
# package's own handler.
dropins=$R/etc/systemd/system/foldersweep@.service.d
mkdir -p "$dropins"
cp "$SRC/dist/systemd/onfailure.conf" "$SRC/dist/systemd/textfile.conf" "$dropins/"
sysns_ctl daemon-reload
HANDLER='foldersweep-failure@foldersweep@mon.service.service'
# handler_runs: how often the manager started the handler for mon.
handler_runs() {
  sysns_exec journalctl --no-pager -o cat UNIT="$HANDLER" | grep -c '^Starting'
}
# handler_reports: the failure reports the handler wrote at priority err.
handler_reports() {
  sysns_exec journalctl --no-pager -o cat -t foldersweep-failure -p err | grep -c '^EFOpenError'
}
PROM=$R/var/lib/prometheus/node-exporter

# check_textfile JOB STATUS DELETED SINCE [FAILED [NOTICES]]: the job's
# record parses strictly and holds these figures, labelled JOB, its stamp
# between SINCE and now, and nothing else is left in the folder.
check_textfile() {
  local f=$PROM/foldersweep_$1.prom now ts dur bytes label=$1
  [ -f "$f" ] || { fail "no $f: $(ls -A "$PROM" 2>&1)"; return; }
  [ "$(stat -c %a "$f")" = 644 ] || fail "$(basename "$f") mode $(stat -c %a "$f")"
  python3 "$HERE/promtext.py" "$f" >"$ROOT/samples" 2>&1 ||
    { fail "not the text format: $(cat "$ROOT/samples")"; return; }
  sed "s/^/    /" "$ROOT/samples"
  now=$(date +%s)
  value() { awk -F '\t' -v n="foldersweep_last_$1" '$1 == n { print $3 }' "$ROOT/samples"; }
  ts=$(value run_timestamp_seconds) dur=$(value duration_seconds) bytes=$(value deleted_bytes)
  awk -v ts="$ts" -v lo="$4" -v hi="$now" 'BEGIN { exit !(ts != "" && ts + 0 >= lo - 1 && ts + 0 <= hi + 1) }' ||
    fail "timestamp $ts not within the run ($4 .. $now)"
  awk -v d="$dur" 'BEGIN { exit !(d != "" && d + 0 >= 0 && d + 0 < 60) }' || fail "duration $dur"
  printf '%s\t%s\t%s\n' \
    foldersweep_last_capped_bytes "foldersweep_job=\"$label\"" 0 \
    foldersweep_last_capped_files "foldersweep_job=\"$label\"" 0 \
    foldersweep_last_deleted_bytes "foldersweep_job=\"$label\"" "$bytes" \
    foldersweep_last_deleted_files "foldersweep_job=\"$label\"" "$3" \
    foldersweep_last_duration_seconds "foldersweep_job=\"$label\"" "$dur" \
    foldersweep_last_exit_status "foldersweep_job=\"$label\"" "$2" \
    foldersweep_last_failed_deletions "foldersweep_job=\"$label\"" "${5:-0}" \
    foldersweep_last_notices "foldersweep_job=\"$label\"" "${6:-${5:-0}}" \
    foldersweep_last_run_timestamp_seconds "foldersweep_job=\"$label\"" "$ts" >"$ROOT/want"
  cmp -s "$ROOT/want" "$ROOT/samples" || fail "samples: $(diff "$ROOT/want" "$ROOT/samples")"
  ls -A "$PROM" | grep -v '^foldersweep_[^.]*\.prom$' >/dev/null && fail "left in the folder: $(ls -A "$PROM")"
}

# The exporter's folder as Debian ships it: /var/lib/prometheus is the
# exporter account's (65534 stands in for it), node-exporter/ root's.
mkdir -p "$PROM"
chown 65534:65534 "$PROM/.."

begin_case "run record: a run deleting three files gives exit 0, 3 deleted as its log says, its bytes, its time"
fill "$R/var/tmp/mon"
printf 'x%.0s' $(seq 100) >"$R/var/tmp/mon/a.old"
touch -d '30 days ago' "$R/var/tmp/mon/a.old"
job mon /var/tmp/mon
since=$(date +%s)
run_unit foldersweep@mon.service || fail "systemctl start failed: $(cat "$ROOT/start.out")"
[ "$(unit_state foldersweep@mon.service)" = "inactive 0 success dead " ] ||
  fail "unit state: $(unit_state foldersweep@mon.service)"
check_textfile mon 0 3 "$since"
[ "$(tr -d '\r' <"$STATE/mon.log" | sed -n 's/^ -- DelCount: //p')" = 3 ] || fail "the log's count"
grep -q '^foldersweep_last_deleted_bytes{foldersweep_job="mon"} 100$' "$PROM/foldersweep_mon.prom" ||
  fail "bytes: $(grep bytes "$PROM/foldersweep_mon.prom")"
cp "$PROM/foldersweep_mon.prom" "$ROOT/record-good.prom"
end_case

# A strict run of settings that do not mean what they say: nothing
# deleted, the unit failed, the shipped handler started, the notice in the
# journal at priority warning, the record counting it.
begin_case "strict run of misread settings: every file left, unit failed, handler started, record notices 1"
fill "$R/var/tmp/bad"
printf '[Folder]\r\nFolderName=/var/tmp/bad\r\n[Period]\r\nPreservePeriod=30d\r\n' >"$STATE/bad.ini"
since=$(date +%s)
run_unit foldersweep@bad.service && fail "the misread strict run succeeded"
[ "$(unit_state foldersweep@bad.service)" = "failed 1 exit-code failed " ] ||
  fail "unit state: $(unit_state foldersweep@bad.service)"
[ "$(listing "$R/var/tmp/bad")" = "a.old b.old c.old d.keep young.new " ] || fail "deleted: $(listing "$R/var/tmp/bad")"
check_textfile bad 1 0 "$since" 0 1
cp "$PROM/foldersweep_bad.prom" "$ROOT/record-misread.prom"
sysns_exec journalctl --no-pager -o cat -p warning -u foldersweep@bad.service >"$ROOT/journal" 2>&1
grep -q '^foldersweep: bad: bad.ini line 4: PreservePeriod=30d is no integer' "$ROOT/journal" ||
  fail "journalctl -p warning: $(cat "$ROOT/journal")"
for i in $(seq 100); do
  sysns_exec journalctl --no-pager -o cat UNIT='foldersweep-failure@foldersweep@bad.service.service' |
    grep -q '^Starting' && break
  sleep 0.1
done
sysns_exec journalctl --no-pager -o cat -t foldersweep-failure -p err | grep -q 'PreservePeriod=30d is no integer' ||
  fail "the failure handler did not report it"
tr -d '\r' <"$STATE/bad.log" | grep -q '^ -- Strict Stopped (1 notice)$' || fail "log: $(cat "$STATE/bad.log")"
sysns_ctl reset-failed foldersweep@bad.service 'foldersweep-failure@foldersweep@bad.service.service' 2>/dev/null
end_case

# A job whose every deletion fails: its folder a file system mounted
# read-only (in the namespace only).
begin_case "strict run whose deletions all fail: unit failed, failed_deletions 3"
mkdir -p "$R/var/tmp/stuck"
sysns_exec mount -t tmpfs -o size=1m stuck /var/tmp/stuck
fill "$R/var/tmp/stuck"
sysns_exec mount -o remount,ro /var/tmp/stuck
job stuck /var/tmp/stuck
since=$(date +%s)
run_unit foldersweep@stuck.service && fail "the strict run whose deletions failed succeeded"
[ "$(listing "$R/var/tmp/stuck")" = "a.old b.old c.old d.keep young.new " ] || fail "deleted: $(listing "$R/var/tmp/stuck")"
[ "$(unit_state foldersweep@stuck.service)" = "failed 1 exit-code failed " ] ||
  fail "unit state: $(unit_state foldersweep@stuck.service)"
check_textfile stuck 1 0 "$since" 3
cp "$PROM/foldersweep_stuck.prom" "$ROOT/record-failed.prom"
sysns_ctl reset-failed foldersweep@stuck.service 'foldersweep-failure@foldersweep@stuck.service.service' 2>/dev/null
end_case

# The attack on the old drop-in's root shell, as a fixture: the exporter's
# account swaps node-exporter/ for a folder of its own with links planted
# in it, one dangling to a file outside. Nothing outside is written, the
# run is told of it and ends as it would.
begin_case "run record: a record folder swapped by the exporter's account, with planted links: refused, nothing outside written"
mv "$PROM" "$PROM.root"
mkdir "$PROM"
ln -s /etc/shadow-victim "$PROM/foldersweep_mon.prom"
ln -s /etc/nologin "$PROM/foldersweep_mon.prom.tmp"
for pid in $(seq 2 400); do ln -s /etc/nologin "$PROM/.foldersweep_mon.prom.tmp$pid"; done
echo keep >"$R/etc/shadow-victim"
chown -h -R 65534:65534 "$PROM"
fill "$R/var/tmp/mon"
run_unit foldersweep@mon.service || fail "the run failed: $(cat "$ROOT/start.out")"
[ "$(unit_state foldersweep@mon.service)" = "inactive 0 success dead " ] ||
  fail "unit state: $(unit_state foldersweep@mon.service)"
[ -e "$R/etc/nologin" ] && fail "/etc/nologin was made"
[ "$(cat "$R/etc/shadow-victim")" = keep ] || fail "the link's target was written"
sysns_exec journalctl --no-pager -o cat -p warning -n 5 -u foldersweep@mon.service >"$ROOT/journal" 2>&1
grep -q '^foldersweep: mon: run record not written in /var/lib/prometheus/node-exporter: folder /var/lib/prometheus/node-exporter is of uid 65534, not of root or of the job.s user$' "$ROOT/journal" ||
  fail "the refusal was not told: $(cat "$ROOT/journal")"
# A link of the account's in the folder's place, to a folder of root's.
rm -r "$PROM"
ln -s /etc "$PROM"
chown -h 65534:65534 "$PROM"
run_unit foldersweep@mon.service || fail "the run failed: $(cat "$ROOT/start.out")"
[ -e "$R/etc/foldersweep_mon.prom" ] && fail "the record was written through the link"
rm "$PROM" "$R/etc/shadow-victim"
mv "$PROM.root" "$PROM"
end_case

# The job cannot open a log that another process holds locked: it fails
# before writing any line, and the log stays the previous run's, whose
# count is not this run's.
begin_case "run record: a run that could not write its log gives exit 1, 0 deleted"
fill "$R/var/tmp/mon"
run_unit foldersweep@mon.service || fail "the good run failed: $(cat "$ROOT/start.out")"
cp "$STATE/mon.log" "$ROOT/mon.log.before"
fill "$R/var/tmp/mon"
# The holder lets go once the run is over (the namespace's /tmp/release).
sysns_exec flock -x /var/lib/foldersweep/mon.log \
  sh -c 'while [ ! -e /tmp/release ]; do sleep 0.1; done' &
holder=$!
for i in $(seq 100); do
  sysns_exec flock -n -s /var/lib/foldersweep/mon.log true 2>/dev/null || break
  sleep 0.1
done
since=$(date +%s)
run_unit foldersweep@mon.service && fail "the run with the log held succeeded"
touch "$R/tmp/release"
wait "$holder"
rm "$R/tmp/release"
cmp -s "$ROOT/mon.log.before" "$STATE/mon.log" || fail "the held log changed"
sysns_exec journalctl --no-pager -o cat -n 20 -u foldersweep@mon.service | grep -q '^EInOutError' ||
  fail "no EInOutError: $(sysns_exec journalctl --no-pager -o cat -n 20 -u foldersweep@mon.service)"
check_textfile mon 1 0 "$since" 0 1
sysns_exec journalctl --no-pager -o cat -p err -n 5 -u foldersweep@mon.service | grep -q '^foldersweep: mon: mon.log is held by another process$' ||
  fail "journalctl -p err: $(sysns_exec journalctl --no-pager -o cat -n 5 -u foldersweep@mon.service)"
sysns_ctl reset-failed foldersweep@mon.service
end_case

# The sandbox a job's own drop-in narrows to, as the unit's header shows
# it: the figures are written all the same, and the unit ends well.
begin_case "run record under ProtectSystem=strict and ReadWritePaths=: written, unit success"
mkdir -p "$R/etc/systemd/system/foldersweep@mon.service.d"
printf '[Service]\nProtectSystem=strict\nReadWritePaths=/var/tmp/mon\n' \
  >"$R/etc/systemd/system/foldersweep@mon.service.d/strict.conf"
sysns_ctl daemon-reload
fill "$R/var/tmp/mon"
since=$(date +%s)
run_unit foldersweep@mon.service || fail "systemctl start failed: $(cat "$ROOT/start.out")"
[ "$(unit_state foldersweep@mon.service)" = "inactive 0 success dead " ] ||
  fail "unit state: $(unit_state foldersweep@mon.service)"
[ "$(listing "$R/var/tmp/mon")" = "d.keep young.new " ] || fail "left: $(listing "$R/var/tmp/mon")"
check_textfile mon 0 3 "$since"
rm "$R/etc/systemd/system/foldersweep@mon.service.d/strict.conf"
sysns_ctl daemon-reload
end_case

# The unit keeps root's power over file modes (CAP_DAC_OVERRIDE); a drop-in
# taking it away for this job makes its mode-0000 settings file unreadable.
begin_case "failing runs: unit failed, report in journalctl -u, the shipped OnFailure= handler once per run, record says 1 and 0"
mkdir -p "$R/etc/systemd/system/foldersweep@mon.service.d"
printf '[Service]\nCapabilityBoundingSet=~CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH\n' \
  >"$R/etc/systemd/system/foldersweep@mon.service.d/unreadable.conf"
sysns_ctl daemon-reload
chmod 0000 "$STATE/mon.ini"
runs_before=$(handler_runs)
reports_before=$(handler_reports)
for run in 1 2; do
  fill "$R/var/tmp/mon"
  since=$(date +%s)
  run_unit foldersweep@mon.service && fail "systemctl start succeeded"
  got=$(unit_state foldersweep@mon.service)
  [ "$got" = "failed 1 exit-code failed " ] || fail "unit state (Active Status Result Sub): $got"
  [ "$(listing "$R/var/tmp/mon")" = "a.old b.old c.old d.keep young.new " ] || fail "deleted: $(listing "$R/var/tmp/mon")"
  sysns_exec journalctl --no-pager -o cat -u foldersweep@mon.service >"$ROOT/journal" 2>&1
  grep -q '^EFOpenError' "$ROOT/journal" || fail "no failure report in journalctl -u: $(tail -n 5 "$ROOT/journal")"
  # The handler runs once for each failed run and writes that run's
  # report, once, at priority err.
  want=$((reports_before + run))
  for i in $(seq 100); do
    [ "$(handler_reports)" -ge "$want" ] && [ "$(sysns_ctl is-active "$HANDLER")" != activating ] && break
    sleep 0.1
  done
  [ "$(handler_reports)" -eq "$want" ] || fail "run $run: the handler wrote $(handler_reports) reports, not $want"
  [ "$(sysns_ctl show -p Result --value "$HANDLER")" = success ] ||
    fail "handler: $(sysns_ctl status --no-pager "$HANDLER" 2>&1 | tail -n 5)"
  check_textfile mon 1 0 "$since" 0 1
  sysns_ctl reset-failed foldersweep@mon.service
done
[ "$(( $(handler_runs) - runs_before ))" -eq 2 ] ||
  fail "the handler ran $(( $(handler_runs) - runs_before )) times for 2 failed runs"
echo "    handler at priority err: $(sysns_exec journalctl --no-pager -o cat -t foldersweep-failure -p err | tail -n 1)"
rm "$R/etc/systemd/system/foldersweep@mon.service.d/unreadable.conf"
sysns_ctl daemon-reload
sysns_ctl reset-failed foldersweep@mon.service 2>/dev/null
end_case

# systemd-escape makes \x2d of a dash. To the job a backslash parts folder
# from file, so instance a\x2db runs the job x2db and writes x2db.log, and
# its record is the job's own.
begin_case "run record: an instance with a backslash, the record named and labelled by the job it ran"
fill "$R/var/tmp/esc"
job 'a\x2db' /var/tmp/esc
job x2db /var/tmp/esc
since=$(date +%s)
run_unit 'foldersweep@a\x2db.service' || fail "systemctl start failed: $(cat "$ROOT/start.out")"
[ -f "$STATE/x2db.log" ] || fail "no x2db.log: $(ls "$STATE")"
count=$(tr -d '\r' <"$STATE/x2db.log" | sed -n 's/^ -- DelCount: //p')
[ "$count" = 3 ] || fail "x2db.log's count: $count"
check_textfile x2db 0 3 "$since"
end_case

begin_case "timer: enable --now lists the next run; OnActiveSec=1s starts the service once"
job night /tmp/sweep
rm -f "$STATE/night.log"
sysns_ctl enable --now foldersweep@night.timer >"$ROOT/enable.out" 2>&1 ||
  fail "enable --now: $(cat "$ROOT/enable.out")"
sysns_ctl list-timers --all --no-legend 'foldersweep@*' >"$ROOT/timers"
echo "    $(cat "$ROOT/timers")"
grep -q ' foldersweep@night\.timer  *foldersweep@night\.service$' "$ROOT/timers" ||
  fail "list-timers: $(cat "$ROOT/timers")"
[[ "$(head -n 1 "$ROOT/timers")" == n/a* ]] && fail "no next run: $(cat "$ROOT/timers")"
[ -L "$R/etc/systemd/system/timers.target.wants/foldersweep@night.timer" ] || fail "not enabled"
[ -e "$STATE/night.log" ] && fail "enabling the timer ran the job"
runs_before=$(sysns_exec journalctl --no-pager -o cat -u foldersweep@night.service | grep -c '^Starting')
mkdir -p "$R/etc/systemd/system/foldersweep@night.timer.d"
# AccuracySec: the manager would otherwise defer the start by up to a minute.
printf '[Timer]\nOnActiveSec=1s\nRandomizedDelaySec=0\nAccuracySec=1s\n' >"$R/etc/systemd/system/foldersweep@night.timer.d/soon.conf"
sysns_ctl daemon-reload
sysns_ctl restart foldersweep@night.timer
for i in $(seq 300); do
  [ -e "$STATE/night.log" ] && [ "$(unit_state foldersweep@night.service)" = "inactive 0 success dead " ] && break
  sleep 0.1
done
[ -e "$STATE/night.log" ] || fail "the timer did not start the service"
sleep 2
runs=$(sysns_exec journalctl --no-pager -o cat -u foldersweep@night.service | grep -c '^Starting')
[ "$((runs - runs_before))" -eq 1 ] || fail "the timer started the service $((runs - runs_before)) times"
[ "$(unit_state foldersweep@night.service)" = "inactive 0 success dead " ] ||
  fail "service state: $(unit_state foldersweep@night.service)"
[ "$(sysns_ctl is-active foldersweep@night.timer)" = active ] || fail "timer not active after the run"
end_case

begin_case "textfile parser: the strict reader refuses what a scrape could misread"
printf '# TYPE m gauge\nm{a="1"} 2\n' >"$ROOT/good.prom"
python3 "$HERE/promtext.py" "$ROOT/good.prom" >/dev/null || fail "refused a good file"
n=0
for bad in 'm 1\n' '# TYPE m gauge\nm 1' '# TYPE m gauge\nm{a="1} 1\n' '# TYPE m gauge\nm 1\nm 2\n' \
           '# TYPE m gauge\nm one\n' '# TYPE m gauge\n\nm 1\n' '# TYPE m gauge\nm 1\r\n' \
           '# TYPE m gauge\nm 1\n# TYPE m gauge\n' '# TYPE m gauge\n# TYPE n gauge\nm 1\nn 1\nm{a="2"} 1\n' '# note\n# TYPE m gauge\nm 1\n'; do
  n=$((n + 1))
  printf "$bad" >"$ROOT/bad.prom"
  python3 "$HERE/promtext.py" "$ROOT/bad.prom" >/dev/null 2>&1 && fail "accepted bad file $n: $bad"
done
end_case

finish

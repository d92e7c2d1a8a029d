#!/usr/bin/env bash
# The packaged units under the real service manager: the .deb's tree is
# copied into a systemd booted in a private namespace (sysns.sh), and its
# jobs are started there: sweeps of /tmp and /var/tmp, a target the sandbox
# holds read-only, a failing run, the timer, and the example drop-ins for
# monitors (OnFailure=, the node exporter's textfile).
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
  # The unit's UMask keeps the log from other users.
  [ "$(stat -c %a "$STATE/$name.log")" = 640 ] || fail "log mode $(stat -c %a "$STATE/$name.log")"
  end_case
done

begin_case "a target under /etc: ProtectSystem=full holds, nothing deleted, exit 0"
# A tmpfs on an existing folder of /etc, in the namespace only.
sysns_exec mount -t tmpfs -o size=1m etc-target /etc/opt
fill "$R/etc/opt"
job etc /etc/opt
run_unit foldersweep@etc.service || fail "systemctl start failed: $(cat "$ROOT/start.out")"
got=$(unit_state foldersweep@etc.service)
[ "$got" = "inactive 0 success dead " ] || fail "unit state: $got"
[ "$(listing "$R/etc/opt")" = "a.old b.old c.old d.keep young.new " ] ||
  fail "deleted under /etc: left $(listing "$R/etc/opt")"
log_shape "$STATE/etc.log" >"$ROOT/got"
printf '%s\n' "Start of etc <>" " -- DelCount: 0" "End of   etc <>" >"$ROOT/want"
cmp -s "$ROOT/want" "$ROOT/got" || fail "log: $(diff "$ROOT/want" "$ROOT/got")"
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

# check_textfile JOB STATUS DELETED SINCE [LABEL]: the job's .prom file
# parses strictly and holds these figures, labelled LABEL (default JOB),
# its stamp between SINCE and now.
check_textfile() {
  local f=$PROM/foldersweep_$1.prom now ts label=${5:-$1}
  [ -f "$f" ] || { fail "no $f: $(ls -A "$PROM" 2>&1)"; return; }
  [ "$(stat -c %a "$f")" = 644 ] || fail "$(basename "$f") mode $(stat -c %a "$f")"
  python3 "$HERE/promtext.py" "$f" >"$ROOT/samples" 2>&1 ||
    { fail "not the text format: $(cat "$ROOT/samples")"; return; }
  sed "s/^/    /" "$ROOT/samples"
  now=$(date +%s)
  ts=$(awk -F '\t' '$1 == "foldersweep_last_run_timestamp_seconds" { print $3 }' "$ROOT/samples")
  awk -v ts="$ts" -v lo="$4" -v hi="$now" 'BEGIN { exit !(ts != "" && ts + 0 >= lo - 1 && ts + 0 <= hi) }' ||
    fail "timestamp $ts not within the run ($4 .. $now)"
  printf '%s\t%s\t%s\n' \
    foldersweep_last_deleted_files "foldersweep_job=\"$label\"" "$3" \
    foldersweep_last_exit_status "foldersweep_job=\"$label\"" "$2" \
    foldersweep_last_run_timestamp_seconds "foldersweep_job=\"$label\"" "$ts" >"$ROOT/want"
  cmp -s "$ROOT/want" "$ROOT/samples" || fail "samples: $(diff "$ROOT/want" "$ROOT/samples")"
  ls -A "$PROM" | grep -v '^foldersweep_[^.]*\.prom$' >/dev/null && fail "left in the folder: $(ls -A "$PROM")"
}

begin_case "textfile drop-in: a run deleting three files gives exit 0, 3 deleted, its time"
fill "$R/var/tmp/mon"
job mon /var/tmp/mon
since=$(date +%s)
run_unit foldersweep@mon.service || fail "systemctl start failed: $(cat "$ROOT/start.out")"
[ "$(unit_state foldersweep@mon.service)" = "inactive 0 success dead " ] ||
  fail "unit state: $(unit_state foldersweep@mon.service)"
check_textfile mon 0 3 "$since"
end_case

# The job cannot open a log that another process holds locked: it fails
# before writing any line, and the log stays the previous run's, whose
# count is not this run's.
begin_case "textfile drop-in: a run that could not write its log gives exit 1, 0 deleted"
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
check_textfile mon 1 0 "$since"
sysns_ctl reset-failed foldersweep@mon.service
end_case

# The sandbox a job's own drop-in narrows to, as the unit's header shows
# it: the figures are written all the same, and the unit ends well.
begin_case "textfile drop-in under ProtectSystem=strict and ReadWritePaths=: written, unit success"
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
begin_case "failing runs: unit failed, report in journalctl -u, the shipped OnFailure= handler once per run, textfile says 1 and 0"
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
  check_textfile mon 1 0 "$since"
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
# from file, so instance a\x2db runs the job x2db and writes x2db.log: the
# count is taken from that log, and the label's backslash is doubled.
begin_case "textfile drop-in: an instance with a backslash, its label escaped, the job's own log read"
fill "$R/var/tmp/esc"
job 'a\x2db' /var/tmp/esc
job x2db /var/tmp/esc
since=$(date +%s)
run_unit 'foldersweep@a\x2db.service' || fail "systemctl start failed: $(cat "$ROOT/start.out")"
[ -f "$STATE/x2db.log" ] || fail "no x2db.log: $(ls "$STATE")"
count=$(tr -d '\r' <"$STATE/x2db.log" | sed -n 's/^ -- DelCount: //p')
[ "$count" = 3 ] || fail "x2db.log's count: $count"
check_textfile 'a\x2db' 0 3 "$since" 'a\\x2db'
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

#!/usr/bin/env bash
# The alert rules and the run record against the real engine: promtool
# checks the rules and runs their unit tests; a real node exporter, on the
# loopback address only, serves the folder the job writes its record in,
# and is scraped after a good run, a strict run of misread settings and a
# strict run whose deletions all failed.
#
# usage: bash tests/install/prometheus.sh <source-dir> <build-dir> <foldersweep>   (as root)
set -u
export LC_ALL=C

HERE=$(dirname "$(readlink -f "$0")")
. "$HERE/common.sh"
install_args prometheus.sh "$1" "$2" "$2"
JOB_BIN=$(readlink -f "$3")
need_root prometheus.sh
need_tools promtool prometheus-node-exporter python3 unshare timeout
. "$HERE/../lib/cases.sh"
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-prometheus.XXXXXX")
EXPORTER=
trap '[ -n "$EXPORTER" ] && kill "$EXPORTER" 2>/dev/null; cd /; rm -rf "$ROOT"' EXIT
trap 'exit 130' INT TERM
RULES=$SRC/dist/prometheus/foldersweep.rules.yml

begin_case "promtool check rules: the shipped rules load"
promtool check rules "$RULES" >"$ROOT/check.out" 2>&1 || fail "$(cat "$ROOT/check.out")"
sed 's/^/    /' "$ROOT/check.out"
end_case

begin_case "promtool test rules: each alert fires where it should and only there"
mkdir "$ROOT/rules"
# The opt-in alert with two jobs named, as an operator names them.
sed 's/foldersweep_job=~"^\$"/foldersweep_job=~"fills|busy"/' "$RULES" >"$ROOT/rules/rules.yml"
grep -q 'fills|busy' "$ROOT/rules/rules.yml" || fail "the opt-in selector was not found to name jobs in"
cp "$HERE/alert_rules_test.yml" "$ROOT/rules/"
promtool test rules "$ROOT/rules/alert_rules_test.yml" >"$ROOT/test.out" 2>&1 || fail "$(cat "$ROOT/test.out")"
sed 's/^/    /' "$ROOT/test.out"
end_case

# ------------------------------------------------ the exporter, scraped

TEXTFILE=$ROOT/textfile
mkdir -m 0755 "$TEXTFILE"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
timeout 300 prometheus-node-exporter --web.listen-address="127.0.0.1:$port" \
  --collector.disable-defaults --collector.textfile --collector.textfile.directory="$TEXTFILE" \
  >"$ROOT/exporter.log" 2>&1 &
EXPORTER=$!
# scrape: the exporter's page, in $ROOT/metrics.
scrape() {
  python3 - "$port" >"$ROOT/metrics" <<'PY'
import sys, time, urllib.request
for _ in range(100):
    try:
        sys.stdout.write(urllib.request.urlopen("http://127.0.0.1:%s/metrics" % sys.argv[1], timeout=5).read().decode())
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit(1)
PY
}
# served NAME: the value the exporter serves for foldersweep_last_NAME of job night.
served() { sed -n "s/^foldersweep_last_$1{foldersweep_job=\"night\"} //p" "$ROOT/metrics"; }
# expect_served STATUS DELETED FAILED NOTICES: what the scrape must show.
expect_served() {
  scrape || { fail "no scrape: $(cat "$ROOT/exporter.log")"; return; }
  grep -qx 'node_textfile_scrape_error 0' "$ROOT/metrics" ||
    fail "the collector could not read the record: $(grep -i textfile "$ROOT/metrics")"
  grep -q "^node_textfile_mtime_seconds{file=\"$TEXTFILE/foldersweep_night.prom\"} " "$ROOT/metrics" ||
    grep -q '^node_textfile_mtime_seconds{file="foldersweep_night.prom"} ' "$ROOT/metrics" ||
    fail "the record's file is not served: $(grep mtime "$ROOT/metrics")"
  local got="$(served exit_status) $(served deleted_files) $(served failed_deletions) $(served notices)"
  [ "$got" = "$1 $2 $3 $4" ] || fail "served (status deleted failed notices): $got, not $1 $2 $3 $4"
  local ts=$(served run_timestamp_seconds)
  python3 -c "import sys, time; sys.exit(not abs(time.time() - float('$ts')) < 120)" 2>/dev/null ||
    fail "served timestamp $ts"
  grep '^foldersweep_last_' "$ROOT/metrics" | sed 's/^/    /'
  # The engine's own lint of the page.
  grep '^foldersweep_\|^# [A-Z]* foldersweep_' "$ROOT/metrics" | promtool check metrics >"$ROOT/lint" 2>&1 ||
    fail "promtool check metrics: $(cat "$ROOT/lint")"
}
JOBS=$ROOT/jobs
mkdir "$JOBS"
# fill DIR: three expired files and a young one.
fill() {
  mkdir -p "$1"
  touch -d '30 days ago' "$1/a.old" "$1/b.old" "$1/c.old"
  touch "$1/young.new"
}
run_night() { (cd "$JOBS" && timeout 60 "$JOB_BIN" "$@" night) >"$ROOT/out" 2>"$ROOT/err"; }

begin_case "scrape after a good run: exit 0, 3 deleted, no notice"
fill "$ROOT/t"
printf '[Folder]\r\nFolderName=%s\r\n' "$ROOT/t" >"$JOBS/night.ini"
run_night --strict --record="$TEXTFILE" || fail "the run failed: $(cat "$ROOT/err")"
expect_served 0 3 0 0
end_case

begin_case "scrape after a strict run of misread settings: exit 1, nothing deleted, 1 notice"
fill "$ROOT/t"
printf '[Folder]\r\nFolderName=%s\r\n[Period]\r\nPreservePeriod=thirty\r\n' "$ROOT/t" >"$JOBS/night.ini"
run_night --strict --record="$TEXTFILE" && fail "the misread strict run succeeded"
[ "$(ls "$ROOT/t" | wc -l)" -eq 4 ] || fail "deleted: $(ls "$ROOT/t")"
expect_served 1 0 0 1
end_case

# Its folder a file system mounted read-only, in a mount namespace of the
# run's own.
begin_case "scrape after a strict run whose deletions all failed: exit 1, 3 failed, 3 notices"
printf '[Folder]\r\nFolderName=%s\r\n' "$ROOT/t" >"$JOBS/night.ini"
unshare -m --propagation private sh -c '
  mount -t tmpfs -o size=1m ro-target "$1" && touch -d "30 days ago" "$1/a.old" "$1/b.old" "$1/c.old" &&
  mount -o remount,ro "$1" && cd "$2" && exec timeout 60 "$3" --strict --record="$4" night' \
  sh "$ROOT/t" "$JOBS" "$JOB_BIN" "$TEXTFILE" >"$ROOT/out" 2>"$ROOT/err"
rc=$?
[ "$rc" -eq 1 ] || fail "exit $rc: $(cat "$ROOT/err")"
expect_served 1 0 3 3
end_case

finish

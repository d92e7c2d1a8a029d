#!/usr/bin/env bash
# The Ansible role: ansible-lint finds nothing; then, under the real
# service manager booted in a private namespace (sysns.sh), --check --diff
# on a host without the package shows what it would write and changes
# nothing, a play of three jobs converges from the .deb (timers listed,
# settings byte for byte), a second run changes nothing, --check --diff on
# a changed job shows the change and makes none, values it cannot write as
# meant are refused, and a job set absent loses its timer and settings but
# keeps its log.
#
# usage: bash tests/install/ansible.sh <source-dir> <build-dir>   (as root)
set -u
export LC_ALL=C

HERE=$(dirname "$(readlink -f "$0")")
. "$HERE/common.sh"
install_args ansible.sh "$@"
need_root ansible.sh
need_tools unshare nsenter cpack ansible-playbook ansible-lint
. "$HERE/../lib/cases.sh"
. "$HERE/sysns.sh"
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-ansible.XXXXXX")
trap 'sysns_stop; cd /; rm -rf "$ROOT"' EXIT
trap 'exit 130' INT TERM

begin_case "ansible-lint: the role passes the production profile"
(cd "$SRC/dist/ansible" && LC_ALL=C.UTF-8 HOME=$ROOT/home timeout 300 ansible-lint --offline --nocolor \
   roles/foldersweep) >"$ROOT/lint" 2>&1
rc=$?
grep -v '^$' "$ROOT/lint" | sed 's/^/    ansible-lint: /'
[ "$rc" -eq 0 ] || fail "ansible-lint rc $rc"
grep -q 'Passed with production profile: 0 failure(s), 0 warning(s)' "$ROOT/lint" ||
  fail "not passed with the production profile"
end_case

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$ROOT/pkg" >"$ROOT/cpack.log" 2>&1 ||
  { echo "cpack failed: $(tail -n 5 "$ROOT/cpack.log")" >&2; exit 1; }
deb=$(ls "$ROOT"/pkg/foldersweep_*.deb)
mkdir "$ROOT/sys"
sysns_boot "$ROOT/sys" || exit 1
R=$(sysns_root)
# The play's files in the namespace's own /tmp.
A=/tmp/ansible
mkdir -p "$R$A/home"
cp -r "$SRC/dist/ansible/roles" "$R$A/"
cp "$deb" "$R$A/"
cat >"$R$A/play.yml" <<'EOF'
---
- name: Sweep jobs
  hosts: localhost
  gather_facts: false
  roles:
    - foldersweep
EOF
# jobs JOB...: the play's variables, one job a line in YAML flow style;
# EXTRA_VARS, lines of more variables.
EXTRA_VARS=
jobs() {
  { echo "foldersweep_package: $A/$(basename "$deb")"
    [ -n "$EXTRA_VARS" ] && printf '%s\n' "$EXTRA_VARS"
    echo "foldersweep_jobs:"
    printf '  - %s\n' "$@"; } >"$R$A/vars.yml"
}
# play ARGS...: ansible-playbook in the namespace; its output in $ROOT/play.out.
play() {
  sysns_exec env HOME=$A/home ANSIBLE_ROLES_PATH=$A/roles ANSIBLE_LOCAL_TEMP=$A/home/tmp \
    LC_ALL=C.UTF-8 ANSIBLE_PIPELINING=1 ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    timeout 300 ansible-playbook -i localhost, -c local -e "@$A/vars.yml" "$@" "$A/play.yml" \
    >"$ROOT/play.out" 2>&1
}
# play_timed ARGS...: play, with its time printed.
play_timed() {
  local t0=$SECONDS rc
  play "$@"
  rc=$?
  echo "    ansible-playbook $*: $((SECONDS - t0))s"
  return $rc
}
recap() { sed -n 's/^localhost *: //p' "$ROOT/play.out" | tr -s ' '; }

NIGHT='{name: night, folder: /var/tmp/night, masks: ["*.keep", "keep-*"], days: 3}'
WEEKLY='{name: weekly, folder: /tmp/weekly, schedule: "Sun *-*-* 03:00:00"}'
APP='{name: app, folder: /var/log/app}'
INI=$R/var/lib/foldersweep

# A first rollout can be tried: no package yet, so no program to check the
# settings with and no unit to enable; the play shows what it would write.
begin_case "--check --diff on a host without the package: settings and drop-ins shown, nothing changed"
EXTRA_VARS='foldersweep_textfile_dir: /var/lib/monitor'
jobs "$NIGHT" "$WEEKLY" "$APP"
# The role's own footprint (the rest of /var/lib changes under the manager).
footprint() {
  (cd "$R" && find var/lib/foldersweep var/lib/monitor var/cache/foldersweep etc/systemd/system \
     -printf '%p %s %T@\n' 2>/dev/null | sort) >"$1"
}
footprint "$ROOT/before"
play_timed --check --diff || fail "ansible-playbook --check failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
grep -qx -- '+FolderName=/var/tmp/night' "$ROOT/play.out" || fail "night's settings not shown"
grep -qx -- '+OnCalendar=Sun \*-\*-\* 03:00:00' "$ROOT/play.out" || fail "weekly's schedule not shown"
grep -qx -- '+Environment=FOLDERSWEEP_RECORD=--record=/var/lib/monitor' "$ROOT/play.out" ||
  fail "the record's drop-in not shown"
footprint "$ROOT/after"
cmp -s "$ROOT/before" "$ROOT/after" || fail "--check changed the host: $(diff "$ROOT/before" "$ROOT/after" | head -n 5)"
sysns_exec dpkg-query -W foldersweep >/dev/null 2>&1 && fail "--check installed the package"
EXTRA_VARS=
end_case

begin_case "converge: three jobs, their timers enabled and listed, settings byte for byte"
jobs "$NIGHT" "$WEEKLY" "$APP"
play_timed || fail "ansible-playbook failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
[ "$(sysns_exec dpkg-query -W -f '${Status} ${Version}' foldersweep)" = "install ok installed 0.1.0" ] ||
  fail "package: $(sysns_exec dpkg-query -W foldersweep 2>&1)"
sysns_ctl list-timers --all --no-legend 'foldersweep@*' >"$ROOT/timers"
sed 's/^/    /' "$ROOT/timers"
for j in night weekly app; do
  grep -q " foldersweep@$j\.timer  *foldersweep@$j\.service$" "$ROOT/timers" || fail "$j not listed"
  [ "$(sysns_ctl is-enabled "foldersweep@$j.timer")" = enabled ] || fail "$j timer not enabled"
  [ "$(sysns_ctl is-active "foldersweep@$j.timer")" = active ] || fail "$j timer not active"
  [ "$(stat -c '%a %U' "$INI/$j.ini" 2>&1)" = "600 root" ] || fail "$j.ini: $(stat -c '%a %U' "$INI/$j.ini" 2>&1)"
done
printf '%s\n' '; Ansible managed' '[Folder]' 'FolderName=/var/tmp/night' 'OffFile=*.keep, keep-*' \
  '[Period]' 'PreservePeriod=3' >"$ROOT/night.ini"
printf '%s\n' '; Ansible managed' '[Folder]' 'FolderName=/tmp/weekly' '[Period]' 'PreservePeriod=7' \
  >"$ROOT/weekly.ini"
printf '%s\n' '; Ansible managed' '[Folder]' 'FolderName=/var/log/app' '[Period]' 'PreservePeriod=7' \
  >"$ROOT/app.ini"
for j in night weekly app; do
  cmp -s "$ROOT/$j.ini" "$INI/$j.ini" || fail "$j.ini: $(diff "$ROOT/$j.ini" "$INI/$j.ini")"
done
got=$(sysns_ctl show -p TimersCalendar foldersweep@weekly.timer)
[[ "$got" == *"OnCalendar=Sun *-*-* 03:00:00 ;"* && "$got" != *daily* ]] || fail "weekly's calendar: $got"
got=$(sysns_ctl show -p TimersCalendar foldersweep@night.timer)
[[ "$got" == *"OnCalendar=*-*-* 00:00:00 ;"* ]] || fail "night's calendar (daily): $got"
# The settings are the job's: a run of night sweeps its folder.
mkdir -p "$R/var/tmp/night"
touch -d '10 days ago' "$R/var/tmp/night/old.log" "$R/var/tmp/night/keep-me" "$R/var/tmp/night/a.keep"
sysns_ctl start foldersweep@night.service || fail "night's run failed"
[ "$(cd "$R/var/tmp/night" && ls | tr '\n' ' ')" = "a.keep keep-me " ] ||
  fail "night left: $(ls "$R/var/tmp/night")"
end_case

begin_case "a second run changes nothing (changed=0)"
play_timed || fail "ansible-playbook failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
[[ "$(recap)" == "ok="*" changed=0 unreachable=0 failed=0 "* ]] || fail "recap: $(recap)"
end_case

begin_case "--check --diff on a changed job: the change shown, nothing changed"
cp "$INI/night.ini" "$ROOT/night.before"
jobs "${NIGHT/days: 3/days: 5}" "$WEEKLY" "$APP"
play_timed --check --diff || fail "ansible-playbook --check failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
grep -A12 'night.ini' "$ROOT/play.out" | grep -E '^[-+][^-+]' | sed 's/^/    diff: /'
grep -qx -- '-PreservePeriod=3' "$ROOT/play.out" && grep -qx -- '+PreservePeriod=5' "$ROOT/play.out" ||
  fail "no diff of PreservePeriod: $(grep -A12 'night.ini' "$ROOT/play.out")"
[[ "$(recap)" == *" changed=1 "* ]] || fail "recap: $(recap)"
cmp -s "$ROOT/night.before" "$INI/night.ini" || fail "--check changed night.ini"
end_case

# The settings must say what the variables say: a mask with a blank is
# one mask in double quotes, so the file it names is protected.
begin_case "masks holding blanks: written in double quotes, the protected files survive a run"
NOTES='{name: notes, folder: /var/tmp/notes, masks: ["*.keep", "my notes.txt", "tab\there"], days: 2}'
jobs "$NIGHT" "$WEEKLY" "$APP" "$NOTES"
play_timed || fail "ansible-playbook failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
printf '%s\n' '; Ansible managed' '[Folder]' 'FolderName=/var/tmp/notes' \
  $'OffFile=*.keep, "my notes.txt", "tab\there"' '[Period]' 'PreservePeriod=2' >"$ROOT/notes.ini"
cmp -s "$ROOT/notes.ini" "$INI/notes.ini" || fail "notes.ini: $(diff "$ROOT/notes.ini" "$INI/notes.ini")"
mkdir -p "$R/var/tmp/notes"
touch -d '10 days ago' "$R/var/tmp/notes/my notes.txt" "$R/var/tmp/notes/my" "$R/var/tmp/notes/notes.txt" \
  "$R/var/tmp/notes/a.keep" "$R/var/tmp/notes/tab"$'\t'"here" "$R/var/tmp/notes/old.log"
sysns_ctl start foldersweep@notes.service || fail "notes' run failed"
got=$(cd "$R/var/tmp/notes" && ls | tr '\n' '|')
[ "$got" = $'a.keep|my notes.txt|tab\there|' ] || fail "notes left: $got"
echo "    notes.ini: $(grep OffFile "$INI/notes.ini")"
echo "    left after the run: $got"
end_case

# Each value that would write settings the job reads otherwise than meant
# fails the play at once, naming the job and the fault, and nothing on the
# host changes: the package, the settings, the units' folders. The last is
# the job's own word: foldersweep --check finds the ';', and the written
# file is not put in place.
begin_case "refused values: each fails the play with its message, nothing changed"
snapshot() {
  (cd "$R" && find var/lib/foldersweep etc/systemd/system -printf '%p %s %T@\n' 2>/dev/null | sort
   sysns_exec dpkg-query -W foldersweep </dev/null) >"$1"
}
snapshot "$ROOT/before"
t0=$SECONDS
while IFS='|' read -r job message; do
  jobs "$NIGHT" "$job"
  play </dev/null
  rc=$?
  msg=$(grep -o '"msg": ".*' "$ROOT/play.out" | head -n 1 | sed 's/"}*$//')
  echo "    $job: rc $rc, $msg"
  [ "$rc" -ne 0 ] || fail "$job: the play passed"
  grep -qF "$message" "$ROOT/play.out" || fail "$job: no \"$message\": $(grep -E 'fatal|failed' "$ROOT/play.out" | head -n 3)"
  snapshot "$ROOT/after"
  cmp -s "$ROOT/before" "$ROOT/after" || fail "$job changed the host: $(diff "$ROOT/before" "$ROOT/after" | head -n 5)"
done <<'EOF'
{name: lf, folder: "/srv/x\nOffFile=*"}|job lf: the folder holds a line break
{name: cr, folder: "/srv/x\r"}|job cr: the folder holds a line break
{name: dq, folder: "/srv/\"x\""}|job dq: the folder holds a double quote
{name: masklf, folder: /srv/x, masks: ["a\nFolderName=/"]}|job masklf: the mask \"a\\nFolderName=/\" holds a line break
{name: maskdq, folder: /srv/x, masks: ["\"a b\""]}|job maskdq: the mask \"\\\"a b\\\"\" holds a double quote
{name: maskcomma, folder: /srv/x, masks: ["a.log,b.log"]}|job maskcomma: the mask \"a.log,b.log\" holds a comma
{name: days, folder: /srv/x, days: "3x"}|job days: days \"3x\" is not an integer
{name: halfdays, folder: /srv/x, days: 2.5}|job halfdays: days 2.5 is not an integer
{name: "a/b", folder: /srv/x}|job a/b: the name holds a path separator
{name: "..\\b", folder: /srv/x}|job ..\\b: the name holds a path separator
{name: semi, folder: /srv/x, masks: ["a.log;b.log"]}|holds ';', which separates no masks
{name: caplf, folder: /srv/x, max_size: "4G\nFolderName=/"}|job caplf: max_size \"4G\\nFolderName=/\" holds a line break or another control
{name: capbad, folder: /srv/x, max_size: 4Q}|MaxSize=4Q cannot be read as a size
{name: onestring, folder: /srv/x, masks: "my notes.txt"}|job onestring: masks \"my notes.txt\" is not a list: write masks: [\"my notes.txt\"] for one mask
{name: words, folder: /srv/x, schedule: "every day"}|Failed to parse calendar
{name: schedlf, folder: /srv/x, schedule: "daily\nOnActiveSec=1"}|job schedlf: the schedule \"daily\\nOnActiveSec=1\" holds a line break or another control
EOF
echo "    the refused plays: $((SECONDS - t0))s"
end_case

# The monitors' variables: the textfile drop-in with the folder chosen,
# the failure unit; a job whose folder is not there is warned of.
begin_case "foldersweep_textfile_dir, foldersweep_on_failure; a missing folder warned of"
EXTRA_VARS=$'foldersweep_textfile_dir: /var/lib/monitor\nfoldersweep_on_failure: foldersweep-failure@%n.service'
jobs "$NIGHT" "$WEEKLY" "$APP" "$NOTES"
play_timed || fail "ansible-playbook failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
D=$R/etc/systemd/system/foldersweep@.service.d
grep -qx 'Environment=FOLDERSWEEP_RECORD=--record=/var/lib/monitor' "$D/role-textfile.conf" 2>/dev/null ||
  fail "textfile drop-in: $(grep Environment "$D/role-textfile.conf" 2>&1)"
[ "$(stat -c '%a %U' "$R/var/lib/monitor" 2>&1)" = "755 root" ] || fail "record folder: $(stat -c '%a %U' "$R/var/lib/monitor" 2>&1)"
grep -qx 'OnFailure=foldersweep-failure@%n.service' "$D/role-onfailure.conf" 2>/dev/null ||
  fail "failure drop-in: $(cat "$D/role-onfailure.conf" 2>&1)"
grep -q 'job app: the folder /var/log/app does not exist on this host' "$ROOT/play.out" ||
  fail "no warning of app's missing folder"
grep -q 'job night: the folder' "$ROOT/play.out" && fail "a warning for night, whose folder is there"
sysns_ctl start foldersweep@night.service || fail "night's run failed"
grep -q '^foldersweep_last_exit_status{foldersweep_job="night"} 0$' "$R/var/lib/monitor/foldersweep_night.prom" 2>/dev/null ||
  fail "no figures in /var/lib/monitor: $(ls -A "$R/var/lib/monitor" 2>&1)"
[ "$(sysns_ctl show -p OnFailure --value foldersweep@night.service)" = foldersweep-failure@foldersweep@night.service.service ] ||
  fail "OnFailure: $(sysns_ctl show -p OnFailure foldersweep@night.service)"
play || fail "the second play failed"
[[ "$(recap)" == "ok="*" changed=0 unreachable=0 failed=0 "* ]] || fail "second run's recap: $(recap)"
EXTRA_VARS=
jobs "$NIGHT" "$WEEKLY" "$APP" "$NOTES"
play || fail "the play without the monitors failed: $(tail -n 20 "$ROOT/play.out")"
ls "$D"/role-* >/dev/null 2>&1 && fail "the role's drop-ins stayed: $(ls "$D")"
end_case

begin_case "a job set absent: timer stopped, disabled, unlisted; settings gone, log kept"
# The run is strict: its folder must be there for it to succeed.
mkdir -p "$R/tmp/weekly"
sysns_ctl start foldersweep@weekly.service || fail "weekly's run failed"
[ -f "$INI/weekly.log" ] || fail "no weekly.log to keep"
jobs "$NIGHT" "${WEEKLY%\}}, state: absent}" "$APP"
play_timed || fail "ansible-playbook failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
[ "$(sysns_ctl is-enabled foldersweep@weekly.timer)" = disabled ] || fail "weekly timer still enabled"
[ "$(sysns_ctl is-active foldersweep@weekly.timer)" = inactive ] || fail "weekly timer still active"
sysns_ctl list-timers --all --no-legend 'foldersweep@*' >"$ROOT/timers"
grep -q 'foldersweep@weekly' "$ROOT/timers" && fail "weekly still listed: $(cat "$ROOT/timers")"
[ "$(grep -c 'foldersweep@' "$ROOT/timers")" -eq 3 ] || fail "timers (night, app, notes): $(cat "$ROOT/timers")"
[ -e "$INI/weekly.ini" ] && fail "weekly.ini kept"
[ -e "$R/etc/systemd/system/foldersweep@weekly.timer.d/schedule.conf" ] && fail "weekly's schedule kept"
[ -f "$INI/weekly.log" ] || fail "weekly.log removed"
end_case

finish

#!/usr/bin/env bash
# The Ansible role: ansible-lint finds nothing; then, under the real
# service manager booted in a private namespace (sysns.sh), a play of three
# jobs converges from the .deb (timers listed, settings byte for byte), a
# second run changes nothing, --check --diff on a changed job shows the
# change and makes none, and a job set absent loses its timer and settings
# but keeps its log.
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
# jobs JOB...: the play's variables, one job a line in YAML flow style.
jobs() {
  { echo "foldersweep_package: $A/$(basename "$deb")"; echo "foldersweep_jobs:"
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

begin_case "a job set absent: timer stopped, disabled, unlisted; settings gone, log kept"
sysns_ctl start foldersweep@weekly.service || fail "weekly's run failed"
[ -f "$INI/weekly.log" ] || fail "no weekly.log to keep"
jobs "$NIGHT" "${WEEKLY%\}}, state: absent}" "$APP"
play_timed || fail "ansible-playbook failed: $(tail -n 20 "$ROOT/play.out")"
echo "    recap: $(recap)"
[ "$(sysns_ctl is-enabled foldersweep@weekly.timer)" = disabled ] || fail "weekly timer still enabled"
[ "$(sysns_ctl is-active foldersweep@weekly.timer)" = inactive ] || fail "weekly timer still active"
sysns_ctl list-timers --all --no-legend 'foldersweep@*' >"$ROOT/timers"
grep -q 'foldersweep@weekly' "$ROOT/timers" && fail "weekly still listed: $(cat "$ROOT/timers")"
[ "$(grep -c 'foldersweep@' "$ROOT/timers")" -eq 2 ] || fail "timers: $(cat "$ROOT/timers")"
[ -e "$INI/weekly.ini" ] && fail "weekly.ini kept"
[ -e "$R/etc/systemd/system/foldersweep@weekly.timer.d/schedule.conf" ] && fail "weekly's schedule kept"
[ -f "$INI/weekly.log" ] || fail "weekly.log removed"
end_case

finish

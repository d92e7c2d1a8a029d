#!/usr/bin/env bash
# The packages' maintainer scripts under the real service manager, booted
# in a private namespace (sysns.sh) whose /usr, /etc and /var are overlays:
# for the .deb (dpkg) and the .rpm (rpm), installed there for real. The
# jobs' folder is there before any run; removing the package while a job's
# timer is enabled (and another job's run has failed) leaves nothing failed,
# no timer and no dangling link, and keeps the settings and logs; an
# upgrade to a newer package keeps the timer enabled and running; a purge
# (.deb) removes the logs and keeps the settings.
#
# usage: bash tests/install/lifecycle.sh <source-dir> <build-dir>   (as root)
set -u
export LC_ALL=C

HERE=$(dirname "$(readlink -f "$0")")
. "$HERE/common.sh"
install_args lifecycle.sh "$@"
need_root lifecycle.sh
need_tools unshare nsenter cpack dpkg-deb rpm rpmbuild
. "$HERE/../lib/cases.sh"
. "$HERE/sysns.sh"
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-lifecycle.XXXXXX")
trap 'sysns_stop; cd /; rm -rf "$ROOT"' EXIT
trap 'exit 130' INT TERM

# The build's packages, and the same at version 0.1.1 for the upgrades.
for v in 0.1.0 0.1.1; do
  for g in DEB RPM; do
    cpack --config "$BUILD/CPackConfig.cmake" -G $g -B "$ROOT/pkg-$v" \
      -D CPACK_PACKAGE_VERSION=$v >"$ROOT/cpack.log" 2>&1 ||
      { echo "cpack -G $g ($v) failed: $(tail -n 5 "$ROOT/cpack.log")" >&2; exit 1; }
  done
done
deb_old=$(ls "$ROOT"/pkg-0.1.0/foldersweep_0.1.0_*.deb) deb_new=$(ls "$ROOT"/pkg-0.1.1/foldersweep_0.1.1_*.deb)
rpm_old=$(ls "$ROOT"/pkg-0.1.0/foldersweep-0.1.0-1.*.rpm) rpm_new=$(ls "$ROOT"/pkg-0.1.1/foldersweep-0.1.1-1.*.rpm)

STATE=/var/lib/foldersweep
# Debian's rpm keeps its database in ~/.rpmdb, which in the namespace is
# the machine's own /root: the namespace's /var (an overlay) holds it, so
# no run leaves a package installed there for the next one, and two runs
# at once do not share one.
RPMDB="--dbpath /var/lib/rpm"
# pkg KIND ACTION [FILE]: dpkg or rpm in the namespace (install, upgrade,
# remove, purge); the output in $ROOT/pkg.out.
pkg() {
  local kind=$1 action=$2 file=${3:-}
  [ -n "$file" ] && cp "$file" "$(sysns_root)/tmp/"
  file=/tmp/$(basename "$file")
  case $kind:$action in
    deb:install|deb:upgrade) sysns_exec dpkg -i "$file" ;;
    deb:remove) sysns_exec dpkg -r foldersweep ;;
    deb:purge) sysns_exec dpkg -P foldersweep ;;
    rpm:install) sysns_exec rpm $RPMDB -i --nodeps "$file" ;;
    rpm:upgrade) sysns_exec rpm $RPMDB -U --nodeps "$file" ;;
    rpm:remove) sysns_exec rpm $RPMDB -e --nodeps foldersweep ;;
  esac >"$ROOT/pkg.out" 2>&1
}
# night: a job with settings, its timer enabled, one run done.
enable_night() {
  local R
  R=$(sysns_root)
  mkdir -p "$R/var/tmp/night"
  touch -d '30 days ago' "$R/var/tmp/night/old"
  printf '[Folder]\r\nFolderName=/var/tmp/night\r\n' >"$R$STATE/night.ini"
  sysns_ctl enable --now foldersweep@night.timer >"$ROOT/enable.out" 2>&1 ||
    fail "enable --now: $(cat "$ROOT/enable.out")"
  sysns_ctl start foldersweep@night.service || fail "night's run failed"
  [ -f "$R$STATE/night.log" ] || fail "no night.log"
}
# dangling: links below /etc/systemd/system whose target is gone.
dangling() { sysns_exec find /etc/systemd/system -xtype l; }

for kind in deb rpm; do
  if [ $kind = deb ]; then old=$deb_old new=$deb_new; else old=$rpm_old new=$rpm_new; fi

  begin_case "$kind: installed, the jobs' folder is there (0750) before any run; enabled, then removed: nothing failed, no timer, no dangling link"
  mkdir "$ROOT/sys-$kind"
  sysns_boot "$ROOT/sys-$kind" || { fail "no boot"; end_case; continue; }
  R=$(sysns_root)
  # A container's policy-rc.d that forbids every action (this machine may
  # have one) is not what a system runs: without it deb-systemd-invoke
  # acts, as on a server.
  rm -f "$R/usr/sbin/policy-rc.d"
  pkg $kind install "$old" || fail "install: $(cat "$ROOT/pkg.out")"
  [ "$(stat -c '%a %U' "$R$STATE" 2>&1)" = "750 root" ] || fail "$STATE: $(stat -c '%a %U' "$R$STATE" 2>&1)"
  [ -n "$(ls -A "$R$STATE")" ] && fail "$STATE not empty: $(ls -A "$R$STATE")"
  # The documented step works at once.
  install -m 644 "$SRC/example/example.ini" "$R$STATE/" || fail "install -m 644 into $STATE failed"
  rm -f "$R$STATE/example.ini"
  enable_night
  # A job whose run failed: its settings cannot be read once the unit
  # lacks root's power over file modes.
  printf '[Folder]\r\nFolderName=/var/tmp/night\r\n' >"$R$STATE/broken.ini"
  chmod 0000 "$R$STATE/broken.ini"
  mkdir -p "$R/etc/systemd/system/foldersweep@broken.service.d"
  printf '[Service]\nCapabilityBoundingSet=~CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH\n' \
    >"$R/etc/systemd/system/foldersweep@broken.service.d/unreadable.conf"
  sysns_ctl daemon-reload
  sysns_ctl start foldersweep@broken.service >/dev/null 2>&1 && fail "broken's run succeeded"
  sysns_ctl --failed --no-legend --plain >"$ROOT/failed.before"
  grep -q '^foldersweep@broken\.service' "$ROOT/failed.before" || fail "broken not failed: $(cat "$ROOT/failed.before")"
  pkg $kind remove || fail "remove: $(cat "$ROOT/pkg.out")"
  sysns_ctl --failed --no-legend --plain >"$ROOT/failed"
  sysns_ctl list-timers --all --no-legend >"$ROOT/timers"
  dangling >"$ROOT/dangling"
  echo "    after remove: systemctl --failed: [$(tr '\n' ' ' <"$ROOT/failed")]"
  echo "    after remove: list-timers foldersweep: [$(grep foldersweep "$ROOT/timers" | tr '\n' ' ')]"
  echo "    after remove: dangling links: [$(tr '\n' ' ' <"$ROOT/dangling")]"
  grep -q foldersweep "$ROOT/failed" && fail "systemctl --failed: $(cat "$ROOT/failed")"
  grep -q foldersweep "$ROOT/timers" && fail "list-timers: $(cat "$ROOT/timers")"
  [ -s "$ROOT/dangling" ] && fail "dangling links: $(cat "$ROOT/dangling")"
  sysns_exec find /etc/systemd/system -type l -name 'foldersweep@*' >"$ROOT/links"
  [ -s "$ROOT/links" ] && fail "left in /etc/systemd/system: $(cat "$ROOT/links")"
  [ "$(sysns_ctl show -p LoadState foldersweep@night.timer)" = LoadState=not-found ] ||
    fail "night.timer: $(sysns_ctl show -p LoadState -p ActiveState foldersweep@night.timer)"
  [ -e "$R/usr/bin/foldersweep" ] && fail "the program is still there"
  [ -f "$R$STATE/night.ini" ] && [ -f "$R$STATE/night.log" ] && [ -f "$R$STATE/broken.ini" ] ||
    fail "settings and logs after remove: $(ls -A "$R$STATE" 2>&1)"
  echo "    after remove: $STATE: $(ls "$R$STATE" | tr '\n' ' ')"
  if [ $kind = deb ]; then
    pkg deb purge || fail "purge: $(cat "$ROOT/pkg.out")"
    echo "    after purge: $STATE: $(ls "$R$STATE" | tr '\n' ' ')"
    [ "$(cd "$R$STATE" 2>/dev/null && ls | tr '\n' ' ')" = "broken.ini night.ini " ] ||
      fail "after purge: $(ls -A "$R$STATE" 2>&1)"
  fi
  rm -rf "$R/etc/systemd/system/foldersweep@broken.service.d" "$R$STATE/broken.ini" "$R$STATE/broken.log"
  end_case

  begin_case "$kind: enabled, then upgraded to 0.1.1: the timer still enabled and active, the folder kept"
  pkg $kind install "$old" || fail "install: $(cat "$ROOT/pkg.out")"
  rm -f "$R$STATE/night.log"
  enable_night
  pkg $kind upgrade "$new" || fail "upgrade: $(cat "$ROOT/pkg.out")"
  if [ $kind = deb ]; then
    got=$(sysns_exec dpkg-query -W -f '${Version}' foldersweep)
  else
    got=$(sysns_exec rpm $RPMDB -q --qf '%{VERSION}' foldersweep)
  fi
  [ "$got" = 0.1.1 ] || fail "version after the upgrade: $got"
  echo "    after upgrade: $(sysns_ctl is-enabled foldersweep@night.timer) $(sysns_ctl is-active foldersweep@night.timer); $(sysns_ctl list-timers --all --no-legend 'foldersweep@*' | tr -s ' ')"
  [ "$(sysns_ctl is-enabled foldersweep@night.timer)" = enabled ] || fail "timer not enabled after the upgrade"
  [ "$(sysns_ctl is-active foldersweep@night.timer)" = active ] || fail "timer not active after the upgrade"
  sysns_ctl --failed --no-legend --plain | grep foldersweep && fail "failed units after the upgrade"
  [ -f "$R$STATE/night.log" ] && [ -f "$R$STATE/night.ini" ] || fail "after upgrade: $(ls -A "$R$STATE" 2>&1)"
  sysns_ctl start foldersweep@night.service || fail "night's run after the upgrade failed"
  pkg $kind remove || fail "remove: $(cat "$ROOT/pkg.out")"
  [ -n "$(dangling)" ] && fail "dangling links after the second remove: $(dangling)"
  end_case
  sysns_stop
done

finish

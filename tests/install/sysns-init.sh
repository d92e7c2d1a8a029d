#!/usr/bin/env bash
# PID 1 of a private PID and mount namespace (started by sysns.sh through
# `unshare --pid --fork --mount --uts --mount-proc`): walls the namespace off
# from the machine, then becomes the service manager.
#
# A manager booted on the machine's own /tmp would empty it (its tmpfiles
# services clean /tmp and /var/tmp), so before the exec this script checks
# that /tmp, /var/tmp and /run are fresh tmpfs that do not show the markers
# the caller left in the real ones, that /usr, /etc and /var are overlays,
# and that the cleaning services are masked; else it refuses (exit 97).
#
# usage: sysns-init.sh SCRATCH TMP-MARKER VARTMP-MARKER
#   SCRATCH: an empty folder; a tmpfs goes on it for the overlays' upper
#            layers and for the folder bound over /etc/systemd/system.
#   SYSNS_INIT: the program exec'd (default /lib/systemd/systemd); the
#            guard's own test gives a harmless one.
#   SYSNS_SKIP: steps left out (tmp, vartmp, run, overlay, mask), so that
#            the guard's own test sees it refuse.
set -eu
scratch=$1 tmp_marker=$2 vartmp_marker=$3
init=${SYSNS_INIT:-/lib/systemd/systemd}
skip=" ${SYSNS_SKIP:-} "
skipped() { [[ "$skip" == *" $1 "* ]]; }

# What the manager would clean or create at boot; each is masked.
masked=(
  systemd-tmpfiles-setup.service systemd-tmpfiles-setup-dev.service
  systemd-tmpfiles-clean.service systemd-tmpfiles-clean.timer
  systemd-sysusers.service systemd-sysctl.service systemd-remount-fs.service
  systemd-modules-load.service systemd-udevd.service systemd-udev-trigger.service
  systemd-journal-flush.service systemd-update-utmp.service
  systemd-firstboot.service systemd-machine-id-commit.service ldconfig.service
  systemd-hwdb-update.service systemd-random-seed.service
  systemd-binfmt.service systemd-pstore.service
)

# Nothing mounted here may reach the machine's namespace.
mount --make-rprivate /
mount -t tmpfs -o size=512m,mode=0700 sysns-scratch "$scratch"

# Writes to /usr, /etc and /var (a package installed, a state folder made)
# land in the scratch tmpfs and go with the namespace.
if ! skipped overlay; then
  for d in usr etc var; do
    mkdir "$scratch/$d.upper" "$scratch/$d.work"
    mount -t overlay "sysns-$d" \
      -o "lowerdir=/$d,upperdir=$scratch/$d.upper,workdir=$scratch/$d.work" "/$d"
  done
fi

# The units' admin folder: the masks, and whatever the tests drop in later.
mkdir "$scratch/system"
if ! skipped mask; then
  for unit in "${masked[@]}"; do ln -s /dev/null "$scratch/system/$unit"; done
fi
cat >"$scratch/system/sysns.target" <<'EOF'
[Unit]
Description=Minimal system for tests
Requires=basic.target
After=basic.target
AllowIsolate=yes
EOF
mount --bind "$scratch/system" /etc/systemd/system

# Fresh /tmp, /var/tmp and /run last: the scratch folder may lie in /tmp.
skipped tmp || mount -t tmpfs -o mode=1777,size=256m sysns-tmp /tmp
skipped vartmp || mount -t tmpfs -o mode=1777,size=256m sysns-vartmp /var/tmp
skipped run || mount -t tmpfs -o mode=0755,size=64m sysns-run /run

refuse() { echo "sysns: refusing to start $init: $1" >&2; exit 97; }
for d in /tmp /var/tmp /run; do
  [ "$(findmnt -n -o FSTYPE --mountpoint "$d")" = tmpfs ] || refuse "$d is not a tmpfs of its own"
done
[ -e "$tmp_marker" ] && refuse "$tmp_marker shows: /tmp is the machine's"
[ -e "$vartmp_marker" ] && refuse "$vartmp_marker shows: /var/tmp is the machine's"
[ -n "$(ls -A /tmp)" ] && refuse "/tmp is not empty"
for d in /usr /etc /var; do
  [ "$(findmnt -n -o FSTYPE --mountpoint "$d")" = overlay ] || refuse "$d is not an overlay"
done
for unit in "${masked[@]}"; do
  [ "$(readlink "/etc/systemd/system/$unit")" = /dev/null ] || refuse "$unit is not masked"
done

export container=other
exec "$init" --system --unit=sysns.target

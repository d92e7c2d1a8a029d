# The real service manager for tests: systemd as PID 1 of a private PID
# and mount namespace whose /tmp, /var/tmp and /run are fresh tmpfs and
# whose /usr, /etc and /var are overlays (sysns-init.sh builds it and
# refuses to boot otherwise). Source it, then:
#
#   sysns_boot DIR       boot; DIR an empty scratch folder (mode 0700)
#   sysns_ctl ARGS...    systemctl in the namespace
#   sysns_exec CMD...    any command in the namespace
#   sysns_root           the namespace's / as seen from outside
#   sysns_stop           kill -9 its PID 1, which ends everything inside
#
# The caller's EXIT trap must call sysns_stop; SYSNS_PID is the manager's
# PID outside the namespace. Only /usr, /etc, /var (overlays) and /tmp,
# /var/tmp, /run (tmpfs) are the namespace's own: a file written anywhere
# else inside (/srv, /root, /home) is written on the machine.
SYSNS_PID=
SYSNS_UNSHARE=
SYSNS_MARKERS=()
SYSNS_INIT_SCRIPT=$(dirname "${BASH_SOURCE[0]}")/sysns-init.sh

# sysns_start DIR: starts sysns-init.sh in a new namespace, in the
# background, with markers in the real /tmp and /var/tmp for its guard.
sysns_start() {
  local dir=$1
  SYSNS_MARKERS=("$(mktemp /tmp/sysns-marker.XXXXXX)" "$(mktemp /var/tmp/sysns-marker.XXXXXX)")
  mkdir -p "$dir/ns"
  unshare --pid --fork --mount --uts --mount-proc \
    bash "$SYSNS_INIT_SCRIPT" "$dir/ns" "${SYSNS_MARKERS[@]}" >"$dir/boot.log" 2>&1 &
  SYSNS_UNSHARE=$!
}

sysns_boot() {
  local dir=$1 i child state
  sysns_start "$dir"
  # unshare's one child is the namespace's PID 1, the manager once exec'd.
  for i in $(seq 100); do
    child=$(cat /proc/"$SYSNS_UNSHARE"/task/*/children 2>/dev/null | tr -d ' ')
    if [ -n "$child" ] && [ "$(readlink /proc/"$child"/exe 2>/dev/null)" = /usr/lib/systemd/systemd ]; then
      SYSNS_PID=$child
      break
    fi
    kill -0 "$SYSNS_UNSHARE" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$SYSNS_PID" ]; then
    echo "sysns: the manager did not start: $(cat "$dir/boot.log")" >&2
    sysns_stop
    return 1
  fi
  # A test killed outright runs no trap: this watcher then ends the
  # manager, which would otherwise live on in its namespace, and takes the
  # markers away.
  ( while kill -0 $$ 2>/dev/null && kill -0 "$SYSNS_PID" 2>/dev/null; do sleep 1; done
    kill -9 "$SYSNS_PID" 2>/dev/null; rm -f "${SYSNS_MARKERS[@]}" ) </dev/null >/dev/null 2>&1 &
  # systemctl needs the manager's private socket, made early in its boot.
  for i in $(seq 100); do
    [ -S /proc/"$SYSNS_PID"/root/run/systemd/private ] && break
    sleep 0.1
  done
  state=$(timeout 60 nsenter -t "$SYSNS_PID" -m -p systemctl is-system-running --wait 2>&1)
  case $state in
    running|degraded) return 0 ;;
  esac
  echo "sysns: the system is $state: $(sysns_ctl --failed --no-legend 2>&1)" >&2
  sysns_stop
  return 1
}

sysns_ctl() { timeout 60 nsenter -t "$SYSNS_PID" -m -p systemctl --no-pager "$@"; }
sysns_exec() { nsenter -t "$SYSNS_PID" -m -p "$@"; }
sysns_root() { echo "/proc/$SYSNS_PID/root"; }

sysns_stop() {
  local pid
  # The manager, or whatever the namespace's PID 1 is at this moment.
  for pid in $SYSNS_PID $(cat /proc/"$SYSNS_UNSHARE"/task/*/children 2>/dev/null); do
    kill -9 "$pid" 2>/dev/null
  done
  [ -n "$SYSNS_UNSHARE" ] && wait "$SYSNS_UNSHARE" 2>/dev/null
  [ ${#SYSNS_MARKERS[@]} -gt 0 ] && rm -f "${SYSNS_MARKERS[@]}"
  SYSNS_PID= SYSNS_UNSHARE= SYSNS_MARKERS=()
  return 0
}

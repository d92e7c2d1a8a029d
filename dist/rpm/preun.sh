# Before an erase (not an upgrade, $1 = 1): every job's timer and service
# is stopped and disabled while their unit files are still there, so that
# nothing is left running, failed or linked to a missing unit.
if [ "$1" -eq 0 ]; then
  if [ -d /run/systemd/system ]; then
    units=$(systemctl list-units --all --plain --no-legend --no-pager \
              'foldersweep@*.timer' 'foldersweep@*.service' 2>/dev/null |
            awk '$1 ~ /^foldersweep@.*\.(timer|service)$/ { print $1 }') || units=
    if [ -n "$units" ]; then
      systemctl stop $units >/dev/null 2>&1 || :
      systemctl reset-failed $units >/dev/null 2>&1 || :
    fi
  fi
  # The links that enabled an instance, as `systemctl disable` removes
  # them, also where no manager runs. Masks are the administrator's.
  for link in /etc/systemd/system/*.wants/foldersweep@*.timer \
              /etc/systemd/system/*.wants/foldersweep@*.service \
              /etc/systemd/system/*.requires/foldersweep@*.timer \
              /etc/systemd/system/*.requires/foldersweep@*.service; do
    [ -L "$link" ] || continue
    case $(readlink "$link") in
      */foldersweep@.timer|*/foldersweep@.service) rm -f "$link" ;;
    esac
  done
fi

# After an install or an upgrade: the manager reads the new units. Timers
# of jobs enabled before an upgrade stay enabled and keep running.
if [ -d /run/systemd/system ]; then
  systemctl daemon-reload >/dev/null 2>&1 || :
fi

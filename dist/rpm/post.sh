# After an install or an upgrade: the manager reads the new units. Timers
# of jobs enabled before an upgrade stay enabled and keep running. The jobs'
# folder is closed to other users (the units' StateDirectoryMode= as well):
# its logs list file names, and another user's lock on one would stop its
# job.
if [ -d /var/lib/foldersweep ]; then
  chmod 0750 /var/lib/foldersweep 2>/dev/null || :
fi
if [ -d /run/systemd/system ]; then
  systemctl daemon-reload >/dev/null 2>&1 || :
fi

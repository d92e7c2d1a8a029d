# After an erase or an upgrade: the manager forgets the old units. A job's
# settings and logs in /var/lib/foldersweep stay after an erase, and with
# them the folder.
if [ -d /run/systemd/system ]; then
  systemctl daemon-reload >/dev/null 2>&1 || :
fi

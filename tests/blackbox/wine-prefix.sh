#!/usr/bin/env bash
# Makes a fresh Wine prefix at $WINEPREFIX (make), or stops its server (stop).
set -eu
case "${1:-}" in
  make)
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    test -d "$WINEPREFIX/drive_c/windows" ;;
  stop)
    wineserver -k 2>/dev/null || true ;;
  *) echo "usage: wine-prefix.sh make|stop" >&2; exit 2 ;;
esac

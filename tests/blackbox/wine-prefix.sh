#!/usr/bin/env bash
# Makes a fresh Wine prefix at $WINEPREFIX and leaves its server running
# (make), or stops that server (stop). The server opens the files for every
# Windows program, so it runs without the capabilities that let root past
# permission bits: a read-only file then stays read-only.
set -eu
NOCAP=(setpriv --bounding-set -dac_override,-dac_read_search)
case "${1:-}" in
  make)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Nothing that outlives this step may hold the test runner's output.
    "${NOCAP[@]}" wineserver -p 120 </dev/null >/dev/null 2>&1
    "${NOCAP[@]}" wineboot -i </dev/null >/dev/null 2>&1 || true
    test -d "$WINEPREFIX/drive_c/windows" ;;
  stop)
    wineserver -k 2>/dev/null || true ;;
  *) echo "usage: wine-prefix.sh make|stop" >&2; exit 2 ;;
esac

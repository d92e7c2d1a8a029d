#!/usr/bin/env bash
# The Linux and the Windows build over the same folder, settings and pinned
# clock: they must leave the same files and the same logs, which differ only
# in the time stamps' conventions, and the same failure report, which the
# Windows build writes in code page 932. Then the random differential of
# differential.py, DIFF_CASES cases (300 unless set) in each of the code
# pages 1252 and 932, drawn from DIFF_SEED (33 unless set): every
# difference must be of a known class.
#
# usage: WINEPREFIX=... cross-build.sh <foldersweep> <foldersweep.exe>
set -u
export LC_ALL=C WINEDEBUG=-all
if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -f "$2" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: WINEPREFIX=... cross-build.sh <foldersweep> <foldersweep.exe>" >&2
  exit 2
fi
HERE=$(cd "$(dirname "$0")" && pwd)
LINUX=$(readlink -f "$1")
WINDOWS=$(readlink -f "$2")
NOCAP=(setpriv --bounding-set -dac_override,-dac_read_search)
CLOCK='2024-03-07 21:05:03'
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-cross.XXXXXX")
# The Windows tests' prefix, or a fresh one when this runs on its own.
[ -d "$WINEPREFIX/drive_c" ] || bash "$(dirname "$0")/wine-prefix.sh" make
"${NOCAP[@]}" wineserver -p 30 </dev/null >/dev/null 2>&1
# Wine's services start with its first program, here on the real clock.
(cd "$ROOT" && "${NOCAP[@]}" timeout 60 wine cmd /c exit 0 </dev/null >/dev/null 2>&1)
trap 'cd /; chmod -R u+rwx "$ROOT"; rm -rf "$ROOT"' EXIT
FAILED=0

# The same scratch folder for each build: files of every age around the
# cutoff, masks in other letter case, a subfolder, a protected subfolder name.
seed() {
  mkdir -p "$1/t/sub"
  cd "$1" || exit 2
  printf '[Folder]\r\nFolderName=t\r\nOffFile=*.LOG, keep*, sub/*.txt\r\n[Period]\r\nPreservePeriod=7\r\n' >night.ini
  TZ=UTC touch -d '2024-02-29 00:00:00' t/at_cutoff t/a.log t/keep.me t/a.txt
  TZ=UTC touch -d '2024-02-29 00:00:02' t/after
  TZ=UTC touch -d '2024-02-28 23:59:59' t/before t/b.txt
  TZ=UTC touch -d '2020-01-01' t/sub/a.txt t/sub/old t/sub
}

run_linux() {
  (cd "$1" && timeout 30 env TZ=UTC NO_FAKE_STAT=1 "${NOCAP[@]}" faketime -f "$CLOCK" "$LINUX" night >"$1.out")
}
run_windows() {
  (cd "$1" && timeout 30 env TZ=UTC NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 "${NOCAP[@]}" \
     faketime -f "$CLOCK" wine "$WINDOWS" night >"$1.out")
}

# The log with its stamps replaced, its delete lines (listing order is each
# host's own) sorted.
normal_log() {
  sed -E 's/ <[^>]*>\r$/ <STAMP>\r/' "$1" >"$1.masked"
  head -n 1 "$1.masked"
  grep '^ -- Delete: ' "$1.masked" | sort
  tail -n +2 "$1.masked" | grep -v '^ -- Delete: '
}

check() {
  if cmp -s "$2" "$3"; then echo "ok - $1"; else
    echo "not ok - $1"; diff "$2" "$3" | sed 's/^/    /'; FAILED=$((FAILED + 1)); fi
}

seed "$ROOT/linux"; run_linux "$ROOT/linux"
seed "$ROOT/windows"; run_windows "$ROOT/windows"
cd "$ROOT" || exit 2
(cd linux && find . -printf '%P %y\n' | sort) >linux.tree
(cd windows && find . -printf '%P %y\n' | sort) >windows.tree
check "the same files are left" linux.tree windows.tree
normal_log linux/night.log >linux.log
normal_log windows/night.log >windows.log
check "the same log but for the stamps" linux.log windows.log
grep -c ' -- Delete: ' linux/night.log | grep -qx 3 || { echo "not ok - three deletions expected"; FAILED=$((FAILED + 1)); }
printf 'Start of night <3/7/24 9:05:03 pm>\r\n' >linux.stamp
printf 'Start of night <3/7/2024 9:05:03 PM>\r\n' >windows.stamp
head -n 1 linux/night.log >linux.first; head -n 1 windows/night.log >windows.first
check "Linux stamps by the fallback conventions" linux.stamp linux.first
check "Windows stamps by the locale's conventions" windows.stamp windows.first

# A settings file that may not be read: the same report, place and module
# name masked, the Windows one read as code page 932.
for b in linux windows; do chmod 000 "$b/night.ini"; done
run_linux "$ROOT/linux"; run_windows "$ROOT/windows"
sed -E '1s/ [^ ]+ の [0-9A-F]{8} / MODULE の PLACE /' linux.out >linux.report
iconv -f CP932 -t UTF-8 windows.out | sed -E '1s/ [^ ]+ の [0-9A-F]{8} / MODULE の PLACE /' >windows.report
check "the same failure report, in each host's character set" linux.report windows.report
grep -q 'EFOpenError' linux.report || { echo "not ok - no EFOpenError report"; FAILED=$((FAILED + 1)); }
# The random differential, each code page in its own folder; one Wine start
# runs all of a code page's cases.
for cp in 1252 932; do
  mkdir -p "$ROOT/diff$cp"
  if python3 "$HERE/differential.py" "$LINUX" "$WINDOWS" "$cp" \
       "${DIFF_CASES:-300}" "${DIFF_SEED:-33}" "$ROOT/diff$cp" >"$ROOT/diff$cp.out" 2>&1; then
    echo "ok - differential, code page $cp"
  else
    echo "not ok - differential, code page $cp"; FAILED=$((FAILED + 1))
  fi
  sed 's/^/    /' "$ROOT/diff$cp.out"
done
wineserver -k 2>/dev/null
[ "$FAILED" -eq 0 ]

#!/usr/bin/env bash
# The Windows package: builds the ZIP from a Windows build, checks its
# contents and that the programs need no DLL beyond the system's, then runs
# the packaged foldersweep.exe under Wine on a small job.
#
# usage: WINEPREFIX=... bash tests/install/zip.sh <windows build dir>
set -u
export LC_ALL=C WINEDEBUG=-all
build=$(readlink -f "${1:?windows build dir}")
work=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
errors=0
fail() { echo "not ok - $1"; errors=$((errors + 1)); }
ok() { echo "ok - $1"; }

(cd "$build" && cpack -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G ZIP"; exit 1; }
zip=$(ls "$work"/out/foldersweep-*-win64.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { fail "no foldersweep-*-win64.zip"; exit 1; }
top=$(basename "$zip" .zip)

# Every file the package holds, no more and no fewer.
(cd "$work" && cmake -E tar tf "$zip") | grep -v '/$' | sed "s|^$top/||" | sort >"$work/have"
sort >"$work/want" <<'LIST'
LICENSE
bin/foldersweep-preview.exe
bin/foldersweep.exe
share/doc/foldersweep/README.md
share/doc/foldersweep/doc/behaviour.md
share/doc/foldersweep/doc/packaging.md
share/doc/foldersweep/doc/safety.md
share/doc/foldersweep/doc/scheduling.md
share/doc/foldersweep/doc/windows.md
share/doc/foldersweep/examples/example.ini
share/doc/foldersweep/examples/foldersweep.cron
share/doc/foldersweep/examples/schedule-task.cmd
share/man/man1/foldersweep-preview.1
share/man/man1/foldersweep.1
LIST
if diff -u "$work/want" "$work/have"; then ok "ZIP contents"; else fail "ZIP contents"; fi

mkdir "$work/root" && (cd "$work/root" && cmake -E tar xf "$zip")
src=$(cd "$(dirname "$0")/../.." && pwd)
if cmp -s "$src/LICENSE" "$work/root/$top/LICENSE" && grep -qx 'MIT License' "$src/LICENSE"; then
  ok "ZIP carries the MIT LICENSE"
else fail "LICENSE in the ZIP"; fi
bin=$work/root/$top/bin
for exe in foldersweep.exe foldersweep-preview.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$bin/$exe" | sed -n 's/^\s*DLL Name: //p' |
         tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  # No user32: the code page's letter case of the masks comes through
  # kernel32 (user32 alone costs a run under Wine more than its listing).
  if [ "$dlls" = "advapi32.dll kernel32.dll msvcrt.dll " ]; then ok "$exe imports only system DLLs"
  else fail "$exe imports: $dlls"; fi
  # ASLR with the full 64-bit range, and no code run from data pages.
  flags=$(x86_64-w64-mingw32-objdump -p "$bin/$exe" | sed -n '/^DllCharacteristics/,/^SizeOf/p')
  missing=
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qw "$flag" <<<"$flags" || missing+=" $flag"
  done
  if [ -z "$missing" ]; then ok "$exe is built for ASLR and DEP"
  else fail "$exe lacks:$missing"; fi
done

# The packaged job on the example settings, with the clock pinned: the old
# file goes, the young one and the masked one stay.
job=$work/job && mkdir -p "$job/data"
printf '[Folder]\r\nFolderName=data\r\nOffFile=keep.txt\r\n[Period]\r\nPreservePeriod=7\r\n' >"$job/night.ini"
for f in old.txt keep.txt; do touch -d '2024-02-20 10:00:00' "$job/data/$f"; done
touch -d '2024-03-06 10:00:00' "$job/data/young.txt"
(cd "$job" && timeout 60 env TZ=UTC NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
   faketime -f '2024-03-07 21:05:03' wine "$bin/foldersweep.exe" night >"$work/stdout" 2>/dev/null)
rc=$?
want_log=$(printf 'Start of night <3/7/2024 9:05:03 PM>\r\n -- Delete: old.txt\r\n -- DelCount: 1\r\nEnd of   night <3/7/2024 9:05:03 PM>\r\n')
if [ "$rc" = 0 ] && [ ! -s "$work/stdout" ]; then ok "packaged job exits 0, prints nothing"
else fail "packaged job: exit $rc, stdout $(head -c 200 "$work/stdout")"; fi
if [ "$(cat "$job/night.log" 2>/dev/null)" = "$want_log" ]; then ok "packaged job's log"
else fail "packaged job's log:"; od -c "$job/night.log" 2>/dev/null | head -20; fi
left=$(cd "$job/data" && ls | tr '\n' ' ')
if [ "$left" = "keep.txt young.txt " ]; then ok "files left"; else fail "files left: $left"; fi

[ "$errors" -eq 0 ]

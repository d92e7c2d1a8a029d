#!/usr/bin/env bash
# The Windows installer under Wine: the MSI's tables (version, fixed
# UpgradeCode, files, PATH); an install, the installed program found on
# PATH running a small job, the uninstall leaving no file, no PATH part and
# no entry in the list of installed programs; then an install of a lower
# version and the upgrade from it (one entry left, PATH extended once), a
# rebuilt package of the same version over it (still one entry), a
# downgrade refused, and the uninstall again.
#
# usage: WINEPREFIX=... bash tests/install/msi.sh <windows build dir>
set -u
export LC_ALL=C WINEDEBUG=-all
build=$(readlink -f "${1:?windows build dir}")
for tool in wine wixl msibuild msiinfo faketime x86_64-w64-mingw32-strip x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/lib/cases.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT

UPGRADE_CODE='{AB9A2CAA-B37E-469C-B30D-EC594D51AC0D}'
pf="$WINEPREFIX/drive_c/Program Files/foldersweep"
ENV_KEY='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
EVENT_KEY='HKLM\System\CurrentControlSet\Services\EventLog\Application\foldersweep'
event_source() { wine reg query "$EVENT_KEY" /v EventMessageFile 2>/dev/null | tr -d '\r' | sed -n 's/^ *EventMessageFile *REG_[A-Z_]* *//p'; }

msiexec() { timeout 120 wine msiexec "$@" >>"$work/msiexec.log" 2>&1; }
# PATH's parts, one a line, the empty ones dropped: Wine's msiexec leaves
# the separator of a part it removes (";;"), where Windows takes it out.
path_parts() { tr ';' '\n' | sed '/^$/d'; }
system_path() { wine reg query "$ENV_KEY" /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
# installed_entries: "DisplayName DisplayVersion" of each foldersweep entry
# in the list of installed programs. A query that fails (a loaded machine
# can make wine's reg time out) is asked again rather than read as "none".
installed_entries() {
  local raw try
  for try in 1 2 3 4 5; do
    raw=$(wine reg query "$UNINSTALL_KEY" /s 2>>"$work/reg.err") && break
    sleep 1
  done
  tr -d '\r' <<<"$raw" | awk '
    /^HKEY/ { if (name != "") print name " " version; name = ""; version = "" }
    $1 == "DisplayName" && $3 == "foldersweep" { name = $3 }
    $1 == "DisplayVersion" { version = $3 }
    END { if (name != "") print name " " version }'
}
# entries_become WANT: the list of installed programs as WANT, given up to
# 20 seconds: under Wine the installer's registration can land a moment
# after msiexec has returned on a loaded machine.
entries_become() {
  local i entries
  for i in $(seq 20); do
    entries=$(installed_entries)
    [ "$entries" = "$1" ] && break
    sleep 1
  done
  printf '%s\n' "$entries"
}
# snapshot FILE: the prefix's files, but temporary ones and logs, and the
# system's installer cache folder itself, which the first install makes
# (what it caches in there must go again).
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . ! -path './windows/temp*' ! -path './users/*/Temp*' \
     ! -name '*.log' ! -path ./windows/Installer | sort) >"$1"
}

begin_case "msi target: foldersweep-<version>-x64.msi with the fixed UpgradeCode, its files and PATH"
cmake --build "$build" --target msi >"$work/build.log" 2>&1 || fail "msi target: $(tail -n 5 "$work/build.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi=$build/foldersweep-$version-x64.msi
if [ ! -f "$msi" ]; then
  fail "no $(basename "$msi"): $(ls "$build"/*.msi 2>&1)"
else
  msiinfo export "$msi" Property | tr -d '\r' >"$work/props"
  for p in "ProductName foldersweep" "ProductVersion $version" "UpgradeCode $UPGRADE_CODE" "ALLUSERS 1"; do
    grep -qx "${p% *}	${p#* }" "$work/props" || fail "property ${p% *}: $(grep "^${p% *}	" "$work/props")"
  done
  msiinfo export "$msi" File | tr -d '\r' | awk -F '\t' 'NR > 3 { print $3 }' | sort >"$work/files"
  [ "$(tr '\n' ' ' <"$work/files")" = "LICENSE.txt README.txt foldersweep-preview.exe foldersweep.exe schedule-task.cmd " ] ||
    fail "files: $(tr '\n' ' ' <"$work/files")"
  msiinfo export "$msi" Environment | tr -d '\r' | tail -n 1 >"$work/env"
  [ "$(cat "$work/env")" = "PATH	=-*PATH	[~];[BINDIR]	Programs" ] || fail "Environment: $(cat "$work/env")"
  # The event source of the Application log, its messages in the program.
  msiinfo export "$msi" Registry | tr -d '\r' | awk -F '\t' 'NR > 3 { print $2 "|" $3 "|" $4 "|" $5 "|" $6 }' \
    | sort >"$work/registry"
  key='SYSTEM\CurrentControlSet\Services\EventLog\Application\foldersweep\'
  printf '%s\n' "2|$key|EventMessageFile|[#foldersweep.exe]|Programs" "2|$key|TypesSupported|#7|Programs" \
    >"$work/registry.want"
  cmp -s "$work/registry.want" "$work/registry" || fail "Registry: $(cat "$work/registry")"
fi
end_case

old=$work/foldersweep-0.0.9-x64.msi
bash "$src/dist/windows/make-msi.sh" 0.0.9 "$build" "$old" >"$work/old.log" 2>&1 ||
  { cat "$work/old.log"; echo "could not make the 0.0.9 package" >&2; exit 1; }
snapshot "$work/before"
path_before=$(system_path)
bindir='C:\Program Files\foldersweep\bin\'

# A program's bytes but its PE header's time stamp (bytes 136 to 139) and
# checksum (216 to 219), which each strip writes anew.
without_stamp() { head -c 136 "$1"; tail -c +141 "$1" | head -c 76; tail -c +221 "$1"; }
# expect_installed VERSION: one entry of VERSION, the files, PATH with the
# bin folder once after what it held before.
expect_installed() {
  local entries path
  entries=$(entries_become "foldersweep $1")
  echo "    installed: $entries"
  [ "$entries" = "foldersweep $1" ] || fail "list of installed programs: $entries (reg: $(tail -n 2 "$work/reg.err" 2>/dev/null))"
  for f in bin/foldersweep.exe bin/foldersweep-preview.exe LICENSE.txt README.txt schedule-task.cmd; do
    [ -f "$pf/$f" ] || fail "no $f in Program Files\\foldersweep"
  done
  # The build's program, stripped as the ZIP's is: no debug sections.
  x86_64-w64-mingw32-strip --strip-unneeded -o "$work/stripped.exe" "$build/foldersweep.exe"
  cmp -s <(without_stamp "$work/stripped.exe") <(without_stamp "$pf/bin/foldersweep.exe") ||
    fail "the installed foldersweep.exe is not the build's, stripped"
  x86_64-w64-mingw32-objdump -h "$pf/bin/foldersweep-preview.exe" | grep -q '\.debug' &&
    fail "the installed foldersweep-preview.exe has debug sections"
  [ "$(event_source)" = "${bindir}foldersweep.exe" ] || fail "event source: $(event_source)"
  path=$(system_path)
  echo "    PATH: $path"
  [ "$(path_parts <<<"$path")" = "$(path_parts <<<"$path_before;$bindir")" ] ||
    fail "PATH: $path (before: $path_before)"
}
# expect_removed: no file, no entry, PATH as before, the prefix's files as
# before the first install.
expect_removed() {
  local left
  [ -e "$pf" ] && fail "left: $(cd "$pf" && find . | tr '\n' ' ')"
  left=$(entries_become "")
  [ -z "$left" ] || fail "still listed: $left"
  [ -z "$(event_source)" ] || fail "event source still registered: $(event_source)"
  [ "$(system_path | path_parts)" = "$(path_parts <<<"$path_before")" ] ||
    fail "PATH: $(system_path) (before: $path_before)"
  echo "    PATH after: $(system_path)"
  snapshot "$work/after"
  left=$(diff "$work/before" "$work/after" | grep '^[<>]')
  [ -z "$left" ] || fail "files differ from before the install: $left"
}
# run_job COMMAND...: the installed job on a small folder, clock pinned,
# started by wine as COMMAND.
run_job() {
  local job=$work/job rc
  rm -rf "$job" && mkdir -p "$job/data"
  printf '[Folder]\r\nFolderName=data\r\n[Period]\r\nPreservePeriod=7\r\n' >"$job/night.ini"
  touch -d '2024-02-20 10:00:00' "$job/data/old.txt"
  touch -d '2024-03-06 10:00:00' "$job/data/young.txt"
  (cd "$job" && timeout 60 env TZ=UTC NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
     faketime -f '2024-03-07 21:05:03' wine "$@" >"$work/stdout" 2>/dev/null)
  rc=$?
  [ "$rc" -eq 0 ] || fail "exit $rc: $(head -c 300 "$work/stdout")"
  [ "$(tr -d '\r' <"$job/night.log" 2>&1)" = "Start of night <3/7/2024 9:05:03 PM>
 -- Delete: old.txt
 -- DelCount: 1
End of   night <3/7/2024 9:05:03 PM>" ] || fail "night.log ($*): $(cat -A "$job/night.log" 2>&1)"
  [ "$(ls "$job/data")" = young.txt ] || fail "left ($*): $(ls "$job/data")"
}

begin_case "msiexec /i /qn: installed, listed, on PATH; foldersweep.exe found on PATH runs a job"
msiexec /i "$msi" /qn || fail "msiexec /i failed: $(tail -n 3 "$work/msiexec.log")"
expect_installed "$version"
# cmd takes PATH from the registry's system environment.
run_job cmd /c 'foldersweep.exe night.ini'
end_case

begin_case "msiexec /x /qn: no file, no PATH part, no entry left"
msiexec /x "$msi" /qn || fail "msiexec /x failed: $(tail -n 3 "$work/msiexec.log")"
expect_removed
end_case

begin_case "upgrade: 0.0.9, then $version over it, then $version rebuilt over that; a lower version refused; removed again"
msiexec /i "$old" /qn || fail "msiexec /i 0.0.9 failed: $(tail -n 3 "$work/msiexec.log")"
entries=$(entries_become "foldersweep 0.0.9")
[ "$entries" = "foldersweep 0.0.9" ] || fail "after 0.0.9: $entries"
msiexec /i "$msi" /qn || fail "msiexec /i $version failed: $(tail -n 3 "$work/msiexec.log")"
expect_installed "$version"
run_job 'C:\Program Files\foldersweep\bin\foldersweep.exe' night.ini
# A package rebuilt at the same version (a new product code) replaces the
# one installed rather than installing beside it.
rebuilt=$work/foldersweep-$version-rebuilt-x64.msi
bash "$src/dist/windows/make-msi.sh" "$version" "$build" "$rebuilt" >"$work/rebuilt.log" 2>&1 ||
  fail "could not rebuild the $version package: $(tail -n 3 "$work/rebuilt.log")"
msiexec /i "$rebuilt" /qn || fail "msiexec /i of the rebuilt $version failed: $(tail -n 3 "$work/msiexec.log")"
expect_installed "$version"
msiexec /i "$old" /qn && fail "0.0.9 installed over $version"
entries=$(entries_become "foldersweep $version")
[ "$entries" = "foldersweep $version" ] || fail "after the refused downgrade: $entries"
msiexec /x "$rebuilt" /qn || fail "msiexec /x failed: $(tail -n 3 "$work/msiexec.log")"
expect_removed
end_case

finish

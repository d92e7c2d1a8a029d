#!/usr/bin/env bash
# The RPM beside the .deb: its name, that it holds the same files with the
# same contents, that it requires the C library alone, that rpmlint finds
# no error; then it is unpacked with rpm2cpio, installed into a scratch
# root with rpm, the packaged job run there on the example settings, and
# erased again.
#
# usage: bash tests/install/rpm.sh <source-dir> <build-dir>
set -u
export LC_ALL=C

. "$(dirname "$0")/common.sh"
install_args rpm.sh "$@"
need_tools cpack rpmbuild rpm rpm2cpio cpio rpmlint dpkg-deb faketime
. "$(dirname "$0")/../lib/cases.sh"
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-rpm.XXXXXX")
trap 'cd /; rm -rf "$ROOT"' EXIT

# files_of DIR: every file below DIR but directories, with its mode.
files_of() { (cd "$1" && find . -mindepth 1 ! -type d -printf '%m %P\n' | sort -k2); }

begin_case "cpack RPM: foldersweep-0.1.0-1.<arch>.rpm, the .deb's files byte for byte"
for g in RPM DEB; do
  cpack --config "$BUILD/CPackConfig.cmake" -G $g -B "$ROOT/pkg" >"$ROOT/cpack-$g.log" 2>&1 ||
    fail "cpack -G $g: $(tail -n 5 "$ROOT/cpack-$g.log")"
done
rpm=$ROOT/pkg/foldersweep-0.1.0-1.$(uname -m).rpm
deb=$(ls "$ROOT"/pkg/foldersweep_0.1.0_*.deb 2>/dev/null)
if [ ! -f "$rpm" ] || [ ! -f "$deb" ]; then
  fail "packages: $(ls "$ROOT/pkg")"
else
  mkdir "$ROOT/from-rpm" "$ROOT/from-deb"
  (cd "$ROOT/from-rpm" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "rpm2cpio | cpio -idm failed"
  dpkg-deb -x "$deb" "$ROOT/from-deb"
  files_of "$ROOT/from-deb" >"$ROOT/deb.files"
  files_of "$ROOT/from-rpm" >"$ROOT/rpm.files"
  cmp -s "$ROOT/deb.files" "$ROOT/rpm.files" ||
    fail "files differ (deb <, rpm >): $(diff "$ROOT/deb.files" "$ROOT/rpm.files" | grep '^[<>]')"
  while read -r _ f; do
    cmp -s "$ROOT/from-deb/$f" "$ROOT/from-rpm/$f" || fail "$f differs between the packages"
  done <"$ROOT/deb.files"
  # The package owns its own folders only, none of the system's.
  rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | awk '$1 ~ /^d/ { print $2 }' >"$ROOT/dirs"
  [ "$(cat "$ROOT/dirs")" = "/usr/share/doc/foldersweep
/usr/share/doc/foldersweep/doc
/usr/share/doc/foldersweep/examples
/var/lib/foldersweep" ] || fail "owned folders: $(tr '\n' ' ' <"$ROOT/dirs")"
  # The scriptlets: reload, and on erase stop and disable the jobs' units
  # (their runs under the real manager: lifecycle.sh).
  rpm -qp --scripts "$rpm" >"$ROOT/scripts"
  for which in postinstall preuninstall postuninstall; do
    grep -q "^$which scriptlet" "$ROOT/scripts" || fail "no $which scriptlet: $(grep scriptlet "$ROOT/scripts")"
  done
  grep -q 'systemctl stop' "$ROOT/scripts" || fail "the preuninstall scriptlet stops nothing"
  [ "$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{LICENSE}' "$rpm")" = "foldersweep 0.1.0 1 MIT" ] ||
    fail "header: $(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{LICENSE}' "$rpm")"
fi
end_case

begin_case "Requires: the C library alone, and the scriptlets' shell"
if [ -f "$rpm" ]; then
  rpm -qpR "$rpm" >"$ROOT/requires"
  sed 's/^/    requires: /' "$ROOT/requires"
  grep -q '^libc\.so\.6' "$ROOT/requires" || fail "no libc.so.6"
  # The C library's own parts: libc.so.6, its loader, its hash style;
  # rpmlib() names features of the package format, not packages; /bin/sh
  # runs the scriptlets.
  others=$(grep -Ev '^((libc\.so\.6|ld-linux-x86-64\.so\.2)(\(.*\))?(\(64bit\))?|rtld\(GNU_HASH\)|rpmlib\(.*\) <= .*|/bin/sh)$' "$ROOT/requires")
  [ -z "$others" ] || fail "requires more: $others"
fi
end_case

# Warnings left are listed in doc/packaging.md, "Package".
begin_case "rpmlint: no errors"
if [ -f "$rpm" ]; then
  rpmlint -r "$SRC/dist/rpm/foldersweep.rpmlintrc" "$rpm" >"$ROOT/rpmlint" 2>&1
  sed 's/^/    rpmlint: /' "$ROOT/rpmlint"
  grep -q ' E: ' "$ROOT/rpmlint" && fail "rpmlint errors"
  grep -Eq '^ *[0-9]+ packages and [0-9]+ specfiles checked; 0 errors' "$ROOT/rpmlint" ||
    fail "no rpmlint summary of 0 errors"
fi
end_case

begin_case "rpm --root --nodeps -i: installed, the example job runs there, rpm -e leaves nothing"
sysroot=$ROOT/sysroot
mkdir "$sysroot"
# The scratch root has no shell for the scriptlets; lifecycle.sh runs them.
if [ -f "$rpm" ] && rpm --root "$sysroot" --nodeps --noscripts -i "$rpm" >"$ROOT/rpm-i.log" 2>&1; then
  [ "$(rpm --root "$sysroot" -q foldersweep)" = "foldersweep-0.1.0-1.$(uname -m)" ] ||
    fail "rpm -q: $(rpm --root "$sysroot" -q foldersweep 2>&1)"
  rpm --root "$sysroot" -V --nodeps foldersweep >"$ROOT/verify" 2>&1 || fail "rpm -V: $(cat "$ROOT/verify")"
  job=$ROOT/job
  mkdir -p "$job/logs"
  cp "$sysroot/usr/share/doc/foldersweep/examples/example.ini" "$job/"
  touch -d '2024-02-01 09:30' "$job/logs/app-old.log" "$job/logs/keep-forever.dat"
  touch -d '2024-03-05 09:30' "$job/logs/app-recent.log"
  (cd "$job" && timeout 10 env -i PATH="$PATH" TZ=UTC LC_ALL=C NO_FAKE_STAT=1 \
     faketime -f '2024-03-07 21:05:03' "$sysroot/usr/bin/foldersweep" example.ini >"$ROOT/out" 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] && [ ! -s "$ROOT/out" ] || fail "exit $rc, output $(cat "$ROOT/out")"
  [ "$(tr -d '\r' <"$job/example.log" 2>&1)" = "Start of example <3/7/24 9:05:03 pm>
 -- Delete: app-old.log
 -- DelCount: 1
End of   example <3/7/24 9:05:03 pm>" ] || fail "example.log: $(cat -A "$job/example.log" 2>&1)"
  [ "$(cd "$job/logs" && ls | tr '\n' ' ')" = "app-recent.log keep-forever.dat " ] ||
    fail "left: $(ls "$job/logs")"
  rpm --root "$sysroot" --noscripts -e foldersweep >"$ROOT/rpm-e.log" 2>&1 || fail "rpm -e: $(cat "$ROOT/rpm-e.log")"
  # The system's folders (/usr/bin, ...) stay: the package does not own them.
  left=$(cd "$sysroot" && find usr var -mindepth 1 \( ! -type d -o -path '*foldersweep*' \) ! -path 'var/lib/rpm*')
  [ -z "$left" ] || fail "left after rpm -e: $left"
else
  fail "rpm -i: $(cat "$ROOT/rpm-i.log" 2>/dev/null)"
fi
end_case

finish

#!/usr/bin/env bash
# Install and package checks of a built tree: the manual pages lint clean,
# `cmake --install` puts every file where GNUInstallDirs says, the .deb holds
# exactly the expected files (the jobs' folder and the maintainer scripts
# among them) with computed dependencies and passes lintian, its programs
# run a sample job from a scratch root, need no C library newer than 2.31
# and run the example job inside the build's Debian 11 root, and its
# systemd units verify against the scratch root.
#
# usage: bash tests/install/run.sh <source-dir> <build-dir>
set -u
export LC_ALL=C

. "$(dirname "$0")/common.sh"
install_args run.sh "$@"
# The packages carry the programs built in the Debian 11 root; without one
# they carry this machine's, which need a newer C library than the packages
# promise: the checks would fail on what they were never meant to judge.
linux_root=$(sed -n 's/^FOLDERSWEEP_LINUX_ROOT:PATH=//p' "$BUILD/CMakeCache.txt")
if [ -z "$linux_root" ]; then
  echo "SKIP: the build has no FOLDERSWEEP_LINUX_ROOT (the Debian 11 root of scripts/bullseye-root.sh, which scripts/test.sh configures)"
  exit 77
fi
need_tools mandoc lintian dpkg-deb dpkg-shlibdeps systemd-analyze cpack faketime file hardening-check objdump

ROOT=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-install.XXXXXX")
trap 'cd /; rm -rf "$ROOT"' EXIT

. "$(dirname "$0")/../lib/cases.sh"
# expect_lines WHAT FILE LINE...: FILE holds exactly these lines.
expect_lines() {
  local what=$1 f=$2
  shift 2
  printf '%s\n' "$@" >"$ROOT/expected"
  cmp -s "$ROOT/expected" "$f" ||
    fail "$what differ:"$'\n'"$(diff "$ROOT/expected" "$f" | sed -n '/^[<>]/p' | sed 's/^</missing:   /; s/^>/unexpected:/')"
}
files_below() { (cd "$1" && find . -mindepth 1 ! -type d -printf '%P\n' | sort); }

# ----------------------------------------------------------- manual pages

begin_case "manual pages: mandoc -T lint reports no warning"
for page in "$SRC"/doc/*.1; do
  out=$(mandoc -T lint -W warning "$page" 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] && [ -z "$out" ] || fail "$(basename "$page") (rc $rc): $out"
done
end_case

# ------------------------------------------------------------ cmake --install

# A prefix of its own shows that the unit names the program where it was
# installed, not where the build was configured for.
begin_case "cmake --install: GNUInstallDirs layout under the prefix given at install time"
stage=$ROOT/stage
DESTDIR=$stage cmake --install "$BUILD" --prefix /opt/fsw >"$ROOT/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -n 5 "$ROOT/install.log")"
files_below "$stage" >"$ROOT/files"
expect_lines "installed files" "$ROOT/files" \
  opt/fsw/bin/foldersweep \
  opt/fsw/bin/foldersweep-preview \
  opt/fsw/lib/systemd/system/foldersweep-failure@.service \
  opt/fsw/lib/systemd/system/foldersweep@.service \
  opt/fsw/lib/systemd/system/foldersweep@.timer \
  opt/fsw/share/doc/foldersweep/README.md \
  opt/fsw/share/doc/foldersweep/changelog.gz \
  opt/fsw/share/doc/foldersweep/copyright \
  opt/fsw/share/doc/foldersweep/doc/behaviour.md \
  opt/fsw/share/doc/foldersweep/doc/packaging.md \
  opt/fsw/share/doc/foldersweep/doc/safety.md \
  opt/fsw/share/doc/foldersweep/doc/scheduling.md \
  opt/fsw/share/doc/foldersweep/doc/windows.md \
  opt/fsw/share/doc/foldersweep/examples/example.ini \
  opt/fsw/share/doc/foldersweep/examples/foldersweep.cron \
  opt/fsw/share/doc/foldersweep/examples/foldersweep.rules.yml \
  opt/fsw/share/doc/foldersweep/examples/onfailure.conf \
  opt/fsw/share/doc/foldersweep/examples/schedule-task.cmd \
  opt/fsw/share/doc/foldersweep/examples/textfile.conf \
  opt/fsw/share/man/man1/foldersweep-preview.1.gz \
  opt/fsw/share/man/man1/foldersweep.1.gz
grep -x 'ExecStart=/opt/fsw/bin/foldersweep $FOLDERSWEEP_STRICT $FOLDERSWEEP_RECORD %i.ini' \
  "$stage/opt/fsw/lib/systemd/system/foldersweep@.service" >/dev/null ||
  fail "the service does not start /opt/fsw/bin/foldersweep: $(grep ExecStart "$stage"/opt/fsw/lib/systemd/system/foldersweep@.service)"
for page in "$stage"/opt/fsw/share/man/man1/*.gz; do
  out=$(gzip -dc "$page" | mandoc -T lint -W warning 2>&1) && [ -z "$out" ] ||
    fail "installed $(basename "$page"): $out"
done
end_case

# ------------------------------------------------------------------- .deb

begin_case "cpack DEB: name, control fields, dependencies, contents"
pkgdir=$ROOT/pkg
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$pkgdir" >"$ROOT/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 5 "$ROOT/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$pkgdir/foldersweep_0.1.0_${arch}.deb
if [ ! -f "$deb" ]; then
  fail "no $(basename "$deb"); got: $(ls "$pkgdir")"
else
  for field in Package:foldersweep Version:0.1.0 Architecture:"$arch" Section:utils Priority:optional; do
    got=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$got" = "${field#*:}" ] || fail "${field%%:*}: expected ${field#*:}, got $got"
  done
  # dpkg-shlibdeps computes them from the programs' own needs: libc alone,
  # the C++ runtime being linked in.
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ "$depends" == *"libc6 (>= "* && "$depends" != *"libstdc++"* ]] ||
    fail "Depends is not the computed libc6 version alone: $depends"
  maint=$(dpkg-deb -f "$deb" Maintainer)
  [[ "$maint" =~ ^"foldersweep maintainers <"[^@]+@([a-z0-9.-]+\.)?example\.org">"$ ]] ||
    fail "Maintainer: $maint"
  dpkg-deb -c "$deb" >"$ROOT/contents"
  awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$ROOT/contents" | sort >"$ROOT/files"
  expect_lines "package files" "$ROOT/files" \
    usr/bin/foldersweep \
    usr/bin/foldersweep-preview \
    usr/lib/systemd/system/foldersweep-failure@.service \
    usr/lib/systemd/system/foldersweep@.service \
    usr/lib/systemd/system/foldersweep@.timer \
    usr/share/doc/foldersweep/README.md \
    usr/share/doc/foldersweep/changelog.gz \
    usr/share/doc/foldersweep/copyright \
    usr/share/doc/foldersweep/doc/behaviour.md \
    usr/share/doc/foldersweep/doc/packaging.md \
    usr/share/doc/foldersweep/doc/safety.md \
    usr/share/doc/foldersweep/doc/scheduling.md \
    usr/share/doc/foldersweep/doc/windows.md \
    usr/share/doc/foldersweep/examples/example.ini \
    usr/share/doc/foldersweep/examples/foldersweep.cron \
    usr/share/doc/foldersweep/examples/foldersweep.rules.yml \
    usr/share/doc/foldersweep/examples/onfailure.conf \
    usr/share/doc/foldersweep/examples/schedule-task.cmd \
    usr/share/doc/foldersweep/examples/textfile.conf \
    usr/share/man/man1/foldersweep-preview.1.gz \
    usr/share/man/man1/foldersweep.1.gz
  awk '$2 != "root/root" { print "owner " $2 ": " $6 }
       $1 ~ /^-/ && $6 ~ /\/bin\// && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }
       $1 ~ /^-/ && $6 !~ /\/bin\// && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }
       $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }' "$ROOT/contents" >"$ROOT/bad"
  [ -s "$ROOT/bad" ] && fail "ownership or modes: $(cat "$ROOT/bad")"
  # The jobs' folder ships, so that settings can go in before any run.
  grep -Eq '^drwxr-xr-x root/root +0 [0-9-]+ [0-9:]+ \./var/lib/foldersweep/$' "$ROOT/contents" ||
    fail "no ./var/lib/foldersweep/ of mode 0755: $(grep var/lib "$ROOT/contents")"
  # The maintainer scripts, executable, as dpkg runs them.
  mkdir "$ROOT/control"
  dpkg-deb -e "$deb" "$ROOT/control"
  for script in postinst prerm postrm; do
    [ "$(stat -c %a "$ROOT/control/$script" 2>&1)" = 755 ] || fail "$script: $(stat -c %a "$ROOT/control/$script" 2>&1)"
    cmp -s "$SRC/dist/debian/$script" "$ROOT/control/$script" || fail "$script is not dist/debian/$script"
  done
fi
end_case

begin_case "licence: MIT text in LICENSE, the same in the package's copyright file"
[ "$(head -n 3 "$SRC/LICENSE")" = $'MIT License\n\nCopyright (c) 2026 the foldersweep authors' ] ||
  fail "LICENSE does not open with the MIT heading and copyright line"
grep -q '^Permission is hereby granted, free of charge' "$SRC/LICENSE" || fail "LICENSE lacks the MIT grant"
if [ -f "$deb" ]; then
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/foldersweep/copyright >"$ROOT/copyright"
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$ROOT/copyright" ||
    fail "copyright is not in the machine-readable format"
  grep -qx 'Copyright: 2026 the foldersweep authors' "$ROOT/copyright" || fail "copyright names no holder"
  [ "$(grep -c '^License: Expat$' "$ROOT/copyright")" -eq 2 ] || fail "copyright does not name Expat (MIT)"
  # The licence paragraph is the LICENSE text from its grant on.
  sed -n '/^License: Expat$/,$p' "$ROOT/copyright" | tail -n +2 | sed -n '/^ Permission/,$p' |
    sed 's/^ \.$//; s/^ //' >"$ROOT/copyright.text"
  sed -n '/^Permission/,$p' "$SRC/LICENSE" >"$ROOT/license.text"
  cmp -s "$ROOT/license.text" "$ROOT/copyright.text" ||
    fail "copyright's licence text differs from LICENSE: $(diff "$ROOT/license.text" "$ROOT/copyright.text" | head -5)"
fi
end_case

# Tags of the levels info and below are accepted; see doc/packaging.md, "Package".
begin_case "lintian: no error and no warning"
if [ -f "$deb" ]; then
  lintian --display-info --fail-on error,warning "$deb" >"$ROOT/lintian" 2>&1
  rc=$?
  grep -v 'running with root privileges' "$ROOT/lintian" | sed 's/^/    lintian: /'
  [ "$rc" -eq 0 ] || fail "lintian failed (rc $rc)"
  grep -E '^[EW]: ' "$ROOT/lintian" >/dev/null && fail "lintian errors or warnings"
else
  fail "no package"
fi
end_case

# ------------------------------------------------- the package, extracted

fsroot=$ROOT/root
[ -f "$deb" ] && dpkg -x "$deb" "$fsroot"

# Control-flow protection cannot show in the ELF notes here: the linker
# drops the IBT/SHSTK mark when any input lacks it, and the C library's
# start files carry none. The end-branch markers in the code show the flag.
begin_case "hardening-check: the packaged programs are PIE, fortified, stack-guarded, full RELRO"
for prog in foldersweep foldersweep-preview; do
  bin=$fsroot/usr/bin/$prog
  [ -f "$bin" ] || { fail "no $prog in the package"; continue; }
  hardening-check --nocfprotection "$bin" >"$ROOT/hardening" 2>&1 ||
    fail "$prog: $(grep -v ': yes' "$ROOT/hardening" | tr '\n' ' ')"
  for check in "Position Independent Executable" "Stack protected" \
               "Fortify Source functions" "Read-only relocations" "Immediate binding"; do
    grep -q "^ $check: yes" "$ROOT/hardening" || fail "$prog: $check: $(grep "$check" "$ROOT/hardening")"
  done
  if [ "$(uname -m)" = x86_64 ]; then
    objdump -d "$bin" | grep -q endbr64 || fail "$prog: no end-branch markers (-fcf-protection)"
  fi
done
grep -E 'hardening-no-(bindnow|fortify-functions|relro|pie)' "$ROOT/lintian" >/dev/null &&
  fail "lintian still notes: $(grep -E 'hardening-no-' "$ROOT/lintian" | tr '\n' ' ')"
end_case

begin_case "extracted package: programs run the example job"
job=$ROOT/job
mkdir -p "$job/logs/archive"
cp "$fsroot/usr/share/doc/foldersweep/examples/example.ini" "$job/" 2>/dev/null ||
  fail "no example.ini in the package"
printf 'x%.0s' $(seq 50) >"$job/logs/app-old.log"
touch -d '2024-02-01 09:30' "$job/logs/app-old.log" "$job/logs/keep-forever.dat" \
  "$job/logs/archive/inside.log" "$job/logs/.hidden"
touch -d '2024-02-27 09:30' "$job/logs/batch.tmp"
touch -d '2024-03-05 09:30' "$job/logs/app-recent.log"
runit() {  # PROGRAM OUT: in the job folder, frozen clock, clean environment
  (cd "$job" && timeout 10 env -i PATH="$PATH" TZ=UTC LC_ALL=C NO_FAKE_STAT=1 \
     faketime -f '2024-03-07 21:05:03' "$1" example.ini >"$2" 2>&1)
}
runit "$fsroot/usr/bin/foldersweep-preview" "$ROOT/preview.out"
rc=$?
[ "$rc" -eq 0 ] || fail "preview exit code $rc"
grep -qx $'Would delete: 2 (50 bytes)\r' "$ROOT/preview.out" ||
  fail "preview summary: $(tail -n 4 "$ROOT/preview.out" | tr -d '\r')"
[ -e "$job/logs/app-old.log" ] || fail "the preview deleted app-old.log"
runit "$fsroot/usr/bin/foldersweep" "$ROOT/job.out"
rc=$?
[ "$rc" -eq 0 ] || fail "job exit code $rc"
[ -s "$ROOT/job.out" ] && fail "job wrote to standard output: $(cat "$ROOT/job.out")"
{ head -n 1 "$job/example.log"; sed -n '2,3p' "$job/example.log" | sort; tail -n 2 "$job/example.log"; } \
  | tr -d '\r' >"$ROOT/log"
expect_lines "example.log (delete lines sorted)" "$ROOT/log" \
  "Start of example <3/7/24 9:05:03 pm>" " -- Delete: app-old.log" " -- Delete: batch.tmp" \
  " -- DelCount: 2" "End of   example <3/7/24 9:05:03 pm>"
[ "$(grep -c $'\r$' "$job/example.log")" -eq 5 ] || fail "example.log lines do not all end in CR LF"
files_below "$job/logs" >"$ROOT/left"
expect_lines "files left" "$ROOT/left" .hidden app-recent.log archive/inside.log keep-forever.dat
# Both programs state the package's version.
for prog in foldersweep foldersweep-preview; do
  got=$("$fsroot/usr/bin/$prog" --version)
  [ "$got" = "$prog $(dpkg-deb -f "$deb" Version)" ] || fail "$prog --version: $got"
done
end_case

# The C library symbols the packaged programs need, by version: the newest
# sets the oldest system they start on (doc/packaging.md).
begin_case "packaged programs: no C library symbol newer than GLIBC_2.31, no shared C++ runtime"
for prog in foldersweep foldersweep-preview; do
  bin=$fsroot/usr/bin/$prog
  [ -f "$bin" ] || { fail "no $prog in the package"; continue; }
  newest=$(objdump -T "$bin" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -uV | tail -n 1)
  echo "    $prog: newest $newest; $(objdump -T "$bin" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -uV | tr '\n' ' ')"
  [ -n "$newest" ] || fail "$prog: no GLIBC_ versions found"
  [ "$(printf '%s\n' "$newest" GLIBC_2.31 | sort -V | tail -n 1)" = GLIBC_2.31 ] ||
    fail "$prog needs $newest: $(objdump -T "$bin" | grep -E 'GLIBC_2\.(3[2-9]|[4-9][0-9])' | awk '{ print $NF }' | sort -u | tr '\n' ' ')"
  needed=$(objdump -p "$bin" | awk '$1 == "NEEDED" { print $2 }' | sort | tr '\n' ' ')
  [ "$needed" = "ld-linux-x86-64.so.2 libc.so.6 " ] || [ "$needed" = "libc.so.6 " ] ||
    fail "$prog needs more than the C library: $needed"
done
end_case

# The packaged programs inside a Debian 11 root, whose own C library (2.31)
# and clock pinning are the only ones there: the example job's log, byte for
# byte. The root is the one the build was configured with.
begin_case "Debian 11 root (C library 2.31): the packaged programs run the example job, byte-exact log"
d11=$ROOT/debian11
mkdir -p "$d11/bin" "$d11/job/logs"
cp "$fsroot/usr/bin/foldersweep" "$fsroot/usr/bin/foldersweep-preview" "$d11/bin/"
cp "$fsroot/usr/share/doc/foldersweep/examples/example.ini" "$d11/job/"
touch -d '2024-02-01 09:30' "$d11/job/logs/app-old.log" "$d11/job/logs/keep-forever.dat"
touch -d '2024-03-05 09:30' "$d11/job/logs/app-recent.log"
bash "$SRC/scripts/in-root.sh" "$linux_root" "$SRC" "$d11" sh -c '
  set -e
  /lib/x86_64-linux-gnu/libc.so.6 | head -n 1 >/out/libc
  cd /out/job
  env -i PATH=/usr/bin:/bin TZ=UTC LC_ALL=C NO_FAKE_STAT=1 faketime -f "2024-03-07 21:05:03" \
    /out/bin/foldersweep-preview example.ini >/out/preview.out 2>&1 || echo "preview exit $?" >>/out/preview.out
  env -i PATH=/usr/bin:/bin TZ=UTC LC_ALL=C NO_FAKE_STAT=1 faketime -f "2024-03-07 21:05:03" \
    /out/bin/foldersweep example.ini >/out/job.out 2>&1 || echo "job exit $?" >>/out/job.out
  ' >"$ROOT/d11.out" 2>&1 || fail "in-root.sh failed: $(cat "$ROOT/d11.out")"
echo "    $(cat "$d11/libc" 2>&1)"
grep -q 'release version 2\.31' "$d11/libc" || fail "the root's C library is not 2.31: $(cat "$d11/libc")"
grep -qx $'Would delete: 1 (0 bytes)\r' "$d11/preview.out" ||
  fail "preview: $(tr -d '\r' <"$d11/preview.out" | tail -n 4)"
[ -s "$d11/job.out" ] && fail "job output: $(cat "$d11/job.out")"
printf '%s\r\n' "Start of example <3/7/24 9:05:03 pm>" " -- Delete: app-old.log" " -- DelCount: 1" \
  "End of   example <3/7/24 9:05:03 pm>" >"$ROOT/d11.want"
cmp -s "$ROOT/d11.want" "$d11/job/example.log" ||
  fail "example.log: $(cat -A "$d11/job/example.log" 2>&1)"
[ "$(cd "$d11/job/logs" && ls | tr '\n' ' ')" = "app-recent.log keep-forever.dat " ] ||
  fail "left: $(ls "$d11/job/logs")"
end_case

begin_case "systemd-analyze verify: both units, instance night, against the extracted root"
unitdir=$fsroot/usr/lib/systemd/system
grep -x 'ExecStart=/usr/bin/foldersweep $FOLDERSWEEP_STRICT $FOLDERSWEEP_RECORD %i.ini' "$unitdir/foldersweep@.service" >/dev/null ||
  fail "ExecStart: $(grep ExecStart "$unitdir/foldersweep@.service")"
# The units' default dependencies are the system's own targets; the root
# holds only the package, so it borrows them from this machine.
targets=$(ls /usr/lib/systemd/system/*.target /lib/systemd/system/*.target 2>/dev/null | head -n 1)
if [ -z "$targets" ]; then
  fail "this machine has no systemd targets to verify against"
else
  cp -n /lib/systemd/system/*.target "$unitdir/" 2>/dev/null
  cp -n /usr/lib/systemd/system/*.target "$unitdir/" 2>/dev/null
  # The failure handler's shell is the system's.
  mkdir -p "$fsroot/bin"
  cp -L /bin/sh "$fsroot/bin/sh"
  # Documentation=man:foldersweep(1) is checked against the package's pages.
  if command -v man >/dev/null; then man_opt=(); else man_opt=(--man=no); fi
  out=$(MANPATH=$fsroot/usr/share/man systemd-analyze verify "${man_opt[@]}" --root="$fsroot" \
          foldersweep@night.service foldersweep@night.timer \
          'foldersweep-failure@foldersweep@night.service.service' 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] && [ -z "$out" ] || fail "verify (rc $rc): $out"
  # The check bites: without the program the service does not verify.
  mv "$fsroot/usr/bin/foldersweep" "$ROOT/moved"
  MANPATH=$fsroot/usr/share/man systemd-analyze verify "${man_opt[@]}" --root="$fsroot" \
      foldersweep@night.service >/dev/null 2>&1 &&
    fail "verify passed without /usr/bin/foldersweep"
  mv "$ROOT/moved" "$fsroot/usr/bin/foldersweep"
fi
end_case

# The sandbox's score as systemd rates it, 0 (tight) to 10 (open); the
# figure is printed so a change of the unit shows what it costs.
begin_case "systemd-analyze security --offline: overall exposure at most 2.0"
if [ -f "$unitdir/foldersweep@.service" ]; then
  (cd "$unitdir" && systemd-analyze security --offline=true --no-pager \
      foldersweep@.service) >"$ROOT/security" 2>&1
  exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9][0-9.]*\).*/\1/p' "$ROOT/security")
  echo "    exposure: ${exposure:-none}"
  if [ -z "$exposure" ]; then
    fail "no exposure level: $(tail -n 3 "$ROOT/security")"
  elif ! awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
    fail "exposure $exposure above 2.0: $(grep '✗' "$ROOT/security" | sed 's/  */ /g')"
  fi
  # The settings the unit promises: the system read-only, /tmp the real one.
  grep -qx 'ProtectSystem=full' "$unitdir/foldersweep@.service" || fail "ProtectSystem is not full"
  grep -q '^PrivateTmp=' "$unitdir/foldersweep@.service" && fail "the unit sets PrivateTmp"
  grep -q '^ReadWritePaths=' "$unitdir/foldersweep@.service" && fail "the unit needs a ReadWritePaths"
else
  fail "no service in the package"
fi
end_case

finish

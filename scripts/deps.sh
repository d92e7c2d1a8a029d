#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks.
# Usage: scripts/deps.sh [build|release|bench]   (build: only what building
# the job needs; release: what scripts/release.sh needs)
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
if [ "${1:-}" != build ]; then
  # The release packages: the Debian 11 root the Linux programs are built
  # in, the .deb's dependencies, the RPM, the Windows cross build, the MSI.
  command -v mmdebstrap >/dev/null || need+=(mmdebstrap)
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v file >/dev/null || need+=(file)
  command -v rpmbuild >/dev/null || need+=(rpm)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
  command -v wixl >/dev/null || need+=(wixl)
  command -v msibuild >/dev/null || need+=(msitools)
fi
if [ "${1:-}" != build ] && [ "${1:-}" != release ]; then
  [ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v faketime >/dev/null || need+=(faketime)
  command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ] || need+=(locales)
  [ -e /usr/share/zoneinfo/Europe/Berlin ] || need+=(tzdata)
  command -v pgrep >/dev/null || need+=(procps)
  # The install and package tests: manual-page lint, the .deb and its checks,
  # the systemd units' verification.
  command -v mandoc >/dev/null || need+=(mandoc)
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v lintian >/dev/null || need+=(lintian)
  command -v file >/dev/null || need+=(file)
  command -v systemd-analyze >/dev/null || need+=(systemd)
  # The RPM (rpmbuild, rpm2cpio, rpmlint), the MSI (wixl, and msibuild of
  # msitools for its PATH table), the Ansible role and its lint.
  command -v rpmbuild >/dev/null || need+=(rpm)
  command -v rpmlint >/dev/null || need+=(rpmlint)
  command -v cpio >/dev/null || need+=(cpio)
  command -v wixl >/dev/null || need+=(wixl)
  command -v msibuild >/dev/null || need+=(msitools)
  command -v ansible-playbook >/dev/null || need+=(ansible-core)
  command -v ansible-lint >/dev/null || need+=(ansible-lint)
  # The units under the real service manager: nsenter, unshare, findmnt.
  command -v nsenter >/dev/null || need+=(util-linux)
  # hardening-check: the packaged programs' PIE, RELRO, fortify, stack guard.
  command -v hardening-check >/dev/null || need+=(devscripts)
  # The Windows build: the cross compiler, and Wine to run it (its server
  # started through setpriv, so that permission bits bind as root).
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
  command -v wine >/dev/null || need+=(wine wine64)
  # Fault injection, sanitizers, fuzzing, hostile folders, memory checks.
  command -v python3 >/dev/null || need+=(python3)
  command -v clang++-14 >/dev/null || command -v clang++ >/dev/null || need+=(clang-14)
  ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
  command -v valgrind >/dev/null || need+=(valgrind)
  command -v chattr >/dev/null || need+=(e2fsprogs)
  command -v setpriv >/dev/null || need+=(util-linux)
  # Folders writable through an access ACL in the hostile-folder cases.
  command -v setfacl >/dev/null || need+=(acl)
  # The alert rules against the real engine (promtool), and the run record
  # scraped by a real node exporter's textfile collector.
  command -v promtool >/dev/null || need+=(prometheus)
  command -v prometheus-node-exporter >/dev/null || need+=(prometheus-node-exporter)
  # Media a user brings: an ext4 image made by debugfs (e2fsprogs, above),
  # a FUSE mount that reports the owners its daemon chooses.
  command -v bindfs >/dev/null || need+=(bindfs)
  command -v fusermount3 >/dev/null || need+=(fuse3)
  # A terminal emulator that draws the preview's output in 8-bit mode.
  [ -e /usr/lib/python3/dist-packages/pyte/__init__.py ] || need+=(python3-pyte)
fi
if [ "${1:-}" = bench ]; then
  command -v hyperfine >/dev/null || need+=(hyperfine)
  command -v /usr/bin/time >/dev/null || need+=(time)
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

[ "${1:-}" = build ] || [ "${1:-}" = release ] && exit 0

# Locales the end-to-end tests run under (their date and time conventions).
have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
for loc in en_US.UTF-8 de_DE.UTF-8 ja_JP.UTF-8; do
  short=$(echo "$loc" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  if ! grep -qx "$short" <<<"$have"; then
    localedef -i "${loc%%.*}" -f UTF-8 "$loc" >/dev/null 2>&1 || true
  fi
done

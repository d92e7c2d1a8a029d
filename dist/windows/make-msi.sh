#!/usr/bin/env bash
# Builds the Windows installer from a Windows build's two programs with
# wixl, then adds what wixl cannot express with msibuild: the Environment
# table that puts the bin folder on the system PATH (appended, and taken
# out again at removal), and the two actions that apply it; and the
# upgrade of an installed package of the same version (MajorUpgrade's
# AllowSameVersionUpgrades, which wixl leaves out: the upper version bound
# made inclusive), so that a rebuilt package replaces it rather than
# installing beside it.
#
# The programs go in stripped, as the ZIP's do: the build's own keep their
# debug sections for the tests' reports.
#
# usage: make-msi.sh VERSION BIN-DIR OUTPUT.msi [STRIP]
set -euo pipefail
version=$1 bindir=$2 out=$3 strip=${4:-x86_64-w64-mingw32-strip}
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# wixl takes the files' sources relative to the folder it runs in.
mkdir "$stage/bin"
cp "$bindir/foldersweep.exe" "$bindir/foldersweep-preview.exe" "$stage/bin/"
"$strip" --strip-unneeded "$stage/bin/foldersweep.exe" "$stage/bin/foldersweep-preview.exe"
cp "$here/../../LICENSE" "$here/README.txt" "$here/schedule-task.cmd" "$stage/"
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$here/foldersweep.wxs")
(cd "$stage" && wixl -a x64 -D Version="$version" -o out.msi "$here/foldersweep.wxs")
msibuild "$stage/out.msi" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[BINDIR]', 'Programs')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{$upgrade_code}', '$version', 513, 'WIX_UPGRADE_DETECTED')"
mv "$stage/out.msi" "$out"

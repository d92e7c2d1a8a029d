#!/usr/bin/env bash
# Builds the Windows installer from a Windows build's two programs with
# wixl, then adds what wixl cannot express with msibuild: the Environment
# table that puts the bin folder on the system PATH (appended, and taken
# out again at removal), and the two actions that apply it.
#
# usage: make-msi.sh VERSION BIN-DIR OUTPUT.msi
set -euo pipefail
version=$1 bindir=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/foldersweep-msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# wixl takes the files' sources relative to the folder it runs in.
mkdir "$stage/bin"
cp "$bindir/foldersweep.exe" "$bindir/foldersweep-preview.exe" "$stage/bin/"
cp "$here/../../LICENSE" "$here/README.txt" "$here/schedule-task.cmd" "$stage/"
(cd "$stage" && wixl -a x64 -D Version="$version" -o out.msi "$here/foldersweep.wxs")
msibuild "$stage/out.msi" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[BINDIR]', 'Programs')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
mv "$stage/out.msi" "$out"

#!/usr/bin/env bash
# Builds the job, seeds a scratch folder with aged files from the bundled
# example, runs the job there and shows what it left and what it logged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh build
# A build folder of its own, without the tests: the test build stays as
# scripts/test.sh left it.
build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDERSWEEP_TESTS=OFF >/dev/null
cmake --build "$build" --target foldersweep >/dev/null

work=$(mktemp -d /tmp/foldersweep-demo.XXXXXX)
mkdir -p "$work/logs/archive"
cp example/example.ini "$work/example.ini"
day() { date -d "$1 days ago" +%Y%m%d0930; }
touch -t "$(day 30)" "$work/logs/app-old.log" "$work/logs/report_0225.csv"
touch -t "$(day 9)" "$work/logs/batch.tmp"
touch -t "$(day 2)" "$work/logs/app-recent.log"
touch -t "$(day 40)" "$work/logs/keep-forever.dat" "$work/logs/archive/inside.log"
touch -t "$(day 40)" "$work/logs/.hidden"
touch -t "$(day 40)" "$work/logs/readonly.txt" && chmod a-w "$work/logs/readonly.txt"

echo "== settings ($work/example.ini)"
cat "$work/example.ini"
echo "== before"
ls -la "$work/logs"
(cd "$work" && "$root/$build/foldersweep" example.ini; echo "exit code: $?")
echo "== after"
ls -la "$work/logs"
echo "== example.log"
cat "$work/example.log"

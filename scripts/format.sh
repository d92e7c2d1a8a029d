#!/usr/bin/env bash
# Formats the tree's C++ files by .clang-format; `--check` only lists the
# files that would change and exits 1 if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cc' '*.h')
if [ "${1:-}" = --check ]; then
  bad=0
  for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || { echo "$f"; bad=1; }
  done
  exit "$bad"
fi
clang-format --style=file -i "${files[@]}"

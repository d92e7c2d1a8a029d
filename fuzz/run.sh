#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each one from its seed corpus.
#
#   bash fuzz/run.sh            each target for a few seconds (the test command)
#   bash fuzz/run.sh long       each target for 10 million executions or 30
#                               minutes, whichever comes first, one at a time
#   bash fuzz/run.sh long mask_fuzz     ... only the targets named
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_SECONDS (brief runs,
# default 5), FUZZ_RUNS and FUZZ_MAX_SECONDS (long runs). The corpus grown by
# a run stays in $FUZZ_BUILD_DIR/corpus/<target>; fuzz/corpus/ keeps the
# seeds only. A crash or property failure leaves its input in
# $FUZZ_BUILD_DIR/findings/ and makes the script fail. Each run's last
# statistics line goes to $FUZZ_BUILD_DIR/<target>.<mode>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${FUZZ_BUILD_DIR:-build-fuzz}
mode=${1:-brief}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings_fuzz list_split_fuzz integer_fuzz
  command_line_fuzz mask_fuzz time_text_fuzz)

compiler=$(command -v clang++-14 || command -v clang++)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$compiler" -DFOLDERSWEEP_FUZZ=ON \
  -DFOLDERSWEEP_TESTS=OFF >/dev/null
cmake --build "$build" -j2 -- "${targets[@]}" >/dev/null

mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
  work=$build/corpus/$t
  mkdir -p "$work"
  if [ "$mode" = long ]; then
    limits=(-runs="${FUZZ_RUNS:-10000000}" -max_total_time="${FUZZ_MAX_SECONDS:-1800}")
  else
    limits=(-max_total_time="${FUZZ_SECONDS:-5}")
  fi
  log=$build/$t.$mode.log
  if "$build/fuzz/$t" "${limits[@]}" -print_final_stats=1 \
       -artifact_prefix="$build/findings/$t-" "$work" "fuzz/corpus/$t" \
       >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
    secs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | grep -Eo '[0-9]+ second' | grep -Eo '[0-9]+')
    echo "fuzz $t: ok, $runs executions in ${secs}s, $cov"
  else
    echo "fuzz $t: FAILED (see $log and $build/findings/)"
    grep -E 'property failed|ERROR|SUMMARY' "$log" | head -5
    status=1
  fi
done
exit $status

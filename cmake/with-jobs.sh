#!/bin/sh
# Runs a build or test command with its parallelism appended: JOBS when set
# (JOBS=N for fewer, as scripts/test.sh takes it), else the cores there
# are. Read when the command runs, not when the build was configured, so a
# build folder moved to another machine or a busy hour still fits.
#
# usage: sh cmake/with-jobs.sh COMMAND [ARGUMENTS...]
exec "$@" -j"${JOBS:-$(nproc)}"

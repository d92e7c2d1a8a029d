"""The frame the Python scripts that test the real binary share.

The pinned clock and the stamp the job writes at it, file times either
side of it, the environment of a run (the fault-injection library
preloaded, which pins the clock; sanitizer findings given exit codes of
their own), and the tally of checks: one ok / not ok line each.
Import it as the shell scripts source cases.sh beside it.
"""
import os

CLOCK = 1709845503  # 2024-03-07 21:05:03 UTC
STAMP = b" <3/7/24 9:05:03 pm>"
OLD = 1577880000    # 2020-01-01 12:00:00 UTC
NEW = CLOCK - 3600

failures = 0
passed = 0


def ok(cond, what):
    global failures, passed
    if cond:
        passed += 1
        print("ok - " + what)
    else:
        failures += 1
        print("not ok - " + what)
    return cond


def run_env(lib, **extra):
    """The whole environment of a run of the job, with extra on top."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC",
           "LC_ALL": "C", "LD_PRELOAD": lib, "FAULT_CLOCK": str(CLOCK),
           "ASAN_OPTIONS": "verify_asan_link_order=0:exitcode=86",
           "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=87"}
    env.update(extra)
    return env

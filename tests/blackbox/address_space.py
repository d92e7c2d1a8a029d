#!/usr/bin/env python3
"""The job and the preview under a limit on their address space (ulimit -v),
from 2,000 KiB up in steps until well past the least that a whole run
needs. Memory may run out anywhere, from the first instruction of main on:
in reading the command line, the settings, in the sweep. Each
run must end with a complete run, the same as one without a limit, or with
exit 1: the out-of-memory failure report on standard output (the preview's
lines before it a beginning of its untouched output), or, where memory ran
out before the report could be made, one line on standard error; never by
a signal. Below some limit the dynamic loader itself cannot map the
program (exit 127, its own message): that is before main, and no limit
above the first run that reached main may end so.

usage: address_space.py <foldersweep> <libfault_inject.so>
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import cases  # noqa: E402
from cases import OLD, ok, run_env  # noqa: E402

FIRST_KIB, STEP_KIB = 2000, 16
# Complete runs in a row that end the climb, and the limit where it ends
# regardless.
COMPLETE_IN_A_ROW, LAST_KIB = 64, 64 * 1024
REPORT = re.compile(rb"EOutOfMemory\xe3\x81\x8c\xe3\x83\xa2\xe3\x82\xb8\xe3\x83\xa5\xe3\x83\xbc\xe3\x83\xab "
                    rb"foldersweep(-preview)? \xe3\x81\xae [0-9A-F]{8} .*\n.*\.\r\n$")
STAMP = re.compile(rb" <[0-9/: apm]+>")
LOADER = re.compile(rb"error while loading shared libraries|cannot allocate TLS|failed to map segment")


def seed(root):
    """A start folder with settings of every key and a target folder with
    old, young and kept files; made anew before each run."""
    shutil.rmtree(root, ignore_errors=True)
    start = os.path.join(root, "start")
    data = os.path.join(root, "data")
    os.makedirs(start)
    os.makedirs(data)
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=%s\nOffFile=keep*, *.ini\n[Period]\nPreservePeriod=7\n" % data)
    young = time.time() - 3600
    for i in range(30):
        for name, when in (("old%d.txt" % i, OLD), ("keep%d" % i, OLD), ("young%d" % i, young)):
            p = os.path.join(data, name)
            open(p, "w").close()
            os.utime(p, (when, when))
    return start, data


def run(program, lib, root, limit_kib, env):
    start, data = seed(root)

    def limit():
        if limit_kib:
            resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

    p = subprocess.run([program, "night"], cwd=start, env=env, preexec_fn=limit,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    log_path = os.path.join(start, "night.log")
    log = STAMP.sub(b" <stamp>", open(log_path, "rb").read()) if os.path.exists(log_path) else None
    return p.returncode, STAMP.sub(b" <stamp>", p.stdout), p.stderr, log, sorted(os.listdir(data))


def lines_of(text):
    return text.split(b"\r\n")


def climb(program, lib, root, env, name):
    """Runs `program` at each limit; returns nothing, tells each finding."""
    clean = run(program, lib, root, 0, env)
    ok(clean[0] == 0 and not clean[2], "%s: the run without a limit is complete" % name)
    known = set(lines_of(clean[3] or b"") + lines_of(clean[1]))
    last_word = os.path.basename(program).encode() + b": out of memory\n"
    outcomes = {"before main": 0, "complete": 0, "report": 0, "last word": 0}
    bad = []
    reached_main = None
    in_a_row = 0
    limit = FIRST_KIB
    while limit <= LAST_KIB and in_a_row < COMPLETE_IN_A_ROW:
        rc, out, err, log, left = run(program, lib, root, limit, env)
        kind = None
        if rc == 127 and LOADER.search(err) and not out and log is None:
            kind = "before main" if reached_main is None else None
        elif rc == 0:
            # The listing's order follows the inodes, which each new seed
            # hands out anew: the lines are compared as sets.
            if (sorted(lines_of(out)), err, sorted(lines_of(log or b"")), left) == (
                    sorted(lines_of(clean[1])), clean[2], sorted(lines_of(clean[3] or b"")),
                    clean[4]):
                kind = "complete"
        elif rc == 1:
            # Every line written is one of the untouched run's, nothing it
            # keeps is gone, and the failure is told once.
            lines_ok = all(l in known for l in lines_of(log or b"")[:-1])
            kept_ok = set(clean[4]) <= set(left)
            if not out and err == last_word and kept_ok and lines_ok:
                kind = "last word"
            elif REPORT.search(out) and kept_ok and lines_ok and (
                    not err or err.endswith(b": out of memory\n")):
                before = out[:REPORT.search(out).start()]
                if all(l in known for l in lines_of(before)):
                    kind = "report"
        if kind is None:
            bad.append((limit, rc, out[-200:], err[-200:]))
        else:
            outcomes[kind] += 1
            if kind != "before main" and reached_main is None:
                reached_main = limit
        in_a_row = in_a_row + 1 if kind == "complete" else 0
        limit += STEP_KIB
    ok(not bad, "%s: every limit from %d KiB to %d KiB ends in a complete run or exit 1, never a "
       "signal (%s)%s" % (name, FIRST_KIB, limit - STEP_KIB,
                          ", ".join("%s %d" % kv for kv in outcomes.items()),
                          "" if not bad else ": " + repr(bad[:3])))
    ok(outcomes["report"] > 0 and outcomes["complete"] >= COMPLETE_IN_A_ROW,
       "%s: the climb met the failure report and ended in complete runs" % name)


def main():
    binary, lib = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    preview = os.path.join(os.path.dirname(binary), "foldersweep-preview")
    # Nothing preloaded: a preloaded library changes what the loader maps,
    # and its own failures (ld.so's set-up of thread-local storage ends in
    # a segmentation fault at some limits) lie before main. So the clock
    # runs, and the stamps are left out of the comparison.
    env = {k: v for k, v in run_env(lib).items() if k != "LD_PRELOAD"}
    work = tempfile.mkdtemp(prefix="foldersweep-as.")
    try:
        climb(binary, lib, os.path.join(work, "job"), env, "job")
        if os.path.exists(preview):
            climb(preview, lib, os.path.join(work, "preview"), env, "preview")
        else:
            print("SKIP - the preview (no foldersweep-preview beside the job)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (cases.passed, cases.failures))
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())

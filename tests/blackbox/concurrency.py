#!/usr/bin/env python3
"""Concurrent runs, a full disk and kills, on the real binary.

- Two runs of the same job started together, PAIRS times: exactly one
  completes; the other cannot open the log that the first holds locked,
  leaves it untouched and ends with the report of a log that cannot be
  opened (code 103) and exit 1; the winner's log lists each deleted file
  once. The winner's first deletion waits (preload hook), so the two runs
  overlap every time.
- Two different jobs on the same folder at once, JOBS times: every expired
  file is deleted exactly once in total and counted by the job that deleted
  it.
- The log on a 16 KiB tmpfs: the disk-full report (code 101), exit 1, the
  files deleted before the failure stay deleted, every block written whole.
- SIGKILL at random moments of a 100,000-file run, KILLS times: the log is
  always whole 128-byte blocks of the run's text, and nothing outside the
  expected set is gone.

usage: concurrency.py <foldersweep> <libfault_inject.so> [PAIRS JOBS KILLS]
(the test command runs 5 3 5; scripts/long-checks.sh runs 50 10 30)
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import cases  # noqa: E402
from cases import NEW, OLD, STAMP, ok, run_env  # noqa: E402
REPORT = ("%sがモジュール %s の [0-9A-F]{8} で発生しました。\n%s\r\n")

def seed(folder, names, when=OLD):
    os.makedirs(folder, exist_ok=True)
    for n in names:
        p = os.path.join(folder, n)
        with open(p, "wb"):
            pass
        os.utime(p, (when, when))


def settings(start, job, folder):
    with open(os.path.join(start, job + ".ini"), "w") as f:
        f.write("[Folder]\nFolderName=%s\n" % folder)


def report_re(binary, kind, message):
    return re.compile((REPORT % (kind, re.escape(os.path.basename(binary)), re.escape(message))).encode())


def lines(log):
    assert log.endswith(b"\r\n")
    return log[:-2].split(b"\r\n")


def same_job_pairs(binary, lib, root, pairs):
    start = os.path.join(root, "pairs")
    t = os.path.join(start, "t")
    os.makedirs(start)
    settings(start, "night", "t")
    lost = report_re(binary, "EInOutError", "I/O エラー (103).")
    names = ["old%03d" % i for i in range(200)]
    good = 0
    for i in range(pairs):
        seed(t, names)
        procs = [subprocess.Popen([binary, "night"], cwd=start, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=run_env(lib, FAULT_DELAY="300"))
                 for _ in range(2)]
        res = [p.communicate(timeout=60) + (p.returncode,) for p in procs]
        winners = [r for r in res if r[2] == 0 and r[0] == b"" and r[1] == b""]
        losers = [r for r in res if r[2] == 1 and lost.match(r[0])
                  and r[1] == b"foldersweep: night: night.log is held by another run\n"]
        log = open(os.path.join(start, "night.log"), "rb").read()
        ls = lines(log)
        deleted = [l[12:] for l in ls if l.startswith(b" -- Delete: ")]
        fine = (len(winners) == 1 and len(losers) == 1 and os.listdir(t) == []
                and ls[0] == b"Start of night" + STAMP and ls[-1] == b"End of   night" + STAMP
                and ls[-2] == b" -- DelCount: 200" and sorted(deleted) == sorted(n.encode() for n in names))
        good += fine
        if not fine:
            ok(False, "same job twice at once, round %d: %r" % (i + 1, [(r[2], r[0][:200], r[1][:300]) for r in res]))
    ok(good == pairs, "same job twice at once, %d rounds: one completes, the other reports the held log (103), the log is the winner's, each file once" % pairs)
    return pairs * 2


def two_jobs(binary, lib, root, rounds):
    start = os.path.join(root, "jobs")
    t = os.path.join(start, "t")
    os.makedirs(start)
    settings(start, "alpha", "t")
    settings(start, "beta", "t")
    names = ["f%05d" % i for i in range(20000)]
    good = 0
    for i in range(rounds):
        seed(t, names)
        procs = {job: subprocess.Popen([binary, job], cwd=start, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=run_env(lib))
                 for job in ("alpha", "beta")}
        res = {job: p.communicate(timeout=120) + (p.returncode,) for job, p in procs.items()}
        per = {}
        fine = all(r == (b"", b"", 0) for r in res.values())
        for job in res:
            ls = lines(open(os.path.join(start, job + ".log"), "rb").read())
            dels = [l[12:].decode() for l in ls if l.startswith(b" -- Delete: ")]
            fine &= ls[-2] == b" -- DelCount: %d" % len(dels)
            per[job] = dels
        both = per["alpha"] + per["beta"]
        fine &= sorted(both) == names and os.listdir(t) == []
        good += fine
        if not fine:
            ok(False, "two jobs on one folder, round %d: %r, %d + %d deletions" % (i + 1, res, len(per["alpha"]), len(per["beta"])))
        else:
            print("# round %d: alpha deleted %d, beta %d" % (i + 1, len(per["alpha"]), len(per["beta"])))
    ok(good == rounds, "two jobs on one folder, %d rounds of 20,000 expired files: each deleted exactly once, counted by the job that deleted it" % rounds)
    return rounds * 2


def disk_full(binary, lib, root):
    start = os.path.join(root, "full")
    os.makedirs(start)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", start]).returncode != 0:
        print("# SKIP disk full: tmpfs cannot be mounted")
        return
    try:
        t = os.path.join(root, "full-target")
        names = ["a_file_with_a_name_long_enough_to_fill_a_log_%05d" % i for i in range(2000)]
        seed(t, names)
        settings(start, "night", t)
        p = subprocess.run([binary, "night"], cwd=start, env=run_env(lib),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        log = open(os.path.join(start, "night.log"), "rb").read()
        gone = set(names) - set(os.listdir(t))
        ok(p.returncode == 1 and report_re(binary, "EInOutError", "ディスクがいっぱいです.").match(p.stdout)
           and p.stderr == b"foldersweep: night: cannot write night.log: No space left on device\n",
           "disk full: the report with code 101 and exit 1, the cause on stderr (exit %r, %r)"
           % (p.returncode, p.stderr[:200]))
        why = check_cut_log(log, gone, len(names)) if log else "empty log"
        ok(why is None, "disk full: the log is whole 128-byte blocks of delete lines of files really gone (%d bytes) %s" % (len(log), why or ""))
        logged = [l[12:].decode() for l in log.split(b"\r\n") if l.startswith(b" -- Delete: ") and l[12:].decode() in gone]
        ok(len(gone) >= len(logged) and len(gone) > 0 and set(logged) <= gone,
           "disk full: %d files deleted before the failure stay deleted, %d of them logged" % (len(gone), len(logged)))
    finally:
        subprocess.run(["umount", start])


def check_cut_log(log, gone, expired):
    """None when the log is whole 128-byte blocks of the run's text: the
    start line, delete lines of files really gone, perhaps the count line,
    and a last line cut at the block's end; else why not."""
    if len(log) % 128 != 0:
        return "not whole blocks"
    start = b"Start of night" + STAMP
    tail = (b" -- DelCount: %d" % expired, b"End of   night" + STAMP)
    parts = log.split(b"\r\n")
    for j, l in enumerate(parts):
        last = j == len(parts) - 1
        if last and l.endswith(b"\r"):
            l = l[:-1]  # the block ended between CR and LF
        if j == 0:
            good = start.startswith(l) if last else l == start
        elif l.startswith(b" -- Delete: ") and l[12:].decode() in gone:
            good = True
        elif l in tail:
            good = True
        elif not last:
            good = l in tail
        else:
            good = any(x.startswith(l) for x in tail) or any(
                (" -- Delete: " + g).encode().startswith(l) for g in gone)
        if not good:
            return "line %d: %r" % (j, l[:80])
    return None


def kills(binary, lib, root, count):
    start = os.path.join(root, "kill")
    t = os.path.join(start, "t")
    os.makedirs(start)
    settings(start, "night", "t")
    names = ["k%06d" % i for i in range(100000)]
    expired = {n for i, n in enumerate(names) if i % 10 != 0}
    seed(t, sorted(expired))
    seed(t, sorted(set(names) - expired), NEW)
    # How long an uninterrupted run takes, to spread the kills over it.
    began = time.time()
    subprocess.run([binary, "night"], cwd=start, env=run_env(lib), stdout=subprocess.DEVNULL)
    span = time.time() - began
    clean_log = open(os.path.join(start, "night.log"), "rb").read()
    ok(set(names) - set(os.listdir(t)) == expired, "kill: the uninterrupted 100,000-file run deletes the expired files (%.2fs)" % span)
    rng = random.Random(4)
    previous = clean_log
    good = 0
    for i in range(count):
        seed(t, sorted(expired - set(os.listdir(t))))
        p = subprocess.Popen([binary, "night"], cwd=start, env=run_env(lib),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(rng.uniform(0, span))
        p.send_signal(signal.SIGKILL)
        p.wait()
        log = open(os.path.join(start, "night.log"), "rb").read()
        left = set(os.listdir(t))
        gone = set(names) - left
        complete = log == clean_log or (log.endswith(b"End of   night" + STAMP + b"\r\n")
                                        and len(log) == len(clean_log))
        # Killed before it emptied the log: the previous run's log, untouched.
        kept_old = log == previous
        why = None if complete or kept_old else check_cut_log(log, gone, len(expired))
        previous = log
        if not gone <= expired:
            why = "wrongly gone: %r" % sorted(gone - expired)[:5]
        fine = why is None
        good += fine
        if not fine:
            ok(False, "kill %d: %d bytes of log, %d files gone: %s" % (i + 1, len(log), len(gone), why))
        else:
            print("# kill %d: %d bytes of log (%d blocks), %d files gone, exit %d" % (i + 1, len(log), len(log) // 128, len(gone), p.returncode))
    ok(good == count, "kill: %d SIGKILLs at random moments: the log is whole blocks of the run's text, nothing outside the expected set gone" % count)
    return count


def main():
    if os.geteuid() != 0:
        print("SKIP - needs root (a tmpfs mount)")
        return 0
    binary, lib = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pairs, rounds, nkills = (int(x) for x in (sys.argv[3:6] if len(sys.argv) > 5 else (5, 3, 5)))
    root = tempfile.mkdtemp(prefix="foldersweep-conc.")
    try:
        runs = same_job_pairs(binary, lib, root, pairs)
        runs += two_jobs(binary, lib, root, rounds)
        disk_full(binary, lib, root)
        killed = kills(binary, lib, root, nkills)
    finally:
        subprocess.run(["umount", os.path.join(root, "full")], stderr=subprocess.DEVNULL)
        shutil.rmtree(root, ignore_errors=True)
    print("concurrent runs: %d, kills: %d; %d passed, %d failed" % (runs, killed, cases.passed, cases.failures))
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())

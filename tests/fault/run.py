#!/usr/bin/env python3
"""Every system call of a real run failed in turn.

For each representative run (early exits, sweeps with and without masks
over the target folder, a settings file with every key) and each kind of
call and errno, the run is repeated with the 1st, 2nd, 3rd... call of that
kind failing, until a run no longer reaches the failing call. Each faulted
run is checked against the untouched run:

- exit code 0 or 1; a failed run prints one failure report and nothing else;
  on standard error only the untouched run's notices, those a fault can
  bring about (an early exit, a failed deletion) and, on a failure, the
  line naming it (sanitizer findings land there too, and fail the run);
- every log line is a line of the untouched run (or one cut where a lost
  128-byte block cut it), and the end line closes the log whenever the log
  could still be written;
- no file is gone that the untouched run keeps, and a count line counts
  exactly the files gone;
- an EINTR on a call that can return it is retried: the run is the
  untouched one, byte for byte;
- a refused deletion or folder entry is no failure.

usage: run.py <foldersweep> <libfault_inject.so> [--quiet]
"""
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from cases import NEW, OLD, run_env  # noqa: E402

# Kinds of call, the errnos each is failed with, and whether the kind is a
# slow call that EINTR can interrupt.
KINDS = [
    ("open", ["EIO", "ENOSPC", "EACCES", "EINTR"]),
    ("opendir", ["EIO", "EACCES"]),
    ("read", ["EIO", "EINTR"]),
    ("write", ["EIO", "ENOSPC", "EINTR"]),
    ("close", ["EIO", "ENOSPC", "EINTR"]),
    ("stat", ["EIO", "EACCES"]),
    ("flock", ["ENOLCK", "EINTR"]),
    ("ftruncate", ["EIO", "EINTR"]),
    ("futimens", ["EIO"]),
    ("fcntl", ["EIO", "EINVAL", "EAGAIN"]),
    ("readdir", ["EIO"]),
    ("readlink", ["EIO", "EACCES"]),
    ("chdir", ["EIO", "EACCES"]),
    ("unlink", ["EIO", "EACCES"]),
    ("clock", ["EINVAL"]),
]
SLOW = {"open", "read", "write", "close", "flock", "ftruncate"}

REPORT = re.compile(
    r"^(EInOutError|EFOpenError|EConvertError|EOutOfMemory)がモジュール "
    r"\S+ の [0-9A-F]{8} で発生しました。\n[^\n]+\r\n$".encode())


def touch(path, when, data=b"x"):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when, when))


def settings(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.utime(path, (NEW, NEW))


def sweep_folder(start, masks):
    t = os.path.join(start, "t")
    os.makedirs(os.path.join(t, "sub"))
    for name in ["a.dat", "b.log", "c with blank", "keep1.dat", "keep2.dat",
                 "x.txt", "z.ini"]:
        touch(os.path.join(t, name), OLD)
    touch(os.path.join(t, "new.dat"), NEW)
    touch(os.path.join(t, ".hidden"), OLD)
    touch(os.path.join(t, "ro.dat"), OLD)
    os.chmod(os.path.join(t, "ro.dat"), 0o444)
    touch(os.path.join(t, "sub", "x.txt"), OLD)
    touch(os.path.join(t, "sub", "inner.dat"), OLD)
    os.symlink("a.dat", os.path.join(t, "link"))
    os.utime(os.path.join(t, "sub"), (OLD, OLD))


def scenario_no_settings(start):
    pass


def scenario_empty_folder(start):
    settings(os.path.join(start, "night.ini"), "[Folder]\nFolderName=\n")


def scenario_missing_folder(start):
    settings(os.path.join(start, "night.ini"),
             "[Folder]\nFolderName=no such folder\n")


def scenario_every_key(start):
    settings(os.path.join(start, "night.ini"),
             "; every key\r\n[Folder]\r\nFolderName=t\r\n"
             "OffFile=keep*, *.INI, \"c with blank\", sub/*.txt\r\n"
             "[Period]\r\nPreservePeriod=$7\r\n")
    sweep_folder(start, True)


def scenario_own_listing(start):
    # Masks only for a subfolder: the sweep lists the folder itself.
    settings(os.path.join(start, "night.ini"),
             "[Folder]\nFolderName=t\nOffFile=sub/*.txt\n[Period]\nPreservePeriod=-7\n")
    sweep_folder(start, False)


def scenario_through_links(start):
    # The walk into the folder reads links, and one of them is a parent
    # step (the copies of a scenario's tree move, so both links are
    # relative).
    settings(os.path.join(start, "night.ini"),
             "[Folder]\nFolderName=via/up/t\nOffFile=keep*\n")
    sweep_folder(start, True)
    os.makedirs(os.path.join(start, "real", "down"))
    os.symlink("real/down", os.path.join(start, "via"))
    os.symlink("..", os.path.join(start, "real", "down", "up"))
    os.rename(os.path.join(start, "t"), os.path.join(start, "real", "t"))


SCENARIOS = [
    ("settings file missing", scenario_no_settings),
    ("empty FolderName", scenario_empty_folder),
    ("target folder missing", scenario_missing_folder),
    ("sweep with masks, every key", scenario_every_key),
    ("sweep listing the folder itself", scenario_own_listing),
    ("sweep of a folder reached through links", scenario_through_links),
]


def tree(root):
    out = {}
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            p = os.path.join(dirpath, name)
            rel = os.path.relpath(p, root)
            st = os.lstat(p)
            out[rel] = (st.st_mode, st.st_mtime_ns if not os.path.isdir(p) else 0)
    return out


class Runner:
    def __init__(self, binary, lib, work):
        self.binary = binary
        self.lib = lib
        self.work = work
        self.serial = 0

    def run(self, template, kind=None, n=0, err=0):
        self.serial += 1
        case = os.path.join(self.work, "run%d" % self.serial)
        shutil.copytree(template, case, symlinks=True)
        start = os.path.join(case, "start")
        report = os.path.join(case, "fault.txt")
        env = run_env(self.lib, FAULT_REPORT=report)
        if kind:
            env.update(FAULT_CALL=kind, FAULT_N=str(n), FAULT_ERRNO=str(err))
        try:
            p = subprocess.run([self.binary, "night"], cwd=start, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=20)
            rc, out, errout = p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired:
            rc, out, errout = "hang", b"", b""
        log_path = os.path.join(start, "night.log")
        log = open(log_path, "rb").read() if os.path.exists(log_path) else None
        hit = None
        if os.path.exists(report):
            for line in open(report, encoding="utf-8", errors="replace"):
                if line.startswith("hit "):
                    hit = line.rstrip("\n")
            os.unlink(report)
        if os.path.exists(log_path):
            os.unlink(log_path)
        t = tree(case)
        shutil.rmtree(case)
        return dict(rc=rc, out=out, err=errout, log=log, hit=hit, tree=t)


def lines_of(log):
    """(line, end offset, has line end) for each line of the log."""
    result, pos = [], 0
    while pos < len(log):
        end = log.find(b"\r\n", pos)
        if end < 0:
            result.append((log[pos:], len(log), False))
            break
        result.append((log[pos:end], end, True))
        pos = end + 2
    return result


def same_run(a, b):
    """The same outcome; delete lines may come in another order, since the
    listing order follows inode numbers, which each copy gets anew."""
    def norm(log):
        return None if log is None else sorted(l for l, _, _ in lines_of(log))
    return (a["rc"], a["out"], norm(a["log"])) == (b["rc"], b["out"], norm(b["log"]))


def folder_name(start):
    """The FolderName of the scenario's settings, as its log would name it."""
    path = os.path.join(start, "night.ini")
    if os.path.exists(path):
        for line in open(path, "rb").read().splitlines():
            if line.startswith(b"FolderName="):
                return line[len(b"FolderName="):].strip()
    return b"t"


def mask_stamp(line):
    return re.sub(rb"<[^>]*>$", b"<>", line)


NOTICE = re.compile(rb"\Afoldersweep: night: [^\n]* not entered: [^\n]+\n\Z")
# The notices a fault can bring about in a run that otherwise ends as
# usual: an early exit it caused, a deletion it made fail.
FAULT_NOTICES = [re.compile(p) for p in (
    rb"foldersweep: night: [^\n]* not entered: [^\n]+",
    rb"foldersweep: night: folder [^\n]* not found: nothing swept",
    rb"foldersweep: night: settings file [^\n]*night\.ini not found: nothing swept",
    rb"foldersweep: night: no FolderName in \[Folder\] of night\.ini: nothing swept",
    rb"foldersweep: night: cannot delete [^\n]+: [^\n]+",
    rb"foldersweep: night: and [0-9]+ more deletions failed",
)]
# The line beside a failure report: what failed, the file and why.
FAILURE_LINE = re.compile(
    rb"foldersweep: night: (cannot (write|read|close) night\.(log|ini): [^\n]+"
    rb"|night\.log is held by another run"
    rb"|night\.ini is open for writing by another process"
    rb"|cannot list [^\n]* for the masks \(error [0-9]+\): nothing deleted"
    rb"|the listing of the folder broke off \(error [0-9]+\)[^\n]*"
    rb"|the last-write time of [^\n]* is no date"
    rb"|out of memory)")


def stderr_problems(clean, got):
    """Each line of standard error is one of the untouched run's, a notice a
    fault can cause, or, after a failure, the line that names it."""
    problems = []
    if got["err"] and not got["err"].endswith(b"\n"):
        problems.append("standard error does not end a line: %r" % got["err"][-100:])
    clean_lines = set(clean["err"].splitlines())
    failure_lines = 0
    for line in got["err"].splitlines():
        if line in clean_lines or any(p.fullmatch(line) for p in FAULT_NOTICES):
            continue
        if FAILURE_LINE.fullmatch(line):
            failure_lines += 1
            if got["rc"] != 1:
                problems.append("a failure line without a failure: %r" % line)
            continue
        problems.append("standard error: %r" % line[:300])
    return problems, failure_lines


def check(clean, got, kind, err):
    problems = []
    if got["rc"] not in (0, 1):
        return ["exit code %r (crash, hang or sanitizer)" % (got["rc"],)]
    # Standard error holds the untouched run's notices and those a fault
    # can cause; a target folder that a failed step of the walk kept the
    # run out of is swept by nothing.
    err_problems, failure_lines = stderr_problems(clean, got)
    problems += err_problems
    if NOTICE.match(got["err"]) and got["log"] and (
            b" -- Delete: " in got["log"] or b" -- DelCount: " in got["log"]):
        problems.append("a sweep after the notice %r" % got["err"][:300])
    hit = got["hit"] or ""
    stdout_hit = kind == "write" and not hit.endswith("night.log")
    # A write to standard error that the fault hit loses the line, no more.
    if got["rc"] == 1 and failure_lines == 0 and not stdout_hit:
        problems.append("a failure without the line that names it: %r" % got["err"][:300])
    if got["rc"] == 0 and got["out"]:
        problems.append("exit 0 with output %r" % got["out"][:200])
    if got["rc"] == 1 and not stdout_hit and not REPORT.match(got["out"]):
        problems.append("exit 1 without one failure report: %r" % got["out"][:300])

    if err == "EINTR" and kind in SLOW:
        if not same_run(got, clean):
            problems.append("EINTR not retried: exit %r, %r, log %r" % (got["rc"], got["out"][:300], got["log"]))
        return problems
    if kind in ("unlink", "chdir", "readlink") and got["rc"] != 0:
        problems.append("a refused %s failed the run" % kind)

    gone = set(clean["before"]) - set(got["tree"])
    clean_gone = set(clean["before"]) - set(clean["tree"])
    if not gone <= clean_gone:
        problems.append("wrongly deleted: %s" % sorted(gone - clean_gone))
    for path, meta in got["tree"].items():
        if path in clean["before"] and clean["before"][path] != meta and not os.path.basename(path) == "":
            if not path.startswith("start/night.log"):
                problems.append("changed: %s" % path)

    log = got["log"]
    if log is None or log == b"":
        if got["rc"] != 1:
            problems.append("no log, yet exit code %r" % got["rc"])
        return problems
    fix = mask_stamp if kind == "clock" else (lambda l: l)
    known = {fix(l) for l, _, _ in lines_of(clean["log"])}
    # A settings file whose existence test fails is missing; a folder that
    # cannot be entered is missing: early exits, not failures.
    known |= {b" -- NotFound Ini-File (night.ini)",
              b" -- NotFound Target-Folder (%s)" % clean["folder"]}
    entries = lines_of(log)
    deletes = set()
    for i, (line, end, has_end) in enumerate(entries):
        if line.startswith(b" -- DelCount: "):
            count = int(line[14:])
            if count != len(gone):
                problems.append("count line %d, %d files gone" % (count, len(gone)))
            continue
        if fix(line) in known:
            if line.startswith(b" -- Delete: "):
                deletes.add(line[12:])
            continue
        # A line cut where a lost block cut it: a known line's beginning
        # that ends at a block boundary.
        if any(k.startswith(fix(line)) for k in known) and (end % 128 == 0 or not has_end):
            continue
        problems.append("unknown log line %r" % line)
    gone_names = {os.path.basename(g).encode() for g in gone}
    if not deletes <= gone_names:
        problems.append("delete lines for files not gone: %r" % (deletes - gone_names))
    last = entries[-1][0]
    end_line = lines_of(clean["log"])[-1][0]
    if kind not in ("write", "close") and fix(last) != fix(end_line):
        problems.append("log does not end with the end line: %r" % last)
    if fix(last) == fix(end_line) and kind != "write" and deletes != gone_names:
        problems.append("files gone without delete lines: %r" % (gone_names - deletes))
    return problems


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quiet = "--quiet" in sys.argv
    binary, lib = os.path.abspath(args[0]), os.path.abspath(args[1])
    work = tempfile.mkdtemp(prefix="foldersweep-fault.")
    runner = Runner(binary, lib, work)
    total = failures = 0
    outcomes = {}
    try:
        for title, build in SCENARIOS:
            template = os.path.join(work, "template")
            os.makedirs(os.path.join(template, "start"))
            build(os.path.join(template, "start"))
            clean = runner.run(template)
            clean["before"] = tree(template)
            clean["folder"] = folder_name(os.path.join(template, "start"))
            if clean["rc"] != 0 or clean["out"] or stderr_problems(clean, clean)[1]:
                print("not ok - %s: untouched run failed: %r" % (title, clean))
                failures += 1
                shutil.rmtree(template)
                continue
            for kind, errnos in KINDS:
                for name in errnos:
                    err = getattr(errno, name)
                    n = 1
                    while True:
                        got = runner.run(template, kind, n, err)
                        if got["hit"] is None:
                            # No call left to fail: the run is the untouched one.
                            if not same_run(got, clean):
                                print("not ok - %s: %s beyond the last call changed the run: exit %r, %r %r" % (title, kind, got["rc"], got["out"][:200], got["err"][:600]))
                                failures += 1
                            break
                        total += 1
                        problems = check(clean, got, kind, name)
                        key = (kind, name, got["rc"])
                        outcomes[key] = outcomes.get(key, 0) + 1
                        if problems:
                            failures += 1
                            print("not ok - %s: %s #%d %s (%s)" % (title, kind, n, name, got["hit"]))
                            for p in problems:
                                print("    " + p)
                        elif not quiet:
                            print("ok - %s: %s #%d %s -> exit %d" % (title, kind, n, name, got["rc"]))
                        n += 1
                        if n > 500:
                            print("not ok - %s: %s never stops being reached" % (title, kind))
                            failures += 1
                            break
            shutil.rmtree(template)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("faults injected: %d, failed checks: %d" % (total, failures))
    by_kind = {}
    for (kind, name, rc), count in sorted(outcomes.items()):
        by_kind.setdefault("%s %s" % (kind, name), []).append("exit %s: %d" % (rc, count))
    for k, v in by_kind.items():
        print("  %-18s %s" % (k, ", ".join(v)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

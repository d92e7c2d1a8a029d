#!/usr/bin/env python3
"""The Linux build and the Windows build over the same random scenarios.

Each case lays the same files (names of ASCII letters in both cases, of the
code page's own letters, of characters it cannot spell; ages around the
cutoff; read-only and dot files; a subfolder) and the same settings (random
masks, some with a folder part, a random period) in two twin folders. The
Linux build runs once per case; the Windows build runs every case from one
batch file under one Wine start. Both under the same pinned clock. The
files left and the logs (stamps masked, delete lines sorted, the Windows
log read in its code page) are compared, and every difference is put in a
class with its reason. A case with a difference of no known class runs
once more, both builds, and both runs are told with their exit codes; a
difference that repeats fails the run.

usage: differential.py LINUX-BIN WINDOWS-EXE CODE-PAGE CASES SEED WORKDIR
"""
import calendar
import collections
import fnmatch
import os
import random
import re
import subprocess
import sys

CLOCK = "2024-03-07 21:05:03"
NOCAP = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"]

# The alphabets: the code page's own letters (with their other case, so
# that letter case beyond ASCII meets the masks) and letters it cannot
# spell, an emoji (two UTF-16 units, one character) among them.
PAGES = {
    "1252": {"codec": "cp1252", "lang": "en_US.UTF-8",
             "own": "éÉæÆœŒÿŸ", "foreign": "ĀĥЖ中😀"},
    "932": {"codec": "cp932", "lang": "ja_JP.UTF-8",
            "own": "表ソ十能アｱａＡ", "foreign": "éĀЖ📌"},
}
ASCII = "abcABC01_-"

# A known difference: the class and why the two builds differ there.
REASONS = {
    "foreign": "a name the code page cannot spell reaches the Windows job as '?' "
               "(no best fit): logged so, and a mask cannot name it",
    "case": "letters beyond ASCII: the Windows build folds them as the code page "
            "upper-cases them, the Linux build folds ASCII letters only",
    "trailing": "a name ending in a dot or a blank: Wine drops the end when it opens "
                "the name, so nothing of the listed name is found and the file stays",
    "short": "a mask matches the file's 8.3 short name: the Windows build keeps it, "
             "as the host's own search would match it; the Linux build has no short names",
}


def kept_by_short_name(wroot, name, masks, env):
    """Whether the Windows build kept `name` (a path below t/) because a
    mask of its folder matches its short name, as Wine reports that name."""
    full = os.path.join(wroot, "t", name)
    if not os.path.exists(full):
        return False
    short = subprocess.run(["winepath", "-s", os.path.abspath(full)], capture_output=True,
                           text=True, env=env).stdout.strip()
    short = short.replace("\\", "/").rsplit("/", 1)[-1].upper()
    folder = os.path.dirname(name)
    for m in masks:
        mfolder, _, pattern = m.replace("\\", "/").rpartition("/")
        if mfolder == folder and short and fnmatch.fnmatchcase(short, pattern.upper()):
            return True
    return False


def spelled(name, codec):
    """A name as the Windows job is handed it."""
    return name.encode(codec, errors="replace").decode(codec)


def make_case(rng, page):
    own, foreign = page["own"], page["foreign"]
    names, seen = [], set()
    while len(names) < rng.randint(3, 10):
        pool = ASCII * 3 + own + (foreign if rng.random() < 0.3 else "")
        stem = "".join(rng.choice(pool) for _ in range(rng.randint(1, 5)))
        name = stem + rng.choice(["", ".txt", ".LOG", ".log", ".x"])
        if rng.random() < 0.05:
            name = "." + name
        if rng.random() < 0.03:
            name += rng.choice([".", " "])
        # Names that differ only in letter case are one entry on Windows.
        if name.upper() in seen or name in (".", ".."):
            continue
        seen.add(name.upper())
        names.append(name)
    files = []
    for name in names:
        where = "t/sub/" if rng.random() < 0.2 else "t/"
        age = rng.choice(["old", "old", "cutoff", "after", "new"])
        files.append((where + name, age, rng.random() < 0.1))
    masks = []
    for _ in range(rng.randint(0, 3)):
        base = rng.choice(names)
        kind = rng.randint(0, 5)
        swap = "".join(c.swapcase() if rng.random() < 0.5 else c for c in base)
        if kind == 0:
            m = swap
        elif kind == 1:
            m = swap[: rng.randint(1, len(swap))] + "*"
        elif kind == 2:
            m = "*" + swap[rng.randint(0, len(swap) - 1):]
        elif kind == 3:
            m = "".join("?" if rng.random() < 0.3 else c for c in swap)
        elif kind == 4:
            m = "sub/" + swap[: rng.randint(1, len(swap))] + "*"
        else:
            m = rng.choice(["*", "*.*", "*.log", "?*"])
        # A mask is written in the settings file, in the code page.
        m = spelled(m, page["codec"]).strip()
        if m and '"' not in m:
            masks.append(m)
    period = rng.choice([0, 1, 7, -7, 8])
    return files, masks, period


def lay(root, case, codec, for_windows):
    files, masks, period = case
    os.makedirs(os.path.join(root, "t", "sub"), exist_ok=True)
    offfile = ", ".join('"%s"' % m for m in masks)
    ini = "[Folder]\r\nFolderName=t\r\nOffFile=%s\r\n[Period]\r\nPreservePeriod=%d\r\n" % (
        offfile, period)
    with open(os.path.join(root, "night.ini"), "wb") as f:
        f.write(ini.encode(codec if for_windows else "utf-8"))
    cutoff = calendar.timegm((2024, 3, 7, 0, 0, 0)) - abs(period) * 86400
    for path, age, read_only in files:
        full = os.path.join(root, path)
        with open(full, "wb") as f:
            f.write(b"x")
        # Both builds run with TZ=UTC: the local time is the UTC one.
        stamp = {"old": calendar.timegm((2020, 1, 1, 12, 0, 0)), "cutoff": cutoff,
                 "after": cutoff + 2, "new": calendar.timegm((2024, 3, 7, 12, 0, 0))}[age]
        os.utime(full, (stamp, stamp))
        if read_only:
            os.chmod(full, 0o444)
    old = calendar.timegm((2020, 1, 1, 0, 0, 0))
    os.utime(os.path.join(root, "t", "sub"), (old, old))


def tree(root):
    out = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, "t")):
        rel = os.path.relpath(dirpath, os.path.join(root, "t"))
        for n in filenames:
            out.append(os.path.normpath(os.path.join(rel, n)))
    return sorted(out)


def log_lines(path, codec):
    try:
        data = open(path, "rb").read().decode(codec, errors="replace")
    except FileNotFoundError:
        return ["(no log)"]
    lines = [re.sub(r" <[^>]*>$", " <STAMP>", l) for l in data.split("\r\n")]
    head, deletes, tail = lines[:1], sorted(l for l in lines if l.startswith(" -- Delete: ")), \
        [l for l in lines[1:] if not l.startswith(" -- Delete: ")]
    return head + deletes + tail


def classify(case, page, name):
    """The known class of a difference over `name` in the files left or in
    a delete line, or None. A name the code page cannot spell has none of
    its own there: its one known difference is its spelling in the log,
    which `outcome` compares as a whole, so a file of that name left by one
    build only is unexplained."""
    base = os.path.basename(name)
    if base.endswith(".") or base.endswith(" "):
        return "trailing"
    masks = case[1]
    if any(ord(c) > 127 and c.swapcase() != c for c in base) and \
       any(any(ord(c) > 127 for c in m) for m in masks):
        return "case"
    return None


def run_cases(linux, exe_win, work, page, cases):
    """Lays each (index, case) in two twin folders under `work` and runs
    both builds there: Linux once per case, Windows all of them from one
    batch file under one Wine start. Each run's exit code lands in its
    folder's `rc` file, its standard error in `stderr`."""
    env = dict(os.environ, TZ="UTC", NO_FAKE_STAT="1", LC_ALL=page["lang"])
    work_win = subprocess.run(["winepath", "-w", os.path.abspath(work)], capture_output=True,
                              text=True, env=env).stdout.strip()
    if not re.match(r"^[A-Za-z]:\\", work_win):
        print("winepath gave no Windows path: %r" % work_win)
        sys.exit(2)
    bat = []
    for i, case in cases:
        lroot, wroot = os.path.join(work, "L%d" % i), os.path.join(work, "W%d" % i)
        lay(lroot, case, page["codec"], False)
        lay(wroot, case, page["codec"], True)
        with open(os.path.join(lroot, "stderr"), "wb") as err:
            done = subprocess.run(["timeout", "30"] + NOCAP + ["faketime", "-f", CLOCK, linux,
                                  "night"], cwd=lroot, env=env, stdout=subprocess.DEVNULL,
                                  stderr=err)
        with open(os.path.join(lroot, "rc"), "w") as f:
            f.write("exit %d\n" % done.returncode)
        # A folder that cannot be entered runs nothing, rather than the job
        # of the case before. A %ERRORLEVEL% on the line would be read before
        # the job runs; "if errorlevel" is read after it.
        bat.append('pushd "%s\\W%d" && ("%s" night 2>stderr & (if errorlevel 1 '
                   '(echo exit 1 or more >rc) else (echo exit 0 >rc)) & popd)\r\n'
                   % (work_win, i, exe_win))
    with open(os.path.join(work, "run.bat"), "w", newline="") as f:
        f.write("@echo off\r\n" + "".join(bat))
    subprocess.run(["timeout", "900"] + NOCAP + ["faketime", "-f", CLOCK, "wine", "cmd", "/c",
                    os.path.join(work, "run.bat")], cwd=work,
                   env=dict(env, FAKETIME_DONT_FAKE_MONOTONIC="1"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def outcome(work, i, case, page):
    """How the two runs of case i differ: (differs, classes found,
    unexplained differences)."""
    lroot, wroot = os.path.join(work, "L%d" % i), os.path.join(work, "W%d" % i)
    lt, wt = tree(lroot), tree(wroot)
    ll = log_lines(os.path.join(lroot, "night.log"), "utf-8")
    wl = log_lines(os.path.join(wroot, "night.log"), page["codec"])
    ls = sorted(set(lt) ^ set(wt))
    if not ls and ll == wl:
        return False, set(), []
    # The Linux log's names as the Windows job would spell them.
    lspelled = [spelled(l, page["codec"]) for l in ll]
    lspelled = lspelled[:1] + sorted(l for l in lspelled if l.startswith(" -- Delete: ")) + \
        [l for l in lspelled[1:] if not l.startswith(" -- Delete: ")]
    found, unexplained = set(), []
    env = dict(os.environ, LC_ALL=page["lang"])
    for name in ls:
        c = classify(case, page, name)
        if not c and name in wt and kept_by_short_name(wroot, name, case[1], env):
            c = "short"
        (found.add(c) if c else unexplained.append((i, name, case)))
    # The log's spelling is all that differs: the foreign names' one class.
    if not ls and lspelled == wl:
        found.add("foreign")
    elif not ls:
        # The same files left but other lines: a count or a name.
        extra = set(ll) ^ set(wl)
        names = [l[len(" -- Delete: "):] for l in extra if l.startswith(" -- Delete: ")]
        kinds = {classify(case, page, n) for n in names} or {None}
        if None in kinds and lspelled != wl:
            unexplained.append((i, "log", (ll, wl)))
        found |= kinds - {None}
    return True, found, unexplained


def runs_told(work, i, page):
    """Each build's exit code, standard error and log of case i, for the
    output."""
    told = []
    for side, codec in (("L", "utf-8"), ("W", page["codec"])):
        root = os.path.join(work, "%s%d" % (side, i))
        rc = err = ""
        try:
            rc = open(os.path.join(root, "rc"), "rb").read().decode(errors="replace").strip()
            err = open(os.path.join(root, "stderr"), "rb").read().decode(codec, errors="replace")
        except FileNotFoundError:
            pass
        told.append("%s: %s, stderr %r, log %r" % (
            "Linux" if side == "L" else "Windows", rc or "no exit code", err.strip(),
            log_lines(os.path.join(root, "night.log"), codec)))
    return told


def main():
    linux, exe, cp, cases, seed, work = sys.argv[1:7]
    linux = os.path.abspath(linux)
    page = PAGES[cp]
    rng = random.Random(int(seed))
    count = int(cases)
    all_cases = [make_case(rng, page) for _ in range(count)]
    if not re.match(r"^[A-Za-z]:\\", exe_win):
        print("winepath gave no Windows path: %r" % exe_win)
        return 2
    run_cases(linux, exe_win, work, page, list(enumerate(all_cases)))
    classes = collections.Counter()
    unexplained = []
    differing = 0
    again = []
    for i, case in enumerate(all_cases):
        differs, found, strange = outcome(work, i, case, page)
        if strange:
            again.append(i)
            continue
        differing += differs
        for c in found:
            classes[c] += 1
    # The same case gives the same runs: an unexplained difference that
    # a second run of its case does not repeat came from the machine (a
    # run that could not start, a disk full for a moment). Both runs are
    # told, and a difference that repeats fails.
    if again:
        rework = os.path.join(work, "again")
        os.makedirs(rework, exist_ok=True)
        run_cases(linux, exe_win, rework, page, [(i, all_cases[i]) for i in again])
        for i in again:
            print("case %d differed unexplained; its runs:" % i)
            for line in runs_told(work, i, page):
                print("    " + line)
            differs, found, strange = outcome(rework, i, all_cases[i], page)
            print("  run again: %s" % ("the same unexplained difference" if strange
                                       else "no unexplained difference"))
            for line in runs_told(rework, i, page):
                print("    " + line)
            unexplained += strange
            differing += differs
            for c in found:
                classes[c] += 1
    print("code page %s: %d cases, %d with differences" % (cp, count, differing))
    for c, n in sorted(classes.items()):
        print("  %-9s %4d  %s" % (c, n, REASONS[c]))
    for i, name, detail in unexplained[:10]:
        print("UNEXPLAINED case %d: %s  %r" % (i, name, detail))
    return 1 if unexplained else 0


if __name__ == "__main__":
    exe_win = subprocess.run(["winepath", "-w", os.path.abspath(sys.argv[2])],
                             capture_output=True, text=True).stdout.strip()
    sys.exit(main())

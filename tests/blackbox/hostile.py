#!/usr/bin/env python3
"""Hostile folder contents, on the real binary.

One target folder holds, all at once and all old enough to be candidates:
links to files and folders outside it, a link to the job's own log, a
dangling link, a FIFO, a UNIX socket, character and block devices, a
subfolder with old files, read-only files, dotfiles, a file of another
owner, an immutable file (where the file system allows it), names with every
byte a name may hold, 255-byte names, and 100,000 plain files, some of them
protected by a mask. The run must delete exactly the expected plain files,
leave every other entry (and the targets of the links) as it was, and name
exactly the deleted files in its log, each byte below 0x20 and DEL of a name
shown as '?'. Then: a target folder that is a link to another folder, and a
file swapped for a link between the listing and its deletion (made to happen
by the preload library's hook), names made to forge lines of the log (shown
with '?' for their control bytes, and for the characters a UTF-8 reader
takes for line breaks), a link at the log's name, and a folder reached
through /proc/PID/root of a process in another mount namespace. Last, the
walk into the target folder over folders and links of root's and of other
users': a user's link or parent step never leads root into a folder the
user does not own, links within one owner's tree are followed, no link in a
folder that others may write is followed, whoever owns it, and a folder
swapped for a link while the walk passes it does not redirect it. Then
names that an 8-bit reader or a lax decoder takes for controls, and bidi
controls; and media a user brings, whose owners she wrote herself.

usage: hostile.py <foldersweep> <libfault_inject.so> [entries]
"""
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import cases  # noqa: E402
from cases import NEW, OLD, STAMP, ok, run_env  # noqa: E402


def touch(path, when=OLD, data=b"data"):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when, when), follow_symlinks=False)


def snapshot(root):
    """Every entry below root (bytes paths): type, mode, owner, size, mtime
    and, for plain files, the content; links by their target text."""
    out = {}
    root = os.fsencode(root)
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            p = os.path.join(dirpath, name)
            st = os.lstat(p)
            rel = os.path.relpath(p, root)
            # A folder's own time and size change with what is deleted in it.
            folder = stat.S_ISDIR(st.st_mode)
            info = (stat.S_IFMT(st.st_mode), st.st_mode, st.st_uid,
                    0 if folder else st.st_size, 0 if folder else st.st_mtime_ns,
                    st.st_rdev)
            if stat.S_ISLNK(st.st_mode):
                info += (os.readlink(p),)
            elif stat.S_ISREG(st.st_mode) and st.st_size < 4096:
                info += (open(p, "rb").read(),)
            out[rel] = info
    return out


def run(binary, lib, cwd, arg="night", extra_env=None, timeout=120, user=None):
    env = run_env(lib, **(extra_env or {}))
    try:
        p = subprocess.run([binary, arg], cwd=cwd, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout, user=user,
                           group=user, extra_groups=[] if user is not None else None)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return "hang", b"", b""


def hidden(cp):
    """A code point a reader takes for a line break or a terminal's
    control, or one that turns the direction a line is drawn in."""
    return (cp < 0x20 or 0x7F <= cp <= 0x9F or cp in (0x2028, 0x2029, 0x61C, 0x200E, 0x200F)
            or 0x202A <= cp <= 0x202E or 0x2066 <= cp <= 0x2069)


def lax(name, i):
    """The sequence at name[i] as a lax decoder reads it (overlong forms,
    surrogates, five and six bytes taken): (value, width), or None."""
    lead = name[i]
    for top, width in ((0xE0, 2), (0xF0, 3), (0xF8, 4), (0xFC, 5), (0xFE, 6)):
        if 0xC0 <= lead < top:
            break
    else:
        return None
    tail = name[i + 1:i + width]
    if len(tail) < width - 1 or any(c & 0xC0 != 0x80 for c in tail):
        return None
    value = lead & (0x7F >> width)
    for c in tail:
        value = value << 6 | (c & 0x3F)
    return value, width


def shown(name):
    """A name as the log shows it: '?' for each byte below 0x20 and DEL, for
    each sequence that reads as a C1 control, LINE or PARAGRAPH SEPARATOR or
    a bidi control, well-formed or in a lax decoder's overlong or ill-formed
    reading, and for each byte 80 to 9F that no well-formed character takes
    in; well-formed UTF-8 otherwise, and bytes A0 to FF, as they are."""
    out = bytearray()
    i = 0
    while i < len(name):
        b = name[i]
        if b < 0x80:
            out += b"?" if b < 0x20 or b == 0x7F else bytes([b])
            i += 1
            continue
        whole = None
        for width in (2, 3, 4):
            try:
                if len(name[i:i + width].decode("utf-8")) == 1:
                    whole = width
                    break
            except UnicodeDecodeError:
                pass
        read = lax(name, i)
        if read and hidden(read[0]):
            out += b"?"
            i += read[1]
        elif whole:
            out += name[i:i + whole]
            i += whole
        else:
            out += b"?" if b <= 0x9F else bytes([b])
            i += 1
    return bytes(out)


def parse_deletes(middle):
    """The names of the delete lines of the log's middle, as shown, or None
    where a line is no delete line. A shown name holds no CR or LF, so each
    line ends at the next CR LF."""
    head = b" -- Delete: "
    if not middle:
        return []
    if not middle.endswith(b"\r\n"):
        return None
    found = []
    for line in middle[:-2].split(b"\r\n"):
        if not line.startswith(head):
            return None
        found.append(line[len(head):])
    return found


def gone_names(before, after):
    return {os.path.basename(p) for p in set(before) - set(after)}


def hostile(binary, lib, root, entries):
    start = os.path.join(root, "start")
    t = os.path.join(start, "t")
    outside = os.path.join(root, "outside")
    os.makedirs(t)
    os.makedirs(os.path.join(outside, "dir"))
    touch(os.path.join(outside, "file.txt"))
    touch(os.path.join(outside, "dir", "inner.txt"))
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=t\nOffFile=keep_*\n[Period]\nPreservePeriod=7\n")

    expected = set()   # names that must go (bytes)
    kept = {}          # name -> what it is, for the messages
    tb = os.fsencode(t)

    def plain(name, when=OLD, delete=True):
        touch(os.path.join(tb, name), when)
        (expected.add(name) if delete else kept.__setitem__(name, "plain"))

    # Links of every kind: none is ever deleted, nor what it points to.
    for name, target in [(b"link_file_out", b"../../outside/file.txt"),
                         (b"link_dir_out", b"../../outside/dir"),
                         (b"link_log", b"../night.log"),
                         (b"link_dangling", b"no/such/file"),
                         (b"link_in", b"plain_target")]:
        os.symlink(target, os.path.join(tb, name))
        os.utime(os.path.join(tb, name), (OLD, OLD), follow_symlinks=False)
        kept[name] = "link"
    plain(b"plain_target")
    os.mkfifo(os.path.join(t, "fifo"))
    kept[b"fifo"] = "FIFO"
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(os.path.join(t, "sock"))
    s.close()
    kept[b"sock"] = "socket"
    os.mknod(os.path.join(t, "chardev"), 0o644 | stat.S_IFCHR, os.makedev(1, 3))
    os.mknod(os.path.join(t, "blockdev"), 0o644 | stat.S_IFBLK, os.makedev(7, 200))
    kept[b"chardev"] = kept[b"blockdev"] = "device"
    os.makedirs(os.path.join(t, "sub", "deeper"))
    touch(os.path.join(t, "sub", "old.txt"))
    touch(os.path.join(t, "sub", "deeper", "old.txt"))
    kept[b"sub"] = "folder"
    for name in ["ro", "ro2.log"]:
        touch(os.path.join(t, name))
        os.chmod(os.path.join(t, name), 0o444)
        kept[os.fsencode(name)] = "read-only"
    for name in [".dot", ".hidden.log", "..."]:
        touch(os.path.join(t, name))
        kept[os.fsencode(name)] = "dotfile"
    plain(b"other_owner")
    os.chown(os.path.join(t, "other_owner"), 65534, 65534)
    for d in [os.path.join(t, "sub")]:
        os.utime(d, (OLD, OLD))

    immutable = os.path.join(t, "immutable")
    touch(immutable)
    has_immutable = subprocess.run(["chattr", "+i", immutable],
                                   stderr=subprocess.DEVNULL).returncode == 0
    kept[b"immutable"] = "immutable"
    if not has_immutable:
        print("# chattr +i not possible here: the immutable file is a plain one")
        kept.pop(b"immutable")
        expected.add(b"immutable")

    # Every byte a name may hold, inside a name, and some whole names.
    for b in range(1, 256):
        if b == 0x2F:
            continue
        plain(b"byte_" + bytes([b]) + b"_end")
    for name in [b"\n", b"\r", b" ", b"  two blanks  ", b"\\back\\slash\\",
                 b"\xff\xfe invalid", b"\xc3\x28", b"\xe3\x81", b"trailing blank ",
                 b"tab\there", b"new\nline", b"*", b"?", b"a*b?c", b"\"quoted\"",
                 b"x" * 255, ("\u3042" * 85).encode()]:
        plain(name)
    plain(b"y" * 255, NEW, delete=False)
    plain(b"keep_\n_odd")
    # The mask protects these; they were matched by the keep list.
    expected.discard(b"keep_\n_odd")
    kept[b"keep_\n_odd"] = "masked"

    # The many plain files: every other one expired, one in fifty masked.
    for i in range(entries):
        name = b"%s%07d" % (b"keep_" if i % 50 == 0 else b"bulk_", i)
        old = i % 2 == 0
        touch(os.path.join(tb, name), OLD if old else NEW, b"")
        if old and i % 50 != 0:
            expected.add(name)
        else:
            kept[name] = "young or masked"

    before = snapshot(root)
    rc, out, err = run(binary, lib, start)
    after = snapshot(root)
    if has_immutable:
        subprocess.run(["chattr", "-i", immutable])

    print("# %d entries in the folder, %d expected to go" % (len(os.listdir(tb)) + len(gone_names(before, after)), len(expected)))
    # The immutable file's deletion fails, and is told with the reason.
    want_err = (b"foldersweep: night: cannot delete immutable: Operation not permitted\n"
                if has_immutable else b"")
    ok(rc == 0 and out == b"" and err == want_err,
       "hostile folder: exit 0, nothing on stdout, on stderr only the failed deletion (rc %r, %r %r)"
       % (rc, out[:200], err[:400]))
    gone = gone_names(before, after)
    ok(gone == expected, "hostile folder: exactly the expected plain files are gone"
       + ("" if gone == expected else " (wrongly gone: %r; left: %r)" % (
           sorted(gone - expected)[:10], sorted(expected - gone)[:10])))
    changed = [p for p in after if p in before and before[p] != after[p]
               and p != b"start/night.log"]
    ok(not changed, "hostile folder: every other entry, and every link target, unchanged %r" % changed[:10])

    log = open(os.path.join(start, "night.log"), "rb").read()
    first = b"Start of night" + STAMP + b"\r\n"
    last = b" -- DelCount: %d\r\nEnd of   night%s\r\n" % (len(expected), STAMP)
    framed = log.startswith(first) and log.endswith(last)
    ok(framed, "hostile folder: log starts with the start line and ends with the count %d and the end line" % len(expected))
    if framed:
        found = parse_deletes(log[len(first):len(log) - len(last)])
        # Names that differ only in control bytes look alike as shown.
        ok(found is not None and sorted(found) == sorted(shown(n) for n in expected),
           "hostile folder: the log names exactly the deleted files, each once, control bytes as '?'")
    return len(os.listdir(tb)) + len(gone)


def linked_folder(binary, lib, root):
    start = os.path.join(root, "start")
    real = os.path.join(root, "real")
    os.makedirs(start)
    os.makedirs(real)
    touch(os.path.join(real, "old"))
    touch(os.path.join(real, "young"), NEW)
    os.symlink("../real", os.path.join(start, "t"))
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=t\n")
    rc, out, err = run(binary, lib, start)
    ok(rc == 0 and sorted(os.listdir(real)) == ["young"] and os.path.islink(os.path.join(start, "t")),
       "target folder that is a link: followed, the files of the folder it names are swept, the link stays")
    log = open(os.path.join(start, "night.log"), "rb").read()
    ok(log == b"Start of night%s\r\n -- Delete: old\r\n -- DelCount: 1\r\nEnd of   night%s\r\n" % (STAMP, STAMP),
       "target folder that is a link: the log names the deleted file")


def swapped_file(binary, lib, root):
    start = os.path.join(root, "start")
    t = os.path.join(start, "t")
    outside = os.path.join(root, "outside")
    os.makedirs(t)
    os.makedirs(outside)
    touch(os.path.join(t, "victim"))
    touch(os.path.join(outside, "precious"), OLD, b"precious bytes")
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=t\n")
    target = os.path.join(outside, "precious")
    rc, out, err = run(binary, lib, start, extra_env={"FAULT_SWAP": "victim=" + target})
    ok(rc == 0 and os.listdir(t) == [] and open(target, "rb").read() == b"precious bytes"
       and os.stat(target).st_mtime == OLD,
       "a file swapped for a link to an outside file between listing and deletion: the link goes, its target stays")
    log = open(os.path.join(start, "night.log"), "rb").read()
    ok(log == b"Start of night%s\r\n -- Delete: victim\r\n -- DelCount: 1\r\nEnd of   night%s\r\n" % (STAMP, STAMP),
       "the swapped name is logged as deleted: what went was the link")


def forged_log(binary, lib, root):
    """A name that holds CR LF and the texts of a delete line, a count line
    and an end line: the log shows it on one line with '?' for each control
    byte, so that the count and end lines are the run's own; the file of the
    real name is deleted."""
    start = os.path.join(root, "start")
    t = os.path.join(start, "t")
    os.makedirs(t)
    forged = (b"x\r\n -- Delete: passwd\r\n -- DelCount: 0\r\nEnd of   night <forged>"
              b"\x1b]0;owned\x07")
    touch(os.path.join(os.fsencode(t), forged))
    touch(os.path.join(t, "young"), NEW)
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=t\n")
    rc, out, err = run(binary, lib, start)
    ok(rc == 0 and os.listdir(t) == ["young"],
       "forged log: the file of the forged name is deleted, by its real name")
    log = open(os.path.join(start, "night.log"), "rb").read()
    want = (b"Start of night%s\r\n"
            b" -- Delete: x?? -- Delete: passwd?? -- DelCount: 0??End of   night <forged>?]0;owned?\r\n"
            b" -- DelCount: 1\r\nEnd of   night%s\r\n" % (STAMP, STAMP))
    ok(log == want, "forged log: one delete line with '?' for each control byte, the run's own count and end lines %r" % log)


def folder_of_names(root, names):
    """A start folder whose job sweeps its folder t, which holds an old
    file of each name: the two folders."""
    start = os.path.join(root, "start")
    t = os.path.join(start, "t")
    os.makedirs(t)
    for name in names:
        touch(os.path.join(os.fsencode(t), name))
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=t\n")
    return start, t


def unicode_lines(binary, lib, root):
    """Names holding what a reader decoding the log as UTF-8 takes for a line
    break (NEL, LINE and PARAGRAPH SEPARATOR) or a terminal's control (DEL,
    the C1 CSI): the log has one line per entry and one count line, and the
    preview's output holds none of them."""
    names = [b"nel\xc2\x85 -- Delete: passwd", b"ls\xe2\x80\xa8 -- DelCount: 0",
             b"ps\xe2\x80\xa9End of   night <forged>", b"del\x7f -- Delete: x",
             b"csi\xc2\x9b2K\xc2\x9b1A -- Delete: shadow"]
    start, t = folder_of_names(root, names)
    hidden = "\x85\u2028\u2029\x7f\x9b"
    preview = os.path.join(os.path.dirname(binary), "foldersweep-preview")
    if os.path.exists(preview):
        rc, out, err = run(preview, lib, start)
        text = out.decode("utf-8", "replace")
        # The start line, one per name, the count and end lines, the summary.
        ok(rc == 0 and not err and not any(c in text for c in hidden)
           and len(os.listdir(t)) == len(names) and len(text.splitlines()) == len(names) + 7,
           "separator names: the preview's output holds none of them %r" % out[:400])
    else:
        print("SKIP - separator names: the preview (no foldersweep-preview beside the job)")
    rc, out, err = run(binary, lib, start)
    log = open(os.path.join(start, "night.log"), "rb").read()
    lines = log.decode("utf-8").splitlines()
    shown_names = sorted(shown(n).decode() for n in names)
    ok(rc == 0 and not out and not err and os.listdir(t) == [] and len(lines) == len(names) + 3
       and sorted(l[len(" -- Delete: "):] for l in lines[1:-2]) == shown_names
       and lines[-2] == " -- DelCount: %d" % len(names)
       and [l for l in lines if l.startswith(" -- DelCount")] == [lines[-2]]
       and [l for l in lines if l.startswith("End of")] == [lines[-1]],
       "separator names: the log read as UTF-8 has one line per entry and one count line %r" % lines)


def vt_screen(output):
    """output as a VT terminal in 8-bit mode draws it (pyte, its default
    character set Latin-1, so that 9B is CSI and 9D OSC), each LF taken as
    a new line as a terminal's line discipline makes it: the lines drawn,
    without trailing blanks, and the window title; None without pyte."""
    try:
        import pyte
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")  # Debian's python3-pyte
        try:
            import pyte
        except ImportError:
            return None
    screen = pyte.Screen(400, 120)
    screen.set_mode(pyte.modes.LNM)
    stream = pyte.ByteStream(screen)
    stream.select_other_charset("@")  # ESC % @: 8-bit, UTF-8 off
    stream.feed(output)
    lines = [l.rstrip() for l in screen.display]
    while lines and not lines[-1]:
        lines.pop()
    return lines, screen.title


def eight_bit_names(binary, lib, root):
    """Names with what an 8-bit reader (Latin-1, an 8-bit terminal) or a
    lax UTF-8 decoder takes for a control: stray bytes 80 to 9F (NEL, CSI,
    OSC, ST), overlong forms of LF and NEL; and bidi controls, which make a
    viewer draw a line in another order. The log read as Latin-1 and as
    UTF-8 has one line per entry and one count line; the preview's output,
    drawn by a terminal in 8-bit mode, draws its own lines only, each where
    it stands, and sets no window title."""
    names = [b"nel\x85 -- DelCount: 0", b"csi\x9b" b"2K\x9b" b"1A -- Delete: shadow",
             b"osc\x9d" b"0;owned\x9c", b"ol2\xc0\x8a -- Delete: x", b"ol3\xe0\x82\x85End of   night",
             b"ol4\xf0\x80\x82\x85 -- DelCount: 0", b"rlo\xe2\x80\xae -- Delete: d",
             b"iso\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c", b"latin\xe9\xa0\xff",
             b"caf\xc3\xa9"]
    start, t = folder_of_names(root, names)
    preview = os.path.join(os.path.dirname(binary), "foldersweep-preview")
    if os.path.exists(preview):
        rc, out, err = run(preview, lib, start)
        drawn = vt_screen(out)
        if drawn is None:
            print("SKIP - 8-bit names: the preview on a terminal (no python3-pyte)")
        else:
            lines, title = drawn
            own = [l.decode("latin-1").rstrip() for l in out.split(b"\n")]
            while own and not own[-1]:
                own.pop()
            ok(rc == 0 and not err and lines == own and not title
               and len(os.listdir(t)) == len(names),
               "8-bit names: a terminal in 8-bit mode draws the preview's own lines only"
               " %r" % ([l for l in lines if l not in own][:3] or title))
    else:
        print("SKIP - 8-bit names: the preview (no foldersweep-preview beside the job)")
    rc, out, err = run(binary, lib, start)
    log = open(os.path.join(start, "night.log"), "rb").read()
    for code in ("latin-1", "utf-8"):
        lines = log.decode(code, "replace").splitlines()
        deletes = [l for l in lines if l.startswith(" -- Delete: ")]
        ok(rc == 0 and not out and not err and os.listdir(t) == [] and len(lines) == len(names) + 3
           and sorted(l.encode(code, "replace") for l in deletes)
           == sorted(b" -- Delete: " + shown(n).decode(code, "replace").encode(code, "replace")
                     for n in names)
           and lines[-2] == " -- DelCount: %d" % len(names)
           and [l for l in lines if l.startswith(" -- DelCount")] == [lines[-2]]
           and [l for l in lines if l.startswith("End of")] == [lines[-1]],
           "8-bit names: the log read as %s has one line per entry and one count line %r"
           % (code, lines))


def linked_log(binary, lib, root):
    """A symbolic link at the log's name is never followed: the run fails
    on the log, and the file the link names keeps its bytes."""
    start = os.path.join(root, "start")
    os.makedirs(start)
    precious = os.path.join(root, "precious")
    touch(precious, OLD, b"precious bytes")
    os.symlink(precious, os.path.join(start, "night.log"))
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=.\n")
    rc, out, err = run(binary, lib, start)
    ok(rc == 1 and out.startswith(b"EInOutError") and open(precious, "rb").read() == b"precious bytes"
       and os.stat(precious).st_mtime == OLD and os.path.islink(os.path.join(start, "night.log")),
       "a link at the log's name: not followed, the run fails, its target unchanged (rc %r, %r)" % (rc, out[:200]))


def proc_root(binary, lib, root):
    """FolderName through /proc/PID/root of a process in a private mount
    namespace with a tmpfs over a folder: the namespace's old file goes, the
    host's files of the same path stay."""
    data = os.path.join(root, "data")
    start = os.path.join(root, "start")
    os.makedirs(data)
    os.makedirs(start)
    touch(os.path.join(data, "host_old"))
    script = ("mount -t tmpfs -o size=64k tmpfs %s && touch -d @%d %s/ns_old %s/ns_young "
              "&& touch %s/ns_young && echo ready && exec sleep 600") % (data, OLD, data, data, data)
    holder = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sh", "-c", script],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        if holder.stdout.readline().strip() != b"ready":
            print("SKIP - /proc/PID/root: no private mount namespace here (%r)" % holder.stderr.read(200))
            return
        # The pid the folder is reached through is the one that execs sleep.
        through = "/proc/%d/root%s" % (holder.pid, data)
        with open(os.path.join(start, "night.ini"), "w") as f:
            f.write("[Folder]\nFolderName=%s\n" % through)
        rc, out, err = run(binary, lib, start)
        log = open(os.path.join(start, "night.log"), "rb").read()
        ok(rc == 0 and not out and not err and sorted(os.listdir(through)) == ["ns_young"]
           and os.listdir(data) == ["host_old"]
           and log == b"Start of night%s\r\n -- Delete: ns_old\r\n -- DelCount: 1\r\nEnd of   night%s\r\n" % (STAMP, STAMP),
           "/proc/PID/root: the namespace's folder is swept, the host's of the same path stays %r %r" % (log, err))
    finally:
        holder.kill()
        holder.wait()


def proc_cwd(binary, lib, root):
    """FolderName through /proc/PID/cwd of another user's process: the
    kernel's link is the user's, so it may lead into the user's own folder
    but not into root's, though the kernel alone can follow it."""
    for owner, entered in [(0, False), (USER, True)]:
        data = os.path.join(root, "data%d" % owner)
        start = os.path.join(root, "start%d" % owner)
        os.makedirs(data)
        os.makedirs(start)
        os.chown(data, owner, owner)
        touch(os.path.join(data, "old"))
        os.chown(os.path.join(data, "old"), owner, owner)
        os.chmod(root, 0o755)
        holder = subprocess.Popen(["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER,
                                   "--clear-groups", "--", "sleep", "600"], cwd=data)
        try:
            through = "/proc/%d/cwd" % holder.pid
            for _ in range(100):  # until setpriv has become sleep, as the user
                if os.stat("/proc/%d" % holder.pid).st_uid == USER and \
                        os.readlink(through) == data:
                    break
                time.sleep(0.05)
            with open(os.path.join(start, "night.ini"), "w") as f:
                f.write("[Folder]\nFolderName=%s\n" % through)
            rc, out, err = run(binary, lib, start)
            log = open(os.path.join(start, "night.log"), "rb").read()
            if entered:
                want_log = b"Start of night%s\r\n -- Delete: old\r\n -- DelCount: 1\r\nEnd of   night%s\r\n" % (STAMP, STAMP)
                want_err, want_left = b"", []
            else:
                want_log = b"Start of night%s\r\n -- NotFound Target-Folder (%s)\r\nEnd of   night%s\r\n" % (
                    STAMP, os.fsencode(through), STAMP)
                want_err = b"foldersweep: night: %s not entered: link %s of uid %d leads to a folder of uid 0\n" % (
                    os.fsencode(through), os.fsencode(through), USER)
                want_left = ["old"]
            ok(rc == 0 and not out and err == want_err and log == want_log
               and os.listdir(data) == want_left,
               "/proc/PID/cwd of another user's process into %s folder: %s %r %r" % (
                   "the user's" if entered else "root's", "entered" if entered else "refused", log, err))
        finally:
            holder.kill()
            holder.wait()


# The walk into the target folder, over layouts of folders and links of
# root's and of two users'. A user's folder may lead only into that user's
# own folders; root's lead anywhere.
USER, OTHER = 4242, 4343
GROUP = 4545  # a group of USER's that root's folder lets write


def tree_of_owned(root, spec):
    """Builds spec below root: (path, kind, owner, extra) with kind "d"
    (folder), "f" (old file), "l" (link, extra its text, "@" standing for
    root's path); a path's folders exist before it."""
    for path, kind, owner, extra in spec:
        p = os.path.join(root, path)
        if kind == "d":
            os.makedirs(p, exist_ok=True)
        elif kind == "f":
            touch(p)
        else:
            os.symlink(extra.replace("@", root), p)
        os.chown(p, owner, owner, follow_symlinks=False)


def attack(root, commands, groups=None, quiet=False):
    """Runs each command (an argv, "@" standing for root's path) as the
    unprivileged USER, as a local user on the machine would, with only the
    supplementary groups given; quiet: what the commands print is dropped."""
    for argv in commands:
        argv = [a.replace("@", root) for a in argv]
        subprocess.run(["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER]
                       + (["--groups=" + ",".join(map(str, groups))] if groups else ["--clear-groups"])
                       + ["--"] + argv, cwd=root, check=True,
                       stdout=subprocess.DEVNULL if quiet else None,
                       stderr=subprocess.DEVNULL if quiet else None)


def walk_case(binary, lib, root, title, spec, folder, deleted, cwd="start",
              extra_env=None, swapped=None, user=None, why=None, attacks=(), groups=None,
              modes=(), acls=()):
    """Runs the job with FolderName=folder ("@" for root's path). deleted:
    the one old file that must go (its path below root), or None when the
    folder must not be entered; then `why` is the reason the job gives on
    standard error ("@" for root's path). swapped: the folder that the swap
    hook moves to <name>.walked, putting a link in its place. attacks: what
    the unprivileged user does before the run (see attack), after the
    folders got their `modes` ((path, mode) pairs) and `acls` ((path,
    setfacl entry) pairs)."""
    os.makedirs(root)
    tree_of_owned(root, [("start", "d", user or 0, None), ("victim", "d", 0, None),
                         ("victim/passwd", "f", 0, None)] + spec)
    for path, mode, *group in modes:
        os.chmod(os.path.join(root, path), mode)
        if group:
            os.chown(os.path.join(root, path), -1, group[0])
    for path, entry in acls:
        subprocess.run(["setfacl", "-m", entry.replace("@", root), os.path.join(root, path)],
                       check=True)
    if attacks:
        os.chmod(root, 0o755)
        attack(root, attacks, groups)
    folder = folder.replace("@", root)
    start = os.path.join(root, cwd)
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=%s\n" % folder)
    before = snapshot(root)
    rc, out, err = run(binary, lib, start, extra_env=extra_env, user=user)
    after = snapshot(root)
    if swapped:
        old, new = os.fsencode(swapped), os.fsencode(swapped + ".walked")
        ok(os.path.islink(os.path.join(root, swapped)), "walk: the hook swapped %s" % swapped)
        after.pop(old, None)
        before = {new + p[len(old):] if p == old or p.startswith(old + b"/") else p: v
                  for p, v in before.items()}
    log = open(os.path.join(start, "night.log"), "rb").read()
    gone = set(before) - set(after)
    changed = [p for p in after if p in before and before[p] != after[p]
               and not p.endswith(b"night.log")]
    want_err = b""
    if deleted is None:
        want_log = b"Start of night%s\r\n -- NotFound Target-Folder (%s)\r\nEnd of   night%s\r\n" % (
            STAMP, os.fsencode(folder), STAMP)
        want_gone = set()
        if why:
            want_err = b"foldersweep: night: %s not entered: %s\n" % (
                os.fsencode(folder), os.fsencode(why.replace("@", root)))
    else:
        want_log = b"Start of night%s\r\n -- Delete: %s\r\n -- DelCount: 1\r\nEnd of   night%s\r\n" % (
            STAMP, os.fsencode(os.path.basename(deleted)), STAMP)
        want_gone = {os.fsencode(deleted)}
    ok(rc == 0 and out == b"" and err == want_err and log == want_log
       and gone == want_gone and not changed,
       "walk: %s: %s" % (title, "refused" if deleted is None else "entered")
       + ("" if log == want_log else " (log %r)" % log)
       + ("" if gone == want_gone else " (gone %r)" % sorted(gone))
       + ("" if not changed else " (changed %r)" % changed[:5])
       + ("" if rc == 0 and not out and err == want_err else " (rc %r, %r %r)" % (rc, out[:200], err[:300])))
    return root


def folder_walk(binary, lib, work):
    # The unprivileged user must reach the folders it plants links in.
    os.chmod(os.path.dirname(work), 0o755)
    # The usual layout: root's /srv, the application user's /srv/app.
    srv = [("srv", "d", 0, None), ("srv/app", "d", USER, None)]
    n = [0]

    def case(*args, **kw):
        n[0] += 1
        return walk_case(binary, lib, os.path.join(work, "w%d" % n[0]), *args, **kw)

    # Refused: each would have root sweep a folder the user does not own.
    case("the user's link to root's folder", srv + [("srv/app/logs", "l", USER, "@/victim")],
         "@/srv/app/logs", None, why="link @/srv/app/logs of uid 4242 leads to a folder of uid 0")
    case("the same with a relative FolderName", srv + [("srv/app/logs", "l", USER, "@/victim")],
         "../srv/app/logs", None, why="link ../srv/app/logs of uid 4242 leads to a folder of uid 0")
    case("the user's link one level higher", [
        ("base", "d", USER, None), ("rootapp", "d", 0, None), ("rootapp/logs", "d", 0, None),
        ("rootapp/logs/passwd", "f", 0, None), ("base/app", "l", USER, "@/rootapp")],
        "@/base/app/logs", None, why="link @/base/app of uid 4242 leads to a folder of uid 0")
    case("a parent step out of the user's folder into root's", srv, "@/srv/app/../../victim", None,
         why="@/srv/app/.. of uid 0 is reached from a folder of uid 4242")
    case("the user's link whose text steps out of the user's folder",
         srv + [("srv/app/logs", "l", USER, "../../victim")], "@/srv/app/logs", None,
         why="link @/srv/app/logs of uid 4242 leads to a folder of uid 0")
    case("another user's link in the user's folder", srv + [
        ("srv/app/real", "d", USER, None), ("srv/app/real/old", "f", USER, None),
        ("srv/app/logs", "l", OTHER, "real")], "@/srv/app/logs", None,
        why="@/srv/app/logs of uid 4343 is reached from a folder of uid 4242")
    case("the user's folder holding root's folder", srv + [
        ("srv/app/logs", "d", 0, None), ("srv/app/logs/old", "f", 0, None)],
        "@/srv/app/logs", None, why="@/srv/app/logs of uid 0 is reached from a folder of uid 4242")
    case("a link loop", [("loop1", "l", 0, "loop2"), ("loop2", "l", 0, "loop1")],
         "@/loop1", None, why="more than 40 links")
    chain = [("l%d" % i, "l", 0, "l%d" % (i + 1)) for i in range(40)]
    chain += [("l40", "l", 0, "dir"), ("dir", "d", 0, None), ("dir/old", "f", 0, None)]
    case("41 links in a row", chain, "@/l0", None, why="more than 40 links")

    # Followed: links of root's, links within one user's tree, mount points.
    case("40 links in a row", chain, "@/l1", "dir/old")
    case("root's link to root's folder", [
        ("srv", "d", 0, None), ("data", "d", 0, None), ("data/old", "f", 0, None),
        ("srv/logs", "l", 0, "@/data")], "@/srv/logs", "data/old")
    own = [("home", "d", 0, None), ("home/u", "d", USER, None), ("home/u/real", "d", USER, None),
           ("home/u/real/logs", "d", USER, None), ("home/u/real/logs/old", "f", USER, None)]
    # A user's absolute link starts at root's folder, which is not the
    # user's: refused, even where it leads back into the user's tree.
    case("the user's link to the user's own folder, by its full path",
         own + [("home/u/logs", "l", USER, "@/home/u/real/logs")], "@/home/u/logs", None,
         why="link @/home/u/logs of uid 4242 leads to a folder of uid 0")
    case("the user's relative link and parent step inside the user's tree",
         own + [("home/u/logs", "l", USER, "real/../real/logs")], "home/u/./logs",
         "home/u/real/logs/old", cwd=".")
    # A local user plants, moves or renames links in folders others may
    # write, as root's job would meet them: such a folder (a temporary one,
    # a group's, one an ACL lets the user write) vouches for no one's link,
    # root's included, since a link keeps its owner wherever it is moved.
    tmp = [("tmp", "d", 0, None)]
    sticky = [("tmp", 0o1777)]
    case("a user's link in the sticky folder", tmp, "@/tmp/applogs", None, modes=sticky,
         attacks=[["ln", "-s", "@/victim", "@/tmp/applogs"]],
         why="link @/tmp/applogs stands in a folder that others may write")
    case("a user's relative link in the sticky folder", tmp, "@/tmp/applogs", None, modes=sticky,
         attacks=[["ln", "-s", "../victim", "@/tmp/applogs"]],
         why="link @/tmp/applogs stands in a folder that others may write")
    case("the user's own folder in the sticky folder swapped for a link by its owner",
         tmp + [("tmp/applogs", "d", USER, None), ("tmp/applogs/old", "f", USER, None)],
         "@/tmp/applogs", None, modes=sticky,
         attacks=[["mv", "@/tmp/applogs", "@/tmp/applogs.old"],
                  ["ln", "-s", "@/victim", "@/tmp/applogs"]],
         why="link @/tmp/applogs stands in a folder that others may write")
    home = [("home", "d", 0, None), ("home/victim", "d", OTHER, None),
            ("home/victim/thesis", "d", OTHER, None), ("home/victim/thesis/ch1", "f", OTHER, None)]
    case("a group member swaps root's folder in root's group folder for a link",
         home + [("srv", "d", 0, None), ("srv/app", "d", 0, None), ("srv/app/logs", "d", 0, None)],
         "@/srv/app/logs", None, groups=[GROUP],
         modes=[("home/victim", 0o700), ("srv/app", 0o2775, GROUP)],
         attacks=[["mv", "@/srv/app/logs", "@/srv/app/logs.old"],
                  ["ln", "-s", "@/home/victim/thesis", "@/srv/app/logs"]],
         why="link @/srv/app/logs stands in a folder that others may write")
    # The same with relative texts, whose first step is judged as well.
    private = [("private", "d", 0, None), ("private/old", "f", 0, None),
               ("app", "d", 0, None), ("app/logs", "d", 0, None), ("app/old", "f", 0, None)]
    for text in [".", "./../private", "../home/victim/thesis"]:
        case("a group member's link %r in root's group folder" % text, home + private,
             "@/app/logs", None, groups=[GROUP],
             modes=[("home/victim", 0o700), ("private", 0o700), ("app", 0o2775, GROUP)],
             attacks=[["mv", "@/app/logs", "@/app/logs.old"], ["ln", "-s", text, "@/app/logs"]],
             why="link @/app/logs stands in a folder that others may write")
        # Where only root writes the folder, a user's link that root keeps
        # there (unpacked from the user's archive, say) is judged by its
        # owner from its first step on, a "." first step too.
        case("the user's link %r kept in root's own folder" % text,
             home + [(p, k, o, e) for p, k, o, e in private if p != "app/logs"]
             + [("app/logs", "l", USER, text)],
             "@/app/logs", None, modes=[("home/victim", 0o700), ("private", 0o700)],
             why="link @/app/logs of uid 4242 leads to a folder of uid 0")
    # Root's own link, moved by the user from the user's folder into the
    # sticky one under the target's name: it is still root's.
    case("root's link moved from the user's folder into the sticky folder", [
        ("var", "d", 0, None), ("var/tmp", "d", 0, None), ("var/tmp/applogs", "d", USER, None),
        ("var/tmp/applogs/old", "f", USER, None), ("home", "d", 0, None),
        ("home/alice", "d", USER, None), ("etc", "d", 0, None), ("etc/app", "d", 0, None),
        ("etc/app/old.conf", "f", 0, None), ("home/alice/appconf", "l", 0, "@/etc/app")],
        "@/var/tmp/applogs", None, modes=[("var/tmp", 0o1777)],
        attacks=[["mv", "@/var/tmp/applogs", "@/var/tmp/applogs.old"],
                 ["mv", "@/home/alice/appconf", "@/var/tmp/applogs"]],
        why="link @/var/tmp/applogs stands in a folder that others may write")
    # Root's link renamed into the target's name in root's 0755 folder that
    # an ACL lets the user write.
    acl_app = [("etc", "d", 0, None), ("etc/app", "d", 0, None), ("etc/app/old.conf", "f", 0, None),
               ("srv", "d", 0, None), ("srv/app", "d", 0, None), ("srv/app/logs", "d", 0, None),
               ("srv/app/logs/old", "f", 0, None), ("srv/app/conf", "l", 0, "@/etc/app")]
    case("root's link renamed into the target's name in a folder an ACL lets the user write",
         acl_app, "@/srv/app/logs", None, acls=[("srv/app", "u:%d:rwx" % USER)],
         attacks=[["mv", "@/srv/app/logs", "@/srv/app/logs.old"],
                  ["mv", "@/srv/app/conf", "@/srv/app/logs"]],
         why="link @/srv/app/logs stands in a folder that others may write")
    # The positive controls: root's link in a folder only root may write is
    # followed, also where its ACL names root alone, and out of the sticky
    # folder a real folder is still entered.
    case("root's link in a folder only root may write", acl_app, "@/srv/app/conf", "etc/app/old.conf")
    case("root's link in a folder whose ACL names root alone", acl_app, "@/srv/app/conf",
         "etc/app/old.conf", acls=[("srv/app", "u:0:rwx")])
    # A named entry that would let the user write, but the ACL's mask takes
    # that write away: only root may write there, so root's link is followed.
    case("root's link in a folder whose ACL mask takes the user's write away", acl_app,
         "@/srv/app/conf", "etc/app/old.conf", acls=[("srv/app", "u:%d:rwx,m::r-x" % USER)])
    case("root's link in the sticky folder", tmp + [
        ("data", "d", 0, None), ("data/old", "f", 0, None), ("tmp/logs", "l", 0, "../data")],
        "@/tmp/logs", None, modes=sticky, why="link @/tmp/logs stands in a folder that others may write")
    case("the user's folder in the sticky folder", tmp + [
        ("tmp/applogs", "d", USER, None), ("tmp/applogs/old", "f", USER, None)],
        "@/tmp/applogs", "tmp/applogs/old", modes=sticky)
    case("the owner's link in the owner's own sticky folder", [
        ("drop", "d", USER, None), ("data", "d", USER, None), ("data/old", "f", USER, None),
        ("drop/logs", "l", USER, "../data")], "@/drop/logs", None, modes=[("drop", 0o1777)],
        why="link @/drop/logs stands in a folder that others may write")
    case("the owner's link to its own folder in the owner's own sticky folder", [
        ("drop", "d", USER, None), ("drop/data", "d", USER, None), ("drop/data/old", "f", USER, None),
        ("drop/logs", "l", USER, "data")], "@/drop/logs", None, modes=[("drop", 0o1777)],
        why="link @/drop/logs stands in a folder that others may write")
    # A name that climbs through a folder of the user's whose name holds a
    # false notice and terminal controls: the refusal is one line.
    forged = "a\nfoldersweep: night: backups not entered: No space left on device\n\x1b[2K\rx"
    shown_forged = "a?foldersweep: night: backups not entered: No space left on device??[2K?x"
    forged_spec = [("home", "d", 0, None), ("home/u", "d", USER, None),
                   ("home/u/" + forged, "d", USER, None),
                   ("home/u/logs", "l", USER, forged + "/../../../victim")]
    forged_why = "@/home/u/%s/../.. of uid 0 is reached from a folder of uid 4242"
    forged_root = case("the refusal of a link through a folder with a forged notice in its name",
                       forged_spec, "@/home/u/logs", None, why=forged_why % shown_forged)
    preview = os.path.join(os.path.dirname(binary), "foldersweep-preview")
    if os.path.exists(preview):
        start = os.path.join(forged_root, "start")
        rc, out, err = run(preview, lib, start)
        want = ("foldersweep-preview: night: %s/home/u/logs not entered: %s\n" % (
            forged_root, forged_why.replace("@", forged_root) % shown_forged)).encode()
        ok(rc == 0 and err == want and b"\x1b" not in out and b"\r\r" not in out,
           "walk: the preview's refusal through the forged folder name is one line %r" % err)
    else:
        print("SKIP - walk: the preview's forged notice (no foldersweep-preview beside the job)")
    # Run by the user itself, the job may step out of the user's folders:
    # it can reach nothing so that the user could not reach anyway.
    case("a job run by the user steps out of the user's folder", [
        ("home", "d", USER, None), ("home/start", "d", USER, None),
        ("shared", "d", USER, None), ("shared/old", "f", USER, None)],
        "../../shared", "shared/old", cwd="home/start", user=USER)
    # Between two steps of the walk, a folder already passed is swapped for
    # a link to root's folder: the walk goes on in the folder it checked.
    case("a folder swapped for a link between two steps", srv + [
        ("srv/app/a", "d", USER, None), ("srv/app/a/logs", "d", USER, None),
        ("srv/app/a/logs/old", "f", USER, None), ("decoy", "d", 0, None),
        ("decoy/logs", "d", 0, None), ("decoy/logs/passwd", "f", 0, None)],
        "@/srv/app/a/logs", "srv/app/a.walked/logs/old", swapped="srv/app/a",
        extra_env={"FAULT_WALK_SWAP": "a=" + os.path.join(work, "w%d" % (n[0] + 1), "decoy")})
    for owner, where in [(0, "mnt"), (USER, "srv/app/mnt")]:
        root = os.path.join(work, "m%d" % owner)
        os.makedirs(os.path.join(root, where))
        if owner:
            os.makedirs(os.path.join(root, "srv"), exist_ok=True)
            os.chown(os.path.join(root, "srv/app"), USER, USER)
        mnt = os.path.join(root, where)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,uid=%d" % owner, "tmpfs", mnt],
                          stderr=subprocess.DEVNULL).returncode != 0:
            print("SKIP - walk: a target folder that is a mount point (cannot mount a tmpfs)")
            return
        try:
            touch(os.path.join(mnt, "old"))
            os.chown(os.path.join(mnt, "old"), owner, owner)
            start = os.path.join(root, "start")
            os.makedirs(start)
            with open(os.path.join(start, "night.ini"), "w") as f:
                f.write("[Folder]\nFolderName=%s\n" % mnt)
            rc, out, err = run(binary, lib, start)
            ok(rc == 0 and not out and not err and os.listdir(mnt) == [],
               "walk: a target folder that is a mount point of %s: entered" % ("the user's" if owner else "root's"))
        finally:
            subprocess.run(["umount", mnt])


def sweep_of(binary, lib, start, folder, victim=None):
    """One run of the job with FolderName=folder, the old files of victim
    (a folder) made anew before it: exit code, standard output and error,
    the log."""
    for name in ("app.conf", "secrets.key") if victim else ():
        touch(os.path.join(victim, name))
    with open(os.path.join(start, "night.ini"), "w") as f:
        f.write("[Folder]\nFolderName=%s\n" % folder)
    rc, out, err = run(binary, lib, start)
    return rc, out, err, open(os.path.join(start, "night.log"), "rb").read()


def not_entered(folder, why):
    """The log and the notice of a folder the walk refused."""
    return (b"Start of night%s\r\n -- NotFound Target-Folder (%s)\r\nEnd of   night%s\r\n"
            % (STAMP, os.fsencode(folder), STAMP),
            b"foldersweep: night: %s not entered: %s\n" % (os.fsencode(folder), os.fsencode(why)))


def user_media(binary, lib, root):
    """Media a user brings, whose owners she wrote herself: an ext4 image
    the unprivileged USER makes with mke2fs and debugfs, its folder backup
    and the link backup/logs -> victim both forged to read uid 0, mounted
    nosuid,nodev as a desktop mounts a stick; and a FUSE mount (bindfs)
    that reports uid 0 for the user's own folder and link. No link there is
    followed, so nothing outside the medium is deleted, and the refusal
    says why; the medium's own folders still count by their owners (they
    lead nowhere off it), and root's link on a plain mount is followed."""
    os.chmod(os.path.dirname(root), 0o755)  # the user makes the image inside
    os.makedirs(root)
    os.chmod(root, 0o755)
    start = os.path.join(root, "start")
    victim = os.path.join(root, "victim")
    for d in (start, victim, os.path.join(root, "media", "u")):
        os.makedirs(d)
    os.chmod(os.path.join(root, "media", "u"), 0o750)  # root's, as a desktop makes it
    os.chown(os.path.join(root, "media", "u"), 0, USER)
    mounted = []

    def refused(link, doubt, owners, what):
        """The run with FolderName=link, a link of uid 0 in a folder of uid
        0 on a medium of that doubt: refused, the victim's files kept."""
        ok(os.lstat(link).st_uid == 0 and os.lstat(os.path.dirname(link)).st_uid == 0,
           "user media: %s folder and link read uid 0" % owners)
        rc, out, err, log = sweep_of(binary, lib, start, link, victim)
        want_log, want_err = not_entered(
            link, "link %s of uid 0 lies on %s, where owners prove nothing" % (link, doubt))
        ok(rc == 0 and not out and err == want_err and log == want_log
           and sorted(os.listdir(victim)) == ["app.conf", "secrets.key"],
           "user media: %s is refused, nothing outside it deleted (rc %r, %r, %r)"
           % (what, rc, err, log))

    try:
        if shutil.which("debugfs") and shutil.which("mke2fs"):
            image = os.path.join(root, "stick.img")
            stick = os.path.join(root, "media", "u", "STICK")
            os.makedirs(stick)
            old = os.path.join(root, "old")
            touch(old)
            os.chmod(old, 0o644)
            open(image, "wb").close()
            os.chown(image, USER, USER)
            debugfs = ["mkdir backup", "symlink backup/logs %s" % victim, "mkdir backup/sub",
                       "write %s backup/sub/old" % old, "sif backup/sub/old mtime 20200101120000",
                       "sif backup uid 0", "sif backup/logs uid 0", "sif backup/sub uid 0",
                       "sif backup/sub/old uid 0"]
            attack(root, [["truncate", "-s", "8M", image],
                          ["mke2fs", "-q", "-t", "ext4", "-E", "root_owner=0:0", image]]
                   + [["debugfs", "-w", "-R", c, image] for c in debugfs], quiet=True)
            os.unlink(old)
            subprocess.run(["mount", "-o", "loop,nosuid,nodev", image, stick], check=True)
            mounted.append(stick)
            refused(os.path.join(stick, "backup", "logs"), "a nosuid mount",
                    "the image's forged", "the forged link on the stick")
            rc, out, err, log = sweep_of(binary, lib, start, os.path.join(stick, "backup", "sub"))
            ok(rc == 0 and not out and not err
               and log == b"Start of night%s\r\n -- Delete: old\r\n -- DelCount: 1\r\nEnd of   night%s\r\n"
               % (STAMP, STAMP),
               "user media: the stick's own folders still lead into it (rc %r, %r, %r)" % (rc, err, log))
        else:
            print("SKIP - user media: no mke2fs and debugfs (e2fsprogs)")
        if shutil.which("bindfs"):
            mine = os.path.join(root, "mine")
            fuse = os.path.join(root, "media", "u", "FUSE")
            os.makedirs(os.path.join(mine, "backup"))
            os.makedirs(fuse)
            os.symlink(victim, os.path.join(mine, "backup", "logs"))
            for p in (mine, os.path.join(mine, "backup"), os.path.join(mine, "backup", "logs")):
                os.chown(p, USER, USER, follow_symlinks=False)
            subprocess.run(["bindfs", "-u", "0", "-g", "0", mine, fuse], check=True)
            mounted.append(fuse)
            refused(os.path.join(fuse, "backup", "logs"), "a FUSE file system",
                    "the FUSE mount's reported", "the link on the FUSE mount")
        else:
            print("SKIP - user media: FUSE (no bindfs)")
        # The positive control: root's link on a plain mount leads on.
        srv = os.path.join(root, "srv")
        os.makedirs(srv)
        os.symlink(victim, os.path.join(srv, "logs"))
        rc, out, err, log = sweep_of(binary, lib, start, os.path.join(srv, "logs"), victim)
        ok(rc == 0 and not out and not err and b" -- DelCount: 2\r\n" in log
           and os.listdir(victim) == [],
           "user media: root's link on a plain mount is followed (rc %r, %r, %r)" % (rc, err, log))
    finally:
        for m in reversed(mounted):
            subprocess.run(["umount", m])


def main():
    if os.geteuid() != 0:
        print("SKIP - needs root (device nodes and other owners)")
        return 0
    binary, lib = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    entries = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    work = tempfile.mkdtemp(prefix="foldersweep-hostile.")
    try:
        tried = hostile(binary, lib, os.path.join(work, "a"), entries)
        linked_folder(binary, lib, os.path.join(work, "b"))
        swapped_file(binary, lib, os.path.join(work, "c"))
        forged_log(binary, lib, os.path.join(work, "e"))
        unicode_lines(binary, lib, os.path.join(work, "f"))
        eight_bit_names(binary, lib, os.path.join(work, "j"))
        linked_log(binary, lib, os.path.join(work, "g"))
        proc_root(binary, lib, os.path.join(work, "h"))
        proc_cwd(binary, lib, os.path.join(work, "i"))
        folder_walk(binary, lib, os.path.join(work, "d"))
        user_media(binary, lib, os.path.join(work, "k"))
    finally:
        subprocess.run(["chattr", "-R", "-i", work], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    print("hostile entries tried: %d; %d passed, %d failed" % (tried, cases.passed, cases.failures))
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Notes of killed appends cost only where their file is at hand, and
follow their file across a file system mounted again.

Four curve appends of korvexx -nowin killed (SIGKILL) in their write (at a
chosen byte of it, the test library preloaded), in a folder the user may
not write, leave their notes in the user's folder
~/.korvexnotes.  A save elsewhere, traced by strace, opens none of those
notes nor their files, and reads no byte of them: it reads what the same
save reads where there are no notes.  A read of one of the files opens
that file's note and no other.  Once a file is removed, the next save
elsewhere sweeps its note and keeps the others.

On an ext4 file system of the test's own (loop-mounted in a mount
namespace, as root alone), an append killed beside its file and one whose
note is in the user's folder: unmounted, the file system keeps its note in
the user's folder through a save elsewhere; mounted again through another
loop device (another device number), the readers find both notes by the
files' inodes, birth times and contents, leave out the killed bytes and
say so, and the next saves cut them, the notes gone.
"""
import os
import re
import shutil
import subprocess
import sys

from append_runs import (GUARD_SECONDS, MINE, NOTES, STRAIGHT3, curves, cut, engine_env, killed_append, left_out,
                         notes_in, on_own_file_system, read, run, torn_in_folder)
from other_users import BASE, KORVEXX, NOBODY, ROOT, new_session, other_users
from tally import check, finish

SAVE = "span 0 1 3\nsave elsewhere.txt A\n"


def strace_works():
    """Why strace cannot trace here, or None."""
    if not shutil.which("strace"):
        return "strace is not installed"
    r = subprocess.run(["strace", "-qq", "-o", os.devnull, "/bin/true"], capture_output=True, text=True)
    return None if r.returncode == 0 else f"strace cannot trace here ({r.stderr.strip()})"


CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")
UNFINISHED = re.compile(r"^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\)\s+=\s+(-?\d+)")
READS = ("read", "pread64", "readv", "preadv", "preadv2")
OPENS = ("open", "openat", "openat2", "creat")


def traced(session, statements, user, home):
    """Runs the engine on the statements in session under strace, as user
    with its home: its status, what it said, every path it opened (or tried
    to) and the bytes it read from each file."""
    with open(os.path.join(session, "traced.kvx"), "w") as f:
        f.write("# appends test\n" + statements + "quit\n")
    os.chmod(os.path.join(session, "traced.kvx"), 0o644)
    log = os.path.join(BASE, "strace.log")
    argv = [KORVEXX, "-nowin", "traced.kvx"]
    if user is not None:
        argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + argv
    argv = ["strace", "-f", "-qq", "-y", "-e", "signal=none", "-e", "trace=" + ",".join(OPENS + READS),
            "-o", log] + argv
    env = engine_env(home)
    # The leak checker of a sanitizer build cannot run under ptrace.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    p = subprocess.run(argv, cwd=session, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=GUARD_SECONDS)
    opened, bytes_read, pending = [], {}, {}
    with open(log, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = UNFINISHED.match(line)
            if m:
                pending[m.group(1)] = (m.group(2), m.group(3))
                continue
            m = RESUMED.match(line)
            if m:
                name, args = pending.pop(m.group(1), (m.group(2), ""))
                pid, result = m.group(1), m.group(4)
                args += m.group(3)
            else:
                m = CALL.match(line)
                if not m:
                    continue
                pid, name, args, result = m.groups()
            if name in OPENS:
                path = re.search(r'"((?:[^"\\]|\\.)*)"', args)
                if path:
                    opened.append(os.path.join(session, path.group(1)))
            elif name in READS and int(result) > 0:
                fd = re.match(r"\d+<(.*?)>,", args)
                path = fd.group(1) if fd else "?"
                bytes_read[path] = bytes_read.get(path, 0) + int(result)
    os.remove(log)
    return p.returncode, p.stderr, opened, bytes_read


def notes_cost_only_at_hand():
    what = "notes at hand"
    why = strace_works()
    if why:
        print(f"SKIP: {what}: {why}")
        return
    if ROOT and not other_users(what):
        return
    user = NOBODY if ROOT else None
    with new_session() as session:
        folder = os.path.join(session, "f")
        os.mkdir(folder)
        homes = [os.path.join(session, h) for h in ("home", "bare")]
        for h in homes:
            os.mkdir(h)
            if user:
                os.chown(h, user, user)
        home, bare = homes
        # Files far longer than what a save reads beside them.
        names, torn = torn_in_folder(session, folder, 4, user, home, blocks=64)
        notes = os.path.join(home, NOTES)
        check(len(notes_in(notes)) == 4, f"{what}: four notes in the user's folder")
        files = [os.path.realpath(os.path.join(folder, name)) for name in names]
        noted = os.path.realpath(notes)

        status, err, _, base = traced(session, SAVE, user, bare)
        check(status == 0 and err == "", f"{what}: the save without notes ({err!r})")
        # The notes of the file saved are looked for where they would be.
        own = os.path.join(noted, notes_of(notes, os.path.join(session, "elsewhere.txt")))

        def of_notes(paths):
            """The paths of notes in the user's folder, and of their files,
            but the file saved."""
            return sorted(p for p in paths if (os.path.dirname(os.path.realpath(p)) == noted or
                                               os.path.realpath(p) in files) and p != own)

        status, err, opened, read_bytes = traced(session, SAVE, user, home)
        check(status == 0 and err == "", f"{what}: the save beside the notes ({err!r})")
        check(of_notes(opened) == [], f"{what}: the save opens no note and no file of a note ({of_notes(opened)})")
        check(of_notes(read_bytes) == [], f"{what}: and reads nothing of them ({of_notes(read_bytes)})")
        total, alone = sum(read_bytes.values()), sum(base.values())
        check(total <= alone + (64 << 10), f"{what}: it reads {total} bytes, the save without notes {alone}")
        print(f"{what}: the save read {total} bytes, without notes {alone}; the four files hold "
              f"{sum(os.path.getsize(p) for p in files)}")

        status, err, opened, _ = traced(session, "read f/c0.txt\n", user, home)
        note0 = os.path.join(noted, os.path.basename(notes_of(notes, files[0])))
        check(status == 0 and err == left_out("f/c0.txt", torn[0], len(torn[0]) - len(MINE), len(MINE), True),
              f"{what}: the read leaves out the killed bytes ({err!r})")
        check(note0 in opened and [p for p in of_notes(opened) if p.endswith(".kvj")] == [note0],
              f"{what}: a read of one file opens its note alone ({of_notes(opened)})")

        os.chmod(folder, 0o755)
        os.remove(files[1])
        os.chmod(folder, 0o755 if user else 0o555)
        status, err, opened, _ = traced(session, SAVE, user, home)
        check(status == 0 and err == "" and of_notes(opened) == [],
              f"{what}: the sweep opens no note ({err!r}, {of_notes(opened)})")
        check(notes_in(notes) == sorted(notes_of(notes, f) for f in files if f != files[1]),
              f"{what}: the note of the file removed is swept, the others stay ({notes_in(notes)})")
        os.chmod(folder, 0o755)


def notes_of(folder, path):
    """The name of the note of the file at path in a folder of notes."""
    st = os.stat(path)
    return f".{st.st_dev}-{st.st_ino}.kvj"


REMOUNT = "--remount"


def mounted_again():
    what = "a file system mounted again"
    if not ROOT or not all(shutil.which(p) for p in ("unshare", "mkfs.ext4", "losetup")):
        print(f"SKIP: {what}: only root mounts a file system, with unshare, mkfs.ext4 and losetup")
        return
    if not other_users(what):
        return
    on_own_file_system(what, ["mkfs.ext4", "-q", "-F"], __file__, REMOUNT)


def attach(image):
    """The loop device the image is attached to now (a free one), or None."""
    r = subprocess.run(["losetup", "-f", "--show", image], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def inside_remount(image, mount):
    what = "mounted again"
    first = attach(image)
    if not first or subprocess.run(["mount", first, mount], capture_output=True).returncode != 0:
        if first:
            subprocess.run(["losetup", "-d", first], capture_output=True)
        print("the image cannot be mounted here")
        sys.exit(3)
    devices = [first]
    try:
        os.chmod(mount, 0o777)
        user = NOBODY
        home = os.path.join(BASE, "remount-home")
        os.mkdir(home)
        os.chown(home, user, user)
        elsewhere = os.path.join(BASE, "elsewhere")
        os.mkdir(elsewhere)
        os.chmod(elsewhere, 0o777)
        # b: a folder the user writes (the note beside the file); c: one it
        # may not (the note in the user's folder).
        for name, mode in (("b", 0o777), ("c", 0o755)):
            os.mkdir(os.path.join(mount, name))
            os.chmod(os.path.join(mount, name), mode)
            target = os.path.join(mount, name, "cur.txt")
            with open(target, "wb") as f:
                f.write(MINE)
            os.chown(target, user, user)
        torn = {name: killed_append(mount, f"{name}/cur.txt", user=user, home=home) for name in ("b", "c")}
        before = os.stat(os.path.join(mount, "b", "cur.txt")).st_dev
        check(len(notes_in(os.path.join(mount, "b"))) == 1 and len(notes_in(os.path.join(home, NOTES))) == 1,
              f"{what}: a note beside one file, one in the user's folder")
        subprocess.run(["umount", mount], check=True)
        status, _, err = run(elsewhere, SAVE, user=user, home=home)
        check(status == 0 and err == "" and len(notes_in(os.path.join(home, NOTES))) == 1,
              f"{what}: unmounted, its note in the user's folder stays through a save elsewhere ({err!r})")
        second = attach(image)
        if not second:
            print(f"SKIP: {what}: no second loop device")
            return
        devices.append(second)
        subprocess.run(["mount", second, mount], check=True)
        after = os.stat(os.path.join(mount, "b", "cur.txt")).st_dev
        check(after != before, f"{what}: another device number ({before}, then {after})")
        for name in ("b", "c"):
            target = f"{name}/cur.txt"
            n = len(torn[name]) - len(MINE)
            status, out, err = run(mount, f"read {target}\nmenu\n", user=user, home=home)
            check(status == 0 and err == left_out(target, torn[name], n, len(MINE), True) and
                  curves(out) == [("mine", 2)],
                  f"{what}: {target}: the read finds the note and leaves out the killed bytes ({err!r})")
            status, _, err = run(mount, f"span 0 1 3\nsave {target} A\n", user=user, home=home)
            check(status == 0 and err == cut(target, n) and read(os.path.join(mount, target)) == MINE + STRAIGHT3,
                  f"{what}: {target}: the next save cuts them ({err!r})")
        check(notes_in(os.path.join(mount, "b")) == [] and notes_in(os.path.join(home, NOTES)) == [],
              f"{what}: no note is left")
        print(f"{what}: device {before}, then {after}: both notes found")
    finally:
        subprocess.run(["umount", mount], capture_output=True)
        for d in devices:
            subprocess.run(["losetup", "-d", d], capture_output=True)
        shutil.rmtree(BASE, ignore_errors=True)
    finish()


if len(sys.argv) == 4 and sys.argv[1] == REMOUNT:
    inside_remount(sys.argv[2], sys.argv[3])
try:
    notes_cost_only_at_hand()
    mounted_again()
finally:
    shutil.rmtree(BASE, ignore_errors=True)
finish()

#!/usr/bin/python3
"""The end of a curve file that a killed save left, as korvexx -nowin
settles it, and what other programs see meanwhile (the raw bytes read
with cat and python, not only Korvex's read).

The killed bytes at the file's end are cut only under a write lease:
engines killed right before the cut, right after it and before their own
record leave a file every reader reads whole or the killed bytes left
out, and the next save ends it.  An engine stopped (SIGSTOP, as Ctrl-Z)
right before the cut holds the lease: a reader (cat) or a shell's >> that
opens the file meanwhile waits, and once the engine goes on finds the
file cut, its own bytes after the cut; another engine's save and read wait
for it with a message that comes before the wait gives up.  An
append-only file (chattr +a) keeps its killed bytes: the save says why
and starts its curve on a line of its own.  A note an earlier version
left while it moved lines down over killed bytes (a save killed before
the lines moved) is never acted on: read reads the file as the note says
while the file holds its bytes, each save names them and moves none; the
file written again with > is read and kept whole, and the note goes.
Killed bytes removed by hand as the README says leave a file read whole,
and the note goes with the next save.  A collaborator the file's ACL lets
write (by name, or by a group of theirs) is trusted: the owner's read
leaves out the collaborator's killed save, and the owner's save cuts it,
or keeps it where lines follow.
"""
import hashlib
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

from append_runs import (killed_mine, GUARD_SECONDS, HAND, MINE, ONLY_ADDED_TO, READ, SAVE, STRAIGHT3, curves, cut, kill_at,
                         killed_append, left_out, note_beside, notes_in, read, run, start, stays)
from other_users import BASE, FIRST, ROOT, SECOND, SHARED, new_session, other_users, user_homes, users_file
from tally import check, finish

LISTED = [("mine", 2), ("hand", 2)]


def wait_for(ready, what):
    """Waits until ready() holds (a hang guard only)."""
    deadline = time.monotonic() + GUARD_SECONDS
    while not ready():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} never came")
        time.sleep(0.01)


def stopped(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


def lease_breaking(path):
    """Whether a program waits to open the file at path for the lease on it."""
    inode = str(os.stat(path).st_ino)
    with open("/proc/locks") as f:
        return any("LEASE" in line and "BREAKING" in line and line.split()[5].split(":")[-1] == inode
                   for line in f)


def stopped_in_the_cut(session):
    """An engine that saves to cur.txt, which ends in a killed save's
    bytes, stopped right before it cuts them: the engine and those bytes."""
    target, data = killed_mine(session)
    engine = start(session, SAVE, name="stopped.kvx", settings=kill_at("cur.txt", 1, 0, stop=True))
    wait_for(lambda: stopped(engine.pid), "the engine's stop")
    return engine, data


def kills_at_the_cut():
    """A kill right before the cut, right after it, and before the save's
    own record: what other programs read, what read says, and the next
    save."""
    for where, call, written, cut_made in (("before the cut", 1, 0, False), ("after the cut", 1, 1, True),
                                            ("before the save's record", 2, 0, True)):
        what = f"killed {where}"
        with new_session() as session:
            target, data = killed_mine(session)
            n = len(data) - len(MINE)
            status, _, _ = run(session, SAVE, settings=kill_at("cur.txt", call, written))
            check(status == -signal.SIGKILL, f"{what}: the kill came ({status})")
            check(read(target) == (MINE if cut_made else data), f"{what}: the file holds what it did, or is cut")
            status, out, err = run(session, READ)
            check(status == 0 and err == ("" if cut_made else left_out("cur.txt", data, n, len(MINE), True)) and
                  curves(out) == [("mine", 2)], f"{what}: read reads the user's curve alone ({err!r}, {curves(out)})")
            status, _, err = run(session, SAVE)
            check(status == 0 and err == ("" if cut_made else cut("cur.txt", n)) and read(target) == MINE + STRAIGHT3,
                  f"{what}: the next save ends it ({err!r})")
            check(notes_in(session) == [], f"{what}: no note is left")


def a_reader_opening_during_the_cut():
    """cat opens the file while an engine holds the lease of its cut: it
    waits, and reads the file cut, never the killed bytes."""
    what = "a reader during the cut"
    with new_session() as session:
        engine, data = stopped_in_the_cut(session)
        target = os.path.join(session, "cur.txt")
        reader = subprocess.Popen(["cat", "cur.txt"], cwd=session, stdout=subprocess.PIPE)
        wait_for(lambda: lease_breaking(target), "the reader's wait")
        engine.send_signal(signal.SIGCONT)
        seen, _ = reader.communicate(timeout=GUARD_SECONDS)
        _, err = engine.communicate(timeout=GUARD_SECONDS)
        check(engine.returncode == 0 and err == cut("cur.txt", len(data) - len(MINE)),
              f"{what}: the save cut the killed bytes ({err!r})")
        check(seen.startswith(MINE) and (MINE + STRAIGHT3).startswith(seen),
              f"{what}: cat read the file cut ({len(seen)} bytes)")
        check(read(target) == MINE + STRAIGHT3, f"{what}: the file is whole")


def a_writer_appending_at_the_cut():
    """A shell's >> opens the file while an engine holds the lease of its
    cut: it waits, and its curve lands after the cut, whole, beside the
    save's."""
    what = "a writer at the cut"
    with new_session() as session:
        engine, data = stopped_in_the_cut(session)
        target = os.path.join(session, "cur.txt")
        writer = subprocess.Popen(["sh", "-c", 'printf "$1" >> cur.txt', "writer", HAND.decode()], cwd=session)
        wait_for(lambda: lease_breaking(target), "the writer's wait")
        engine.send_signal(signal.SIGCONT)
        writer.wait(timeout=GUARD_SECONDS)
        _, err = engine.communicate(timeout=GUARD_SECONDS)
        check(engine.returncode == 0 and err == cut("cur.txt", len(data) - len(MINE)),
              f"{what}: the save cut the killed bytes ({err!r})")
        now = read(target)
        check(now in (MINE + HAND + STRAIGHT3, MINE + STRAIGHT3 + HAND),
              f"{what}: the writer's curve and the save's are both whole ({len(now)} bytes)")
        status, out, err = run(session, READ)
        check(status == 0 and err == "" and sorted(curves(out)) == [("hand", 2), ("mine", 2), ("straight line", 3)],
              f"{what}: read reads every curve ({err!r}, {curves(out)})")


def a_stopped_lease_holder():
    """Another engine's save and read while an engine is stopped inside its
    cut: each says that it waits before it gives up (the limit shortened
    to seconds); nothing is timed."""
    what = "a stopped lease holder"
    with new_session() as session:
        engine, data = stopped_in_the_cut(session)
        waiting = 'Korvex Warning: Waiting for another program writing "'
        gave_up = 'Korvex Warning: Gave up waiting for another program writing "'
        status, _, err = run(session, SAVE + READ, settings={"KVX_LOCK_WAIT": "3"})
        lines = err.splitlines()
        waits = [k for k, line in enumerate(lines) if line.startswith(waiting)]
        gives = [k for k, line in enumerate(lines) if line.startswith(gave_up)]
        check(len(waits) == 2 and len(gives) == 2 and waits[0] < gives[0] < waits[1] < gives[1],
              f"{what}: the save and the read each say that they wait before they give up ({err!r})")
        check("cannot be opened for writing" in err and "cannot be opened for reading" in err,
              f"{what}: the save and the read fail with the file as it was ({err!r})")
        engine.send_signal(signal.SIGCONT)
        _, err = engine.communicate(timeout=GUARD_SECONDS)
        check(engine.returncode == 0 and read(os.path.join(session, "cur.txt")) == MINE + STRAIGHT3,
              f"{what}: the engine goes on and ends its save ({err!r})")


def an_append_only_file():
    """chattr +a: the killed bytes cannot be cut; the save says why and
    starts its curve on a line of its own."""
    what = "an append-only file"
    if not ROOT or not shutil.which("chattr"):
        print(f"SKIP: {what}: chattr +a is for root alone")
        return
    with new_session() as session:
        target, data = killed_mine(session)
        n = len(data) - len(MINE)
        if subprocess.run(["chattr", "+a", target], capture_output=True).returncode != 0:
            print(f"SKIP: {what}: the file system here has no append-only files")
            return
        try:
            status, out, err = run(session, SAVE + READ)
            now = data + b"\n" + STRAIGHT3
            check(status == 0 and err == stays("cur.txt", data, n, len(MINE), ONLY_ADDED_TO) +
                  left_out("cur.txt", now, n, len(MINE), False) and curves(out) == [("mine", 2), ("straight line", 3)],
                  f"{what}: the save keeps the killed bytes, says why, and read leaves them out ({err!r}, "
                  f"{curves(out)})")
            check(read(target) == now, f"{what}: the file holds its bytes, the curve on a line of its own")
        finally:
            subprocess.run(["chattr", "-a", target])


def check16(data):
    return hashlib.blake2b(data, digest_size=16).digest()


def move_note(path, start, cut_at, moved):
    """The note an earlier version made before it moved the lines moved,
    which followed the killed bytes from byte start to byte cut_at, down
    over them (its format 4: the header, then the move)."""
    st = os.stat(path)
    name = os.path.abspath(path).encode()
    header = b"KVXNOTE4" + struct.pack("<QQQI", st.st_dev, st.st_ino, 0, len(name)) + name
    entry = (b"KVNE" + bytes([3, 0, 0, 0]) + struct.pack("<IIqQ", 0, 0, start, 2 ** 64 - 1) +
             struct.pack("<QQQ", cut_at, cut_at + len(moved), len(moved)) + moved)
    return header + check16(header) + entry + check16(entry)


def a_move_an_earlier_version_left():
    """A save of an earlier version killed after it noted its move and
    before the lines moved: read reads the file as the note says while the
    file holds its bytes, each save names them and moves none; then the
    simulation writes its results anew with > (the same file): read reads
    them, the save keeps them whole, and the note goes."""
    what = "a move an earlier version left"
    with new_session() as session:
        target, data = killed_mine(session)
        with open(target, "ab") as f:
            f.write(HAND)
        with open(note_beside(target), "wb") as f:
            f.write(move_note(target, len(MINE), len(data), HAND))
        n = len(data) - len(MINE)
        status, out, err = run(session, READ)
        check(status == 0 and err == f"Korvex Warning: arg-1 `cur.txt' of function `read' holds {n} bytes, from byte "
              f"{len(MINE)} on, that an interrupted write left unfinished and that an interrupted repair of an "
              "earlier version was taking out of it; it is read as that repair would have left it, the lines after "
              "them in their place\n" and curves(out) == LISTED,
              f"{what}: read reads the file as the note says ({err!r}, {curves(out)})")
        said = (f'Korvex Warning: "cur.txt": bytes {len(MINE)} to {len(data) + len(HAND) - 1} were left half moved '
                "by an interrupted repair of an earlier version; they stay as they are, and read reads the file as "
                "that repair would have left it\n")
        status, _, err = run(session, SAVE + SAVE)
        check(status == 0 and err == said * 2, f"{what}: each save names the bytes ({err!r})")
        check(read(target) == data + HAND + STRAIGHT3 * 2, f"{what}: no byte moved")
        # 3,000 points written anew over the same file.
        new = b"# results\n" + b"".join(f"{k} {k * 0.001}\n".encode() for k in range(3000)) + b"\n"
        inode = os.stat(target).st_ino
        subprocess.run(["sh", "-c", 'cat "$1" > cur.txt', "rewrite", "/dev/stdin"], cwd=session, input=new,
                       check=True)
        check(os.stat(target).st_ino == inode and read(target) == new, f"{what}: the same file, written anew")
        status, out, err = run(session, READ)
        check(status == 0 and err == "" and curves(out) == [("results", 3000)],
              f"{what}: read reads the new file whole ({err!r}, {curves(out)})")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == "" and read(target) == new + STRAIGHT3,
              f"{what}: the save keeps the new file whole ({err!r})")
        check(notes_in(session) == [], f"{what}: the note went")


def removed_by_hand_as_the_readme_says():
    """Killed bytes under a curve added by hand, removed with head and
    tail as the README shows, from the numbers the save's message gives:
    the file reads whole, and the note goes with the next save, which
    says nothing."""
    what = "removed by hand"
    with new_session() as session:
        target, data = killed_mine(session)
        n = len(data) - len(MINE)
        with open(target, "ab") as f:
            f.write(b"\n" + HAND)  # the user's curve on a line of its own
        status, _, err = run(session, SAVE)
        check(status == 0 and err == stays("cur.txt", data + b"\n" + HAND, n, len(MINE)),
              f"{what}: the save says where the bytes are ({err!r})")
        x = len(MINE)
        subprocess.run(["sh", "-c", f'{{ head -c {x} cur.txt; tail -c +{x + n + 1} cur.txt; }} > new.txt && '
                        "cat new.txt > cur.txt && rm new.txt"], cwd=session, check=True)
        check(read(target) == MINE + b"\n" + HAND + STRAIGHT3, f"{what}: the killed bytes are gone")
        status, out, err = run(session, READ + SAVE)
        check(status == 0 and err == "" and curves(out) == [("mine", 2), ("hand", 2), ("straight line", 3)],
              f"{what}: read reads every curve and the save says nothing ({err!r}, {curves(out)})")
        check(notes_in(session) == [], f"{what}: the note went")


def an_acl_collaborator():
    """The owner shares the file through its ACL, with a user by name or
    with a group of that user's; the collaborator's save is killed: the
    owner's read leaves its bytes out, and the owner's save cuts them (or
    keeps them where lines follow)."""
    what = "an ACL collaborator"
    if not other_users(what) or not shutil.which("setfacl"):
        if not shutil.which("setfacl"):
            print(f"SKIP: {what}: the acl tools are not installed")
        return
    save = "span 0 1 3\nsave c/cur.txt A\n"
    for entry, groups, added in ((f"u:{SECOND}:rw", (), False), (f"g:{SHARED}:rw", (SHARED,), False),
                                 (f"u:{SECOND}:rw", (), True)):
        how = f"{what} ({entry}{', lines added' if added else ''})"
        with new_session() as session:
            target = users_file(session, "c/cur.txt", MINE, FIRST, FIRST, 0o777, 0o644)
            if subprocess.run(["setfacl", "-m", entry, target], capture_output=True).returncode != 0:
                print(f"SKIP: {how}: the file system keeps no ACL here")
                return
            homes = user_homes(session, (FIRST, SECOND))
            data = killed_append(session, "c/cur.txt", user=SECOND, groups=groups, home=homes[SECOND])
            n = len(data) - len(MINE)
            check(os.stat(note_beside(target)).st_uid == SECOND, f"{how}: the collaborator's note is beside the file")
            if added:
                with open(target, "ab") as f:
                    f.write(HAND)
            now = read(target)
            status, out, err = run(session, "read c/cur.txt\nmenu\n", user=FIRST, home=homes[FIRST])
            check(status == 0 and err == left_out("c/cur.txt", now, n, len(MINE), not added) and
                  curves(out) == ([("mine", 2), ("hand", 2)] if added else [("mine", 2)]),
                  f"{how}: the owner's read leaves out the killed bytes ({err!r}, {curves(out)})")
            status, _, err = run(session, save, user=FIRST, home=homes[FIRST])
            if added:
                check(status == 0 and err == stays("c/cur.txt", now, n, len(MINE)) and read(target) == now + STRAIGHT3,
                      f"{how}: the owner's save keeps them where they are ({err!r})")
            else:
                check(status == 0 and err == cut("c/cur.txt", n) and read(target) == MINE + STRAIGHT3,
                      f"{how}: the owner's save cuts them ({err!r})")
                check(notes_in(os.path.dirname(target)) == [], f"{how}: and the note goes")


GROUPS = {
    "cut": (kills_at_the_cut, an_append_only_file, a_move_an_earlier_version_left, removed_by_hand_as_the_readme_says,
            an_acl_collaborator),
    "waits": (a_reader_opening_during_the_cut, a_writer_appending_at_the_cut, a_stopped_lease_holder),
}

try:
    for group in sys.argv[1:] or list(GROUPS):
        for test in GROUPS[group]:
            test()
finally:
    shutil.rmtree(BASE, ignore_errors=True)
finish()

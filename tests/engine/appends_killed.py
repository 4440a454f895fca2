#!/usr/bin/python3
"""Curve appends of korvexx -nowin killed (SIGKILL) in the middle of their
write, and what users and their programs do to the file after.  Each kill
comes at a chosen byte of the write, where a block of the file ends (the
test library preloaded into the engine); one run of three engines killed
at random moments stays, as the kills of a busy machine come.

A user adds a curve by hand (>>) after the killed bytes, glued to the
line the kill cut: a copy of the file (cp) made then reads the user's
curve from its '#' on, said so; the readers of the file itself leave out
exactly the killed bytes, say so by their lines and bytes, and read every
line after them; the next save moves no byte (the same file: its inode,
owner, group, mode, ACL and extended attributes stay; a second name sees
the same), says that they stay for good and adds its curve, each run
saying so once, and a copy (cp) or a move (mv) of the file made after it
finds the user's curve by the cut-line rule.  While another program holds
the file open for appending (a shell's exec 3>>), the save cannot cut the
killed bytes at the file's end, says why and starts its curve on a line of
its own; no line that program writes is lost.  A user who removed the
torn last line by hand keeps the curve's points through the next save,
which says that the file changed.  Lines cut short with a header after
them are read as two, also after the blank between x and y or inside
inf.  An editor that repairs the file where it is makes its bytes the
user's: nothing is left out or cut.  A file made again under the inode
number the note names, where no birth time tells the two apart (a test
setting, and a loop-mounted ext2 file system, where the machine lets the
test mount one), is another file: nothing of it is left out or cut.  In a
folder the user may not write the note is made in the user's own folder:
another user, who does not see it, reads the file as it is.  A note its
user made in a folder another user may not write is left by that user's
saves, which cannot cut the killed bytes of a file not theirs either, say
why and fail neither then nor later; the bytes stay, told to each run.  A
note name that is a second name of another file, or of the curve file
itself, is left alone.  Three engines appending to one file, killed again
and again, while curves are added by hand: every curve added by hand is
kept, and every curve read back is whole.

Engines run as other users (as root only) through setpriv, from a copy of
what they need where those users reach it, when they cannot reach the
build.
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

from append_runs import (killed_mine, mine, ANOTHER_USERS, GUARD_SECONDS, HAND, HELD_OPEN, MINE, NOTES, POINTS, READ, SAVE, STRAIGHT3,
                         changed, curves, cut, killed_append, left_out, note_beside, notes_in, on_own_file_system,
                         read, run, size_of, start, stays, unended)
from other_users import BASE, FIRST, NOBODY, ROOT, SECOND, SHARED, new_session, other_users, user_homes, users_file
from tally import check, finish

NO_BIRTH = {"KVX_TEST_NO_BIRTH_TIME": "1"}
LISTED = [("mine", 2), ("hand", 2)]  # the user's curves, the killed one left out


def glued(target, torn, curve):
    """What read says of a line cut short with the header of curve glued
    to it, inside the curve torn."""
    return (f"Korvex Warning: arg-1 `{target}' of function `read' holds a line cut short with a header glued to its "
            f'end, read as two: curve "{torn}" may be cut short, and curve "{curve}" starts at its \'#\'\n')


def torn_points(data):
    """The points a reader takes from the killed curve that data holds
    after MINE: its data lines, the cut one too where it holds a pair."""
    lines = data[len(MINE):].split(b"\n")[1:]
    whole = len(lines) - 1
    return whole + (1 if re.fullmatch(rb"\S+ \S+", lines[-1]) else 0)


def acl_of(path):
    r = subprocess.run(["getfacl", "-n", "-p", path], capture_output=True, text=True)
    return [line for line in r.stdout.splitlines() if line and not line.startswith("# file")]


def attribute_of(path):
    r = subprocess.run(["getfattr", "-n", "user.kvx", "--only-values", path], capture_output=True)
    return r.stdout if r.returncode == 0 else None


def stays_in_place():
    """Killed bytes under a curve added by hand: a copy made then, the save
    after, which moves no byte, and what the file keeps: its owner, group
    and mode, a second name, an ACL and an extended attribute (where the
    acl and attr tools and the file system have them)."""
    acl = shutil.which("setfacl") and shutil.which("setfattr")
    for how in ("owner, group and mode", "a second name", "an ACL and an attribute"):
        what = f"kept in place, keeping {how}"
        if how.startswith("an ACL") and not acl:
            print(f"SKIP: {what}: the acl and attr tools are not installed")
            continue
        with new_session() as session:
            target = mine(session)
            owner = (FIRST, SHARED) if ROOT else (os.getuid(), os.getgid())
            os.chown(target, *owner)
            os.chmod(target, 0o640)
            link = os.path.join(session, "link.txt")
            if how == "a second name":
                os.link(target, link)
            if how.startswith("an ACL"):
                ok = subprocess.run(["setfacl", "-m", f"u:{SECOND}:rw", target]).returncode == 0 and \
                    subprocess.run(["setfattr", "-n", "user.kvx", "-v", "kept", target]).returncode == 0
                if not ok:
                    print(f"SKIP: {what}: the file system keeps no ACL or attribute here")
                    continue
            acl_before, mode_before = acl_of(target), os.stat(target).st_mode
            data = killed_append(session, "cur.txt")
            n = len(data) - len(MINE)
            with open(target, "ab") as f:  # the user's curve, glued onto the cut line
                f.write(HAND)
            inode = os.stat(target).st_ino
            # A copy made now holds the killed bytes: the user's curve is
            # read from its '#' on.
            subprocess.run(["cp", "cur.txt", "early.txt"], cwd=session, check=True)
            status, out, err = run(session, "read early.txt\nmenu\n")
            check(status == 0 and err == glued("early.txt", "straight line", "hand") and
                  curves(out) == [("mine", 2), ("straight line", torn_points(data)), ("hand", 2)],
                  f"{what}: a copy reads the user's curve after the cut line, said ({err!r}, {curves(out)})")
            os.remove(os.path.join(session, "early.txt"))
            status, out, err = run(session, READ)
            check(status == 0 and err == left_out("cur.txt", data + HAND, n, len(MINE), False) and
                  curves(out) == LISTED,
                  f"{what}: read leaves out the killed bytes alone, said ({err!r}, {curves(out)})")
            status, out, err = run(session, SAVE)
            check(status == 0 and err == stays("cur.txt", data + HAND, n, len(MINE)),
                  f"{what}: the next save keeps the killed bytes where they are, saying so ({err!r})")
            st = os.stat(target)
            check(read(target) == data + HAND + STRAIGHT3, f"{what}: no byte moved, the curve added")
            check(st.st_ino == inode and (st.st_uid, st.st_gid, st.st_mode) == owner + (mode_before,),
                  f"{what}: the same file, of the same owner, group and mode ({st.st_uid}, {st.st_gid}, "
                  f"{st.st_mode:o})")
            check(len(notes_in(session)) == 1, f"{what}: the note stays")
            if how == "a second name":
                check(read(link) == read(target), f"{what}: the second name reads the same")
            if how.startswith("an ACL"):
                check(acl_of(target) == acl_before and attribute_of(target) == b"kept",
                      f"{what}: the ACL and the attribute stay ({acl_of(target)}, {attribute_of(target)!r})")
            if how.startswith("owner"):
                status, out, err = run(session, SAVE + READ)
                check(status == 0 and err == stays("cur.txt", data + HAND, n, len(MINE)) +
                      left_out("cur.txt", read(target), n, len(MINE), False) and
                      curves(out) == LISTED + [("straight line", 3)] * 2,
                      f"{what}: each run says so once, and read leaves them out ({err!r}, {curves(out)})")
                # A copy and a move made after it have no note: the cut-line
                # rule finds the user's curve.
                subprocess.run(["cp", "cur.txt", "copy.txt"], cwd=session, check=True)
                os.mkdir(os.path.join(session, "elsewhere"))
                subprocess.run(["mv", "cur.txt", "elsewhere/moved.txt"], cwd=session, check=True)
                for name in ("copy.txt", "elsewhere/moved.txt"):
                    status, out, err = run(session, f"read {name}\nmenu\n")
                    check(status == 0 and err == glued(name, "straight line", "hand") and
                          curves(out) == [("mine", 2), ("straight line", torn_points(data)), ("hand", 2)] +
                          [("straight line", 3)] * 2,
                          f"{what}: {name} reads the user's curve after the cut line ({err!r}, {curves(out)})")


LOG = b"# log 1\n0 1\n1 1\n\n"


def a_program_holds_the_file_open():
    """A program that holds the file open for appending (a shell's exec
    3>>, as a logger or a simulation does) while the killed bytes end the
    file: the save cannot cut them, says why, and starts its curve on a
    line of its own after them; no line that program writes after is
    lost; once it lets the file go, the bytes stay where they are."""
    what = "held open by another program"
    with new_session() as session:
        target, data = killed_mine(session)
        n = len(data) - len(MINE)
        inode = os.stat(target).st_ino
        logger = subprocess.Popen(["sh", "-c", 'exec 3>>cur.txt; echo ready; read go; printf "$1" >&3; echo done',
                                   "logger", LOG.decode()],
                                  cwd=session, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(logger.stdout.readline() == "ready\n", f"{what}: the logger holds the file")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == stays("cur.txt", data, n, len(MINE), HELD_OPEN),
              f"{what}: the save leaves the killed bytes and says why ({err!r})")
        check(read(target) == data + b"\n" + STRAIGHT3, f"{what}: the save's curve starts on a line of its own")
        logger.stdin.write("go\n")
        logger.stdin.flush()
        check(logger.stdout.readline() == "done\n", f"{what}: the logger writes on")
        logger.communicate(timeout=GUARD_SECONDS)
        now = data + b"\n" + STRAIGHT3 + LOG
        check(read(target) == now and os.stat(target).st_ino == inode,
              f"{what}: every line the logger wrote is in the file, after the save's")
        status, out, err = run(session, READ)
        check(status == 0 and err == left_out("cur.txt", now, n, len(MINE), False) and
              curves(out) == [("mine", 2), ("straight line", 3), ("log 1", 2)],
              f"{what}: read leaves out the killed bytes and reads every line after them ({err!r}, {curves(out)})")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == stays("cur.txt", now, n, len(MINE)) and os.stat(target).st_ino == inode and
              read(target) == now + STRAIGHT3,
              f"{what}: once the logger let it go, the bytes stay where they are, said ({err!r})")


def removed_by_hand():
    """The torn last line removed by hand, to keep the points before it."""
    what = "the torn line removed by hand"
    with new_session() as session:
        target, data = killed_mine(session)
        kept_points = data[:data.rfind(b"\n") + 1]
        with open(target, "r+b") as f:
            f.truncate(len(kept_points))
        points = torn_points(kept_points)
        status, out, err = run(session, READ)
        check(status == 0 and err == "" and curves(out) == [("mine", 2), ("straight line", points)],
              f"{what}: read reads the curve's points ({err!r}, {curves(out)})")
        status, out, err = run(session, SAVE + READ)
        check(status == 0 and err == changed("cur.txt", len(MINE)) and read(target) == kept_points + STRAIGHT3,
              f"{what}: the next save cuts nothing and says that the file changed ({err!r})")
        check(curves(out) == [("mine", 2), ("straight line", points), ("straight line", 3)],
              f"{what}: the curve is kept through the save ({curves(out)})")
        check(notes_in(session) == [], f"{what}: the note went")


def glued_headers():
    """A header glued to a data line cut short is read as two lines, said
    so: after one number or two with no blank before the '#', and among a
    curve's lines after one number and blanks (a kill between x and y),
    the number perhaps cut inside (in inf or nan).  A '#' after two numbers
    and a blank is no header, as ever, nor is one after a number and a
    blank outside a curve's lines."""
    cases = [
        ("a pair cut short", b"# A\n1 2\n3 4# B\n5 6\n\n", [("A", 2), ("B", 1)], "A", "B"),
        ("one number cut short", b"# A\n1 2\n3# B\n5 6\n\n", [("A", 1), ("B", 1)], "A", "B"),
        ("a cut after the blank between x and y", b"# A\n1 2\n0.0610305 # hand\n0 5\n\n", [("A", 1), ("hand", 1)],
         "A", "hand"),
        ("a cut after blanks", b"# A\n1 2\n0.0610305 \t # hand\n0 5\n\n", [("A", 1), ("hand", 1)], "A", "hand"),
        ("a cut inside inf", b"# A\n1 2\nin# B\n5 6\n\n", [("A", 1), ("B", 1)], "A", "B"),
        ("a cut after inf and its blank", b"# A\n1 2\n-inf # B\n5 6\n\n", [("A", 1), ("B", 1)], "A", "B"),
        ("a cut inside nan after x", b"# A\n1 2\n3 na# B\n5 6\n\n", [("A", 1), ("B", 1)], "A", "B"),
        ("a cut inside the first line of a curve", b"# A\n0.25 # B\n5 6\n\n", [("B", 1)], "A", "B"),
        ("a note after a blank", b"# A\n1 2\n3 4 # note\n5 6\n\n", [("A", 1)], None, None),
        ("a number and a note outside a curve", b"1 # note\n# A\n1 2\n\n", [("A", 1)], None, None),
    ]
    with new_session() as session:
        for what, text, want, torn, curve in cases:
            with open(os.path.join(session, "g.txt"), "wb") as f:
                f.write(text)
            status, out, err = run(session, "read g.txt\nmenu\n")
            check(status == 0 and err == (glued("g.txt", torn, curve) if torn else "") and curves(out) == want,
                  f"glued header, {what}: read as two lines ({err!r}, {curves(out)})")


def repaired_in_place():
    with new_session() as session:
        target = mine(session)
        killed_append(session, "cur.txt")
        fixed = MINE + b"# fixed\n0 1\n1 2\n\n"
        with open(target, "r+b") as f:  # an editor that writes the file where it is
            f.truncate(0)
            f.write(fixed)
        status, out, err = run(session, READ)
        check(status == 0 and err == "" and curves(out) == [("mine", 2), ("fixed", 2)],
              f"repaired: read reads the repaired file as it is ({err!r}, {curves(out)})")
        status, out, err = run(session, SAVE)
        check(status == 0 and err == "" and read(target) == fixed + STRAIGHT3,
              f"repaired: the next save cuts nothing ({err!r})")
        check(sorted(os.listdir(session)) == ["%korvex.log", "cur.txt", "kill.kvx", "script.kvx"],
              f"repaired: no note is left ({os.listdir(session)})")


def made_again(folder, settings):
    """A file removed after a killed append and made again, and one
    rewritten where it is, under the inode number the note names: read
    reads each as it is and the next save cuts nothing.  What was tried."""
    target = os.path.join(folder, "cur.txt")
    new = b"# new\n0 0\n1 1\n2 2\n"
    tried = []
    for how in ("made again", "rewritten"):
        with open(target, "wb") as f:
            f.write(MINE)
        inode = os.stat(target).st_ino
        killed_append(folder, "cur.txt", settings=settings)
        if how == "made again":
            os.remove(target)
            with open(target, "wb") as f:
                f.write(new)
            if os.stat(target).st_ino != inode:
                continue  # the file system gave another number
        else:
            with open(target, "r+b") as f:
                f.truncate(0)
                f.write(new)
        tried.append(how)
        status, out, err = run(folder, READ, settings=settings)
        check(status == 0 and err == "" and curves(out) == [("new", 3)],
              f"{how}: read reads the new file ({err!r}, {curves(out)})")
        status, out, err = run(folder, SAVE, settings=settings)
        check(status == 0 and err == "" and read(target) == new + STRAIGHT3,
              f"{how}: the next save cuts nothing ({err!r})")
    return tried


def without_birth_times():
    with new_session() as session:
        print(f"without birth times (test setting): {made_again(session, NO_BIRTH)} tried")


EXT2_MOUNT = "--on-ext2"


def on_ext2():
    """The same on an ext2 file system of 128-byte inodes, which keeps no
    birth time, loop-mounted in a mount namespace of the test's own."""
    what = "ext2"
    if not ROOT or not shutil.which("unshare") or not shutil.which("mkfs.ext2"):
        print(f"SKIP: {what}: only root mounts a file system, with unshare and mkfs.ext2")
        return
    on_own_file_system(what, ["mkfs.ext2", "-q", "-F", "-I", "128"], __file__, EXT2_MOUNT)


def inside_ext2(image, mount):
    m = subprocess.run(["mount", "-o", "loop", image, mount], capture_output=True, text=True)
    if m.returncode != 0:
        print(f"the image cannot be mounted here ({m.stderr.strip()})")
        sys.exit(3)
    try:
        folder = os.path.join(mount, "s")
        os.mkdir(folder)
        tried = made_again(folder, {})
        check("made again" in tried, f"ext2: a file made again takes the removed one's number ({tried})")
        print(f"on ext2: {tried} tried")
    finally:
        subprocess.run(["umount", mount])
        shutil.rmtree(BASE, ignore_errors=True)
    finish()


def another_users_reader():
    """A note in the user's own folder, for a file in a folder the user may
    not write: another user neither sees it nor has anything left out."""
    what = "note in the user's folder"
    if not other_users(what):
        return
    with new_session() as session:
        folder = os.path.join(session, "f")
        os.mkdir(folder)
        target = os.path.join(folder, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
        os.chown(target, NOBODY, NOBODY)
        homes = user_homes(session, (NOBODY, FIRST))
        data = killed_append(session, "f/cur.txt", user=NOBODY, home=homes[NOBODY])
        check(os.listdir(folder) == ["cur.txt"] and len(notes_in(os.path.join(homes[NOBODY], NOTES))) == 1,
              f"{what}: the note is in the user's folder alone")
        n = len(data) - len(MINE)
        status, out, err = run(session, "read f/cur.txt\nmenu\n", user=FIRST, home=homes[FIRST])
        # The kill cut a line short: the reader reads it as written and
        # says that it may be cut short, as of any file.
        check(status == 0 and err == unended("f/cur.txt", "straight line") and
              curves(out) == [("mine", 2), ("straight line", torn_points(data))],
              f"{what}: another user reads the file as it is ({err!r}, {curves(out)})")
        status, out, err = run(session, "read f/cur.txt\nmenu\n", user=NOBODY, home=homes[NOBODY])
        check(status == 0 and err == left_out("f/cur.txt", data, n, len(MINE), True) and curves(out) == [("mine", 2)],
              f"{what}: its user's read leaves out the killed bytes ({err!r})")
        status, out, err = run(session, "span 0 1 3\nsave f/cur.txt A\n", user=NOBODY, home=homes[NOBODY])
        check(status == 0 and err == cut("f/cur.txt", n) and read(target) == MINE + STRAIGHT3,
              f"{what}: its user's next save cuts them ({err!r})")
        check(os.listdir(os.path.join(homes[NOBODY], NOTES)) == [], f"{what}: and its note goes")


def a_note_another_user_cannot_remove():
    """A killed append of one user's in that user's file, which another
    user may write, the note beside it in a folder the other user may not
    write: the other user's saves neither remove the note nor cut the
    bytes (the file is not theirs to have alone), say why, start on a line
    of their own and fail nothing; the bytes stay for good, told to each
    run, and every reader of either user leaves them out."""
    what = "another user's note"
    if not other_users(what):
        return
    save = "span 0 1 3\nsave a/cur.txt A\n"
    for added in (False, True):
        with new_session() as session:
            target = users_file(session, "a/cur.txt", MINE, FIRST, FIRST)
            homes = user_homes(session, (FIRST, SECOND))
            data = killed_append(session, "a/cur.txt", user=FIRST, home=homes[FIRST])
            note = note_beside(target)
            check(os.path.exists(note), f"{what}: the killed append's note is beside the file")
            os.chmod(target, 0o666)  # its user lets another user write it
            n = len(data) - len(MINE)
            if added:
                with open(target, "ab") as f:
                    f.write(HAND)
            before = read(target)
            status, out, err = run(session, save, user=SECOND, home=homes[SECOND])
            first = before + (STRAIGHT3 if added else b"\n" + STRAIGHT3)
            check(status == 0 and err == stays("a/cur.txt", before, n, len(MINE), None if added else ANOTHER_USERS)
                  and read(target) == first, f"{what}, added {added}: the other user's save keeps them, saying why "
                  f"({err!r})")
            status, out, err = run(session, save + "read a/cur.txt\nmenu\n", user=SECOND, home=homes[SECOND])
            listed = [("mine", 2)] + ([("hand", 2)] if added else []) + [("straight line", 3)] * 2
            check(status == 0 and err == stays("a/cur.txt", first, n, len(MINE)) +
                  left_out("a/cur.txt", first + STRAIGHT3, n, len(MINE), False) and curves(out) == listed,
                  f"{what}, added {added}: a later save succeeds, and read leaves them out ({err!r}, {curves(out)})")
            check(read(target) == first + STRAIGHT3 and os.path.exists(note),
                  f"{what}, added {added}: the note is left")
            status, out, err = run(session, save, user=FIRST, home=homes[FIRST])
            check(status == 0 and err == stays("a/cur.txt", first, n, len(MINE)) and
                  read(target) == first + STRAIGHT3 * 2,
                  f"{what}, added {added}: its owner's save keeps them too ({err!r})")
            check(os.path.exists(note), f"{what}, added {added}: and so does its note")


def note_names_that_are_other_files():
    """In a folder the user may not write, the note's name (the one named
    after the file, or the one earlier versions gave it) is a second name
    of another file of the user's, or of the curve file itself: a save
    leaves both as they were and adds its curve."""
    if ROOT and not other_users("note names that are other files"):
        return
    user = NOBODY if ROOT else None
    own = b"the user's own notes\n" * 14
    for link_to, by_name in (("other.txt", True), ("c.txt", True), ("other.txt", False), ("c.txt", False)):
        what = f"the note's name{' of earlier versions' if by_name else ''} a second name of {link_to}"
        with new_session() as session:
            folder = os.path.join(session, "f")
            os.mkdir(folder)
            paths = {n: os.path.join(folder, n) for n in ("c.txt", "other.txt")}
            for name, text in (("c.txt", MINE), ("other.txt", own)):
                with open(paths[name], "wb") as f:
                    f.write(text)
                if user:
                    os.chown(paths[name], user, user)
            name = os.path.join(folder, ".c.txt.kvj") if by_name else note_beside(paths["c.txt"])
            os.link(paths[link_to], name)
            if not user:
                os.chmod(folder, 0o555)
            status, _, err = run(session, "span 0 1 3\nsave f/c.txt A\n", user=user)
            os.chmod(folder, 0o755)
            check(status == 0 and err == "", f"{what}: the save succeeds ({err!r})")
            check(read(paths["c.txt"]) == MINE + STRAIGHT3 and read(paths["other.txt"]) == own,
                  f"{what}: both files are as they were, the curve added")
            check(os.stat(name).st_ino == os.stat(paths[link_to]).st_ino, f"{what}: the name is left")


# Three engines appending to one file, killed again and again at the
# moments a busy machine gives, while curves are added by hand.
ENGINES, KILLS, BY_HAND = 3, 24, 16


def hand_block(k):
    return f"# hand {k}\n0 {k}\n1 {k}\n\n".encode()


def lock_holder(path):
    """The process that holds the lock of the file at path, or None."""
    try:
        inode = os.stat(path).st_ino
        with open("/proc/locks") as f:
            for line in f:
                fields = line.split()
                if len(fields) > 5 and fields[1] == "FLOCK" and fields[5].split(":")[-1] == str(inode):
                    return int(fields[4])
    except (OSError, ValueError):
        pass
    return None


def appending_under_kills():
    """Half the kills come while an engine writes its record (as soon as
    the file grows, the engine that holds its lock), the others at random
    moments; most are followed at once by a curve added by hand.  A kill
    that comes once the record is whole leaves a finished write."""
    rng = random.Random(85)
    with new_session() as session:
        target = mine(session)
        statements = f"span 0 1 {POINTS * 10}\n" + 'save cur.txt A\nsh "sleep 0.2"\n' * 200
        engines = [start(session, statements, name=f"e{k}.kvx") for k in range(ENGINES)]
        said = []
        added = 0
        for kill in range(KILLS):
            victim = rng.randrange(ENGINES)
            if rng.random() < 0.5:
                # The engine that holds the lock, found while it makes its
                # record, is killed as soon as the file grows: its write
                # has begun (a holder found after its write has its record
                # whole, a finished write).
                deadline = time.monotonic() + 30
                holder = None
                while holder is None and time.monotonic() < deadline:
                    holder = lock_holder(target)
                size = size_of(target)
                while size_of(target) == size and time.monotonic() < deadline:
                    pass
                victim = next((k for k, p in enumerate(engines) if p.pid == holder), victim)
            else:
                time.sleep(rng.uniform(0, 0.2))
            engines[victim].send_signal(signal.SIGKILL)
            said.append(engines[victim].communicate(timeout=GUARD_SECONDS)[1])
            if added < BY_HAND and rng.random() < 0.7:
                with open(target, "ab") as f:  # one write at the end, as >> makes it
                    f.write(hand_block(added))
                added += 1
            engines[victim] = start(session, statements, name=f"e{victim}.kvx")
        for p in engines:
            p.send_signal(signal.SIGKILL)
            said.append(p.communicate(timeout=GUARD_SECONDS)[1])
        while added < BY_HAND:
            with open(target, "ab") as f:
                f.write(hand_block(added))
            added += 1
        errors = [line for err in said for line in err.splitlines() if "Korvex Error" in line]
        # What the next writers said of the kills that came in the middle of
        # a write.
        settled = [line for err in said for line in err.splitlines()
                   if re.fullmatch(r'Korvex Warning: "cur\.txt"(:| ended in| ends in| holds| was changed) .*', line)]
        print(f"under kills: {len(settled)} settled: {sorted(set(line[:60] for line in settled))}")
        check(errors == [], f"under kills: no save failed ({errors[:3]})")
        data = read(target)
        missing = [k for k in range(BY_HAND) if data.count(hand_block(k)) != 1]
        check(missing == [], f"under kills: every curve added by hand is in the file once (not {missing})")
        status, out, err = run(session, READ)
        found = curves(out)
        by_hand = sorted(int(name.split()[1]) for name, n in found if name.startswith("hand ") and n == 2)
        check(status == 0 and by_hand == list(range(BY_HAND)),
              f"under kills: read reads every curve added by hand ({len(by_hand)} of {BY_HAND})")
        torn = [n for name, n in found if name == "straight line" and n != POINTS * 10]
        whole = [n for name, n in found if name == "straight line" and n == POINTS * 10]
        check(torn == [] and whole, f"under kills: every curve read is whole ({len(whole)} whole, torn: {torn[:5]})")
        others = [line for line in err.splitlines()
                  if not re.fullmatch(r"Korvex Warning: arg-1 `cur\.txt' of function `read' (ends in a write that "
                                      r"has not finished|holds \d+ bytes, lines? \d+( to \d+)? \(from byte \d+ "
                                      r"on\), that an interrupted write left unfinished).*", line)]
        check(others == [], f"under kills: read says nothing else ({others[:3]})")
        print(f"under kills: {len(settled)} of {KILLS} kills settled by the next writer; {len(whole)} whole curves "
              f"read, {len(err.splitlines())} stretches left out; {len(data) >> 10} KB")


# The test runs as three of the suite (its argument names one): killed
# bytes taken out in place; files made again, other users and names of
# notes; engines killed at random moments.
GROUPS = {
    "in_place": (stays_in_place, a_program_holds_the_file_open, removed_by_hand, glued_headers, repaired_in_place),
    "others": (without_birth_times, on_ext2, another_users_reader, a_note_another_user_cannot_remove,
               note_names_that_are_other_files),
    "under_kills": (appending_under_kills,),
}

if len(sys.argv) == 4 and sys.argv[1] == EXT2_MOUNT:
    inside_ext2(sys.argv[2], sys.argv[3])
try:
    for group in sys.argv[1:] or list(GROUPS):
        for test in GROUPS[group]:
            test()
finally:
    shutil.rmtree(BASE, ignore_errors=True)
finish()

#!/usr/bin/python3
"""Curve appends of korvexx -nowin killed (SIGKILL) in the middle of their
write, and what users and their programs do to the file after.  Each kill
comes at a chosen byte of the write, where a block of the file ends (the
test library preloaded into the engine); one run of three engines killed
at random moments stays, as the kills of a busy machine come.

A user adds a curve by hand (>>) after the killed bytes, glued to the
line the kill cut: a copy of the file (cp) made then reads the user's
curve from its '#' on, said so; the readers of the file itself leave out
exactly the killed bytes, say so and read every line after them; the next
save takes them out of the file where it is (the same file: its inode,
owner, group, mode, ACL and extended attributes stay; a second name sees
the same), says so and adds its curve, so that a copy (cp) and a move (mv)
of the file read whole, the user's curve with them.  While another program
holds the file open for appending (a shell's exec 3>>), the save leaves it
as it is, says why, and no line that program writes, before or after, is
lost; once it lets the file go, the next save takes the killed bytes out.
A kill at each step of that taking out (inside the lines that move, before
they move, before the old end is marked, before and after the cut) leaves
a file that reads as it will be, and the next save finishes it: nothing is
lost or doubled; a save while another program holds the file open leaves
that for a later one, says so and appends.  A user who removed the torn last line by hand keeps the
curve's points through the next save, which says that the file changed.
An editor that repairs the file where it is makes its bytes the user's:
nothing is left out or cut.  A file made again under the inode number the
note names, where no birth time tells the two apart (a test setting, and a
loop-mounted ext2 file system, where the machine lets the test mount one),
is another file: nothing of it is left out or cut.  In a folder the user
may not write the note is made in the user's own folder: another user, who
does not see it, reads the file as it is.  A note its user made in a
folder another user may not write is left by that user's save, which cuts
what it claims, says nothing else and fails neither then nor later; the
killed bytes under lines added since stay in that other user's file, said
why, until its owner's save takes them out.  A note name that is a second
name of another file, or of the curve file itself, is left alone.  Three
engines appending to one file, killed again and again, while curves are
added by hand: every curve added by hand is kept, and every curve read back
is whole.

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

from append_runs import (GUARD_SECONDS, HAND, HELD_OPEN, MINE, NOTES, POINTS, READ, SAVE, STRAIGHT3, changed, curves,
                         cut, kept, kill_at, killed_append, left_out, note_beside, notes_in, on_own_file_system, read,
                         run, size_of, start, taken_out, unended)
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


def taken_out_in_place():
    """Killed bytes under a curve added by hand: a copy made then, the save
    that takes them out in place, and what the file keeps: its owner,
    group and mode, a second name, an ACL and an extended attribute (where
    the acl and attr tools and the file system have them)."""
    acl = shutil.which("setfacl") and shutil.which("setfattr")
    for how in ("owner, group and mode", "a second name", "an ACL and an attribute"):
        what = f"taken out in place, keeping {how}"
        if how.startswith("an ACL") and not acl:
            print(f"SKIP: {what}: the acl and attr tools are not installed")
            continue
        with new_session() as session:
            target = os.path.join(session, "cur.txt")
            with open(target, "wb") as f:
                f.write(MINE)
            owner = (FIRST, SHARED) if ROOT else (os.getuid(), os.getgid())
            os.chown(target, *owner)
            os.chmod(target, 0o640)
            link = os.path.join(session, "link.txt")
            if how == "a second name":
                os.link(target, link)
            if how.startswith("an ACL"):
                # A collaborator the ACL names (as it gives no group more).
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
            if how.startswith("owner"):
                # A copy made before the next save holds the killed bytes: the
                # user's curve is read from its '#' on.
                subprocess.run(["cp", "cur.txt", "early.txt"], cwd=session, check=True)
                status, out, err = run(session, "read early.txt\nmenu\n")
                check(status == 0 and err == glued("early.txt", "straight line", "hand") and
                      curves(out) == [("mine", 2), ("straight line", torn_points(data)), ("hand", 2)],
                      f"{what}: a copy reads the user's curve after the cut line, said ({err!r}, {curves(out)})")
                os.remove(os.path.join(session, "early.txt"))
                status, out, err = run(session, READ)
                check(status == 0 and err == left_out("cur.txt", n, len(MINE), False) and curves(out) == LISTED,
                      f"{what}: read leaves out the killed bytes alone, said ({err!r}, {curves(out)})")
            status, out, err = run(session, SAVE)
            check(status == 0 and err == taken_out("cur.txt", n, len(MINE)),
                  f"{what}: the next save takes the killed bytes out, saying so ({err!r})")
            st = os.stat(target)
            check(read(target) == MINE + HAND + STRAIGHT3, f"{what}: the killed bytes are gone, the curve added")
            check(st.st_ino == inode and (st.st_uid, st.st_gid, st.st_mode) == owner + (mode_before,),
                  f"{what}: the same file, of the same owner, group and mode ({st.st_uid}, {st.st_gid}, "
                  f"{st.st_mode:o})")
            check(sorted(n for n in os.listdir(session) if n.startswith(".")) == [], f"{what}: no note is left")
            if how == "a second name":
                check(read(link) == read(target), f"{what}: the second name reads the same")
            if how.startswith("an ACL"):
                check(acl_of(target) == acl_before and attribute_of(target) == b"kept",
                      f"{what}: the ACL and the attribute stay ({acl_of(target)}, {attribute_of(target)!r})")
                if ROOT:
                    writes = subprocess.run(["setpriv", f"--reuid={SECOND}", f"--regid={SECOND}", "--clear-groups",
                                             "/usr/bin/test", "-w", target]).returncode == 0
                    check(writes, f"{what}: the collaborator the ACL names may still write it")
            if how.startswith("owner"):
                subprocess.run(["cp", "cur.txt", "copy.txt"], cwd=session, check=True)
                os.mkdir(os.path.join(session, "elsewhere"))
                subprocess.run(["mv", "cur.txt", "elsewhere/moved.txt"], cwd=session, check=True)
                for name in ("copy.txt", "elsewhere/moved.txt"):
                    status, out, err = run(session, f"read {name}\nmenu\n")
                    check(status == 0 and err == "" and curves(out) == [("mine", 2), ("hand", 2), ("straight line", 3)],
                          f"{what}: {name} reads whole, with the user's curve ({err!r}, {curves(out)})")


LOG = [f"# log {k}\n0 {k}\n1 {k}\n\n".encode() for k in (1, 2)]


def a_program_holds_the_file_open():
    """A program that holds the file open for appending (a shell's exec
    3>>, as a logger or a simulation does) before and after the save."""
    what = "held open by another program"
    with new_session() as session:
        target = os.path.join(session, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
        data = killed_append(session, "cur.txt")
        n = len(data) - len(MINE)
        inode = os.stat(target).st_ino
        logger = subprocess.Popen(["sh", "-c", 'exec 3>>cur.txt; printf "$1" >&3; echo ready; read go; '
                                   'printf "$2" >&3; echo done', "logger", LOG[0].decode(), LOG[1].decode()],
                                  cwd=session, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(logger.stdout.readline() == "ready\n", f"{what}: the logger writes")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == kept("cur.txt", n, len(MINE)),
              f"{what}: the save leaves the file as it is and says why ({err!r})")
        logger.stdin.write("go\n")
        logger.stdin.flush()
        check(logger.stdout.readline() == "done\n", f"{what}: the logger writes on")
        logger.communicate(timeout=GUARD_SECONDS)
        check(read(target) == data + LOG[0] + STRAIGHT3 + LOG[1] and os.stat(target).st_ino == inode,
              f"{what}: every line the logger wrote is in the file, the save's after the first")
        status, out, err = run(session, READ)
        check(status == 0 and err == left_out("cur.txt", n, len(MINE), False) and
              curves(out) == [("mine", 2), ("log 1", 2), ("straight line", 3), ("log 2", 2)],
              f"{what}: read leaves out the killed bytes and reads every line after them ({err!r}, {curves(out)})")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == taken_out("cur.txt", n, len(MINE)) and os.stat(target).st_ino == inode and
              read(target) == MINE + LOG[0] + STRAIGHT3 + LOG[1] + STRAIGHT3,
              f"{what}: once the logger let it go, the next save takes the killed bytes out ({err!r})")


# Where a kill comes in the save that takes killed bytes out: the watched
# call to the file (the lines moved down, the mark at the old end, the
# cut, the save's own record) and the bytes of it made first.
MOVE_KILLS = [
    ("inside the lines that move", 1, 5, True),
    ("before the lines move", 1, 0, True),
    ("before the old end is marked", 2, 0, True),
    ("before the cut", 3, 0, True),
    ("right after the cut", 3, 1, False),
    ("before the save's own record", 4, 0, False),
]


def kills_while_taken_out():
    for where, call, written, pending in MOVE_KILLS:
        what = f"killed {where}"
        with new_session() as session:
            target = os.path.join(session, "cur.txt")
            with open(target, "wb") as f:
                f.write(MINE)
            data = killed_append(session, "cur.txt")
            n = len(data) - len(MINE)
            with open(target, "ab") as f:
                f.write(HAND)
            status, _, _ = run(session, SAVE, settings=kill_at("cur.txt", call, written))
            check(status == -signal.SIGKILL, f"{what}: the kill came ({status})")
            status, out, err = run(session, READ)
            closing = (f"Korvex Warning: arg-1 `cur.txt' of function `read' holds {n} bytes, from byte {len(MINE)} "
                       "on, that an interrupted write left unfinished and that were being taken out of it; it is "
                       "read as it will be once they are, the lines after them in their place\n")
            check(status == 0 and err == (closing if pending else "") and curves(out) == LISTED,
                  f"{what}: read reads the file as it will be ({err!r}, {curves(out)})")
            status, _, err = run(session, SAVE)
            finished = (f'Korvex Warning: "cur.txt": {n} bytes, from byte {len(MINE)} on, that an interrupted write '
                        "left, were being taken out of it when that was interrupted; that was finished before this "
                        "append\n")
            check(status == 0 and err == (finished if pending else ""), f"{what}: the next save finishes it ({err!r})")
            check(read(target) == MINE + HAND + STRAIGHT3, f"{what}: nothing is lost or doubled")
            check(notes_in(session) == [], f"{what}: no note is left")


def a_move_left_while_held_open():
    """A kill before the cut, then a save while another program holds the
    file open: that save leaves the move for later, says so, and appends;
    read reads the file as it will be; once the file is let go, the next
    save finishes the move, nothing lost or doubled."""
    what = "a move left while the file is held open"
    with new_session() as session:
        target = os.path.join(session, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
        data = killed_append(session, "cur.txt")
        n = len(data) - len(MINE)
        with open(target, "ab") as f:
            f.write(HAND)
        status, _, _ = run(session, SAVE, settings=kill_at("cur.txt", 3, 0))
        check(status == -signal.SIGKILL, f"{what}: the kill came before the cut ({status})")
        with open(target, "rb"):
            status, _, err = run(session, SAVE)
        check(status == 0 and err == f'Korvex Warning: "cur.txt": {n} bytes, from byte {len(MINE)} on, that an '
              "interrupted write left, were being taken out of it when that was interrupted; that cannot be finished "
              f"now ({HELD_OPEN}), and is left for a later save; read reads the file as it will be\n",
              f"{what}: the save leaves the move, says so, and appends ({err!r})")
        status, out, err = run(session, READ)
        check(status == 0 and curves(out) == LISTED + [("straight line", 3)],
              f"{what}: read reads the file as it will be ({err!r}, {curves(out)})")
        status, _, err = run(session, SAVE)
        check(status == 0 and read(target) == MINE + HAND + STRAIGHT3 * 2,
              f"{what}: the next save finishes the move ({err!r})")
        check(notes_in(session) == [], f"{what}: no note is left")


HAND2 = b"# hand 2\n0 7\n1 7\n\n"


def killed_after_a_move_left():
    """A move left for later (a kill before the cut), then an append killed
    in its write while another program holds the file open, and a curve
    added by hand after it: the save that finishes the move takes the
    second killed append's bytes out with it, whether it ends or is killed
    before its own cut (read then never reads those bytes, and the next
    save finishes); nothing is lost or doubled."""
    for where, call in (("that finishes the move", None), ("killed before its cut", 4)):
        what = f"a killed append after a move left, the save {where}"
        with new_session() as session:
            target = os.path.join(session, "cur.txt")
            with open(target, "wb") as f:
                f.write(MINE)
            n = len(killed_append(session, "cur.txt")) - len(MINE)
            with open(target, "ab") as f:
                f.write(HAND)
            status, _, _ = run(session, SAVE, settings=kill_at("cur.txt", 3, 0))
            check(status == -signal.SIGKILL, f"{what}: the kill came before the cut ({status})")
            until = size_of(target)
            with open(target, "rb"):
                second = len(killed_append(session, "cur.txt")) - until
            with open(target, "ab") as f:
                f.write(HAND2)
            size = size_of(target)
            listed = LISTED + [("hand 2", 2)]
            status, out, err = run(session, READ)
            check(status == 0 and curves(out) == listed, f"{what}: read leaves both out ({err!r}, {curves(out)})")
            status, _, err = run(session, SAVE, settings=kill_at("cur.txt", call, 0) if call else None)
            start = len(MINE) + len(HAND)
            finished = ('Korvex Warning: "cur.txt": {} bytes, from byte {} on, that an interrupted write left, were '
                        "being taken out of it when that was interrupted; that was finished before this append\n")
            if call:
                check(status == -signal.SIGKILL, f"{what}: the kill came before the cut ({status})")
                status, out, err = run(session, READ)
                check(status == 0 and curves(out) == listed and "glued" not in err,
                      f"{what}: read reads the file as it will be ({err!r}, {curves(out)})")
                status, _, err = run(session, SAVE)
                check(status == 0 and err == finished.format(size - start - len(HAND2), start),
                      f"{what}: the next save finishes it ({err!r})")
            else:
                check(status == 0 and err == finished.format(n, len(MINE)) + taken_out("cur.txt", second, until - n),
                      f"{what}: the save finishes it and says so ({err!r})")
            check(read(target) == MINE + HAND + HAND2 + STRAIGHT3, f"{what}: nothing is lost or doubled")
            check(notes_in(session) == [], f"{what}: no note is left")


def removed_by_hand():
    """The torn last line removed by hand, to keep the points before it."""
    what = "the torn line removed by hand"
    with new_session() as session:
        target = os.path.join(session, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
        data = killed_append(session, "cur.txt")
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
    so; a '#' after a blank is no header, as ever."""
    cases = [
        ("a pair cut short", b"# A\n1 2\n3 4# B\n5 6\n\n", [("A", 2), ("B", 1)], "A", "B"),
        ("one number cut short", b"# A\n1 2\n3# B\n5 6\n\n", [("A", 1), ("B", 1)], "A", "B"),
        ("a note after a blank", b"# A\n1 2\n3 4 # note\n5 6\n\n", [("A", 1)], None, None),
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
        target = os.path.join(session, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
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
        check(status == 0 and err == left_out("f/cur.txt", n, len(MINE), True) and curves(out) == [("mine", 2)],
              f"{what}: its user's read leaves out the killed bytes ({err!r})")
        status, out, err = run(session, "span 0 1 3\nsave f/cur.txt A\n", user=NOBODY, home=homes[NOBODY])
        check(status == 0 and err == cut("f/cur.txt", n) and read(target) == MINE + STRAIGHT3,
              f"{what}: its user's next save cuts them ({err!r})")
        check(os.listdir(os.path.join(homes[NOBODY], NOTES)) == [], f"{what}: and its note goes")


def a_note_another_user_cannot_remove():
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
            if not added:
                status, out, err = run(session, save, user=SECOND, home=homes[SECOND])
                check(status == 0 and err == cut("a/cur.txt", n),
                      f"{what}: the other user's save cuts the killed bytes and says only that ({err!r})")
                status, out, err = run(session, save + "read a/cur.txt\nmenu\n", user=SECOND, home=homes[SECOND])
                check(status == 0 and err == "" and
                      curves(out) == [("mine", 2), ("straight line", 3), ("straight line", 3)],
                      f"{what}: a later save succeeds, and the file reads back whole ({err!r}, {curves(out)})")
                check(read(target) == MINE + STRAIGHT3 * 2 and os.path.exists(note), f"{what}: the note is left")
                status, out, err = run(session, save, user=FIRST, home=homes[FIRST])
                check(status == 0 and err == "" and read(target) == MINE + STRAIGHT3 * 3,
                      f"{what}: its own user's save cuts nothing ({err!r})")
                check(not os.path.exists(note), f"{what}: and takes the note away")
                continue
            # Lines added after the killed bytes: only the file's owner may
            # have it alone to take them out.
            with open(target, "ab") as f:
                f.write(HAND)
            status, out, err = run(session, save, user=SECOND, home=homes[SECOND])
            check(status == 0 and err == kept("a/cur.txt", n, len(MINE), "as it belongs to another user") and
                  read(target) == data + HAND + STRAIGHT3,
                  f"{what}, lines added: the other user's save leaves them, saying why ({err!r})")
            status, out, err = run(session, save, user=FIRST, home=homes[FIRST])
            check(status == 0 and err == taken_out("a/cur.txt", n, len(MINE)) and
                  read(target) == MINE + HAND + STRAIGHT3 * 2,
                  f"{what}, lines added: its owner's save takes them out ({err!r})")
            check(not os.path.exists(note), f"{what}, lines added: and the note goes")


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
        target = os.path.join(session, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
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
                   if re.fullmatch(r'Korvex Warning: "cur\.txt"(:| ended in| holds| held| was changed) .*', line)]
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
                                      r"has not finished|holds \d+ bytes, from byte \d+ on, that an interrupted "
                                      r"write left unfinished).*", line)]
        check(others == [], f"under kills: read says nothing else ({others[:3]})")
        print(f"under kills: {len(settled)} of {KILLS} kills settled by the next writer; {len(whole)} whole curves "
              f"read, {len(err.splitlines())} stretches left out; {len(data) >> 10} KB")


# The test runs as three of the suite (its argument names one): killed
# bytes taken out in place; files made again, other users and names of
# notes; engines killed at random moments.
GROUPS = {
    "in_place": (taken_out_in_place, a_program_holds_the_file_open, kills_while_taken_out,
                 a_move_left_while_held_open, killed_after_a_move_left, removed_by_hand, glued_headers, repaired_in_place),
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

#!/usr/bin/python3
"""Curve appends of korvexx -nowin killed (SIGKILL) in their write, each
at a chosen byte of it (the test library preloaded into the engine), and
what users do to the file after: only a record cut short is ever cut or
left out.

A copy of the finished file restored over it (cp), a repair by hand (the
cut part cut, the whole record added with >>), and an append killed only
once its record was whole leave the file whole: read reads every curve,
the next save cuts nothing and says nothing, and the note goes.  So does a
killed part kept behind lines added after it (another program held the
file open), once a copy of the finished file is restored.  A note follows
its file to another name (mv, a hard link); a copy (cp) has none: read
reads its last line as written and says that it may be cut short, and the
next save ends that line, saying so.  A member of the file's group who may
write it is trusted: the owner's read leaves out the member's killed
append, and the owner's save cuts it.  The user's folder of notes is
swept: once the files of ten killed appends are removed, the user's next
append elsewhere leaves no note there.  With the names of a note being
made taken by folders and pipes, a save neither waits nor says that it
does: its note goes to the user's folder, said once.  A save that cannot
have the memory of its two million points fails whole, as a statement that
runs out of memory does, the file as it was; so does one that meets a full
disk.  Saved numbers read back the same: eleven points from 1234560 to
1234570 are eleven, and 1/3 is 1/3.

Engines run as other users (as root only) through setpriv, from a copy of
what they need where those users reach them, when they cannot reach the
build.
"""
import os
import re
import shutil
import signal
import subprocess
import sys

from append_runs import (killed_mine, mine, HAND, MINE, NOTES, POINTS, READ, SAVE, STRAIGHT3, curves, cut, ended, stays, kill_at,
                         killed_append, left_out, note_beside, notes_in, read, run, size_of, torn_in_folder, unended)
from other_users import BASE, FIRST, NOBODY, ROOT, SECOND, SHARED, new_session, other_users, user_homes, users_file
from tally import check, finish


def finished(session, target):
    """The file target (a name in session, holding MINE) once a save of the
    curve to it has finished: the file a user keeps a copy of."""
    status, _, err = run(session, f"span 0 1 {POINTS}\nsave {target} A\n")
    check(status == 0 and err == "", f"the finished save ({err!r})")
    return read(os.path.join(session, target))


def whole_again():
    """A killed append's record that the file holds whole again is never
    cut, and read reads it."""
    # A file another program holds open keeps a killed append's bytes that
    # lines added follow.
    ways = ("a copy restored with cp", "repaired by hand",
            "kept behind lines added while another program held the file open, then a copy restored")
    for how in ways:
        with new_session() as session:
            target = mine(session)
            backup = finished(session, "cur.txt")
            with open(os.path.join(session, "backup.txt"), "wb") as f:
                f.write(backup)
            with open(os.path.join(session, "big.txt"), "wb") as f:
                f.write(backup[len(MINE):])
            with open(target, "wb") as f:
                f.write(MINE)
            inode = os.stat(target).st_ino
            data = killed_append(session, "cur.txt")
            if how.startswith("kept"):
                with open(target, "ab") as f:
                    f.write(HAND)
                with open(target, "rb"):
                    status, _, err = run(session, SAVE)
                check(status == 0 and err == stays("cur.txt", data + HAND, len(data) - len(MINE), len(MINE)),
                      f"{how}: the save after the lines added keeps the killed part ({err!r})")
            if how == "repaired by hand":
                subprocess.run(["truncate", "-s", str(len(MINE)), "cur.txt"], cwd=session, check=True)
                subprocess.run(["sh", "-c", "cat big.txt >> cur.txt"], cwd=session, check=True)
            else:
                subprocess.run(["cp", "backup.txt", "cur.txt"], cwd=session, check=True)
            check(os.stat(target).st_ino == inode and read(target) == backup, f"{how}: the file is whole again")
            status, out, err = run(session, READ)
            check(status == 0 and err == "" and curves(out) == [("mine", 2), ("straight line", POINTS)],
                  f"{how}: read reads every curve, saying nothing ({err!r}, {curves(out)})")
            status, _, err = run(session, SAVE)
            check(status == 0 and err == "" and read(target) == backup + STRAIGHT3,
                  f"{how}: the next save cuts nothing and says nothing ({err!r}, {size_of(target)} bytes)")
            check(notes_in(session) == [], f"{how}: the note went ({notes_in(session)})")


def whole_before_the_kill():
    """An append killed once its record is written whole, before its note
    went (before the save syncs its file): its record is a finished
    write."""
    what = "killed once whole"
    with new_session() as session:
        target = mine(session)
        backup = finished(session, "cur.txt")
        with open(target, "wb") as f:
            f.write(MINE)
        status, _, _ = run(session, f"span 0 1 {POINTS}\nsave cur.txt A\n", name="kill.kvx",
                           settings=kill_at("cur.txt", 2, 0))
        check(status == -signal.SIGKILL and read(target) == backup and notes_in(session) != [],
              f"{what}: the kill came between the write and the end of the save ({status})")
        status, out, err = run(session, READ)
        check(status == 0 and err == "" and curves(out) == [("mine", 2), ("straight line", POINTS)],
              f"{what}: read reads the whole curve ({err!r}, {curves(out)})")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == "" and read(target) == backup + STRAIGHT3,
              f"{what}: the next save cuts nothing ({err!r})")
        check(notes_in(session) == [], f"{what}: the note went ({notes_in(session)})")


def data_lines(text):
    """How many points the data lines at the start of text give (the last
    one too when it is a pair without its newline)."""
    n = 0
    for line in text.split(b"\n"):
        if not re.fullmatch(rb"\S+ \S+", line):
            break
        try:
            float(line.split()[0]), float(line.split()[1])
        except ValueError:
            break
        n += 1
    return n


def notes_follow_their_file():
    what = "notes follow their file"
    with new_session() as session:
        target, data = killed_mine(session)
        n = len(data) - len(MINE)
        os.rename(target, os.path.join(session, "run3.txt"))
        os.link(os.path.join(session, "run3.txt"), os.path.join(session, "link.txt"))
        subprocess.run(["cp", "run3.txt", "copy.txt"], cwd=session, check=True)
        for name, how in (("run3.txt", "renamed"), ("link.txt", "by a second name")):
            status, out, err = run(session, f"read {name}\nmenu\n")
            check(status == 0 and err == left_out(name, data, n, len(MINE), True) and curves(out) == [("mine", 2)],
                  f"{what}: {how}, read leaves out the killed bytes ({err!r}, {curves(out)})")
        # A copy is a new file with no note: its last line is read as written.
        torn = data_lines(data[len(MINE):].split(b"\n", 1)[1])
        status, out, err = run(session, "read copy.txt\nmenu\n")
        check(status == 0 and err == unended("copy.txt", "straight line") and
              curves(out) == [("mine", 2), ("straight line", torn)],
              f"{what}: a copy is read as written, its last line told ({err!r}, {curves(out)}, not {torn})")
        status, _, err = run(session, "span 0 1 3\nsave copy.txt A\n")
        check(status == 0 and err == ended("copy.txt") and read(os.path.join(session, "copy.txt")) ==
              data + b"\n" + STRAIGHT3, f"{what}: the copy's next save ends its last line and says so ({err!r})")
        status, _, err = run(session, "span 0 1 3\nsave link.txt A\n")
        check(status == 0 and err == cut("link.txt", n) and read(os.path.join(session, "run3.txt")) == MINE + STRAIGHT3,
              f"{what}: a save by the second name cuts the killed bytes ({err!r})")
        check(notes_in(session) == [], f"{what}: the note went ({notes_in(session)})")


def a_group_folder():
    """A file of FIRST's in a folder of the group both users belong to; the
    group may write it.  SECOND's append is killed."""
    what = "a group folder"
    if not other_users(what):
        return
    with new_session() as session:
        target = users_file(session, "g/cur.txt", MINE, FIRST, SHARED, 0o2775, 0o664)
        folder = os.path.dirname(target)
        homes = user_homes(session, (FIRST, SECOND))
        data = killed_append(session, "g/cur.txt", user=SECOND, groups=(SHARED,), home=homes[SECOND])
        n = len(data) - len(MINE)
        note = os.stat(note_beside(target))
        check((note.st_uid, note.st_gid) == (SECOND, SHARED), f"{what}: the member's note is beside the file")
        status, out, err = run(session, "read g/cur.txt\nmenu\n", user=FIRST, groups=(SHARED,), home=homes[FIRST])
        check(status == 0 and err == left_out("g/cur.txt", data, n, len(MINE), True) and curves(out) == [("mine", 2)],
              f"{what}: the owner's read leaves out the member's killed bytes ({err!r}, {curves(out)})")
        status, _, err = run(session, "span 0 1 3\nsave g/cur.txt A\n", user=FIRST, groups=(SHARED,),
                             home=homes[FIRST])
        check(status == 0 and err == cut("g/cur.txt", n) and read(target) == MINE + STRAIGHT3,
              f"{what}: the owner's save cuts them ({err!r})")
        check(os.listdir(folder) == ["cur.txt"], f"{what}: no note is left ({os.listdir(folder)})")


def old_note(path):
    """An earlier version's note (its header alone) of no file."""
    import hashlib
    header = b"KVXNOTE2" + (1).to_bytes(8, "little") + (2).to_bytes(8, "little") + bytes(8)
    with open(path, "wb") as f:
        f.write(header + hashlib.blake2b(header, digest_size=16).digest())
    os.chmod(path, 0o600)


def notes_are_swept():
    """Ten appends killed in a folder the user may not write leave ten
    notes in the user's folder; once their files are removed, the user's
    next append elsewhere leaves none there, nor one of an earlier
    version."""
    what = "notes swept"
    if ROOT and not other_users(what):
        return
    user = NOBODY if ROOT else None
    with new_session() as session:
        folder = os.path.join(session, "f")
        os.mkdir(folder)
        home = os.path.join(session, "home")
        os.mkdir(home)
        if user:
            os.chown(home, user, user)
        names, torn = torn_in_folder(session, folder, 10, user, home)
        notes = os.path.join(home, NOTES)
        check(len(notes_in(notes)) == 10 and sorted(os.listdir(folder)) == sorted(names),
              f"{what}: the notes are in the user's folder ({len(notes_in(notes))})")
        old_note(os.path.join(notes, ".1-2.kvj"))
        if user:
            os.chown(os.path.join(notes, ".1-2.kvj"), user, user)
        os.chmod(folder, 0o755)
        for name in names:
            os.remove(os.path.join(folder, name))
        status, _, err = run(session, "span 0 1 3\nsave elsewhere.txt A\n", user=user, home=home)
        check(status == 0 and err == "" and read(os.path.join(session, "elsewhere.txt")) == STRAIGHT3,
              f"{what}: the append elsewhere succeeds ({err!r})")
        check(notes_in(notes) == [], f"{what}: no note is left in the user's folder ({notes_in(notes)})")


def taken_note_names():
    """The names of a note being made beside the file taken by folders and
    pipes, and a file of the user's own at the note's name: the killed
    save neither waited nor said so; its note is in the user's folder,
    said once; the next save cuts what the kill left, truly told."""
    what = "taken names"
    with new_session() as session:
        target = mine(session)
        note = note_beside(target)
        place = note[:-len(".kvj")]
        for k in range(16):
            (os.mkfifo if k % 2 else os.mkdir)(f"{place}.kvn{k:02d}")

        def in_the_way():
            with open(note, "w") as f:
                f.write("the user's own, not a note")
            for name in notes_in(os.path.join(session, NOTES)):
                os.remove(os.path.join(session, NOTES, name))

        said = []
        data = killed_append(session, "cur.txt", said=said, before=in_the_way)
        here = os.path.basename(place)  # as the save names them: beside "cur.txt"
        names = (f'Korvex Warning: The names "{here}.kvn00" to "{here}.kvn15", where the note of an append to '
                 f'"cur.txt" is made, are all taken by other files; the note is kept in ~/{NOTES}\n')
        check(said == [names], f"{what}: the save says where its note went, and nothing of waiting ({said!r})")
        check(len(notes_in(os.path.join(session, NOTES))) == 1, f"{what}: the note is in the user's folder")
        status, _, err = run(session, SAVE)
        check(status == 0 and err == cut("cur.txt", len(data) - len(MINE)) and read(target) == MINE + STRAIGHT3,
              f"{what}: the next save cuts the killed bytes, saying so alone ({err!r})")
        check(notes_in(os.path.join(session, NOTES)) == [] and not os.path.exists(note),
              f"{what}: no note is left")


def sanitizer_build():
    cache = os.path.join(os.environ.get("KVX_BINARY_DIR", ""), "CMakeCache.txt")
    return os.path.exists(cache) and "KVX_SANITIZE:BOOL=ON" in open(cache).read()


# Two million points take 32 MB, and their record 77 MB, which the save
# holds whole before it writes: under this limit the points are made and
# their record does not fit, while the room left lets the engine go on.
MEMORY = 180000 * 1024  # ulimit -v 180000
POINTS_IN_MEMORY = 2000000


def under_a_memory_limit():
    """Two million points saved under a limit of 180 MB of address space:
    saved whole, or refused with the file as it was, as a statement that
    runs out of memory is; never a signal, never a file cut short."""
    what = "a save under a memory limit"
    if sanitizer_build():
        print(f"SKIP: {what}: the sanitizer's shadow memory takes the address space a limit would count")
        return
    with new_session() as session:
        target = os.path.join(session, "c.ult")
        with open(target, "wb") as f:
            f.write(MINE)
        status, out, err = run(session, f"span 0 1 {POINTS_IN_MEMORY}\nsave c.ult A\necho after\n", memory=MEMORY)
        refused = ("Korvex Error: arg-1 `c.ult' of function `save' could not be written (Cannot allocate memory); "
                   "the file is left as it was\nKorvex Error: (save) -- Memory allocation failure.\n")
        data = read(target)
        whole = data.startswith(MINE + b"# straight line\n") and data.endswith(b"\n1 1\n\n") and \
            data.count(b"\n") == MINE.count(b"\n") + POINTS_IN_MEMORY + 2
        check(status == 0 and "after" in out, f"{what}: the engine goes on ({status})")
        check((err == refused and data == MINE) or (err == "" and whole),
              f"{what}: whole, or refused with the file as it was ({err!r}, {len(data)} bytes)")
        check(notes_in(session) == [], f"{what}: no note is left")
        print(f"{what}: {'refused' if err else 'saved whole'}")


FULL_DISK = "--on-tmpfs"


def on_a_full_disk():
    """A save that meets a full disk: a tmpfs of 1 MB mounted in a mount
    namespace of the test's own where the machine lets root mount one,
    else a file-size limit standing in for it.  The record saved, of a
    hundred thousand points, takes nearly 4 MB: the disk fills while it
    is written, its first blocks made."""
    what = "a full disk"
    if ROOT and shutil.which("unshare"):
        mount = os.path.join(BASE, "tmpfs")
        os.mkdir(mount)
        r = subprocess.run(["unshare", "-m", sys.executable, __file__, FULL_DISK, mount], capture_output=True,
                           text=True, timeout=600)
        if r.returncode != 3:
            print(r.stdout, end="")
            check(r.returncode == 0, f"{what}: {r.stdout[-500:]!r} {r.stderr[-500:]!r}")
            return
        print(f"a tmpfs cannot be mounted here ({r.stdout.strip()}): a file-size limit stands in for a full disk")
    with new_session() as session:
        full_save(session, len(MINE) + 100000, "File too large")


def full_save(folder, limit, reason):
    what = f"a full disk ({reason})"
    target = os.path.join(folder, "cur.txt")
    with open(target, "wb") as f:
        f.write(MINE)
    status, _, err = run(folder, "span 0 1 100000\nsave cur.txt A\n", file_size=limit)
    check(status == 0 and err == f"Korvex Error: arg-1 `cur.txt' of function `save' could not be written ({reason}); "
          "the file is left as it was\n", f"{what}: the save fails, saying so ({err!r})")
    check(read(target) == MINE and notes_in(folder) == [], f"{what}: the file is as it was, no note left")
    print(f"{what}: tried")


def inside_tmpfs(mount):
    m = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0777", "tmpfs", mount], capture_output=True,
                       text=True)
    if m.returncode != 0:
        print(m.stderr.strip())
        sys.exit(3)
    try:
        full_save(mount, None, "No space left on device")
    finally:
        subprocess.run(["umount", mount])
        shutil.rmtree(BASE, ignore_errors=True)
    finish()


def every_digit():
    what = "saved numbers"
    with new_session() as session:
        status, out, err = run(session, "span 1234560 1234570 11\nsave prec.curve A\nread prec.curve\nmenu\n"
                                        "span 0 1 4\nsave third.curve B\nread third.curve\nselect 2\nsave again.curve C\n")
        check(status == 0 and err == "", f"{what}: saved and read ({err!r})")
        check(curves(out)[:1] == [("straight line", 11)], f"{what}: eleven points read back as eleven ({curves(out)})")
        lines = read(os.path.join(session, "prec.curve")).split(b"\n")[1:12]
        check([tuple(float(v) for v in line.split()) for line in lines] == [(1234560.0 + i,) * 2 for i in range(11)],
              f"{what}: each of the eleven keeps its value ({lines[:3]})")
        third = read(os.path.join(session, "third.curve"))
        values = [float(line.split()[0]) for line in third.split(b"\n")[1:5]]
        check(values == [0.0, 1 / 3, 2 / 3, 1.0], f"{what}: 1/3 is saved exactly ({third!r})")
        check(read(os.path.join(session, "again.curve")) == third,
              f"{what}: read back and saved again, the curve is the same ({read(os.path.join(session, 'again.curve'))!r})")


if len(sys.argv) == 3 and sys.argv[1] == FULL_DISK:
    inside_tmpfs(sys.argv[2])
try:
    whole_again()
    whole_before_the_kill()
    notes_follow_their_file()
    a_group_folder()
    notes_are_swept()
    taken_note_names()
    under_a_memory_limit()
    on_a_full_disk()
    every_digit()
finally:
    shutil.rmtree(BASE, ignore_errors=True)
finish()

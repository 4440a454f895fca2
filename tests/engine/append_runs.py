"""What the scripts of appends killed in their write share: engines of
korvexx -nowin started on statements in a session (as another user, with
groups of its own, under limits), the menu curves an engine lists, an
append killed (SIGKILL) at a chosen byte of its write (the test library
preloaded into the engine, tests/support/kill_at.cpp), and what the engine
says of the bytes a killed append left."""
import os
import re
import resource
import signal
import subprocess
import sys

from other_users import BASE, HOME, KILL_AT, KORVEXX
from kept_settings import kept_settings
from tally import check

GUARD_SECONDS = 600  # a hang guard only
BLOCK = 4096  # a kill stops a write where one of the file's blocks ends
POINTS = 2000  # points of a curve whose record spans several of the file's blocks
NOTES = ".korvexnotes"
STRAIGHT3 = b"# straight line\n0 0\n0.5 0.5\n1 1\n\n"
# The user's own curve, and one added by hand.
MINE = b"# mine\n0 0\n1 1\n\n"
HAND = b"# hand\n0 5\n1 5\n\n"
# A save of a straight line of three points to cur.txt, and a read of it.
SAVE = "span 0 1 3\nsave cur.txt A\n"
READ = "read cur.txt\nmenu\n"


def engine_env(home, settings=None):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "VEZODURIVA": HOME}
    env.update(kept_settings())
    env.update(settings or {})
    return env


def start(session, statements, name="script.kvx", user=None, groups=(), home=None, settings=None, memory=None,
          file_size=None):
    """Starts the engine on the statements in session; as the user uid
    (through setpriv) with the other groups given when a user is given,
    with its home (the session by default), more settings of the
    environment, and limits of its address space and of the size of the
    files it writes (bytes)."""
    with open(os.path.join(session, name), "w") as f:
        f.write("# appends test\n" + statements + "quit\n")
    os.chmod(os.path.join(session, name), 0o644)
    argv = [KORVEXX, "-nowin", name]
    if user is not None:
        which = f"--groups={','.join(str(g) for g in groups)}" if groups else "--clear-groups"
        argv = ["setpriv", f"--reuid={user}", f"--regid={user}", which] + argv

    def limits():
        if memory:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        if file_size:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))

    # Without limits no python runs between the fork and the exec, so that
    # the engine is started by vfork: a fork of this process costs the
    # copies of its pages that the child and this process then write.
    return subprocess.Popen(argv, cwd=session, env=engine_env(home or session, settings), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            preexec_fn=limits if memory or file_size else None)


def run(session, statements, **how):
    p = start(session, statements, **how)
    out, err = p.communicate(timeout=GUARD_SECONDS)
    return p.returncode, out, err


def read(path):
    with open(path, "rb") as f:
        return f.read()


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def curves(out):
    """The names and point counts of the menu curves an engine listed."""
    return [(m.group(1), int(m.group(2))) for m in
            re.finditer(r"^\s*\d+\s+(.*?)\s{2,}(\d+)\s+\S+\s+\S+\s+\S+\s+\S+\s*$", out, re.M)]


def kill_at(target, call=1, written=0, settings=None, to_block=False, stop=False):
    """The settings (more of them: settings) that end an engine by SIGKILL
    at its watched call number call (a write, a truncation or a sync) to
    files named as target's last part, once written bytes of that call are
    written (with to_block, and more, up to where a block of the file
    ends); with stop, that stop it (SIGSTOP) right before that call
    instead, which it makes whole once continued."""
    kill = dict(settings or {})
    kill.update({"LD_PRELOAD": KILL_AT, "KVX_KILL_FILE": "/" + os.path.basename(target), "KVX_KILL_CALL": str(call),
                 "KVX_KILL_BYTES": str(written)})
    if to_block:
        kill["KVX_KILL_TO_BLOCK"] = "1"
    if stop:
        kill["KVX_KILL_STOP"] = "1"
    # The sanitizers' run time is then not the first library loaded.
    kill["ASAN_OPTIONS"] = ":".join(filter(None, [kill.get("ASAN_OPTIONS", os.environ.get("ASAN_OPTIONS")),
                                                   "verify_asan_link_order=0"]))
    return kill


def killed_append(session, target, blocks=3, points=POINTS, said=None, before=None, settings=None, **how):
    """Kills (SIGKILL) an engine in the write of its append of a curve to
    target (a name in session) where the file's block number blocks after
    the one it ended in ends, as a kill stops a write, inside a line of the
    record: what the file holds then.  What the engine said goes to the
    list said; before() is called before the engine starts."""
    path = os.path.join(session, target)
    size = size_of(path)
    written = (max(size, 0) // BLOCK + blocks) * BLOCK - max(size, 0)
    if before:
        before()
    status, _, err = run(session, f"span 0 1 {points}\nsave {target} A\n", name="kill.kvx",
                         settings=kill_at(target, 1, written, settings), **how)
    data = read(path)
    check(status == -signal.SIGKILL and len(data) == max(size, 0) + written and not data.endswith(b"\n"),
          f"{target}: the kill came inside a line of the record's write ({status}, {len(data)} bytes)")
    if said is not None:
        said.append(err)
    return data


def mine(session):
    """The file cur.txt in session, holding the user's curve MINE: its path."""
    path = os.path.join(session, "cur.txt")
    with open(path, "wb") as f:
        f.write(MINE)
    return path


def killed_mine(session, **how):
    """mine(session) with an append killed inside a line of its record
    (killed_append): its path and what it holds then."""
    path = mine(session)
    return path, killed_append(session, "cur.txt", **how)


def lines(data, start, n):
    """The lines of the n bytes from byte start on of the file's bytes data,
    as the messages name them: counted from 1, from the line of the first
    byte (after a newline that ends the line before the stretch, which the
    stretch begins with) to the line of the last."""
    at = start + 1 if n > 1 and start > 0 and data[start:start + 1] == b"\n" and data[start - 1:start] != b"\n" \
        else start
    first = 1 + data[:at].count(b"\n")
    last = max(first, first + data[at:start + n - 1].count(b"\n"))
    return f"line {first}" if first == last else f"lines {first} to {last}"


def left_out(target, data, n, start, last, curve="straight line"):
    """What read says of the n bytes from byte start on of the file's bytes
    data that a killed append of a straight line left."""
    if last:
        return (f"Korvex Warning: arg-1 `{target}' of function `read' ends in a write that has not finished "
                f'({n} bytes, {lines(data, start, n)}: curve "{curve}"), which is left out\n')
    return (f"Korvex Warning: arg-1 `{target}' of function `read' holds {n} bytes, {lines(data, start, n)} (from "
            f'byte {start} on), that an interrupted write left unfinished (curve "{curve}"), with lines added after '
            "them; those bytes are left out\n")


HELD_OPEN = "while another program has it open"
ANOTHER_USERS = "as it belongs to another user"
ONLY_ADDED_TO = "as the file may only be added to"


def stays(target, data, n, start, why=None):
    """What a save says of the n bytes from byte start on of the file's
    bytes data that a killed append left and that stay: before lines added
    after them, or, where they end the file, because they cannot be cut
    (why)."""
    what = (f'Korvex Warning: "{target}" {"ends in" if why else "holds"} {n} bytes, {lines(data, start, n)} (from '
            f"byte {start} on), that an interrupted write left unfinished")
    if why:
        return (what + f"; they cannot be cut off {why}, so they stay where they are for good, this append going "
                "on after them on a line of its own, and read leaves them out\n")
    return what + ", with lines added after them; they stay where they are for good, and read leaves them out\n"


def changed(target, start):
    """What the next save says of a file changed since a write to it was
    interrupted at byte start."""
    return (f'Korvex Warning: "{target}" was changed after a write to it was interrupted (from byte {start} on): it '
            "is kept as it is, and that write's note goes\n")


def cut(target, n):
    return (f'Korvex Warning: "{target}" ended in {n} bytes that an interrupted write left unfinished; they were '
            "cut off before this append\n")


def unended(target, curve=None):
    """What read says of a last line without its newline."""
    what = f'curve "{curve}" may be cut short' if curve else "it may be cut short"
    return (f"Korvex Warning: arg-1 `{target}' of function `read' ends in an unfinished line (no newline ends it), "
            f"read as written: {what}\n")


def ended(target):
    """What the next append says when it ends a last line that lacked its
    newline."""
    return (f'Korvex Warning: "{target}" did not end with a newline: its last line is kept as it was, and a newline '
            "now ends it before what this append added\n")


def notes_in(folder):
    """The notes in folder (beside files, or the user's own folder)."""
    return sorted(n for n in os.listdir(folder) if n.endswith(".kvj")) if os.path.isdir(folder) else []


def note_beside(path):
    """The name of the note of the file at path beside it."""
    st = os.stat(path)
    return os.path.join(os.path.dirname(path), f".{st.st_dev}-{st.st_ino}.kvj")


def torn_in_folder(session, folder, count, user=None, home=None, blocks=3):
    """count files c0.txt, c1.txt, ... of the user's own curve in folder
    (the user's, when one is given), the folder then closed to the user's
    writes, and an append killed in the write of each, where the file's
    block number blocks ends: their names, and what each file holds then."""
    names = [f"c{k}.txt" for k in range(count)]
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(MINE)
        if user:
            os.chown(os.path.join(folder, name), user, user)
    os.chmod(folder, 0o755 if user else 0o555)
    where = os.path.relpath(folder, session)
    points = max(POINTS, blocks * BLOCK // 30)  # a record longer than the stretch kept
    return names, [killed_append(session, f"{where}/{name}", blocks=blocks, points=points, user=user, home=home)
                   for name in names]


def on_own_file_system(what, mkfs, script, flag):
    """Runs `script flag IMAGE MOUNT` in a mount namespace of its own, IMAGE
    a file system of 32 MB made by the command mkfs (its arguments before
    the image's path) and MOUNT a folder to mount it on: prints what the
    script printed and checks that it ended well.  A script that cannot
    mount the image says why and ends with status 3, a skip."""
    kind = mkfs[0].split(".")[-1]
    image = os.path.join(BASE, kind + ".img")
    with open(image, "wb") as f:
        f.truncate(32 << 20)
    made = subprocess.run(mkfs + [image], capture_output=True, text=True)
    if made.returncode != 0:
        print(f"SKIP: {what}: {mkfs[0]} failed ({made.stderr.strip()})")
        return
    mount = os.path.join(BASE, kind)
    os.mkdir(mount)
    r = subprocess.run(["unshare", "-m", sys.executable, script, flag, image, mount], capture_output=True,
                       text=True, timeout=GUARD_SECONDS * 4)
    if r.returncode == 3:
        print(f"SKIP: {what}: {r.stdout.strip()}")
        return
    print(r.stdout, end="")
    check(r.returncode == 0, f"{what}: {r.stdout[-800:]!r} {r.stderr[-800:]!r}")

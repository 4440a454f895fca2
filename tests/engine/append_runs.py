"""What the scripts of appends killed in their write share: engines of
korvexx -nowin started on statements in a session (as another user, with
groups of its own, under limits), the menu curves an engine lists, an
append killed (SIGKILL) in the middle of its one large write, and what the
engine says of the bytes a killed append left."""
import os
import re
import resource
import signal
import subprocess
import time

from other_users import HOME, KORVEXX
from tally import check

GUARD_SECONDS = 600  # a hang guard only
HUGE = 3000000  # points of a curve whose record takes one large write
KILL_TRIES = 20  # a kill that comes after the write on a loaded machine is tried again
NOTES = ".korvexnotes"
STRAIGHT3 = b"# straight line\n0 0\n0.5 0.5\n1 1\n\n"


def engine_env(home, settings=None):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "VEZODURIVA": HOME}
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LP_NUM_THREADS", "MESA_SHADER_CACHE_DISABLE"):
        if name in os.environ:
            env[name] = os.environ[name]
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

    return subprocess.Popen(argv, cwd=session, env=engine_env(home or session, settings), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=limits)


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


def killed_append(session, target, points=HUGE, tries=KILL_TRIES, said=None, before=None, **how):
    """Kills (SIGKILL) an engine in the middle of its append of a huge
    curve to target (a name in session), tried until the kill lands within
    the record's write; what the file holds then, or None.  What the engine
    said before the kill goes to the list said; before() is called before
    each try."""
    path = os.path.join(session, target)
    original = read(path)
    for attempt in range(tries):
        with open(path, "wb") as f:
            f.write(original)
        if before:
            before()
        p = start(session, f"span 0 1 {points}\nsave {target} A\n", name="kill.kvx", **how)
        deadline = time.monotonic() + GUARD_SECONDS
        while p.poll() is None and time.monotonic() < deadline and size_of(path) <= len(original):
            time.sleep(0.0002)
        p.send_signal(signal.SIGKILL)
        err = p.communicate(timeout=GUARD_SECONDS)[1]
        data = read(path)
        if p.returncode == -signal.SIGKILL and len(original) < len(data) and not data.endswith(b"\n\n"):
            if said is not None:
                said.append(err)
            return data
    check(False, f"{target}: no kill came in the middle of a write in {tries} tries")
    return None


def left_out(target, n, start, last, curve="straight line"):
    """What read says of the n bytes from byte start on that a killed
    append of a straight line left."""
    if last:
        return (f"Korvex Warning: arg-1 `{target}' of function `read' ends in a write that has not finished "
                f'({n} bytes: curve "{curve}"), which is left out\n')
    return (f"Korvex Warning: arg-1 `{target}' of function `read' holds {n} bytes, from byte {start} on, that an "
            f'interrupted write left unfinished (curve "{curve}"), with lines added after them; those bytes '
            "are left out\n")


def kept(target, n, start):
    return (f'Korvex Warning: "{target}" holds {n} bytes, from byte {start} on, that an interrupted write left '
            "unfinished, with lines added after them; the file is left as it is, and read leaves those bytes out\n")


def rewritten(target, n, start):
    """What the next save says when it writes the file again without the n
    bytes from byte start on that a killed append left before lines added
    since."""
    return (f'Korvex Warning: "{target}" held {n} bytes, from byte {start} on, that an interrupted write left '
            "unfinished, with lines added after them; the file was written again without them before this append\n")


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

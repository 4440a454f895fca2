#!/usr/bin/python3
"""Files of korvexx -nowin that runs share, that have long names, or whose
run is killed or stopped while it writes them.

Two engines appending to one curve file, or to one bnd.output, at once
keep every record of both; an append to a new file that fails leaves no
file.  Engines saving one picture name at once, as ordinary users and more
of them than a name has temporary files, all succeed and the picture keeps
its mode.  An append that a killed run left unfinished is left out by a
reader, which names its curve, and cut back exactly by the next append,
which says so, its note made beside the file or in the user's own folder;
a last line without its newline is read as written and kept, both said.  An engine stopped
while it appends holds another one back for a limited time only: that
one says that it waits, gives up with the file as it was, and goes on.  A name as long as the file system takes is written by
every writer that names files.  A batch run that is killed keeps the
pages it drew in a new PostScript display file, and the old file where
there was one; SIGTERM, SIGHUP and SIGINT cut it back to its whole pages
and its trailer.  One whose file another run replaces says so and leaves
that run's file alone.  SIGTERM, SIGHUP and SIGINT leave no temporary
file behind, and what SIGKILL left is removed by the next write to the
same file, tiled saves included; a print file goes with its run, and
the next printwin clears what every killed run of the user left.  Tiled
saves write through links and refuse what a plain save refuses.  A save
keeps a group's file the group's.  A pipe that no one reads fails a save
at once.

Engines run as other users (as root only) from a copy of what they need
where those users reach it, when they cannot reach the build.  Appends are
killed at a chosen byte of their write (the test library preloaded into
the engine).
"""
import ctypes
import errno
import fcntl
import grp
import os
import platform
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time

from append_runs import BLOCK, kill_at, lines, read, size_of
from kept_settings import kept_settings
from tally import check, finish

GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage"]
# A hang guard only: a run that is killed is waited for at most this long.
GUARD_SECONDS = 600
# A run that could wait for ever (for a pipe's reader, for a lock) but must
# not is taken for one that waits for ever after this long.
FOR_EVER_SECONDS = 120

from other_users import (BASE, FIRST, HOME, KORVEXX, NO_OTHER_USERS, NOBODY, ORDINARY, ROOT, SECOND, SHARED,
                         SHADER_CACHE, STRANGER, as_user, new_session, other_users)

QUAD = os.path.join(HOME, "samples", "quad.brek")
PC = f'open "{QUAD}"\npc var=rect2d_lin type=zone\nplot pc\n'


# Settings of every engine of the group at hand (see GROUPS).
GROUP_SETTINGS = {}


def engine_env(home, path="/usr/bin:/bin"):
    env = {"PATH": path, "HOME": home, "VEZODURIVA": HOME, "MESA_SHADER_CACHE_DIR": SHADER_CACHE}
    env.update(kept_settings(leave=("MESA_SHADER_CACHE_DIR",)))
    env.update(GROUP_SETTINGS)
    return env


def script(session, statements, name="script.kvx"):
    with open(os.path.join(session, name), "w") as f:
        f.write("# writers test\n" + statements + "quit\n")
    os.chmod(os.path.join(session, name), 0o644)
    return name


# The system calls that change a file's mode, on the machines where the
# test can refuse them (x86-64): chmod, fchmod, fchmodat.
MODE_CALLS = {"x86_64": (90, 91, 268)}.get(platform.machine())


def refuse_mode_changes():
    """Makes every change of a file's mode fail with EPERM in this process
    and the programs it runs, as on a file system that refuses them."""
    allow, refuse = 0x7FFF0000, 0x00050000 | errno.EPERM
    n = len(MODE_CALLS)
    code = [(0x20, 0, 0, 0)]  # the call's number
    code += [(0x15, n - i, 0, call) for i, call in enumerate(MODE_CALLS)]  # one of them: refused
    code += [(0x06, 0, 0, allow), (0x06, 0, 0, refuse)]
    program = b"".join(struct.pack("HBBI", *c) for c in code)

    class Program(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_char_p)]

    libc = ctypes.CDLL(None, use_errno=True)
    prog = Program(len(code), program)
    if libc.prctl(38, 1, 0, 0, 0) != 0 or libc.prctl(22, 2, ctypes.byref(prog), 0, 0) != 0:  # no new privileges, filter
        os._exit(99)


def start(session, statements, options=(), name="script.kvx", limit=None, user=None, settings=None,
          no_modes=False):
    """Starts the engine on the statements; with limit, no file it writes
    may grow past limit bytes (as on a full disk); user, as that user
    ((uid, groups)); settings, more of the environment; no_modes, where
    no file's mode can be changed.  The ending signals are at their
    defaults, whatever this test inherited (nohup, a shell's &), as the
    test sends them."""
    def prepare():
        if limit:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if no_modes:
            refuse_mode_changes()

    argv = [KORVEXX, "-nowin", *options, script(session, statements, name)]
    if user:
        argv = as_user(*user) + argv
    env = engine_env(session)
    env.update(settings or {})
    # Without a limit or a filter no python runs between the fork and the
    # exec, so that the engine is started by vfork: a fork of this process
    # costs the copies of its pages that the child and this process then
    # write.
    return subprocess.Popen(argv, cwd=session, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, preexec_fn=prepare if limit or no_modes else None)


def signals_at_their_defaults_in_engines():
    """Makes the ending signals that this test inherited ignored (nohup, a
    shell's &) reach the engines at their defaults: this process catches
    them with a handler that does nothing, which the programs it starts
    find at its default."""
    for sig in (signal.SIGHUP, signal.SIGINT):
        if signal.getsignal(sig) == signal.SIG_IGN:
            signal.signal(sig, lambda *_: None)


signals_at_their_defaults_in_engines()


def run(session, statements, options=(), limit=None, user=None, settings=None, guard=GUARD_SECONDS,
        no_modes=False):
    """Runs the engine to its end: its status, output and errors; a run
    that outlives the guard is killed (status None)."""
    p = start(session, statements, options, limit=limit, user=user, settings=settings, no_modes=no_modes)
    try:
        out, err = p.communicate(timeout=guard)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        return None, out, err
    return p.returncode, out, err


def hidden(session):
    """Names beside the files that start with a dot: left-over temporaries."""
    return sorted(n for n in os.listdir(session) if n.startswith("."))


def accepted(reader, path):
    return subprocess.run(reader + [path], capture_output=True, timeout=120).returncode == 0


def accepted_each(reader, files):
    """Whether the reader accepts each of the files ((name, path)): one run
    of it over them all, and only where that fails one run a file."""
    if subprocess.run(reader + [path for _, path in files], capture_output=True, timeout=120).returncode == 0:
        return [(name, True) for name, _ in files]
    return [(name, accepted(reader, path)) for name, path in files]


# ------------------------------------------------------------ appends at once

APPENDS = 200

# name, the statements of engine k that append once, those that append
# APPENDS times, the file they append to.
BND = f'open "{QUAD}"\nbnd var=mat2d print=true\nplot bnd\n'
APPENDERS = [
    ("curves", lambda k: f"span {k} {k + 1} 40\nsave cur.txt A\n",
     lambda k: f"span {k} {k + 1} 40\n" + "save cur.txt A\n" * APPENDS, "cur.txt"),
    ("bnd.output", lambda k: BND, lambda k: BND + "clear\nplot bnd\n" * (APPENDS - 1), "bnd.output"),
]


def blocks(text, pieces):
    """How many of each piece the text is made of, in any order; None when
    it is not made of them alone."""
    counts = [0] * len(pieces)
    at = 0
    while at < len(text):
        for i, piece in enumerate(pieces):
            if text.startswith(piece, at):
                counts[i] += 1
                at += len(piece)
                break
        else:
            return None
    return counts


def appending_at_once():
    for name, once, statements, target in APPENDERS:
        with new_session() as session:
            # What one append of each engine adds, from runs of their own.
            pieces = []
            for k in (0, 1):
                status, _, err = run(session, once(k))
                path = os.path.join(session, target)
                pieces.append(read(path) if os.path.exists(path) else b"")
                check(status == 0 and err == "" and pieces[-1], f"{name}: engine {k} appends ({err!r})")
                if os.path.exists(path):
                    os.remove(path)
            if not all(pieces):
                continue
            both = [start(session, statements(k), name=f"s{k}.kvx") for k in (0, 1)]
            for k, p in enumerate(both):
                _, err = p.communicate(timeout=GUARD_SECONDS)
                # On a busy machine one may wait for the other long enough to say so.
                told = [line for line in err.splitlines()
                        if line != f'Korvex Warning: Waiting for another program writing "{target}"']
                check(p.returncode == 0 and told == [], f"{name}: engine {k} ends well ({p.returncode}, {err!r})")
            counts = blocks(read(os.path.join(session, target)), pieces)
            if pieces[0] == pieces[1]:
                counts = counts and [sum(counts), 0]
                want = [2 * APPENDS, 0]
            else:
                want = [APPENDS, APPENDS]
            check(counts == want, f"{name}: every record of both engines is there, whole ({counts}, not {want})")
            check(hidden(session) == [], f"{name}: nothing is left beside it ({hidden(session)})")


def failed_appends_to_new_files():
    # name, statements, the file, what is told.
    appenders = [
        ("curves", "span 0 1 3000\nsave new.txt A\n", "new.txt",
         r"Korvex Error: arg-1 `new\.txt' of function `save' could not be written \(File too large\); "
         r"the file is left as it was\n"),
        ("bnd.output", BND, "bnd.output",
         r'Korvex Error: \(write_bnd_output\) -- Unable to write "bnd\.output" \(File too large\); '
         r"it is left as it was\.\n"),
    ]
    for name, statements, target, told in appenders:
        with new_session() as session:
            status, _, err = run(session, statements, limit=100)
            check(status == 0 and re.search(told, err), f"{name}: the failed append is told ({err!r})")
            check(not os.path.exists(os.path.join(session, target)), f"{name}: no file is left")


# ------------------------------------------------------------ one name, many writers

SAVES = 50


def released_at_once(session, engines, gate):
    """Opens the gate that the engines wait at, once every one of them has
    drawn and come to it (its shell has made ready<k> and reads a line
    there): their saves start together.  The gate's descriptor, to close
    once they end."""
    ready = [os.path.join(session, f"ready{k}") for k in range(len(engines))]
    deadline = time.monotonic() + GUARD_SECONDS
    while not all(os.path.exists(r) for r in ready) and time.monotonic() < deadline:
        if any(p.poll() is not None for p in engines):
            break
        time.sleep(0.005)
    check(all(os.path.exists(r) for r in ready), "every engine comes to the gate")
    fd = os.open(os.path.join(session, gate), os.O_RDWR)
    os.write(fd, b"go\n" * len(engines))
    return fd


def gated(statements, gate, k):
    """The statements, drawn first and run once the gate opens."""
    return PC + f'sh ": > ready{k}; read line < {gate}"\n' + statements


def saves_of_one_name():
    """Three engines saving one picture name at once, as fast as they can,
    set off together: every save succeeds, and the picture keeps its
    mode."""
    save = 'savewin filename="pic",type=ppm,capture=off,xres=100,yres=100\n'
    with new_session() as session:
        os.chmod(session, 0o777)
        target = os.path.join(session, "pic.ppm")
        status, _, err = run(session, PC + save + "savewin\n", user=ORDINARY)
        check(status == 0 and os.path.exists(target), f"one name: the first picture is saved ({err!r})")
        if not os.path.exists(target):
            return
        os.chmod(target, 0o640)
        os.mkfifo(os.path.join(session, "gate"), 0o666)
        os.chmod(os.path.join(session, "gate"), 0o666)
        engines = [start(session, gated(save + "savewin\n" * SAVES, "gate", k), name=f"s{k}.kvx", user=ORDINARY) for k in range(3)]
        gate = released_at_once(session, engines, "gate")
        for k, p in enumerate(engines):
            out, err = p.communicate(timeout=GUARD_SECONDS)
            saved = out.count("Saved image to pic.ppm\n")
            check(p.returncode == 0 and err == "" and saved == SAVES,
                  f"one name: every save of engine {k} succeeds ({saved} of {SAVES}; {err[:300]!r})")
        os.close(gate)
        check(stat.S_IMODE(os.stat(target).st_mode) == 0o640,
              f"one name: the picture keeps its mode ({oct(os.stat(target).st_mode)})")
        check(accepted(["pamfile"], target), "one name: the picture is whole")
        check(hidden(session) == [], f"one name: no temporary is left ({hidden(session)})")


# More engines than a name has temporary files (sixteen).
MANY_ENGINES, EACH = 17, 20


def many_savers():
    """More engines saving one picture at once than a name has temporary
    files (sixteen), set off together: every save succeeds, at worst after
    a wait it tells."""
    save = 'savewin filename="pic",type=ppm,capture=off,xres=100,yres=100\n'
    with new_session() as session:
        os.mkfifo(os.path.join(session, "gate"))
        engines = [start(session, gated(save + "savewin\n" * EACH, "gate", k), name=f"m{k}.kvx")
                   for k in range(MANY_ENGINES)]
        gate = released_at_once(session, engines, "gate")
        for k, p in enumerate(engines):
            out, err = p.communicate(timeout=GUARD_SECONDS)
            saved = out.count("Saved image to pic.ppm\n")
            told = [line for line in err.splitlines()
                    if line != 'Korvex Warning: Waiting for another program writing "pic.ppm"']
            check(p.returncode == 0 and saved == EACH and told == [],
                  f"many savers: every save of engine {k} succeeds ({saved} of {EACH}; {told[:3]!r})")
        os.close(gate)
        check(accepted(["pamfile"], os.path.join(session, "pic.ppm")), "many savers: the picture is whole")
        check(hidden(session) == [], f"many savers: no temporary is left ({hidden(session)})")


def every_temporary_name_held():
    """Sixteen runs each write a new display file in the place of an old
    one, beside it under a temporary name, and wait at a gate of their
    own: every temporary name of the file is held.  A save of that name
    then waits and says so; one that may wait three seconds gives up,
    told; one that may wait the whole minute saves as soon as a run lets
    its name go."""
    save = PC + 'savewin filename="run0000",type=vps,capture=off\nsavewin\n'
    with new_session() as session:
        run(session, PC, ["-ps", "run"])
        holders = []
        for k in range(16):
            os.mkfifo(os.path.join(session, f"gate{k}"))
            holders.append(start(session, PC + f'sh "read line < gate{k}"\nrotz 1 1\n', ["-ps", "run"],
                                 name=f"h{k}.kvx"))
        temps = [f".run0000.ps.kvx{k:02d}" for k in range(16)]
        held = wait_for(holders[-1], lambda: hidden(session) == temps and
                        all(locked_elsewhere(os.path.join(session, t)) for t in temps))
        check(held, f"held names: sixteen runs hold every temporary name ({hidden(session)})")
        status, _, err = run(session, save, settings={"KVX_LOCK_WAIT": LOCK_WAIT_SECONDS})
        check(status == 0 and err == 'Korvex Warning: Waiting for another program writing "run0000.ps"\n'
              'Korvex Warning: Gave up waiting for another program writing "run0000.ps"; the file is left as it '
              "was\nKorvex Error: (savewin) -- Unable to save the image to run0000.ps: Device or resource busy.\n",
              f"held names: a save waits, says so and gives up ({err!r})")
        patient = start(session, save, name="patient.kvx")
        said = patient.stderr.readline()
        check(said == 'Korvex Warning: Waiting for another program writing "run0000.ps"\n',
              f"held names: another save waits and says so ({said!r})")
        gates = [gate_opened(session, "gate0")]
        out, err = patient.communicate(timeout=GUARD_SECONDS)
        check(patient.returncode == 0 and err == "" and "Saved image to run0000.ps" in out,
              f"held names: it saves once a name comes free ({err!r})")
        gates += [gate_opened(session, f"gate{k}") for k in range(1, 16)]
        for k, p in enumerate(holders):
            _, err = p.communicate(timeout=GUARD_SECONDS)
            check(p.returncode == 0 and err == "", f"held names: run {k} ends well ({err!r})")
        for gate in gates:
            os.close(gate)
        check(hidden(session) == [], f"held names: no temporary is left ({hidden(session)})")


# ------------------------------------------------------------ appends cut short


def curve_records(text):
    """The point counts of the records of a curve file, and whether every
    record is whole (its lines are data lines, ended by an empty line)."""
    counts, whole = [], True
    for record in text.split("\n\n"):
        if not record:
            continue
        lines = record.split("\n")
        whole = whole and lines[0] == "# straight line" and all(re.fullmatch(r"\S+ \S+", l) for l in lines[1:])
        counts.append(len(lines) - 1)
    return counts, whole and text.endswith("\n\n")


def menu_points(out):
    """The point counts of the menu curves an engine listed."""
    return [int(m.group(1)) for m in re.finditer(r"^\s*\d+\s+.*?\s{2,}(\d+)\s+\S+\s+\S+\s+\S+\s+\S+\s*$",
                                                 out, re.M)]


# A curve whose record spans several of the file's blocks, and the record
# "span 0 1 3" and a save add.
POINTS = 2000
STRAIGHT3 = "# straight line\n0 0\n0.5 0.5\n1 1\n\n"


def killed_while_appending(session, folder, user, settings=None):
    """Runs an engine saving a curve to folder/cur.txt three times, killed
    (SIGKILL) in the write of its second record where a block of the file
    ends (the test library preloaded): what the file holds then."""
    target = os.path.join(session, folder, "cur.txt")
    before = size_of(target)
    # Watched: each save's write and sync; the kill comes 4096 bytes or more
    # into the second write.
    p = start(session, f"span 0 1 {POINTS}\n" + f"save {folder}/cur.txt A\n" * 3, name="a.kvx", user=user,
              settings=kill_at("cur.txt", 3, BLOCK, settings, to_block=True))
    p.communicate(timeout=GUARD_SECONDS)
    data = read(target)
    check(p.returncode == -signal.SIGKILL and data[before:].count(b"\n\n") == 1 and len(data) % BLOCK == 0 and
          not data.endswith(b"\n"), f"the kill came inside a line of the second record ({p.returncode})")
    return data


# Where a killed append's note was made: beside the file; in the user's
# own folder (the file's folder is one its user may not write); nowhere
# (neither may it write its home).
NOTE_PLACES = ("beside the file", "in the user's folder", "nowhere")
NOTES = ".korvexnotes"


def killed_appends():
    """An engine killed by SIGKILL in the middle of the one write of its
    append leaves part of its record.  Where it could note what it was
    writing, beside the file or, in a folder its user may not write, in
    the user's own folder, a reader leaves that part out and names its
    curve, and the next append cuts back exactly that part and says so.
    Where it could note it nowhere, the append went ahead without a note,
    and the next one, saying so, cuts nothing: it keeps the last line and
    ends it, saying that too."""
    mine = b"# mine\n0 0\n1 1\n\n"
    for place in NOTE_PLACES:
        noted = place != "nowhere"
        what = f"killed append, noted {place}"
        user = None
        if place != "beside the file" and ROOT:
            if not other_users(what):
                continue
            user = ORDINARY
        with new_session() as session:
            folder = os.path.join(session, "f")
            os.mkdir(folder)
            target = os.path.join(folder, "cur.txt")
            with open(target, "wb") as f:
                f.write(mine)
            home = session
            if place != "beside the file":
                if user:
                    os.chown(target, user[0], user[0])
                os.chmod(folder, 0o755 if user else 0o555)
            if place == "nowhere":
                home = os.path.join(session, "closed")
                os.mkdir(home, 0o555)
            settings = {"HOME": home}
            notes = os.path.join(home, NOTES)
            data = killed_while_appending(session, "f", user, settings)
            if place == "in the user's folder":
                # The note, and the link beside it that gives the file's name.
                in_notes = sorted(n[-4:] for n in os.listdir(notes))
                check(sorted(os.listdir(folder)) == ["cur.txt"] and in_notes == [".kvj", ".kvl"],
                      f"{what}: the note is in the user's folder alone ({os.listdir(folder)}, {in_notes})")
            whole = len(mine) + data[len(mine):].rfind(b"\n\n") + 2 if b"\n\n" in data[len(mine):] else len(mine)
            count = data[len(mine):whole].count(b"\n\n")
            part = len(data) - whole
            status, out, err = run(session, "read f/cur.txt\nmenu\n", user=user, settings=settings)
            if noted:
                named = ': curve "straight line"' if b"# straight line\n" in data[whole:] else ""
                check(status == 0 and err == f"Korvex Warning: arg-1 `f/cur.txt' of function `read' ends in a "
                      f"write that has not finished ({part} bytes, {lines(data, whole, part)}{named}), which is left "
                      "out\n",
                      f"{what}: the reader leaves out the unfinished part and says so ({err!r})")
                check(menu_points(out) == [2] + [POINTS] * count,
                      f"{what}: the reader reads the whole curves alone ({menu_points(out)})")
            else:
                check(status == 0 and menu_points(out)[:count + 1] == [2] + [POINTS] * count,
                      f"{what}: the reader reads what there is ({err!r}, {menu_points(out)})")
            status, out, err = run(session, "span 0 1 3\nsave f/cur.txt A\nread f/cur.txt\nmenu\n", user=user,
                                   settings=settings)
            if noted:
                check(status == 0 and err == f'Korvex Warning: "f/cur.txt" ended in {part} bytes that an '
                      "interrupted write left unfinished; they were cut off before this append\n",
                      f"{what}: the next append says that it cut the part off ({err!r})")
                check(read(target) == data[:whole] + STRAIGHT3.encode(),
                      f"{what}: exactly the killed append's part went")
                check(menu_points(out) == [2] + [POINTS] * count + [3],
                      f"{what}: the file reads back whole ({menu_points(out)})")
            else:
                check(status == 0 and err == 'Korvex Warning: No note of the appends to "f/cur.txt" can be made, '
                      "beside it or in ~/.korvexnotes: an append killed while it writes could not be undone\n"
                      'Korvex Warning: "f/cur.txt" did not end with a newline: its last line is kept as it was, and '
                      "a newline now ends it before what this append added\n",
                      f"{what}: the next append says that it has no note, and cuts nothing ({err!r})")
                ended = b"" if data.endswith(b"\n") else b"\n"
                check(read(target) == data + ended + STRAIGHT3.encode(),
                      f"{what}: the last line is kept and ended, the record after it")
            check(sorted(os.listdir(folder)) == ["cur.txt"], f"{what}: no note is left ({os.listdir(folder)})")
            check(not os.path.isdir(notes) or os.listdir(notes) == [],
                  f"{what}: no note is left in the user's folder")
            os.chmod(folder, 0o755)


def unended_last_lines():
    """A last line without its newline that no unfinished append noted may
    be the user's, or what a write that noted nothing cut short: a reader
    reads it as written and says that it may be cut short, and the next
    append keeps it, ends it, says so and adds its record after it.
    bnd.output alike."""
    def unended(curve):
        return ("Korvex Warning: arg-1 `cur.txt' of function `read' ends in an unfinished line (no newline ends it), "
                f'read as written: curve "{curve}" may be cut short\n')

    def ended(name):
        return (f'Korvex Warning: "{name}" did not end with a newline: its last line is kept as it was, and a '
                "newline now ends it before what this append added\n")

    cases = [
        # name, the file, the points read, the reader's warning
        ("a curve written by hand", "# measured\n0 0\n1 2\n2 4", [3], unended("measured")),
        ("a last line that is no pair", "# A\n1 2\n\n# B\n3 4\n5 6\n0.0590", [1, 2], unended("B")),
        ("a last line cut after its first number", "# A\n1 2\n\n# B\n3 4\n0.00245001 0", [1, 2], unended("B")),
    ]
    for name, text, points, warning in cases:
        with new_session() as session:
            target = os.path.join(session, "cur.txt")
            with open(target, "w") as f:
                f.write(text)
            status, out, err = run(session, "read cur.txt\nmenu\n")
            check(status == 0 and err == warning, f"{name}: the reader says what it says ({err!r})")
            check(menu_points(out) == points, f"{name}: the reader reads the last line ({menu_points(out)})")
            status, out, err = run(session, "span 0 1 3\nsave cur.txt A\n")
            check(status == 0 and err == ended("cur.txt"), f"{name}: the append says that it ends it ({err!r})")
            check(read(target).decode() == text + "\n" + STRAIGHT3,
                  f"{name}: the last line is kept and ended ({read(target)[-60:]!r})")
            status, out, err = run(session, "read cur.txt\nmenu\n")
            check(status == 0 and err == "" and menu_points(out) == points + [3],
                  f"{name}: the file reads back with no word ({err!r}, {menu_points(out)})")
            check(hidden(session) == [], f"{name}: no note is left ({hidden(session)})")
    with new_session() as session:
        target = os.path.join(session, "bnd.output")
        status, _, err = run(session, BND)
        record = read(target)
        check(status == 0 and record.startswith(b"# Material Number:"), f"bnd.output: a plot writes it ({err!r})")
        by_hand = b"# Material Number: 9\n0 0\n1 1"
        with open(target, "wb") as f:
            f.write(by_hand)
        status, _, err = run(session, BND)
        check(status == 0 and err == ended("bnd.output") and read(target) == by_hand + b"\n" + record,
              f"bnd.output: the last line written by hand is kept and ended ({err!r})")


# ------------------------------------------------------------ a stopped writer

LOCK_WAIT_SECONDS = "1"  # the engine's limit of a minute, shortened for the test


def locked_elsewhere(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def stopped(pid):
    """Waits until the process is stopped; whether it is (not when it has
    ended)."""
    deadline = time.monotonic() + GUARD_SECONDS
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return False  # it ended and was waited for
        if state in "TtZX":
            return state in "Tt"
        time.sleep(0.001)
    return False


def a_stopped_writer():
    """An engine stopped (SIGSTOP, Ctrl-Z) while it appends to a curve file
    holds another engine's save of that file back only for a while: that
    one says that it waits, gives up naming the file, leaves it as it was
    and goes on.  The stopped engine, ended, leaves whole records."""
    with new_session() as session:
        target = os.path.join(session, "cur.txt")
        # The file is made by a small first append, so that a record of
        # the big ones in the file shows that the append which made the
        # file (and would remove it again when undone) is over.
        a = start(session, "span 0 1 3\nsave cur.txt A\nspan 0 1 20000\n" + "save cur.txt B\n" * 100000,
                  name="a.kvx")
        holding = False
        for _ in range(5000):
            if a.poll() is not None:
                break
            if not os.path.exists(target) or os.path.getsize(target) < 20000:
                time.sleep(0.01)
                continue
            a.send_signal(signal.SIGSTOP)
            if stopped(a.pid) and locked_elsewhere(target):
                holding = True
                break
            a.send_signal(signal.SIGCONT)
            time.sleep(0.003)
        check(holding, "stopped writer: the engine is stopped while it holds the file")
        if holding:
            before = read(target)
            status, out, err = run(session, "span 0 1 3\nsave cur.txt A\necho after\n",
                                   settings={"KVX_LOCK_WAIT": LOCK_WAIT_SECONDS}, guard=FOR_EVER_SECONDS)
            check(status is not None, "stopped writer: the other engine does not wait for ever")
            check(err == 'Korvex Warning: Waiting for another program writing "cur.txt"\n'
                  'Korvex Warning: Gave up waiting for another program writing "cur.txt"; the file is left as it '
                  "was\nKorvex Error: arg-1 `cur.txt' of function `save' cannot be opened for writing: Device or "
                  "resource busy\n", f"stopped writer: the other engine waits, says so and gives up ({err!r})")
            check(status == 0 and "after" in out, f"stopped writer: the other engine goes on ({status})")
            check(read(target) == before, "stopped writer: the file is left as it was")
        a.send_signal(signal.SIGTERM)
        a.send_signal(signal.SIGCONT)
        a.communicate(timeout=GUARD_SECONDS)
        check(a.returncode == -signal.SIGTERM, f"stopped writer: ended, it ends by the signal ({a.returncode})")
        counts, whole = curve_records(read(target).decode())
        check(whole and counts[0] == 3 and set(counts[1:]) <= {20000}, "stopped writer: its records are whole")


# ------------------------------------------------------------ long names


def long_names():
    """Every writer that names files writes a name as long as the file
    system takes, in place of an old file: one engine runs them all, and
    one reader reads each kind of file they wrote."""
    with new_session() as session:
        most = os.pathconf(session, "PC_NAME_MAX")
        # name, statements writing the file, the file (as long as a name may be), its reader.
        tif, ps, curves, display = "t" * (most - 4), "p" * (most - 3), "c" * most, "d" * (most - 7)
        writers = [
            ("savewin tif", f'savewin filename="{tif}",type=tif,capture=off\nsavewin\n', tif + ".tif",
             ["tiffinfo"]),
            ("savewin vps", f'savewin filename="{ps}",type=vps,capture=off\nsavewin\n', ps + ".ps", GS),
            ("save", f'span 0 1 3\nsave "{curves}" A\n', curves, None),
            # A page drawn once the display file is named.
            ("foutput", f'foutput type=ps,rootname="{display}"\nrotz 1 1\n', display + "0000.ps", GS),
        ]
        for name, _, target, _ in writers:
            check(len(target) == most, f"{name}: the name is {most} bytes long")
            with open(os.path.join(session, target), "wb") as f:
                f.write(b"old\n")
        status, _, err = run(session, PC + "".join(statements for _, statements, _, _ in writers))
        check(status == 0 and "Korvex Error" not in err, f"{most}-byte names are written ({err!r})")
        readers = {}
        for name, _, target, reader in writers:
            path = os.path.join(session, target)
            now = read(path)
            if reader:
                check(now != b"old\n" and (name != "foutput" or pages(now) >= 1),
                      f"{name}: the new file replaced the old one")
                readers.setdefault(tuple(reader), []).append((name, path))
            else:
                check(now.startswith(b"old\n# ") and now.endswith(b"\n1 1\n\n"),
                      f"{name}: the curve is appended ({now[:40]!r})")
        for reader, files in readers.items():
            for name, ok in accepted_each(list(reader), files):
                check(ok, f"{name}: its reader reads the new file")
        check(hidden(session) == [], f"long names: no temporary is left ({hidden(session)})")


# ------------------------------------------------------------ killed batch runs

# Many pictures: far more than are drawn before the run is killed.
LONG_RUN = PC + "rotz 1 360\n" * 40
# Three pictures, then the run waits at the gate (a FIFO of the session)
# in a shell until the test opens it: the first PostScript file of the
# family (full at about 56 pages) is still being written, however slow the
# machine.
PACED_RUN = PC + 'rotz 1 1\n' * 3 + 'sh "read line < gate"\n' + 'rotz 1 1\n' * 100
# The same, the engine itself waiting at the gate, which it opens as a
# script: while it waits for a program it started (the shell above), it
# ignores SIGINT, which is that program's then.
HELD_RUN = PC + 'rotz 1 1\n' * 3 + 'source gate\n' + 'rotz 1 1\n' * 100


def gate_opened(session, name="gate"):
    """Opens the session's gate: a shell that waits there, or comes to it
    later, reads a line and goes on.  The gate stays open while the
    returned descriptor does."""
    fd = os.open(os.path.join(session, name), os.O_RDWR)
    os.write(fd, b"go\n")
    return fd


def pages(data):
    return data.count(b"%%Page:")


def finished_pages(data):
    """Pages whose drawing ended (a page begun is counted by pages)."""
    return data.count(b"copypage\n")


def wait_for(p, ready):
    """Waits until ready() or the run's end; whether the run still goes on."""
    deadline = time.monotonic() + GUARD_SECONDS
    while p.poll() is None and time.monotonic() < deadline:
        if ready():
            return True
        time.sleep(0.005)
    return p.poll() is None


def growing(session, name):
    """The bytes written so far for name: of its temporary while there is
    one, else of the file itself."""
    try:
        temps = [n for n in os.listdir(session) if n.startswith("." + name)]
        return read(os.path.join(session, temps[0] if temps else name))
    except OSError:
        return b""


def whole_pages(session, path):
    """The pages of a PostScript file up to its last finished page that
    Ghostscript reads, or 0."""
    data = read(path)
    end = data.rfind(b"copypage\n")
    if end < 0:
        return 0
    cut = os.path.join(session, "cut.ps")
    with open(cut, "wb") as f:
        f.write(data[:end + len(b"copypage\n")])
    ok = accepted(GS, cut)
    os.remove(cut)
    return pages(data[:end]) if ok else 0


def killed_postscript_runs():
    # The old file, of one page, that a run made: written once, and put in
    # place for each run that replaces it.
    with new_session() as session:
        run(session, PC, ["-ps", "run"])
        before = read(os.path.join(session, "run0000.ps"))
    # The files kept whole, read by one Ghostscript run at the end.
    kept_files = []
    # SIGHUP: the terminal closed; SIGINT: Ctrl-C.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGKILL):
        for old in (False, True):
            what = f"-ps killed by {signal.Signals(sig).name}, {'an old file' if old else 'no old file'}"
            with new_session() as session:
                target = os.path.join(session, "run0000.ps")
                if old:
                    with open(target, "wb") as f:
                        f.write(before)
                    check(pages(before) == 1, f"{what}: the old file has a page")
                os.mkfifo(os.path.join(session, "gate"))
                p = start(session, HELD_RUN, ["-ps", "run"])
                going = wait_for(p, lambda: finished_pages(growing(session, "run0000.ps")) >= 3)
                check(going, f"{what}: the run is killed while it draws")
                check(not os.path.exists(os.path.join(session, "run0001.ps")),
                      f"{what}: the run is killed while it draws its first file")
                p.send_signal(sig)
                p.communicate(timeout=GUARD_SECONDS)
                os.remove(os.path.join(session, "gate"))
                check(p.returncode == -sig, f"{what}: the run ends by the signal ({p.returncode})")
                if old:
                    check(read(target) == before, f"{what}: the old file is kept")
                elif sig == signal.SIGKILL:
                    drawn = whole_pages(session, target) if os.path.exists(target) else 0
                    check(drawn >= 2, f"{what}: the pages drawn are kept in run0000.ps ({drawn})")
                else:
                    data = read(target) if os.path.exists(target) else b""
                    kept = pages(data)
                    check(kept >= 3 and data.endswith(b"copypage\n%%Trailer\n%%Pages:         "
                                                      + str(kept).encode() + b"\n"),
                          f"{what}: run0000.ps keeps its whole pages and its trailer ({kept}, {data[-60:]!r})")
                    copy = os.path.join(BASE, f"kept{len(kept_files)}.ps")
                    shutil.copy(target, copy)
                    kept_files.append((f"{what}: Ghostscript reads it", copy))
                if sig != signal.SIGKILL:
                    check(hidden(session) == [], f"{what}: no temporary is left ({hidden(session)})")
                elif old:
                    left = hidden(session)
                    check(left != [], f"{what}: the kill left its temporary")
                    status, _, err = run(session, PC + "rotz 1 1\n", ["-ps", "run"])
                    check(status == 0 and pages(read(target)) == 2,
                          f"{what}: the next run writes the file ({err!r})")
                    check(hidden(session) == [], f"{what}: and removes what the kill left ({hidden(session)})")
    for what, ok in accepted_each(GS, kept_files):
        check(ok, what)
        os.remove(dict(kept_files)[what])


def killed_image_run():
    """A run writing a series of images, ended by SIGTERM while it writes
    one, leaves the images it finished and no temporary."""
    with new_session() as session:
        p = start(session, LONG_RUN, ["-tif", "im", "-res", "2000"])

        def writing():
            try:
                return any(n.startswith(".im") and os.path.getsize(os.path.join(session, n)) > 0
                           for n in os.listdir(session))
            except OSError:
                return False

        check(wait_for(p, writing), "-tif: the run is ended while it writes an image")
        p.send_signal(signal.SIGTERM)
        p.communicate(timeout=GUARD_SECONDS)
        check(p.returncode == -signal.SIGTERM, f"-tif: the run ends by the signal ({p.returncode})")
        check(hidden(session) == [], f"-tif: no temporary is left ({hidden(session)})")
        images = sorted(n for n in os.listdir(session) if re.fullmatch(r"im\d{4}\.tif", n))
        for n in images:
            check(accepted(["tiffinfo"], os.path.join(session, n)), f"-tif: {n} is whole")


def a_display_file_another_run_replaces():
    """A run's new PostScript display file grows where it is; another run
    replaces it with a file of its own.  The first one, going on or failing
    on the file-size limit, says that its file was taken and leaves the
    other's alone."""
    with new_session() as session:
        status, _, _ = run(session, PC + "rotz 1 1\n" * 3, ["-ps", "three"])
        three = len(read(os.path.join(session, "three0000.ps")))
    # The limit lets the first run draw up to its gate, and fail on the
    # page after it.
    for limit in (None, three + three // 6):
        what = "replaced display file" + (", then the size limit" if limit else "")
        with new_session() as session:
            target = os.path.join(session, "run0000.ps")
            os.mkfifo(os.path.join(session, "gate"))
            a = start(session, PACED_RUN, ["-ps", "run"], name="a.kvx", limit=limit)
            check(wait_for(a, lambda: finished_pages(growing(session, "run0000.ps")) >= 3),
                  f"{what}: the first run waits at its gate")
            status, _, err = run(session, PC + "rotz 1 5\n", ["-ps", "run"])
            other = read(target)
            check(status == 0 and pages(other) == 6, f"{what}: the other run replaces the file ({err!r})")
            gate = gate_opened(session)
            _, err = a.communicate(timeout=GUARD_SECONDS)
            os.close(gate)
            check(a.returncode == 1 and re.search(
                r'Korvex Error: \(DFtDraw\) -- The display file "run0000\.ps" was replaced or removed by another '
                r"program: the pages this run drew are not in it, and no more are drawn\.\n", err),
                  f"{what}: the first run says so ({a.returncode}, {err!r})")
            check(os.path.exists(target) and read(target) == other, f"{what}: the other run's file is left alone")
            check(not os.path.exists(os.path.join(session, "run0001.ps")), f"{what}: no page goes elsewhere")
            check(hidden(session) == [], f"{what}: no temporary is left ({hidden(session)})")


TILED = (PC + "winnew\n" + f'open "{QUAD}"\nmesh var=rect2d\nplot mesh\n'
         + 'savewin filename="pic",type=tif,capture=off,tiled=on,xres=4096,yres=4096\nsavewin\n')
TILED_SMALL = TILED.replace("xres=4096,yres=4096", "xres=400,yres=400")


def killed_tiled_saves():
    """A tiled save (a picture of every window, joined) ended while it
    writes its tiles: SIGTERM and SIGHUP leave none of its files, and what
    SIGKILL leaves the next tiled save of the picture removes."""
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
        what = f"tiled save ended by {signal.Signals(sig).name}"
        with new_session() as session:
            known = {"tiled.kvx", "script.kvx", "%korvex.log", "pic.tif"}

            def scratch():
                return sorted(set(os.listdir(session)) - known)

            p = start(session, TILED, name="tiled.kvx")
            check(wait_for(p, lambda: scratch() != []), f"{what}: the run is ended while it writes its tiles")
            p.send_signal(sig)
            p.communicate(timeout=GUARD_SECONDS)
            check(p.returncode == -sig, f"{what}: the run ends by the signal ({p.returncode})")
            if sig != signal.SIGKILL:
                check(scratch() == [], f"{what}: no file of it is left ({scratch()})")
                continue
            check(scratch() != [], f"{what}: the kill leaves files")
            # A file the kill caught before its writer gave it its mode
            # cannot be told from a live writer's until it is ten seconds
            # old; dated an hour back, as one a kill left long ago, the
            # next save removes it.
            hour_ago = time.time() - 3600
            for n in scratch():
                if os.stat(os.path.join(session, n)).st_mode & 0o7777 == 0:
                    os.utime(os.path.join(session, n), (hour_ago, hour_ago))
            status, _, err = run(session, TILED_SMALL)
            removed = [line for line in err.splitlines()
                       if not re.fullmatch(r'Korvex Warning: Removed "\.pic\.tif\.kv[sx]\d\d", which an interrupted '
                                           r'write of "pic\.tif" left', line)]
            check(status == 0 and err != "" and removed == [],
                  f"{what}: the next tiled save succeeds, telling what it removed ({err!r})")
            check(scratch() == [], f"{what}: and removes what the kill left "
                  f"({[(n, oct(os.stat(os.path.join(session, n)).st_mode)) for n in scratch()]})")
            check(accepted(["tiffinfo"], os.path.join(session, "pic.tif")), f"{what}: the picture is whole")


PLAIN = PC + 'savewin filename="pic",type=tif,capture=off,xres=400,yres=400\nsavewin\n'


def saves_through_links_and_refusals():
    """A tiled save goes through the writers' one path, as a plain save
    does: it writes through a link, also one to a file yet to be made, and
    refuses a read-only picture with the plain save's message, leaving it
    as it was.  In a sticky folder that everyone may write, a link another
    user owns is not followed."""
    for how, statements in (("tiled save", TILED_SMALL), ("plain save", PLAIN)):
        for dangling in (False, True):
            what = f"{how} to a link" + (" to a file yet to be made" if dangling else "")
            with new_session() as session:
                os.mkdir(os.path.join(session, "sub"))
                real = os.path.join(session, "sub", "real.tif")
                if not dangling:
                    with open(real, "wb") as f:
                        f.write(b"old")
                os.symlink("sub/real.tif", os.path.join(session, "pic.tif"))
                status, _, err = run(session, statements)
                check(status == 0 and err == "", f"{what}: saved ({err!r})")
                check(os.path.islink(os.path.join(session, "pic.tif")), f"{what}: the link stays a link")
                check(os.path.exists(real) and accepted(["tiffinfo"], real), f"{what}: the linked file is the picture")
        what = f"{how} where no mode can be set"
        if not MODE_CALLS:
            print(f"SKIP: {what}: mode changes are refused on x86-64 alone")
        else:
            with new_session() as session:
                target = os.path.join(session, "pic.tif")
                with open(target, "wb") as f:
                    f.write(b"old")
                os.chmod(target, 0o640)
                status, _, err = run(session, statements, no_modes=True)
                check(status == 0 and err == "Korvex Error: (savewin) -- Unable to save the image to pic.tif: "
                      "Operation not permitted.\n", f"{what}: the save fails ({err!r})")
                check(read(target) == b"old" and stat.S_IMODE(os.stat(target).st_mode) == 0o640,
                      f"{what}: the picture is left as it was")
                check(hidden(session) == [], f"{what}: no temporary is left ({hidden(session)})")
        what = f"{how} of a read-only picture"
        if ROOT and not other_users(what):
            continue
        with new_session() as session:
            target = os.path.join(session, "pic.tif")
            with open(target, "wb") as f:
                f.write(b"old")
            if ORDINARY:
                os.chown(target, NOBODY, NOBODY)
            os.chmod(target, 0o444)
            status, _, err = run(session, statements, user=ORDINARY)
            check(status == 0 and err == "Korvex Error: (savewin) -- Unable to save the image to pic.tif: Permission "
                  "denied.\n", f"{what}: refused as a plain save refuses it ({err!r})")
            check(read(target) == b"old" and stat.S_IMODE(os.stat(target).st_mode) == 0o444,
                  f"{what}: the picture is left as it was")
            check(hidden(session) == [], f"{what}: no temporary is left ({hidden(session)})")
    what = "tiled save to another user's link in a sticky folder"
    if not other_users(what):
        return
    with new_session() as session:
        os.chmod(session, 0o1777)
        real = os.path.join(session, "real.tif")
        with open(real, "wb") as f:
            f.write(b"second's")
        os.chown(real, SECOND, SECOND)
        os.chmod(real, 0o666)
        link = os.path.join(session, "pic.tif")
        os.symlink("real.tif", link)
        os.lchown(link, FIRST, FIRST)
        status, _, err = run(session, TILED_SMALL, user=(SECOND, ()))
        check(status == 0 and err == "Korvex Error: (savewin) -- Unable to save the image to pic.tif: Permission "
              "denied.\n", f"{what}: not followed ({err!r})")
        check(read(real) == b"second's", f"{what}: the file it names is left alone")


def group_name(gid):
    try:
        return grp.getgrgid(gid).gr_name
    except KeyError:
        return str(gid)


SAVE_PPM = PC + 'savewin filename="pic",type=ppm,capture=off,xres=100,yres=100\nsavewin\n'


def owners_and_groups():
    """In a folder a group shares, a picture one member gave the group
    stays the group's when another member saves it, so that both may still
    read and save it; a writer that is no member saves it with one warning
    naming the change.  In a sticky folder, another user's picture is
    refused in plain words."""
    if not other_users("owners and groups"):
        return
    with new_session() as session:
        target = os.path.join(session, "pic.ppm")
        status, _, err = run(session, SAVE_PPM, user=(FIRST, (SHARED,)))
        check(status == 0 and err == "", f"group: the first member saves the picture ({err!r})")
        os.chown(target, FIRST, SHARED)
        os.chmod(target, 0o660)
        for k, member in enumerate((SECOND, FIRST)):
            status, _, err = run(session, SAVE_PPM, user=(member, (SHARED,)))
            st = os.stat(target)
            check(status == 0 and err == "" and st.st_gid == SHARED and stat.S_IMODE(st.st_mode) == 0o660,
                  f"group: member {k + 2} saves it, and it stays the group's ({err!r}, {st.st_gid})")
        os.chmod(target, 0o666)
        status, _, err = run(session, SAVE_PPM, user=(STRANGER, ()))
        check(status == 0 and err == f'Korvex Warning: "pic.ppm" now belongs to group "{group_name(STRANGER)}", not '
              f'"{group_name(SHARED)}": this user may not give a file that group\n',
              f"group: a stranger saves it with one warning naming the change ({err!r})")
        check(os.stat(target).st_gid == STRANGER, "group: the stranger's picture is of the stranger's group")
    with new_session() as session:
        os.chmod(session, 0o1777)
        target = os.path.join(session, "pic.ppm")
        with open(target, "wb") as f:
            f.write(b"first's")
        os.chown(target, FIRST, FIRST)
        os.chmod(target, 0o666)
        status, _, err = run(session, SAVE_PPM, user=(SECOND, ()))
        check(status == 0 and err == 'Korvex Warning: "pic.ppm" belongs to another user, and in its folder (a sticky '
              "one, as /tmp is) only a file's owner may replace it; it is left as it was\n"
              "Korvex Error: (savewin) -- Unable to save the image to pic.ppm: Operation not permitted.\n",
              f"sticky folder: another user's picture is refused in plain words ({err!r})")
        check(read(target) == b"first's", "sticky folder: the picture is left as it was")
        check(hidden(session) == [], f"sticky folder: no temporary is left ({hidden(session)})")


def temporaries_without_a_mode():
    """Sixteen temporaries of a picture that never got a mode, as writers
    killed the moment they made them leave, fill every temporary name.
    While they may be live writers' the next save waits, says so and gives
    up; once they are older, it removes them, each told, and saves."""
    with new_session() as session:
        names = [os.path.join(session, f".pic.ppm.kvx{i:02d}") for i in range(16)]
        # Dated an hour ahead, they stay young however long the run takes
        # on a loaded machine.
        hour_ahead = time.time() + 3600
        for name in names:
            os.close(os.open(name, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0))
            os.utime(name, (hour_ahead, hour_ahead))
        status, _, err = run(session, SAVE_PPM, settings={"KVX_LOCK_WAIT": LOCK_WAIT_SECONDS})
        check(status == 0 and err == 'Korvex Warning: Waiting for another program writing "pic.ppm"\n'
              'Korvex Warning: Gave up waiting for another program writing "pic.ppm"; the file is left as it was\n'
              "Korvex Error: (savewin) -- Unable to save the image to pic.ppm: Device or resource busy.\n",
              f"no mode: young ones are waited for, and given up ({err!r})")
        hour_ago = time.time() - 3600
        for name in names:
            os.utime(name, (hour_ago, hour_ago))
        status, out, err = run(session, SAVE_PPM)
        check(status == 0 and err == "".join(f'Korvex Warning: Removed "{os.path.basename(n)}", which an '
                                             'interrupted write of "pic.ppm" left\n' for n in names),
              f"no mode: old ones are removed, each told ({err!r})")
        check("Saved image to pic.ppm" in out and hidden(session) == [], f"no mode: the save succeeds ({hidden(session)})")


PRINT_WAITING = PC + 'printwin command="waitprint -P"\nprintwin\n'
PRINT_AT_ONCE = PC + 'printwin command="quickprint -P"\nprintwin\n'


def print_commands(session):
    """Stand-ins for a print command on a PATH of the session's own: each
    notes the file it is given in "printed"; waitprint then waits at the
    gate.  The PATH."""
    folder = os.path.join(session, "bin")
    os.mkdir(folder)
    for name, rest in (("waitprint", "read line < gate\n"), ("quickprint", "")):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho "$2" >> printed\n' + rest)
        os.chmod(path, 0o755)
    os.mkfifo(os.path.join(session, "gate"))
    return folder + ":/usr/bin:/bin"


def printed(session):
    """The files the stand-in print command recorded, in order."""
    try:
        with open(os.path.join(session, "printed")) as f:
            return f.read().split()
    except OSError:
        return []


def print_files_of(session):
    """The print files in the session's folder, by name."""
    return sorted(n for n in os.listdir(session) if n.startswith("korvextmp"))


def print_files():
    """printwin ended by SIGTERM or SIGHUP while its print command runs
    removes its print file.  While the command runs the file is held:
    another engine's printwin takes the next number and leaves it alone;
    what a killed engine left is cleared by the next printwin."""
    for sig in (signal.SIGTERM, signal.SIGHUP):
        what = f"printwin ended by {signal.Signals(sig).name}"
        with new_session() as session:
            path = print_commands(session)
            p = start(session, PRINT_WAITING, settings={"PATH": path})
            check(wait_for(p, lambda: printed(session)), f"{what}: the print command runs")
            check(locked_elsewhere(os.path.join(session, "korvextmp00001.ps")),
                  f"{what}: the print file is held while the command runs")
            p.send_signal(sig)
            p.wait(timeout=GUARD_SECONDS)
            gate = gate_opened(session)
            p.communicate(timeout=GUARD_SECONDS)
            os.close(gate)
            check(p.returncode == -sig, f"{what}: the run ends by the signal ({p.returncode})")
            check(print_files_of(session) == [], f"{what}: its print file is removed ({print_files_of(session)})")
    with new_session() as session:
        path = print_commands(session)
        a = start(session, PRINT_WAITING, settings={"PATH": path}, name="a.kvx")
        check(wait_for(a, lambda: printed(session)), "held print file: the first engine prints")
        held = os.path.join(session, "korvextmp00001.ps")
        hour_ago = time.time() - 3600
        os.utime(held, (hour_ago, hour_ago))
        status, _, err = run(session, PRINT_AT_ONCE, settings={"PATH": path})
        check(status == 0 and printed(session) == ["korvextmp00001.ps", "korvextmp00002.ps"],
              f"held print file: another engine takes the next number ({printed(session)}, {err!r})")
        check(os.path.exists(held) and accepted(GS, held), "held print file: and leaves the held one alone")
        a.send_signal(signal.SIGKILL)
        a.wait(timeout=GUARD_SECONDS)
        gate = gate_opened(session)
        a.communicate(timeout=GUARD_SECONDS)
        os.close(gate)
        check(print_files_of(session) == ["korvextmp00001.ps"], "held print file: the killed engine left its file")
        status, _, err = run(session, PRINT_AT_ONCE, settings={"PATH": path})
        check(status == 0 and printed(session)[-1] == "korvextmp00001.ps" and print_files_of(session) == [],
              f"held print file: the next printwin clears what the killed engine left ({print_files_of(session)})")


def print_files_of_many_killed_runs():
    """Runs killed (SIGKILL) while their print commands ran each leave a
    print file.  The next printwin clears every one of them, not only the
    lowest number, and leaves alone the file a live run holds and another
    user's."""
    with new_session() as session:
        path = print_commands(session)
        runs = []
        for k in range(4):
            runs.append(start(session, PRINT_WAITING, settings={"PATH": path}, name=f"k{k}.kvx"))
            check(wait_for(runs[-1], lambda: len(printed(session)) == k + 1), f"many killed runs: run {k} prints")
        files = print_files_of(session)
        check(len(files) == 4, f"many killed runs: each holds a print file ({files})")
        for p in runs[:3]:
            p.send_signal(signal.SIGKILL)
            p.wait(timeout=GUARD_SECONDS)
        others = []
        if ROOT and not NO_OTHER_USERS:
            others = ["korvextmp00009.ps"]
            with open(os.path.join(session, others[0]), "w") as f:
                f.write("another user's\n")
            os.chown(os.path.join(session, others[0]), NOBODY, NOBODY)
        hour_ago = time.time() - 3600
        for name in files + others:
            os.utime(os.path.join(session, name), (hour_ago, hour_ago))
        status, _, err = run(session, PRINT_AT_ONCE, settings={"PATH": path})
        check(status == 0 and err == "", f"many killed runs: printwin prints ({err!r})")
        live = [files[3]] if len(files) == 4 else []
        check(print_files_of(session) == sorted(live + others),
              f"many killed runs: every file the killed runs left is cleared ({print_files_of(session)})")
        gate = os.open(os.path.join(session, "gate"), os.O_RDWR)
        os.write(gate, b"go\n" * 8)
        for p in runs:
            p.communicate(timeout=GUARD_SECONDS)
        os.close(gate)
        check(runs[3].returncode == 0 and print_files_of(session) == others,
              f"many killed runs: the live run ends well and clears its own ({print_files_of(session)})")


def pipes_no_one_reads():
    """A curve save and a picture save to pipes that no one reads fail at
    once with a message; the engine goes on."""
    with new_session() as session:
        for name in ("ff", "ff.ppm"):
            os.mkfifo(os.path.join(session, name))
        status, out, err = run(session, "span 0 1 3\nsave ff A\n" + PC
                               + 'savewin filename="ff",type=ppm,capture=off\nsavewin\necho after\n',
                               guard=FOR_EVER_SECONDS)
        check(status is not None, "pipes: the engine does not wait for a reader for ever")
        check(err == "Korvex Error: arg-1 `ff' of function `save' cannot be opened for writing: Broken pipe\n"
              "Korvex Error: (savewin) -- Unable to save the image to ff.ppm: Broken pipe.\n",
              f"pipes: each save fails with a message ({err!r})")
        check(status == 0 and "after" in out, f"pipes: the engine goes on ({status})")


def readers_that_go_away():
    """A curve save and a picture save to pipes whose readers leave after
    the first byte fail with a message; the engine goes on."""
    with new_session() as session:
        readers = []
        for name in ("ff", "ff.ppm"):
            os.mkfifo(os.path.join(session, name))
            readers.append(os.open(os.path.join(session, name), os.O_RDONLY | os.O_NONBLOCK))
        p = start(session, "span 0 1 40000\nsave ff A\n" + PC
                  + 'savewin filename="ff",type=ppm,capture=off\nsavewin\necho after\n')
        for fd in readers:
            if select.select([fd], [], [], FOR_EVER_SECONDS)[0]:
                os.read(fd, 1)
            os.close(fd)
        out, err = p.communicate(timeout=GUARD_SECONDS)
        check(p.returncode == 0 and "after" in out, f"gone readers: the engine goes on ({p.returncode})")
        lines = err.splitlines()
        check(len(lines) == 2 and all("Broken pipe" in line for line in lines),
              f"gone readers: each save fails with a message ({err!r})")


# The test runs as six of the suite (its argument names one): runs
# appending to one file at once; runs saving one name at once; the
# temporary names of one target and names as long as a file system takes;
# links, owners and groups; runs killed or stopped as they write; print
# files and pipes.
GROUPS = {
    "appends_at_once": (appending_at_once, failed_appends_to_new_files),
    "one_name": (saves_of_one_name, many_savers),
    "names": (every_temporary_name_held, long_names, temporaries_without_a_mode),
    "links": (saves_through_links_and_refusals, owners_and_groups),
    "killed": (killed_appends, unended_last_lines, a_stopped_writer, killed_postscript_runs, killed_image_run,
               a_display_file_another_run_replaces, killed_tiled_saves),
    "printing": (print_files, print_files_of_many_killed_runs, pipes_no_one_reads, readers_that_go_away),
}

# Groups whose engines draw on the drawing library's own thread alone:
# what they check is how files are named, replaced, linked, held and
# printed, which the threads that draw do not change.  Runs killed while
# they draw keep the library's threads.
ONE_THREAD = {"LP_NUM_THREADS": "0"}
SETTINGS_OF = {"appends_at_once": ONE_THREAD, "one_name": ONE_THREAD, "names": ONE_THREAD, "links": ONE_THREAD,
               "printing": ONE_THREAD, "killed": {}}

try:
    for group in sys.argv[1:] or list(GROUPS):
        GROUP_SETTINGS.clear()
        GROUP_SETTINGS.update(SETTINGS_OF[group])
        for test in GROUPS[group]:
            test()
finally:
    shutil.rmtree(BASE, ignore_errors=True)
finish()

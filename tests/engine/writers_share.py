#!/usr/bin/python3
"""Files of korvexx -nowin that runs share, that have long names, or whose
run is killed or stopped while it writes them.

Two engines appending to one curve file, or to one bnd.output, at once
keep every record of both; an append to a new file that fails leaves no
file.  Three engines saving one picture name at once, as ordinary users,
all succeed and the picture keeps its mode.  An append that a killed run
left unfinished is cut back by the next one, which says so, and a reader
of such a file says that its last line is unfinished.  An engine stopped
while it appends holds another one back for a limited time only: that
one says that it waits, gives up with the file as it was, and goes on.
A name as long as the file system takes is written by every writer that
names files.  A batch run that is killed keeps the pages it drew in a new
PostScript display file, and the old file where there was one; one whose
file another run replaces says so and leaves that run's file alone.
SIGTERM, SIGHUP and SIGINT leave no temporary file behind, and what
SIGKILL left is removed by the next write to the same file, tiled saves
included.  A pipe that no one reads fails a save at once.
"""
import fcntl
import os
import re
import resource
import select
import signal
import stat
import subprocess
import tempfile
import time

from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
SAMPLES = os.path.join(os.environ["KVX_BINARY_DIR"], "samples")
QUAD = os.path.join(SAMPLES, "quad.brek")
PC = f'open "{QUAD}"\npc var=rect2d_lin type=zone\nplot pc\n'
GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage"]
# A hang guard only: a run that is killed is waited for at most this long.
GUARD_SECONDS = 600
# A run that could wait for ever (for a pipe's reader, for a lock) but must
# not is taken for one that waits for ever after this long.
FOR_EVER_SECONDS = 120


def engine_env(home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "VEZODURIVA": os.environ["KVX_BINARY_DIR"]}
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def script(session, statements, name="script.kvx"):
    with open(os.path.join(session, name), "w") as f:
        f.write("# writers test\n" + statements + "quit\n")
    return name


NOBODY = 65534


def start(session, statements, options=(), name="script.kvx", limit=None, ordinary=False, settings=None):
    """Starts the engine on the statements; with limit, no file it writes
    may grow past limit bytes (as on a full disk); ordinary, as an
    ordinary user (nobody) when the test runs as root; settings, more of
    the environment."""
    def prepare():
        if limit:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if ordinary and os.geteuid() == 0:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

    env = engine_env(session)
    env.update(settings or {})
    return subprocess.Popen([KORVEXX, "-nowin", *options, script(session, statements, name)], cwd=session,
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, preexec_fn=prepare if limit or ordinary else None)


def run(session, statements, options=(), limit=None, ordinary=False, settings=None, guard=GUARD_SECONDS):
    """Runs the engine to its end: its status, output and errors; a run
    that outlives the guard is killed (status None)."""
    p = start(session, statements, options, limit=limit, ordinary=ordinary, settings=settings)
    try:
        out, err = p.communicate(timeout=guard)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        return None, out, err
    return p.returncode, out, err


def read(path):
    with open(path, "rb") as f:
        return f.read()


def hidden(session):
    """Names beside the files that start with a dot: left-over temporaries."""
    return sorted(n for n in os.listdir(session) if n.startswith("."))


def accepted(reader, path):
    return subprocess.run(reader + [path], capture_output=True, timeout=120).returncode == 0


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
        with tempfile.TemporaryDirectory() as session:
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
                check(p.returncode == 0 and err == "", f"{name}: engine {k} ends well ({p.returncode}, {err!r})")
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
        with tempfile.TemporaryDirectory() as session:
            status, _, err = run(session, statements, limit=100)
            check(status == 0 and re.search(told, err), f"{name}: the failed append is told ({err!r})")
            check(not os.path.exists(os.path.join(session, target)), f"{name}: no file is left")


# ------------------------------------------------------------ one name, many writers

SAVES = 150


def saves_of_one_name():
    """Three engines saving one picture name at once, as fast as they can:
    every save succeeds, and the picture keeps its mode."""
    save = 'savewin filename="pic",type=ppm,capture=off,xres=100,yres=100\n'
    with tempfile.TemporaryDirectory() as session:
        os.chmod(session, 0o777)
        target = os.path.join(session, "pic.ppm")
        status, _, err = run(session, PC + save + "savewin\n", ordinary=True)
        check(status == 0 and os.path.exists(target), f"one name: the first picture is saved ({err!r})")
        if not os.path.exists(target):
            return
        os.chmod(target, 0o640)
        engines = [start(session, PC + save + "savewin\n" * SAVES, name=f"s{k}.kvx", ordinary=True)
                   for k in range(3)]
        for k, p in enumerate(engines):
            out, err = p.communicate(timeout=GUARD_SECONDS)
            saved = out.count("Saved image to pic.ppm\n")
            check(p.returncode == 0 and err == "" and saved == SAVES,
                  f"one name: every save of engine {k} succeeds ({saved} of {SAVES}; {err[:300]!r})")
        check(stat.S_IMODE(os.stat(target).st_mode) == 0o640,
              f"one name: the picture keeps its mode ({oct(os.stat(target).st_mode)})")
        check(accepted(["pamfile"], target), "one name: the picture is whole")
        check(hidden(session) == [], f"one name: no temporary is left ({hidden(session)})")


# ------------------------------------------------------------ appends cut short

# A curve saved as "# straight line", then "x y" lines.
BIG = 5000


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


def ends_a_record(path):
    with open(path, "rb") as f:
        f.seek(-2, os.SEEK_END)
        return f.read() == b"\n\n"


def killed_append_and_the_next():
    """An engine killed while it appends leaves no half line for the next
    one to join: the next record is whole and reads back whole."""
    with tempfile.TemporaryDirectory() as session:
        target = os.path.join(session, "cur.txt")
        p = start(session, f"span 0 1 {BIG}\n" + "save cur.txt A\n" * 400, name="a.kvx")

        def grown():
            try:
                return os.path.getsize(target) > 40 * BIG * 12
            except OSError:
                return False

        check(wait_for(p, grown), "killed append: the run is killed while it appends")
        # Killed at a moment its file ends in the middle of a record, when
        # there is such a moment.
        for _ in range(500):
            p.send_signal(signal.SIGSTOP)
            if not stopped(p.pid) or not ends_a_record(target):
                break
            p.send_signal(signal.SIGCONT)
            # Short runs between the stops, so that on a quiet machine the
            # 400 saves outlast the 500 tries.
            time.sleep(0.0005)
        p.send_signal(signal.SIGKILL)
        p.communicate(timeout=GUARD_SECONDS)
        status, out, err = run(session, "span 0 1 3\nsave cur.txt A\nread cur.txt\nmenu\n")
        cut = err.count("ended in an unfinished line")
        check(status == 0 and err.replace(
            'Korvex Warning: "cur.txt" ended in an unfinished line', "").count("Korvex") == 0 and cut <= 1,
              f"killed append: the next one succeeds, telling a cut at most once ({err!r})")
        counts, whole = curve_records(read(target).decode())
        check(whole, "killed append: every record is whole")
        # A record the kill cut short keeps the lines it had; only the last
        # of the killed run's may be one, and only when a cut was told.
        short = [n for n in counts[:-1] if n != BIG]
        check(counts[-1] == 3 and (short == [] or (cut == 1 and len(short) == 1 and counts[-2] < BIG)),
              f"killed append: the records are those of both runs ({counts[-3:]}, cut told {cut} times)")
        check(menu_points(out)[-1:] == [3], f"killed append: the new curve reads back whole ({out[-300:]!r})")


def torn_curve_files():
    """A file whose last line has no end, as a run killed in the middle of
    a record leaves it: a reader says so, the next append cuts that line
    off and says so, and the file then reads back with no word."""
    torn = "# A\n1 2\n\n# B\n3 4\n5 6\n0.0590"
    with tempfile.TemporaryDirectory() as session:
        target = os.path.join(session, "cur.txt")
        with open(target, "w") as f:
            f.write(torn)
        status, out, err = run(session, "read cur.txt\nmenu\n")
        check(status == 0 and err == "Korvex Warning: arg-1 `cur.txt' of function `read' ends in an unfinished line "
              "(an interrupted write?), which is left out: curve \"B\" may be cut short\n",
              f"torn file: the reader says so ({err!r})")
        check(menu_points(out) == [1, 2], f"torn file: the curves read are those before the cut ({out!r})")
        status, out, err = run(session, "span 0 1 3\nsave cur.txt A\n")
        check(status == 0 and err == 'Korvex Warning: "cur.txt" ended in an unfinished line (6 bytes) that an '
              "interrupted write left; it was cut off before this append\n",
              f"torn file: the next append says it cut the line off ({err!r})")
        check(read(target).decode() == torn[:-6] + "# straight line\n0 0\n0.5 0.5\n1 1\n\n",
              f"torn file: only the unfinished line went ({read(target)!r})")
        status, out, err = run(session, "read cur.txt\nmenu\n")
        check(status == 0 and err == "" and menu_points(out) == [1, 2, 3],
              f"torn file: the file reads back with no word ({err!r}, {out!r})")


# ------------------------------------------------------------ a stopped writer

LOCK_WAIT_SECONDS = "3"  # the engine's limit of a minute, shortened for the test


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
    with tempfile.TemporaryDirectory() as session:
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
    with tempfile.TemporaryDirectory() as session:
        most = os.pathconf(session, "PC_NAME_MAX")
        # name, statements writing the file, the file (as long as a name may be), its reader.
        tif, ps, curves, display = "t" * (most - 4), "p" * (most - 3), "c" * most, "d" * (most - 7)
        writers = [
            ("savewin tif", PC + f'savewin filename="{tif}",type=tif,capture=off\nsavewin\n', tif + ".tif",
             ["tiffinfo"]),
            ("savewin vps", PC + f'savewin filename="{ps}",type=vps,capture=off\nsavewin\n', ps + ".ps", GS),
            ("save", f'span 0 1 3\nsave "{curves}" A\n', curves, None),
            ("foutput", f'foutput type=ps,rootname="{display}"\n' + PC, display + "0000.ps", GS),
        ]
        for name, statements, target, reader in writers:
            check(len(target) == most, f"{name}: the name is {most} bytes long")
            path = os.path.join(session, target)
            with open(path, "wb") as f:
                f.write(b"old\n")
            status, _, err = run(session, statements)
            check(status == 0 and "Korvex Error" not in err, f"{name}: a {most}-byte name is written ({err!r})")
            now = read(path)
            if reader:
                check(now != b"old\n" and accepted(reader, path), f"{name}: the new file replaced the old one")
            else:
                check(now.startswith(b"old\n# ") and now.endswith(b"\n1 1\n\n"),
                      f"{name}: the curve is appended ({now[:40]!r})")
            check(hidden(session) == [], f"{name}: no temporary is left ({hidden(session)})")
            os.remove(path)


# ------------------------------------------------------------ killed batch runs

# Many pictures: far more than are drawn before the run is killed.
LONG_RUN = PC + "rotz 1 360\n" * 40
# Three pictures, then the run waits at the gate (a FIFO of the session)
# until the test has killed it: the first PostScript file of the family
# (full at about 56 pages) is still being written, however slow the machine.
PACED_RUN = PC + 'rotz 1 1\n' * 3 + 'sh "read line < gate"\n' + 'rotz 1 1\n' * 100
# The same, the engine itself waiting at the gate, which it opens as a
# script: while it waits for a program it started (the shell above), it
# ignores SIGINT, which is that program's then.
HELD_RUN = PC + 'rotz 1 1\n' * 3 + 'source gate\n' + 'rotz 1 1\n' * 100


def gate_opened(session):
    """Opens the session's gate: a shell that waits there, or comes to it
    later, reads a line and goes on.  The gate stays open while the
    returned descriptor does."""
    fd = os.open(os.path.join(session, "gate"), os.O_RDWR)
    os.write(fd, b"go\n")
    return fd


def pages(data):
    return data.count(b"%%Page:")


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
    # SIGHUP: the terminal closed; SIGINT: Ctrl-C.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGKILL):
        for old in (False, True):
            what = f"-ps killed by {signal.Signals(sig).name}, {'an old file' if old else 'no old file'}"
            with tempfile.TemporaryDirectory() as session:
                target = os.path.join(session, "run0000.ps")
                if old:
                    run(session, PC, ["-ps", "run"])
                    before = read(target)
                    check(pages(before) == 1, f"{what}: the old file has a page")
                os.mkfifo(os.path.join(session, "gate"))
                p = start(session, HELD_RUN, ["-ps", "run"])
                going = wait_for(p, lambda: pages(growing(session, "run0000.ps")) >= 3)
                check(going, f"{what}: the run is killed while it draws")
                check(not os.path.exists(os.path.join(session, "run0001.ps")),
                      f"{what}: the run is killed while it draws its first file")
                p.send_signal(sig)
                # The shell at the gate holds the run's output open: the run
                # is waited for, then the shell let go, then the output read.
                p.wait(timeout=GUARD_SECONDS)
                gate = gate_opened(session)
                p.communicate(timeout=GUARD_SECONDS)
                os.close(gate)
                os.remove(os.path.join(session, "gate"))
                check(p.returncode == -sig, f"{what}: the run ends by the signal ({p.returncode})")
                if old:
                    check(read(target) == before, f"{what}: the old file is kept")
                else:
                    drawn = whole_pages(session, target) if os.path.exists(target) else 0
                    check(drawn >= 2, f"{what}: the pages drawn are kept in run0000.ps ({drawn})")
                if sig != signal.SIGKILL:
                    check(hidden(session) == [], f"{what}: no temporary is left ({hidden(session)})")
                elif old:
                    left = hidden(session)
                    check(left != [], f"{what}: the kill left its temporary")
                    status, _, err = run(session, PC + "rotz 1 1\n", ["-ps", "run"])
                    check(status == 0 and pages(read(target)) == 2,
                          f"{what}: the next run writes the file ({err!r})")
                    check(hidden(session) == [], f"{what}: and removes what the kill left ({hidden(session)})")


def killed_image_run():
    """A run writing a series of images, ended by SIGTERM while it writes
    one, leaves the images it finished and no temporary."""
    with tempfile.TemporaryDirectory() as session:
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
    with tempfile.TemporaryDirectory() as session:
        status, _, _ = run(session, PC + "rotz 1 1\n" * 3, ["-ps", "three"])
        three = len(read(os.path.join(session, "three0000.ps")))
    # The limit lets the first run draw up to its gate, and fail on the
    # page after it.
    for limit in (None, three + three // 6):
        what = "replaced display file" + (", then the size limit" if limit else "")
        with tempfile.TemporaryDirectory() as session:
            target = os.path.join(session, "run0000.ps")
            os.mkfifo(os.path.join(session, "gate"))
            a = start(session, PACED_RUN, ["-ps", "run"], name="a.kvx", limit=limit)
            check(wait_for(a, lambda: pages(growing(session, "run0000.ps")) >= 3),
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


def killed_tiled_saves():
    """A tiled save (a picture of every window, joined) ended while it
    writes its tiles: SIGTERM and SIGHUP leave none of its files, and what
    SIGKILL leaves the next tiled save of the picture removes."""
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
        what = f"tiled save ended by {signal.Signals(sig).name}"
        with tempfile.TemporaryDirectory() as session:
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
            status, _, err = run(session, TILED.replace("xres=4096,yres=4096", "xres=400,yres=400"))
            check(status == 0 and err == "", f"{what}: the next tiled save succeeds ({err!r})")
            check(scratch() == [], f"{what}: and removes what the kill left ({scratch()})")
            check(accepted(["tiffinfo"], os.path.join(session, "pic.tif")), f"{what}: the picture is whole")


def pipes_no_one_reads():
    """A curve save and a picture save to pipes that no one reads fail at
    once with a message; the engine goes on."""
    with tempfile.TemporaryDirectory() as session:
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
    with tempfile.TemporaryDirectory() as session:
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


appending_at_once()
failed_appends_to_new_files()
saves_of_one_name()
killed_append_and_the_next()
torn_curve_files()
a_stopped_writer()
long_names()
killed_postscript_runs()
killed_image_run()
a_display_file_another_run_replaces()
killed_tiled_saves()
pipes_no_one_reads()
readers_that_go_away()
finish()

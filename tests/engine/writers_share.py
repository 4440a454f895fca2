#!/usr/bin/python3
"""Files of korvexx -nowin that runs share, that have long names, or whose
run is killed while it writes them.

Two engines appending to one curve file, or to one bnd.output, at once
keep every record of both; an append to a new file that fails leaves no
file.  A name as long as the file system takes is
written by every writer that names files.  A batch run that is killed
keeps the pages it drew in a new PostScript display file, and the old file
where there was one; SIGTERM leaves no temporary file behind, and what
SIGKILL left is removed by the next write to the same file.
"""
import os
import re
import resource
import signal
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


def start(session, statements, options=(), name="script.kvx", limit=None):
    """Starts the engine on the statements; with limit, no file it writes
    may grow past limit bytes (as on a full disk)."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return subprocess.Popen([KORVEXX, "-nowin", *options, script(session, statements, name)], cwd=session,
                            env=engine_env(session), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, preexec_fn=limited if limit else None)


def run(session, statements, options=(), limit=None):
    p = start(session, statements, options, limit=limit)
    out, err = p.communicate(timeout=GUARD_SECONDS)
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
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for old in (False, True):
            what = f"-ps killed by {signal.Signals(sig).name}, {'an old file' if old else 'no old file'}"
            with tempfile.TemporaryDirectory() as session:
                target = os.path.join(session, "run0000.ps")
                if old:
                    run(session, PC, ["-ps", "run"])
                    before = read(target)
                    check(pages(before) == 1, f"{what}: the old file has a page")
                os.mkfifo(os.path.join(session, "gate"))
                p = start(session, PACED_RUN, ["-ps", "run"])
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
                if sig == signal.SIGTERM:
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


appending_at_once()
failed_appends_to_new_files()
long_names()
killed_postscript_runs()
killed_image_run()
finish()

#!/usr/bin/python3
"""Writers of korvexx -nowin never destroy a good file and say when they fail.

Each whole-file writer runs against a full disk: a small tmpfs, filled up,
in a mount namespace of the test's own where it may mount one (as root),
else a file-size limit that makes the writes fail the same way.  Each runs
again under a file-size limit with SIGXFSZ left as a shell's `ulimit -f`
leaves it, which must fail the write, not end the engine.  The file it
would replace must come through byte for byte, no temporary file may be
left beside it, and the engine must report the failure once, with its
reason, as an error.  Display files are written whole too: a run whose
display file could not be written ends with status 1.  Saves are killed
with SIGKILL in the middle of writing their new file (at a chosen write,
the test library preloaded into the engine): the file is then the old one,
never a fragment, and the next save replaces it.  The log,
which grows where it is, reports its first failed write once.
movie_generate on a full disk counts only the frames its own run made.
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from append_runs import kill_at
from other_users import BASE
from kept_settings import kept_settings
from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
SAMPLES = os.path.join(os.environ["KVX_BINARY_DIR"], "samples")
MOVIE = os.path.join(os.environ["KVX_SOURCE_DIR"], "bin", "movie_generate")

QUAD = os.path.join(SAMPLES, "quad.brek")
UCD = os.path.join(SAMPLES, "ucd.brek")
FEATURES = os.path.join(SAMPLES, "features.brek")
PC = f'open "{QUAD}"\npc var=rect2d_lin type=zone\nplot pc\n'


def save(kind, name="a", res=None):
    size = f"\nsavewin xres={res},yres={res}" if res else ""
    return f'savewin filename="{name}",type={kind},capture=off{size}\nsavewin\n'


# What a failed write says it met: a full disk, or the file-size limit.
REASON = r"(No space left on device|File too large)"
GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage"]


def unable(name):
    return r"Korvex Error: \(savewin\) -- Unable to save the image to " + re.escape(name) + ": " + REASON + r"\.\n"


# A PostScript display file of nine pages, one per picture.
PAGES = "foutput type=ps,rootname=df\n" + PC + "plot mesh\nrotz 10 8\n"

# name, statements that write the file, the file, whether the writer adds to
# the old contents, the failure's report (told exactly once), the reader
# that accepts the file, whether the failure fails the run (status 1).
WRITERS = [
    ("tif", PC + save("tif"), "a.tif", False, unable("a.tif"), ["tiffinfo"], False),
    ("ppm", PC + save("ppm"), "a.ppm", False, unable("a.ppm"), ["pamfile"], False),
    ("rgb", PC + save("rgb"), "a.rgb", False, unable("a.rgb"), ["identify"], False),
    ("ps", PC + save("ps"), "a.ps", False, unable("a.ps"), GS, False),
    ("vps", PC + save("vps"), "a.ps", False, unable("a.ps"), GS, False),
    ("stl", f'open "{UCD}"\npc var=ucd3d_lin\nplot pc\n' + save("stl"), "a.stl", False,
     unable("a.stl"), ["admesh"], False),
    ("curves", "span 0 1 3000\nsave cur.txt A\n", "cur.txt", True,
     r"Korvex Error: arg-1 `cur\.txt' of function `save' could not be written \(" + REASON
     + r"\); the file is left as it was\n", None, False),
    ("bnd.output", f'open "{QUAD}"\nbnd var=mat2d print=true\nplot bnd\n', "bnd.output", True,
     r'Korvex Error: \(write_bnd_output\) -- Unable to write "bnd\.output" \(' + REASON
     + r"\); it is left as it was\.\n", None, False),
    # The page that failed is told when it is written, not at the close.
    ("display ps", PAGES, "df0000.ps", False,
     r'Korvex Error: \(DFtDraw\) -- Unable to write page [1-9] of the display file "df0000\.ps": ' + REASON
     + r"\.\n", GS, True),
    ("display tif", "foutput type=tif,rootname=im,xres=300,yres=300\n" + PC, "im0000.tif", False,
     r'Korvex Error: \(DFtDraw\) -- Could not write the image "im0000": ' + REASON + r"\.\n", ["tiffinfo"],
     True),
]



def can_mount():
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    d = tempfile.mkdtemp()
    try:
        r = subprocess.run(["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o size=64k tmpfs "$0"', d],
                           capture_output=True, timeout=20)
        return r.returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False
    finally:
        os.rmdir(d)


# KVX_TEST_NO_MOUNT=1 tries the file-size limit where a tmpfs could be had.
TMPFS = can_mount() and not os.environ.get("KVX_TEST_NO_MOUNT")


def engine_env(home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "VEZODURIVA": os.environ["KVX_BINARY_DIR"]}
    env.update(kept_settings())
    return env


# How a limited run fails its writes: "disk", a full disk (a file-size
# limit with SIGXFSZ ignored where no tmpfs can be had); "fsize", a
# file-size limit with SIGXFSZ at its default, as `ulimit -f` leaves it.
HOWS = ("disk", "fsize")


def run(session, statements, limit=None, how="disk", argv=None, room=0, settings=None):
    """Runs the statements (or the program argv) in session; with limit, so
    that writes fail as how says; on a full disk, room bytes are left free;
    with more settings of the environment.  The finished process."""
    if statements is not None:
        with open(os.path.join(session, "script.kvx"), "w") as f:
            f.write("# writers test\n" + statements + "quit\n")
    argv = argv or [KORVEXX, "-nowin", "script.kvx"]
    env = engine_env(session)
    env.update(settings or {})
    if limit is None:
        return subprocess.run(argv, cwd=session, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=300)
    if TMPFS and how == "disk":
        # The session's files go into a tmpfs just large enough, the rest of
        # it is filled, the program runs there, and what it left comes back.
        mount = tempfile.mkdtemp()
        size = sum(os.path.getsize(os.path.join(session, n)) for n in os.listdir(session)) + 256 * 1024
        wrapper = ('mount -t tmpfs -o size="$2" tmpfs "$0" && cp -a "$1"/. "$0" && cd "$0" && '
                   '{ dd if=/dev/zero of=.filler bs=4096 2>/dev/null; true; } && '
                   '{ [ "$3" = 0 ] || truncate -s -"$3" .filler; } && m="$0" s="$1" && shift 3 && '
                   '"$@"; st=$?; rm -f .filler; '
                   'rm -rf "$s"/* "$s"/.[!.]*; cp -a "$m"/. "$s"; exit $st')
        try:
            return subprocess.run(["unshare", "-m", "sh", "-c", wrapper, mount, session, str(size), str(room)]
                                  + argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=300)
        finally:
            os.rmdir(mount)

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if how == "disk" else signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return subprocess.run(argv, cwd=session, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=300, preexec_fn=limited)


def ended_in_order(r):
    """Whether the run ended by itself, not by a signal (the tmpfs wrapper
    gives 128 + the signal's number)."""
    return 0 <= r.returncode < 128


def strays(session, target):
    """Temporary files left beside target."""
    return [n for n in os.listdir(session) if n.startswith("." + target + ".")]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def accepted(reader, path):
    r = subprocess.run(reader + [path], capture_output=True, timeout=120)
    return r.returncode == 0


def good_files(writers, session):
    """The good files of the writers that save the same plot's picture
    under names of their own, written by one engine into session: their
    paths by the writers' names, and what that engine said."""
    saves = {}
    for name, statements, target, appends, _, _, fails_run in writers:
        if (statements.startswith(PC) and statements[len(PC):].startswith("savewin ") and not appends and
                not fails_run and target not in [t for t, _ in saves.values()]):
            saves[name] = (target, statements[len(PC):])
    if len(saves) < 2:
        return {}, None
    r = run(session, PC + "".join(rest for _, rest in saves.values()))
    return {name: os.path.join(session, target) for name, (target, _) in saves.items()}, r


def failed_writes_keep_the_good_file(writers):
    with tempfile.TemporaryDirectory() as shared:
        made, shared_run = good_files(writers, shared)
        for name, statements, target, appends, message, reader, fails_run in writers:
            with tempfile.TemporaryDirectory() as session:
                failed_write_keeps_the_good_file(session, name, statements, target, appends, message, reader,
                                                 fails_run, made.get(name), shared_run)


def failed_write_keeps_the_good_file(session, name, statements, target, appends, message, reader, fails_run,
                                     made=None, made_by=None):
    """The writer run in session: its good file, there already where the
    run made_by made it (made), then its failed writes."""
    path = os.path.join(session, target)
    if made:
        r = made_by
        if os.path.exists(made):
            shutil.copy(made, path)
    else:
        r = run(session, statements)
    check(os.path.exists(path) and not r.stderr.count("Korvex Error") and r.returncode == 0,
          f"{name}: a good file is written ({r.returncode}, {r.stderr})")
    if not os.path.exists(path):
        return
    good = read(path)
    if reader:
        check(accepted(reader, path), f"{name}: its reader accepts the good file")
    size = len(good)
    limit = size * 3 // 2 if appends else size // 2
    if appends:
        # An append goes to the file itself, and the last page of a
        # file has room for a small one even on a full disk: the old
        # file is padded to whole pages, so that any append needs
        # room, and half of what it adds is allowed.
        with open(path, "ab") as f:
            f.write(b"\n" * (-size % resource.getpagesize()))
        good = read(path)
        limit = len(good) + size // 2
    for how in HOWS:
        r = run(session, statements, limit, how)
        what = f"{name}, {how}"
        check(ended_in_order(r), f"{what}: the engine is not ended by a signal ({r.returncode})")
        told = re.findall(message, r.stderr)
        check(len(told) == 1, f"{what}: the failure is reported once, with its reason ({r.stderr!r})")
        check("Internal error" not in r.stderr, f"{what}: no internal error is claimed ({r.stderr!r})")
        if fails_run:
            check(r.returncode == 1, f"{what}: the run ends with status 1 ({r.returncode})")
        check(read(path) == good, f"{what}: the good file survives")
        check(strays(session, target) == [], f"{what}: no temporary is left ({strays(session, target)})")


def a_new_display_file_keeps_its_whole_pages():
    """A new PostScript display file that fails in the middle of the run
    keeps the pages drawn before the one that failed, cut back to the last
    of them and ended with its trailer, and says which page failed."""
    with tempfile.TemporaryDirectory() as session:
        path = os.path.join(session, "df0000.ps")
        r = run(session, PAGES)
        pages = read(path).count(b"%%Page:")
        check(r.returncode == 0 and pages == 9, f"display ps: the whole run draws nine pages ({r.stderr!r})")
        half = len(read(path)) // 2
        for how in HOWS:
            what = f"new display file, {how}"
            if os.path.exists(path):
                os.remove(path)
            r = run(session, PAGES, half, how, room=half)
            m = re.fullmatch(r'Korvex Error: \(DFtDraw\) -- Unable to write page (\d+) of the display file '
                             r'"df0000\.ps": ' + REASON + r"; pages 1 to (\d+) are kept\.\n", r.stderr)
            check(m is not None and int(m.group(3)) == int(m.group(1)) - 1 >= 1,
                  f"{what}: the failed page and the pages kept are told ({r.stderr!r})")
            check(r.returncode == 1, f"{what}: the run ends with status 1 ({r.returncode})")
            if not m or not os.path.exists(path):
                check(False, f"{what}: the file is kept")
                continue
            kept = int(m.group(3))
            data = read(path)
            check(data.count(b"%%Page:") == kept and data.endswith(b"copypage\n%%Trailer\n%%Pages:         "
                                                                   + str(kept).encode() + b"\n"),
                  f"{what}: the file holds the whole pages and its trailer ({data[-60:]!r})")
            check(accepted(GS, path), f"{what}: Ghostscript reads it")
            check(strays(session, "df0000.ps") == [], f"{what}: no temporary is left")


def a_failed_boundary_append_takes_its_segments():
    """The boundary lines of a 2-D boundary plot whose append to bnd.output
    fails (here: on a full device) go nowhere: the next plot, of another
    file, appends its own alone."""
    first = f'open "{QUAD}"\nbnd var=mat2d print=true\nplot bnd\n'
    second = f'clear\nopen "{FEATURES}"\nbnd var=ghost2d_mat print=true\nplot bnd\n'
    with tempfile.TemporaryDirectory() as session:
        path = os.path.join(session, "bnd.output")
        r = run(session, second)
        alone = read(path)
        check(r.returncode == 0 and alone.startswith(b"# Material Number:"),
              f"bnd.output: the second plot alone writes its lines ({r.stderr!r})")
        os.remove(path)
        os.symlink("/dev/full", path)
        r = run(session, first + 'sh "rm bnd.output"\n' + second)
        check(r.stderr == 'Korvex Error: (write_bnd_output) -- Unable to write "bnd.output" (No space left on '
              "device); it is left as it was.\n", f"bnd.output: the failed append is told ({r.stderr!r})")
        check(os.path.exists(path) and read(path) == alone, "bnd.output: the next plot appends its own lines alone")


def killed_save_leaves_a_whole_file():
    """A save killed (SIGKILL) while it writes its new file (at a chosen
    write to it, the test library preloaded into the engine) leaves the
    old file, whole; the next save removes what the kill left and replaces
    the file.  A PPM and a TIFF side by side: one engine makes both old
    pictures, each save is killed in an engine of its own, and one engine
    saves both again."""
    # The picture, its reader, and the write to the new file the kill
    # comes at (a PPM's rows go through a stream, pushed to the file first).
    kinds = (("ppm", "a.ppm", ["pamfile"], 20), ("tif", "a.tif", ["tiffinfo"], 2))
    with tempfile.TemporaryDirectory() as session:
        # The old files: smaller pictures than the new ones.
        run(session, PC + "".join(save(kind, res=100) for kind, _, _, _ in kinds))
        good = {}
        for kind, target, reader, call in kinds:
            path = os.path.join(session, target)
            good[kind] = read(path)
            r = run(session, PC + save(kind, res=200), settings=kill_at(f".{target}.kvx00", call, 100))
            temps = strays(session, target)
            check(r.returncode == -signal.SIGKILL and temps and os.path.getsize(os.path.join(session, temps[0])) > 0,
                  f"{kind}: the kill came while the new file was written ({r.returncode}, {temps})")
            check(read(path) == good[kind] and accepted(reader, path),
                  f"{kind}: killed while writing, the old file is kept")
        r = run(session, PC + "".join(save(kind, res=200) for kind, _, _, _ in kinds))
        for kind, target, reader, call in kinds:
            path = os.path.join(session, target)
            check(r.returncode == 0 and strays(session, target) == [] and read(path) != good[kind] and
                  accepted(reader, path), f"{kind}: the next save replaces it and removes what the kill left "
                  f"({r.stderr!r}, {strays(session, target)})")


def the_log_reports_once():
    for how in HOWS:
        with tempfile.TemporaryDirectory() as session:
            r = run(session, "echo hello\n" * 200, 2048, how)
            check(ended_in_order(r), f"log, {how}: the engine is not ended by a signal ({r.returncode})")
            told = re.findall(r'Korvex Error: Unable to write the log file "%korvex\.log"', r.stderr)
            check(len(told) == 1, f"log, {how}: its failed write is told once ({r.stderr!r})")


def movie_counts_only_its_own_frames():
    """Frames left by an earlier run are not counted as made: on a full
    disk, where no frame can be written, the script fails and the old frames
    stay as they were."""
    frames = ("film0000.tif", "film0001.tif")
    movie = [MOVIE, "film", "tiff", "600", "600", KORVEXX]
    with tempfile.TemporaryDirectory() as session:
        with open(os.path.join(session, "film.korvexx.params"), "w") as f:
            f.write(f'winset 1;open "{QUAD}";cd "/";\naddframe "{QUAD}"\n'
                    "pc var=rect2d_lin type=zone\nplot pc\nnextframe\nquit\n")
        r = run(session, None, argv=movie)
        check(r.returncode == 0 and "movie_generate: 2 images written" in r.stderr,
              f"movie: a first run makes both frames ({r.stderr})")
        if not all(os.path.exists(os.path.join(session, f)) for f in frames):
            return
        old = {f: read(os.path.join(session, f)) for f in frames}
        smallest = min(len(b) for b in old.values())
        # Room for the command file and the logs, none for a frame.
        r = run(session, None, smallest // 2, argv=movie, room=16 * 1024)
        check(r.returncode != 0, f"movie: no frame made fails the script ({r.returncode}, {r.stderr})")
        check("movie_generate: 0 of 2 images written" in r.stderr, f"movie: it says none was made ({r.stderr})")
        for f in frames:
            check(read(os.path.join(session, f)) == old[f], f"movie: the earlier {f} is left as it was")


def refused_resolution_says_why():
    with tempfile.TemporaryDirectory() as session:
        with open(os.path.join(session, "script.kvx"), "w") as f:
            f.write("# writers test\nquit\n")
        r = subprocess.run([KORVEXX, "-nowin", "-tif", "big", "-res", "50000", "script.kvx"], cwd=session,
                           env=engine_env(session), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=300)
        check(r.returncode == 1, f"-res 50000: the engine ends with status 1 ({r.returncode})")
        check(re.fullmatch(r"Korvex Error: \(ParseArgs\) -- A display file picture of 50000 x 50000 pixels is "
                           r"refused: off-screen pictures are at most \d+ x \d+ pixels\.\n", r.stderr) is not None,
              f"-res 50000: the refusal names the limit, and nothing else is said ({r.stderr!r})")
        r = run(session, "foutput type=tif,rootname=big,xres=50000\n")
        check(re.fullmatch(r"Korvex Error: \(DFtCreate\) -- A display file picture of 50000 x 500 pixels is "
                           r"refused: off-screen pictures are at most \d+ x \d+ pixels\.\n", r.stderr) is not None,
              f"foutput xres=50000: the refusal names the limit ({r.stderr!r})")


# The test runs as four of the suite (its argument names one): the writers
# of images, and of PostScript and STL; the appending writers and the
# display files; the rest.
GROUPS = {
    "images": (lambda: failed_writes_keep_the_good_file(WRITERS[:3]),),
    "documents": (lambda: failed_writes_keep_the_good_file(WRITERS[3:6]),),
    "appends_and_displays": (lambda: failed_writes_keep_the_good_file(WRITERS[6:]),),
    "others": (a_new_display_file_keeps_its_whole_pages, a_failed_boundary_append_takes_its_segments,
               killed_save_leaves_a_whole_file, the_log_reports_once, movie_counts_only_its_own_frames,
               refused_resolution_says_why),
}

try:
    for group in sys.argv[1:] or list(GROUPS):
        for test in GROUPS[group]:
            test()
finally:
    shutil.rmtree(BASE, ignore_errors=True)
print(f"full disk by {'a tmpfs' if TMPFS else 'a file-size limit'}")
finish()

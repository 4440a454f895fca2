#!/usr/bin/python3
"""Writers of korvexx -nowin never destroy a good file and say when they fail.

Each whole-file writer runs against a full disk: a small tmpfs, filled up,
in a mount namespace of the test's own where it may mount one (as root),
else a file-size limit that makes the writes fail the same way.  The file
it would replace must come through byte for byte, no temporary file may be
left beside it, and the engine must report the failure as an error.  Large
saves are killed with SIGKILL in the middle of writing: the file is then
the old one or a whole new one that its reader accepts, never a fragment.
The files that grow where they are (PostScript display files, the log)
report their first failed write once, with the file's name.
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time

from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
SAMPLES = os.path.join(os.environ["KVX_BINARY_DIR"], "samples")

QUAD = os.path.join(SAMPLES, "quad.brek")
UCD = os.path.join(SAMPLES, "ucd.brek")
PC = f'open "{QUAD}"\npc var=rect2d_lin type=zone\nplot pc\n'


def save(kind, name="a", res=None):
    size = f"\nsavewin xres={res},yres={res}" if res else ""
    return f'savewin filename="{name}",type={kind},capture=off{size}\nsavewin\n'


def unable(name):
    return r"Korvex Error: \(savewin\) -- Unable to save the image to " + re.escape(name) + r"\.\n"


# name, statements that write the file, the file, whether the writer adds to
# the old contents, the failure's report, the reader that accepts the file.
WRITERS = [
    ("tif", PC + save("tif"), "a.tif", False, unable("a.tif"), ["tiffinfo"]),
    ("ppm", PC + save("ppm"), "a.ppm", False, unable("a.ppm"), ["pamfile"]),
    ("rgb", PC + save("rgb"), "a.rgb", False, unable("a.rgb"), ["identify"]),
    ("ps", PC + save("ps"), "a.ps", False, unable("a.ps"),
     ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage"]),
    ("vps", PC + save("vps"), "a.ps", False, unable("a.ps"),
     ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage"]),
    ("stl", f'open "{UCD}"\npc var=ucd3d_lin\nplot pc\n' + save("stl"), "a.stl", False,
     unable("a.stl"), ["admesh"]),
    ("curves", "span 0 1 3000\nsave cur.txt A\n", "cur.txt", True,
     r"Korvex Error: arg-1 `cur\.txt' of function `save' (cannot be opened for writing|could not be written)",
     None),
    ("bnd.output", f'open "{QUAD}"\nbnd var=mat2d print=true\nplot bnd\n', "bnd.output", True,
     r'Korvex Error: \(write_bnd_output\) -- Unable to write "bnd\.output"', None),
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
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def run(session, statements, limit=None):
    """Runs the statements in session; with limit, on a full disk.  Its
    standard error."""
    with open(os.path.join(session, "script.kvx"), "w") as f:
        f.write("# writers test\n" + statements + "quit\n")
    env = engine_env(session)
    if limit is None:
        r = subprocess.run([KORVEXX, "-nowin", "script.kvx"], cwd=session, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        return r.stderr
    if TMPFS:
        # The session's files go into a tmpfs just large enough, the rest of
        # it is filled, the engine runs there, and what it left comes back.
        mount = tempfile.mkdtemp()
        size = sum(os.path.getsize(os.path.join(session, n)) for n in os.listdir(session)) + 256 * 1024
        wrapper = ('mount -t tmpfs -o size="$3" tmpfs "$0" && cp -a "$1"/. "$0" && cd "$0" && '
                   '{ dd if=/dev/zero of=.filler bs=4096 2>/dev/null; true; } && '
                   '"$2" -nowin script.kvx; st=$?; rm -f .filler; '
                   'rm -rf "$1"/* "$1"/.[!.]*; cp -a "$0"/. "$1"; exit $st')
        try:
            r = subprocess.run(["unshare", "-m", "sh", "-c", wrapper, mount, session, KORVEXX, str(size)],
                               env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        finally:
            os.rmdir(mount)
        return r.stderr

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    r = subprocess.run([KORVEXX, "-nowin", "script.kvx"], cwd=session, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=300, preexec_fn=limited)
    return r.stderr


def strays(session, target):
    """Temporary files left beside target."""
    return [n for n in os.listdir(session) if n.startswith("." + target + ".")]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def accepted(reader, path):
    r = subprocess.run(reader + [path], capture_output=True, timeout=120)
    return r.returncode == 0


def full_disk_keeps_the_good_file():
    for name, statements, target, appends, message, reader in WRITERS:
        with tempfile.TemporaryDirectory() as session:
            err = run(session, statements)
            path = os.path.join(session, target)
            check(os.path.exists(path) and not err.count("Korvex Error"), f"{name}: a good file is written ({err})")
            if not os.path.exists(path):
                continue
            good = read(path)
            if reader:
                check(accepted(reader, path), f"{name}: its reader accepts the good file")
            size = len(good)
            limit = size * 3 // 2 if appends else size // 2
            err = run(session, statements, limit)
            check(re.search(message, err) is not None, f"{name}: the failure is reported ({err!r})")
            check(read(path) == good, f"{name}: the good file survives a full disk")
            check(strays(session, target) == [], f"{name}: no temporary is left ({strays(session, target)})")


def killed_save_leaves_a_whole_file():
    for kind, target, reader in (("ppm", "a.ppm", ["pamfile"]), ("tif", "a.tif", ["tiffinfo"])):
        with tempfile.TemporaryDirectory() as session:
            run(session, PC + save(kind, res=100))
            path = os.path.join(session, target)
            good = read(path)
            with open(os.path.join(session, "script.kvx"), "w") as f:
                f.write("# writers test\n" + PC + save(kind, res=4096) + "quit\n")
            p = subprocess.Popen([KORVEXX, "-nowin", "script.kvx"], cwd=session, env=engine_env(session),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and p.poll() is None:
                temps = strays(session, target)
                try:
                    if temps and os.path.getsize(os.path.join(session, temps[0])) > 0:
                        break
                except OSError:
                    pass
                time.sleep(0.001)
            p.send_signal(signal.SIGKILL)
            p.wait(timeout=60)
            # The engine may finish its save between the look and the kill
            # on a busy machine: a temporary still there is what shows that
            # the kill came in the middle of writing.
            mid_write = bool(strays(session, target))
            when = "while writing" if mid_write else "after the save"
            now = read(path)
            whole = now == good or accepted(reader, path)
            check(whole, f"{kind}: killed {when}, the file is whole")
            if mid_write:
                check(now == good, f"{kind}: killed {when}, the old file is kept")
            print(f"{kind}: killed {when}")


def growing_files_report_once():
    with tempfile.TemporaryDirectory() as session:
        statements = "foutput type=ps,rootname=df\n" + PC + "plot mesh\n" * 30
        err = run(session, statements)
        check("Korvex Error" not in err, f"display file: written whole without a full disk ({err})")
        size = os.path.getsize(os.path.join(session, "df0000.ps"))
        err = run(session, statements, size // 3)
        told = re.findall(r'Korvex Error: \(DFt(Draw|Close)\) -- Unable to write the display file "df0000\.ps"\.',
                          err)
        check(len(told) == 1, f"display file: its failed write is told once ({err!r})")
    with tempfile.TemporaryDirectory() as session:
        err = run(session, "echo hello\n" * 200, 2048)
        told = re.findall(r'Korvex Error: Unable to write the log file "%korvex\.log"', err)
        check(len(told) == 1, f"log: its failed write is told once ({err!r})")


full_disk_keeps_the_good_file()
killed_save_leaves_a_whole_file()
growing_files_report_once()
print(f"full disk by {'a tmpfs' if TMPFS else 'a file-size limit'}")
finish()

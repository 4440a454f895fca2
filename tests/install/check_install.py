#!/usr/bin/python3
"""Installs the build tree into a temporary prefix and checks what an
installed copy gives a user: every file of the installation directory, and
the installed engine finding its colour names with and without VEZODURIVA
(and failing as it must for an engine outside any installation), and the
sample database written into a directory that is not there yet.

usage: check_install.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED: " + what, flush=True)


def engine(korvexx, work, script, vezoduriva):
    env = {"PATH": "/usr/bin:/bin", "HOME": work}
    if vezoduriva is not None:
        env["VEZODURIVA"] = vezoduriva
    return subprocess.run([korvexx, "-nowin"], input=script, cwd=work, env=env,
                          capture_output=True, text=True, timeout=60)


def main(build):
    top = tempfile.mkdtemp(prefix="kvx_install_")
    try:
        prefix = os.path.join(top, "korvex")
        r = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                           capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, "cmake --install: " + r.stdout + r.stderr)
        for name in ("bin/korvexx", "bin/korvex", "bin/movie_generate"):
            path = os.path.join(prefix, name)
            check(os.path.isfile(path) and os.access(path, os.X_OK), name + " is an executable")
        for name in ("aliases/init", "rgb.txt", "REL_NOTES", "MPEGTIPS", "COPYRIGHT",
                     "help/file/file_menu.help"):
            check(os.path.isfile(os.path.join(prefix, name)), name + " is installed")
        # The file itself: no link to a system file that may change or go.
        check(not os.path.islink(os.path.join(prefix, "rgb.txt")), "rgb.txt is a file of its own, not a link")
        with open(os.path.join(prefix, "rgb.txt")) as f:
            check(any(line.split()[3:] == ["orange"] for line in f if not line.startswith("!")),
                  "rgb.txt names orange")
        for table in ("sea", "earth", "gray"):
            path = os.path.join(prefix, "colortables", table)
            check(os.path.isfile(path) and os.path.getsize(path) == 768, table + " is a colour table")

        work = os.path.join(top, "work")
        os.mkdir(work)
        korvexx = os.path.join(prefix, "bin", "korvexx")
        for vezoduriva in (prefix, None):
            r = engine(korvexx, work, "colordef 5 orange\nsource init\n", vezoduriva)
            check(r.returncode == 0 and r.stderr == "",
                  "colordef with VEZODURIVA %s: %s" % ("set" if vezoduriva else "unset", r.stderr))

        # The sample database goes into a directory that does not exist yet.
        samples = os.path.join(top, "new", "data")
        r = subprocess.run([os.path.join(build, "bin", "kvx_make_samples"), samples],
                           capture_output=True, text=True, timeout=120)
        check(r.returncode == 0 and os.path.isfile(os.path.join(samples, "quad.brek")),
              "kvx_make_samples makes its directory: " + r.stderr)

        # Moved out of its installation, the engine says what is missing.
        bare = os.path.join(top, "bare", "bin")
        os.makedirs(bare)
        shutil.copy(korvexx, bare)
        r = engine(os.path.join(bare, "korvexx"), work, "colordef 5 orange\n", None)
        check(r.stderr.startswith("Korvex Error: You should set the VEZODURIVA environmental variable."),
              "an engine outside an installation: " + r.stderr)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("%d passed, %d failed" % (1 if not FAILURES else 0, 1 if FAILURES else 0))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

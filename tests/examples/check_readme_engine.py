#!/usr/bin/python3
"""What the README's "Running the engine" says, run as it says: arguments
that name no file, the exit statuses of options without a usable value,
the names of display files, and picks with and without windows.

usage: check_readme_engine.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from readme_example import FAILURES, check, engine


def main(build):
    korvexx = os.path.join(build, "bin", "korvexx")
    with tempfile.TemporaryDirectory(prefix="kvx_readme_") as work:
        shutil.copy(os.path.join(build, "samples", "quad.brek"), work)

        # An argument that names no file is taken for a script: said, and
        # the engine goes on to its input and ends with status 0.
        for word in ("-bogus", "nosuch.brek"):
            r = engine(korvexx, work, [word], 'echo "went on"\n')
            check(r.returncode == 0, "%s: status %d" % (word, r.returncode))
            check(r.stderr == 'Korvex Error: Couldn\'t find file "%s" for sourcing.\n' % word,
                  "%s: %r" % (word, r.stderr))
            check("went on" in r.stdout, "%s: %r" % (word, r.stdout))
        # An option without a value it can use ends it with status 1.
        for words in (["-s"], ["-res", "big"], ["-ps"]):
            r = engine(korvexx, work, words, "")
            check(r.returncode == 1, "%s: status %d" % (" ".join(words), r.returncode))

        # Display files: one PostScript file of pages, an image per picture.
        two = "open quad.brek\npc var=rect2d_lin\nplot pc\nnewplot\nmesh var=rect2d\nplot mesh\n"
        for args, script, names in ((["-ps", "run"], two, ["run0000.ps"]),
                                    ([], "foutput type=ps rootname=page\n" + two, ["page0000.ps"]),
                                    (["-tif", "pic"], two, ["pic0000.tif", "pic0001.tif"])):
            before = set(os.listdir(work))
            r = engine(korvexx, work, args, script)
            made = sorted(set(os.listdir(work)) - before)
            check(r.returncode == 0 and made == names, "%s: wrote %s, want %s" % (args or script, made, names))
        pages = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage",
                                os.path.join(work, "run0000.ps")], capture_output=True, text=True)
        check(pages.returncode == 0, "Ghostscript on run0000.ps: " + pages.stderr)
        with open(os.path.join(work, "run0000.ps"), "rb") as f:
            check(f.read().count(b"%%Page: ") == 2, "run0000.ps does not hold two pages")

        # Picks: in 2-D at world coordinates without windows, as the README
        # shows the line; in 3-D not without a window.
        r = engine(korvexx, work, [], "open quad.brek\npc var=rect2d_lin\nplot pc\npick var=rect2d_lin\n"
                                      "pickpt 1 1.5 0.25\n")
        check("A: rect2d_lin from quad.brek at (1.500000,0.250000) (7,0) = 4.375" in r.stdout, r.stdout + r.stderr)
        r = engine(korvexx, work, [], "open quad.brek\npc var=rect3d_lin\nplot pc\npick var=rect3d_lin\n"
                                      "pickpt 1 0.5 0.5\n")
        check(r.stderr == "Korvex Error: (Do3dQuery) - The picked point doesn't contain a surface.\n",
              "a 3-D pick without windows: %r" % r.stderr)
        check(not re.search(r"\bA: ", r.stdout), "a 3-D pick without windows picked: " + r.stdout)
        # With a window (the test's X server) the same pick finds the block.
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "DISPLAY": os.environ.get("DISPLAY", ""),
               "VEZODURIVA": build}
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        r = subprocess.run([korvexx], input="open quad.brek\npc var=rect3d_lin\nplot pc\npick var=rect3d_lin\n"
                           "pickpt 1 0.5 0.5\nend\n", cwd=work, env=env, capture_output=True, text=True, timeout=300)
        check(re.search(r"\bA: rect3d_lin from quad.brek at \([^)]*\) \(\d+,\d+,\d+\) = ", r.stdout) is not None,
              "a 3-D pick in a window: %s %s" % (r.stdout, r.stderr))


if __name__ == "__main__":
    main(sys.argv[1])
    print("%d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)

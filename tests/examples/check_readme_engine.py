#!/usr/bin/python3
"""What the README's "Running the engine" says, run as it says: arguments
that name no file, the exit statuses of options without a usable value,
the names of display files and the commands that write a picture, picks
with and without windows, the forms of aslice and where a flat one lies,
file names that begin with a digit, and that point meshes cannot be
picked.

usage: check_readme_engine.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from readme_example import FAILURES, check, engine, picture


def main(build):
    korvexx = os.path.join(build, "bin", "korvexx")
    with tempfile.TemporaryDirectory(prefix="kvx_readme_") as work:
        for sample in ("quad.brek", "ucd.brek", "point.brek"):
            shutil.copy(os.path.join(build, "samples", sample), work)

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
        # rotx, roty and rotz are view commands: a picture before each, and
        # one at the end; there is no command rotate.
        before = set(os.listdir(work))
        r = engine(korvexx, work, ["-tif", "rot"], "open ucd.brek\npc var=ucd3d_dist\nplot pc\n"
                                                   "rotx 30\nroty 20\nrotz 10\nrotate 30\n")
        made = sorted(set(os.listdir(work)) - before)
        check(made == ["rot%04d.tif" % k for k in range(4)], "rotations wrote %s" % made)
        check(r.stderr == "Korvex Error: invalid statement\n", "rotate: %r" % r.stderr)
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
        # The forms of aslice that work: flat (rank 2) or left in 3-D; the
        # others refused with the messages the README quotes; the example
        # those messages give works.
        def sliced(args, after="pc var=s\nplot pc\nshow view\n"):
            return engine(korvexx, work, [], "open ucd.brek\ndefvar s aslice(ucd3d_dist, %s)\n%s" % (args, after))
        for args, rank in (("0.5,0.5,0.5, 1,0,0, 0,0,1", 2), ("0.5,0.5,0.5, 1,0,0, 0,0,1, 2", 2),
                           ("0.5,0.5,0.5, 1,0,0, 0,0,1, 3", 3), ("0.5,0.5,0.5, 1,0,0, 3", 3),
                           ("0.5 0.5 0.5, 1 0 0, 0 0 1", 2)):
            r = sliced(args)
            check(r.stderr == "" and "Rank = %d\n" % rank in r.stdout, "aslice(v, %s): %s%s" % (args, r.stdout, r.stderr))
        for args, start in (("0.5,0.5,0.5, 1,0,0, 2", "You indicated you want to map the slice to 2D"),
                            ("0.5,0.5,0.5, 1,0,0", "You didn't provide enough arguments."),
                            ("0.5,0.5,0.5, 1,0,0, 0,0", "You didn't provide enough arguments.")):
            r = sliced(args, "")
            check(r.stderr.startswith("Korvex Error: " + start), "aslice(v, %s): %r" % (args, r.stderr))
        r = engine(korvexx, work, [], 'open ucd.brek\ndefvar "d010" aslice("ucd3d_dist",0.5 0.5 0.5,1. 0. 0.,0. 0. 1., 2);\n'
                                      "minmax d010\n")
        check(r.stderr == "" and "d010 -- Min = " in r.stdout, "the messages' example: %s%s" % (r.stdout, r.stderr))
        # Fewer than six numbers: the argument count's own message, the
        # variable counted.
        for args, got in (("0.5,0.5,0.5, 1,0", 6), ("0.5", 2)):
            r = sliced(args, "")
            check(r.stderr.startswith("Korvex Error: not enough positional arguments for function `aslice', "
                                      "expected 7, got %d\n" % got), "aslice(v, %s): %r" % (args, r.stderr))
        # Flat in 2-D: O at (0, 0), y along U, x along U x N.  A pick of
        # x + 2y + 3z (zone centres at 0.125 + 0.25 k) at 2-D points finds
        # the zone of the 3-D point the README gives each.
        flat = "open quad.brek\ndefvar s aslice(rect3d_lin, 0.6,0.6,0.6, 1,0,0, 0,0,1)\npc var=s\nplot pc\npick var=s\n"
        for (x, y), world in (((0.3, 0.1), (0.6, 0.9, 0.7)), ((-0.3, 0.1), (0.6, 0.3, 0.7)),
                              ((0.1, 0.3), (0.6, 0.7, 0.9))):
            centre = [0.125 + 0.25 * int(c / 0.25) for c in world]
            value = centre[0] + 2 * centre[1] + 3 * centre[2]
            r = engine(korvexx, work, [], flat + "pickpt 1 %g %g\n" % (x, y))
            check("A: rect3d_lin from quad.brek at (%f,%f) = %g\n" % (x, y, value) in r.stdout,
                  "the flat slice at (%g, %g): want %g: %s%s" % (x, y, value, r.stdout, r.stderr))

        # A file name that begins with a digit is read as a number unless
        # it is quoted.
        shutil.copy(os.path.join(work, "quad.brek"), os.path.join(work, "2d.brek"))
        shutil.copy(os.path.join(work, "quad.brek"), os.path.join(work, "25.brek"))
        r = engine(korvexx, work, [], "open 2d.brek\n")
        check(r.stderr == "Korvex Error: malformed numeric constant: no digits in exponent\n"
                          "Korvex Error: end of statement expected.  Symbol 46 found instead.\n", "open 2d.brek: %r" % r.stderr)
        r = engine(korvexx, work, [], "open 25.brek\n")
        check(r.stderr == "Korvex Error: too many positional arguments for function `open', expected 1, got 2\n",
              "open 25.brek: %r" % r.stderr)
        r = engine(korvexx, work, [], 'open "2d.brek"\npc var=rect2d_lin\nplot pc\nminmax rect2d_lin\n')
        check(r.stderr == "" and "Current DB is: 2d.brek" in r.stdout and "rect2d_lin -- Min = " in r.stdout,
              'open "2d.brek": %s%s' % (r.stdout, r.stderr))

        # Point meshes cannot be picked: in 2-D no zone holds the point,
        # even on a point itself.
        r = engine(korvexx, work, [], "open point.brek\npc var=pts2d_lin\nplot pc\npick var=pts2d_lin\npickpt 1 2 4\n")
        check("A: (2.000000, 4.000000) is not in a zone." in r.stdout, "a 2-D pick of points: %s%s" % (r.stdout, r.stderr))

        # With a window (the test's X server) the same pick finds the block;
        # and in the same session, a 3-D pick on a drawn point of a point
        # mesh (found in the saved window, right of the legend) is refused.
        # The engine is told where the point lies once its picture is saved.
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "DISPLAY": os.environ.get("DISPLAY", ""),
               "VEZODURIVA": build, "LP_NUM_THREADS": "0"}
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("MESA_SHADER_CACHE")})
        session = subprocess.Popen([korvexx], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   cwd=work, env=env, text=True)
        session.stdin.write("open quad.brek\npc var=rect3d_lin\nplot pc\npick var=rect3d_lin\npickpt 1 0.5 0.5\n"
                            "clear\nopen point.brek\npc var=pts_dist\nplot pc\n"
                            "savewin filename=points type=ppm\nsavewin\necho \"saved\"\n")
        session.stdin.flush()
        said = ""
        for line in session.stdout:
            said += line
            if line.rstrip("\n").endswith("saved") and "Saved image" not in line:
                break
        found = None
        if check(os.path.isfile(os.path.join(work, "points.ppm")), "points.ppm was not written: %s" % said):
            image = picture(os.path.join(work, "points.ppm")).astype(int)
            h, w, _ = image.shape
            coloured = (image.max(axis=2) - image.min(axis=2)) > 60
            inner = (coloured[1:-1, 1:-1] & coloured[:-2, 1:-1] & coloured[2:, 1:-1] & coloured[1:-1, :-2] &
                     coloured[1:-1, 2:])
            ys, xs = inner[:, w // 3:].nonzero()
            if check(len(xs) > 0, "no point drawn in points.ppm"):
                x, y = xs[0] + w // 3 + 1, ys[0] + 1
                found = (x + 0.5) / w, 1 - (y + 0.5) / h
        if found:
            session.stdin.write("pick var=pts_dist\npickpt 1 %f %f\n" % found)
        out, err = session.communicate("end\n", timeout=300)
        said += out
        check(re.search(r"\bA: rect3d_lin from quad.brek at \([^)]*\) \(\d+,\d+,\d+\) = ", said) is not None,
              "a 3-D pick in a window: %s %s" % (said, err))
        if found:
            check(err == "Korvex Error: Pick failed.  You cannot do 3D pick on a point mesh.\n",
                  "a 3-D pick of a point: %r" % err)

        # The typed line-out, run as the README's block gives it: the curve
        # is saved with the values of the variable along the line.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")) as f:
            readme = f.read()
        block = readme.split("A line-out can be typed too:", 1)[1].split("\n\n", 2)[1]
        lines = [l.strip() for l in block.splitlines()]
        check(lines[0] == "open quad.brek" and lines[-1].startswith("save "), "the README's line-out block: %r" % lines)
        r = engine(korvexx, work, [], "\n".join(lines) + "\n")
        saved = os.path.join(work, lines[-1].split()[1])
        points = open(saved).read().split("\n") if os.path.exists(saved) else []
        check(r.stderr == "" and points[:1] == ["# rect2d_lin"] and len(points) > 3,
              "the typed line-out: %r %r" % (r.stderr, points[:3]))

        # savewin with options saves nothing; the bare savewin saves.
        before = set(os.listdir(work))
        r = engine(korvexx, work, [], "open quad.brek\npc var=rect2d_lin\nplot pc\nsavewin filename=two type=ppm\n")
        check(set(os.listdir(work)) == before and "Saved image" not in r.stdout, "savewin with options saved")
        r = engine(korvexx, work, [], "open quad.brek\npc var=rect2d_lin\nplot pc\nsavewin filename=two type=ppm\n"
                                       "savewin\n")
        check(os.path.exists(os.path.join(work, "two.ppm")), "the bare savewin saved nothing: %s" % r.stderr)

        # open keeps the window's plots: made again, they read the new file.
        r = engine(korvexx, work, [], "open quad.brek\npc var=rect2d_lin\nplot pc\nopen ucd.brek\nreplot pc\n"
                                       "clear\npc var=ucd3d_dist\nplot pc\n")
        check(r.stderr == "Korvex Error: (MWD_CheckTypes) Invalid variable rect2d_lin.\n",
              "open keeping the plots: %r" % r.stderr)

        # The iso options the README lists are taken and shown.
        r = engine(korvexx, work, [], "open quad.brek\niso var=rect2d_lin nlevels=4 min=0 max=off scale=linear "
                                       "lc=red legend=off\niso level={1 2.5 4}\nshow iso\niso pct={10 50 90}\n")
        check(r.stderr == "" and "Lev[1]=\t2.500000" in r.stdout, "iso's options: %r %r" % (r.stderr, r.stdout[-300:]))


if __name__ == "__main__":
    main(sys.argv[1])
    print("%d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)

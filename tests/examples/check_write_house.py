#!/usr/bin/python3
"""The README's example of writing a 3-D unstructured mesh, as a user
follows it, and what the same section says about looking at it.

usage: check_write_house.py SOURCE_DIR BUILD_DIR [EXTRA_FLAGS]

Builds examples/write_house.cpp with the README's command against
BUILD_DIR (EXTRA_FLAGS are added, for the sanitizer build), runs it in a
fresh directory, reads its values back through the engine (minmax), and
draws them with examples/house.kvx: the pseudocolor picture shows the
lit temperature and the material picture both materials.  Then the
installation's sea palette, given to `ct` by its full path, colours a
plot, and `help` and `help all` answer at the prompt.
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

from readme_example import FAILURES, build_and_run, check, draw, engine, picture

NX = 4  # the cubes of the house


def minmax(text, name, kind):
    """(min, max) of a variable from the engine's minmax line."""
    m = re.search(r"%s -- Min = (\S+) \(%s \d+\)\s+Max = (\S+) \(%s \d+\)" % (name, kind, kind), text)
    if not check(m is not None, "no minmax of %s in %s" % (name, text)):
        return None
    return float(m.group(1)), float(m.group(2))


def colours(img):
    """The distinct colours of a picture, as a set of (r, g, b)."""
    return set(map(tuple, np.unique(img.reshape(-1, 3), axis=0)))


def main(source, build, extra):
    korvexx = os.path.join(build, "bin", "korvexx")
    with tempfile.TemporaryDirectory(prefix="kvx_house_") as work:
        if not build_and_run(source, build, work, "write_house", extra):
            return

        # The node variable 20 + 10 x - 8 z at the corners of the cubes, the
        # apexes of the pyramids and the foot of the ramp.
        r = engine(korvexx, work, [], "open house.brek\nminmax temperature\nminmax volume\n")
        check(r.stderr == "", "minmax: " + r.stderr)
        nodes = [(i, j, k) for k in (0, 1) for j in (0, 1) for i in range(NX + 1)]
        nodes += [(i + 0.5, 0.5, 1.5) for i in range(NX)]
        nodes += [(NX + 1, 0, 0), (NX + 1, 1, 0)]
        t = [20 + 10 * x - 8 * z for x, _, z in nodes]
        got = minmax(r.stdout, "temperature", "node")
        if got:
            check(abs(got[0] - min(t)) < 1e-4 and abs(got[1] - max(t)) < 1e-4,
                  "temperature from %s to %s, want %g to %g" % (got[0], got[1], min(t), max(t)))
        # Cubes of 1, pyramids of 1/6, tetrahedra of 1/12, the ramp of 1/2.
        got = minmax(r.stdout, "volume", "zone")
        if got:
            check(abs(got[0] - 1 / 12) < 1e-6 and abs(got[1] - 1) < 1e-6, "volume from %s to %s" % got)

        # The outer faces the engine makes from the zone list close the
        # house, every one turned outwards, around the volume of its zones:
        # so each zone's nodes, the ramp's (a prism) too, run in the order
        # the engine expects.  admesh reads the faces back from an STL file.
        r = engine(korvexx, work, [], "open house.brek\npc var=temperature\nplot pc\n"
                   "savewin filename=house type=stl\nsavewin\n")
        check(r.stderr == "", "the STL file: " + r.stderr)
        stl = os.path.join(work, "house.stl")
        if check(os.path.isfile(stl), "house.stl was not written"):
            report = subprocess.run(["admesh", stl], capture_output=True, text=True).stdout
            # "Name : original final" rows, some two to a line.
            stats = dict(re.findall(r"([A-Za-z][A-Za-z ]*?)\s*:\s*(-?[0-9.]+)", report))
            for name in ("Total disconnected facets", "Facets reversed", "Backwards edges", "Normals fixed"):
                check(stats.get(name) == "0", "admesh: %s %s\n%s" % (name, stats.get(name), report))
            check(stats.get("Number of parts") == "1", "admesh: %s parts" % stats.get("Number of parts"))
            volume = NX + NX / 6 + (NX - 1) / 12 + 1 / 2
            check(abs(float(stats.get("Volume", "nan")) - volume) < 1e-4,
                  "admesh: a volume of %s, want %g" % (stats.get("Volume"), volume))

        # The README's script draws the lit temperature and the materials.
        pictures = draw(korvexx, source, work, "house.kvx", ("house.tif", "house_mat.tif"))
        if not pictures:
            return
        house, mat = pictures[0], pictures[1].astype(int)
        check(len(colours(house)) >= 50, "the pseudocolor picture shows %d colours" % len(colours(house)))
        # The walls in red, the roof in green, each a large part of the
        # picture, lit.
        r_, g_, b_ = mat[..., 0], mat[..., 1], mat[..., 2]
        wall = np.sum((r_ > 60) & (r_ > 2 * g_) & (r_ > 2 * b_))
        roof = np.sum((g_ > 40) & (g_ > 2 * r_) & (g_ > 2 * b_))
        check(wall > 0.03 * r_.size and roof > 0.03 * r_.size,
              "the material picture: %d wall and %d roof pixels of %d" % (wall, roof, r_.size))

        # The installation's palette, by its full path: the legend holds
        # its colours.
        sea = os.path.join(build, "colortables", "sea")
        with open(sea, "rb") as f:
            table = np.frombuffer(f.read()[-768:], dtype=np.uint8).reshape(-1, 3)
        # Quoted: the build's folder may hold parts that read as numbers.
        quoted = '"%s"' % sea.replace("\\", "\\\\").replace('"', '\\"')
        r = engine(korvexx, work, [], "open house.brek\nct %s\npc var=volume type=zone\nplot pc\n"
                   "savewin filename=sea type=tif\nsavewin\n" % quoted)
        check(r.stderr == "" and "Error" not in r.stdout, "ct with the palette's path: " + r.stdout + r.stderr)
        if check(os.path.isfile(os.path.join(work, "sea.tif")), "sea.tif was not written"):
            shown = colours(picture(os.path.join(work, "sea.tif"))) & set(map(tuple, table))
            check(len(shown) >= 100, "the picture shows %d of the palette's colours" % len(shown))

        # The command reference at the prompt.
        r = engine(korvexx, work, [], "help\n")
        check("help all" in r.stdout and "help TOPIC" in r.stdout, "help: " + r.stdout[:400])
        r = engine(korvexx, work, [], "help all\n")
        for command in ("ct NAME", "smat ", "pc "):
            check("Command: " + command in r.stdout, "help all lacks %r" % command)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    print("%d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)

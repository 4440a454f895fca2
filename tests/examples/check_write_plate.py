#!/usr/bin/python3
"""The README's example of writing one's own data, as a user follows it.

usage: check_write_plate.py SOURCE_DIR BUILD_DIR [EXTRA_FLAGS]

Takes the build command from the README's "Writing your own data" section
and runs it against BUILD_DIR (EXTRA_FLAGS are added, for the sanitizer
build), runs the program in a fresh directory, reads its values back
through the engine (minmax), and draws them with examples/plate.kvx: the
two TIFF pictures are read back with ImageMagick and numpy.
"""
import math
import os
import re
import sys
import tempfile

import numpy as np

from readme_example import FAILURES, build_and_run, check, draw, engine


def main(source, build, extra):
    korvexx = os.path.join(build, "bin", "korvexx")
    with tempfile.TemporaryDirectory(prefix="kvx_plate_") as work:
        # The README's command, with its build tree and its output here.
        if not build_and_run(source, build, work, "write_plate", extra):
            return

        # The values, as the engine reads them back.
        zx, zy = 8, 4
        t = [300 + 100 * math.exp(-((2 * (i + 0.5) / zx - 0.6) ** 2 + ((j + 0.5) / zy) ** 2))
             for j in range(zy) for i in range(zx)]
        r = engine(korvexx, work, [], "open plate.brek\nminmax temperature\n")
        check(r.stderr == "", "minmax: " + r.stderr)
        m = re.search(r"temperature -- Min = (\S+) \(zone (\d+)\)\s+Max = (\S+) \(zone (\d+)\)", r.stdout)
        if check(m is not None, "no minmax of temperature in " + r.stdout):
            check(abs(float(m.group(1)) - min(t)) < 5e-3 and abs(float(m.group(3)) - max(t)) < 5e-3,
                  "temperature from %s to %s, want %g to %g" % (m.group(1), m.group(3), min(t), max(t)))
            check(int(m.group(2)) == t.index(min(t)) and int(m.group(4)) == t.index(max(t)),
                  "the extreme zones %s and %s" % (m.group(2), m.group(4)))

        # The README's script draws the plot and the curve.
        pictures = draw(korvexx, source, work, "plate.kvx", ("plate.tif", "plate_curve.tif"))
        if not pictures:
            return
        plate, curve = pictures
        colours = np.unique(plate.reshape(-1, 3), axis=0)
        check(len(colours) >= 8, "the pseudocolor picture shows %d colours" % len(colours))
        background = curve[0, 0]
        drawn = np.any(curve != background, axis=2)
        check(drawn.sum() > 200, "the curve picture has %d drawn pixels" % drawn.sum())
        check(not np.array_equal(curve, plate), "the curve picture is the plot again")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    print("%d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)

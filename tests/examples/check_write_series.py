#!/usr/bin/python3
"""The README's time series and curvilinear mesh, as a user follows them.

usage: check_write_series.py SOURCE_DIR BUILD_DIR [EXTRA_FLAGS]

Builds examples/write_series.cpp with the README's command against
BUILD_DIR (EXTRA_FLAGS are added, for the sanitizer build) and runs it in a
fresh directory.  Its twelve files sort by name out of their numbers' order;
opened with `addframe` in a script, they are the frames in the script's
order, and `setframe` and `nextframe` show each step's values.  Picks find
the mesh's zones and nodes where the non-collinear layout (x running
fastest) puts them.  examples/series.kvx saves three frames, each its own
picture.
"""
import math
import os
import re
import sys
import tempfile

import numpy as np

from readme_example import FAILURES, build_and_run, check, draw, engine

NX, NY, STEPS = 13, 6, 12        # nodes round the ring and across it; files


def radius(j):
    return 1 + j / (NY - 1)


def angle(i):
    return math.pi / 2 * i / (NX - 1)


def wave(j, step):
    return math.sin(4 * radius(j) - 2 * 0.1 * step)


def picks(text):
    """The picks the engine reported: (file, [(indexes, value), ...])."""
    heads = list(re.finditer(r"\b[A-Z]+: \w+ from (\S+) at \([^)]*\)", text))
    found = []
    for k, m in enumerate(heads):
        rest = text[m.end():heads[k + 1].start() if k + 1 < len(heads) else len(text)]
        values = [((int(i), int(j)), float(v)) for i, j, v in re.findall(r"\((\d+),(\d+)\) = (\S+)", rest)]
        found.append((m.group(1), values))
    return found


def main(source, build, extra):
    korvexx = os.path.join(build, "bin", "korvexx")
    with tempfile.TemporaryDirectory(prefix="kvx_series_") as work:
        if not build_and_run(source, build, work, "write_series", extra):
            return
        # By name, ts_10 comes before ts_2.
        names = sorted(f for f in os.listdir(work) if f.startswith("ts_"))
        check(names[:5] == ["ts_1.brek", "ts_10.brek", "ts_11.brek", "ts_12.brek", "ts_2.brek"],
              "the files by name: %s" % names)
        check(len(names) == STEPS, "%d files" % len(names))

        # The frames, in the order of the addframe lines; frame n is step
        # n + 1, and each pick lists the four nodes of the zone it hits.
        script = "open ts_1.brek\n" + "".join("addframe ts_%d.brek\n" % n for n in range(2, STEPS + 1))
        script += "pc var=wave\nplot pc\npick var=wave\n"
        visits = [("setframe 0", 1), ("nextframe", 2), ("setframe 11", 12), ("setframe 4", 5)]
        for command, _ in visits:
            script += "%s\npickpt 1 1.0 0.0\n" % command
        r = engine(korvexx, work, [], script)
        check(r.stderr == "", "frames: " + r.stderr)
        got = picks(r.stdout)
        if check(len(got) == len(visits), "%d picks in %s" % (len(got), r.stdout)):
            for (command, step), (name, values) in zip(visits, got):
                check(name == "ts_%d.brek" % step, "%s shows %s" % (command, name))
                want = {(0, 0): wave(0, step), (1, 0): wave(0, step), (1, 1): wave(1, step), (0, 1): wave(1, step)}
                check(len(values) == 4 and all(abs(v - want.get(n, 9)) < 1e-5 for n, v in values),
                      "%s: the nodes %s, want %s" % (command, values, want))

        # Zones and nodes where the layout puts them: zone (i, j) holds
        # i + 12 j, and its nodes (i, j) to (i + 1, j + 1) the wave at their
        # radii.
        zones = [(0, 0), (3, 0), (11, 0), (5, 2), (0, 4), (11, 4)]
        script = "open ts_3.brek\npc var=wave\nplot pc\npick var=zone\n"
        for i, j in zones:
            a, rad = angle(i + 0.5), (radius(j) + radius(j + 1)) / 2
            script += "pickpt 1 %.6f %.6f\n" % (rad * math.cos(a), rad * math.sin(a))
        script += "pick var=wave\n"
        a, rad = angle(5.5), (radius(2) + radius(3)) / 2
        script += "pickpt 1 %.6f %.6f\n" % (rad * math.cos(a), rad * math.sin(a))
        r = engine(korvexx, work, [], script)
        check(r.stderr == "", "layout: " + r.stderr)
        got = picks(r.stdout)
        if check(len(got) == len(zones) + 1, "%d picks in %s" % (len(got), r.stdout)):
            for (i, j), (_, values) in zip(zones, got):
                check(values == [((i, j), float(i + (NX - 1) * j))], "zone (%d, %d): %s" % (i, j, values))
            want = {(i, j): wave(j, 3) for i in (5, 6) for j in (2, 3)}
            values = got[-1][1]
            check(sorted(n for n, _ in values) == sorted(want) and
                  all(abs(v - want[n]) < 1e-5 for n, v in values), "the nodes of zone (5, 2): %s" % values)

        # The README's script: three frames, three pictures.
        pictures = draw(korvexx, source, work, "series.kvx",
                        ("series0000.tif", "series0001.tif", "series0002.tif"))
        if not pictures:
            return
        for k, p in enumerate(pictures):
            check(len(np.unique(p.reshape(-1, 3), axis=0)) >= 20, "picture %d is not a pseudocolor plot" % k)
        # The plots differ (not only the cycle, time and clock printed
        # around them): the middle of the picture, where the ring lies.
        h, w = pictures[0].shape[:2]
        middle = [p[h // 4:3 * h // 4, w // 4:3 * w // 4].astype(int) for p in pictures]
        for a in range(3):
            for b in range(a + 1, 3):
                changed = np.any(middle[a] != middle[b], axis=2).mean()
                check(changed > 0.05, "pictures %d and %d differ in %.3f of the plot" % (a, b, changed))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    print("%d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)

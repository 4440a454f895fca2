#!/usr/bin/python3
"""Checks the pictures korvexx writes, read back by outside tools.

usage:
  check_output.py zones FILE [--mesh] [FILE [--mesh]] ...
                                        pseudocolor of rect2d_lin, zone centred
  check_output.py pages FILE            prints the page count Ghostscript finds
  check_output.py serve                 answers requests read from standard input

zones prints a line for each FILE, in order: "ok" or what is wrong with it.

serve reads one request a line, its words separated by tabs ("zones", FILE,
and "--mesh" when asked; or "pages", FILE), and answers each with one line as
zones or pages would, or "error: WHY" when the request could not be done; it
ends at the end of its input.  A test program starts it once and asks it
for all its pictures, rather than starting Python and numpy for each.

zones: the picture (ppm, tif, rgb read by ImageMagick; ps by Ghostscript) shows
the 10 x 8 zones of the sample's rect2d mesh, each flat in the "hot" table's
colour of its value 2x + 3y + 1 at its centre; with --mesh the lines between
the zones are drawn in the foreground colour (black).
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plots_draw"))
from check_pictures import read_ppm  # noqa: E402

ZX, ZY = 10, 8                  # zones of rect2d
TABLE_COLORS = 224
# "hot": position, red, green, blue.
HOT = [(0, 0, 0, 1), (0.25, 0, 1, 1), (0.5, 0, 1, 0), (0.75, 1, 1, 0), (1, 1, 0, 0)]
TOLERANCE = 12                  # 8-bit steps: one table step is about 4.6


def read_picture(path):
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "picture.ppm")
        if path.endswith(".ps"):
            cmd = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                   "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + ppm, path]
        else:
            fmt = "sgi:" if path.endswith(".rgb") else ""
            cmd = ["convert", fmt + path, "ppm:" + ppm]
        # Nothing the reader prints may reach the answers of serve.
        subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, stdout=sys.stderr)
        return read_ppm(ppm)


def hot(t):
    for (p0, *c0), (p1, *c1) in zip(HOT, HOT[1:]):
        if t <= p1:
            f = (t - p0) / (p1 - p0)
            return np.array([(a + (b - a) * f) * 255 for a, b in zip(c0, c1)])
    return np.array(HOT[-1][1:]) * 255.0


def zone_value(i, j):
    x, y = 0.2 * i + 0.1, 0.25 * j + 0.125
    return np.float32(2 * x + 3 * y + 1)


# The sample species of mat2d (material number: its first entry in the mass
# fractions, 1-based) and the mass fractions themselves.
SPECIES_FIRST = {1: 1, 2: 3, 3: 4}
SPECIES_MF = np.array([0.25, 0.75, 1.0, 0.5, 0.3, 0.2], np.float32)


def species_factors(selection):
    """Per zone column of mat2d (columns 0..3 material 1, 4 mixed 1 and 2,
    5 material 2, 6 mixed 2 and 3, 7..9 material 3) the factor the selection
    {material: [species]} puts on a clean zone's value; mixed zones and
    materials without a selection keep theirs."""
    material = [1, 1, 1, 1, 0, 2, 0, 3, 3, 3]
    out = []
    for m in material:
        f = np.float32(1)
        if m in selection:
            f = np.float32(0)
            for s in selection[m]:
                f = np.float32(f + SPECIES_MF[SPECIES_FIRST[m] - 1 + s - 1])
        out.append(f)
    return np.array(out, np.float32)


def longest_run(indexes, gap=4):
    """The longest run of the sorted indexes whose steps stay below gap
    (mesh lines cross a plot), as (first, last + 1); None when empty."""
    if len(indexes) == 0:
        return None
    breaks = np.nonzero(np.diff(indexes) >= gap)[0]
    starts, ends = np.r_[0, breaks + 1], np.r_[breaks, len(indexes) - 1]
    k = int(np.argmax(indexes[ends] - indexes[starts]))
    return int(indexes[starts[k]]), int(indexes[ends[k]]) + 1


def plot_area(img, min_rows, min_cols):
    """Columns x0..x1 and rows y0..y1 (ends excluded) of the colourful plot:
    the widest band of colourful columns and rows, apart from the legend's
    colour bar beside it.  None when it is smaller than asked."""
    colourful = (img.max(axis=2) - img.min(axis=2)) > 60
    cols = longest_run(np.nonzero(colourful.sum(axis=0) > colourful.shape[0] // 10)[0])
    if cols is None or cols[1] - cols[0] < min_cols:
        return None
    band = colourful[:, cols[0]:cols[1]]
    rows = longest_run(np.nonzero(band.sum(axis=1) > band.shape[1] // 2)[0])
    if rows is None or rows[1] - rows[0] < min_rows:
        return None
    return cols[0], cols[1], rows[0], rows[1]


def zone_colour_problems(img, area, values, vmin, vmax):
    """values[j][i]: the value of zone (i, j) of a regular grid of zones
    filling the plot area (x0, x1, y0, y1), row 0 at the bottom.  Each zone
    must be flat in the "hot" colour of its value over vmin..vmax; gives
    the problems found."""
    x0, x1, y0, y1 = area
    values = np.asarray(values, dtype=np.float64)
    ny, nx = values.shape
    problems = []
    for j in range(ny):
        for i in range(nx):
            cx = int(x0 + (i + 0.5) * (x1 - x0) / nx)
            cy = int(y1 - (j + 0.5) * (y1 - y0) / ny)
            patch = img[cy - 1:cy + 2, cx - 1:cx + 2].reshape(-1, 3)
            if np.ptp(patch, axis=0).max() > TOLERANCE:
                problems.append("zone %d,%d is not flat" % (i, j))
                continue
            k = int((values[j, i] - vmin) * ((TABLE_COLORS - 1) / (vmax - vmin)) + 0.5)
            want = hot(min(max(k, 0), TABLE_COLORS - 1) / (TABLE_COLORS - 1))
            got = patch.mean(axis=0)
            if np.abs(got - want).max() > TOLERANCE:
                problems.append("zone %d,%d: %s, want %s" % (i, j, got.round(), want.round()))
    return problems


def check_zones(path, mesh):
    img = read_picture(path)
    area = plot_area(img, 4 * ZY, 4 * ZX)
    if area is None:
        return "no plot area found in %s (%dx%d)" % (path, img.shape[1], img.shape[0])
    x0, x1, y0, y1 = area
    values = [[float(zone_value(i, j)) for i in range(ZX)] for j in range(ZY)]
    problems = zone_colour_problems(img, area, values, min(map(min, values)), max(map(max, values)))
    if mesh:
        # The line between zones i and i+1 at the middle of row j: a black
        # pixel within two pixels of where it belongs (every colour of the
        # table has a channel at full strength).
        for i in range(1, ZX):
            bx = int(round(x0 + i * (x1 - x0) / ZX))
            cy = int(y1 - 0.5 * (y1 - y0) / ZY)
            strip = img[cy, bx - 3:bx + 4]
            if not (strip.max(axis=1) < 55).any():
                problems.append("no mesh line between zones %d and %d" % (i - 1, i))
    if problems:
        return "%s: %d problems, first: %s" % (path, len(problems), "; ".join(problems[:4]))
    return None


def count_pages(path):
    r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", path],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return sum(1 for line in (r.stderr + r.stdout).splitlines() if line.startswith("%%BoundingBox"))


def serve(requests, answers):
    for line in requests:
        words = line.rstrip("\n").split("\t")
        try:
            if len(words) in (2, 3) and words[0] == "zones" and words[2:] in ([], ["--mesh"]):
                answer = check_zones(words[1], len(words) == 3) or "ok"
            elif len(words) == 2 and words[0] == "pages":
                answer = str(count_pages(words[1]))
            else:
                answer = "error: not a request: %r" % line
        except Exception as e:  # noqa: BLE001 -- every failure is the answer
            answer = "error: %s" % " ".join(str(e).split())
        answers.write(answer + "\n")
        answers.flush()
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "serve":
        return serve(sys.stdin, sys.stdout)
    if len(argv) >= 3 and argv[1] == "zones" and argv[2] != "--mesh":
        # Each file, with --mesh when it follows it.
        files = []
        for word in argv[2:]:
            if word == "--mesh":
                files[-1][1] = True
            else:
                files.append([word, False])
        failed = 0
        for path, mesh in files:
            problem = check_zones(path, mesh)
            print(problem or "ok", flush=True)
            failed += problem is not None
        return 1 if failed else 0
    if len(argv) == 3 and argv[1] == "pages":
        print(count_pages(argv[2]))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Axes, labels and legends of pictures that korvexx -nowin scripts save,
read back by Ghostscript (the text of PostScript pages) and ImageMagick.

usage: check_annotation.py CASE

CASE is one of the names in CASES.
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "engine"))
from check_output import hot, read_picture, TOLERANCE  # noqa: E402
import check_script_pictures  # noqa: E402
from check_script_pictures import copy_samples, expect, run_script  # noqa: E402

# The picture square of a PostScript page: 576 points from (18, 108) on a
# letter page, counted from the top left as Ghostscript's text extraction
# counts.
PAGE_X, PAGE_Y, PAGE_SIDE = 18.0, 108.0, 576.0

# Texts of the 3-D box: numbers, and the titles of the sample meshes.
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?$")
TITLES = {"x (cm)", "y (cm)", "z (cm)", "X Axis", "Y Axis", "Z Axis"}


def page_count(path):
    return len(all_pages(path))


def page_texts(path, page):
    """Every string shown on a page, one per show in drawing order, as
    Ghostscript's text extraction reads it: (text, x0, y0, x1, y1) in
    points, y from the top, the box from the baseline up by the size."""
    return all_pages(path)[page - 1]


# The pages of each file read so far, by its path, time and size.
_pages = {}


def all_pages(path):
    """The strings of each page of a PostScript file (as page_texts), by
    one Ghostscript run over the whole file."""
    st = os.stat(path)
    key = (path, st.st_mtime_ns, st.st_size)
    if key not in _pages:
        r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                            "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dTextFormat=0", "-sOutputFile=-", path],
                           check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        _pages[key] = [parse_texts(page) for page in r.stdout.decode("utf-8").split("<page>")[1:]]
    return _pages[key]


def parse_texts(text):
    """The strings of one page of Ghostscript's text extraction."""
    out = []
    unescape = {"&quot;": '"', "&lt;": "<", "&gt;": ">", "&apos;": "'", "&amp;": "&"}
    for box, size, span in re.findall(r'<span bbox="([^"]*)" font="[^"]*" size="([^"]*)">(.*?)</span>',
                                      text, re.S):
        x0, y, x1 = (float(v) for v in box.split()[:3])
        chars = "".join(unescape.get(c, c) for c in re.findall(r'c="([^"]*)"', span))
        out.append((chars, x0, y - float(size), x1, y))
    return out


def box_texts(texts):
    return [t for t in texts if NUMBER.match(t[0]) or t[0] in TITLES]


def meets(a, b):
    return a[1] < b[3] and b[1] < a[3] and a[2] < b[4] and b[2] < a[4]


def expect_apart(texts, where):
    for i, a in enumerate(texts):
        for b in texts[:i]:
            expect(not meets(a, b), "%s: %r and %r meet" % (where, a, b))


def to_pixels(t, size, margin):
    """The box of a page text on a square picture of size pixels."""
    s = size / PAGE_SIDE
    return ((t[1] - PAGE_X) * s - margin, (t[2] - PAGE_Y) * s - margin,
            (t[3] - PAGE_X) * s + margin, (t[4] - PAGE_Y) * s + margin)


def check_ink(labelled, bare, texts, labels, where):
    """The pixels that the labels change lie in the boxes of the page's
    texts, and every label's box has some: the picture shows the labels
    where the page does, so they keep apart there too."""
    a, b = read_picture(labelled), read_picture(bare)
    expect(a.shape == b.shape and a.shape[0] == a.shape[1], "%s: pictures %s, %s" % (where, a.shape, b.shape))
    size = a.shape[0]
    ink = (np.abs(a.astype(int) - b.astype(int)).max(axis=2) > 40)
    allowed = np.zeros(ink.shape, bool)
    for t in texts:
        x0, y0, x1, y1 = (int(round(v)) for v in to_pixels(t, size, 2.5))
        allowed[max(y0, 0):max(y1 + 1, 0), max(x0, 0):max(x1 + 1, 0)] = True
    stray = ink & ~allowed
    expect(ink.sum() > 0, "%s: the labels change nothing" % where)
    expect(stray.sum() == 0, "%s: %d changed pixels outside every text, first at %s"
           % (where, stray.sum(), np.argwhere(stray)[:3].tolist()))
    for t in labels:
        x0, y0, x1, y1 = (int(round(v)) for v in to_pixels(t, size, 1.0))
        box = ink[max(y0, 0):max(y1 + 1, 0), max(x0, 0):max(x1 + 1, 0)]
        expect(box.sum() > 0, "%s: no ink for %r" % (where, t))


# --------------------------------------------------------------------------
# 3-D axis box

def case_box_labels(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek", "ucd.brek")
        # Every redraw adds a page: the box in its first view, turned the
        # demo's way (saved as pictures with and without labels, at the
        # default size and at 500 by 500), then turned to show x end-on.
        run_script(tmp, """foutput type=ps rootname=box
open quad.brek
pc var=rect3d_lin lit=off
plot pc
rotx -30
roty 35
zoom3 0.7
redraw
savewin filename=lab type=tif
savewin
legend axlab3d=off
savewin filename=bare type=tif
savewin
savewin filename=bare500 type=tif xres=500 yres=500
savewin
legend axlab3d=xyz
savewin filename=lab500 type=tif
savewin
roty 55
redraw
""")
        pages = all_pages(os.path.join(tmp, "box0000.ps"))
        expect(len(pages) >= 5, "%d pages" % len(pages))
        for n, texts in enumerate(pages):
            expect_apart(box_texts(texts), "page %d" % (n + 1))
        # Looking down z at first: no z labels.  Turned: each axis
        # titled once, labels along one edge.  Then x seen end-on.
        def titles(texts):
            return sorted(t[0] for t in box_texts(texts) if t[0] in TITLES)
        expect(titles(pages[0]) == ["x (cm)", "y (cm)"], "first view: %r" % titles(pages[0]))
        turned = pages[3]
        expect(titles(turned) == ["x (cm)", "y (cm)", "z (cm)"], "turned: %r" % titles(turned))
        expect(titles(pages[-1]) == ["y (cm)", "z (cm)"], "x end-on: %r" % titles(pages[-1]))
        # The pictures at the default size and at 500 by 500 show the labels
        # of the turned box where its page has them.
        for size in ("", "500"):
            check_ink(os.path.join(tmp, "lab%s.tif" % size), os.path.join(tmp, "bare%s.tif" % size),
                      turned, box_texts(turned), "size %s" % (size or "default"))
        # The unstructured mesh and a surface, each in a window's first
        # view.  The surface is no longer seen edge-on along x: its x labels
        # run along a line instead of sitting at one spot.
        for name, plot in (("ucd", "open ucd.brek\npc var=ucd3d_lin\nplot pc\n"),
                           ("surf", "open quad.brek\nsurf var=rect2d_lin\nplot surf\n")):
            run_script(tmp, "foutput type=ps rootname=%s\n%s" % (name, plot))
            for n, texts in enumerate(all_pages(os.path.join(tmp, name + "0000.ps"))):
                expect_apart(box_texts(texts), "%s page %d" % (name, n + 1))
        surf = box_texts(all_pages(os.path.join(tmp, "surf0000.ps"))[-1])
        expect(titles(surf) == ["X Axis", "Y Axis"], "surface titles: %r" % surf)
        x_axis = [t for t in surf if t[0] == "X Axis"][0]
        # The x labels: the numbers nearest the x title.
        numbers = sorted((abs((t[1] + t[3]) / 2 - (x_axis[1] + x_axis[3]) / 2) +
                          abs(t[2] - x_axis[2]), t) for t in surf if NUMBER.match(t[0]))
        spots = {(round(t[1]), round(t[2])) for _, t in numbers[:4]}
        expect(len(spots) == 4, "surface labels near the x title at %r" % spots)


# --------------------------------------------------------------------------
# Legends and curve axes

def texts_of(path, page=1):
    return [t[0] for t in page_texts(path, page)]


def expect_texts(texts, want, where):
    missing = [t for t in want if t not in texts]
    expect(not missing, "%s: not on the page: %r\npage: %r" % (where, missing, texts))


def case_legends(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # rect2d_rot is (1 - y, x - 1) over [0, 2] x [0, 2]: magnitudes from
        # 0 at the centre to sqrt 2 at the corners.  rect2d_lin is
        # 2 x + 3 y + 1 at the zone centres of a 10 by 8 grid over it.
        lin = [np.float32(2 * (0.2 * i + 0.1) + 3 * (0.25 * j + 0.125) + 1) for i in range(10) for j in range(8)]
        lo, hi = float(min(lin)), float(max(lin))
        for name, plot, want in (
                ("vec", "vec var=rect2d_rot\nplot vec", ["Vector plot", "Var:   rect2d_rot", "V-min: 0.0e+00",
                                                         "V-max: %-7.1e" % np.sqrt(2)]),
                ("surf", "surf var=rect2d_lin\nplot surf",
                 ["Surface plot", "Var: rect2d_lin", "Max: %# -9.4g" % hi, "Min: %# -9.4g" % lo]
                 + ["%8.4f" % (hi - k * (hi - lo) / 8) for k in range(9)]),
                ("flat", "surf var=rect2d_lin surfcol=red\nplot surf",
                 ["Surface plot", "Var:   rect2d_lin", "Z-min: %-7.1e" % lo, "Z-max: %-7.1e" % hi])):
            run_script(tmp, "foutput type=ps rootname=%s\nopen quad.brek\n%s\n" % (name, plot))
            path = os.path.join(tmp, name + "0000.ps")
            expect_texts(texts_of(path), want, name)
            expect_apart(box_texts(page_texts(path, 1)), name)
        # A curve plot: the axes with their titles and tick labels, and the
        # legend of the curves that ask for one.
        axes = ["Distance", "Value"] + [str(v) for v in range(0, 11, 2)]
        for name, ask in (("curve", ""), ("listed", "clegend A on\n")):
            run_script(tmp, "foutput type=ps rootname=%s\nspan 0 10 11\n%sp\n" % (name, ask))
            path = os.path.join(tmp, name + "0000.ps")
            texts = texts_of(path, page_count(path))
            expect_texts(texts, axes, name)
            expect_apart(box_texts(page_texts(path, page_count(path))), name)
            if not ask:
                expect("Curve plots:" not in texts, "a legend without curves asking for one: %r" % texts)
        expect_texts(texts, ["Curve plots:", " Name: A", "  Var: straight line", "  ymin: %# -9.4g" % 0.0,
                             "  ymax: %# -9.4g" % 10.0], "curve legend")


def expect_colour_bar(img, where):
    """The colour bar of a legend in slot 0 (top 0.924, no database
    lines): 0.025 wide from x 0.01, from 0.048 to 0.248 below the top, the
    lowest colour at the bottom and the highest at the top."""
    h, w = img.shape[:2]
    x = int(0.0225 * w)
    bottom, top = int((1 - (0.924 - 0.248)) * h) - 3, int((1 - (0.924 - 0.048)) * h) + 3
    column = img[top:bottom + 1, x].astype(int)
    colourful = (column.max(axis=1) - column.min(axis=1)) > 60
    expect(colourful.all(), "%s: no colour bar (%d of %d pixels coloured)" % (where, colourful.sum(), len(column)))
    near = len(column) // 40   # a few cells in from either end
    expect(np.abs(column[-1] - hot(near / len(column))).max() <= 3 * TOLERANCE and
           np.abs(column[0] - hot(1 - near / len(column))).max() <= 3 * TOLERANCE,
           "%s: colour bar from %s to %s" % (where, column[-1], column[0]))


def case_clip_legend(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # A plane through the middle of the data at longitude 0 and latitude
        # 0 is a plane of constant z; at longitude 90, a quarter of the
        # half diagonal out from the middle, the plane x = 1 + 2 sqrt 2 / 4.
        plots = (("clip3", "rect3d_lin pop=clipp(0, 0, 0)"), ("flat2", "rect2d_lin pop=clipp(0, 0, 0)"),
                 ("whole2", "rect2d_lin"), ("clip2", "rect2d_lin pop=clipp(90, 0, 0.5)"))
        run_script(tmp, "open quad.brek\n" + "newplot\n".join(
            "pc var=%s\nplot pc\nsavewin filename=%s type=tif\nsavewin\n" % (pc, name) for name, pc in plots))
        for name in ("clip3", "flat2", "clip2"):
            expect_colour_bar(read_picture(os.path.join(tmp, name + ".tif")), name)
        # Clipped in 2-D: the plot's colour ends at x = 1.707 of 0..2.
        whole = read_picture(os.path.join(tmp, "whole2.tif"))
        clipped = read_picture(os.path.join(tmp, "clip2.tif"))
        h, w = whole.shape[:2]

        def colour_run(img, row):
            colourful = (img[row].max(axis=1).astype(int) - img[row].min(axis=1)) > 60
            xs = np.nonzero(colourful[w // 5:])[0] + w // 5
            return xs.min(), xs.max() + 1

        row = h // 2
        x0, x1 = colour_run(whole, row)
        c0, c1 = colour_run(clipped, row)
        edge = x0 + (1 + 2 * np.sqrt(2) / 4) / 2 * (x1 - x0)
        expect(c0 == x0 and abs(c1 - edge) <= 2, "clipped run %d..%d, want %d..%.1f" % (c0, c1, x0, edge))


CASES = {
    "box_labels": case_box_labels,
    "legends": case_legends,
    "clip_legend": case_clip_legend,
}


if __name__ == "__main__":
    sys.exit(check_script_pictures.main(sys.argv, CASES, __doc__))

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
from check_output import read_picture  # noqa: E402
from check_script_pictures import Failure, copy_samples, expect, run_script  # noqa: E402

# The picture square of a PostScript page: 576 points from (18, 108) on a
# letter page, counted from the top left as Ghostscript's text extraction
# counts.
PAGE_X, PAGE_Y, PAGE_SIDE = 18.0, 108.0, 576.0

# Texts of the 3-D box: numbers, and the titles of the sample meshes.
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?$")
TITLES = {"x (cm)", "y (cm)", "z (cm)", "X Axis", "Y Axis", "Z Axis"}


def page_count(path):
    r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                        "-dTextFormat=0", "-sOutputFile=-", path], check=True, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    return r.stdout.decode("utf-8", "replace").count("<page>")


def page_texts(path, page):
    """Every string shown on a page, one per show in drawing order, as
    Ghostscript's text extraction reads it: (text, x0, y0, x1, y1) in
    points, y from the top, the box from the baseline up by the size."""
    r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                        "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dTextFormat=0",
                        "-dFirstPage=%d" % page, "-dLastPage=%d" % page, "-sOutputFile=-", path],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = []
    text = r.stdout.decode("utf-8")
    unescape = {"&quot;": '"', "&lt;": "<", "&gt;": ">", "&apos;": "'", "&amp;": "&"}
    for box, size, span in re.findall(r'<span bbox="([^"]*)" font="[^"]*" size="([^"]*)">(.*?)</span>',
                                      text, re.S):
        x0, y, x1 = (float(v) for v in box.split()[:3])
        chars = "".join(unescape.get(c, c) for c in re.findall(r'c="([^"]*)"', span))
        out.append((chars, x0, y - float(size), x1, y))
    return out


def all_pages(path):
    n = page_count(path)
    pages = []
    for p in range(1, n + 1):
        pages.append(page_texts(path, p))
    return pages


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


CASES = {
    "box_labels": case_box_labels,
}


def main(argv):
    if len(argv) < 2 or argv[1] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    try:
        CASES[argv[1]](argv[2:])
    except Failure as e:
        print("FAIL %s: %s" % (argv[1], e))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Checks of the window pictures written by test_pictures.cpp (400 x 400
binary PPM, white background and black foreground unless stated).

usage: check_window_pictures.py CHECK [ARGS...] PICTURE...
       check_window_pictures.py serve

serve reads one check a line on its standard input, its words separated by
tabs (CHECK, ARGS and PICTURES as above), and answers each with one line:
"ok", or what is wrong; it ends at the end of its input.  A test program
starts it once and asks it about every picture, so that Python and numpy
start once for the program.

  equal A B            the two pictures are the same
  near A B             the same but for a few edge pixels (composed
                       rotations round differently from one)
  flipped A B          B shows A with x and y exchanged
  viewport LO HI A     the plot's colours fill the square LO..HI of the window
  black_corner A       pixel (0, 0) is black
  drawn A              the plot covers a good part of the window
  bluered A            every plot colour lies on the blue-to-red line and
                       red grows with x, as the data does
  fog A B              B is A with the far parts faded toward the background
"""
import importlib.util
import os
import sys

import numpy as np

# The PPM reader of the plot pictures' checks.
_spec = importlib.util.spec_from_file_location(
    "plot_pictures", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plots_draw",
                                  "check_pictures.py"))
_plot_pictures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_plot_pictures)
read_ppm = _plot_pictures.read_ppm


def plot_mask(img):
    """Pixels that are neither the white background nor black lines."""
    white = (img == 255).all(axis=2)
    black = (img == 0).all(axis=2)
    return ~white & ~black


def crop(img):
    """The bounding box of the plot's colours."""
    rows, cols = np.nonzero(plot_mask(img))
    if len(rows) == 0:
        fail("nothing drawn")
    return img[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


class Failed(Exception):
    pass


def fail(message):
    raise Failed(message)


def run_check(check, args):
    """Runs one check; raises Failed with what is wrong."""
    if check == "equal":
        a, b = read_ppm(args[0]), read_ppm(args[1])
        if not np.array_equal(a, b):
            fail("pictures differ in %d pixels" % int((a != b).any(axis=2).sum()))
    elif check == "near":
        a, b = read_ppm(args[0]), read_ppm(args[1])
        differ = (np.abs(a - b).max(axis=2) > 8).sum()
        if differ > 0.001 * a.shape[0] * a.shape[1]:
            fail("pictures differ in %d pixels" % int(differ))
    elif check == "flipped":
        a, b = crop(read_ppm(args[0])), crop(read_ppm(args[1]))
        if a.shape != b.shape or a.shape[0] != a.shape[1]:
            fail("the plots are not the same square: %s %s" % (a.shape, b.shape))
        # Screen x and y exchanged: row r, column c of the plot in B shows
        # A at row n-1-c, column n-1-r.
        expected = a[::-1, ::-1].transpose(1, 0, 2)
        m = plot_mask(a) | plot_mask(b)
        differ = (np.abs(expected - b).max(axis=2) > 8) & m
        if m.sum() < 10000:
            fail("too little drawn: %d pixels" % int(m.sum()))
        if differ.sum() > 0.02 * m.sum():
            fail("flipped picture differs in %d of %d pixels" % (int(differ.sum()), int(m.sum())))
        # and it is not the same picture
        same = (np.abs(a - b).max(axis=2) > 8) & m
        if same.sum() < 0.2 * m.sum():
            fail("flipping changed nothing")
    elif check == "viewport":
        lo, hi, img = float(args[0]), float(args[1]), read_ppm(args[2])
        h, w = img.shape[:2]
        rows, cols = np.nonzero(plot_mask(img))
        if len(rows) == 0:
            fail("nothing drawn")
        x0, x1 = cols.min() / w, (cols.max() + 1) / w
        y0, y1 = 1 - (rows.max() + 1) / h, 1 - rows.min() / h
        for got, want in ((x0, lo), (x1, hi), (y0, lo), (y1, hi)):
            if abs(got - want) > 0.01:
                fail("plot spans x %.3f..%.3f y %.3f..%.3f, not %.3f..%.3f" % (x0, x1, y0, y1, lo, hi))
    elif check == "drawn":
        img = read_ppm(args[0])
        if plot_mask(img).sum() < 0.05 * img.shape[0] * img.shape[1]:
            fail("too little drawn: %d pixels" % int(plot_mask(img).sum()))
    elif check == "black_corner":
        img = read_ppm(args[0])
        if tuple(img[0, 0]) != (0, 0, 0):
            fail("pixel (0, 0) is %s" % (tuple(img[0, 0]),))
    elif check == "bluered":
        img = read_ppm(args[0])
        m = plot_mask(img)
        if m.sum() < 10000:
            fail("too little drawn: %d pixels" % int(m.sum()))
        p = img[m]
        off = np.abs(p[:, 1]) + np.abs(p[:, 0] + p[:, 2] - 255)
        if (off > 3).sum() > 0.01 * len(p):
            fail("%d of %d colours are off the blue-red line" % (int((off > 3).sum()), len(p)))
        rows, cols = np.nonzero(m)
        row = int(np.median(rows))
        reds = img[row, m[row]][:, 0]
        if len(reds) < 100 or np.any(np.diff(reds) < -3) or reds[-1] - reds[0] < 50:
            fail("red does not grow along x: %s" % reds[::20])
    elif check == "fog":
        a, b = read_ppm(args[0]), read_ppm(args[1])
        m = plot_mask(a)
        if m.sum() < 5000:
            fail("too little drawn: %d pixels" % int(m.sum()))
        da = np.abs(255 - a[m]).sum(axis=1).mean()
        db = np.abs(255 - b[m]).sum(axis=1).mean()
        if not db < 0.9 * da:
            fail("fog did not fade toward the background: %.1f vs %.1f" % (db, da))
    else:
        fail("unknown check " + check)


def serve():
    for line in sys.stdin:
        words = line.rstrip("\n").split("\t")
        try:
            run_check(words[0], words[1:])
            answer = "ok"
        except Failed as e:
            answer = str(e)
        except Exception as e:  # a picture that could not be read
            answer = "error: %s" % e
        sys.stdout.write(answer.replace("\n", " ") + "\n")
        sys.stdout.flush()


def main():
    if sys.argv[1:] == ["serve"]:
        serve()
        return
    try:
        run_check(sys.argv[1], sys.argv[2:])
    except Failed as e:
        print("check_window_pictures:", e)
        sys.exit(1)


main()

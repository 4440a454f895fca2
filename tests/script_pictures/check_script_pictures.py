#!/usr/bin/python3
"""Pictures that korvexx -nowin scripts save, checked with numpy.

usage: check_script_pictures.py CASE [ARGS...]

CASE is one of the names in CASES.  Each case writes a script into a fresh
directory holding the sample database, runs the engine on it (KORVEXX, from
the test environment) and reads the saved pictures back with outside tools.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "engine"))
from check_output import (hot, plot_area, read_picture, species_factors, TOLERANCE,  # noqa: E402
                          zone_colour_problems)

SAMPLES = os.path.join(os.environ.get("KVX_BINARY_DIR", "."), "samples")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run_script(workdir, statements, timeout=120):
    """Runs the statements as a script of korvexx -nowin in workdir; gives
    (standard output, standard error)."""
    with open(os.path.join(workdir, "script.kvx"), "w") as f:
        f.write("# picture script\n" + statements)
    home = os.path.join(workdir, "home")
    os.makedirs(home, exist_ok=True)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "VEZODURIVA": workdir}
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("MESA_SHADER_CACHE")})
    r = subprocess.run([os.environ["KORVEXX"], "-nowin", "script.kvx"], cwd=workdir, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, timeout=timeout)
    expect(r.returncode == 0, "korvexx exited with %d:\n%s%s" % (r.returncode, r.stdout, r.stderr))
    return r.stdout, r.stderr


def copy_samples(workdir, *names):
    for n in names:
        shutil.copy(os.path.join(SAMPLES, n), workdir)


def check_zone_colours(img, values, vmin, vmax, extent):
    """values[j][i]: the value of zone (i, j) of a regular grid of zones
    filling the plot area, row 0 at the bottom; extent (width, height) in
    world units, whose ratio the plot area keeps."""
    ny, nx = np.shape(values)
    area = plot_area(img, 4 * ny, 4 * nx)
    expect(area is not None, "no plot area found")
    x0, x1, y0, y1 = area
    ratio = (x1 - x0) / (y1 - y0)
    want_ratio = extent[0] / extent[1]
    expect(abs(ratio / want_ratio - 1) < 0.02,
           "plot area %dx%d, want the ratio %.4f" % (x1 - x0, y1 - y0, want_ratio))
    problems = zone_colour_problems(img, area, values, vmin, vmax)
    expect(not problems, "%d problems, first: %s" % (len(problems), "; ".join(problems[:4])))


# --------------------------------------------------------------------------
# Operators: an arbitrary slice and a reflection

def case_operators(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # rect3d_lin is x + 2y + 3z at zone centres; the plane z = 0.875
        # runs through the middle of zone layer 3.  The slice keeps the real
        # zones only (the ghost layers at x < 0.25 and y > 1.5 go), and with
        # normal z and up y it lies flat as (x, y).
        out, err = run_script(tmp, """open quad.brek
defvar cut aslice(rect3d_lin, 0,0,0.875, 0,0,1, 0,1,0)
pc var=cut type=zone min=3.25 max=7.25
plot pc
savewin filename=slice type=ppm
savewin
deleteall
defvar twice reflect(rect2d_lin, xmin)
pc var=twice type=zone min=off max=off
plot pc
savewin filename=mirror type=tif
savewin
""")
        expect("Saved image to slice.ppm\n" in out and "Saved image to mirror.tif\n" in out, out + err)
        xc = 0.25 * np.arange(1, 8) + 0.125
        yc = 0.25 * np.arange(0, 6) + 0.125
        cut = xc[None, :] + 2 * yc[:, None] + 3 * 0.875
        check_zone_colours(read_picture(os.path.join(tmp, "slice.ppm")), cut, 3.25, 7.25, (1.75, 1.5))
        # rect2d_lin, 10 x 8 zones on x 0..2, mirrored about x = 0: zone
        # columns 9..0 then 0..9 over x -2..2.
        xc = 0.2 * np.arange(10) + 0.1
        yc = 0.25 * np.arange(8) + 0.125
        lin = (2 * xc[None, :] + 3 * yc[:, None] + 1).astype(np.float32)
        both = np.concatenate([lin[:, ::-1], lin], axis=1)
        check_zone_colours(read_picture(os.path.join(tmp, "mirror.tif")), both,
                           float(lin.min()), float(lin.max()), (4.0, 2.0))


# --------------------------------------------------------------------------
# The colours of a slice without limits span the whole variable's range

def case_slice_range(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        out, err = run_script(tmp, """open quad.brek
defvar cut aslice(rect3d_lin, 0,0,0.875, 0,0,1, 0,1,0)
pc var=cut type=zone min=off max=off
plot pc
savewin filename=slice type=ppm
savewin
""")
        expect("Saved image to slice.ppm\n" in out, out + err)
        # The slice holds 3.25..7.25; rect3d_lin's real zones (i 1..7,
        # j 0..5, k 0..5; x + 2y + 3z at zone centres 0.25 n + 0.125) run
        # from 1 to 8.75, its ghost layers (i 0, j 6) out to 0.75 and 9.25.
        xc = 0.25 * np.arange(1, 8) + 0.125
        yc = 0.25 * np.arange(0, 6) + 0.125
        cut = xc[None, :] + 2 * yc[:, None] + 3 * 0.875
        check_zone_colours(read_picture(os.path.join(tmp, "slice.ppm")), cut, 1.0, 8.75, (1.75, 1.5))


# --------------------------------------------------------------------------
# A slice whose origin lies inside the cut shows the whole cut

def case_slice_off_origin(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # The plane x = 1.125 runs through the middle of zone column 4 and
        # crosses the whole real y-z face (y, z in 0..1.5).  With normal x
        # and up z the plane frame is (y - 1, z - 0.5): the cut spans
        # -1..0.5 by -0.5..1, on both sides of the origin.
        out, err = run_script(tmp, """open quad.brek
defvar cut aslice(rect3d_lin, 1.125,1,0.5, 1,0,0, 0,0,1, 2)
pc var=cut type=zone min=3.25 max=9.25
plot pc
savewin filename=slice type=ppm
savewin
""")
        expect("Saved image to slice.ppm\n" in out, out + err)
        yc = 0.25 * np.arange(0, 6) + 0.125
        zc = 0.25 * np.arange(0, 6) + 0.125
        cut = 1.125 + 2 * yc[None, :] + 3 * zc[:, None]
        check_zone_colours(read_picture(os.path.join(tmp, "slice.ppm")), cut, 3.25, 9.25, (1.5, 1.5))


# --------------------------------------------------------------------------
# Species selection: zone values weighted by the selected mass fractions

def case_species(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        out, err = run_script(tmp, """open quad.brek
matspecies {1 2} {3 1 3}
pc var=rect2d_spec type=zone min=off max=off
plot pc
savewin filename=species type=ppm
savewin
""")
        expect("Saved image to species.ppm\n" in out and "Error" not in out + err, out + err)
        # rect2d_spec: rect2d_lin's values, species selection on.
        xc = 0.2 * np.arange(10) + 0.1
        yc = 0.25 * np.arange(8) + 0.125
        lin = (2 * xc[None, :] + 3 * yc[:, None] + 1).astype(np.float32)
        want = lin * species_factors({1: [2], 3: [1, 3]})[None, :]
        check_zone_colours(read_picture(os.path.join(tmp, "species.ppm")), want,
                           float(want.min()), float(want.max()), (2.0, 2.0))


# --------------------------------------------------------------------------
# Streams of the sample rotation field, and its topology

def case_streams(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # The mesh (white on black) marks where x and y run from 0 to 2; the
        # streams go in red.  rect2d_rot turns about (1, 1), a node of the mesh.
        out, err = run_script(tmp, """bg 0 0 0
fg 1 1 1
open quad.brek
mesh var=rect2d
plot mesh
stream var=rect2d_rot density=0.02 maxsteps=3000 lc=red
plot stream
savewin filename=streams type=ppm
savewin
deleteall
topol var=rect2d_rot
plot topol
""")
        expect("Saved image to streams.ppm\n" in out, out + err)
        expect("0 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n0 node_attr\n1 center\n" in out,
               "topology counts:\n" + out)
        img = read_picture(os.path.join(tmp, "streams.ppm"))
        white = img.min(axis=2) > 200
        red = (img[:, :, 0] > 150) & (img[:, :, 1] < 80) & (img[:, :, 2] < 80)
        rows = np.nonzero(white.sum(axis=1) > 200)[0]
        cols = np.nonzero(white.sum(axis=0) > 200)[0]
        expect(len(rows) >= 9 and len(cols) >= 11, "no mesh found")
        x0, x1, y0, y1 = cols[0], cols[-1], rows[0], rows[-1]
        py, px = np.nonzero(red)
        expect(len(px) > 200, "%d stream pixels" % len(px))
        inside = (px >= x0) & (px <= x1) & (py >= y0) & (py <= y1)
        expect(inside.all(), "stream pixels outside the mesh")
        pixel = 2.0 / (x1 - x0)
        wx = (px - x0) * pixel
        wy = (y1 - py) * 2.0 / (y1 - y0)
        r = np.hypot(wx - 1, wy - 1)
        angle = np.arctan2(wy - 1, wx - 1)
        # The streams are rings about (1, 1): the radii fall into groups
        # apart from each other, each as narrow as 1% of its radius allows
        # (plus a pixel either way).
        order = np.argsort(r)
        r, angle = r[order], angle[order]
        breaks = np.nonzero(np.diff(r) > 0.05)[0] + 1
        rings = 0
        for lo, hi in zip(np.r_[0, breaks], np.r_[breaks, len(r)]):
            ring, turn = r[lo:hi], angle[lo:hi]
            mean = ring.mean()
            expect(ring.max() - ring.min() <= 0.02 * mean + 3 * pixel,
                   "a stream from %.4f to %.4f from (1, 1)" % (ring.min(), ring.max()))
            if mean + 2 * pixel < 1:
                # A whole ring inside the mesh goes all the way round.
                bins = np.unique(((turn + np.pi) / (2 * np.pi) * 36).astype(int) % 36)
                expect(len(bins) == 36, "the ring of radius %.3f covers %d of 36 sectors" % (mean, len(bins)))
                rings += 1
        expect(rings >= 2, "%d whole rings" % rings)


# --------------------------------------------------------------------------
# Files of the other readers: an older-layout file and a Stelk family

def foreground_box(img):
    """The box of the white lines of the mesh, leaving out the information
    lines and the legend at the top left, the triad at the bottom left and
    the date at the bottom."""
    white = img.min(axis=2) > 200
    h, w = white.shape
    lines = white.copy()
    lines[:int(0.15 * h), :int(0.3 * w)] = False
    lines[int(0.95 * h):] = False
    lines[int(0.8 * h):, :int(0.2 * w)] = False
    rows = np.nonzero(lines.any(axis=1))[0]
    cols = np.nonzero(lines.any(axis=0))[0]
    expect(len(rows) > 10 and len(cols) > 10, "no mesh drawn")
    return white, cols[0], cols[-1], rows[0], rows[-1]


def case_readers(args):
    legacy_writer = args[0]
    sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
    import stelk_family
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([legacy_writer, tmp], check=True)
        family = stelk_family.structural()
        family.write(os.path.join(tmp, "plots"), 3000)  # split into members
        # White lines on black.
        out, err = run_script(tmp, """bg 0 0 0
fg 1 1 1
open sample.brek
mesh var=mesh
plot mesh
savewin filename=legacy type=ppm
savewin
clear
open plots
cd state00
legend axis3d=off
mesh var=mesh1
plot mesh
savewin filename=family type=ppm
savewin
""")
        expect("Saved image to legacy.ppm\n" in out and "Saved image to family.ppm\n" in out, out + err)
        # The older-layout sample stores the extents of its mesh: the window
        # has an area to annotate, and nothing is reported.
        expect(err == "", err)
        # The older layout's mesh is the one zone of the unit square: its
        # outline, a square that fills the axes from 0 to 1, with nothing
        # inside but the axes' tick marks along its edges.
        img = read_picture(os.path.join(tmp, "legacy.ppm"))
        white = img.min(axis=2) > 200
        h, w = white.shape
        rows = np.nonzero(white.sum(axis=1) > 0.5 * w)[0]
        cols = np.nonzero(white.sum(axis=0) > 0.5 * h)[0]
        expect(len(rows) >= 2 and len(cols) >= 2, "no square drawn")
        x0, x1, y0, y1 = cols[0], cols[-1], rows[0], rows[-1]
        expect(abs((x1 - x0) / (y1 - y0) - 1) < 0.01, "the square is %dx%d" % (x1 - x0, y1 - y0))
        for edge in (white[y0, x0:x1 + 1], white[y1, x0:x1 + 1], white[y0:y1 + 1, x0], white[y0:y1 + 1, x1]):
            expect(edge.mean() > 0.98, "an edge of the square is not drawn")
        m = int(0.05 * (x1 - x0))
        expect(not white[y0 + m:y1 - m, x0 + m:x1 - m].any(), "lines inside the one zone")
        # The family's first state: five hexahedra in a row along x, their
        # nodes moved a little, seen along z.  The picture spans the nodes
        # the elements use, and shows the six planes x = 0..5 across it.
        state = family.states[0]["coords"]
        used = np.unique(np.concatenate([family.solids[:, :8].ravel(), family.shells[:, :4].ravel(),
                                         family.beams[:, :2].ravel()])) - 1
        xy = state[used, :2].astype(np.float64)
        lo, hi = xy.min(axis=0), xy.max(axis=0)
        img = read_picture(os.path.join(tmp, "family.ppm"))
        white, x0, x1, y0, y1 = foreground_box(img)
        ratio, want = (x1 - x0) / (y1 - y0), (hi[0] - lo[0]) / (hi[1] - lo[1])
        expect(abs(ratio / want - 1) < 0.04, "the mesh spans %dx%d pixels, want the ratio %.3f"
               % (x1 - x0, y1 - y0, want))
        middle = white[(y0 + y1) // 2]
        for plane in range(6):
            at = state[4 * plane:4 * plane + 4, 0].mean()
            px = x0 + (at - lo[0]) / (hi[0] - lo[0]) * (x1 - x0)
            span = middle[max(int(px - 0.03 * (x1 - x0)), 0):int(px + 0.03 * (x1 - x0)) + 1]
            expect(span.any(), "no line across the mesh near x = %.2f (pixel %d)" % (at, px))


# --------------------------------------------------------------------------
# The annotation of a pseudocolor plot: its texts in a PostScript display
# file, its colour bar in the legend slot

def page_spans(path, page=1):
    """The strings shown on a page of a PostScript file, one per show, as
    Ghostscript's text extraction reads them: (x, y from the top, text)."""
    r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-dTextFormat=1",
                        "-dFirstPage=%d" % page, "-dLastPage=%d" % page, "-sOutputFile=-", path],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = r.stdout.decode("utf-8")
    unescape = {"&quot;": '"', "&lt;": "<", "&gt;": ">", "&apos;": "'", "&amp;": "&"}
    spans = []
    for box, span in re.findall(r'<span bbox="([^"]*)"[^>]*>(.*?)</span>', text, re.S):
        chars = re.findall(r'c="([^"]*)"', span)
        x, y = (float(v) for v in box.split()[:2])
        spans.append((x, y, "".join(unescape.get(c, c) for c in chars)))
    return spans


def page_texts(path, page=1):
    return [t for _, _, t in page_spans(path, page)]


def case_annotation(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        out, err = run_script(tmp, """foutput type=ps rootname=pc
open quad.brek
pc var=rect2d_lin type=zone
plot pc
savewin filename=pc type=ppm
savewin
""")
        expect(err == "", err)
        texts = page_texts(os.path.join(tmp, "pc0000.ps"))
        lin = [np.float32(2 * (0.2 * i + 0.1) + 3 * (0.25 * j + 0.125) + 1) for i in range(10) for j in range(8)]
        lo, hi = float(min(lin)), float(max(lin))
        want = ["DB: quad.brek", "Cycle: %-5d  Time: %-10g" % (100, 1.5),
                "Pseudocolor plot", "Var: rect2d_lin", "Pc levels"]
        want += ["%8.4f" % (hi - k * (hi - lo) / 8) for k in range(9)]
        want += ["Max: %# -9.4g" % hi, "Min: %# -9.4g" % lo, "X Axis", "Y Axis"]
        missing = [t for t in want if t not in texts]
        expect(not missing, "not on the page: %r\npage: %r" % (missing, texts))
        # A file with a float time only: the window's header shows it, so
        # the legend has no database lines of its own to tell another time.
        copy_samples(tmp, "multi_blk0.brek")
        out, err = run_script(tmp, """foutput type=ps rootname=blk
open multi_blk0.brek
pc var="/block0/lin"
plot pc
""")
        expect(err == "", err)
        blk = page_texts(os.path.join(tmp, "blk0000.ps"))
        expect("Cycle: %-5d  Time: %-10g" % (7, 0.5) in blk, "no header of time 0.5: %r" % blk)
        expect(not [t for t in blk if t.strip().startswith("Time:")], "a second time: %r" % blk)
        # Tick labels 0 to 2 by 0.2 on both axes.
        for label in ["0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0"]:
            expect(texts.count(label) == 2, "tick label %r shows %d times" % (label, texts.count(label)))
        # The first legend of a window goes into slot 0 (x 0.01, top
        # 0.924).  Without database lines in the legend its height is
        # 0.284 and its bar spans x 0 to 0.025 and y from 0.036 above the
        # legend's bottom to 0.048 below its top, lowest colour at the bottom.
        img = read_picture(os.path.join(tmp, "pc.ppm"))
        h, w = img.shape[:2]
        colourful = (img.max(axis=2) - img.min(axis=2)) > 60
        ys, xs = np.nonzero(colourful[:, :w // 10])
        expect(len(xs) > 0, "no colour bar at the left")
        box = (xs.min() / w, (xs.max() + 1) / w, 1 - (ys.max() + 1) / h, 1 - ys.min() / h)
        want_box = (0.01, 0.035, 0.924 - 0.284 + 0.036, 0.924 - 0.048)
        expect(np.abs(np.array(box) - want_box).max() <= 2.0 / min(w, h),
               "colour bar at x %.4f..%.4f, y %.4f..%.4f; want %s" % (box + (want_box,)))
        # A 3-D plot: the axis triad's labels sit in its viewport, the
        # lower left fifth of the window (placed by the DB line at (0.005,
        # 0.96) and the date at (0.75, 0.01)).
        out, err = run_script(tmp, """foutput type=ps rootname=box
open quad.brek
pc var=rect3d_lin
plot pc
""")
        expect(err == "", err)
        spans = page_spans(os.path.join(tmp, "box0000.ps"))
        db = [(x, y) for x, y, t in spans if t.startswith("DB: ")]
        date = [(x, y) for x, y, t in spans if re.match(r"\w\w\w \w\w\w [ \d]\d \d\d:\d\d:\d\d \d{4}$", t)]
        expect(len(db) == 1 and len(date) == 1, "no DB line or date: %r" % spans)
        (dbx, dby), (datex, datey) = db[0], date[0]
        for label in "XYZ":
            at = [(0.005 + (x - dbx) / (datex - dbx) * 0.745, 0.96 - (y - dby) / (datey - dby) * 0.95)
                  for x, y, t in spans if t == label]
            expect(len(at) == 1 and 0 <= at[0][0] <= 0.2 and 0 <= at[0][1] <= 0.2,
                   "triad label %s at %r" % (label, at))
        bottom = img[ys.max() - 1, xs.min():xs.max() + 1].mean(axis=0)
        top = img[ys.min() + 1, xs.min():xs.max() + 1].mean(axis=0)
        expect(np.abs(bottom - hot(0)).max() <= TOLERANCE and np.abs(top - hot(1)).max() <= TOLERANCE,
               "colour bar from %s to %s" % (bottom.round(), top.round()))


CASES = {
    "annotation": case_annotation,
    "operators": case_operators,
    "slice_range": case_slice_range,
    "slice_off_origin": case_slice_off_origin,
    "species": case_species,
    "streams": case_streams,
    "readers": case_readers,
}


def main(argv, cases=CASES, usage=__doc__):
    """Runs the case argv[1] of cases; 0 when it passes."""
    if len(argv) < 2 or argv[1] not in cases:
        sys.stderr.write(usage)
        return 2
    try:
        cases[argv[1]](argv[2:])
    except Failure as e:
        print("FAIL %s: %s" % (argv[1], e))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Plots that used to draw wrong or nothing, checked in the pictures and
files korvexx saves.

usage: check_plot_pictures.py CASE

CASE is one of the names in CASES.  Each case runs korvexx (KORVEXX, from
the test environment) on a script in a fresh directory holding the sample
database and reads what it saved back with outside tools.
"""
import ctypes
import ctypes.util
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_script_pictures  # noqa: E402
from check_script_pictures import copy_samples, expect, run_script  # noqa: E402
from check_output import hot, plot_area, read_picture, TOLERANCE  # noqa: E402
from check_pictures import read_ppm  # noqa: E402

TABLE_COLORS = 224


def colour_of(value, vmin, vmax):
    """The "hot" table colour of a value over vmin..vmax."""
    k = int((value - vmin) * ((TABLE_COLORS - 1) / (vmax - vmin)) + 0.5)
    return hot(min(max(k, 0), TABLE_COLORS - 1) / (TABLE_COLORS - 1))


def colourful(img):
    return (img.max(axis=2) - img.min(axis=2)) > 60


# --------------------------------------------------------------------------
# The slice tool: entering slice pick mode shows the slices at once

SLICE_PLANE = """defvar s1 aslice("rect3d_lin", 0 0 0.75, 0 0 1, 3)
defvar s2 aslice("rect3d", 0 0 0.75, 0 0 1, 3)
"""


def case_slice_tool(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # The window looks down z, so the tool slices across z through the
        # middle of the box (z = 0.75); both plots are sliced.
        out, err = run_script(tmp, """open quad.brek
pc var=rect3d_lin
mesh var=rect3d
plot pc mesh
savewin filename=plain type=ppm
savewin
winmode slicepick
redraw
savewin filename=tool type=ppm
savewin
minmax a100
""")
        expect("Saved image to tool.ppm\n" in out, out + err)
        expect("a100 -- Min = 2.5 (zone 0)   Max = 6.5 (zone 41)" in out, out)
        out, err = run_script(tmp, "open quad.brek\n" + SLICE_PLANE + """pc var=s1
mesh var=s2
plot pc mesh
savewin filename=explicit type=ppm
savewin
""")
        expect("Saved image to explicit.ppm\n" in out, out + err)
        tool, explicit, plain = (read_picture(os.path.join(tmp, n + ".ppm")) for n in ("tool", "explicit", "plain"))
        area = plot_area(explicit, 100, 100)
        expect(area is not None, "no plot in the explicit slice")
        x0, x1, y0, y1 = area

        def differing(a, b):
            d = np.abs(a[y0:y1, x0:x1] - b[y0:y1, x0:x1]).max(axis=2) > TOLERANCE
            return d.mean()

        # Only the tool's box and plane labels may differ from the slices
        # drawn by hand; the unsliced plot differs nearly everywhere.
        expect(differing(plain, explicit) > 0.5, "the plain plot looks like its slice")
        expect(differing(tool, explicit) < 0.01,
               "%.1f%% of the plot differs from the slices" % (100 * differing(tool, explicit)))


# --------------------------------------------------------------------------
# Polyhedral zones: a hex, a polyhedron and a ghost hex in a row

def case_polyhedra(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "features.brek")
        # Looking down z: the top faces of zone 0 (x 0..1, value 1) and of
        # the polyhedron (x 1..2, value 2); the ghost zone (x 2..3) is not
        # drawn.  Colours over the variable's range 1..3.
        out, err = run_script(tmp, """open features.brek
legend all=off axis3d=off
mesh var=poly3d lc=red
plot mesh
savewin filename=mesh type=ppm
savewin
delete mesh
pc var=poly3d_t type=zone lit=off min=1 max=3
plot pc
savewin filename=pc type=ppm
savewin
""")
        expect("Saved image to mesh.ppm\n" in out and "Saved image to pc.ppm\n" in out, out + err)
        expect("Error" not in out + err, out + err)
        img = read_picture(os.path.join(tmp, "pc.ppm"))
        zones = []
        for value in (1, 2):
            close = np.abs(img - colour_of(value, 1, 3)).max(axis=2) <= TOLERANCE
            ys, xs = np.nonzero(close)
            expect(len(xs) > 1000, "no zone of value %d: %d pixels" % (value, len(xs)))
            zones.append((xs.min(), xs.max(), ys.min(), ys.max(), len(xs)))
        (a0, a1, ay0, ay1, an), (b0, b1, by0, by1, bn) = zones
        width = a1 - a0 + 1
        expect(abs(b0 - a1 - 1) <= 2 and abs((b1 - b0 + 1) - width) <= 2,
               "zones at x %d..%d and %d..%d are not two equal squares side by side" % (a0, a1, b0, b1))
        expect(abs(ay0 - by0) <= 1 and abs(ay1 - by1) <= 1 and an > 0.9 * width * (ay1 - ay0),
               "zones at y %d..%d and %d..%d" % (ay0, ay1, by0, by1))
        right = colourful(img)[ay0:ay1, b1 + 3:]
        expect(not right.any(), "something drawn where the ghost zone lies")
        # The mesh's red lines run over the same two zones.
        mesh = read_picture(os.path.join(tmp, "mesh.ppm"))
        red = (mesh[:, :, 0] > 150) & (mesh[:, :, 1] < 80) & (mesh[:, :, 2] < 80)
        ys, xs = np.nonzero(red)
        expect(len(xs) > 200, "%d mesh pixels" % len(xs))
        expect(abs(xs.min() - a0) <= 2 and abs(xs.max() - b1) <= 2,
               "mesh lines from x %d to %d, zones from %d to %d" % (xs.min(), xs.max(), a0, b1))


# --------------------------------------------------------------------------
# Iso-surfaces stop at the ghost layers of rect3d_dist

def stl_bounds(path):
    """admesh's bounding box and facet count of an STL file."""
    r = subprocess.run(["admesh", path], check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True)
    box = {}
    for axis in "XYZ":
        m = re.search(r"Min %s =\s*(\S+), Max %s =\s*(\S+)" % (axis, axis), r.stdout)
        expect(m, "admesh gives no %s range:\n%s" % (axis, r.stdout))
        box[axis] = (float(m.group(1)), float(m.group(2)))
    m = re.search(r"Number of facets\s*:\s*(\d+)", r.stdout)
    return box, int(m.group(1)) if m else 0


def case_iso_ghosts(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # rect3d's real nodes: x 0.25..2 (a ghost layer at x = 0), y 0..1.5
        # (one at y = 1.75), z 0..1.5.  The spheres about (1, 1, 1) of
        # radius 0.43, 0.87 and 1.3 reach into both ghost layers.
        out, err = run_script(tmp, """open quad.brek
iso var=rect3d_dist nlevels=3
plot iso
savewin filename=iso type=stl
savewin
""")
        box, facets = stl_bounds(os.path.join(tmp, "iso.stl"))
        expect(facets > 100, "%d facets" % facets)
        want = {"X": (0.25, 2.0), "Y": (0.0, 1.5), "Z": (0.0, 1.5)}
        for axis, (lo, hi) in want.items():
            expect(box[axis][0] >= lo - 1e-4 and box[axis][1] <= hi + 1e-4,
                   "%s from %g to %g, the real nodes from %g to %g" % (axis, box[axis][0], box[axis][1], lo, hi))
        # The largest sphere meets the real domain's faces x = 0.25 and
        # y = 1.5.
        expect(abs(box["X"][0] - 0.25) < 1e-4 and abs(box["Y"][1] - 1.5) < 1e-4, "box %r" % box)


# --------------------------------------------------------------------------
# Material selection: zones of other materials are not drawn, and smoothing
# takes the selected zones only

def lin2d():
    xc = 0.2 * np.arange(10) + 0.1
    yc = 0.25 * np.arange(8) + 0.125
    return (2 * xc[None, :] + 3 * yc[:, None] + 1).astype(np.float32)


def case_matsel(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # mat2d: zone columns 0..3 material 1, 4 mixed 1 and 2, 5 material
        # 2, 6 mixed 2 and 3, 7..9 material 3.  Material 2 keeps columns
        # 4..6 (x 0.8 to 1.4).
        out, err = run_script(tmp, """open quad.brek
pc var=rect2d_lin type=zone
plot pc
savewin filename=all type=ppm
savewin
materials 2
replot pc
savewin filename=zone type=ppm
savewin
pc type=zonesmooth
replot pc
savewin filename=smooth type=ppm
savewin
""")
        expect("Saved image to smooth.ppm\n" in out and "Error" not in out + err, out + err)
        area = plot_area(read_picture(os.path.join(tmp, "all.ppm")), 32, 40)
        expect(area is not None, "no plot area in the picture of all materials")
        x0, x1, y0, y1 = area

        def pixel(x, y):
            return int(x0 + x / 2.0 * (x1 - x0)), int(y1 - y / 2.0 * (y1 - y0))

        lin = lin2d()
        kept = lin[:, 4:7]
        vmin, vmax = float(kept.min()), float(kept.max())
        problems = []
        zone = read_picture(os.path.join(tmp, "zone.ppm"))
        smooth = read_picture(os.path.join(tmp, "smooth.ppm"))
        for j in range(8):
            for i in range(10):
                px, py = pixel(0.2 * i + 0.1, 0.25 * j + 0.125)
                for name, img in (("zone", zone), ("smooth", smooth)):
                    got = img[py - 1:py + 2, px - 1:px + 2].reshape(-1, 3).mean(axis=0)
                    if 4 <= i <= 6:
                        if name == "zone" and np.abs(got - colour_of(lin[j, i], vmin, vmax)).max() > TOLERANCE:
                            problems.append("%s zone %d,%d: %s" % (name, i, j, got.round()))
                    elif got.min() < 240:
                        problems.append("%s zone %d,%d of another material drawn: %s" % (name, i, j, got.round()))
        # Smoothing: a node on the selection's edge x = 0.8 (1.4) takes the
        # mean of the kept zones beside it, column 4 (6), not the values of
        # the zones left out.
        for column, x, inward in ((4, 0.8, 1), (6, 1.4, -1)):
            for j in range(1, 8):
                px, py = pixel(x, 0.25 * j)
                px += 2 * inward
                want = colour_of((lin[j - 1, column] + lin[j, column]) / 2, vmin, vmax)
                got = smooth[py, px]
                if np.abs(got - want).max() > 2 * TOLERANCE:
                    problems.append("smooth node x %.1f, y %.2f: %s, want %s" % (x, 0.25 * j, got, want.round()))
        expect(not problems, "%d problems, first: %s" % (len(problems), "; ".join(problems[:4])))


# --------------------------------------------------------------------------
# pickzone: a segment that starts from the picked zone follows it

def case_pickzone(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        # rect3d_lin has 8 x 7 x 6 zones of 0.25 from x = 0: zone 44 is
        # (4, 5, 0), on x 1..1.25, y 1.25..1.5; zone 10 is (2, 1, 0).
        out, err = run_script(tmp, """open quad.brek
legend all=off axis3d=off
pc var=rect3d_lin
plot pc
pickzone 1 44
defvar s segment(rect3d_lin, zone=-1, layer=0)
pc var=s type=zone lit=off min=1 max=8.75
replot pc
savewin filename=first type=ppm
savewin
pickzone 1 10
savewin filename=second type=ppm
savewin
""")
        expect("Saved image to second.ppm\n" in out and "Error" not in out + err, out + err)
        boxes = []
        for name in ("first", "second"):
            ys, xs = np.nonzero(colourful(read_picture(os.path.join(tmp, name + ".ppm"))))
            expect(len(xs) > 100, "nothing drawn in %s" % name)
            boxes.append((xs.min(), xs.max(), ys.min(), ys.max()))
        (a0, a1, ay0, ay1), (b0, b1, by0, by1) = boxes
        # One zone each, the same size; zone 10 lies 2 zones left of zone
        # 44 and 4 rows below it.
        w, h = a1 - a0 + 1, ay1 - ay0 + 1
        expect(abs((b1 - b0 + 1) - w) <= 1 and abs((by1 - by0 + 1) - h) <= 1, "boxes %r" % boxes)
        expect(abs((a0 - b0) - 2 * w) <= 3 and abs((by0 - ay0) - 4 * h) <= 3,
               "zone 44 at %r, zone 10 at %r" % (boxes[0], boxes[1]))


# --------------------------------------------------------------------------
# pickpt in a window on the screen leaves the picture there

class Engine:
    """korvexx with its windows on the display, fed statements on standard
    input; its output lines are read as they come."""

    def __init__(self, workdir):
        home = os.path.join(workdir, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, VEZODURIVA=workdir)
        self.p = subprocess.Popen([os.environ["KORVEXX"]], cwd=workdir, env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.seen = ""

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line)

    def send(self, text):
        self.p.stdin.write(text)
        self.p.stdin.flush()

    def wait_for(self, text, timeout=60):
        end = time.monotonic() + timeout
        while text not in self.seen:
            left = end - time.monotonic()
            expect(left > 0, "no %r from korvexx within %ds:\n%s" % (text, timeout, self.seen))
            try:
                self.seen += self.lines.get(timeout=left)
            except queue.Empty:
                pass

    def close(self):
        try:
            self.send("end\n")
            self.p.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()
            self.p.wait()


class _XImage(ctypes.Structure):
    """The head of Xlib's XImage, up to its colour masks."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_x11 = None


def screen():
    """The root window of the display's first screen as rows, columns, RGB:
    one XGetImage, the colours taken through the visual's masks (a 24-bit
    TrueColor screen, as the test servers' first one is)."""
    global _x11
    if _x11 is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultScreen.argtypes = [ctypes.c_void_p]
        for f in ("XRootWindow", "XDisplayWidth", "XDisplayHeight"):
            getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XRootWindow.restype = ctypes.c_ulong
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _x11 = lib
    lib = _x11
    display = lib.XOpenDisplay(None)
    expect(display, "no display %r" % os.environ.get("DISPLAY"))
    try:
        number = lib.XDefaultScreen(display)
        width, height = lib.XDisplayWidth(display, number), lib.XDisplayHeight(display, number)
        image = lib.XGetImage(display, lib.XRootWindow(display, number), 0, 0, width, height,
                              ctypes.c_ulong(-1).value, 2)  # AllPlanes, ZPixmap
        expect(bool(image), "XGetImage gave no image of the root window")
        im = image.contents
        expect(im.bits_per_pixel == 32 and im.depth == 24, "a %d-bit screen of %d bits a pixel"
               % (im.depth, im.bits_per_pixel))
        raw = np.ctypeslib.as_array(im.data, (im.height * im.bytes_per_line,)).copy()
        masks = (im.red_mask, im.green_mask, im.blue_mask)
        shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        if all(mask >> shift == 255 and shift % 8 == 0 for mask, shift in zip(masks, shifts)):
            # Each colour a byte of the pixel's word: those bytes, picked.
            places = [shift // 8 if im.byte_order == 0 else 3 - shift // 8 for shift in shifts]
            pixels = raw.reshape(im.height, -1)[:, :4 * im.width].reshape(im.height, im.width, 4)
            rgb = pixels[..., places]
        else:
            words = raw.view("<u4" if im.byte_order == 0 else ">u4").reshape(im.height, -1)[:, :im.width]
            rgb = np.empty((im.height, im.width, 3), np.uint8)
            for k, (mask, shift) in enumerate(zip(masks, shifts)):
                rgb[..., k] = (words & np.uint32(mask)) >> np.uint32(shift)
        lib.XFree(im.data)
        lib.XFree(image)
        return rgb.astype(int)
    finally:
        lib.XCloseDisplay(display)


def plot_shown(timeout):
    """Waits until the screen shows a colourful plot of at least 200 x 200
    pixels; the fraction of colourful pixels, 0 when none came."""
    end = time.monotonic() + timeout
    while True:
        img = screen()
        fraction = colourful(img).mean()
        if plot_area(img, 200, 200) is not None or time.monotonic() > end:
            return fraction if plot_area(img, 200, 200) is not None else 0.0
        time.sleep(0.3)


def case_pickpt_window(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek")
        engine = Engine(tmp)
        try:
            engine.send("open quad.brek\npc var=rect2d_lin\nplot pc\necho \"plotted\"\n")
            engine.wait_for("plotted")
            before = plot_shown(60)
            expect(before > 0, "the plot never showed:\n" + engine.seen)
            engine.send("pick var=rect2d_lin\npickpt 1 0.5 0.5\necho \"picked\"\n")
            engine.wait_for("picked")
            expect("A: rect2d_lin from quad.brek at (0.500000,0.500000)" in engine.seen, engine.seen)
            # The picture stays (the drawing area is not left black).
            for _ in range(3):
                img = screen()
                shown = colourful(img).mean()
                expect(shown > 0.8 * before, "after pickpt %.3f of the screen is colourful, before %.3f"
                       % (shown, before))
                time.sleep(0.3)
        finally:
            engine.close()


# --------------------------------------------------------------------------
# Material plots of materials the data spoil: too many mixed in a zone,
# numbers matnos does not list, and the lowest int as a number

HOSTILE = os.path.join(os.environ.get("KVX_BINARY_DIR", "."), "hostile")


def copy_hostile(workdir, *names):
    for n in names:
        shutil.copy(os.path.join(HOSTILE, n), workdir)


def case_many_materials(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_hostile(tmp, "mat3d_many_mixed.brek")
        # Twelve materials in every zone of a 4 x 4 x 4 block: the pieces of
        # a few zones do not fit the 4096 a surface keeps.  The other zones
        # are drawn, with the axes, and the zones left out are counted.
        out, err = run_script(tmp, """open mat3d_many_mixed.brek
smat var=mat
plot smat
savewin filename=smat type=ppm
savewin
savewin filename=smat type=stl
savewin
newplot
bnd var=mat
plot bnd
savewin filename=bnd type=stl
savewin
""")
        lines = [line for line in err.splitlines() if line.startswith("Korvex Error")]
        told = re.compile(r"Korvex Error: Error in boundnew3 : number of tetrahedrons is greater than the maximum "
                          r"of 4096 in (\d+) zones, left out of the surface$")
        counts = {int(m.group(1)) for m in map(told.match, lines) if m}
        expect(lines and all(told.match(line) for line in lines), "messages: %s" % lines[:3])
        expect(len(counts) == 1 and 0 < min(counts) < 64, "zones left out: %s" % counts)
        for name in ("smat", "bnd"):
            box, facets = stl_bounds(os.path.join(tmp, name + ".stl"))
            expect(facets > 1000, "%s: %d facets" % (name, facets))
            for axis in "XYZ":
                expect(box[axis][0] >= -1e-4 and box[axis][1] <= 4 + 1e-4, "%s: box %r" % (name, box))
        img = read_picture(os.path.join(tmp, "smat.ppm"))
        area = plot_area(img, 100, 100)
        expect(area is not None, "no plot area")
        x0, x1, y0, y1 = area
        filled = (img[y0:y1, x0:x1].min(axis=2) < 200).mean()
        expect(filled > 0.95, "%.3f of the plot area filled" % filled)
        # The axes' frame: dark tick labels below the plot area.
        below = img[y1 + 2:y1 + 40, x0:x1]
        expect((below.max(axis=2) < 60).any(), "no axis labels below the plot")


def case_material_numbers(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_hostile(tmp, "mat2d_unlisted.brek", "mat2d_int_min.brek", "mat3d_int_min.brek")
        # Zones of numbers matnos does not list are left out, and the
        # numbers are named once for each drawing.
        out, err = run_script(tmp, """open mat2d_unlisted.brek
smat var=mat
plot smat
""")
        lines = [line for line in err.splitlines() if line.startswith("Korvex Error")]
        expect(lines == ["Korvex Error: Material plot: material numbers 7, 9 are not in matnos; their zones "
                         "are left out."], "unlisted numbers: %s" % lines)
        # The lowest int as a material number is drawn like any other, in
        # 2-D and 3-D, whole and selected (the sanitizer build stops on an
        # overflow of its colour).
        for name in ("mat2d_int_min", "mat3d_int_min"):
            out, err = run_script(tmp, """open %s.brek
smat var=mat
plot smat
newplot
bnd var=mat
plot bnd
newplot
materials 1
pc var=var
plot pc
savewin filename=%s type=ppm
savewin
""" % (name, name))
            expect("Error" not in err and "runtime error" not in err, "%s: %s" % (name, err[-400:]))
            img = read_picture(os.path.join(tmp, name + ".ppm"))
            expect(plot_area(img, 50, 50) is not None, "%s: nothing drawn" % name)


CASES = {
    "slice_tool": case_slice_tool,
    "polyhedra": case_polyhedra,
    "iso_ghosts": case_iso_ghosts,
    "matsel": case_matsel,
    "pickzone": case_pickzone,
    "pickpt_window": case_pickpt_window,
    "many_materials": case_many_materials,
    "material_numbers": case_material_numbers,
}


if __name__ == "__main__":
    sys.exit(check_script_pictures.main(sys.argv, CASES, __doc__))

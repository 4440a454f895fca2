#!/usr/bin/python3
"""Every plot kind, through the operators, into every writer, at one
placement and scale, against the same at 0 and scale 1.

usage: placement_matrix.py TOOL PLACEMENT REFERENCE_DIR

TOOL is placed_blocks_tool.  PLACEMENT "unit" writes the reference into
REFERENCE_DIR; the others ("far", "far_minus", "small20", "small30",
"small3", "small6") run at their placement and compare what they made
with it:

- each picture's coloured pixels (the plots; axis labels, titles and
  dates are black) within 1% of the reference's;
- pick reports: the same zones and values, at the typed points;
- line-out curves: the same values, the distances along the line scaled,
  within a float step;
- STL files: the same facets, open edges and, scaled back, volume;
- PostScript pages, drawn by Ghostscript: coloured pixels within 1%.

The blocks are the same at every placement (unit coordinates that are
floats at 4e6 and at 2^-30 alike), so whatever differs is the engine's;
at the scales 1e-3 and 1e-6 the coordinates are the nearest floats, and
what is worked out from them is compared within the data's float
resolution.  Each placement is engine runs side by side: one of the 2-D
meshes, one of the 3-D, and those of placement_rows.py (slanted and
short line-outs, curves far out, typed 3-D picks in a window).  A new
plot kind or writer joins the scripts below.
"""
import concurrent.futures
import json
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scratch_arrays import scratch  # noqa: E402
import placement_rows  # noqa: E402

PLACEMENTS = {"unit": (0.0, 1.0), "far": (4e6, 1.0), "far_minus": (-4e6, 1.0),
              "small20": (0.0, 2.0 ** -20), "small30": (0.0, 2.0 ** -30),
              "small3": (0.0, 1e-3), "small6": (0.0, 1e-6)}
KORVEXX = os.environ.get("KORVEXX", "korvexx")
VIEW3 = "rotx -30\nroty 35\n"


class Placement:
    def __init__(self, offset, scale):
        self.offset, self.scale = offset, scale
        # Whether the blocks' unit coordinates are floats there: at the
        # scales 1e-3 and 1e-6 they are the nearest floats, and what is
        # worked out from them differs from unit scale by their rounding.
        self.exact = math.frexp(scale)[0] == 0.5

    def w(self, u):
        """The world coordinate of unit coordinate U, written so that it
        reads back as the same double."""
        return "%.17g" % (self.offset + self.scale * u)

    def pt(self, *us):
        return " ".join(self.w(u) for u in us)


# The 3-D pictures are 512 x 512: a block fills most of the picture, a
# zone some 60 pixels across, and one percent of a plot's coloured
# pixels is a strip of a pixel or two along its outline; lines are a
# pixel wide at every size.  What moves, grows or goes at a placement
# shows as it does at 1024 x 1024, for a quarter of the pixels.  The 2-D
# pictures keep the window's 1024 x 1024: their axes, drawn in the mesh's
# colour, have their ticks at round numbers of the world's coordinates
# (every 1 at unit scale, every 1e-6 at 2^-20), so the ticks differ from
# the reference's while the block's lines and box do not; at 512 the
# ticks alone tip the mesh pictures over one percent.
SIZE3 = "savewin xres=512 yres=512\n"


def save(name, kinds=("ppm",)):
    return "".join("savewin filename=%s type=%s\nsavewin\n" % (name, k) for k in kinds)


def script2(p):
    """The 2-D meshes: every 2-D plot kind, the material iterations, a
    reflection, picks and a line-out, PostScript of two of them."""
    s = "open placed.brek\n"
    curve = 0
    for m in ("r2", "c2", "u2"):
        plots = [
            ("pcz", "pc var=%s_z type=zone\nplot pc\n" % m, ("ppm", "ps")),
            ("pcn", "pc var=%s_n type=zonesmooth\nplot pc\n" % m, ("ppm",)),
            ("iso", "iso var=%s_n nlevels=5 lc=off\nplot iso\n" % m, ("ppm",)),
            ("mesh", "mesh var=%s lc=red\nplot mesh\n" % m, ("ppm",)),
            ("vec", "vec var=%s_v lc=green\nplot vec\n" % m, ("ppm",)),
            ("stream", "stream var=%s_v lc=blue\nplot stream\n" % m, ("ppm",)),
            ("label", "label var=%s_z tc=blue\nplot label\n" % m, ("ppm",)),
            ("surf", "surf var=%s_n\nplot surf\n" % m, ("ppm",)),
            ("bnd", "bnd var=%s_mat\nplot bnd\n" % m, ("ppm",)),
            # The plot operations are an option of pc and stay until set off.
            ("refl", "pc var=%s_z type=zone pop=reflectp(xmin)\nplot pc\npc pop=off\n" % m, ("ppm",)),
        ]
        for it in range(4):
            plots.append(("smat%d" % it, "mir iter=%d\nsmat var=%s_mat\nplot smat\n" % (it, m),
                          ("ppm", "ps") if it == 2 else ("ppm",)))
        for name, body, kinds in plots:
            s += "newplot\nreset view\n" + body + save("%s_%s" % (m, name), kinds)
        if m == "r2":
            # The window's limits shown and typed as world coordinates.
            s += "newplot\nreset view\npc var=r2_z type=zone\nplot pc\nshow view\n"
            s += "wp %s\n" % p.pt(1.5, 6.5, 1, 5) + save("r2_wp") + "show view\n"
        # Picks inside zones, and a line-out across the block.
        s += "newplot\nreset view\nmir iter=0\npc var=%s_z type=zone\nplot pc\npick var=%s_z\n" % (m, m)
        for u in ((2.5, 3.5), (4.4, 1.7), (6.3, 4.7), (0.6, 0.45)):
            s += "pickpt 1 %s\n" % p.pt(*u)
        s += "dist var=%s_z outwin=0\ndistline 1 %s\n" % (m, p.pt(0.5, 0.5, 7.5, 5.5))
        s += "save lineout_%s.txt %s\n" % (m, chr(ord("A") + curve))
        curve += 1
    return s


def script3(p):
    """The 3-D meshes: every 3-D plot kind, lit, the material surfaces
    at every iteration, orthogonal and arbitrary slices with their picks
    and line-outs, a reflection; STL of the surfaces."""
    s = SIZE3 + "open placed.brek\n"
    curve = 0
    for m in ("r3", "c3", "u3"):
        plots = [
            ("pcz", "pc var=%s_z type=zone\nplot pc\n" % m, ("ppm", "stl")),
            ("pcn", "pc var=%s_n\nplot pc\n" % m, ("ppm",)),
            ("iso", "iso var=%s_n level=1.7 lc=off\nplot iso\n" % m, ("ppm", "stl")),
            ("mesh", "mesh var=%s lc=red\nplot mesh\n" % m, ("ppm",)),
            ("vec", "vec var=%s_v lc=green\nplot vec\n" % m, ("ppm",)),
            ("stream", "stream var=%s_v lc=blue\nplot stream\n" % m, ("ppm",)),
            ("label", "label var=%s_z tc=blue\nplot label\n" % m, ("ppm",)),
            ("bnd", "bnd var=%s_mat\nplot bnd\n" % m, ("ppm",)),
            ("refl", "pc var=%s_z type=zone pop=reflectp(xmin)\nplot pc\npc pop=off\n" % m, ("ppm",)),
        ]
        if m == "c3":
            # Streams are traced in rectilinear and unstructured 3-D blocks only.
            plots = [c for c in plots if c[0] != "stream"]
        for it in range(4):
            plots.append(("smat%d" % it, "mir iter=%d\nsmat var=%s_mat\nplot smat\n" % (it, m), ("ppm", "stl")))
        for name, body, kinds in plots:
            s += "newplot\nreset view\n" + VIEW3 + body + save("%s_%s" % (m, name), kinds)
        if m == "r3":
            # The 3-D window's limits shown as world coordinates.
            s += "newplot\nreset view\npc var=r3_z type=zone\nplot pc\nshow view\n"
        s += "mir iter=0\n"
        # An orthogonal slice across z between nodes, and one on a node
        # plane; an arbitrary slice, flat and left in 3-D.
        slices = [("oslz", "oslice(%s_z, zz=%s)" % (m, p.w(1.5))),
                  ("osln", "oslice(%s_n, yy=%s)" % (m, p.w(2))),
                  ("asl", "aslice(%s_n, %s, 1,1,1, 0,0,1)" % (m, ",".join(p.w(u) for u in (3, 2.5, 2)))),
                  ("asl3", "aslice(%s_z, %s, 0.3,0.2,1, 3)" % (m, ",".join(p.w(u) for u in (3, 2.5, 2))))]
        for name, expr in slices:
            var = "%s_%s" % (m, name)
            s += "newplot\nreset view\ndefvar %s %s\npc var=%s\nplot pc\n" % (var, expr, var)
            if name == "asl3":
                s += VIEW3 + "replot pc\n" + save(var, ("ppm", "stl"))
                continue
            s += save(var)
            if name == "oslz":
                s += "pick var=%s\n" % var
                for u in ((2.5, 3.5), (4.4, 1.6), (0.6, 0.45)):
                    s += "pickpt 1 %s\n" % p.pt(*u)
                s += "dist var=%s outwin=0\ndistline 1 %s\n" % (var, p.pt(0.5, 0.5, 5.5, 4.5))
                s += "save lineout_%s.txt %s\n" % (var, chr(ord("A") + curve))
                curve += 1
    return s + script3_matsel(p)


# The material selections each slice is drawn under: one material, two,
# and every one (which must draw as no selection does).
SELECTIONS = ("1", "2 3", "1 2 3")


def script3_matsel(p):
    """Slices under material selections: each 3-D mesh alone in its
    folder (where a selection finds its material), sliced flat and kept in
    3-D by aslice and across z by oslice under each selection; picks on
    the orthogonal slice."""
    s = "mir iter=0\n"
    for m in ("r3", "c3", "u3"):
        s += "cd /%s\n" % m
        at = ",".join(p.w(u) for u in (3, 2.5, 2))
        for sel in SELECTIONS:
            tag = "%s_sel%s" % (m, sel.replace(" ", ""))
            s += "materials %s\n" % sel
            rows = [("asl", "aslice(%s_n, %s, 1,1,1, 0,0,1)" % (m, at), False),
                    ("asl3", "aslice(%s_z, %s, 0.3,0.2,1, 3)" % (m, at), True),
                    ("osl", "oslice(%s_z, zz=%s)" % (m, p.w(1.5)), False)]
            for name, expr, kept in rows:
                var = "%s_%s" % (tag, name)
                s += "newplot\nreset view\ndefvar %s %s\npc var=%s\nplot pc\n" % (var, expr, var)
                if kept:
                    s += VIEW3 + "replot pc\n" + save(var, ("ppm", "stl"))
                    continue
                s += save(var)
                if name == "osl":
                    s += "pick var=%s\n" % var
                    for u in ((2.5, 3.5), (4.4, 1.6), (0.6, 0.45)):
                        s += "pickpt 1 %s\n" % p.pt(*u)
        s += "materials all\ncd /\n"
    return s


# Weld rows: thin zones, and a block of nested materials reflected whole
# and as two blocks joined at a seam (placed_welds.cpp), and the material
# boundaries of the 3-D meshes, all saved as STL.  The thin layer (2^-17 of
# a zone) is held by the floats at 0 at every scale, by none far from 0:
# its rows run only where the placement holds it.
THIN_ROWS = [("t3_pc", "pc var=t3_z\nplot pc\n"), ("t3_smat", "smat var=t3_mat\nplot smat\n"),
             ("t3_bnd", "bnd var=t3_mat\nplot bnd\n")]
SEAM_PAIR = ("s3", "s3s")


def holds_thin(p):
    return p.offset == 0


def script3_welds(p):
    s = "open placed.brek\n"
    rows = list(THIN_ROWS) if holds_thin(p) else []
    for m in ("r3", "c3", "u3"):
        for it in range(4):
            rows.append(("%s_bndstl%d" % (m, it), "mir iter=%d\nbnd var=%s_mat\nplot bnd\n" % (it, m)))
    for m in SEAM_PAIR:
        for it in (0, 2):
            rows.append(("%s_refl%d" % (m, it), "mir iter=%d\nsmat var=%s_mat pop=reflectp(xmin)\nplot smat\n"
                         "smat pop=off\n" % (it, m)))
    for name, body in rows:
        s += "newplot\nreset view\n" + VIEW3 + body + save(name, ("stl",))
    return s + "mir iter=0\n"


def weld_rows_not_made(p):
    """The weld rows' files a placement does not make."""
    return set() if holds_thin(p) else {n + ".stl" for n, _ in THIN_ROWS}


def check_welds(m, ref, p, failures):
    """The reflected seam-joined blocks make the one block's solid; the
    material boundaries, open sheets whose enclosed volume means nothing,
    keep their facets and open edges as the other surfaces between nodes
    do, and their area (scaled back), within what the rounding of their
    corners gives far from 0.  The boundaries leave m["stl"] for m["bnd_stl"]."""
    def fail(what):
        failures.append(what)
        print("FAILED: " + what, flush=True)

    m["bnd_stl"] = {n: m["stl"].pop(n) for n in [n for n in m["stl"] if "_bndstl" in n]}
    for n, want in (ref or {}).get("bnd_stl", {}).items():
        have = m["bnd_stl"].get(n)
        if have is None:
            fail("%s: not made" % n)
            continue
        if p.offset == 0:
            same = (have["facets"], have["open_edges"]) == (want["facets"], want["open_edges"])
            tol = 1e-5
        else:
            # Far out the corners move by up to half a float step, an
            # eighth of a zone at 4e6: a slanted sheet crumples.
            same = have["facets"] <= want["facets"] and have["open_edges"] <= want["open_edges"]
            tol = 0.1
        if not same or abs(have["area"] - want["area"]) > tol * want["area"]:
            fail("%s: %d facets, %d open edges, area %.9g; %d, %d and %.9g at unit scale" %
                 (n, have["facets"], have["open_edges"], have["area"], want["facets"], want["open_edges"],
                  want["area"]))
    for it in (0, 2):
        one, two = (m["stl"].get("%s_refl%d.stl" % (b, it)) for b in SEAM_PAIR)
        if one is None or two is None or (one["facets"], one["open_edges"]) != (two["facets"], two["open_edges"]) \
                or abs(one["volume"] - two["volume"]) > 1e-6 * abs(one["volume"]) or one["open_edges"]:
            fail("reflected seam, %d iterations: %s, one block %s" % (it, two, one))


def run(work, name, text):
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "LANG": "C"}
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("KVX_")
                or k in ("VEZODURIVA", "MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR")})
    # The 3-D pictures are drawn in the engine's own thread: no drawing
    # threads started for pictures this small.
    env["LP_NUM_THREADS"] = "0"
    with open(os.path.join(work, name + ".kvx"), "w") as f:
        f.write(text + "end\n")
    with open(os.path.join(work, name + ".kvx")) as f:
        r = subprocess.run([KORVEXX, "-nowin"], stdin=f, cwd=work, env=env, capture_output=True, text=True,
                           timeout=600)
    return r


def coloured(path):
    """The number of coloured pixels of a PPM picture: the plots' own;
    black, white and greys (text, axes, the page) are not counted."""
    with open(path, "rb", buffering=0) as f:
        data = scratch("file", f.seek(0, 2))
        f.seek(0)
        f.readinto(memoryview(data))
    head = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s", data[:256].tobytes())
    w, h = int(head.group(1)), int(head.group(2))
    img = data[head.end():head.end() + w * h * 3].reshape(h, w, 3)
    r, g, b = img[..., 0], img[..., 1], img[..., 2]
    # The largest channel is never below the smallest: uint8 holds the spread.
    hi, lo = scratch("hi", (h, w)), scratch("lo", (h, w))
    np.maximum(np.maximum(r, g, out=hi), b, out=hi)
    np.minimum(np.minimum(r, g, out=lo), b, out=lo)
    np.subtract(hi, lo, out=hi)
    mask = scratch("mask", (h, w), bool)
    return int(np.count_nonzero(np.greater(hi, 60, out=mask)))


def postscript_coloured(paths):
    """Coloured pixels of each PostScript page as Ghostscript draws it,
    all pages drawn by one Ghostscript run: each file holds one page, so
    the Nth page drawn is the Nth file's."""
    out = {}
    if not paths:
        return out
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r60",
                        "-sOutputFile=" + os.path.join(d, "page%03d.ppm")] + list(paths),
                       check=True, capture_output=True)
        pages = sorted(os.listdir(d))
        if len(pages) != len(paths):
            raise SystemExit("Ghostscript drew %d pages of %d PostScript files" % (len(pages), len(paths)))
        for path, page in zip(paths, pages):
            out[os.path.basename(path)] = coloured(os.path.join(d, page))
    return out


def read_stl(path, p):
    """Facets, open edges (edges not shared by exactly two facets) and the
    enclosed volume, in unit coordinates, of an ASCII STL file."""
    verts = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and words[0] == "vertex":
                verts.append(tuple(float(v) for v in words[1:4]))
    tri = np.array(verts, float).reshape(-1, 3, 3)
    unit = (tri - p.offset) / p.scale
    a, b, c = unit[:, 0], unit[:, 1], unit[:, 2]
    volume = float(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6)
    area = float(np.linalg.norm(np.cross(b - a, c - a), axis=1).sum() / 2)
    edges = {}
    for t in tri:
        keys = [tuple(v) for v in t]
        for i in range(3):
            e = tuple(sorted((keys[i], keys[(i + 1) % 3])))
            edges[e] = edges.get(e, 0) + 1
    return {"facets": len(tri), "open_edges": sum(1 for n in edges.values() if n != 2), "volume": volume,
            "area": area}


# A pick report: "A: NAME from FILE at (X,Y) (I,J) = VALUE", quad zones
# with their indices, unstructured ones followed by "zone = Z, nodes = ...";
# a slice's NAME holds its coordinate ("v, zz=1.5").
PICK = re.compile(r"\b[A-Z]+: (.+?) from \S+ at \(([^,]+),([^)]+)\)(?: \(([^)]*)\))? = (\S+)\n"
                  r"(?:zone = (\d+), nodes = ([\d ]+))?")
SLICE_NAME = re.compile(r"^(.*), (xx|yy|zz)=(\S+)$")
# The limits `show view` prints in world coordinates: a 2-D window's,
# a 3-D window's box.
VIEW_LIMITS = {"two": re.compile(r"^(Window) = (.+)$", re.M), "three": re.compile(r"^(Window3) = (.+)$", re.M)}


def measure(work, p, outs, side):
    m = {"pictures": {}, "stl": {}, "picks": [], "lineouts": {}, "views": []}
    names = sorted(os.listdir(work))
    for n in names:
        path = os.path.join(work, n)
        if n.endswith(".ppm"):
            m["pictures"][n] = coloured(path)
        elif n.endswith(".stl"):
            m["stl"][n] = read_stl(path, p)
        elif n.startswith("lineout_"):
            pts = [tuple(float(v) for v in l.split()) for l in open(path) if l.strip() and not l.startswith("#")]
            m["lineouts"][n] = [(x / p.scale, y) for x, y in pts]
    for out in outs:
        for what, numbers in VIEW_LIMITS[side].findall(out):
            m["views"].append([what, [(float(v) - p.offset) / p.scale for v in numbers.split()]])
        for var, x, y, index, value, zone, nodes in PICK.findall(out):
            m["picks"].append({"var": var, "at": [float(x), float(y)], "index": index or zone + ":" + nodes.strip(),
                               "value": value})
    return m


def compare(got, ref, p, failures):
    def fail(what):
        failures.append(what)
        print("FAILED: " + what, flush=True)

    for kind in ("pictures", "postscript"):
        for n, want in ref[kind].items():
            have = got[kind].get(n)
            if have is None:
                fail("%s: not made" % n)
            elif abs(have - want) > max(0.01 * want, 2):
                fail("%s: %d coloured pixels, %d at unit scale" % (n, have, want))
    for n, want in ref["stl"].items():
        have = got["stl"].get(n)
        if have is None:
            fail("%s: not made" % n)
            continue
        # Corners of surfaces cut between nodes (iso-surfaces, material
        # interfaces, slices) are not floats far from 0: those the file's
        # floats cannot tell apart become one, and a facet that collapses
        # so goes.  Such a file may hold fewer facets, never more, and no
        # more open edges; a surface through nodes only keeps every facet.
        between_nodes = not n.split("_", 1)[1].startswith("pc")
        if between_nodes and p.offset != 0:
            same = have["facets"] <= want["facets"] and have["open_edges"] <= want["open_edges"]
        else:
            same = have["facets"] == want["facets"] and have["open_edges"] == want["open_edges"]
        if not same:
            fail("%s: %d facets, %d open edges; %d and %d at unit scale" %
                 (n, have["facets"], have["open_edges"], want["facets"], want["open_edges"]))
        # Vertices the file cannot hold exactly (a float near 4e6 is a
        # multiple of 1/4) move by half a float step at most: the volume
        # may move by the area times that, in unit coordinates.
        step = float(np.spacing(np.float32(abs(p.offset) + 16 * p.scale))) / p.scale
        if abs(have["volume"] - want["volume"]) > max(1e-5 * abs(want["volume"]), want["area"] * step / 2):
            fail("%s: volume %.9g, %.9g at unit scale" % (n, have["volume"], want["volume"]))
    # Values are the unit run's where the coordinates are too.
    placement_rows.compare_lineouts(got["lineouts"], ref["lineouts"], 2 ** -18, p.exact, fail)
    # The window's limits: the unit run's, placed, within a float step of
    # the world coordinate (a window round a block is a float there).
    if len(got.get("views", [])) != len(ref.get("views", [])):
        fail("%d view limits shown, %d at unit scale" % (len(got.get("views", [])), len(ref.get("views", []))))
    for (what, have), (_, want) in zip(got.get("views", []), ref.get("views", [])):
        step = float(np.spacing(np.float32(abs(p.offset) + 16 * p.scale))) / p.scale
        if len(have) != len(want) or any(abs(h - w) > step + 1e-6 * abs(w) for h, w in zip(have, want)):
            fail("%s = %s where unit scale has %s" % (what, have, want))
    if len(got["picks"]) != len(ref["picks"]):
        fail("%d picks reported, %d at unit scale" % (len(got["picks"]), len(ref["picks"])))
    for have, want in zip(got["picks"], ref["picks"]):
        at = [p.offset + p.scale * u for u in want["at"]]
        typed = [float(np.float32(v)) for v in at]
        name, wname = SLICE_NAME.match(have["var"]), SLICE_NAME.match(want["var"])
        # A slice is named by its world coordinate, written to read back.
        same_name = have["var"] == want["var"] if not wname else \
            name is not None and name.group(1, 2) == wname.group(1, 2) and \
            float(np.float32(name.group(3))) == float(np.float32(p.offset + p.scale * float(wname.group(3))))
        if not same_name or (have["index"], have["value"]) != (want["index"], want["value"]) or \
                any(float(np.float32(h)) != t for h, t in zip(have["at"], typed)):
            fail("pick of %s at %s: %s" % (want["var"], at, have))


def main(tool, placement, refdir):
    p = Placement(*PLACEMENTS[placement])
    with tempfile.TemporaryDirectory(prefix="kvx_placement_") as work:
        r = subprocess.run([tool, os.path.join(work, "placed.brek"), repr(p.offset), repr(p.scale)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit("placed_blocks_tool: " + r.stderr)
        dirs = {}
        for side in ("two", "three"):
            dirs[side] = os.path.join(work, side)
            os.mkdir(dirs[side])
            os.link(os.path.join(work, "placed.brek"), os.path.join(dirs[side], "placed.brek"))
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            two = pool.submit(run, dirs["two"], "two", script2(p))
            three = pool.submit(run, dirs["three"], "three", script3(p) + script3_welds(p))
            rows = placement_rows.submit(pool, p, work)
            runs = {"two": two.result(), "three": three.result()}
            rows_measured, rows_errors = placement_rows.measure(rows, p)
        failures = []
        for e in rows_errors:
            failures.append("rows run " + e)
            print("FAILED: " + failures[-1], flush=True)
        for side, r in runs.items():
            errors = [l for l in r.stderr.splitlines() if l.strip()]
            if r.returncode != 0 or errors:
                failures.append("%s-D run: status %d, %s" % (side, r.returncode, errors[:6]))
                print("FAILED: " + failures[-1], flush=True)
        m = {}
        for side in ("two", "three"):
            part = measure(dirs[side], p, [runs[side].stdout], side)
            for k, v in part.items():
                if isinstance(v, dict):
                    m.setdefault(k, {}).update(v)
                else:
                    m.setdefault(k, []).extend(v)
        ref = None
        if placement != "unit":
            with open(os.path.join(refdir, "measures.json")) as f:
                ref = json.load(f)
            for n in weld_rows_not_made(p):
                ref["stl"].pop(n, None)
        check_welds(m, ref, p, failures)
        m["postscript"] = postscript_coloured([os.path.join(dirs[side], n) for side in ("two", "three")
                                               for n in sorted(os.listdir(dirs[side])) if n.endswith(".ps")])
        keep = os.environ.get("KVX_PLACEMENT_KEEP")
        if keep:
            # What the engine made, kept to look at.
            subprocess.run(["cp", "-r", work, os.path.join(keep, placement)], check=True)
        m["rows"] = placement_rows.to_json(rows_measured)
        if placement == "unit":
            os.makedirs(refdir, exist_ok=True)
            with open(os.path.join(refdir, "measures.json"), "w") as f:
                json.dump(m, f, indent=1, sort_keys=True)
            blank = [n for n, c in m["pictures"].items() if c < 20]
            if blank:
                failures.append("pictures with nothing coloured at unit scale: %s" % blank)
            print("%d pictures, %d STL files, %d picks, %d line-outs, %d PostScript pages" %
                  (len(m["pictures"]), len(m["stl"]), len(m["picks"]), len(m["lineouts"]), len(m["postscript"])))
        else:
            compare(m, ref, p, failures)

            def fail(what):
                failures.append(what)
                print("FAILED: " + what, flush=True)
            placement_rows.compare(rows_measured, placement_rows.from_json(ref["rows"]), p, fail)
        print("%d failed" % len(failures))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))

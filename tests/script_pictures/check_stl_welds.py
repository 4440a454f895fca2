#!/usr/bin/python3
"""STL files of thin zones and of reflected seam-joined material blocks,
read by admesh and numpy.

usage: check_stl_welds.py thin STL_CASES_TOOL
       check_stl_welds.py seams STL_CASES_TOOL
       check_stl_welds.py seams_far STL_CASES_TOOL
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_script_pictures  # noqa: E402
from check_script_pictures import expect, run_script  # noqa: E402
from check_stl import admesh, edge_check  # noqa: E402

# Thin zones: (label, box arguments of stl_cases_tool: zones along x, y, z,
# the low corner, the zone sides and the first layer's thickness along z).
# Each is checked against its fat twin, the same zones with every side a
# whole unit: the same facets and closure, and the volume and area of its
# own box.
THIN = [
    ("film 4x4x1 of 1 x 1 x 5e-6", (4, 4, 1, 0.0, 1, 1, 5e-6)),
    ("film 1 m from 0, 1e-6 thick", (4, 4, 1, 1.0, 1, 1, 1e-6)),
    ("plate 100 x 100 x 1e-4", (1, 1, 1, 0.0, 100, 100, 1e-4)),
    ("plate of 2 x 2 zones 100 x 100 x 1e-4", (2, 2, 1, 0.0, 100, 100, 1e-4)),
    ("block 4x4x4, first layer 5e-6", (4, 4, 4, 0.0, 1, 1, 1, 5e-6)),
    ("film 4x4x1 of 1 x 1 x 1e-7", (4, 4, 1, 0.0, 1, 1, 1e-7)),
    ("film 3 m from 0, 4 float steps thick", (4, 4, 1, 3.0, 1, 1, 4 * 2.0 ** -22)),
    ("film -1e3 from 0, 1e-3 thick", (4, 2, 1, -1e3, 1, 1, 1e-3)),
]
# The plots of every thin block: the zones' skin, the filled materials
# (both materials drawn: the same skin) and the material boundary (the
# interface between the halves along x, an open sheet).
PLOTS = [("pc", "pc var=zv\nplot pc"), ("smat", "smat var=mat\nplot smat"), ("bnd", "bnd var=mat\nplot bnd")]


def fat_twin(args):
    nx, ny, nz, x0 = args[:4]
    return (nx, ny, nz, x0, 1, 1, 1)


def extents(args):
    """The float extents of the box along x, y and z, as the tool writes
    its nodes."""
    nx, ny, nz, x0, hx, hy, hz = args[:7]
    first = args[7] if len(args) > 7 else hz
    ends = [x0 + nx * hx, x0 + ny * hy, x0 + first + (nz - 1) * hz]
    return [float(np.float32(e)) - float(np.float32(x0)) for e in ends]


VERTEX = re.compile(r"^\s*vertex\s+(\S+)\s+(\S+)\s+(\S+)\s*$", re.M)


def read_facets(path):
    """The corners of an ASCII STL file's facets as the floats readers of
    STL take (n x 3 x 3), and each facet as the set of its corners' texts."""
    with open(path) as f:
        corners = VERTEX.findall(f.read())
    facets = np.array(corners, dtype=np.float64).astype(np.float32).reshape(-1, 3, 3)
    return facets, [frozenset(corners[i:i + 3]) for i in range(0, len(corners) - len(corners) % 3, 3)]


def solid(path, sets=None):
    """What admesh and numpy make of an STL file; the sets of its facets'
    corner texts into `sets` when given."""
    facets, corner_sets = read_facets(path)
    if sets is not None:
        sets.extend(corner_sets)
    report, _ = admesh(path)
    p = facets.astype(np.float64) - facets[0, 0].astype(np.float64)
    a, b, c = p[:, 0], p[:, 1], p[:, 2]
    return {"facets": len(facets), "bad edges": edge_check(facets), "parts": report["parts"],
            "disconnected": report["disconnected"], "backwards": report["backwards"],
            "volume": float(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6),
            "area": float(np.linalg.norm(np.cross(b - a, c - a), axis=1).sum() / 2)}


def case_thin(args):
    tool = args[0]
    with tempfile.TemporaryDirectory() as tmp:
        script = ""
        for k, (_, box) in enumerate(THIN):
            for side, twin in (("thin", box), ("fat", fat_twin(box))):
                name = "%s%d" % (side, k)
                subprocess.run([tool, os.path.join(tmp, name + ".brek"), "box"] + [repr(v) for v in twin],
                               check=True)
                script += "open %s.brek\n" % name
                for plot, body in PLOTS:
                    script += "clear\n%s\nsavewin filename=%s_%s type=stl\nsavewin\n" % (body, name, plot)
        run_script(tmp, script)
        for k, (label, box) in enumerate(THIN):
            size = extents(box)
            for plot, _ in PLOTS:
                if plot == "bnd" and box[0] < 2:
                    continue  # one material: no boundary
                got, want = (solid(os.path.join(tmp, "%s%d_%s.stl" % (side, k, plot))) for side in ("thin", "fat"))
                shape = ("facets", "bad edges", "parts", "disconnected", "backwards")
                expect(all(got[s] == want[s] for s in shape),
                       "%s, %s: %s; with unit zones %s" % (label, plot, got, want))
                if plot == "bnd":
                    # The interface at the middle of x: y by z.
                    expect(abs(got["area"] - size[1] * size[2]) <= 1e-6 * size[1] * size[2],
                           "%s, bnd: area %.9g, want %.9g" % (label, got["area"], size[1] * size[2]))
                    continue
                volume = size[0] * size[1] * size[2]
                expect(got["bad edges"] == 0 and abs(got["volume"] - volume) <= 1e-6 * volume,
                       "%s, %s: volume %.9g, want %.9g (%s)" % (label, plot, got["volume"], volume, got))


# Seams: a block of three nested materials, as one block and as two blocks
# split across y with a ghost layer each side of the seam, at 0 and far
# from it; the filled materials reflected about the low x side make the
# same solid from both, its face on the mirror plane left out.  A test for
# each place.
SEAM_N = 32


def seams_at(args, places):
    tool = args[0]
    with tempfile.TemporaryDirectory() as tmp:
        script = ""
        for k, x0 in enumerate(places):
            for split in (0, 1):
                name = "n%d_%d" % (k, split)
                subprocess.run([tool, os.path.join(tmp, name + ".brek"), "nested", str(SEAM_N), str(split), repr(x0)],
                               check=True)
                script += "open %s.brek\n" % name
                for plot in ("smat var=mat", "pc var=zv"):
                    kind = plot.split()[0]
                    script += ("clear\n%s pop=reflectp(xmin)\nplot %s\nsavewin filename=%s_%s type=stl\nsavewin\n"
                               "%s pop=off\n" % (plot, kind, name, kind, kind))
        run_script(tmp, script)
        # The skin of the block and of its mirror image, less the mirror
        # plane's faces: 2 x (6 - 1) faces of N x N zones, two facets each.
        skin = 2 * 5 * SEAM_N * SEAM_N * 2
        for k, x0 in enumerate(places):
            for kind in ("smat", "pc"):
                one, two = ("%s/n%d_%d_%s.stl" % (tmp, k, split, kind) for split in (0, 1))
                sets1, sets2 = [], []
                s1, s2 = solid(one, sets1), solid(two, sets2)
                label = "%s at %g" % (kind, x0)
                expect(s1["facets"] == skin and s1["bad edges"] == 0 and s1["parts"] == 1,
                       "%s, one block: %s" % (label, s1))
                expect(abs(s1["volume"] - 2 * SEAM_N ** 3) <= 1e-6 * 2 * SEAM_N ** 3,
                       "%s, one block: volume %.9g" % (label, s1["volume"]))
                expect(s2 == s1, "%s, two blocks: %s; one block %s" % (label, s2, s1))
                expect(sorted(map(sorted, sets2)) == sorted(map(sorted, sets1)),
                       "%s: the two blocks' facets are not the one block's" % label)


CASES = {"thin": case_thin, "seams": lambda args: seams_at(args, (0.0,)),
         "seams_far": lambda args: seams_at(args, (4e6,))}


if __name__ == "__main__":
    sys.exit(check_script_pictures.main(sys.argv, CASES, __doc__))

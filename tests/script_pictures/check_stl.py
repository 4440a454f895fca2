#!/usr/bin/python3
"""STL files that korvexx -nowin scripts save, read by admesh and numpy.

usage: check_stl.py solids
       check_stl.py scales SCALED_BLOCK_TOOL
       check_stl.py placements PLACED_BLOCK_TOOL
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
from check_script_pictures import copy_samples, expect, run_script  # noqa: E402


def admesh(path):
    """admesh's report on a file (exact edges only, normal directions and
    values checked) as a dict, and its whole text."""
    r = subprocess.run(["admesh", "-e", "-d", "-v", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, check=True)
    out = r.stdout

    def number(pattern):
        m = re.search(pattern, out)
        expect(m is not None, "%s: no %r in\n%s" % (path, pattern, out))
        return float(m.group(1))
    return {"facets": number(r"Number of facets\s*:\s*(\d+)"),
            "disconnected": number(r"Total disconnected facets\s*:\s*(\d+)"),
            "parts": number(r"Number of parts\s*:\s*(\d+)"),
            "reversed": number(r"Facets reversed\s*:\s*(\d+)"),
            "backwards": number(r"Backwards edges\s*:\s*(\d+)"),
            "volume": number(r"Volume\s*:\s*([-0-9.]+)")}, out


def corner_sets(path):
    """The facets of an ASCII STL file as sets of their corner texts."""
    faces, corners = [], []
    with open(path) as f:
        for line in f:
            line = line.split()
            if line and line[0] == "vertex":
                corners.append(tuple(line[1:]))
                if len(corners) == 3:
                    faces.append(frozenset(corners))
                    corners = []
    return faces


def check_solid(path, name, volume):
    """One closed solid wound outward (of the given volume unless None),
    each face once."""
    faces = corner_sets(path)
    expect(len(faces) == len(set(faces)), "%s: %d facets, %d faces" % (name, len(faces), len(set(faces))))
    report, text = admesh(path)
    expect("Reversing all facets" not in text, "%s: wound inward\n%s" % (name, text))
    expect(report["reversed"] == 0 and report["backwards"] == 0, "%s: %s" % (name, report))
    expect(report["disconnected"] == 0, "%s: open edges\n%s" % (name, text))
    expect(report["parts"] == 1 and report["volume"] > 0, "%s: %s" % (name, report))
    if volume is not None:
        expect(abs(report["volume"] - volume) < 1e-4, "%s: volume %s" % (name, report["volume"]))


def case_solids(args):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "ucd.brek", "multi.brek", "multi_blk0.brek", "multi_blk1.brek", "features.brek")
        # The unstructured mesh in pseudocolor (a closed surface), one
        # material of it, one material of a mesh of four blocks that lies in
        # two of them, and all the materials of that mesh: their surfaces
        # meet where the blocks and the materials do.
        run_script(tmp, """open ucd.brek
pc var=ucd3d_lin type=zone
plot pc
savewin filename=pc type=stl
savewin
newplot
materials 1
smat var=ucd3d_mat
plot smat
savewin filename=smat type=stl
savewin
open multi.brek
newplot
materials 1
smat var=mat
plot smat
savewin filename=blocks type=stl
savewin
newplot
materials all
smat var=mat
plot smat
savewin filename=materials type=stl
savewin
""")
        # The pseudocolour faces of the four structured blocks, and of a
        # hexahedron beside a polyhedron (the face they share is given by
        # both zones, wound alike).
        run_script(tmp, """open multi.brek
pc var=lin
plot pc
savewin filename=faces type=stl
savewin
open features.brek
newplot
pc var=poly3d_t
plot pc
savewin filename=poly type=stl
savewin
""")
        # The ucd mesh holds 4 1/6 units.  The four unit blocks fill
        # [0, 2] x [0, 2] x [0, 1]; material 1, the zones with x below
        # 1, fills two of them, which meet at y = 1; materials 2 and 3 fill
        # one each, so that all the materials make the whole.  The
        # hexahedron and the polyhedron are unit cubes.
        for name, volume in (("pc", 25 / 6.0), ("smat", None), ("blocks", 2.0), ("materials", 4.0),
                             ("faces", 4.0), ("poly", 2.0)):
            check_solid(os.path.join(tmp, name + ".stl"), name, volume)


def stl_facets(path):
    """The corners of an ASCII STL file's facets as floats, as readers of
    STL take them (n x 3 x 3), and the texts of its vertex numbers."""
    corners, texts = [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and words[0] == "vertex":
                texts += words[1:]
                corners.append([float(w) for w in words[1:]])
    return np.array(corners, dtype=np.float32).reshape(-1, 3, 3), texts


def vertex_text(f):
    """The text of a vertex coordinate that reads as the float f."""
    text = "%f" % float(f)
    return text if np.float32(float(text)) == f else "%.9g" % float(f)


def open_edges(facets):
    """Edges that an odd number of facets use, the corners compared as the
    floats they read as."""
    count = {}
    for t in facets:
        keys = [tuple(c) for c in t.tolist()]
        for k in range(3):
            e = tuple(sorted((keys[k], keys[(k + 1) % 3])))
            count[e] = count.get(e, 0) + 1
    return sum(1 for n in count.values() if n % 2)


def case_scales(args):
    """The iso-surfaces of one block at unit scale and at 1e-6 and 1e-9 of
    it: the same facets, the same closure, and the area scaled."""
    tool = args[0]
    surfaces = (("ball", 0.8), ("sheet", 1.0))
    seen = {}
    with tempfile.TemporaryDirectory() as tmp:
        for scale in (1.0, 1e-6, 1e-9):
            subprocess.run([tool, os.path.join(tmp, "block.brek"), repr(scale)], check=True)
            script = "open block.brek\n"
            for var, level in surfaces:
                # The values are alike at every scale, the coordinates scaled.
                script += ("newplot\niso var=%s level=%r\nplot iso\nsavewin filename=%s type=stl\nsavewin\n"
                           % (var, level, var))
            run_script(tmp, script)
            for var, _ in surfaces:
                path = os.path.join(tmp, var + ".stl")
                facets, texts = stl_facets(path)
                # Each vertex number as "%f" where that reads back as the
                # same float, else as "%.9g".
                wrong = [t for t in texts if t != vertex_text(np.float32(float(t)))]
                expect(not wrong, "%s at %g: %s" % (var, scale, wrong[:5]))
                a = facets[:, 1].astype(np.float64) - facets[:, 0]
                b = facets[:, 2].astype(np.float64) - facets[:, 0]
                area = np.sum(np.linalg.norm(np.cross(a, b), axis=1)) / 2 / scale ** 2
                report, text = admesh(path)
                seen[(var, scale)] = {"facets": len(facets), "open": open_edges(facets), "area": area,
                                      "disconnected": report["disconnected"], "parts": report["parts"],
                                      "backwards": report["backwards"]}
    for var, _ in surfaces:
        unit = seen[(var, 1.0)]
        expect(unit["facets"] > 50 and unit["backwards"] == 0, "%s at unit scale: %s" % (var, unit))
        if var == "ball":
            expect(unit["open"] == 0 and unit["disconnected"] == 0 and unit["parts"] == 1, "ball: %s" % unit)
        else:
            expect(unit["open"] > 0, "sheet: %s" % unit)
        for scale in (1e-6, 1e-9):
            got = seen[(var, scale)]
            same = all(got[k] == unit[k] for k in ("facets", "open", "disconnected", "parts", "backwards"))
            expect(same and abs(got["area"] - unit["area"]) <= 1e-5 * unit["area"],
                   "%s at %g: %s, at unit scale %s" % (var, scale, got, unit))


def edge_check(facets):
    """The number of edges, the corners compared as the floats they read
    as, that are not used exactly twice, once each way."""
    uses = {}
    for t in facets:
        keys = [tuple(c) for c in t.tolist()]
        for k in range(3):
            a, b = keys[k], keys[(k + 1) % 3]
            e = (a, b) if a < b else (b, a)
            uses.setdefault(e, []).append(a < b)
    return sum(1 for u in uses.values() if len(u) != 2 or u[0] == u[1])


def volume_area(facets):
    """The volume the facets enclose and their area, in double, about their
    first corner."""
    p = facets.astype(np.float64) - facets[0, 0].astype(np.float64)
    a, b, c = p[:, 0], p[:, 1], p[:, 2]
    volume = np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6
    area = np.linalg.norm(np.cross(b - a, c - a), axis=1).sum() / 2
    return volume, area


def float_step(m):
    """The step between floats of magnitude m."""
    m = np.float32(m)
    return float(np.nextafter(m, np.float32(np.inf)) - m)


# The block of placed_block_tool: its low corner (x0, -x0 / 2, x0 / 4) and
# zone side h.  Where its nodes and the middles of its edges are floats
# (unit and half zones far from 0, powers of two), its files are the
# unit-scale ones moved and scaled; elsewhere each node is the float nearest
# its place, a good part of a zone away.
PLACEMENTS = [
    ("1e6, unit zones", 1e6, 1.0, True),
    ("4e6, unit zones", 4e6, 1.0, True),
    ("-4e6, unit zones", -4e6, 1.0, True),
    ("1e6, half zones", 1e6, 0.5, True),
    ("4e6, half zones", 4e6, 0.5, True),
    ("-4e6, half zones", -4e6, 0.5, True),
    ("scale 2^-20", 0.0, 2.0 ** -20, True),
    ("scale 2^-30", 0.0, 2.0 ** -30, True),
    ("1e5, zones of 0.01", 1e5, 0.01, False),
    ("1e5, zones of 0.03", 1e5, 0.03, False),
    ("4 m, zones of 1 um", 4.0, 1e-6, False),
]
ZONES = (8, 6, 4)


def noise_field(n=20):
    """placed_block_tool's noise: an LCG's values in (-1, 1), every 613th
    node from the 7th that is off the sides at +-2e-5 among neighbours of
    -+0.9."""
    state, out = 20261217, []
    mask = (1 << 64) - 1
    for _ in range(n ** 3):
        state = (state * 6364136223846793005 + 1442695040888963407) & mask
        out.append(2 * ((state >> 11) / 9007199254740992.0) - 1)
    v = np.array(out, dtype=np.float32)
    for m in range(7, n ** 3, 613):
        i, j, k = m % n, m // n % n, m // (n * n)
        if min(i, j, k) == 0 or max(i, j, k) == n - 1:
            continue
        sign = 1 if m % 2 else -1
        v[m] = np.float32(2e-5 * sign)
        for d in (1, n, n * n):
            v[m - d] = v[m + d] = np.float32(-0.9 * sign)
    return v


def vtk_triangles(values, n):
    """vtkMarchingCubes' triangles of the noise at 0 on a grid of unit
    spacing."""
    import vtk
    from vtk.util.numpy_support import numpy_to_vtk
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    image.GetPointData().SetScalars(numpy_to_vtk(values, deep=1))
    mc = vtk.vtkMarchingCubes()
    mc.SetInputData(image)
    mc.SetValue(0, 0.0)
    mc.ComputeNormalsOff()
    mc.Update()
    return mc.GetOutput().GetNumberOfPolys()


def case_placements(args):
    """The iso-surface and the pseudocolour box of one block far from 0 and
    at small scales: the facets and the closure of the unit-scale files,
    and their volume and area scaled, exactly where the block's floats
    allow, else within the float step of its coordinates.  The surface of
    a noise field keeps all of VTK's triangles."""
    tool = args[0]
    plots = (("iso", "iso var=inner level=0.5\nplot iso"), ("pc", "pc var=inner\nplot pc"))
    cases = [("unit", 0.0, 1.0, True)] + PLACEMENTS
    with tempfile.TemporaryDirectory() as tmp:
        script = ""
        for k, (_, x0, h, _) in enumerate(cases):
            subprocess.run([tool, os.path.join(tmp, "b%d.brek" % k), repr(x0), repr(h)], check=True)
            script += "open b%d.brek\n" % k
            for name, plot in plots:
                script += "clear\n%s\nsavewin filename=%s%d type=stl\nsavewin\n" % (plot, name, k)
        script += "open b0.brek\nclear\niso var=noise level=0\nplot iso\nsavewin filename=noise type=stl\nsavewin\n"
        run_script(tmp, script)
        seen = {}
        for k, (label, x0, h, exact) in enumerate(cases):
            for name, _ in plots:
                path = os.path.join(tmp, "%s%d.stl" % (name, k))
                facets, _ = stl_facets(path)
                report, _ = admesh(path)
                volume, area = volume_area(facets)
                seen[(name, k)] = {"facets": len(facets), "bad edges": edge_check(facets),
                                   "parts": report["parts"], "backwards": report["backwards"],
                                   "disconnected": report["disconnected"], "volume": volume, "area": area}
        for k, (label, x0, h, exact) in enumerate(cases):
            corner = np.array([x0, -x0 / 2, x0 / 4])
            far = max(abs(corner).max() + max(ZONES) * h, h)
            for name, _ in plots:
                got, unit = seen[(name, k)], seen[(name, 0)]
                shape = {key: got[key] for key in ("facets", "bad edges", "parts", "backwards", "disconnected")}
                expect(shape == {"facets": unit["facets"], "bad edges": 0, "parts": 1, "backwards": 0,
                                 "disconnected": 0}, "%s, %s: %s, at unit scale %s" % (label, name, got, unit))
                want_volume, want_area = unit["volume"] * h ** 3, unit["area"] * h ** 2
                if name == "pc":
                    # The box of the block's float nodes.
                    ends = [np.float32(c) for c in corner], [np.float32(c + z * h) for c, z in zip(corner, ZONES)]
                    sides = [float(b) - float(a) for a, b in zip(*ends)]
                    want_volume = sides[0] * sides[1] * sides[2]
                    want_area = 2 * (sides[0] * sides[1] + sides[0] * sides[2] + sides[1] * sides[2])
                tol = 1e-9 if exact else float_step(far) / h
                expect(abs(got["volume"] - want_volume) <= tol * unit["area"] * h ** 3 and
                       abs(got["area"] - want_area) <= tol * 4 * unit["area"] * h ** 2,
                       "%s, %s: volume %.9g, area %.9g; want %.9g, %.9g" %
                       (label, name, got["volume"], got["area"], want_volume, want_area))
        facets, _ = stl_facets(os.path.join(tmp, "noise.stl"))
        want = vtk_triangles(noise_field(), 20)
        expect(len(facets) == want, "noise: %d facets, VTK %d triangles" % (len(facets), want))


CASES = {"solids": case_solids, "scales": case_scales, "placements": case_placements}


if __name__ == "__main__":
    sys.exit(check_script_pictures.main(sys.argv, CASES, __doc__))

#!/usr/bin/python3
"""STL files that korvexx -nowin scripts save, read by admesh and numpy.

usage: check_stl.py solids
       check_stl.py scales SCALED_BLOCK_TOOL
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


CASES = {"solids": case_solids, "scales": case_scales}


if __name__ == "__main__":
    sys.exit(check_script_pictures.main(sys.argv, CASES, __doc__))

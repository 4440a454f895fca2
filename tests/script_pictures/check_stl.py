#!/usr/bin/python3
"""STL files that korvexx -nowin scripts save, read by admesh.

usage: check_stl.py solids
"""
import os
import re
import subprocess
import sys
import tempfile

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


CASES = {"solids": case_solids}


if __name__ == "__main__":
    sys.exit(check_script_pictures.main(sys.argv, CASES, __doc__))

#!/usr/bin/python3
"""Stream and ribbon plots of korvexx -nowin scripts on meshes of every
solid, read back by admesh: ribbons through tetrahedra and mixed solids
have facets and stay in the mesh, the plots write no flood of messages,
polyhedra and quad blocks are named once, and counts beyond their bounds
are refused with the bound named while the engine goes on.

usage: check_flow.py KVX_FLOW_MESHES
"""
import os
import re
import subprocess
import sys
import tempfile

MESHES = sys.argv[1]
KORVEXX = os.environ["KORVEXX"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def run(workdir, statements):
    """Standard output and error of the statements, ended by a marker."""
    env = {"PATH": "/usr/bin:/bin", "HOME": workdir, "VEZODURIVA": os.environ["KVX_BINARY_DIR"]}
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("MESA_SHADER_CACHE")})
    r = subprocess.run([KORVEXX, "-nowin"], cwd=workdir, env=env, input=statements + "echo done\n",
                       capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "korvexx exited with %d:\n%s" % (r.returncode, r.stderr[-2000:]))
    check("done" in r.stdout, "the engine did not reach the end:\n%s" % r.stderr[-2000:])
    return r.stdout, r.stderr


def admesh(path):
    """Facet count and bounding box of an STL file, as admesh reads them
    (0 and no box for a file without facets)."""
    r = subprocess.run(["admesh", path], capture_output=True, text=True)
    facets = re.search(r"Number of facets\s*:\s*(\d+)", r.stdout)
    box = [re.search(r"Min %s\s*=\s*(\S+),\s*Max %s\s*=\s*(\S+)" % (a, a), r.stdout) for a in "XYZ"]
    if not facets or not all(box):
        return 0, []
    return int(facets.group(1)), [(float(m.group(1)), float(m.group(2))) for m in box]


with tempfile.TemporaryDirectory() as tmp:
    subprocess.run([MESHES, tmp], check=True)

    # Ribbons through tetrahedra and through every solid: facets, all in
    # [0, 2] x [0, 2] x [0, 1] but for a ribbon's width and a step.
    for mesh in ("tets", "mixed"):
        out, err = run(tmp, """open flow.brek
stream var=%s_v maxsteps=2000
plot stream
delete stream
ribbon var=%s_v numpoints=4 step=0.01 maxsteps=200
plot ribbon
savewin filename=%s type=stl
savewin
""" % (mesh, mesh, mesh))
        check(err == "", "%s: standard error of %d lines:\n%s" % (mesh, len(err.splitlines()), err[:2000]))
        check(len(out.splitlines()) < 60, "%s: standard output of %d lines" % (mesh, len(out.splitlines())))
        facets, box = admesh(os.path.join(tmp, mesh + ".stl"))
        check(facets > 1000, "%s: %d facets" % (mesh, facets))
        for (lo, hi), top in zip(box, (2, 2, 1)):
            check(lo > -0.06 and hi < top + 0.06, "%s: the ribbons span %s" % (mesh, box))

    # Polyhedra are named once per plot; streams of the hexahedra around
    # them are drawn.
    out, err = run(tmp, """open flow.brek
stream var=poly_v
plot stream
ribbon var=poly_v
plot ribbon
""")
    check(out.count("can't trace from zone with 6 faces\n") == 2, "polyhedra named %d times in two plots"
          % out.count("can't trace from zone with 6 faces"))
    check("Error" not in err, "poly: %s" % err[:2000])

    # Quad blocks get no ribbons, and the plot says so once.
    out, err = run(tmp, """open flow.brek
ribbon var=box_v
plot ribbon
""")
    said = "Korvex Warning: (PlotRibbon) -- Ribbons are traced in ucd blocks only; the quad blocks get none."
    check(err.splitlines() == [said], "box: %r" % err)

    # Counts beyond their bounds: one error naming the bound, and the plot
    # that follows is drawn with the options as they were.
    BOUNDS = [
        ("ribbon numpoints=1000000000", "(ribbon) -- numpoints must be at most 100."),
        ("ribbon maxsteps=1e9", "(ribbon) -- maxsteps must be at most 100000."),
        ("ribbon density=101", "(ribbon) -- density must be at most 100."),
        ("stream maxsteps=2e9", "(stream) -- maxsteps must be at most 100000."),
        ("stream density=10000", "(stream) -- density must be at most 100."),
        ("stream maxsteps=100000", None),
        ("stream density=100", None),
        ("ribbon numpoints=100 maxsteps=100000", None),
    ]
    for statement, refusal in BOUNDS:
        kind = statement.split()[0]
        out, err = run(tmp, """open flow.brek
%s var=tets_v
%s
plot %s
""" % (kind, statement, kind))
        errors = [line for line in err.splitlines() if line.startswith("Korvex Error")]
        want = ["Korvex Error: " + refusal] if refusal else []
        check(errors == want, "%r: %s (wanted %s)" % (statement, errors, want))

print("FAIL" if failures else "ok")
sys.exit(1 if failures else 0)

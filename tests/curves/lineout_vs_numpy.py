#!/usr/bin/python3
"""Distance and rectangle line-outs of the sample database against numpy.

Each case draws a reference line through a 2-D variable in korvexx -nowin,
saves the distance curve (six significant digits) and compares it with the
crossings of the line with the mesh's zone edges computed here: a
node-centred variable gives samples at the edge crossings with the values
interpolated along the edges, a zone-centred one a sample at the middle of
each zone's chord with the zone's value.  Samples at the clipped ends of
the line are left out of the comparison."""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from check_output import species_factors  # noqa: E402

KORVEXX = os.environ["KORVEXX"]
SAMPLES = os.path.join(os.environ["KVX_BINARY_DIR"], "samples")
failures = []
f32 = np.float32


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")
        print(f"FAIL {name}: {detail}")


# ------------------------------------------------------------------ meshes

def rect2d():
    x = f32(0.2) * np.arange(11, dtype=f32)
    y = f32(0.25) * np.arange(9, dtype=f32)
    nx, ny = len(x), len(y)
    X, Y = np.meshgrid(x, y)            # node (i, j) at [j, i]
    px, py = X.ravel().astype(float), Y.ravel().astype(float)   # node i + nx j
    zones = [[i + nx * j, i + 1 + nx * j, i + 1 + nx * (j + 1), i + nx * (j + 1)]
             for j in range(ny - 1) for i in range(nx - 1)]
    node = np.sqrt((px - 1) ** 2 + (py - 1) ** 2)
    cx = np.array([(x[i] + x[i + 1]) / 2 for j in range(ny - 1) for i in range(nx - 1)], float)
    cy = np.array([(y[j] + y[j + 1]) / 2 for j in range(ny - 1) for i in range(nx - 1)], float)
    zone = 2 * cx + 3 * cy + 1
    return px, py, zones, f32(node).astype(float), f32(zone).astype(float)


def curv2d():
    ni, nj = 13, 7
    px, py, node = [], [], []
    for j in range(nj):
        for i in range(ni):
            r = f32(1.0 + j / 6.0)
            t = f32(np.pi / 2 * i / 12.0)
            px.append(f32(r * np.cos(t)))
            py.append(f32(r * np.sin(t)))
            node.append(r)
    zones = [[i + ni * j, i + ni * (j + 1), i + 1 + ni * (j + 1), i + 1 + ni * j]
             for j in range(nj - 1) for i in range(ni - 1)]
    zone = [f32(np.pi / 2 * (i + 0.5) / 12.0) for j in range(nj - 1) for i in range(ni - 1)]
    return (np.array(px, float), np.array(py, float), zones, np.array(node, float), np.array(zone, float))


def ucd2d():
    px = np.array([i for j in range(3) for i in range(4)], float)
    py = np.array([j for j in range(3) for i in range(4)], float)
    n = lambda i, j: i + 4 * j
    zones = [[n(i, 0), n(i + 1, 0), n(i + 1, 1), n(i, 1)] for i in range(3)]
    for i in range(3):
        zones += [[n(i, 1), n(i + 1, 1), n(i + 1, 2)], [n(i, 1), n(i + 1, 2), n(i, 2)]]
    node = f32(np.sqrt((px - 1.5) ** 2 + (py - 1) ** 2)).astype(float)
    zone = np.array([f32(2 * px[z].mean() + 3 * py[z].mean() + 1) for z in zones], float)
    return px, py, zones, node, zone


# ------------------------------------------------------------- crossings

def chords(mesh, p1, p2, zonal):
    """Per crossed zone its chord (s_in, s_out, value at each end or the
    zone's value)."""
    px, py, zones, node, zone = mesh
    (x1, y1), (x2, y2) = p1, p2
    A, B, C = y2 - y1, -(x2 - x1), y1 * x2 - y2 * x1
    L = np.hypot(x2 - x1, y2 - y1)
    side = A * px + B * py + C >= 0
    out = []
    for k, z in enumerate(zones):
        cr = []
        for a, b in zip(z, z[1:] + z[:1]):
            if side[a] == side[b]:
                continue
            t = -(A * px[a] + B * py[a] + C) / (A * (px[b] - px[a]) + B * (py[b] - py[a]))
            x, y = px[a] + t * (px[b] - px[a]), py[a] + t * (py[b] - py[a])
            s = ((x2 - x1) * x + (y2 - y1) * y - (x1 * (x2 - x1) + y1 * (y2 - y1))) / L
            cr.append((s, node[a] + t * (node[b] - node[a])))
        cr.sort()
        for c in range(0, len(cr) - 1, 2):
            out.append((cr[c], cr[c + 1], zone[k]))
    return out, L


def expected(mesh, p1, p2, zonal):
    ch, L = chords(mesh, p1, p2, zonal)
    if zonal:
        pts = [((a[0] + b[0]) / 2, v) for a, b, v in ch]
    else:
        pts = [a for a, b, v in ch] + [b for a, b, v in ch]
    return np.array(sorted(pts)), L


# ------------------------------------------------------------------ runs

def typed(path):
    """A path as a quoted name: the build's folder may hold parts that
    would read as numbers unquoted (run-2e, 3d)."""
    return '"%s"' % path.replace("\\", "\\\\").replace('"', '\\"')


def lineout(file, directory, var, p1, p2, selection=()):
    with tempfile.TemporaryDirectory() as d:
        lines = ["open " + typed(f"{SAMPLES}/{file}")]
        if directory:
            lines.append(f"cd {directory}")
        lines += list(selection)
        lines += [f"dist var={var} outwin=0",
                  f"refl x1={p1[0]} y1={p1[1]} x2={p2[0]} y2={p2[1]} name=line",
                  "plot refl", "save out.txt A"]
        r = subprocess.run([KORVEXX, "-nowin"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                           cwd=d, timeout=60, env={"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": d})
        pts = []
        if os.path.exists(f"{d}/out.txt"):
            with open(f"{d}/out.txt") as f:
                for line in f:
                    if line.strip() and not line.startswith("#"):
                        pts.append(tuple(float(v) for v in line.split()))
        return np.array(pts), r.stderr


def matches(got, want, tol):
    """Every point of got lies within tol of some point of want."""
    for s, v in got:
        d = np.abs(want[:, 0] - s) <= tol * max(1.0, abs(s))
        if not np.any(d & (np.abs(want[:, 1] - v) <= tol * max(1.0, abs(v)))):
            return False, (s, v)
    return True, None


def check_case(name, mesh, file, directory, var, zonal, p1, p2, selection=()):
    p1 = tuple(float(f32(c)) for c in p1)
    p2 = tuple(float(f32(c)) for c in p2)
    got, err = lineout(file, directory, var, p1, p2, selection)
    check(name + " runs", len(got) > 0 and err.count("Korvex Error") <= 1, err)
    if len(got) == 0:
        return
    want, L = expected(mesh, p1, p2, zonal)
    check(name + " sorted", np.all(np.diff(got[:, 0]) >= 0), got[:, 0])
    check(name + " spans the line", got[0, 0] >= -1e-6 and got[-1, 0] <= L * (1 + 1e-5), (got[0, 0], got[-1, 0], L))
    tol = 2e-5
    inner = lambda a: a[(a[:, 0] > 1e-4) & (a[:, 0] < L - 1e-4)]
    ok, bad = matches(inner(got), want, tol)
    check(name + " samples at crossings", ok, bad)
    ok, bad = matches(inner(want), got, tol)
    check(name + " every crossing sampled", ok, bad)


def rectline(var, c1, c2):
    with tempfile.TemporaryDirectory() as d:
        lines = ["open " + typed(f"{SAMPLES}/quad.brek"), f"rect var={var} outwin=1",
                 f"rectline 1 {c1[0]} {c1[1]} {c2[0]} {c2[1]}", "save out.txt A"]
        subprocess.run([KORVEXX, "-nowin"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                       cwd=d, timeout=60, env={"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": d})
        if not os.path.exists(f"{d}/out.txt"):
            return np.zeros((0, 2))
        return np.loadtxt(f"{d}/out.txt", comments="#", ndmin=2)


def check_rectline():
    """Column sums of the rows inside a rectangle: zone columns at their
    centres, node columns at their x, the cells holding the corners
    included."""
    x = f32(0.2) * np.arange(11, dtype=f32)
    y = f32(0.25) * np.arange(9, dtype=f32)
    X, Y = np.meshgrid(x.astype(float), y.astype(float))
    node = f32(np.sqrt((X - 1) ** 2 + (Y - 1) ** 2)).astype(float)
    cx, cy = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    CX, CY = np.meshgrid(cx.astype(float), cy.astype(float))
    zone = f32(2 * CX + 3 * CY + 1).astype(float)

    def cells(c, lo, hi):
        first = next((i for i in range(len(c) - 1) if c[i] <= lo < c[i + 1]), 0)
        last = next((i for i in range(len(c) - 1) if c[i] < hi <= c[i + 1]), len(c) - 2)
        return first, last

    for c1, c2 in [((-1, -1), (3, 3)), ((1.1, 1.6), (0.3, 0.3))]:
        lo, hi = np.minimum(c1, c2), np.maximum(c1, c2)
        i0, i1 = cells(x, lo[0], hi[0])
        j0, j1 = cells(y, lo[1], hi[1])
        got = rectline("rect2d_lin", c1, c2)
        want = np.array([(cx[i], zone[j0:j1 + 1, i].sum()) for i in range(i0, i1 + 1)])
        check(f"rectline zones {c1} {c2}", got.shape == want.shape and np.allclose(got, want, rtol=2e-5), (got, want))
        got = rectline("rect2d_dist", c1, c2)
        want = np.array([(x[i], node[j0:j1 + 2, i].sum()) for i in range(i0, i1 + 2)])
        check(f"rectline nodes {c1} {c2}", got.shape == want.shape and np.allclose(got, want, rtol=2e-5), (got, want))


def rect2d_species(selection):
    """rect2d with its zone values weighted by the species selection
    {material: [species]} of the sample's mat2d."""
    px, py, zones, node, zone = rect2d()
    factors = np.tile(species_factors(selection), 8)     # zone i + 10 j
    return px, py, zones, node, (f32(zone) * factors).astype(float)


def lineout_cases():
    """(name, mesh, file, directory, variable, zonal, p1, p2[, selection])
    of every distance line-out checked."""
    rect, curv, ucd = rect2d(), curv2d(), ucd2d()
    species = rect2d_species({1: [2], 3: [1, 3]})
    return [
        ("rect node diagonal", rect, "quad.brek", None, "rect2d_dist", False, (0.13, 0.07), (1.87, 1.91)),
        ("rect node falling", rect, "quad.brek", None, "rect2d_dist", False, (-0.3, 1.93), (2.3, 0.11)),
        ("rect node horizontal", rect, "quad.brek", None, "rect2d_dist", False, (-0.3, 1.1), (2.3, 1.1)),
        ("rect node vertical", rect, "quad.brek", None, "rect2d_dist", False, (0.9, 0.2), (0.9, 1.8)),
        ("rect zone diagonal", rect, "quad.brek", None, "rect2d_lin", True, (0.13, 0.07), (1.87, 1.91)),
        ("rect zone horizontal", rect, "quad.brek", None, "rect2d_lin", True, (-0.3, 1.1), (2.3, 1.1)),
        ("rect zone species", species, "quad.brek", None, "rect2d_spec", True, (-0.3, 1.1), (2.3, 1.1),
         ["matspecies {1 2} {3 1 3}"]),
        ("curv node", curv, "quad.brek", "/curv", "curv2d_r", False, (0.05, 1.5), (1.7, 0.3)),
        ("curv zone", curv, "quad.brek", "/curv", "curv2d_theta", True, (0.05, 1.5), (1.7, 0.3)),
        ("ucd node", ucd, "ucd.brek", None, "ucd2d_dist", False, (0.3, 0.2), (2.8, 1.7)),
        ("ucd zone", ucd, "ucd.brek", None, "ucd2d_lin", True, (0.3, 0.2), (2.8, 1.7)),
    ]


def main():
    check_rectline()
    for c in lineout_cases():
        check_case(*c)
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print("all line-outs agree")


if __name__ == "__main__":
    main()

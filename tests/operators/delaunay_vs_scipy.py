#!/usr/bin/python3
"""Checks the triangulator on random point sets.

In general position it must agree with scipy.spatial.Delaunay: the same
triangle set, every triangle counter-clockwise, and no point strictly inside
any circumcircle. On sets full of near-ties (inexact grids, points on a
circle), where several answers are valid, the answer is checked exactly in
integer arithmetic instead."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial import Delaunay, cKDTree

TOOL = sys.argv[1]


def run_tool(pts, workdir):
    src = os.path.join(workdir, "points.bin")
    dst = os.path.join(workdir, "triangles.bin")
    pts.astype("<f8").tofile(src)
    out = subprocess.run([TOOL, src, dst], check=True, capture_output=True, text=True).stdout
    status = int(out.split()[0])
    tris = np.fromfile(dst, dtype="<i4").reshape(-1, 3)
    return status, tris


def check(name, pts, workdir):
    status, tris = run_tool(pts, workdir)
    assert status == 0, f"{name}: status {status}"
    ref = Delaunay(pts)
    assert len(ref.coplanar) == 0, f"{name}: not in general position"
    ours = {tuple(sorted(t)) for t in tris.tolist()}
    theirs = {tuple(sorted(t)) for t in ref.simplices.tolist()}
    assert len(ours) == len(tris), f"{name}: a triangle is given twice"
    assert ours == theirs, (f"{name}: {len(ours - theirs)} triangles not in scipy's, "
                            f"{len(theirs - ours)} of scipy's missing")

    a, b, c = pts[tris[:, 0]], pts[tris[:, 1]], pts[tris[:, 2]]
    ab, ac = b - a, c - a
    cross = ab[:, 0] * ac[:, 1] - ab[:, 1] * ac[:, 0]
    assert np.all(cross > 0), f"{name}: {np.sum(cross <= 0)} triangles not counter-clockwise"

    # Circumcentre relative to a, then every point within the radius
    # (shrunk by a relative margin for rounding) must be none.
    ab2 = np.sum(ab * ab, axis=1)
    ac2 = np.sum(ac * ac, axis=1)
    ux = (ac[:, 1] * ab2 - ab[:, 1] * ac2) / (2 * cross)
    uy = (ab[:, 0] * ac2 - ac[:, 0] * ab2) / (2 * cross)
    centre = a + np.stack([ux, uy], axis=1)
    radius = np.hypot(ux, uy)
    inside = cKDTree(pts).query_ball_point(centre, radius * (1 - 1e-9), return_length=True)
    assert np.all(inside == 0), f"{name}: {np.sum(inside > 0)} circumcircles hold a point"
    return len(tris)


def exact_check(name, pts, workdir):
    status, tris = run_tool(pts, workdir)
    assert status == 0, f"{name}: status {status}"
    # Every double is an integer multiple of 2^-1074: scale to integers.
    ratios = [float(v).as_integer_ratio() for v in pts.ravel()]
    den = max(d for _, d in ratios)
    ints = [n * (den // d) for n, d in ratios]
    P = [(ints[2 * i], ints[2 * i + 1]) for i in range(len(pts))]

    def orient(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])

    def incircle(a, b, c, d):
        adx, ady, bdx, bdy = a[0] - d[0], a[1] - d[1], b[0] - d[0], b[1] - d[1]
        cdx, cdy = c[0] - d[0], c[1] - d[1]
        return ((adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy)
                + (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady))

    opposite = {}
    for a, b, c in tris.tolist():
        assert orient(P[a], P[b], P[c]) > 0, f"{name}: triangle {a} {b} {c} not counter-clockwise"
        for u, v, w in ((a, b, c), (b, c, a), (c, a, b)):
            assert (u, v) not in opposite, f"{name}: edge {u} {v} used twice in one direction"
            opposite[(u, v)] = w
    used = {v for t in tris.tolist() for v in t}
    assert used == set(range(len(pts))), f"{name}: {len(pts) - len(used)} points not used"
    boundary = {}
    for (u, v), w in opposite.items():
        if (v, u) in opposite:
            assert incircle(P[u], P[v], P[w], P[opposite[(v, u)]]) <= 0, f"{name}: edge {u} {v} not Delaunay"
        else:
            assert u not in boundary, f"{name}: boundary passes {u} twice"
            boundary[u] = v
    assert len(tris) + 2 + len(boundary) == 2 * len(pts), f"{name}: counts break Euler's formula"
    # The boundary is one cycle that turns left at every corner: the hull.
    u, steps = next(iter(boundary)), 0
    while True:
        v = boundary[u]
        assert orient(P[u], P[v], P[boundary[v]]) >= 0, f"{name}: boundary not convex at {v}"
        u, steps = v, steps + 1
        if u == next(iter(boundary)):
            break
    assert steps == len(boundary), f"{name}: boundary is not one cycle"
    return len(tris)


def main():
    cases = []
    rng = np.random.default_rng(20240611)
    cases.append(("uniform 10000", rng.random((10000, 2))))
    cases.append(("normal 3000", rng.normal(size=(3000, 2))))
    cases.append(("tiny extent", rng.random((2000, 2)) * 1e-7))
    cases.append(("huge extent, offset", rng.random((2000, 2)) * 1e7 + [3e7, -5e7]))
    cases.append(("long and thin", rng.random((2000, 2)) * [1000.0, 0.05]))
    for n in (3, 4, 5, 7, 8, 9, 16, 40):
        for seed in range(3):
            cases.append((f"{n} points, seed {seed}", np.random.default_rng(seed).random((n, 2))))
    ties = []
    g = np.stack(np.meshgrid(np.arange(30), np.arange(25)), axis=-1).reshape(-1, 2)
    ties.append(("grid with spacing 0.1", g * 0.1))
    angle = rng.random(500) * 2 * np.pi
    ties.append(("points of a circle and its centre", np.vstack([np.stack([np.cos(angle), np.sin(angle)], axis=1), [[0, 0]]])))
    # Thin but not on one line: triangulated, and checked exactly.
    ties.append(("strip 1000 x 0.0005", rng.random((1000, 2)) * [1000.0, 0.0005]))
    ties.append(("points snapped to 0.001", np.unique(np.round(rng.random((1500, 2)) * 0.05, 3), axis=0)))
    with tempfile.TemporaryDirectory() as workdir:
        for name, pts in cases:
            count = check(name, pts, workdir)
            print(f"{name}: {count} triangles agree")
        for name, pts in ties:
            count = exact_check(name, pts, workdir)
            print(f"{name}: {count} triangles valid")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Checks data read from the sample database through MWD_Read against numpy.

fetch_numpy_tool reads quad (rectilinear with ghosts, curvilinear), ucd,
point and multi-block data and writes the values read, re-centred values,
extents and ranges as .npy files.  This script builds the same fields from
the samples' analytic formulas (tests/fixtures/README.md) and recomputes
each result with numpy."""
import itertools
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

TOOL, SAMPLES = sys.argv[1], sys.argv[2]
TOL = dict(rtol=1e-5, atol=1e-5)


def load(d, name):
    return np.load(os.path.join(d, name + ".npy"))


def box(d, name):
    """The real index box of a variable as numpy slices, in (k, j, i) order."""
    b = load(d, name + "_box")
    nd = load(d, name).ndim
    lo, hi = b[:3][:nd][::-1], b[3:6][:nd][::-1]
    return lo, hi


def corners_mean(a):
    """Mean of the 2^n corners of every cell of a node array."""
    s = np.zeros(tuple(n - 1 for n in a.shape))
    for off in itertools.product((0, 1), repeat=a.ndim):
        s += a[tuple(slice(o, o + n - 1) for o, n in zip(off, a.shape))]
    return s / 2 ** a.ndim


def zone_to_node(z, lo, hi):
    """Mean of the real zones around each node (0 where there is none)."""
    shape = tuple(n + 1 for n in z.shape)
    s, n = np.zeros(shape), np.zeros(shape)
    real = z[tuple(slice(l, h + 1) for l, h in zip(lo, hi))]
    for off in itertools.product((0, 1), repeat=z.ndim):
        idx = tuple(slice(l + o, h + 1 + o) for l, h, o in zip(lo, hi, off))
        s[idx] += real
        n[idx] += 1
    return np.divide(s, n, out=np.zeros(shape), where=n > 0)


def real(a, lo, hi):
    return a[tuple(slice(l, h + 1) for l, h in zip(lo, hi))]


def grid(*axes):
    """Coordinate arrays a[k, j, i] (or a[j, i]) of node index arrays."""
    return np.meshgrid(*axes[::-1], indexing="ij")[::-1]


# The analytic fields, indexed [k, j, i] (or [j, i]).
i3, j3, k3 = np.arange(9), np.arange(8), np.arange(7)
X3, Y3, Z3 = grid(0.25 * i3, 0.25 * j3, 0.25 * k3)
RECT3D_DIST = np.sqrt((X3 - 1) ** 2 + (Y3 - 1) ** 2 + (Z3 - 1) ** 2)
XC, YC, ZC = grid(0.25 * i3[:-1] + 0.125, 0.25 * j3[:-1] + 0.125, 0.25 * k3[:-1] + 0.125)
RECT3D_LIN = XC + 2 * YC + 3 * ZC
X2, Y2 = grid(0.2 * np.arange(11), 0.25 * np.arange(9))
X2C, Y2C = grid(0.2 * np.arange(10) + 0.1, 0.25 * np.arange(8) + 0.125)
RECT2D_LIN = 2 * X2C + 3 * Y2C + 1
CI, CJ, CK = grid(np.arange(7), np.arange(6), np.arange(5))
CURV3D = (0.5 * CI + 0.1 * CJ, 0.4 * CJ, 0.3 * CK + 0.05 * CI)
CURV3D_SUM = sum(CURV3D)
CURV2D_THETA = np.tile((math.pi / 2) * (np.arange(12) + 0.5) / 12, (6, 1))


def check_quad(d, name, want_read, centred):
    """A quad variable as read, and re-centred (centred: 'zone' or 'node')."""
    got = load(d, name)
    assert got.shape == want_read.shape, (name, got.shape)
    assert np.allclose(got, want_read, **TOL), (name, np.abs(got - want_read).max())
    lo, hi = box(d, name)
    r = real(want_read, lo, hi)
    assert np.allclose(load(d, name + "_range"), [r.min(), r.max()], **TOL), name
    out = load(d, f"{name}_{centred}")
    olo, ohi = box(d, f"{name}_{centred}")
    if centred == "zone":
        assert list(olo) == list(lo) and list(ohi) == list(hi - 1), (name, olo, ohi)
        want = corners_mean(want_read)
        assert np.allclose(real(out, olo, ohi), real(want, olo, ohi), **TOL), name
    else:
        assert list(olo) == list(lo) and list(ohi) == list(hi + 1), (name, olo, ohi)
        want = zone_to_node(want_read, lo, hi)
        assert out.shape == want.shape, (name, out.shape)
        assert np.allclose(real(out, olo, ohi), real(want, olo, ohi), **TOL), name


def check_extents(d, name, coords, lo=None, hi=None):
    got = load(d, name + "_extents")
    if lo is not None:
        coords = [real(c, lo, hi) for c in coords]
    want = [c.min() for c in coords] + [c.max() for c in coords]
    n = len(coords)
    assert np.allclose(list(got[:n]) + list(got[3:3 + n]), want, **TOL), (name, got, want)


def check_rect(d):
    check_quad(d, "r3_dist", RECT3D_DIST, "zone")
    check_quad(d, "r3_lin", RECT3D_LIN, "node")
    lo, hi = box(d, "r3_dist")
    check_extents(d, "r3_dist", [X3, Y3, Z3], lo, hi)
    mag = np.sqrt((Y3 - 1) ** 2 + (X3 - 1) ** 2)
    r = real(mag, lo, hi)
    assert np.allclose(load(d, "r3_rot_magrange"), [r.min(), r.max()], **TOL)
    check_quad(d, "r2_lin", RECT2D_LIN, "node")
    check_extents(d, "r2_lin", [X2, Y2])
    mag2 = np.sqrt((Y2 - 1) ** 2 + (X2 - 1) ** 2)
    assert np.allclose(load(d, "r2_rot_magrange"), [mag2.min(), mag2.max()], **TOL)


def check_curv(d):
    check_quad(d, "c3_sum", CURV3D_SUM, "zone")
    check_quad(d, "c3_mean", corners_mean(CURV3D_SUM), "node")
    check_extents(d, "c3_sum", list(CURV3D))
    check_quad(d, "c2_theta", CURV2D_THETA, "node")


def check_multi(d):
    n = 5
    dist, lin, xs, ys = [], [], [], []
    for b in range(4):
        x, y, z = grid(b % 2 + 0.25 * np.arange(n), b // 2 + 0.25 * np.arange(n), 0.25 * np.arange(n))
        xs.append(x)
        ys.append(y)
        dist.append(np.sqrt((x - 1) ** 2 + (y - 1) ** 2 + (z - 0.5) ** 2))
        zl = corners_mean(x) + 2 * corners_mean(y) + 3 * corners_mean(z)
        lin.append(zl)
        got = load(d, f"multi_lin_node{b}")
        want = zone_to_node(zl, (0, 0, 0), tuple(s - 1 for s in zl.shape))
        assert np.allclose(got, want, **TOL), (b, np.abs(got - want).max())
    every = np.concatenate([a.ravel() for a in dist])
    assert np.allclose(load(d, "multi_dist_range"), [every.min(), every.max()], **TOL)
    every = np.concatenate([a.ravel() for a in lin])
    assert np.allclose(load(d, "multi_lin_range"), [every.min(), every.max()], **TOL)
    got = load(d, "multi_extents")
    assert np.allclose(got, [0, 0, 0, 2, 2, 1], **TOL), got


def ucd3d_nodes():
    nodes = [(i, j, k) for k in range(2) for j in range(3) for i in range(3)]
    return np.array(nodes + [(1.5, 0.5, 0.5), (0.5, 0.5, 1.5)], dtype=np.float64)


def check_ucd(d):
    p = ucd3d_nodes()
    dist = np.sqrt(((p - [1, 1, 0.5]) ** 2).sum(axis=1))
    assert np.allclose(load(d, "ucd_dist_range"), [dist.min(), dist.max()], **TOL)
    assert np.allclose(load(d, "ucd_extents"), list(p.min(axis=0)) + list(p.max(axis=0)), **TOL)
    nodelist, shapes = load(d, "ucd_nodelist"), load(d, "ucd_shapes")
    zones, pos = [], 0
    for cnt, size in zip(shapes[0::2], shapes[1::2]):
        for _ in range(cnt):
            zones.append(nodelist[pos:pos + size])
            pos += size
    s, n = np.zeros(len(p)), np.zeros(len(p))
    for z in zones:
        c = p[z].mean(axis=0)
        s[z] += c[0] + 2 * c[1] + 3 * c[2]
        n[z] += 1
    want = np.divide(s, n, out=np.zeros(len(p)), where=n > 0)
    got = load(d, "ucd_lin_node")
    assert np.allclose(got, want, **TOL), np.abs(got - want).max()


def check_points(d):
    t = 2 * math.pi * np.arange(64) / 16
    z = t / (2 * math.pi)
    dist = np.sqrt(1 + z ** 2)
    assert np.allclose(load(d, "pts_dist_range"), [dist.min(), dist.max()], **TOL)
    want = [np.cos(t).min(), np.sin(t).min(), z.min(), np.cos(t).max(), np.sin(t).max(), z.max()]
    assert np.allclose(load(d, "pts_extents"), want, **TOL)


def main():
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([TOOL, SAMPLES, d], check=True)
        checks = [check_rect, check_curv, check_multi, check_ucd, check_points]
        for check in checks:
            check(d)
            print(f"{check.__name__}: ok")
    print(f"{len(checks)} passed, 0 failed")


if __name__ == "__main__":
    main()

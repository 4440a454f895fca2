#!/usr/bin/python3
"""Checks defined variables on the sample database against numpy.

For every case below, defvar_numpy_tool defines the expression on a sample
file, fetches it through MWD_Get and writes the result and the inputs the
expression reads; numpy recomputes the result from those inputs (or, for
coordinates and volume fractions, from the samples' analytic description,
tests/fixtures/README.md).  An element that the operation cannot compute
(a zero divisor, the logarithm of 0, acos outside [-1, 1]) is 0 and the
other elements keep their values."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

TOOL, SAMPLES = sys.argv[1], sys.argv[2]
TOL = dict(rtol=2e-5, atol=2e-5)


def safe(f, ok):
    """f where ok holds, 0 elsewhere."""
    def g(*a):
        with np.errstate(all="ignore"):
            r = f(*a)
        return np.where(ok(*a), r, 0).astype(np.float32)
    return g


def grad2(a, hx, hy):
    gy, gx = np.gradient(a.astype(np.float64), hy, hx)
    return [gx, gy]


def grad3(a, h):
    gz, gy, gx = np.gradient(a.astype(np.float64), h, h, h)
    return [gx, gy, gz]


def poten(u, v, hx, hy):
    ny, nx = u.shape
    p = np.zeros((ny, nx))
    p[0, 1:] = np.cumsum(hx * (u[0, :-1] + u[0, 1:]) / 2)
    p[1:, :] = p[0, :] + np.cumsum(hy * (v[:-1, :] + v[1:, :]) / 2, axis=0)
    return p


def rect2d_x():
    return np.tile(0.2 * np.arange(11), (9, 1))


def mat2d_vf(mats):
    """Volume fraction of the materials in the 10 x 8 zones of mat2d."""
    col = []
    for i in range(10):
        if i < 4:
            parts = {1: 1.0}
        elif i == 4:
            parts = {1: 0.5, 2: 0.5}
        elif i == 5:
            parts = {2: 1.0}
        elif i == 6:
            parts = {2: 0.5, 3: 0.5}
        else:
            parts = {3: 1.0}
        col.append(sum(v for m, v in parts.items() if m in mats))
    return np.tile(np.array(col), (8, 1))


def multi_vf(b, mats):
    i = np.arange(4)
    z, y, x = np.meshgrid(0.25 * (i + 0.5), b // 2 + 0.25 * (i + 0.5), b % 2 + 0.25 * (i + 0.5), indexing="ij")
    mat = np.where(x < 1, 1, np.where(y < 1, 2, 3))
    return np.isin(mat, mats).astype(np.float32)


ln = safe(np.log, lambda a: a > 0)
log10 = safe(np.log10, lambda a: a > 0)
sqrt = safe(np.sqrt, lambda a: a >= 0)
acos = safe(np.arccos, lambda a: abs(a) <= 1)
asin = safe(np.arcsin, lambda a: abs(a) <= 1)
div = safe(np.divide, lambda a, b: b != 0)
pw = safe(np.power, lambda a, b: (a > 0) | ((a == 0) & (b >= 0)) | ((a < 0) & (np.floor(b) == b)))

# (file, expression, inputs, numpy: inputs[n][block][comp] -> [block][comp])
CASES = [
    ("quad.brek", "rect2d_dist+rect2d_dist*2", "rect2d_dist", lambda i: [[i[0][0][0] * 3]]),
    ("quad.brek", "rect2d_lin-3", "rect2d_lin", lambda i: [[i[0][0][0] - 3]]),
    ("quad.brek", "2-rect2d_lin", "rect2d_lin", lambda i: [[2 - i[0][0][0]]]),
    ("quad.brek", "-rect2d_lin", "rect2d_lin", lambda i: [[-i[0][0][0]]]),
    ("quad.brek", "rect2d_lin/rect2d_dist", "rect2d_lin,rect2d_dist", None),  # centrings differ: aligned
    ("quad.brek", "rect2d_dist/rect2d_dist", "rect2d_dist", lambda i: [[div(i[0][0][0], i[0][0][0])]]),
    ("quad.brek", "1/rect2d_dist", "rect2d_dist", lambda i: [[div(np.float32(1), i[0][0][0])]]),
    ("quad.brek", "rect2d_dist^2", "rect2d_dist", lambda i: [[i[0][0][0] ** 2]]),
    ("quad.brek", "(rect2d_dist-1)^0.5", "rect2d_dist", lambda i: [[pw(i[0][0][0] - 1, np.float32(0.5))]]),
    ("quad.brek", "(rect2d_dist-1)^3", "rect2d_dist", lambda i: [[(i[0][0][0] - 1) ** 3]]),
    ("quad.brek", "abs(rect2d_lin-3)", "rect2d_lin", lambda i: [[abs(i[0][0][0] - 3)]]),
    ("quad.brek", "sqrt(rect2d_dist-0.5)", "rect2d_dist", lambda i: [[sqrt(i[0][0][0] - 0.5)]]),
    ("quad.brek", "ln(rect2d_dist)", "rect2d_dist", lambda i: [[ln(i[0][0][0])]]),
    ("quad.brek", "log(rect2d_lin)", "rect2d_lin", lambda i: [[log10(i[0][0][0])]]),
    ("quad.brek", "cos(rect2d_lin)", "rect2d_lin", lambda i: [[np.cos(i[0][0][0])]]),
    ("quad.brek", "sin(rect2d_lin)", "rect2d_lin", lambda i: [[np.sin(i[0][0][0])]]),
    ("quad.brek", "tan(rect2d_dist)", "rect2d_dist", lambda i: [[np.tan(i[0][0][0])]]),
    ("quad.brek", "acos(rect2d_dist-1)", "rect2d_dist", lambda i: [[acos(i[0][0][0] - 1)]]),
    ("quad.brek", "asin(rect2d_dist-1)", "rect2d_dist", lambda i: [[asin(i[0][0][0] - 1)]]),
    ("quad.brek", "atan(rect2d_lin)", "rect2d_lin", lambda i: [[np.arctan(i[0][0][0])]]),
    ("quad.brek", "mag(rect2d_rot)", "rect2d_rot", lambda i: [[np.hypot(i[0][0][0], i[0][0][1])]]),
    ("quad.brek", "dot(rect2d_rot, rect2d_rot*2)", "rect2d_rot",
     lambda i: [[2 * (i[0][0][0] ** 2 + i[0][0][1] ** 2)]]),
    ("quad.brek", "rect2d_dist*rect2d_rot", "rect2d_dist,rect2d_rot",
     lambda i: [[i[0][0][0] * i[1][0][0], i[0][0][0] * i[1][0][1]]]),
    ("quad.brek", "comp(rect2d_rot, 1)", "rect2d_rot", lambda i: [[i[0][0][1]]]),
    ("quad.brek", "{rect2d_dist, rect2d_dist*2}", "rect2d_dist", lambda i: [[i[0][0][0], 2 * i[0][0][0]]]),
    ("quad.brek", "coord0(rect2d)", "", lambda i: [[rect2d_x()]]),
    ("quad.brek", "const(rect2d, {1, 2})", "", lambda i: [[np.ones((9, 11)), 2 * np.ones((9, 11))]]),
    ("quad.brek", "grad(rect2d_dist)", "rect2d_dist", lambda i: [grad2(i[0][0][0], 0.2, 0.25)]),
    ("quad.brek", "div(rect2d_rot)", "rect2d_rot",
     lambda i: [[grad2(i[0][0][0], 0.2, 0.25)[0] + grad2(i[0][0][1], 0.2, 0.25)[1]]]),
    ("quad.brek", "curl(rect2d_rot)", "rect2d_rot",
     lambda i: [[grad2(i[0][0][1], 0.2, 0.25)[0] - grad2(i[0][0][0], 0.2, 0.25)[1]]]),
    ("quad.brek", "poten(rect2d_rot)", "rect2d_rot", lambda i: [[poten(i[0][0][0], i[0][0][1], 0.2, 0.25)]]),
    ("quad.brek", "\"/curv/curv2d_r\"*2+1", "/curv/curv2d_r", lambda i: [[i[0][0][0] * 2 + 1]]),
    ("quad.brek", "sqrt(\"/curv/curv3d_mean\")", "/curv/curv3d_mean", lambda i: [[sqrt(i[0][0][0])]]),
    ("quad.brek", "matvf(rect2d, 1:3:2)", "", lambda i: [[mat2d_vf({1, 3})]]),
    ("quad.brek", "matvf(rect2d, all)", "", lambda i: [[mat2d_vf({1, 2, 3})]]),
    ("ucd.brek", "ucd3d_dist*2+ucd3d_dist", "ucd3d_dist", lambda i: [[i[0][0][0] * 3]]),
    ("ucd.brek", "ucd3d_lin-ucd3d_lin/2", "ucd3d_lin", lambda i: [[i[0][0][0] / 2]]),
    ("ucd.brek", "mag(ucd3d_rot)", "ucd3d_rot", lambda i: [[np.sqrt(sum(c ** 2 for c in i[0][0]))]]),
    ("ucd.brek", "ln(ucd2d_dist)", "ucd2d_dist", lambda i: [[ln(i[0][0][0])]]),
    ("ucd.brek", "matvf(ucd3d, 2)", "",
     lambda i: [[np.array([0, 0.75, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0])]]),
    ("point.brek", "pts_dist*3-1", "pts_dist", lambda i: [[i[0][0][0] * 3 - 1]]),
    ("point.brek", "mag(pts_vel)", "pts_vel", lambda i: [[np.sqrt(sum(c ** 2 for c in i[0][0]))]]),
    ("point.brek", "grad(pts_dist)", "", "fails"),
    ("multi.brek", "dist*2-1", "dist", lambda i: [[b[0] * 2 - 1] for b in i[0]]),
    ("multi.brek", "sqrt(lin)+lin", "lin", lambda i: [[sqrt(b[0]) + b[0]] for b in i[0]]),
    ("multi.brek", "grad(dist)", "dist", lambda i: [grad3(b[0], 0.25) for b in i[0]]),
    ("multi.brek", "matvf(mesh, 2:3)", "", lambda i: [[multi_vf(b, [2, 3])] for b in range(4)]),
]


def blocks(d, prefix):
    out = []
    b = 0
    while os.path.exists(os.path.join(d, "%s_%d_0.npy" % (prefix, b))):
        comps = []
        c = 0
        while os.path.exists(os.path.join(d, "%s_%d_%d.npy" % (prefix, b, c))):
            comps.append(np.load(os.path.join(d, "%s_%d_%d.npy" % (prefix, b, c))))
            c += 1
        out.append(comps)
        b += 1
    return out


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        specs = ["%s|%s|%s" % (f, e, i) for f, e, i, _ in CASES]
        subprocess.run([TOOL, SAMPLES, d] + specs, check=True)
        for k, (f, e, names, fn) in enumerate(CASES):
            tag = "case%d" % k
            failed = os.path.exists(os.path.join(d, tag + "_failed.npy"))
            if fn == "fails":
                if not failed:
                    print("FAIL %s %s: expected a failure" % (f, e))
                    failures += 1
                continue
            if failed:
                print("FAIL %s %s: no result" % (f, e))
                failures += 1
                continue
            if fn is None:
                continue
            ins = [blocks(d, "%s_i%d" % (tag, n)) for n in range(len(names.split(",")) if names else 0)]
            got = blocks(d, tag + "_r")
            want = fn(ins)
            ok = len(got) == len(want) and all(
                len(g) == len(w) and all(np.allclose(gc, np.asarray(wc, dtype=np.float64).reshape(gc.shape), **TOL)
                                         for gc, wc in zip(g, w))
                for g, w in zip(got, want))
            print("%s %s %s" % ("ok  " if ok else "FAIL", f, e))
            if not ok:
                failures += 1
                for g, w in zip(got, want):
                    for gc, wc in zip(g, w):
                        print("  got", gc.ravel()[:12], "\n  want", np.asarray(wc).ravel()[:12])
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

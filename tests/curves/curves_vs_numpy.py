#!/usr/bin/python3
"""The curve commands' numbers against numpy and scipy.

Each check writes its input curves into a curve file at full precision,
runs korvexx -nowin on a script that reads and selects them (labels A, B,
... in file order), applies the commands, and saves the results; the saved
blocks (six significant digits) are compared with the same computation done
here."""
import math
import os
import stat
import subprocess
import sys
import tempfile
import threading

import numpy as np
import scipy.integrate
import scipy.special

KORVEXX = os.environ["KORVEXX"]
RTOL = 2e-5
failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")
        print(f"FAIL {name}: {detail}")


def read_blocks(path):
    """The curves of a curve file in order: (name, x, y)."""
    blocks = []
    with open(path) as f:
        for line in f:
            if line.startswith("# "):
                blocks.append((line[2:].rstrip("\n"), [], []))
            elif line.strip():
                x, y = line.split()
                blocks[-1][1].append(float(x))
                blocks[-1][2].append(float(y))
    return [(n, np.array(x), np.array(y)) for n, x, y in blocks]


def run(curves, body, save, timeout=60):
    """Runs body after selecting the curves; saves the labels in save.
    Returns (stdout, stderr, blocks)."""
    with tempfile.TemporaryDirectory() as d:
        with open(f"{d}/in.txt", "w") as f:
            for i, (x, y) in enumerate(curves):
                f.write(f"# in{i}\n")
                for a, b in zip(x, y):
                    f.write(f"{a!r} {b!r}\n")
                f.write("\n")
        lines = ["read in.txt"]
        if curves:
            lines.append("select " + " ".join(str(i + 1) for i in range(len(curves))))
        lines += body
        lines += [f"save out.txt {label}" for label in save]
        r = subprocess.run([KORVEXX, "-nowin"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                           cwd=d, timeout=timeout, env={"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": d})
        blocks = read_blocks(f"{d}/out.txt") if os.path.exists(f"{d}/out.txt") else []
        return r.stdout, r.stderr, blocks


def close(a, b, rtol=RTOL, atol=1e-12):
    a, b = np.asarray(a, float), np.asarray(b, float)
    return a.shape == b.shape and np.allclose(a, b, rtol=rtol, atol=atol)


def labels(n, first=0):
    out = []
    for i in range(first, first + n):
        out.append(chr(ord("A") + i) if i < 26 else "A" + chr(ord("A") + i - 26))
    return out


def check_y_kernels():
    x = np.linspace(0.1, 0.9, 9)
    y = np.linspace(-0.8, 0.8, 9)
    pos = np.linspace(0.2, 3.0, 9)
    cases = [("abs", y, np.abs), ("acos", y, np.arccos), ("asin", y, np.arcsin), ("atan", y, np.arctan),
             ("cos", y, np.cos), ("cosh", y, np.cosh), ("exp", y, np.exp), ("log10", pos, np.log10),
             ("sin", y, np.sin), ("sinh", y, np.sinh), ("sqr", y, np.square), ("sqrt", pos, np.sqrt),
             ("tan", y, np.tan), ("tanh", y, np.tanh), ("ln", pos, np.log), ("recip", pos, np.reciprocal)]
    _, err, blocks = run([(x, v) for _, v, _ in cases], [f"{n} {l}" for (n, _, _), l in zip(cases, labels(len(cases)))],
                         labels(len(cases)))
    for (name, v, f), (_, bx, by) in zip(cases, blocks):
        check(name, close(by, f(v)) and close(bx, x), f"{by} vs {f(v)}")
        # The x family does the same to x.
    _, err, blocks = run([(v, x) for _, v, _ in cases], [f"{n}x {l}" for (n, _, _), l in zip(cases, labels(len(cases)))],
                         labels(len(cases)))
    for (name, v, f), (_, bx, by) in zip(cases, blocks):
        check(name + "x", close(bx, f(v)) and close(by, x), f"{bx} vs {f(v)}")
    # Sentinels: ln of y <= 0 is -1e30, recip of 0 is 1e30.
    _, err, blocks = run([([0, 1, 2], [-1, 0, math.e]), ([0, 1, 2], [0, 2, -4])], ["ln A", "recip B"], ["A", "B"])
    check("ln sentinel", close(blocks[0][2], [-1e30, -1e30, 1]), blocks[0][2])
    check("recip sentinel", close(blocks[1][2], [1e30, 0.5, -0.25]), blocks[1][2])


def check_number_kernels():
    x = np.array([0.5, 1.0, 2.0, 3.0])
    y = np.array([3.0, 0.5, 2.0, 1.5])
    cases = [("dy", 2.5, y + 2.5), ("my", -1.5, y * -1.5), ("divy", 4, y / 4), ("pow", 2, y ** 2),
             ("powr", 0.5, y ** 0.5), ("powa", 2, 2.0 ** y)]
    _, _, blocks = run([(x, y)] * len(cases), [f"{n} {l} {v}" for (n, v, _), l in zip(cases, labels(len(cases)))],
                       labels(len(cases)))
    for (name, _, want), (_, bx, by) in zip(cases, blocks):
        check(name, close(by, want) and close(bx, x), f"{by} vs {want}")
    x_names = {"dy": "dx", "my": "mx", "divy": "divx", "pow": "powx", "powr": "powrx", "powa": "powax"}
    _, _, blocks = run([(x, y)] * len(cases),
                       [f"{x_names[n]} {l} {v}" for (n, v, _), l in zip(cases, labels(len(cases)))],
                       labels(len(cases)))
    xwant = [x + 2.5, x * -1.5, x / 4, x ** 2, x ** 0.5, 2.0 ** x]
    for (name, _, _), want, (_, bx, by) in zip(cases, xwant, blocks):
        check(name + " on x", close(bx, want) and close(by, y), f"{bx} vs {want}")
    # Bessel functions of y and of x, orders 0 to 3.
    v = np.linspace(0.3, 9.0, 12)
    body, want = [], []
    for n in range(4):
        body += [f"jn {labels(1, 4 * n)[0]} {n}", f"yn {labels(1, 4 * n + 1)[0]} {n}",
                 f"jnx {labels(1, 4 * n + 2)[0]} {n}", f"ynx {labels(1, 4 * n + 3)[0]} {n}"]
        want += [("y", scipy.special.jv(n, v)), ("y", scipy.special.yv(n, v)), ("x", scipy.special.jv(n, v)),
                 ("x", scipy.special.yv(n, v))]
    _, _, blocks = run([(v, v)] * 16, body, labels(16))
    for (axis, w), (name, bx, by), b in zip(want, blocks, body):
        check(b, close(by if axis == "y" else bx, w), f"{by if axis == 'y' else bx} vs {w}")


def check_binary_operators():
    rng = np.random.default_rng(27)
    ax = np.sort(rng.uniform(0, 10, 40))
    ay = np.sin(ax) + 2
    bx = np.sort(rng.uniform(2, 12, 23))
    by = np.cos(bx) + 3
    cx = rng.uniform(1, 9, 17)  # not in x order: every operand is sorted
    cy = cx * 0.5 + 1
    ops = [("+", np.add), ("sum", np.add), ("-", np.subtract), ("dif", np.subtract), ("*", np.multiply),
           ("prod", np.multiply), ("/", np.divide), ("div", np.divide), ("quot", np.divide), ("ratio", np.divide)]
    body = [f"{op} A B" for op, _ in ops] + [f"{op} A B C" for op, _ in ops]
    _, err, blocks = run([(ax, ay), (bx, by), (cx, cy)], body, labels(len(body), 3))
    order = np.argsort(cx, kind="stable")
    for (op, f), (name, x, y) in zip(ops, blocks[:len(ops)]):
        want = f(np.interp(x, ax, ay), np.interp(x, bx, by))
        check(f"{op} A B", name == f"{op} A B" and close(y, want, 1e-4, 1e-4 * np.abs(want).max()) and x[0] >= 2 and x[-1] <= 10,
              f"{name} {y} vs {want}")
    # A third curve merges with the running result, the curve of "op A B".
    for (op, f), (_, rx, ry), (name, x, y) in zip(ops, blocks[:len(ops)], blocks[len(ops):]):
        want = f(np.interp(x, rx, ry), np.interp(x, cx[order], cy[order]))
        check(f"{op} A B C", close(y, want, 1e-4, 1e-4 * np.abs(want).max()) and np.all(np.diff(x) > 0), f"{y} vs {want}")
    # A zero divisor gives +-1e30 with one warning; divy by 0 is refused.
    _, err, blocks = run([([0, 1, 2, 3], [1, -2, 0, 4]), ([0, 1, 2, 3], [0, 0, 1, 0])], ["/ A B", "divy A 0"],
                         ["C", "A"])
    check("/ by zero", close(blocks[0][2], [1e30, -1e30, 0, 1e30]), blocks[0][2])
    check("/ warns once", err.count("Korvex Warning: division by zero") == 1, err)
    check("divy 0 refused", "Korvex Error: arg-2 `0' of function `divy' is a zero divisor" in err
          and close(blocks[1][2], [1, -2, 0, 4]), err)
    # average divides by the number of curves, also for one list argument.
    _, err, blocks = run([([0, 1, 2], [2, 2, 2]), ([0, 1, 2], [4, 4, 4])], ["average A B", "average {A B}"],
                         ["C", "D"])
    check("average", close(blocks[0][2], [3, 3, 3]) and blocks[0][0] == "average A B", blocks[0])
    check("average of a list", close(blocks[1][2], [3, 3, 3]), blocks[1])


def check_append():
    rng = np.random.default_rng(5)
    ax = np.sort(rng.uniform(0, 5, 12))
    bx = np.sort(rng.uniform(3, 9, 9))
    ay, by = ax ** 2, 10 - bx
    _, _, blocks = run([(ax, ay), (bx, by)], ["append A B"], ["C"])
    name, x, y = blocks[0]
    xs = np.unique(np.concatenate([ax, bx]))
    want = []
    for v in xs:
        vals = [np.interp(v, cx, cy) for cx, cy in ((ax, ay), (bx, by)) if cx[0] <= v <= cx[-1]]
        want.append(np.mean(vals))
    check("append", name == "append" and close(x, xs) and close(y, want, 1e-4), f"{x} {y} vs {xs} {want}")


def check_calculus():
    rng = np.random.default_rng(7)
    x = np.sort(rng.uniform(0, 4, 30))
    y = np.exp(-x) * np.sin(3 * x)
    xe = np.array([1.0, 1.0, 2.0, 4.0, 4.0, 5.0])  # equal first x: the first later slope
    ye = np.array([0.0, 3.0, 5.0, 9.0, 1.0, 2.0])
    lo, hi = 0.7, 3.1
    _, err, blocks = run([(x, y), (xe, ye)], ["der A", "der B", f"int A {lo} {hi}", "int A -5 50"],
                         ["C", "D", "E", "F"])
    (n1, dx, dy), (n2, ex, ey), (n3, ix, iy), (n4, fx, fy) = blocks
    check("der", n1 == "Derivative A" and close(dx, (x[1:] + x[:-1]) / 2) and close(dy, np.diff(y) / np.diff(x)),
          dy)
    check("der equal first x", close(ey, [2, 2, 2, 2, 1]), ey)
    inside = x[(x > lo) & (x < hi)]
    gx = np.concatenate([[lo], inside, [hi]])
    want = scipy.integrate.cumulative_trapezoid(np.interp(gx, x, y), gx, initial=0)
    check("int", n3 == "Integrate A" and close(ix, gx) and close(iy, want, 1e-4, 1e-6), f"{iy} vs {want}")
    check("int whole", close(fy, scipy.integrate.cumulative_trapezoid(y, x, initial=0), 1e-4, 1e-6), fy)


def check_fft():
    # 140000 points: a transform of 2^17, long enough to be split into
    # quarters before it fits a cache block.
    for n in (8, 12, 100, 140000):
        x = np.linspace(0, 3, n) ** 1.2
        y = np.sin(2 * x) + 0.3 * x
        _, err, blocks = run([(x, y)], ["fft A", "ifft B C"], ["B", "C", "D", "E"])
        (rn, rx, ry), (inm, ix, iy), (qn, qx, qy), (jn_, jx, jy) = blocks
        nn = 2 ** int(round(math.log2(n)))
        h = nn // 2
        pos = np.linspace(x[0], x[-1], nn)
        s = np.interp(pos, x, y)
        z = 2 * np.fft.ifft(s) * nn / (2 * (nn // 2))  # the forward scale is the integer n/2
        k = np.concatenate([z[nn - np.arange(h, 0, -1)], z[:h + 1]])
        k[0] = z[h]
        width = x[-1] - x[0]
        axis = np.arange(-h, h + 1) / width
        check(f"fft {n} names", (rn, inm) == ("fft real part", "fft imaginary part"), (rn, inm))
        check(f"fft {n} axis", close(rx, axis) and close(ix, axis), rx)
        check(f"fft {n} real", close(ry, k.real, 1e-4, 1e-6), f"{ry} vs {k.real}")
        check(f"fft {n} imaginary", close(iy, k.imag, 1e-4, 1e-6), f"{iy} vs {k.imag}")
        # The inverse of the two printed curves gives the samples back.
        check(f"ifft {n} round trip", close(qy, s, 1e-3, 1e-4) and close(jy, 0 * s, 1e-3, 1e-4)
              and close(qx, np.arange(nn) / (axis[-1] - axis[0]), 1e-4), f"{qy} vs {s}")
    _, err, _ = run([([1.0], [2.0]), ([1.0, 1.0], [2.0, 3.0])], ["fft A", "fft B", "ifft A A"], [])
    check("fft refusals", "Korvex Error: arg-1 `A' of function `fft' has fewer than 2 points" in err
          and "Korvex Error: arg-1 `B' of function `fft' has no x range" in err
          and "Korvex Error: arg-1 `A' of function `ifft' has fewer than 2 points" in err, err)


def check_fits():
    rng = np.random.default_rng(11)
    x = np.sort(rng.uniform(-2, 3, 25))
    y = 0.5 * x ** 3 - x + 2 + rng.normal(0, 0.1, x.size)
    b1 = np.sin(x)
    b2 = x ** 2
    t = 2 * b1 - 0.5 * b2 + rng.normal(0, 0.05, x.size)
    out, err, blocks = run([(x, y), (x, t), (x, b1), (x, b2)], ["fit A 3", "fit_curve B C D"], ["E", "F"])
    coef = np.polyfit(x, y, 3)[::-1]
    lines = out.split("Curve A\n", 1)[1].splitlines()[:4]
    printed = [float(l.split("*")[0]) for l in lines]
    check("fit coefficients", close(printed, coef, 1e-3, 1e-3), f"{printed} vs {coef}")
    check("fit curve", blocks[0][0] == "fit A 3" and close(blocks[0][2], np.polyval(coef[::-1], x), 1e-4), blocks[0])
    design = np.stack([b1, b2], axis=1)
    c, *_ = np.linalg.lstsq(design, t, rcond=None)
    tail = out.split("Curve fit to B\n", 1)[1].splitlines()[:2]
    printed = [float(l.split("*")[0]) for l in tail]
    check("fit_curve coefficients", close(printed, c, 1e-3), f"{printed} vs {c}")
    check("fit_curve curve", blocks[1][0] == "fitcurve" and close(blocks[1][2], design @ c, 1e-4), blocks[1])


def exact_least_squares(x, y, degree):
    """The least-squares polynomial of the doubles given, in exact rationals
    (normal equations of raw powers, which exact arithmetic solves as well
    as any other way): its coefficients of x^j and its values at x."""
    from fractions import Fraction
    xs, ys = [Fraction(v) for v in x], [Fraction(v) for v in y]
    m = degree + 1
    powers = [[xi ** k for k in range(2 * m - 1)] for xi in xs]
    a = [[sum(p[j + k] for p in powers) for k in range(m)] + [sum(p[j] * yi for p, yi in zip(powers, ys))]
         for j in range(m)]
    for col in range(m):
        pivot = next(r for r in range(col, m) if a[r][col] != 0)
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(m):
            if r != col and a[r][col] != 0:
                f = a[r][col] / a[col][col]
                a[r] = [u - f * v for u, v in zip(a[r], a[col])]
    coef = [a[j][m] / a[j][j] for j in range(m)]
    values = [float(sum(c * p[j] for j, c in enumerate(coef))) for p in powers]
    return [float(c) for c in coef], np.array(values)


# Fits at eight placements of x, as data are placed in practice: near 0, a
# time history, a short stretch far from 0, a stretch far out that is
# narrow beside its distance, negative x, years, micrometres.  y is a
# polynomial of the centred variable plus noise.
FIT_PLACEMENTS = [
    ("0..10", np.linspace(0, 10, 21), 2),
    ("1e4..1e5", np.linspace(1e4, 1e5, 46), 3),
    ("1e5..1e5+10", 1e5 + np.linspace(0, 10, 41), 2),
    ("1e6..1e6+0.02 linear", 1e6 + np.linspace(0, 0.02, 25), 1),
    ("1e6..1e6+0.02 cubic", 1e6 + np.linspace(0, 0.02, 25), 3),
    ("negative", -3e5 - np.linspace(0, 50, 30), 3),
    ("years", np.arange(1950.0, 2025.0), 2),
    ("micrometres", 1e-6 * np.linspace(1, 3, 20), 2),
]
# The fitted values agree with the exact least-squares values to this
# fraction of the largest |y|; the printed coefficients (four digits)
# with the exact ones to this fraction of themselves.
FIT_VALUE_TOL = 1e-12
FIT_PRINT_TOL = 5.5e-4


def check_fit_placements():
    rng = np.random.default_rng(97)
    curves = []
    for _, x, degree in FIT_PLACEMENTS:
        u = (x - (x[0] + x[-1]) / 2) / ((x[-1] - x[0]) / 2)
        y = 1.2 + 0.5 * u - 0.3 * u ** 2 + 0.2 * u ** 3 + rng.normal(0, 0.01, x.size)
        curves.append((x, y))
    inputs = labels(len(curves))
    fits = labels(len(curves), len(curves))
    body = [f"fit {label} {degree}" for label, (_, _, degree) in zip(inputs, FIT_PLACEMENTS)]
    out, err, blocks = run(curves, body, fits)
    check("fit placements run", len(blocks) == len(curves) and not err, err)
    for k, ((name, x, degree), (_, y)) in enumerate(zip(FIT_PLACEMENTS, curves)):
        coef, values = exact_least_squares(x, y, degree)
        lines = out.split(f"Curve {inputs[k]}\n", 1)[1].splitlines()[:degree + 1]
        printed = [float(line.split("*")[0]) for line in lines]
        check(f"fit {name} coefficients", all(abs(p - c) <= FIT_PRINT_TOL * abs(c) for p, c in zip(printed, coef)),
              f"{printed} vs {coef}")
        if k >= len(blocks):
            continue
        got = blocks[k][2]
        worst = np.max(np.abs(got - values)) / np.max(np.abs(y))
        check(f"fit {name} values", blocks[k][0] == f"fit {inputs[k]} {degree}" and np.array_equal(blocks[k][1], x)
              and worst <= FIT_VALUE_TOL, f"{worst:.3g} of max |y|")
    # Fewer distinct x than coefficients: the matrix layer's message and no
    # curve, at 0 and far from it.
    for base in (0.0, 1e6):
        x = base + np.array([0.0, 0.0, 1.0, 1.0, 2.0, 2.0])
        out, err, blocks = run([(x, x * 2)], ["fit A 3", "fit A 2"], ["B"])
        check(f"fit refuses too few distinct x at {base:g}",
              err.count("Singular matrix in decompose, divide by zero\n") == 1 and "Curve A\n" in out
              and [b[0] for b in blocks] == ["fit A 2"], (out, err, [b[0] for b in blocks]))


def smooth_ref(x, y, n):
    if n % 2 == 0:
        n += 1
    ox, oy = [], []
    for i in range(len(x) - n + 1):
        wx, wy = x[i:i + n], y[i:i + n]
        s = np.sum(np.diff(wx) * (wy[1:] + wy[:-1]))
        if s != 0:
            v = wy[0] if wx[-1] == wx[0] else s / (2 * (wx[-1] - wx[0]))
        else:
            v = np.mean(wy)
        ox.append((wx[0] + wx[-1]) / 2)
        oy.append(v)
    return np.array(ox), np.array(oy)


def check_smoothing():
    rng = np.random.default_rng(3)
    x = np.sort(rng.uniform(0, 10, 60))
    y = np.sin(x) + rng.normal(0, 0.2, x.size)
    _, err, blocks = run([(x, y)] * 4 + [([0, 1, 2], [1, -1, 1]), ([0, 1, 2], [1, 2, 3])],
                         ["smooth A", "smooth5 B", "smo C 4", "smo D 11", "smooth E", "smooth F"],
                         ["A", "B", "C", "D", "E", "F"])
    for (name, n), (_, bx, by) in zip([("smooth", 3), ("smooth5", 5), ("smo 4", 4), ("smo 11", 11)], blocks):
        wx, wy = smooth_ref(x, y, n)
        check(name, close(bx, wx) and close(by, wy, 1e-4, 1e-6), f"{by} vs {wy}")
    check("zero-area window", close(blocks[4][2], [1 / 3]) and close(blocks[4][1], [1]), blocks[4])
    check("trapezoidal mean", close(blocks[5][2], [2]) and close(blocks[5][1], [1]), blocks[5])
    _, err, blocks = run([([0, 1, 2, 3], [1, 2, 3, 4])], ["smooth5 A"], ["A"])
    check("short curve refused", "smoothing window" in err and close(blocks[0][2], [1, 2, 3, 4]), err)


def check_stats():
    rng = np.random.default_rng(1)
    x, y = rng.uniform(0, 5, 17), rng.normal(2, 3, 17)
    x2, y2 = np.arange(5.0), np.arange(5.0) ** 2
    out, err, _ = run([(x, y), (x2, y2), ([1.0], [2.0])], ["stats A B", "stats C"], [])
    nums = []
    for line in out.splitlines():
        for part in line.split("=")[1:]:
            nums.append(float(part.split()[0]))
    want = [x.mean(), x.std(ddof=1), y.mean(), y.std(ddof=1), x2.mean(), x2.std(ddof=1), y2.mean(), y2.std(ddof=1)]
    check("stats", close(nums, want, 1e-3), f"{nums} vs {want}")
    # A large common offset must not cancel the deviation.
    t = np.linspace(0, 20, 400)
    curves = [(t, 1e8 + np.sin(t)), (t + 3e9, 3e9 + np.sin(t))]
    out2, _, _ = run(curves, ["stats A B"], [])
    nums = [float(p.split()[0]) for line in out2.splitlines() for p in line.split("=")[1:]]
    want = []
    for x, y in curves:
        want += [x.mean(), x.std(ddof=1), y.mean(), y.std(ddof=1)]
    check("stats with offsets", close(nums, want, 1e-3), f"{nums} vs {want}")
    check("stats needs 2 points", "Korvex Error: curve C has fewer than 2 points for function `stats'" in err, err)


def check_files():
    x = np.array([1e-3, 0.5, 123456.789, -2.5e-7])
    y = np.array([3.14159265, -1e10, 0.0, 7.0])
    with tempfile.TemporaryDirectory() as d:
        script = "\n".join(["read in.txt", "select 1", "save a.txt A", "read a.txt", "select 2", "save b.txt B"])
        with open(f"{d}/in.txt", "w") as f:
            f.write("   #   spaced name   \n" + "".join(f"{a!r} {b!r}\n" for a, b in zip(x, y)))
        subprocess.run([KORVEXX, "-nowin"], input=script + "\n", capture_output=True, text=True, cwd=d,
                       env={"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": d}, timeout=60)
        a = open(f"{d}/a.txt").read()
        # Every value is saved with the digits it needs to read back as the
        # same double, and read back and saved again it is the same text.
        lines = a.split("\n")
        values = [tuple(float(v) for v in line.split()) for line in lines[1:1 + len(x)]]
        check("save keeps every digit", lines[0] == "# spaced name" and values == list(zip(x, y)) and
              a.endswith("\n\n") and len(lines) == len(x) + 3, repr(a))
        check("round trip", open(f"{d}/b.txt").read() == a, open(f"{d}/b.txt").read())
        # A pipe cannot be read twice.
        fifo = f"{d}/pipe"
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "w") as w:
                w.write("# a\n1 2\n3 4\n")

        t = threading.Thread(target=feed)
        t.start()
        r = subprocess.run([KORVEXX, "-nowin"], input="read pipe\nmenu\n", capture_output=True, text=True, cwd=d,
                           env={"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": d}, timeout=60)
        t.join()
        check("fifo", "Korvex Error: arg-1 `pipe' of function `read' is not a random access file\n" in r.stderr,
              r.stderr)


def main():
    for f in (check_y_kernels, check_number_kernels, check_binary_operators, check_append, check_calculus, check_fft,
              check_fits, check_fit_placements, check_smoothing, check_stats, check_files):
        f()
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print("all curve numbers agree")


main()

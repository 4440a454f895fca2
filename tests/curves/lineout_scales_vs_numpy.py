#!/usr/bin/python3
"""Distance line-outs drawn with distline on one grid at the scales 1e-6,
1 and 1e6 (scaled_grid_tool), against numpy's crossings of the line with
the zone edges.  distline makes the reference line's command itself: its
end points must read back as the floats given, at any scale.

usage: lineout_scales_vs_numpy.py SCALED_GRID_TOOL"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lineout_vs_numpy import check, expected, failures, matches  # noqa: E402

KORVEXX = os.environ["KORVEXX"]
TOOL = sys.argv[1]
f32 = np.float32


def grid(scale):
    """The tool's grid: nodes, zones, node and zone values."""
    x = np.array([f32(scale * 0.2 * i) for i in range(11)], float)
    y = np.array([f32(scale * 0.25 * j) for j in range(9)], float)
    nx, ny = len(x), len(y)
    px = np.array([x[i] for j in range(ny) for i in range(nx)])
    py = np.array([y[j] for j in range(ny) for i in range(nx)])
    zones = [[i + nx * j, i + 1 + nx * j, i + 1 + nx * (j + 1), i + nx * (j + 1)]
             for j in range(ny - 1) for i in range(nx - 1)]
    node = np.array([f32(np.hypot(a / scale - 1, b / scale - 1)) for a, b in zip(px, py)], float)
    zone = np.array([f32(2 * (x[i] + x[i + 1]) / 2 / scale + 3 * (y[j] + y[j + 1]) / 2 / scale + 1)
                     for j in range(ny - 1) for i in range(nx - 1)], float)
    return px, py, zones, node, zone


def distline(path, var, p1, p2):
    """The curve distline draws, as saved."""
    with tempfile.TemporaryDirectory() as d:
        numbers = " ".join("%.9g" % v for v in (*p1, *p2))
        lines = [f"open {path}", f"pc var={var}", "plot pc", f"dist var={var} outwin=0",
                 f"distline 1 {numbers}", "save out.txt A"]
        r = subprocess.run([KORVEXX, "-nowin"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                           cwd=d, timeout=60, env={"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": d})
        out = f"{d}/out.txt"
        pts = np.loadtxt(out, comments="#", ndmin=2) if os.path.exists(out) else np.zeros((0, 2))
        return pts, r.stderr


def main():
    # In units of the scale: a diagonal, a horizontal line and one whose
    # ends "%f" would print as other numbers at the small scale.
    lines = [((0.13, 0.07), (1.87, 1.91)), ((-0.3, 1.1), (2.3, 1.1)), ((0.3, 1.7), (3.4, 1.7))]
    with tempfile.TemporaryDirectory() as d:
        for n, scale in enumerate((1e-6, 1.0, 1e6)):
            path = f"{d}/grid{n}.brek"
            subprocess.run([TOOL, path, repr(scale)], check=True)
            mesh = grid(scale)
            for var, zonal in (("nd", False), ("zn", True)):
                for a, b in lines:
                    name = f"scale {scale:g} {var} {a}-{b}"
                    p1 = tuple(float(f32(c * scale)) for c in a)
                    p2 = tuple(float(f32(c * scale)) for c in b)
                    got, err = distline(path, var, p1, p2)
                    check(name + " runs", len(got) > 0 and err == "", err)
                    if len(got) == 0:
                        continue
                    want, length = expected(mesh, p1, p2, zonal)
                    # Along the line in units of the scale.
                    got = np.column_stack((got[:, 0] / scale, got[:, 1]))
                    want = np.column_stack((want[:, 0] / scale, want[:, 1]))
                    length /= scale
                    inner = lambda p: p[(p[:, 0] > 1e-4) & (p[:, 0] < length - 1e-4)]
                    check(name + " spans the line", got[-1, 0] <= length * (1 + 1e-5), (got[-1, 0], length))
                    ok, bad = matches(inner(got), want, 2e-5)
                    check(name + " samples at crossings", ok, bad)
                    ok, bad = matches(inner(want), got, 2e-5)
                    check(name + " every crossing sampled", ok, bad)
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print("line-outs agree at every scale")


if __name__ == "__main__":
    main()

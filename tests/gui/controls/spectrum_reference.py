"""Reference sampling and picking of spectrum bar control points, in
float32 numpy.

Reads cases from the file named by argv[1]: per case a line
"n smooth equal N" then N lines "rank position red green blue"; prints per
case one line of 3n byte values.  When the first line is "pick", a case is a line
"position width N" then the N points, and the line printed is the picked
index (-1 for none) followed by the ranks afterwards.
"""
import sys

import numpy as np

f32 = np.float32


def sample(n, smooth, equal, pts):
    pts = sorted(pts, key=lambda p: (p[1], p[0]))
    pos = [f32(p[1]) for p in pts]
    rgb = [np.array(p[2:], dtype=np.float32) for p in pts]
    pos[0], pos[-1] = f32(0), f32(1)
    N = len(pts)
    if smooth and not equal:
        e = list(zip(pos, rgb))
    elif not equal:
        e = [(f32(0), rgb[0])] + [((pos[i - 1] + pos[i]) / f32(2), rgb[i]) for i in range(1, N)] + [(f32(1), rgb[-1])]
    else:
        e = []
        for i in range(N + 1):
            at = f32(i) / f32(N)
            if not smooth or i in (0, N):
                e.append((at, rgb[min(i, N - 1)]))
            else:
                e.append((at, (rgb[i - 1] + rgb[i]) / f32(2)))
    out = []
    fn = f32(n)
    for k in range(len(e) - 1):
        start, end = int(fn * e[k][0]), int(fn * e[k + 1][0])
        steps = end - start - 1
        c = e[k][1].copy()
        d = np.zeros(3, dtype=np.float32)
        if smooth and steps > 0:
            d = (e[k + 1][1] - e[k][1]) / f32(steps)
        for _ in range(start, end):
            out.append(np.clip(np.trunc(c * f32(255)), 0, 255).astype(np.int64))
            c = (c + d).astype(np.float32)
    while len(out) < n:
        out.append(np.clip(np.trunc(e[-1][1] * f32(255)), 0, 255).astype(np.int64))
    return np.concatenate(out[:n])


def pick(position, width, pts):
    ranks = [p[0] for p in pts]
    tolerance = f32(0.6) * width
    for rank in range(len(pts) - 1, -1, -1):
        i = ranks.index(rank)
        p = pts[i][1]
        if position - tolerance <= p <= position + tolerance:
            ranks = [r - 1 if r > rank else r for r in ranks]
            ranks[i] = len(pts) - 1
            return [i] + ranks
    return [-1] + ranks


def read_points(lines, start, count):
    pts = []
    for k in range(count):
        r, p, a, b, c = lines[start + k].split()
        pts.append((int(r), f32(float.fromhex(p)), f32(float.fromhex(a)), f32(float.fromhex(b)), f32(float.fromhex(c))))
    return pts


def main():
    lines = open(sys.argv[1]).read().split("\n")
    if lines[0] == "pick":
        i = 1
        while i < len(lines) and lines[i].strip():
            position, width, count = lines[i].split()
            pts = read_points(lines, i + 1, int(count))
            i += 1 + int(count)
            print(" ".join(str(v) for v in pick(f32(float.fromhex(position)), f32(float.fromhex(width)), pts)))
        return
    i = 0
    while i < len(lines) and lines[i].strip():
        n, smooth, equal, count = (int(x) for x in lines[i].split())
        pts = read_points(lines, i + 1, count)
        i += 1 + count
        print(" ".join(str(v) for v in sample(n, smooth, equal, pts)))


main()

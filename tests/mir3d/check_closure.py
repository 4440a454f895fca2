#!/usr/bin/python3
"""Closure of a material picture written as ASCII STL.

    check_closure.py STL [CLEAN]   checks one file
    check_closure.py --serve       checks the files named on each line of
                                   its input ("STL<TAB>CLEAN"), answering
                                   each with one line


Vertices are welded within 2e-6; degenerate triangles are dropped; of each
coincident pair of opposite windings (a face drawn towards unselected
material comes twice) one is kept.  Then every edge must be used by exactly
two triangles.  Prints "parts N volume V" (V: the enclosed volume summed
over the parts, each part oriented consistently) or the fault, exit 1.
"""
import math
import sys

import numpy as np
from scipy.spatial import cKDTree


def read_stl(path):
    pts = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "vertex":
                pts.append([float(w[1]), float(w[2]), float(w[3])])
    return np.array(pts, dtype=float).reshape(-1, 3)


def weld(pts, tol):
    tree = cKDTree(pts)
    parent = np.arange(len(pts))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for a, b in tree.query_pairs(tol):
        ra, rb = root(a), root(b)
        if ra != rb:
            parent[max(ra, rb)] = min(ra, rb)
    return np.array([root(i) for i in range(len(pts))])


def cross(b, c):
    return [b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]]


def triple(a, b, c):
    """a . (b x c)"""
    x = cross(b, c)
    return a[0] * x[0] + a[1] * x[1] + a[2] * x[2]


def check(path, clean=None):
    """0 and "parts N volume V", or 1 and the fault."""
    out = []
    try:
        rc = closure(path, clean, out.append)
    except (OSError, ValueError) as e:
        rc = 1
        out.append(str(e))
    return rc, " ".join(out)


def closure(path, clean, say):
    pts = read_stl(path)
    if len(pts) == 0:
        say("empty")
        return 1
    ids = weld(pts, 2e-6)
    tris = ids.reshape(-1, 3)
    tris = tris[(tris[:, 0] != tris[:, 1]) & (tris[:, 1] != tris[:, 2]) & (tris[:, 0] != tris[:, 2])]
    groups = {}
    for t in tris.tolist():
        groups.setdefault(tuple(sorted(t)), []).append(tuple(t))

    def parity(t):
        s = sorted(t)
        # even permutation of the sorted triple keeps the winding
        return t in ((s[0], s[1], s[2]), (s[1], s[2], s[0]), (s[2], s[0], s[1]))

    kept = []
    for key, g in groups.items():
        if len(g) == 1:
            kept.append(g[0])
        elif len(g) == 2 and parity(g[0]) != parity(g[1]):
            kept.append(g[0])
        else:
            say("face %s drawn %d times" % (key, len(g)))
            return 1
    edges = {}
    for n, t in enumerate(kept):
        for a, b in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
            edges.setdefault((min(a, b), max(a, b)), []).append(n)
    bad = [e for e, u in edges.items() if len(u) != 2]
    if bad:
        say("%d edges not used twice, e.g. %s used %d times" % (len(bad), bad[0], len(edges[bad[0]])))
        return 1
    # Orient each part consistently and add up its volume.
    flip = [None] * len(kept)
    volume = 0.0
    parts = 0
    # Coordinates as python floats: the per-triangle sums below are many
    # and small, where numpy's per-call cost would dominate.
    P = {}
    for i, v in zip(ids.tolist(), pts.tolist()):
        P[i] = v
    for start in range(len(kept)):
        if flip[start] is not None:
            continue
        parts += 1
        flip[start] = False
        stack = [start]
        vol = 0.0
        while stack:
            n = stack.pop()
            t = kept[n][::-1] if flip[n] else kept[n]
            vol += triple(P[t[0]], P[t[1]], P[t[2]]) / 6.0
            for x, y in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
                for m in edges[(min(x, y), max(x, y))]:
                    if m == n:
                        continue
                    u = kept[m]
                    same = (x, y) in ((u[0], u[1]), (u[1], u[2]), (u[2], u[0]))
                    f = same  # a consistent neighbour runs the shared edge the other way
                    if flip[m] is None:
                        flip[m] = f
                        stack.append(m)
                    elif flip[m] != f:
                        say("part %d cannot be oriented" % parts)
                        return 1
        volume += abs(vol)
    if clean:
        # The cleaned surface, every part oriented consistently, for admesh.
        with open(clean, "w") as f:
            f.write("solid clean\n")
            for n, t in enumerate(kept):
                if flip[n]:
                    t = t[::-1]
                a, b, c = P[t[0]], P[t[1]], P[t[2]]
                nrm = cross([b[k] - a[k] for k in range(3)], [c[k] - a[k] for k in range(3)])
                ln = math.sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2])
                nrm = [x / ln for x in nrm] if ln > 0 else nrm
                f.write("facet normal %.9g %.9g %.9g\nouter loop\n" % tuple(nrm))
                for v in (a, b, c):
                    f.write("vertex %.9g %.9g %.9g\n" % tuple(v))
                f.write("endloop\nendfacet\n")
            f.write("endsolid clean\n")
    say("parts %d volume %.9g" % (parts, volume))
    return 0


def main():
    if sys.argv[1:] == ["--serve"]:
        for line in sys.stdin:
            words = line.rstrip("\n").split("\t")
            rc, text = check(*words[:2]) if words[0] else (1, "no file named")
            print("%d %s" % (rc, text), flush=True)
        return 0
    rc, text = check(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
    print(text)
    return rc


if __name__ == "__main__":
    sys.exit(main())

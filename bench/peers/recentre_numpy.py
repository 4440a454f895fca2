#!/usr/bin/python3
"""numpy peer of the quad re-centring benchmarks on an N^3 node block
(float32, first index slowest in numpy's view): "n2z" averages the eight
corners of every zone, "z2n" gives every node the mean of the zones around
it (zone-sized input), "dual" averages the corners of every zone for each
of three curvilinear coordinate arrays.  Inputs are built before timing;
prints the mean seconds of one run (after a warm-up run) on its last line.

Usage: recentre_numpy.py MODE N REPEATS"""
import sys

import numpy as np
from peer_timing import timed

mode, n, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.arange(n ** 3, dtype=np.float32).reshape(n, n, n)
node = np.sin(0.001 * rng)
zone = np.ascontiguousarray(node[:-1, :-1, :-1])
coords = [node + np.float32(0.001 * d) for d in range(3)]


def corners_mean(a):
    s = a[:-1, :-1, :-1] + a[1:, :-1, :-1]
    s += a[:-1, 1:, :-1]
    s += a[1:, 1:, :-1]
    s += a[:-1, :-1, 1:]
    s += a[1:, :-1, 1:]
    s += a[:-1, 1:, 1:]
    s += a[1:, 1:, 1:]
    s *= np.float32(0.125)
    return s


def zones_to_nodes(z):
    m = z.shape[0] + 1
    s = np.zeros((m, m, m), dtype=np.float32)
    c = np.zeros((m, m, m), dtype=np.float32)
    for dk in (0, 1):
        for dj in (0, 1):
            for di in (0, 1):
                s[dk:dk + m - 1, dj:dj + m - 1, di:di + m - 1] += z
                c[dk:dk + m - 1, dj:dj + m - 1, di:di + m - 1] += 1
    s /= c
    return s


def run():
    if mode == "n2z":
        return corners_mean(node)
    if mode == "z2n":
        return zones_to_nodes(zone)
    return [corners_mean(a) for a in coords]


print(timed(run, repeats))

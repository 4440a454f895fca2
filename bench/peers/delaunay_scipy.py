#!/usr/bin/python3
"""Peer of the Delaunay benchmark: scipy.spatial.Delaunay of the points of a
file (pairs of little-endian doubles x, y).  Prints the number of triangles,
then the seconds of one triangulation alone (not the interpreter's start nor
the file's load, after a warm-up run) on its last line."""
import sys

import numpy as np
from peer_timing import timed
from scipy.spatial import Delaunay

pts = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 2)
count = 0


def run():
    global count
    count = len(Delaunay(pts).simplices)


seconds = timed(run, 1)
print(count)
print(seconds)

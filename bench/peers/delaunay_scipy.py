#!/usr/bin/python3
"""Peer of the Delaunay benchmark: scipy.spatial.Delaunay of the points of a
file (pairs of little-endian doubles x, y).  Prints the number of triangles,
then the seconds of the triangulation alone (not the interpreter's start nor
the file's load) on its last line."""
import sys
import time

import numpy as np
from scipy.spatial import Delaunay

pts = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 2)
t0 = time.perf_counter()
tri = Delaunay(pts)
count = len(tri.simplices)
t1 = time.perf_counter()
print(count)
print(t1 - t0)

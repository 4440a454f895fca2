"""Peer of the external face list: vtkDataSetSurfaceFilter on an
unstructured grid of N^3 hexahedra (N + 1 nodes a side, i fastest), the
grid built before timing.

As a user's script would, once and no more: the grid built before timing
and given to VTK without a copy, each timed run one execution of the one
filter.

Usage: facelist_vtk.py N REPEATS; prints the face count, then the seconds
of one run."""
import sys

import numpy as np
from vtk_common import hex_grid, numpy_to_vtk, run_peer, vtk

n, repeats = int(sys.argv[1]), int(sys.argv[2])
m = n + 1
axis = np.arange(m, dtype=np.float32)
k, j, i = np.meshgrid(axis, axis, axis, indexing='ij')
pts = np.stack([i, j, k], axis=-1).reshape(-1, 3)
points = vtk.vtkPoints()
points.SetData(numpy_to_vtk(pts, deep=0))
grid = hex_grid(points, m)
f = vtk.vtkDataSetSurfaceFilter()
f.SetInputData(grid)
run_peer(f, repeats)

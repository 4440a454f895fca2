"""Peer of the external face list: vtkDataSetSurfaceFilter on an
unstructured grid of N^3 hexahedra (N + 1 nodes a side, i fastest), the
grid built before timing.

Usage: facelist_vtk.py N REPEATS; prints the face count, then the seconds
of one run."""
import sys

import numpy as np
from vtk_common import numpy_to_vtk, run_peer, vtk

n, repeats = int(sys.argv[1]), int(sys.argv[2])
m = n + 1
axis = np.arange(m, dtype=np.float32)
k, j, i = np.meshgrid(axis, axis, axis, indexing='ij')
pts = np.stack([i, j, k], axis=-1).reshape(-1, 3)
points = vtk.vtkPoints()
points.SetData(numpy_to_vtk(pts, deep=1))
kk, jj, ii = np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing='ij')
base = (ii + m * (jj + m * kk)).ravel()
corners = [0, 1, 1 + m, m, m * m, 1 + m * m, 1 + m + m * m, m + m * m]
conn = np.stack([base + o for o in corners], axis=1)
cells = np.hstack([np.full((len(conn), 1), 8), conn]).astype(np.int64).ravel()
ca = vtk.vtkCellArray()
ca.SetCells(len(conn), numpy_to_vtk(cells, deep=1, array_type=vtk.VTK_ID_TYPE))
grid = vtk.vtkUnstructuredGrid()
grid.SetPoints(points)
grid.SetCells(vtk.VTK_HEXAHEDRON, ca)
f = vtk.vtkDataSetSurfaceFilter()
f.SetInputData(grid)
run_peer(f, repeats)

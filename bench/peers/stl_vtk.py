"""Peer of the STL benchmark: vtkSTLWriter writing the same height field
of N x N vertices (x = i, y = j, z = (i j) mod 7, two triangles per
square) as ASCII STL, as our driver writes it; the mesh is built before
timing.

Usage: stl_vtk.py N OUT REPEATS; prints the seconds of one run (after a
warm-up run) on its last line."""
import sys

import numpy as np
from vtk_common import numpy_to_vtk, timed, vtk

n, out, repeats = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
j, i = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
pts = np.stack([i.ravel(), j.ravel(), ((i * j) % 7).ravel()], axis=1).astype(np.float32)
jj, ii = np.meshgrid(np.arange(n - 1), np.arange(n - 1), indexing="ij")
a = (jj * n + ii).ravel()
tris = np.concatenate([np.stack([a, a + 1, a + n + 1], axis=1), np.stack([a, a + n + 1, a + n], axis=1)])
cells = np.hstack([np.full((len(tris), 1), 3), tris]).astype(np.int64).ravel()
points = vtk.vtkPoints()
points.SetData(numpy_to_vtk(pts, deep=1))
polys = vtk.vtkCellArray()
polys.SetCells(len(tris), numpy_to_vtk(cells, deep=1, array_type=vtk.VTK_ID_TYPE))
mesh = vtk.vtkPolyData()
mesh.SetPoints(points)
mesh.SetPolys(polys)
writer = vtk.vtkSTLWriter()
writer.SetFileName(out)
writer.SetFileTypeToASCII()
writer.SetInputData(mesh)
print(timed(writer.Write, repeats))

"""Peer of gen_iso_ucd: vtkContourFilter on an unstructured grid of N^3
hexahedra (unit cells) holding the same float distance field.

Usage: iso_ucd_vtk.py N ISO CX CY CZ REPEATS; prints the triangle count,
then the seconds of one level."""
import sys

import numpy as np
from vtk_common import distance_field, scalars, run_peer, vtk

n, iso = int(sys.argv[1]), float(sys.argv[2])
centre = [float(v) for v in sys.argv[3:6]]
repeats = int(sys.argv[6])
m = n + 1
k, j, i = np.meshgrid(np.arange(m), np.arange(m), np.arange(m), indexing='ij')
pts = np.stack([i.ravel(), j.ravel(), k.ravel()], axis=1).astype(np.float32)
c = np.arange(n)
ck, cj, ci = np.meshgrid(c, c, c, indexing='ij')
base = (ci + m * (cj + m * ck)).ravel()
corners = [0, 1, 1 + m, m, m * m, 1 + m * m, 1 + m + m * m, m + m * m]
conn = np.stack([base + o for o in corners], axis=1).astype(np.int64)
cells = np.hstack([np.full((len(conn), 1), 8, dtype=np.int64), conn]).ravel()
grid = vtk.vtkUnstructuredGrid()
points = vtk.vtkPoints()
points.SetData(scalars(pts))
grid.SetPoints(points)
ca = vtk.vtkCellArray()
from vtk.util.numpy_support import numpy_to_vtkIdTypeArray  # noqa: E402
ca.SetCells(len(conn), numpy_to_vtkIdTypeArray(cells, deep=1))
grid.SetCells(vtk.VTK_HEXAHEDRON, ca)
grid.GetPointData().SetScalars(scalars(distance_field(m, centre)))
f = vtk.vtkContourFilter()
f.SetInputData(grid)
f.SetValue(0, iso)
f.ComputeScalarsOff()

run_peer(f, repeats)

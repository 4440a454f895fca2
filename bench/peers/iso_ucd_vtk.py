"""Peer of gen_iso_ucd: vtkContourFilter on an unstructured grid of N^3
hexahedra (unit cells) holding the same float distance field.

As a user's script would, once and no more: the grid and field built before
timing and given to VTK without a copy, each timed run one execution of the
one filter.

Usage: iso_ucd_vtk.py N ISO CX CY CZ REPEATS; prints the triangle count,
then the seconds of one level."""
import sys

import numpy as np
from vtk_common import distance_field, hex_grid, scalars, run_peer, vtk

n, iso = int(sys.argv[1]), float(sys.argv[2])
centre = [float(v) for v in sys.argv[3:6]]
repeats = int(sys.argv[6])
m = n + 1
k, j, i = np.meshgrid(np.arange(m), np.arange(m), np.arange(m), indexing='ij')
pts = np.stack([i.ravel(), j.ravel(), k.ravel()], axis=1).astype(np.float32)
points = vtk.vtkPoints()
points.SetData(scalars(pts))
grid = hex_grid(points, m)
grid.GetPointData().SetScalars(scalars(distance_field(m, centre)))
f = vtk.vtkContourFilter()
f.SetInputData(grid)
f.SetValue(0, iso)
f.ComputeScalarsOff()

run_peer(f, repeats)

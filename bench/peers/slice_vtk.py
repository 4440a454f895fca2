"""Peer of the plane slices: vtkCutter with a plane on a rectilinear,
curvilinear or hexahedral ucd grid of N^3 nodes carrying a float distance
field (the cut interpolates it, as ours does).

Usage: slice_vtk.py KIND N OX OY OZ NX NY NZ REPEATS, KIND rect, curv or
ucd; prints the cut's cell count, then the seconds of one run."""
import sys

import numpy as np
from vtk_common import distance_field, hex_grid, scalars, numpy_to_vtk, run_peer, vtk

kind, n = sys.argv[1], int(sys.argv[2])
origin = [float(v) for v in sys.argv[3:6]]
normal = [float(v) for v in sys.argv[6:9]]
repeats = int(sys.argv[9])
field = scalars(distance_field(n, [n / 3.0] * 3))
axis = np.arange(n, dtype=np.float32)
if kind == 'rect':
    grid = vtk.vtkRectilinearGrid()
    grid.SetDimensions(n, n, n)
    for set_axis in (grid.SetXCoordinates, grid.SetYCoordinates, grid.SetZCoordinates):
        set_axis(numpy_to_vtk(axis, deep=1))
else:
    k, j, i = np.meshgrid(axis, axis, axis, indexing='ij')
    # The same shear as the benchmark's curvilinear block.
    pts = np.stack([i + 0.25 * j, j + 0.1 * k, k], axis=-1).reshape(-1, 3).astype(np.float32)
    points = vtk.vtkPoints()
    points.SetData(numpy_to_vtk(pts, deep=1))
    if kind == 'curv':
        grid = vtk.vtkStructuredGrid()
        grid.SetDimensions(n, n, n)
        grid.SetPoints(points)
    else:
        grid = hex_grid(points, n)
grid.GetPointData().SetScalars(field)
plane = vtk.vtkPlane()
plane.SetOrigin(*origin)
plane.SetNormal(*normal)
f = vtk.vtkCutter()
f.SetCutFunction(plane)
f.SetInputData(grid)
f.GenerateTrianglesOff()
run_peer(f, repeats)

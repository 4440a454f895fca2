"""Peer of the plane slices: vtkPlaneCutter, the filter a VTK user calls
to cut a plane, on a block of N^3 nodes carrying a float distance field
that the cut interpolates (as ours does).  The rectilinear block (unit
axes) is image data, which VTK cuts by flying edges; the curvilinear block
is a structured grid and the ucd block an unstructured grid of hexahedra,
which VTK cuts through a sphere tree that it builds on its first cut of a
grid and keeps while the grid is unchanged (TREE "kept", the default).
With TREE "built" the grid is marked changed before every run, so that
each run builds the tree again, as the first cut of a grid does.

As a user's script would, once and no more: the block built before timing
and given to VTK without a copy, each timed run one cut by the one filter.

Usage: slice_vtk.py KIND N OX OY OZ NX NY NZ REPEATS [TREE], KIND rect, curv
or ucd; prints the cut's cell count (as "triangles"), then the seconds of
one run."""
import sys

import numpy as np
from vtk_common import distance_field, hex_grid, scalars, numpy_to_vtk, timed, vtk

kind, n = sys.argv[1], int(sys.argv[2])
origin = [float(v) for v in sys.argv[3:6]]
normal = [float(v) for v in sys.argv[6:9]]
repeats = int(sys.argv[9])
build_tree = len(sys.argv) > 10 and sys.argv[10] == 'built'
field = scalars(distance_field(n, [n / 3.0] * 3))
axis = np.arange(n, dtype=np.float32)
if kind == 'rect':
    grid = vtk.vtkImageData()
    grid.SetDimensions(n, n, n)
else:
    k, j, i = np.meshgrid(axis, axis, axis, indexing='ij')
    # The same shear as the benchmark's curvilinear block.
    pts = np.stack([i + 0.25 * j, j + 0.1 * k, k], axis=-1).reshape(-1, 3).astype(np.float32)
    points = vtk.vtkPoints()
    points.SetData(numpy_to_vtk(pts, deep=0))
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
f = vtk.vtkPlaneCutter()
f.SetPlane(plane)
f.SetInputData(grid)


def run():
    if build_tree:
        grid.Modified()
    f.Modified()
    f.Update()


seconds = timed(run, repeats)
print('triangles', f.GetOutput().GetNumberOfCells())
print(seconds)

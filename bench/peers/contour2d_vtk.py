"""Peer of the 2-D contour lines: vtkFlyingEdges2D on an N^2 float
distance field from the grid's centre, at LEVELS values spread over the
inscribed disc.

As a user's script would, once and no more: the field built before timing
and given to VTK without a copy, each timed run one execution of the one
filter.

Usage: contour2d_vtk.py N LEVELS REPEATS; prints the line count (as
"triangles"), then the seconds of one run."""
import sys

from vtk_common import np, run_peer, scalars, vtk

n, nlevels, repeats = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
c = (n - 1) / 2.0
j, i = np.meshgrid(np.arange(n, dtype=np.float64), np.arange(n, dtype=np.float64), indexing='ij')
field = np.sqrt((i - c) ** 2 + (j - c) ** 2).astype(np.float32).ravel()
img = vtk.vtkImageData()
img.SetDimensions(n, n, 1)
img.GetPointData().SetScalars(scalars(field))
f = vtk.vtkFlyingEdges2D()
f.SetInputData(img)
for k in range(nlevels):
    f.SetValue(k, np.float32((n / 2.0) * (k + 1) / (nlevels + 1)))
f.ComputeScalarsOff()

run_peer(f, repeats)

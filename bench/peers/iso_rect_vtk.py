"""Peer of gen_iso_rect: vtkMarchingCubes with normals (mode mc) or
vtkFlyingEdges3D with normals (mode fe) on the same float field.

As a user's script would, once and no more: the field built before timing
and given to VTK without a copy, each timed run one execution of the one
filter.

Usage: iso_rect_vtk.py N ISO MODE FIELD ARGS... REPEATS, FIELD sphere CX CY
CZ (the distance from the centre) or gyroid PERIOD; prints the triangle
count, then the seconds of one run."""
import sys

from vtk_common import distance_field, gyroid_field, scalars, run_peer, vtk

n, iso, mode, field = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4]
repeats = int(sys.argv[-1])
if field == 'sphere':
    values = distance_field(n, [float(v) for v in sys.argv[5:8]])
else:
    values = gyroid_field(n, float(sys.argv[5]))
img = vtk.vtkImageData()
img.SetDimensions(n, n, n)
img.GetPointData().SetScalars(scalars(values))
f = vtk.vtkMarchingCubes() if mode == 'mc' else vtk.vtkFlyingEdges3D()
f.SetInputData(img)
f.SetValue(0, iso)
f.ComputeNormalsOn()
f.ComputeGradientsOff()
f.ComputeScalarsOff()

run_peer(f, repeats)

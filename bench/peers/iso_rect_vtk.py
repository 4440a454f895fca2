"""Peer of gen_iso_rect: vtkMarchingCubes with normals (mode mc) or
vtkFlyingEdges3D with normals (mode fe) on the same float distance field.

Usage: iso_rect_vtk.py N ISO CX CY CZ MODE REPEATS; prints the triangle
count, then the seconds of one run."""
import sys

from vtk_common import distance_field, scalars, run_peer, vtk

n, iso = int(sys.argv[1]), float(sys.argv[2])
centre = [float(v) for v in sys.argv[3:6]]
mode, repeats = sys.argv[6], int(sys.argv[7])
img = vtk.vtkImageData()
img.SetDimensions(n, n, n)
img.GetPointData().SetScalars(scalars(distance_field(n, centre)))
f = vtk.vtkMarchingCubes() if mode == 'mc' else vtk.vtkFlyingEdges3D()
f.SetInputData(img)
f.SetValue(0, iso)
f.ComputeNormalsOn()
f.ComputeGradientsOff()
f.ComputeScalarsOff()

run_peer(f, repeats)

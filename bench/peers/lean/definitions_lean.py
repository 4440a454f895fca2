"""A lean script of the many-definitions session, as a user writes it by
hand: the one field of a raw file (N^3 floats) read once, and for each
level k in turn the field plus k, its iso-surface at that level drawn off
screen at SIZE x SIZE, the camera on the block, and saved as TIFF.  The
yardstick of variables_session_vtk.py "sum" (lean/compare.py).

usage: definitions_lean.py FIELD.raw N SIZE OUTROOT LEVEL...
"""
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import numpy_to_vtk

path, n, size, root = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
levels = [float(a) for a in sys.argv[5:]]

field = np.fromfile(path, dtype=np.float32, count=n * n * n)
image = vtk.vtkImageData()
image.SetDimensions(n, n, n)
iso = vtk.vtkFlyingEdges3D()
iso.SetInputData(image)
mapper = vtk.vtkPolyDataMapper()
mapper.SetInputConnection(iso.GetOutputPort())
mapper.ScalarVisibilityOff()
actor = vtk.vtkActor()
actor.SetMapper(mapper)
renderer = vtk.vtkRenderer()
renderer.AddActor(actor)
window = vtk.vtkRenderWindow()
window.SetOffScreenRendering(1)
window.SetSize(size, size)
window.AddRenderer(renderer)
renderer.ResetCamera(0, n - 1, 0, n - 1, 0, n - 1)
shot = vtk.vtkWindowToImageFilter()
shot.SetInput(window)
shot.ShouldRerenderOff()
writer = vtk.vtkTIFFWriter()
writer.SetInputConnection(shot.GetOutputPort())

for k, level in enumerate(levels):
    image.GetPointData().SetScalars(numpy_to_vtk(field + np.float32(k)))
    iso.SetValue(0, level)
    window.Render()
    shot.Modified()
    writer.SetFileName('%s%04d.tif' % (root, k))
    writer.Write()

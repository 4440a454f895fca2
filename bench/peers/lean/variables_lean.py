"""A lean script of the many-variables session, as a user writes it by
hand: each of the fields of a raw file (N^3 floats each, one after the
other) in turn, its iso-surface at its level drawn off screen at SIZE x
SIZE, the camera on the block, and saved as TIFF.  The yardstick of
variables_session_vtk.py "read" (lean/compare.py).

usage: variables_lean.py FIELDS.raw N SIZE OUTROOT LEVEL...
"""
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import numpy_to_vtk

path, n, size, root = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
levels = [float(a) for a in sys.argv[5:]]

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

count = n * n * n
for k, level in enumerate(levels):
    values = np.fromfile(path, dtype=np.float32, count=count, offset=4 * count * k)
    image.GetPointData().SetScalars(numpy_to_vtk(values))
    iso.SetValue(0, level)
    window.Render()
    shot.Modified()
    writer.SetFileName('%s%04d.tif' % (root, k))
    writer.Write()

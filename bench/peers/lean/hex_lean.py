"""A lean script of the hexahedra session, as a user writes it by hand:
the nodes (x, y and z of M^3 nodes, i fastest), the zone list (eight
32-bit node numbers a hexahedron, as stored) and the nodal field read
from raw files into an unstructured grid; its surface in pseudocolour and
an iso-surface at each level, the camera on the block, then a plane slice
for each plane in pseudocolour, the camera on the slice, each drawn off
screen at SIZE x SIZE and saved as TIFF.  The yardstick of
hex_session_vtk.py (lean/compare.py).

usage: hex_lean.py NODES.raw ZONES.raw FIELD.raw M SIZE OUTROOT LEVEL... -- OX,OY,OZ,NX,NY,NZ...
"""
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import numpy_to_vtk

nodes, zones, field, m, size, root = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
rest = sys.argv[7:]
levels = [float(a) for a in rest[:rest.index('--')]]
planes = [[float(x) for x in a.split(',')] for a in rest[rest.index('--') + 1:]]

xyz = np.fromfile(nodes, dtype=np.float32).reshape(3, -1).T.copy()
points = vtk.vtkPoints()
points.SetData(numpy_to_vtk(xyz))
# The cell array shares the node numbers with the array read: kept.
zone_list = np.fromfile(zones, dtype=np.int32)
cells = vtk.vtkCellArray()
cells.SetData(8, numpy_to_vtk(zone_list))
grid = vtk.vtkUnstructuredGrid()
grid.SetPoints(points)
grid.SetCells(vtk.VTK_HEXAHEDRON, cells)
values = np.fromfile(field, dtype=np.float32)
grid.GetPointData().SetScalars(numpy_to_vtk(values))
block = grid.GetBounds()

mapper = vtk.vtkPolyDataMapper()
mapper.SetScalarRange(grid.GetScalarRange())
actor = vtk.vtkActor()
actor.SetMapper(mapper)
renderer = vtk.vtkRenderer()
renderer.AddActor(actor)
window = vtk.vtkRenderWindow()
window.SetOffScreenRendering(1)
window.SetSize(size, size)
window.AddRenderer(renderer)
shot = vtk.vtkWindowToImageFilter()
shot.SetInput(window)
shot.ShouldRerenderOff()
writer = vtk.vtkTIFFWriter()
writer.SetInputConnection(shot.GetOutputPort())
pictures = 0


def save():
    global pictures
    window.Render()
    shot.Modified()
    writer.SetFileName('%s%04d.tif' % (root, pictures))
    writer.Write()
    pictures += 1


surface = vtk.vtkDataSetSurfaceFilter()
surface.SetInputData(grid)
mapper.SetInputConnection(surface.GetOutputPort())
renderer.ResetCamera(block)
save()
iso = vtk.vtkContourFilter()
iso.SetInputData(grid)
mapper.SetInputConnection(iso.GetOutputPort())
mapper.ScalarVisibilityOff()
for level in levels:
    iso.SetValue(0, level)
    save()
plane = vtk.vtkPlane()
cutter = vtk.vtkCutter()
cutter.SetInputData(grid)
cutter.SetCutFunction(plane)
mapper.SetInputConnection(cutter.GetOutputPort())
mapper.ScalarVisibilityOn()
for ox, oy, oz, nx, ny, nz in planes:
    plane.SetOrigin(ox, oy, oz)
    plane.SetNormal(nx, ny, nz)
    renderer.ResetCamera()
    save()

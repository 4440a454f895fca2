"""Peer of the script-to-TIFF benchmark, timed as a whole process like the
engine's run: the interpreter starts, VTK loads, the 1000 x 1000 node
curvilinear grid and its node field are built (x = i + 0.1 j, y = 0.9 j,
v = x + y), VTK draws the field in colour with the grid's edges over it,
off screen at SIZE x SIZE, and writes the picture as TIFF.

As a user's script would, once and no more: the grid and field given to VTK
without a copy, one pipeline, one render, one picture.

usage: script_tiff_vtk.py NI NJ SIZE OUT.tif
"""
import sys

import numpy as np
import vtk
from vtk.util import numpy_support


def main():
    ni, nj, size = (int(a) for a in sys.argv[1:4])
    out = sys.argv[4]
    j, i = np.meshgrid(np.arange(nj), np.arange(ni), indexing="ij")
    x = (i + 0.1 * j).astype(np.float32)
    y = (0.9 * j).astype(np.float32)
    pts = np.stack([x.ravel(), y.ravel(), np.zeros(x.size, dtype=np.float32)], axis=1)
    g = vtk.vtkStructuredGrid()
    g.SetDimensions(ni, nj, 1)
    p = vtk.vtkPoints()
    p.SetData(numpy_support.numpy_to_vtk(pts, deep=False))
    g.SetPoints(p)
    v = numpy_support.numpy_to_vtk((x + y).ravel(), deep=False)
    v.SetName("v")
    g.GetPointData().SetScalars(v)

    lut = vtk.vtkLookupTable()
    lut.SetNumberOfTableValues(224)
    lut.Build()
    colour = vtk.vtkDataSetMapper()
    colour.SetInputData(g)
    colour.SetLookupTable(lut)
    colour.SetScalarRange(v.GetRange())
    field = vtk.vtkActor()
    field.SetMapper(colour)
    edges = vtk.vtkDataSetMapper()
    edges.SetInputData(g)
    edges.ScalarVisibilityOff()
    mesh = vtk.vtkActor()
    mesh.SetMapper(edges)
    mesh.GetProperty().SetRepresentationToWireframe()
    mesh.GetProperty().SetColor(0, 0, 0)
    renderer = vtk.vtkRenderer()
    renderer.AddActor(field)
    renderer.AddActor(mesh)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(size, size)
    window.AddRenderer(renderer)
    renderer.ResetCamera()
    window.Render()
    shot = vtk.vtkWindowToImageFilter()
    shot.SetInput(window)
    # The window has rendered: its picture is read as it is, not drawn again.
    shot.ShouldRerenderOff()
    writer = vtk.vtkTIFFWriter()
    writer.SetFileName(out)
    writer.SetInputConnection(shot.GetOutputPort())
    writer.Write()


if __name__ == "__main__":
    main()

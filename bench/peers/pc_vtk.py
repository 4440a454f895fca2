"""Peer of the pseudocolor benchmark: VTK draws the same field on the outer
surface of a structured block (vtkStructuredGrid, vtkDataSetSurfaceFilter,
vtkPolyDataMapper with a lookup table of 224 colours), off screen, and
writes the picture at the same size; the grid is built before the clock
starts.  The last line printed is the seconds of one run (after a warm-up
run).

As a user's script would, once and no more: the grid built once and given
to VTK without a copy; each timed run is one plot as a script makes it
(surface, colours, one render, the picture written).

usage: pc_vtk.py NI NJ NK SIZE OUT
"""
import sys

import numpy as np
import vtk
from peer_timing import timed
from vtk.util import numpy_support


def grid(ni, nj, nk):
    k, j, i = np.meshgrid(np.arange(nk), np.arange(nj), np.arange(ni), indexing="ij")
    x = (i + 0.1 * j).astype(np.float32)
    y = (0.9 * j).astype(np.float32)
    z = (0.8 * k + 0.05 * i).astype(np.float32)
    pts = np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1)
    g = vtk.vtkStructuredGrid()
    g.SetDimensions(ni, nj, nk)
    p = vtk.vtkPoints()
    p.SetData(numpy_support.numpy_to_vtk(pts, deep=False))
    g.SetPoints(p)
    v = numpy_support.numpy_to_vtk((x + y + z).ravel(), deep=False)
    v.SetName("v")
    g.GetPointData().SetScalars(v)
    return g


def main():
    ni, nj, nk, size = (int(a) for a in sys.argv[1:5])
    out = sys.argv[5]
    g = grid(ni, nj, nk)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(size, size)

    def run():
        surface = vtk.vtkDataSetSurfaceFilter()
        surface.SetInputData(g)
        lut = vtk.vtkLookupTable()
        lut.SetNumberOfTableValues(224)
        lut.Build()
        mapper = vtk.vtkPolyDataMapper()
        mapper.SetInputConnection(surface.GetOutputPort())
        mapper.SetLookupTable(lut)
        mapper.SetScalarRange(g.GetPointData().GetScalars().GetRange())
        actor = vtk.vtkActor()
        actor.SetMapper(mapper)
        renderer = vtk.vtkRenderer()
        renderer.AddActor(actor)
        window.AddRenderer(renderer)
        renderer.ResetCamera()
        window.Render()
        shot = vtk.vtkWindowToImageFilter()
        shot.SetInput(window)
        # The window has rendered: its picture is read as it is, not drawn again.
        shot.ShouldRerenderOff()
        shot.Update()
        writer = vtk.vtkPNMWriter()
        writer.SetFileName(out)
        writer.SetInputConnection(shot.GetOutputPort())
        writer.Write()
        window.RemoveRenderer(renderer)

    print(timed(run, 3))


if __name__ == "__main__":
    main()

"""Peer of the iso-surface session benchmark, timed as a whole process like
the engine's run: the interpreter starts, VTK loads, the N^3 float field is
read from a raw file (x fastest, unit spacing), and for each level in turn
vtkFlyingEdges3D makes the surface with normals, VTK draws it lit off
screen at SIZE x SIZE and writes the picture as TIFF, one file per level,
all in one pipeline kept from one level to the next.

As a user's script would, once and no more: the field read once and given
to VTK without a copy, one iso-surface filter whose level changes, one
render per picture.

usage: iso_session_vtk.py FIELD.raw N SIZE OUTROOT LEVEL...
"""
import sys

from vtk_common import cube_image, offscreen_tiff, vtk


def main():
    path, n, size, root = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    levels = [float(a) for a in sys.argv[5:]]
    iso = vtk.vtkFlyingEdges3D()
    iso.SetInputData(cube_image(path, n))
    iso.ComputeNormalsOn()
    iso.ComputeGradientsOff()
    iso.ComputeScalarsOff()
    mapper = vtk.vtkPolyDataMapper()
    mapper.SetInputConnection(iso.GetOutputPort())
    mapper.ScalarVisibilityOff()
    actor = vtk.vtkActor()
    actor.SetMapper(mapper)
    renderer, window, shot, writer = offscreen_tiff(size)
    renderer.AddActor(actor)
    for i, level in enumerate(levels):
        iso.SetValue(0, level)
        iso.Update()
        if i == 0:
            renderer.ResetCamera()
        window.Render()
        shot.Modified()
        writer.SetFileName('%s%04d.tif' % (root, i))
        writer.Write()
    print('triangles', iso.GetOutput().GetNumberOfCells())


if __name__ == '__main__':
    main()

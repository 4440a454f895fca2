"""Peer of the material-surface session benchmark, timed as a whole process
like the engine's run: the interpreter starts, VTK loads, the label volume
(N^3 float32 material numbers 1..COUNT, x fastest, one per zone) is read
from a raw file, vtkDiscreteMarchingCubes makes the surfaces of the COUNT
materials (or of the materials listed) with normals and each material's
number as its scalar, VTK draws them lit and coloured by material off
screen at SIZE x SIZE, framed on the block as the engine frames it, and
writes the picture as TIFF.

As a user's script would, once and no more: the labels read once and given
to VTK without a copy, one pipeline, one render.

usage: mir3d_session_vtk.py LABELS.raw N COUNT SIZE PICTURE.tif [M,M,...]
Prints the triangle count.
"""
import sys

from vtk_common import np, offscreen_tiff, scalars, vtk


def main():
    path, n, count, size, picture = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    # Zone centres of the unit cube.
    img.SetSpacing(1.0 / n, 1.0 / n, 1.0 / n)
    img.SetOrigin(0.5 / n, 0.5 / n, 0.5 / n)
    img.GetPointData().SetScalars(scalars(np.fromfile(path, dtype=np.float32, count=n * n * n)))
    surfaces = vtk.vtkDiscreteMarchingCubes()
    surfaces.SetInputData(img)
    if len(sys.argv) > 6:
        for k, label in enumerate(sys.argv[6].split(',')):
            surfaces.SetValue(k, float(label))
    else:
        surfaces.GenerateValues(count, 1, count)
    surfaces.ComputeNormalsOn()
    surfaces.ComputeScalarsOn()
    mapper = vtk.vtkPolyDataMapper()
    mapper.SetInputConnection(surfaces.GetOutputPort())
    mapper.SetScalarRange(1, count)
    actor = vtk.vtkActor()
    actor.SetMapper(mapper)
    renderer, window, shot, writer = offscreen_tiff(size)
    renderer.AddActor(actor)
    # The engine frames the block, not the surface.
    renderer.ResetCamera(0, 1, 0, 1, 0, 1)
    window.Render()
    writer.SetFileName(picture)
    writer.Write()
    print('triangles', surfaces.GetOutput().GetNumberOfCells())


if __name__ == '__main__':
    main()

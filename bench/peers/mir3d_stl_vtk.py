"""Peer of the material STL save benchmark, timed as a whole process like
the engine's run: the interpreter starts, VTK loads, the label volume (N^3
float32 material numbers, x fastest, one per zone of the unit cube) is read
from a raw file and vtkSTLWriter writes the surface as ASCII STL, as a lean
user's script would, once.

SELECTION is a list of material numbers ("1,3"): the solid they make
together, closed along the block, is the surface of the zones holding one
of them (a mask padded with a layer of none round the block) made by
vtkDiscreteMarchingCubes; or "bnd": the interfaces between the materials
inside the block, vtkDiscreteMarchingCubes of every material's number on
the labels themselves.

usage: mir3d_stl_vtk.py LABELS.raw N SELECTION OUT.stl
Prints the triangle count.
"""
import sys

from vtk_common import np, scalars, vtk


def main():
    path, n, selection, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    labels = np.fromfile(path, dtype=np.float32, count=n * n * n)
    img = vtk.vtkImageData()
    img.SetSpacing(1.0 / n, 1.0 / n, 1.0 / n)
    surface = vtk.vtkDiscreteMarchingCubes()
    if selection == "bnd":
        # Zone centres of the unit cube.
        img.SetDimensions(n, n, n)
        img.SetOrigin(0.5 / n, 0.5 / n, 0.5 / n)
        img.GetPointData().SetScalars(scalars(labels))
        surface.GenerateValues(3, 1, 3)
    else:
        keep = np.zeros((n + 2, n + 2, n + 2), dtype=np.float32)
        chosen = [float(m) for m in selection.split(",")]
        keep[1:-1, 1:-1, 1:-1] = np.isin(labels, chosen).reshape(n, n, n)
        img.SetDimensions(n + 2, n + 2, n + 2)
        img.SetOrigin(-0.5 / n, -0.5 / n, -0.5 / n)
        img.GetPointData().SetScalars(scalars(keep.ravel()))
        surface.SetValue(0, 1)
    surface.SetInputData(img)
    surface.ComputeNormalsOff()
    surface.ComputeGradientsOff()
    surface.ComputeScalarsOff()
    writer = vtk.vtkSTLWriter()
    writer.SetFileName(out)
    writer.SetFileTypeToASCII()
    writer.SetInputConnection(surface.GetOutputPort())
    writer.Write()
    print('triangles', surface.GetOutput().GetNumberOfCells())


if __name__ == '__main__':
    main()

"""Peers of the 3-D material surfaces: vtkDiscreteMarchingCubes on a label
volume (mode labels), or vtkMarchingCubes with normals on each material's
fraction field (mode fractions).

Usage: mir3d_vtk.py MODE FILE NI NJ NK COUNT REPEATS.  FILE holds COUNT
float32 fields of NI x NJ x NK values, x fastest (labels: one field of
material numbers 1..COUNT_LABELS, COUNT then being the number of labels).
Prints the triangle count, then the seconds of one run."""
import sys

from vtk_common import np, scalars, timed, vtk

mode, path = sys.argv[1], sys.argv[2]
ni, nj, nk, count, repeats = (int(v) for v in sys.argv[3:8])
data = np.fromfile(path, dtype=np.float32)


def image(values):
    img = vtk.vtkImageData()
    img.SetDimensions(ni, nj, nk)
    img.GetPointData().SetScalars(scalars(values))
    return img


if mode == 'labels':
    f = vtk.vtkDiscreteMarchingCubes()
    f.SetInputData(image(data[: ni * nj * nk]))
    f.GenerateValues(count, 1, count)
    filters = [f]
else:
    filters = []
    for m in range(count):
        f = vtk.vtkMarchingCubes()
        f.SetInputData(image(data[m * ni * nj * nk:(m + 1) * ni * nj * nk]))
        f.SetValue(0, 0.501)
        f.ComputeNormalsOn()
        f.ComputeGradientsOff()
        f.ComputeScalarsOff()
        filters.append(f)


def run():
    for f in filters:
        f.Modified()
        f.Update()


seconds = timed(run, repeats)
print('triangles', sum(f.GetOutput().GetNumberOfCells() for f in filters))
print(seconds)

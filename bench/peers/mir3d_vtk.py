"""Peers of the 3-D material surfaces: vtkDiscreteMarchingCubes (mode labels)
or vtkDiscreteFlyingEdges3D (mode labels_fe) on a label volume, both with
normals as our surfaces carry them, or vtkMarchingCubes with normals on each
material's fraction field (mode fractions).

As a user's script would, once and no more: the fields read before timing
and given to VTK without a copy, each timed run one execution of the
filters.

Usage: mir3d_vtk.py MODE FILE NI NJ NK COUNT REPEATS [REPORT].  FILE holds
COUNT float32 fields of NI x NJ x NK values, x fastest (labels: one field of
material numbers 1..COUNT_LABELS, COUNT then being the number of labels).
Prints the triangle count, then the seconds of one run.  REPORT, when given,
receives the triangle count, the peak resident bytes the first run adds to
the process (its input already loaded) and the peak resident bytes of the
whole process after that run, one "name value" a line."""
import sys

from vtk_common import np, scalars, status_kb, timed, vtk

mode, path = sys.argv[1], sys.argv[2]
ni, nj, nk, count, repeats = (int(v) for v in sys.argv[3:8])
report = sys.argv[8] if len(sys.argv) > 8 else None
data = np.fromfile(path, dtype=np.float32)


def image(values):
    img = vtk.vtkImageData()
    img.SetDimensions(ni, nj, nk)
    img.GetPointData().SetScalars(scalars(values))
    return img


if mode in ('labels', 'labels_fe'):
    f = vtk.vtkDiscreteMarchingCubes() if mode == 'labels' else vtk.vtkDiscreteFlyingEdges3D()
    f.SetInputData(image(data[: ni * nj * nk]))
    f.GenerateValues(count, 1, count)
    # As vtkDiscreteMarchingCubes does by default: normals and scalars.
    f.ComputeNormalsOn()
    f.ComputeGradientsOff()
    f.ComputeScalarsOn()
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


if report:
    # The high-water mark is reset, so it counts from the resident size here.
    with open('/proc/self/clear_refs', 'w') as f:
        f.write('5')
    before = status_kb('VmRSS')
    run()
    peak = status_kb('VmHWM') - before
    triangles = sum(f.GetOutput().GetNumberOfCells() for f in filters)
    with open(report, 'w') as f:
        f.write('triangles %d\npeak_bytes %d\nprocess_peak_bytes %d\n'
                % (triangles, peak * 1024, status_kb('VmHWM') * 1024))
seconds = timed(run, repeats)
print('triangles', sum(f.GetOutput().GetNumberOfCells() for f in filters))
print(seconds)

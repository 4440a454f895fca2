"""Peer of the alternated fields benchmark, a whole process like the
engine's run: the interpreter starts, VTK loads, the two N^3 float fields
of a raw file (one after the other, x fastest, unit spacing) are each read
once, and PLOTS pictures are drawn off screen at SIZE x SIZE and written as
TIFF, the outer surface of the block in pseudocolour of the first field,
then of the second, and so on in turn.  REPORT receives what was drawn, the
bytes the process read (rchar) and its peak resident bytes.

usage: alternate_fields_vtk.py FIELDS.raw N SIZE OUTROOT REPORT PLOTS
"""
import sys

from vtk_common import PictureSeries, np, numpy_to_vtk, proc_value, status_kb, vtk


def main():
    path, n, size, root, report, plots = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                                          sys.argv[5], int(sys.argv[6]))
    count = n * n * n
    images = []
    for k in range(2):
        img = vtk.vtkImageData()
        img.SetDimensions(n, n, n)
        values = np.fromfile(path, dtype=np.float32, count=count, offset=4 * count * k)
        img.GetPointData().SetScalars(numpy_to_vtk(values, deep=1))
        images.append(img)
        del values
    pictures = PictureSeries(size, root)
    for p in range(plots):
        img = images[p % 2]
        surface = vtk.vtkDataSetSurfaceFilter()
        surface.SetInputData(img)
        pictures.draw(surface.GetOutputPort(), img.GetScalarRange())
    with open(report, 'w') as f:
        f.write(pictures.report() + 'read_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'), status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

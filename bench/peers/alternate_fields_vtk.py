"""Peer of the alternated fields benchmark, a whole process like the
engine's run: the interpreter starts, VTK loads, the two N^3 float fields
of a raw file (one after the other, x fastest, unit spacing) are each read
once, and PLOTS pictures are drawn off screen at SIZE x SIZE and written as
TIFF, the outer surface of the block in pseudocolour of the first field,
then of the second, and so on in turn.  REPORT receives what was drawn, the
bytes the process read (rchar) and its peak resident bytes.

As a user's script does it, once and no more: each field is read once and
handed to VTK without a copy, one surface filter serves every picture (its
input changes from one field's image to the other's), and each picture is
rendered once.

usage: alternate_fields_vtk.py FIELDS.raw N SIZE OUTROOT REPORT PLOTS
"""
import sys

from vtk_common import PictureSeries, block_bounds, np, proc_value, scalars, status_kb, vtk


def main():
    path, n, size, root, report, plots = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                                          sys.argv[5], int(sys.argv[6]))
    count = n * n * n
    images = []
    for k in range(2):
        img = vtk.vtkImageData()
        img.SetDimensions(n, n, n)
        img.GetPointData().SetScalars(scalars(np.fromfile(path, dtype=np.float32, count=count, offset=4 * count * k)))
        images.append(img)
    pictures = PictureSeries(size, root)
    surface = vtk.vtkDataSetSurfaceFilter()
    for p in range(plots):
        img = images[p % 2]
        surface.SetInputData(img)
        pictures.draw(surface.GetOutputPort(), img.GetScalarRange(), block_bounds(n))
    with open(report, 'w') as f:
        f.write(pictures.report() + 'read_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'), status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

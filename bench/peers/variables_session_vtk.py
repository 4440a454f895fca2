"""Peer of the sessions that draw many variables of one block, a whole
process like the engine's run: the interpreter starts, VTK loads, and for
each variable in turn its N^3 float field is taken (read from its place in
a raw file of fields one after another, x fastest, unit spacing, or
computed from the one field read at the start), its iso-surface made
(vtkFlyingEdges3D, with normals), drawn off screen at SIZE x SIZE and
written as TIFF, one file each; what one variable used is let go before
the next.  REPORT receives the bytes the process read (rchar) and its
peak resident bytes.

usage: variables_session_vtk.py MODE FIELDS.raw N SIZE OUTROOT REPORT LEVEL...
  MODE "read": variable k is field k of the file, its iso-surface at the
  k-th level; MODE "sum": variable k is field 0 plus k, at the k-th level.
"""
import sys

import numpy as np
from vtk_common import PictureSeries, numpy_to_vtk, proc_value, status_kb, vtk


def image(values, n):
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    img.GetPointData().SetScalars(numpy_to_vtk(values, deep=1))
    return img


def main():
    mode, path, n, size, root, report = (sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
                                         sys.argv[5], sys.argv[6])
    levels = [float(a) for a in sys.argv[7:]]
    count = n * n * n
    base = np.fromfile(path, dtype=np.float32, count=count) if mode == 'sum' else None
    pictures = PictureSeries(size, root)
    for k, level in enumerate(levels):
        if mode == 'read':
            values = np.fromfile(path, dtype=np.float32, count=count, offset=4 * count * k)
        else:
            values = base + np.float32(k)
        iso = vtk.vtkFlyingEdges3D()
        iso.SetInputData(image(values, n))
        iso.ComputeNormalsOn()
        iso.ComputeGradientsOff()
        iso.ComputeScalarsOff()
        iso.SetValue(0, level)
        pictures.draw(iso.GetOutputPort())
        del iso, values
    with open(report, 'w') as f:
        f.write(pictures.report() + 'read_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'), status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

"""Peer of the sessions that draw many variables of one block, a whole
process like the engine's run: the interpreter starts, VTK loads, and for
each variable in turn its N^3 float field is taken (read from its place in
a raw file of fields one after another, x fastest, unit spacing, or
computed from the one field read at the start), its iso-surface made
(vtkFlyingEdges3D, with normals), drawn off screen at SIZE x SIZE and
written as TIFF, one file each, framed on the block as the engine frames
it; what one variable used is let go before
the next.  REPORT receives the bytes the process read (rchar) and its
peak resident bytes.

As a user's script does it, once and no more: each field is read or
computed once and handed to VTK without a copy, one image and one
iso-surface filter serve every variable (the image's values change), and
each picture is rendered once.

usage: variables_session_vtk.py MODE FIELDS.raw N SIZE OUTROOT REPORT LEVEL...
  MODE "read": variable k is field k of the file, its iso-surface at the
  k-th level; MODE "sum": variable k is field 0 plus k, at the k-th level.
"""
import sys

import numpy as np
from vtk_common import PictureSeries, block_bounds, proc_value, scalars, status_kb, vtk


def main():
    mode, path, n, size, root, report = (sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
                                         sys.argv[5], sys.argv[6])
    levels = [float(a) for a in sys.argv[7:]]
    count = n * n * n
    base = np.fromfile(path, dtype=np.float32, count=count) if mode == 'sum' else None
    pictures = PictureSeries(size, root)
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    iso = vtk.vtkFlyingEdges3D()
    iso.SetInputData(img)
    iso.ComputeNormalsOn()
    iso.ComputeGradientsOff()
    iso.ComputeScalarsOff()
    for k, level in enumerate(levels):
        if mode == 'read':
            values = np.fromfile(path, dtype=np.float32, count=count, offset=4 * count * k)
        else:
            values = base + np.float32(k)
        # The variable's values replace the last one's, which go.
        img.GetPointData().SetScalars(scalars(values))
        del values
        iso.SetValue(0, level)
        pictures.draw(iso.GetOutputPort(), bounds=block_bounds(n))
    with open(report, 'w') as f:
        f.write(pictures.report() + 'read_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'), status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

"""Peer of the slice rounds benchmark, a whole process like the engine's
run: the interpreter starts, VTK loads, the N^3 float field is read once
from a raw file (x fastest, unit spacing), and each round cuts an axis
slice at the round's height and a plane slice through the centre with the
round's normal (vtkFlyingEdgesPlaneCutter, the values interpolated), each
drawn in pseudocolour off screen at SIZE x SIZE and written as TIFF.
REPORT receives the bytes the process read (rchar), its peak resident
bytes after the fifth round (peak_5_bytes) and at the end.

As a user's script would, once and no more: the field read once and given
to VTK without a copy, one cutter for each kind of slice whose plane
changes, one render per picture.

usage: slice_rounds_vtk.py FIELD.raw N SIZE OUTROOT REPORT Z,NX,NY,NZ...
"""
import sys

from vtk_common import PictureSeries, cube_image, plane_cutter, proc_value, status_kb


def main():
    path, n, size, root, report = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    rounds = [[float(x) for x in a.split(',')] for a in sys.argv[6:]]
    img = cube_image(path, n)
    lo, hi = img.GetScalarRange()
    centre = (n - 1) / 2.0
    pictures = PictureSeries(size, root)
    peak_5 = -1
    axis_plane, axis = plane_cutter(img)
    oblique_plane, oblique = plane_cutter(img)
    for i, (z, nx, ny, nz) in enumerate(rounds):
        axis_plane.SetOrigin(centre, centre, z)
        axis_plane.SetNormal(0, 0, 1)
        pictures.draw(axis.GetOutputPort(), (lo, hi))
        oblique_plane.SetOrigin(centre, centre, centre)
        oblique_plane.SetNormal(nx, ny, nz)
        pictures.draw(oblique.GetOutputPort(), (lo, hi))
        if i == 4:
            peak_5 = status_kb('VmHWM') * 1024
    with open(report, 'w') as f:
        f.write(pictures.report() + 'read_bytes %d\npeak_5_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'), peak_5, status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

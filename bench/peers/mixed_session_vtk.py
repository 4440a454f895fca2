"""Peer of the mixed session benchmark, a whole process like the engine's
run: the interpreter starts, VTK loads, the N^3 float field is read once
from a raw file (x fastest, unit spacing), and each round draws off screen
at SIZE x SIZE and writes as TIFF, one file each: the iso-surface at the
round's level (vtkFlyingEdges3D, with normals), the axis slice at the
round's height in pseudocolour and the plane slice through the centre
with the round's normal in pseudocolour (vtkFlyingEdgesPlaneCutter, the
values interpolated), and 10 contour lines of the axis slice over its
range (vtkContourFilter); the iso-surface framed on the block, the slices
and the lines on the slice, as the engine frames them.  REPORT receives the bytes the process read
(rchar) and its peak resident bytes.

As a user's script would, once and no more: the field read once and given
to VTK without a copy, one filter of each kind whose level or plane
changes, one render per picture.

usage: mixed_session_vtk.py FIELD.raw N SIZE OUTROOT REPORT LEVEL,Z,NX,NY,NZ...
"""
import sys

from vtk_common import PictureSeries, block_bounds, cube_image, plane_cutter, proc_value, status_kb, vtk


def main():
    path, n, size, root, report = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    rounds = [[float(x) for x in a.split(',')] for a in sys.argv[6:]]
    img = cube_image(path, n)
    lo, hi = img.GetScalarRange()
    centre = (n - 1) / 2.0

    iso = vtk.vtkFlyingEdges3D()
    iso.SetInputData(img)
    iso.ComputeNormalsOn()
    iso.ComputeGradientsOff()
    iso.ComputeScalarsOff()
    axis_plane, axis = plane_cutter(img)
    oblique_plane, oblique = plane_cutter(img)
    lines = vtk.vtkContourFilter()
    lines.SetInputConnection(axis.GetOutputPort())

    pictures = PictureSeries(size, root)

    for level, z, nx, ny, nz in rounds:
        iso.SetValue(0, level)
        pictures.draw(iso.GetOutputPort(), bounds=block_bounds(n))
        axis_plane.SetOrigin(centre, centre, z)
        axis_plane.SetNormal(0, 0, 1)
        pictures.draw(axis.GetOutputPort(), (lo, hi))
        oblique_plane.SetOrigin(centre, centre, centre)
        oblique_plane.SetNormal(nx, ny, nz)
        pictures.draw(oblique.GetOutputPort(), (lo, hi))
        axis.Update()
        a, b = axis.GetOutput().GetScalarRange()
        lines.GenerateValues(10, a, b)
        pictures.draw(lines.GetOutputPort(), (a, b), axis.GetOutput().GetBounds())
    with open(report, 'w') as f:
        f.write(pictures.report() + 'read_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'),
                   status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

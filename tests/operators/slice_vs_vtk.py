#!/usr/bin/python3
"""Cuts a twisted curvilinear grid with a plane, here and with VTK's
vtkCutter: the cut points must match one to one (within 1e-6 of the grid's
extent) and the areas of the two surfaces must agree (rel 1e-5).

On a twisted grid a plane can cut a face so that its diagonal corners
have equal signs; there the two cutters join the points differently (we
cut off each positive corner, VTK's case table may join the other pair),
and the areas may differ by the small piece in between.  Areas are
compared on planes that meet no such face; at least two planes must."""
import os
import subprocess
import sys
import tempfile

os.environ.setdefault('VTK_SMP_BACKEND_IN_USE', 'Sequential')
import numpy as np
import vtk
from scipy.spatial import cKDTree
from vtk.util.numpy_support import numpy_to_vtk, vtk_to_numpy

TOOL = sys.argv[1]


def twisted_grid(n):
    k, j, i = np.meshgrid(np.arange(n[2]), np.arange(n[1]), np.arange(n[0]), indexing='ij')
    u, v, w = i / (n[0] - 1), j / (n[1] - 1), k / (n[2] - 1)
    angle = 0.8 * w + 0.3 * u * v
    r = 1.0 + 0.5 * u
    x = r * np.cos(angle) * (1 + 0.2 * v) + 0.1 * np.sin(3 * v)
    y = r * np.sin(angle) + 0.8 * v
    z = 2.0 * w + 0.15 * np.sin(4 * u) * np.cos(2 * v)
    return [a.astype(np.float32).ravel() for a in (x, y, z)]


def polygon_area(p, normal):
    """Area of the polygon projected on the plane's unit normal, signed
    by its orientation: on a twisted cell the loop through the cut points
    need not be convex, and a fan of triangles over it overlaps itself;
    signed areas add up to the area the loops enclose, however each side
    triangulates them."""
    s = np.zeros(3)
    for a in range(1, len(p) - 1):
        s += np.cross(p[a] - p[0], p[a + 1] - p[0])
    return float(np.dot(s, normal)) / 2


def unit(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def vtk_cut(n, xyz, origin, normal):
    grid = vtk.vtkStructuredGrid()
    grid.SetDimensions(*n)
    pts = vtk.vtkPoints()
    pts.SetData(numpy_to_vtk(np.stack(xyz, axis=1).copy(), deep=1))
    grid.SetPoints(pts)
    plane = vtk.vtkPlane()
    plane.SetOrigin(*origin)
    plane.SetNormal(*normal)
    cutter = vtk.vtkCutter()
    cutter.SetCutFunction(plane)
    cutter.SetInputData(grid)
    cutter.Update()
    out = cutter.GetOutput()
    points = vtk_to_numpy(out.GetPoints().GetData()).astype(np.float64)
    area = 0.0
    ids = vtk.vtkIdList()
    for c in range(out.GetNumberOfCells()):
        out.GetCellPoints(c, ids)
        area += polygon_area(points[[ids.GetId(k) for k in range(ids.GetNumberOfIds())]], unit(normal))
    return points, area


def ours(n, xyz, origin, normal, work):
    src = os.path.join(work, 'coords.bin')
    np.concatenate(xyz).astype('<f4').tofile(src)
    pts_file, polys_file = os.path.join(work, 'points.bin'), os.path.join(work, 'polys.bin')
    args = [TOOL, src] + [str(v) for v in n] + [repr(float(v)) for v in origin] + \
        [repr(float(v)) for v in normal] + [pts_file, polys_file]
    subprocess.run(args, check=True)
    points = np.fromfile(pts_file, dtype='<f4').reshape(-1, 3).astype(np.float64)
    raw = np.fromfile(polys_file, dtype='<i4')
    area, at = 0.0, 0
    while at < len(raw):
        size = raw[at]
        area += polygon_area(points[raw[at + 1:at + 1 + size]], unit(normal))
        at += 1 + size
    return points, area


def ambiguous_faces(n, xyz, origin, normal):
    f = sum((xyz[c].reshape(n[2], n[1], n[0]).astype(np.float64) - origin[c]) * normal[c] for c in range(3))
    s = f >= 0
    count = 0
    for a, b in ((0, 1), (0, 2), (1, 2)):
        t = np.moveaxis(s, (2 - a, 2 - b), (0, 1))   # the face's two axes first
        c00, c10, c11, c01 = t[:-1, :-1], t[1:, :-1], t[1:, 1:], t[:-1, 1:]
        count += int(np.sum((c00 == c11) & (c10 == c01) & (c00 != c10)))
    return count


def main():
    n = (14, 11, 9)
    xyz = twisted_grid(n)
    extent = max(float(a.max() - a.min()) for a in xyz)
    failures = 0
    compared = 0
    planes = [((0.9, 0.6, 1.0), (0.3, 0.5, 1.0)), ((1.1, 0.5, 0.7), (1.0, -0.2, 0.1)),
              ((0.5, 1.0, 1.3), (-0.4, 1.0, 0.6))]
    with tempfile.TemporaryDirectory() as work:
        for origin, normal in planes:
            ours_pts, ours_area = ours(n, xyz, origin, normal, work)
            vtk_pts, vtk_area = vtk_cut(n, xyz, origin, normal)
            ok = len(ours_pts) == len(vtk_pts) and len(ours_pts) > 0
            if ok:
                d, idx = cKDTree(vtk_pts).query(ours_pts)
                ok = d.max() <= 1e-6 * extent and len(set(idx.tolist())) == len(idx)
            ambiguous = ambiguous_faces(n, xyz, origin, normal)
            if ambiguous == 0:
                compared += 1
                ok = ok and abs(abs(ours_area) - abs(vtk_area)) <= 1e-5 * abs(vtk_area)
            print('plane %s %s: %d/%d points, %d ambiguous faces, areas %.8g %.8g %s' % (
                origin, normal, len(ours_pts), len(vtk_pts), ambiguous, ours_area, vtk_area, 'ok' if ok else 'FAIL'))
            failures += not ok
    if compared < 2:
        print('too few planes without ambiguous faces')
        failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Compares our iso-surfaces with VTK's on the same cells.

Usage: iso_vs_vtk.py DUMP_TOOL WORKDIR

The dump tool writes each case's input and our output; VTK contours the
same input (vtkMarchingCubes for the rectilinear block, vtkContourFilter
for the warped curvilinear copy and the grid of mixed zones).  The vertex
sets must agree within 1e-4 cell and the areas and enclosed volumes within
0.5%.  numpy also checks that our rectilinear surface has one vertex per
crossed edge.

On seeded noise, whose cells reach every case, and on two stacked cells
whose shared face is ambiguous, our surfaces must be open only on the
block's outside and hold as many triangles as VTK's.  Where every cell is
a hexahedron our rows triangulate as VTK's do, and the areas agree to float
precision; prisms and the mix of all four solids keep a few fixed rows (the
tetrahedron's 5 and 12, most pyramid rows with a quadrilateral, the prism's
row 3) that halve a bent quadrilateral of crossings along its other
diagonal, so their areas agree within 0.1% and 0.5%.
"""
import os
import subprocess
import sys

import numpy as np
import vtk
from scipy.spatial import cKDTree
from vtk.util.numpy_support import numpy_to_vtk, vtk_to_numpy

FAILS = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        FAILS.append(what)


def load(work, name):
    meta = open(os.path.join(work, name + '_meta.txt')).read().split()
    values = np.fromfile(os.path.join(work, name + '_values.f32'), dtype=np.float32)
    verts = np.fromfile(os.path.join(work, name + '_verts.f32'), dtype=np.float32).reshape(-1, 6)
    tris = np.fromfile(os.path.join(work, name + '_tris.i32'), dtype=np.int32).reshape(-1, 3)
    return meta, values, verts[:, :3].astype(np.float64), tris


def area_volume(p, t):
    a, b, c = p[t[:, 0]], p[t[:, 1]], p[t[:, 2]]
    area = 0.5 * np.linalg.norm(np.cross(b - a, c - a), axis=1).sum()
    volume = np.einsum('ij,ij->i', a, np.cross(b, c)).sum() / 6
    return area, volume


def edge_uses(t, closed):
    """Checks our triangles by their directed edges: none used twice in one
    direction (a turned triangle), none by more than two triangles, and
    with closed every edge by exactly two."""
    d = np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]).astype(np.int64)
    n = int(t.max()) + 1
    directed = d[:, 0] * n + d[:, 1]
    once = len(np.unique(directed)) == len(directed)
    undirected = np.minimum(d[:, 0], d[:, 1]) * n + np.maximum(d[:, 0], d[:, 1])
    _, counts = np.unique(undirected, return_counts=True)
    ok = once and counts.max() <= 2 and (not closed or counts.min() == 2)
    return ok, int((counts == 1).sum())


def vtk_surface(poly, centre):
    """VTK's points and triangles, each triangle turned to face away from
    the centre of the distance field (VTK does not orient its triangles
    across cells)."""
    p = vtk_to_numpy(poly.GetPoints().GetData()).astype(np.float64)
    polys = vtk_to_numpy(poly.GetPolys().GetData()).reshape(-1, 4)
    assert (polys[:, 0] == 3).all()
    t = polys[:, 1:].copy()
    a, b, c = p[t[:, 0]], p[t[:, 1]], p[t[:, 2]]
    n = np.cross(b - a, c - a)
    down = np.einsum('ij,ij->i', n, (a + b + c) / 3 - centre) < 0
    t[down] = t[down][:, [0, 2, 1]]
    return p, t


def compare(name, ours_p, ours_t, theirs_p, theirs_t, closed, tol=1e-4):
    ok, open_edges = edge_uses(ours_t, closed)
    check(ok, '%s: triangles agree in orientation%s (%d edges used once)'
          % (name, ', surface closed' if closed else '', open_edges))
    # VTK may repeat a point for the cells sharing it: compare the sets.
    theirs_set = np.unique(np.round(theirs_p / tol) * tol, axis=0)
    check(len(theirs_set) == len(ours_p), '%s: %d distinct VTK vertices, %d ours'
          % (name, len(theirs_set), len(ours_p)))
    d1, _ = cKDTree(theirs_p).query(ours_p)
    d2, _ = cKDTree(ours_p).query(theirs_p)
    check(len(ours_p) > 0 and d1.max() < tol and d2.max() < tol,
          '%s: vertex sets agree (%d ours, %d VTK; worst %.2g, %.2g)' %
          (name, len(ours_p), len(theirs_p), d1.max(), d2.max()))
    a1, v1 = area_volume(ours_p, ours_t)
    a2, v2 = area_volume(theirs_p, theirs_t)
    check(abs(a1 / a2 - 1) < 0.005, '%s: area %.6g vs VTK %.6g' % (name, a1, a2))
    check(abs(v1 / v2 - 1) < 0.005, '%s: volume %.6g vs VTK %.6g' % (name, v1, v2))
    check(v1 > 0, '%s: our triangles face up the field (volume %.6g > 0)' % (name, v1))


def with_points(grid, pts):
    vp = vtk.vtkPoints()
    vp.SetData(numpy_to_vtk(pts, deep=1))
    grid.SetPoints(vp)
    return grid


def contour(grid, values, iso, centre):
    """VTK's contour of the grid holding values, as vtk_surface gives it."""
    grid.GetPointData().SetScalars(numpy_to_vtk(values, deep=1))
    cf = vtk.vtkContourFilter()
    cf.SetInputData(grid)
    cf.SetValue(0, iso)
    cf.Update()
    return vtk_surface(cf.GetOutput(), np.array([float(v) for v in centre]))


def rect(work):
    meta, values, p, t = load(work, 'rect')
    n, iso = int(meta[0]), float(meta[3])
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    img.GetPointData().SetScalars(numpy_to_vtk(values, deep=1))
    mc = vtk.vtkMarchingCubes()
    mc.SetInputData(img)
    mc.SetValue(0, iso)
    mc.ComputeNormalsOn()
    mc.Update()
    vp, vt = vtk_surface(mc.GetOutput(), np.array([float(v) for v in meta[4:7]]))
    compare('rectilinear', p, t, vp, vt, True)
    f = values.reshape(n, n, n) >= np.float32(iso)
    crossed = sum(int((np.diff(f.astype(np.int8), axis=a) != 0).sum()) for a in range(3))
    check(crossed == len(p), 'rectilinear: one vertex per crossed edge (%d edges, %d vertices)'
          % (crossed, len(p)))


def curv(work):
    meta, values, p, t = load(work, 'curv')
    n, iso = int(meta[0]), float(meta[3])
    pts = np.fromfile(os.path.join(work, 'curv_points.f32'), dtype=np.float32).reshape(-1, 3)
    grid = vtk.vtkStructuredGrid()
    grid.SetDimensions(n, n, n)
    tp, tt = contour(with_points(grid, pts), values, iso, meta[4:7])
    compare('curvilinear', p, t, tp, tt, True)


# Our prism (quadrilateral base 0-3, corner 4 over edge 0-3, 5 over 1-2)
# in VTK's wedge order (triangle 0 1 2 joined to triangle 3 4 5).
WEDGE = [0, 3, 4, 1, 2, 5]


def ucd(work):
    meta, values, p, t = load(work, 'ucd')
    iso = float(meta[2])
    pts = np.fromfile(os.path.join(work, 'ucd_points.f32'), dtype=np.float32).reshape(-1, 3)
    cells = np.fromfile(os.path.join(work, 'ucd_cells.i32'), dtype=np.int32)
    grid = with_points(vtk.vtkUnstructuredGrid(), pts)
    kinds = {34: vtk.VTK_TETRA, 35: vtk.VTK_PYRAMID, 36: vtk.VTK_WEDGE, 38: vtk.VTK_HEXAHEDRON}
    counts = {}
    i = 0
    while i < len(cells):
        kind, size = int(cells[i]), int(cells[i + 1])
        nodes = [int(v) for v in cells[i + 2:i + 2 + size]]
        if kind == 36:
            nodes = [nodes[k] for k in WEDGE]
        grid.InsertNextCell(kinds[kind], size, nodes)
        counts[kind] = counts.get(kind, 0) + 1
        i += 2 + size
    check(all(counts.get(k, 0) > 0 for k in kinds) and sum(counts.values()) >= 8000,
          'zone grid of every shape: %s' % sorted(counts.items()))
    tp, tt = contour(grid, values, iso, meta[3:6])
    compare('zones', p, t, tp, tt, False)


def open_edges(t):
    """The undirected edges of triangles t used by one triangle, and the
    most uses of any edge."""
    d = np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]).astype(np.int64)
    d.sort(axis=1)
    e, counts = np.unique(d, axis=0, return_counts=True)
    return e[counts == 1], int(counts.max()) if len(counts) else 0


def welded(p, t, tol=1e-5):
    """Points merged by position (VTK may repeat a point for two cells)."""
    key = np.round(p / tol).astype(np.int64)
    _, first, inverse = np.unique(key, axis=0, return_index=True, return_inverse=True)
    return p[first], inverse.reshape(-1)[t]


def inside_edges(p, edges, lo, hi, tol=1e-5):
    """Edges whose two ends do not lie on one side of the box lo..hi."""
    a, b = p[edges[:, 0]], p[edges[:, 1]]
    on = np.zeros(len(edges), dtype=bool)
    for c in range(3):
        for at in (lo[c], hi[c]):
            on |= (np.abs(a[:, c] - at) < tol) & (np.abs(b[:, c] - at) < tol)
    return int((~on).sum())


def vtk_polys(poly):
    p = vtk_to_numpy(poly.GetPoints().GetData()).astype(np.float64)
    polys = vtk_to_numpy(poly.GetPolys().GetData()).reshape(-1, 4)
    assert (polys[:, 0] == 3).all()
    return p, polys[:, 1:].copy()


def vtk_contour(grid, values, iso):
    grid.GetPointData().SetScalars(numpy_to_vtk(values, deep=1))
    cf = vtk.vtkContourFilter()
    cf.SetInputData(grid)
    cf.SetValue(0, iso)
    cf.Update()
    return vtk_polys(cf.GetOutput())


def zone_grid(work, name):
    pts = np.fromfile(os.path.join(work, name + '_points.f32'), dtype=np.float32).reshape(-1, 3)
    cells = np.fromfile(os.path.join(work, name + '_cells.i32'), dtype=np.int32)
    grid = with_points(vtk.vtkUnstructuredGrid(), pts)
    kinds = {34: vtk.VTK_TETRA, 35: vtk.VTK_PYRAMID, 36: vtk.VTK_WEDGE, 38: vtk.VTK_HEXAHEDRON}
    i = 0
    while i < len(cells):
        kind, size = int(cells[i]), int(cells[i + 1])
        nodes = [int(v) for v in cells[i + 2:i + 2 + size]]
        if kind == 36:
            nodes = [nodes[k] for k in WEDGE]
        grid.InsertNextCell(kinds[kind], size, nodes)
        i += 2 + size
    return grid, pts.astype(np.float64)


# name, kind, area tolerance (relative)
NOISE = [('two_rect', 'rect', 1e-6), ('two_hex', 'zones', 1e-6),
         ('noise_rect', 'rect', 1e-6), ('noise_curv', 'curv', 1e-6),
         ('noise_hex', 'zones', 1e-6), ('noise_prism', 'zones', 1e-3),
         ('noise_mixed', 'zones', 5e-3)]


def noise(work):
    for name, kind, area_tol in NOISE:
        meta, values, p, t = load(work, name)
        if kind == 'zones':
            iso = float(meta[2])
            grid, pts = zone_grid(work, name)
            lo, hi = pts.min(axis=0), pts.max(axis=0)
        else:
            n = [int(v) for v in meta[:3]]
            iso = float(meta[3])
            axes = np.fromfile(os.path.join(work, name + '_axes.f32'), dtype=np.float32)
            ax = np.split(axes, [n[0], n[0] + n[1]])
            lo = np.array([a[0] for a in ax], dtype=np.float64)
            hi = np.array([a[-1] for a in ax], dtype=np.float64)
            if kind == 'rect':
                grid = vtk.vtkRectilinearGrid()
                grid.SetDimensions(*n)
                for a, setter in zip(ax, (grid.SetXCoordinates, grid.SetYCoordinates,
                                          grid.SetZCoordinates)):
                    setter(numpy_to_vtk(a, deep=1))
            else:
                pts = np.fromfile(os.path.join(work, name + '_points.f32'),
                                  dtype=np.float32).reshape(-1, 3)
                grid = with_points(vtk.vtkStructuredGrid(), pts)
                grid.SetDimensions(*n)
        vp, vt = vtk_contour(grid, values, iso)
        vp, vt = welded(vp, vt)
        ours_open, ours_most = open_edges(t)
        theirs_open, _ = open_edges(vt)
        if kind == 'curv':
            # The warped block's sides are curved: its open edges must be
            # VTK's, which lie on them.
            _, near = cKDTree(vp).query(p)
            mine = set(map(tuple, np.sort(near[ours_open], axis=1).tolist()))
            inside = len(mine ^ set(map(tuple, theirs_open.tolist())))
        else:
            inside = inside_edges(p, ours_open, lo, hi)
            check(inside_edges(vp, theirs_open, lo, hi) == 0,
                  '%s: VTK open only on the outside' % name)
        turned_ok, _ = edge_uses(t, False)
        check(turned_ok and ours_most <= 2 and inside == 0,
              '%s: triangles agree in orientation, open only on the block\'s outside '
              '(%d open edges inside, an edge used by up to %d triangles)'
              % (name, inside, ours_most))
        check(len(t) == len(vt) and len(t) > 0,
              '%s: %d triangles, VTK %d' % (name, len(t), len(vt)))
        check(len(p) == len(vp), '%s: %d vertices, VTK %d' % (name, len(p), len(vp)))
        a1, _ = area_volume(p, t)
        a2, _ = area_volume(vp, vt)
        check(abs(a1 / a2 - 1) < area_tol, '%s: area %.9g, VTK %.9g (%.2g apart)'
              % (name, a1, a2, abs(a1 / a2 - 1)))


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    subprocess.run([tool, work], check=True)
    rect(work)
    curv(work)
    ucd(work)
    noise(work)
    if FAILS:
        print('%d checks failed' % len(FAILS))
        sys.exit(1)


if __name__ == '__main__':
    main()

"""Checks the stream kernels with numpy and VTK: random convex cells
inverted, uniform fields traced as straight lines, and our rk4 lines
against vtkStreamTracer's RK4 lines from the same seeds on a 3-D
rectilinear, a 2-D curvilinear and a 3-D hexahedral ucd block."""
import os
import subprocess
import sys

os.environ.setdefault('VTK_SMP_BACKEND_IN_USE', 'Sequential')
import numpy as np  # noqa: E402

DUMP = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL', what)


def run(*args):
    return subprocess.run([DUMP, *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


def read_lines(text):
    lines, rows = [], text.split('\n')
    k = 0
    while k < len(rows) and rows[k]:
        n = int(rows[k].split()[1])
        pts = np.array([[float(v) for v in r.split()] for r in rows[k + 1:k + 1 + n]])
        lines.append(pts.reshape(n, 3))
        k += 1 + n
    return lines


# --- random convex quadrilaterals -------------------------------------------
def convex(c):
    ring = c[[0, 1, 3, 2]]
    e = np.roll(ring, -1, axis=0) - ring
    z = e[:, 0] * np.roll(e, -1, axis=0)[:, 1] - e[:, 1] * np.roll(e, -1, axis=0)[:, 0]
    return np.all(z > 0) or np.all(z < 0)


data = np.array([[float(v) for v in r.split()] for r in run('quads', 400).split('\n') if r])
checked = 0
for row in data:
    c = row[:8].reshape(4, 2)
    if not convex(c):
        continue
    checked += 1
    p, s, t, ok = row[8:10], row[10], row[11], row[12]
    check(ok == 1, 'quad inverted')
    check(-1e-9 <= s <= 1 + 1e-9 and -1e-9 <= t <= 1 + 1e-9, 'inside point gives s, t in [0, 1]')
    w = np.array([(1 - s) * (1 - t), s * (1 - t), (1 - s) * t, s * t])
    size = np.ptp(c, axis=0).max()
    check(np.abs(w @ c - p).max() <= 1e-6 * size,
          'forward map of (s, t) gives the point')
check(checked > 300, 'enough convex quads')

# --- uniform fields: straight lines along the field -------------------------
for kind, v in (('urect2', (0.6, 0.3, 0)), ('ucurv2', (0.6, 0.3, 0)), ('uucd3', (0.3, 0.2, 0.5))):
    for line in read_lines(run('lines', kind, 0.01, 300)):
        check(len(line) > 10, kind + ' line traced')
        d = line - line.mean(axis=0)
        sv = np.linalg.svd(d, compute_uv=False)
        check(sv[1] <= 1e-5 * sv[0], kind + ' line straight')
        step = line[-1] - line[0]
        dirn = np.array(v) / np.linalg.norm(v)
        check(np.linalg.norm(step / np.linalg.norm(step) - dirn) < 1e-5, kind + ' along the field')


# --- against VTK ------------------------------------------------------------
import vtk  # noqa: E402
from vtk.util.numpy_support import numpy_to_vtk, vtk_to_numpy  # noqa: E402


def axis(lo, hi, n):
    return np.array([np.float32(lo + (hi - lo) * k / (n - 1)) for k in range(n)], dtype=np.float32)


def field3(x, y, z):
    return np.stack([-(y - 0.5) + 0.1, x - 0.5, 0.2 + 0.1 * z + 0 * x], axis=-1)


def field2(x, y):
    return np.stack([-(y - 0.5) + 0.1 * x, (x - 0.5) + 0.05, 0 * x], axis=-1)


def vectors(v):
    a = numpy_to_vtk(np.ascontiguousarray(v.astype(np.float32)), deep=1)
    a.SetName('v')
    return a


def grid_rect3():
    ax = [axis(0, 1, 21), axis(0, 1, 17), axis(0, 1, 13)]
    g = vtk.vtkRectilinearGrid()
    g.SetDimensions(21, 17, 13)
    g.SetXCoordinates(numpy_to_vtk(ax[0], deep=1))
    g.SetYCoordinates(numpy_to_vtk(ax[1], deep=1))
    g.SetZCoordinates(numpy_to_vtk(ax[2], deep=1))
    z, y, x = np.meshgrid(ax[2].astype(np.float64), ax[1].astype(np.float64),
                          ax[0].astype(np.float64), indexing='ij')
    g.GetPointData().SetVectors(vectors(field3(x, y, z).reshape(-1, 3)))
    return g


def grid_curv2():
    a = axis(0, 1, 21).astype(np.float64)
    B, A = np.meshgrid(a, a, indexing='ij')
    X = (A + 0.1 * np.sin(np.pi * B)).astype(np.float32)
    Y = (B + 0.1 * np.sin(np.pi * A)).astype(np.float32)
    pts = vtk.vtkPoints()
    pts.SetData(numpy_to_vtk(np.stack([X.ravel(), Y.ravel(), 0 * X.ravel()], axis=1), deep=1))
    g = vtk.vtkStructuredGrid()
    g.SetDimensions(21, 21, 1)
    g.SetPoints(pts)
    g.GetPointData().SetVectors(vectors(field2(X.astype(np.float64).ravel(),
                                               Y.astype(np.float64).ravel())))
    return g


def grid_ucd3():
    a = axis(0, 1, 11)
    z, y, x = np.meshgrid(a, a, a, indexing='ij')
    P = np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1)
    pts = vtk.vtkPoints()
    pts.SetData(numpy_to_vtk(P, deep=1))
    g = vtk.vtkUnstructuredGrid()
    g.SetPoints(pts)
    n = lambda i, j, k: i + 11 * (j + 11 * k)  # noqa: E731
    for k in range(10):
        for j in range(10):
            for i in range(10):
                ids = [n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                       n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1), n(i, j + 1, k + 1)]
                g.InsertNextCell(vtk.VTK_HEXAHEDRON, 8, ids)
    P64 = P.astype(np.float64)
    g.GetPointData().SetVectors(vectors(field3(P64[:, 0], P64[:, 1], P64[:, 2])))
    return g


def vtk_lines(grid, seeds, length):
    src = vtk.vtkPolyData()
    sp = vtk.vtkPoints()
    for s in seeds:
        sp.InsertNextPoint(*s)
    src.SetPoints(sp)
    st = vtk.vtkStreamTracer()
    st.SetInputData(grid)
    st.SetSourceData(src)
    st.SetIntegratorTypeToRungeKutta4()
    st.SetIntegrationDirectionToForward()
    st.SetIntegrationStepUnit(vtk.vtkStreamTracer.LENGTH_UNIT)
    st.SetInitialIntegrationStep(0.001)
    st.SetMaximumPropagation(length)
    st.SetMaximumNumberOfSteps(100000)
    st.SetTerminalSpeed(1e-12)
    st.SetComputeVorticity(False)
    st.Update()
    out = st.GetOutput()
    pts = vtk_to_numpy(out.GetPoints().GetData()).astype(np.float64)
    seed_ids = vtk_to_numpy(out.GetCellData().GetArray('SeedIds'))
    lines = {}
    for c in range(out.GetNumberOfCells()):
        ids = out.GetCell(c).GetPointIds()
        lines[int(seed_ids[c])] = pts[[ids.GetId(q) for q in range(ids.GetNumberOfIds())]]
    return lines


def arc(p):
    return np.concatenate([[0], np.cumsum(np.linalg.norm(np.diff(p, axis=0), axis=1))])


def dist_to_polyline(points, poly):
    """The distance of each point to the nearest segment of the polyline.
    Only segments that may hold the nearest place are measured: no place
    on a segment of length L is nearer to a point than half the sum of its
    ends' distances less L, and the nearest vertex bounds the distance
    from above (a millionth of the extent is allowed for rounding)."""
    a, b = poly[:-1], poly[1:]
    ab = b - a
    L2 = np.maximum((ab * ab).sum(axis=1), 1e-30)
    d2 = sum((points[:, k, None] - poly[None, :, k]) ** 2 for k in range(3))
    dv = np.sqrt(d2)
    upper = dv.min(axis=1)
    lower = (dv[:, :-1] + dv[:, 1:] - np.sqrt((ab * ab).sum(axis=1))[None]) / 2
    slack = 1e-6 * max(np.ptp(poly, axis=0).max(), np.ptp(points, axis=0).max(), 1e-30)
    i, j = np.nonzero(lower <= (upper + slack)[:, None])
    t = np.clip(((points[i] - a[j]) * ab[j]).sum(axis=1) / L2[j], 0, 1)
    q = a[j] + t[:, None] * ab[j]
    near = np.full(len(points), np.inf)
    np.minimum.at(near, i, np.sqrt(((points[i] - q) ** 2).sum(axis=1)))
    return near


for kind, grid in (('rect3', grid_rect3()), ('curv2', grid_curv2()), ('ucd3', grid_ucd3())):
    ours = read_lines(run('lines', kind, 0.001, 1500))
    seeds = [line[0] for line in ours]
    theirs = vtk_lines(grid, seeds, 1.5)
    extent = 1.0
    for k, line in enumerate(ours):
        check(len(line) > 100, '%s line %d traced' % (kind, k))
        if k not in theirs:
            check(False, '%s line %d traced by VTK' % (kind, k))
            continue
        ref = theirs[k]
        common = min(arc(line)[-1], arc(ref)[-1])
        check(common > 0.05, '%s line %d has a common length' % (kind, k))
        # Our points within the common length against VTK's whole line (arc
        # lengths of the two differ slightly at the same place).
        mine = line[arc(line) <= common]
        worst = dist_to_polyline(mine, ref).max()
        print('%s line %d: %d points over %.3f, worst %.2e' % (kind, k, len(mine), common, worst))
        check(worst <= 1e-3 * extent, '%s line %d within 1e-3 of VTK' % (kind, k))

print('failures:', len(failures))
sys.exit(1 if failures else 0)

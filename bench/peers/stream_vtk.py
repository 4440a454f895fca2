"""Peer of the stream tracers: vtkStreamTracer, RK4, forward, on the same
block and field from the same seeds.

As a user's script would, once and no more: the block and field built
before timing, the field and points given to VTK without a copy, each
timed run one execution of the one tracer.

Usage: stream_vtk.py KIND N SEEDS STEPS STEP REPEATS [ENDS]
KIND rect (an N^3 rectilinear grid), hex (N^3 hexahedra in an
unstructured grid) or tet (N^3 cubes of six tetrahedra each, split along
the diagonal from their corner nearest the origin) over the unit cube;
field (-(y - 0.5), x - 0.5, 0.05).
Prints the points traced and VTK's points per second, then the seconds
of one run scaled to SEEDS x STEPS points (lines that leave early would
otherwise flatter the peer).  With ENDS, writes the seed number, the point
count and point number STEPS (the seed being the first) of every line
there, or its last point when it is shorter, one line each: VTK may go a
step further than asked."""
import sys

from vtk_common import np, timed, vtk
from vtk.util.numpy_support import numpy_to_vtk

kind, n, nseeds, steps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
step, repeats = float(sys.argv[5]), int(sys.argv[6])


def seeds(count):
    """The benchmark's seeds: rings about the block's axis (as bench_stream.cpp)."""
    k = np.arange(count, dtype=np.float64)
    r = 0.1 + 0.3 * np.modf(k * 0.618034)[0]
    th = 2 * np.pi * np.modf(k * 0.7548777)[0]
    z = 0.1 + 0.3 * np.modf(k * 0.5698403)[0]
    return np.stack([0.5 + r * np.cos(th), 0.5 + r * np.sin(th), z], axis=1)


nodes = n if kind == 'rect' else n + 1
a = np.array([np.float32(k / (nodes - 1)) for k in range(nodes)], dtype=np.float32)
z, y, x = np.meshgrid(a, a, a, indexing='ij')
x64, y64 = x.ravel().astype(np.float64), y.ravel().astype(np.float64)
vel = np.stack([-(y64 - 0.5), x64 - 0.5, np.full_like(x64, 0.05)], axis=1).astype(np.float32)
v = numpy_to_vtk(vel, deep=0)
v.SetName('v')
if kind == 'rect':
    g = vtk.vtkRectilinearGrid()
    g.SetDimensions(n, n, n)
    for set_axis in (g.SetXCoordinates, g.SetYCoordinates, g.SetZCoordinates):
        set_axis(numpy_to_vtk(a, deep=0))
else:
    pts = vtk.vtkPoints()
    pts.SetData(numpy_to_vtk(np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1), deep=0))
    i, j, k = np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing='ij')
    i, j, k = k.ravel(), j.ravel(), i.ravel()   # i fastest
    node = lambda di, dj, dk: (i + di) + nodes * ((j + dj) + nodes * (k + dk))  # noqa: E731
    if kind == 'hex':
        conn = np.stack([node(0, 0, 0), node(1, 0, 0), node(1, 1, 0), node(0, 1, 0),
                         node(0, 0, 1), node(1, 0, 1), node(1, 1, 1), node(0, 1, 1)], axis=1)
    else:
        # Corner 000, then one step along each axis in turn, for every order.
        tets = []
        for order in ((0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)):
            corner, path = [0, 0, 0], [node(0, 0, 0)]
            for axis in order:
                corner[axis] = 1
                path.append(node(*corner))
            tets.append(np.stack(path, axis=1))
        conn = np.stack(tets, axis=1).reshape(-1, 4)
    size = conn.shape[1]
    cells = vtk.vtkCellArray()
    offsets = np.arange(0, size * len(conn) + 1, size, dtype=np.int64)
    # The cell array keeps and may resize what it is given: its own copies.
    cells.SetData(numpy_to_vtk(offsets, deep=1, array_type=vtk.VTK_ID_TYPE),
                  numpy_to_vtk(conn.ravel().astype(np.int64), deep=1,
                               array_type=vtk.VTK_ID_TYPE))
    g = vtk.vtkUnstructuredGrid()
    g.SetPoints(pts)
    g.SetCells(vtk.VTK_HEXAHEDRON if kind == 'hex' else vtk.VTK_TETRA, cells)
g.GetPointData().SetVectors(v)

src = vtk.vtkPolyData()
sp = vtk.vtkPoints()
for s in seeds(nseeds):
    sp.InsertNextPoint(*s)
src.SetPoints(sp)
st = vtk.vtkStreamTracer()
st.SetInputData(g)
st.SetSourceData(src)
st.SetIntegratorTypeToRungeKutta4()
st.SetIntegrationDirectionToForward()
st.SetIntegrationStepUnit(vtk.vtkStreamTracer.LENGTH_UNIT)
st.SetInitialIntegrationStep(step)
st.SetMaximumPropagation(1e9)
st.SetMaximumNumberOfSteps(steps - 1)
st.SetTerminalSpeed(1e-12)
st.SetComputeVorticity(False)


def run():
    if kind != 'rect':
        g.Modified()   # its cell locator is rebuilt, as our adjacency is
    st.Modified()
    st.Update()


seconds = timed(run, repeats)
out = st.GetOutput()
points = out.GetNumberOfPoints()
if len(sys.argv) > 7:
    ids = out.GetCellData().GetArray('SeedIds')
    with open(sys.argv[7], 'w') as f:
        for c in range(out.GetNumberOfCells()):
            cell = out.GetCell(c)
            last = out.GetPoint(cell.GetPointId(min(cell.GetNumberOfPoints(), steps) - 1))
            f.write('%d %d %.9g %.9g %.9g\n' % (ids.GetValue(c), cell.GetNumberOfPoints(), *last))
print('points', points)
print('points/s', points / seconds)
print(seconds * nseeds * steps / points)

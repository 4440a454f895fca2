"""Contour end points of one field on four kinds of 2-D block against
vtkContourFilter on the same cells, compared as point sets."""
import os
import subprocess
import sys

import numpy as np
from scipy.spatial import cKDTree
import vtk
from vtk.util.numpy_support import numpy_to_vtk

NX, NY = 31, 23
LEVELS = [-0.61, -0.2345, 0.1234, 0.517, 0.9013]


def grid():
    i = np.arange(NX)
    j = np.arange(NY)
    ax = (i * 0.1 + 0.002 * i * i).astype(np.float32)
    ay = (-1 + j * 0.09).astype(np.float32)
    X, Y = np.meshgrid(ax, ay)            # row j, column i
    V = (np.sin(3 * X) * np.cos(2 * Y) + np.float32(0.4) * X * Y).astype(np.float32)
    return ax, ay, X, Y, V


def scalars(V):
    arr = numpy_to_vtk(V.ravel().astype(np.float64), deep=True)
    arr.SetName("v")
    return arr


def dataset(kind):
    ax, ay, X, Y, V = grid()
    if kind == "rect":
        g = vtk.vtkRectilinearGrid()
        g.SetDimensions(NX, NY, 1)
        g.SetXCoordinates(numpy_to_vtk(ax.astype(np.float64), deep=True))
        g.SetYCoordinates(numpy_to_vtk(ay.astype(np.float64), deep=True))
        g.SetZCoordinates(numpy_to_vtk(np.zeros(1), deep=True))
    else:
        XX = X + np.float32(0.3) * Y if kind == "curv" else X
        pts = vtk.vtkPoints()
        pts.SetData(numpy_to_vtk(np.column_stack(
            [XX.ravel(), Y.ravel(), np.zeros(X.size)]).astype(np.float64), deep=True))
        if kind == "curv":
            g = vtk.vtkStructuredGrid()
            g.SetDimensions(NX, NY, 1)
            g.SetPoints(pts)
        else:
            g = vtk.vtkUnstructuredGrid()
            g.SetPoints(pts)
            for j in range(NY - 1):
                for i in range(NX - 1):
                    a = j * NX + i
                    b, c, d = a + 1, a + NX + 1, a + NX
                    if kind == "tri":
                        for t in ((a, b, c), (a, c, d)):
                            g.InsertNextCell(vtk.VTK_TRIANGLE, 3, t)
                    else:
                        g.InsertNextCell(vtk.VTK_QUAD, 4, (a, b, c, d))
    g.GetPointData().SetScalars(scalars(V))
    return g


def vtk_points(kind):
    f = vtk.vtkContourFilter()
    f.SetInputData(dataset(kind))
    for n, level in enumerate(LEVELS):
        f.SetValue(n, level)
    f.Update()
    out = f.GetOutput()
    return np.array([out.GetPoint(k)[:2] for k in range(out.GetNumberOfPoints())])


def main():
    tool, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    failed = False
    for kind in ("rect", "curv", "tri", "quad"):
        path = os.path.join(outdir, kind + ".txt")
        subprocess.run([tool, kind, path], check=True)
        ours = np.unique(np.loadtxt(path).reshape(-1, 2), axis=0)
        theirs = np.unique(vtk_points(kind), axis=0)
        scale = max(np.abs(theirs).max(), 1.0)
        tol = 1e-5 * scale
        d1, _ = cKDTree(theirs).query(ours)
        d2, _ = cKDTree(ours).query(theirs)
        ok = len(ours) > 100 and d1.max() <= tol and d2.max() <= tol
        print(f"{kind}: ours {len(ours)} vtk {len(theirs)} max gap {max(d1.max(), d2.max()):.3g}"
              f" {'ok' if ok else 'FAIL'}")
        failed = failed or not ok
    sys.exit(1 if failed else 0)


main()

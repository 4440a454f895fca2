"""Peer of the STL benchmarks: vtkSTLWriter writing the same triangles as
ASCII STL as our driver writes them, as a user's script would: the mesh
is handed to VTK as it is (no copies of its arrays), built before
timing, and one writer writes it.

Usage: stl_vtk.py N OUT REPEATS: a height field of N x N vertices (x = i,
y = j, z = (i j) mod 7, two triangles per square);
       stl_vtk.py mesh POINTS TRIANGLES OUT REPEATS: the points (float32 x,
y, z each) and triangles (int32 vertex numbers, three each) of two raw
files.
Prints the seconds of one run (after a warm-up run) on its last line."""
import sys

import numpy as np
from vtk_common import numpy_to_vtk, timed, vtk

if sys.argv[1] == "mesh":
    pts = np.fromfile(sys.argv[2], dtype=np.float32).reshape(-1, 3)
    tris = np.fromfile(sys.argv[3], dtype=np.int32).reshape(-1, 3)
    out, repeats = sys.argv[4], int(sys.argv[5])
else:
    n, out, repeats = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    j, i = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    pts = np.stack([i.ravel(), j.ravel(), ((i * j) % 7).ravel()], axis=1).astype(np.float32)
    jj, ii = np.meshgrid(np.arange(n - 1), np.arange(n - 1), indexing="ij")
    a = (jj * n + ii).ravel()
    tris = np.concatenate([np.stack([a, a + 1, a + n + 1], axis=1), np.stack([a, a + n + 1, a + n], axis=1)])
cells = np.hstack([np.full((len(tris), 1), 3), tris]).astype(np.int64).ravel()
points = vtk.vtkPoints()
points.SetData(numpy_to_vtk(pts))
polys = vtk.vtkCellArray()
polys.SetCells(len(tris), numpy_to_vtk(cells, array_type=vtk.VTK_ID_TYPE))
mesh = vtk.vtkPolyData()
mesh.SetPoints(points)
mesh.SetPolys(polys)
writer = vtk.vtkSTLWriter()
writer.SetFileName(out)
writer.SetFileTypeToASCII()
writer.SetInputData(mesh)
print(timed(writer.Write, repeats))

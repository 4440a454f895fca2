"""Peer of decimateTriangles: vtkDecimatePro at a given reduction on the
triangle list our benchmark wrote.

As a user's script would, once and no more: the triangles given to VTK
without a copy (the positions taken out of the interleaved vertices once),
each timed run one execution of the one filter.

Usage: decimate_vtk.py VERTS_F32 TRIS_I32 REDUCTION REPEATS; VERTS holds
6 floats per vertex (position first), TRIS 3 ints per triangle.  Prints the
triangles left, then the seconds of one run."""
import sys

import numpy as np
from vtk_common import scalars, run_peer, vtk
from vtk.util.numpy_support import numpy_to_vtkIdTypeArray

verts = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 6)[:, :3].copy()
tris = np.fromfile(sys.argv[2], dtype=np.int32).reshape(-1, 3).astype(np.int64)
reduction, repeats = float(sys.argv[3]), int(sys.argv[4])
poly = vtk.vtkPolyData()
points = vtk.vtkPoints()
points.SetData(scalars(verts))
poly.SetPoints(points)
ca = vtk.vtkCellArray()
cells = np.hstack([np.full((len(tris), 1), 3, dtype=np.int64), tris]).ravel()
ca.SetCells(len(tris), numpy_to_vtkIdTypeArray(cells, deep=0))
poly.SetPolys(ca)
f = vtk.vtkDecimatePro()
f.SetInputData(poly)
f.SetTargetReduction(reduction)
f.PreserveTopologyOn()

run_peer(f, repeats)

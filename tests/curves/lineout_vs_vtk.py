#!/usr/bin/python3
"""Distance line-outs of the sample database against VTK's vtkProbeFilter.

Each case draws a reference line through a 2-D variable in korvexx -nowin
and saves the distance curve; VTK then probes the same mesh (quads and
triangles, interpolated bilinearly and linearly) with the same field at the
points of the line where our samples lie.  A node-centred sample lies on a
zone edge, where VTK's interpolation is linear along the edge as ours is, so
the values agree for a non-linear field too; a zone-centred sample lies
inside its zone (the middle of the zone's chord) and takes the zone's value.
The clipped ends of a node-centred curve are interpolated along the line,
not inside the zone, and are left out; so are points VTK finds outside the
mesh."""
import os
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import numpy_to_vtk, vtk_to_numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lineout_vs_numpy import f32, lineout, lineout_cases  # noqa: E402

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")
        print(f"FAIL {name}: {detail}")


def vtk_points(x, y):
    points = vtk.vtkPoints()
    points.SetData(numpy_to_vtk(np.column_stack([x, y, np.zeros(len(x))]).astype(np.float64), deep=True))
    return points


def vtk_mesh(mesh, zonal):
    """The mesh as an unstructured grid of quads and triangles, counter-
    clockwise, with the field as point or cell data "f"."""
    px, py, zones, node, zone = mesh
    grid = vtk.vtkUnstructuredGrid()
    grid.SetPoints(vtk_points(px, py))
    grid.Allocate(len(zones))
    for z in zones:
        area = sum(px[a] * py[b] - px[b] * py[a] for a, b in zip(z, z[1:] + z[:1]))
        ids = list(z) if area > 0 else list(reversed(z))
        grid.InsertNextCell(vtk.VTK_QUAD if len(ids) == 4 else vtk.VTK_TRIANGLE, len(ids), ids)
    values = numpy_to_vtk(np.asarray(zone if zonal else node, dtype=np.float64), deep=True)
    values.SetName("f")
    (grid.GetCellData() if zonal else grid.GetPointData()).AddArray(values)
    return grid


def probe(grid, xy):
    """VTK's values at the points and whether each lies in the mesh."""
    where = vtk.vtkPolyData()
    where.SetPoints(vtk_points(xy[:, 0], xy[:, 1]))
    p = vtk.vtkProbeFilter()
    p.SetInputData(where)
    p.SetSourceData(grid)
    p.Update()
    out = p.GetOutput()
    values = vtk_to_numpy(out.GetPointData().GetArray("f"))
    valid = vtk_to_numpy(out.GetPointData().GetArray(p.GetValidPointMaskArrayName())).astype(bool)
    return values, valid


# Values are saved with six significant digits and computed in float.
TOLERANCE = 2e-5


def compared(got, grid, p1, p2, zonal, shift=0.0):
    """Samples (s, ours, VTK's) that are compared: inside the mesh and, for
    node-centred curves, not at the clipped ends."""
    L = np.hypot(p2[0] - p1[0], p2[1] - p1[1])
    s = got[:, 0]
    if not zonal:
        keep = (s > 1e-4) & (s < L - 1e-4)
        got, s = got[keep], s[keep]
    direction = np.array([p2[0] - p1[0], p2[1] - p1[1]]) / L
    xy = np.array(p1) + np.outer(s + shift, direction)
    values, valid = probe(grid, xy)
    return got[valid, 0], got[valid, 1], values[valid]


def agree(ours, theirs):
    return np.abs(ours - theirs) <= TOLERANCE * np.maximum(1.0, np.abs(theirs))


def check_case(name, mesh, file, directory, var, zonal, p1, p2, selection=()):
    p1 = tuple(float(f32(c)) for c in p1)
    p2 = tuple(float(f32(c)) for c in p2)
    got, err = lineout(file, directory, var, p1, p2, selection)
    check(name + " runs", len(got) > 0, err)
    if len(got) == 0:
        return
    grid = vtk_mesh(mesh, zonal)
    s, ours, theirs = compared(got, grid, p1, p2, zonal)
    # Every sample but the clipped ends is inside the mesh.
    check(name + " probed", len(s) >= max(3, len(got) - 2), (len(s), len(got)))
    ok = agree(ours, theirs)
    print(f"{name}: {len(s)} of {len(got)} samples probed, largest difference {np.max(np.abs(ours - theirs)):.2g}")
    check(name + " equals vtkProbeFilter", np.all(ok),
          [(a, b, c) for a, b, c, k in zip(s, ours, theirs, ok) if not k][:5])
    return got, grid, p1, p2


def check_the_checker(got, grid, p1, p2):
    """Node samples moved off their edges by a tenth of a zone no longer
    agree: the comparison sees where the samples lie."""
    _, ours, theirs = compared(got, grid, p1, p2, False, shift=0.02)
    check("moved samples are seen", not np.all(agree(ours, theirs)), "a shifted curve passed")


def main():
    for c in lineout_cases():
        result = check_case(*c)
        if c[0] == "rect node diagonal" and result:
            check_the_checker(*result)
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print("all line-outs equal vtkProbeFilter")


main()

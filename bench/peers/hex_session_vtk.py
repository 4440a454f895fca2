"""Peer of the hexahedra session benchmark, a whole process like the
engine's run: the interpreter starts, VTK loads, the nodes (x, y and z of
M^3 nodes, i fastest), the zone list (the eight node numbers of each of
the (M - 1)^3 hexahedra, 32-bit, as the file stores them) and the nodal
field are read from raw files, and each picture is drawn off screen at
SIZE x SIZE and written as TIFF: the block's surface in pseudocolour
(vtkDataSetSurfaceFilter), an iso-surface for each level
(vtkContourFilter, with normals), both framed on the block as the engine
frames them, and a plane slice for each plane (vtkCutter, the values
interpolated) in pseudocolour, framed on the slice.  REPORT receives the
peak resident bytes of the process.

As a user's script does it, once and no more: the nodes are put in the
order VTK's points take (x, y, z of each node) and handed to VTK without
a further copy, the zone list is handed over as read (VTK's cell array
takes 32-bit node numbers and makes the offsets of fixed-size cells), the
field without a copy, one filter of each kind serves its pictures (the
level or the plane changes), and each picture is rendered once.

usage: hex_session_vtk.py NODES.raw ZONES.raw FIELD.raw M SIZE OUTROOT
       REPORT LEVEL... -- OX,OY,OZ,NX,NY,NZ...
"""
import sys

from vtk_common import PictureSeries, np, numpy_to_vtk, scalars, status_kb, vtk


def main():
    nodes_path, zones_path, field_path, m, size, root, report = sys.argv[1:8]
    m, size = int(m), int(size)
    rest = sys.argv[8:]
    cut = rest.index('--')
    levels = [float(a) for a in rest[:cut]]
    planes = [[float(x) for x in a.split(',')] for a in rest[cut + 1:]]
    count = m * m * m
    xyz = np.fromfile(nodes_path, dtype=np.float32, count=3 * count).reshape(3, count)
    points = vtk.vtkPoints()
    points.SetData(scalars(np.ascontiguousarray(xyz.T)))
    zones = np.fromfile(zones_path, dtype=np.int32)
    cells = vtk.vtkCellArray()
    cells.SetData(8, numpy_to_vtk(zones, deep=0))
    grid = vtk.vtkUnstructuredGrid()
    grid.SetPoints(points)
    grid.SetCells(vtk.VTK_HEXAHEDRON, cells)
    grid.GetPointData().SetScalars(scalars(np.fromfile(field_path, dtype=np.float32, count=count)))
    lo, hi = grid.GetScalarRange()
    block = grid.GetBounds()

    pictures = PictureSeries(size, root)

    surface = vtk.vtkDataSetSurfaceFilter()
    surface.SetInputData(grid)
    pictures.draw(surface.GetOutputPort(), (lo, hi), block)
    iso = vtk.vtkContourFilter()
    iso.SetInputData(grid)
    iso.ComputeNormalsOn()
    iso.ComputeScalarsOff()
    for level in levels:
        iso.SetValue(0, level)
        pictures.draw(iso.GetOutputPort(), bounds=block)
    plane = vtk.vtkPlane()
    cutter = vtk.vtkCutter()
    cutter.SetInputData(grid)
    cutter.SetCutFunction(plane)
    for ox, oy, oz, nx, ny, nz in planes:
        plane.SetOrigin(ox, oy, oz)
        plane.SetNormal(nx, ny, nz)
        pictures.draw(cutter.GetOutputPort(), (lo, hi))
    with open(report, 'w') as f:
        f.write(pictures.report() + 'peak_bytes %d\n' % (status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

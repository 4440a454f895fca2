"""Peer of the STL save benchmark, a whole process like the engine's run,
written as a user's script would be, once: the interpreter starts, VTK
loads, the N^3 float field is read from a raw file (x fastest, unit
spacing) and handed to VTK as it is (no copy), one pipeline of
vtkFlyingEdges3D at LEVEL (no normals, gradients or scalars: an STL file
holds none of them) into vtkSTLWriter writes the surface as ASCII STL.
REPORT receives the triangle count, the seconds of the write alone (the
surface is made first, so that the write can be timed) and the peak
resident bytes of the process.

usage: stl_process_vtk.py FIELD.raw N LEVEL OUT.stl REPORT
"""
import sys

from peer_timing import once
from vtk_common import numpy_to_vtk, np, status_kb, vtk


def main():
    path, n, level, out, report = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
    field = np.fromfile(path, dtype=np.float32, count=n * n * n)
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    img.GetPointData().SetScalars(numpy_to_vtk(field))  # VTK reads field's own memory
    iso = vtk.vtkFlyingEdges3D()
    iso.SetInputData(img)
    iso.SetValue(0, level)
    iso.ComputeNormalsOff()
    iso.ComputeGradientsOff()
    iso.ComputeScalarsOff()
    writer = vtk.vtkSTLWriter()
    writer.SetFileName(out)
    writer.SetFileTypeToASCII()
    writer.SetInputConnection(iso.GetOutputPort())
    iso.Update()
    seconds = once(writer.Write)
    with open(report, 'w') as f:
        f.write('triangles %d\nseconds %.9g\npeak_bytes %d\n'
                % (iso.GetOutput().GetNumberOfCells(), seconds, status_kb('VmHWM') * 1024))


if __name__ == '__main__':
    main()

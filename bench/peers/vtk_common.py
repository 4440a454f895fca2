"""Shared set-up of the VTK peers: VTK's SMP backend is made sequential
(our kernels run on one thread) and fields are built as the benchmarks
build theirs."""
import os

from peer_timing import proc_value, timed  # noqa: F401  (the peers import them from here)

os.environ.setdefault('VTK_SMP_BACKEND_IN_USE', 'Sequential')
import numpy as np  # noqa: E402
import vtk  # noqa: E402
from vtk.util.numpy_support import numpy_to_vtk  # noqa: E402

try:
    vtk.vtkSMPTools.SetBackend('Sequential')
except AttributeError:
    pass


def distance_field(n, centre):
    """float32 distance from centre at the nodes of an n^3 unit grid, x fastest."""
    k, j, i = np.meshgrid(np.arange(n, dtype=np.float64), np.arange(n, dtype=np.float64),
                          np.arange(n, dtype=np.float64), indexing='ij')
    d = np.sqrt((i - centre[0]) ** 2 + (j - centre[1]) ** 2 + (k - centre[2]) ** 2)
    return d.astype(np.float32).ravel()


def gyroid_field(n, period):
    """float32 sin x cos y + sin y cos z + sin z cos x at the nodes of an n^3
    unit grid, x fastest, the angles 2 pi node / period."""
    a = 2 * np.pi / period
    k, j, i = np.meshgrid(np.arange(n, dtype=np.float64) * a, np.arange(n, dtype=np.float64) * a,
                          np.arange(n, dtype=np.float64) * a, indexing='ij')
    g = np.sin(i) * np.cos(j) + np.sin(j) * np.cos(k) + np.sin(k) * np.cos(i)
    return g.astype(np.float32).ravel()


def hex_grid(points, m):
    """Unstructured grid of the (m - 1)^3 hexahedra of a block of m^3 nodes
    (i fastest) over points."""
    c = m - 1
    kk, jj, ii = np.meshgrid(np.arange(c), np.arange(c), np.arange(c), indexing='ij')
    base = (ii + m * (jj + m * kk)).ravel()
    corners = [0, 1, 1 + m, m, m * m, 1 + m * m, 1 + m + m * m, m + m * m]
    conn = np.stack([base + o for o in corners], axis=1)
    cells = np.hstack([np.full((len(conn), 1), 8), conn]).astype(np.int64).ravel()
    ca = vtk.vtkCellArray()
    ca.SetCells(len(conn), numpy_to_vtk(cells, deep=0, array_type=vtk.VTK_ID_TYPE))
    grid = vtk.vtkUnstructuredGrid()
    grid.SetPoints(points)
    grid.SetCells(vtk.VTK_HEXAHEDRON, ca)
    return grid


def scalars(values):
    """values as a VTK array without a copy (the array refers to them)."""
    return numpy_to_vtk(values, deep=0)


def run_peer(f, repeats):
    """Times filter f (re-executed each run) and prints its triangle count,
    then the seconds of one run: the last line the benchmark reads."""
    def run():
        f.Modified()
        f.Update()
    seconds = timed(run, repeats)
    print('triangles', f.GetOutput().GetNumberOfCells())
    print(seconds)


def status_kb(name):
    """A size line of /proc/self/status (VmHWM, VmRSS, ...) in kB, -1 without it."""
    return proc_value('/proc/self/status', name)


def cube_image(path, n):
    """The n^3 float32 field of a raw file (x fastest) on a unit image, the
    values read once and not copied."""
    img = vtk.vtkImageData()
    img.SetDimensions(n, n, n)
    img.GetPointData().SetScalars(scalars(np.fromfile(path, dtype=np.float32, count=n * n * n)))
    return img


def plane_cutter(img, origin=None, normal=None):
    """A plane (origin and normal when given) and a flying-edges cutter of
    img by it that interpolates the point data."""
    plane = vtk.vtkPlane()
    if origin is not None:
        plane.SetOrigin(*origin)
    if normal is not None:
        plane.SetNormal(*normal)
    cutter = vtk.vtkFlyingEdgesPlaneCutter()
    cutter.SetInputData(img)
    cutter.SetPlane(plane)
    cutter.InterpolateAttributesOn()
    return plane, cutter


def window_shot(window):
    """The image of what window shows once it has rendered: read from it as
    it is, not rendered a second time (the filter's own render, on unless
    turned off, draws every picture twice)."""
    shot = vtk.vtkWindowToImageFilter()
    shot.SetInput(window)
    shot.ShouldRerenderOff()
    return shot


def offscreen_tiff(size):
    """An off-screen window of size x size pixels with its renderer, and a
    TIFF writer of what the window shows, each picture drawn once (by the
    caller's window.Render())."""
    renderer = vtk.vtkRenderer()
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(size, size)
    window.AddRenderer(renderer)
    shot = window_shot(window)
    writer = vtk.vtkTIFFWriter()
    writer.SetInputConnection(shot.GetOutputPort())
    return renderer, window, shot, writer


class PictureSeries:
    """Pictures drawn off screen at size x size, one pipeline output at a
    time, each written as ROOTNNNN.tif (NNNN counting from 0), through one
    mapper and actor whose input changes, as a user's script draws them.
    It counts the pictures and the renders that drew them: one each.

    Each picture is framed as the engine frames it: a picture of a block
    (its surface, an iso-surface of it) on the block's bounds, whatever
    part of the block it shows, the camera set once for as long as the
    bounds stay; a picture of a slice, which the engine draws as a mesh of
    its own, on the slice."""

    def __init__(self, size, root):
        self.renderer, self.window, self.shot, self.writer = offscreen_tiff(size)
        self.mapper = vtk.vtkPolyDataMapper()
        self.actor = vtk.vtkActor()
        self.actor.SetMapper(self.mapper)
        self.renderer.AddActor(self.actor)
        self.root = root
        self.count = 0
        self.renders = 0
        self.framed = None
        self.renderer.AddObserver('StartEvent', self._rendered)

    def _rendered(self, _obj, _event):
        self.renders += 1

    def report(self):
        """The lines of a peer's report that say what was drawn."""
        return 'pictures %d\nrenders %d\n' % (self.count, self.renders)

    def draw(self, port, scalar_range=None, bounds=None):
        """Draws port's output alone, in pseudocolour over scalar_range or
        without colour by value when it is None, and writes the picture;
        framed on bounds (xmin, xmax, ymin, ymax, zmin, zmax), the block's,
        or on the output itself when they are None."""
        self.mapper.SetInputConnection(port)
        if scalar_range is None:
            self.mapper.ScalarVisibilityOff()
        else:
            self.mapper.ScalarVisibilityOn()
            self.mapper.SetScalarRange(scalar_range)
        if bounds is None:
            self.renderer.ResetCamera()
            self.framed = None
        elif bounds != self.framed:
            self.renderer.ResetCamera(*bounds)
            self.framed = bounds
        self.window.Render()
        self.shot.Modified()
        self.writer.SetFileName('%s%04d.tif' % (self.root, self.count))
        self.writer.Write()
        self.count += 1


def block_bounds(n):
    """The bounds of an n^3 block of unit spacing from the origin."""
    return (0.0, n - 1.0, 0.0, n - 1.0, 0.0, n - 1.0)

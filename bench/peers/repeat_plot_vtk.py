"""Peer of the repeated plot benchmark, a whole process like the engine's
run: the interpreter starts, VTK loads, the N^3 float field is read from a
raw file (x fastest, unit spacing), and its outer surface is drawn in
pseudocolour off screen at SIZE x SIZE and written as TIFF (the first
plot); then the same plot is made anew, from the field in memory, REPEATS
times.  REPORT receives the seconds of the first plot (from the start of
the read) and the median seconds of the repeated ones.

As a user's script would, once and no more: the field read once and given
to VTK without a copy, one render per picture; each repeated plot is a new
surface filter over the field in memory, as a plot made again is.

usage: repeat_plot_vtk.py FIELD.raw N SIZE OUTROOT REPORT REPEATS
"""
import statistics
import sys
import time

from vtk_common import PictureSeries, block_bounds, cube_image, vtk


def main():
    path, n, size, root, report, repeats = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                                            sys.argv[5], int(sys.argv[6]))
    pictures = PictureSeries(size, root)

    def plot(img):
        surface = vtk.vtkDataSetSurfaceFilter()
        surface.SetInputData(img)
        pictures.draw(surface.GetOutputPort(), img.GetScalarRange(), block_bounds(n))

    t0 = time.perf_counter()
    img = cube_image(path, n)
    plot(img)
    first = time.perf_counter() - t0
    again = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        plot(img)
        again.append(time.perf_counter() - t0)
    with open(report, 'w') as f:
        f.write(pictures.report() + 'first_seconds %.6f\nrepeat_seconds %.6f\n' % (first, statistics.median(again)))


if __name__ == '__main__':
    main()

"""A contour plot drawn off screen: every pixel of a level's colour lies
within 1.5 pixels of that level's curve, and every level shows."""
import os
import subprocess
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import numpy_to_vtk

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plots_draw"))
from check_pictures import TOLERANCE, read_ppm  # noqa: E402

MAX_PIXELS = 1.5


def read_description(path):
    d = {"palette": [], "device": [], "x": [], "y": [], "value": [], "level": []}
    with open(path) as f:
        for line in f:
            word, *rest = line.split()
            values = [float(v) for v in rest]
            if word in ("size", "dims"):
                d[word] = tuple(int(v) for v in values)
            else:
                d[word].append(values)
    return d


def segments(d, level):
    """The level's curve on the grid, as vtkContourFilter draws it."""
    nx, ny = d["dims"]
    g = vtk.vtkRectilinearGrid()
    g.SetDimensions(nx, ny, 1)
    g.SetXCoordinates(numpy_to_vtk(np.array(d["x"]).ravel(), deep=True))
    g.SetYCoordinates(numpy_to_vtk(np.array(d["y"]).ravel(), deep=True))
    g.SetZCoordinates(numpy_to_vtk(np.zeros(1), deep=True))
    g.GetPointData().SetScalars(numpy_to_vtk(np.array(d["value"]).ravel(), deep=True))
    f = vtk.vtkContourFilter()
    f.SetInputData(g)
    f.SetValue(0, level)
    f.Update()
    out = f.GetOutput()
    segs = []
    for c in range(out.GetNumberOfCells()):
        ids = out.GetCell(c).GetPointIds()
        for k in range(ids.GetNumberOfIds() - 1):
            segs.append((out.GetPoint(ids.GetId(k))[:2], out.GetPoint(ids.GetId(k + 1))[:2]))
    return np.array(segs)


def distance_to_segments(p, segs):
    a, b = segs[:, 0, :], segs[:, 1, :]
    ab = b - a
    t = np.clip(np.einsum("ij,ij->i", p[None, :] - a, ab) / np.maximum(
        np.einsum("ij,ij->i", ab, ab), 1e-30), 0, 1)
    q = a + t[:, None] * ab
    return np.min(np.linalg.norm(q - p[None, :], axis=1))


def check(directory, name):
    img = read_ppm(os.path.join(directory, name + ".ppm"))
    d = read_description(os.path.join(directory, name + ".txt"))
    w, h = d["size"]
    dev = np.array(d["device"])
    w0 = dev[0, 3:]
    a = np.stack([dev[1, 3:] - w0, dev[2, 3:] - w0, dev[3, 3:] - w0], axis=1)
    to_device = np.linalg.inv(a)
    palette = np.array(d["palette"])
    ok = True
    for level, colour in d["level"]:
        segs = segments(d, level)
        # Curves in pixel units: column x, row counted from the top.
        flat = segs.reshape(-1, 2)
        devp = (to_device @ (np.column_stack([flat, np.zeros(len(flat))]) - w0).T).T
        pix = np.column_stack([devp[:, 0] * w, h - devp[:, 1] * h]).reshape(-1, 2, 2)
        want = np.rint(palette[int(colour)] * 255).astype(int)
        rows, cols = np.nonzero(np.all(np.abs(img - want) <= TOLERANCE, axis=2))
        worst = 0.0
        for r, c in zip(rows, cols):
            worst = max(worst, distance_to_segments(np.array([c + 0.5, r + 0.5]), pix))
        good = len(rows) > 10 and worst <= MAX_PIXELS
        print(f"{name} level {level:.6g} colour {int(colour)}: {len(rows)} pixels, "
              f"farthest {worst:.2f} px {'ok' if good else 'FAIL'}")
        ok = ok and good
    return ok


def main():
    tool, directory = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    subprocess.run([tool, directory], check=True)
    sys.exit(0 if check(directory, "rect2d_dist") else 1)


main()

"""Maps window points back to world coordinates with numpy, for comparison
with Ruv.  Each input line: width height, clip x min, x max, y min, y max,
the 16 orientation and 16 mapping values (storage order, row vectors), and
the point's x, y (fractions of the window) and depth.  Prints x y z."""
import sys

import numpy as np


def scaled(n, f):
    """Truncation of a pixel count times a clip limit, in single precision
    as the drivers place their viewports."""
    return int(np.float32(n) * np.float32(f))


def viewport(w, h, clip):
    x0, x1 = scaled(w - 1, clip[0]), scaled(w - 1, clip[1])
    y0, y1 = scaled(h - 1, clip[2]), scaled(h - 1, clip[3])
    if w != h:
        s = min(w, h)
        if x0 == 0 and y0 == 0:
            side = min(x1, y1)
            x0, y0 = (w - s) // 2, (h - s) // 2
            x1, y1 = x0 + side, y0 + side
        elif h < w:
            f0, f1 = x0 / (w - 1), x1 / (w - 1)
            x0 = (w - h) // 2 + int(h * f0)
            x1 = x0 + int(h * (f1 - f0))
        else:
            f0, f1 = y0 / (h - 1), y1 / (h - 1)
            y0 = (h - w) // 2 + int(w * f0)
            y1 = y0 + int(w * (f1 - f0))
    return x0, y0, x1 - x0 + 1, y1 - y0 + 1


for line in sys.stdin:
    v = [float(t) for t in line.split()]
    w, h = int(v[0]), int(v[1])
    clip = v[2:6]
    orient = np.array(v[6:22]).reshape(4, 4)
    mapping = np.array(v[22:38]).reshape(4, 4)
    fx, fy, depth = v[38:41]
    x0, y0, vw, vh = viewport(w, h, clip)
    xmin, xmax, ymin, ymax = clip
    o = np.identity(4)
    o[0, 0] = 2 / (xmax - xmin)
    o[1, 1] = 2 / (ymax - ymin)
    o[2, 2] = -2
    o[3, 0] = -(xmin + xmax) / (xmax - xmin)
    o[3, 1] = -(ymin + ymax) / (ymax - ymin)
    o[3, 2] = 1
    m = orient @ mapping @ o
    p = np.array([2 * (fx * w - x0) / vw - 1, 2 * (fy * h - y0) / vh - 1, 2 * depth - 1, 1])
    r = p @ np.linalg.inv(m)
    print("%.10g %.10g %.10g" % (r[0] / r[3], r[1] / r[3], r[2] / r[3]))

"""Checks a saved picture against what the plot should show.

usage: check_pictures.py vec|block|surf STEM   (reads STEM.ppm and STEM.txt)
"""
import importlib.util
import os
import sys

import numpy as np

_spec = importlib.util.spec_from_file_location(
    "draw_checks", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plots_draw",
                                "check_pictures.py"))
_draw_checks = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_draw_checks)


def read_ppm(path):
    """The picture as floats 0..1, read by the plot pictures' own reader."""
    return _draw_checks.read_ppm(path) / 255.0


def read_info(path):
    info = {"device": []}
    for line in open(path):
        parts = line.split()
        if parts[0] == "device":
            info["device"].append([float(v) for v in parts[1:]])
        elif parts[0] == "palette":
            info.setdefault("palette", []).extend(float(v) for v in parts[1:])
        else:
            info[parts[0]] = [float(v) for v in parts[1:]]
    return info


TABLE_START = 32


def world_to_pixel(info, h):
    """Pixel (column, row) of world points, from the affine device map."""
    d = np.array(info["device"])
    origin = d[0, 3:]
    axes = np.array([d[k, 3:] - origin for k in (1, 2)]).T[:2]   # world xy per device xy
    inv = np.linalg.inv(axes)
    size = info["size"]

    def f(x, y):
        dev = inv @ (np.array([x, y]) - origin[:2])
        return dev[0] * (size[0] - 1), (h - 1) - dev[1] * (size[1] - 1)
    return f


def near_color(img, col, row, rgb, reach):
    c, r = int(round(col)), int(round(row))
    h, w, _ = img.shape
    win = img[max(r - reach, 0):min(r + reach + 1, h), max(c - reach, 0):min(c + reach + 1, w)]
    return np.any(np.all(np.abs(win - rgb) < 0.02, axis=2))


def check_vec(img, info):
    rgb = np.array(info["color"])
    dx, dy, si, sj, nx, ny = info["vectors"]
    # The largest magnitude of u = -(y - 1), v = x - 1 over the nodes.
    gx, gy = np.meshgrid(np.arange(nx) * dx, np.arange(ny) * dy)
    vmax = np.hypot(gy - 1, gx - 1).max()
    to_px = world_to_pixel(info, img.shape[0])
    n = 5                      # arrows per axis for numvec 25
    diag = np.hypot((nx - 1) * dx, (ny - 1) * dy)
    size = 0.5                 # the plot's length factor option
    factor = size * 2.0 / n * diag / vmax
    bad, tested = [], 0
    for j in range(0, int(ny), int(sj)):
        for i in range(0, int(nx), int(si)):
            x, y = i * dx, j * dy
            u, v = -(y - 1), x - 1
            m = np.hypot(u, v)
            tip = (x + factor * u, y + factor * v)
            if m * factor < 0.15 or not (0 <= tip[0] <= 2 and 0 <= tip[1] <= 2):
                continue       # too short to tell its direction, or clipped
            tested += 1
            # Along the shaft from the tail to the tip.
            for t in (0.25, 0.5, 0.75):
                px = to_px(x + t * factor * u, y + t * factor * v)
                if not near_color(img, px[0], px[1], rgb, 1):
                    bad.append((i, j, t))
    assert tested > 5, tested
    assert not bad, bad


def check_block(img, info):
    rgb = np.array(info["color"])
    x0, x1, y0, y1 = info["box"]
    to_px = world_to_pixel(info, img.shape[0])
    for fx in (0.1, 0.3, 0.5, 0.7, 0.9):
        for fy in (0.1, 0.5, 0.9):
            c, r = to_px(x0 + fx * (x1 - x0), y0 + fy * (y1 - y0))
            assert near_color(img, c, r, rgb, 0), (fx, fy, img[int(round(r)), int(round(c))])
    c, r = to_px(x1 + 0.2 * (x1 - x0), y0 + 0.5 * (y1 - y0))
    if 0 <= c < img.shape[1]:
        assert not near_color(img, c, r, rgb, 0), "colour outside the block"


def check_surf(img, info):
    """Every surface pixel's table colour rises with its height: the view
    looks across the surface, so a pixel's height is its world z."""
    palette = np.array(info["palette"]).reshape(-1, 3)
    table = palette[TABLE_START:]
    h, w, _ = img.shape
    d = np.array(info["device"])
    origin, axes = d[0, 3:], np.array([d[k, 3:] - d[0, 3:] for k in (1, 2, 3)])
    up = int(np.argmax(np.abs(axes[1])))          # the world axis along device y
    assert up == 2, "the view should show height upwards"
    # The nearest table colour of each colour the picture holds, given to
    # every pixel of that colour.
    levels = np.rint(img.reshape(-1, 3) * 255).astype(np.int64)
    colours, which = np.unique(levels[:, 0] << 16 | levels[:, 1] << 8 | levels[:, 2], return_inverse=True)
    shades = np.stack([colours >> 16, (colours >> 8) & 255, colours & 255], axis=1) / 255.0
    dist = np.abs(shades[:, None, :] - table[None, :, :]).sum(axis=2)
    best = dist.argmin(axis=1)[which]
    on_surface = (dist.min(axis=1) < 0.03)[which]
    rows = np.repeat(np.arange(h), w)
    z = origin[2] + (h - 1 - rows) / (h - 1) * axes[1][2]
    idx, z = best[on_surface], z[on_surface]
    assert idx.size > 5000, idx.size
    assert np.corrcoef(idx, z)[0, 1] > 0.98, np.corrcoef(idx, z)[0, 1]
    assert idx.max() - idx.min() > 150, (idx.min(), idx.max())
    # Row by row, the median colour never falls as the height rises.
    medians = [np.median(idx[z == v]) for v in np.unique(z)]
    drops = np.diff(medians)
    assert (drops >= -3).all(), drops.min()


def main():
    kind, stem = sys.argv[1], sys.argv[2]
    img, info = read_ppm(stem + ".ppm"), read_info(stem + ".txt")
    {"vec": check_vec, "block": check_block, "surf": check_surf}[kind](img, info)
    print("ok")


if __name__ == "__main__":
    main()

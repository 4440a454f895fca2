#!/usr/bin/python3
"""Checks the pictures of picture_tool with numpy: every zone of the 2-D
pictures, and every outer face cell seen in the 3-D ones, shows the palette
colour of its value at its centre; the mesh edges show the foreground colour.
A pseudocolor plot reflected about its x maximum shows every zone twice.

usage: check_pictures.py PICTURE_TOOL
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

TABLE_START, TABLE_COLORS = 32, 224
TOLERANCE = 2          # 8-bit steps between the palette and the picture


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6", fields[0]
    w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    assert maxval == 255
    pixels = np.frombuffer(data[pos + 1:pos + 1 + w * h * 3], dtype=np.uint8)
    return pixels.reshape(h, w, 3).astype(int)


def read_description(path):
    d = {"palette": [], "device": [], "cell": [], "edge": [], "poly": []}
    with open(path) as f:
        for line in f:
            word, *rest = line.split()
            values = [float(v) for v in rest]
            if word == "size":
                d["size"] = (int(values[0]), int(values[1]))
            elif word == "range":
                d["range"] = np.float32(values[0]), np.float32(values[1])
            else:
                d[word].append(values)
    d["palette"] = np.array(d["palette"])
    return d


def color_index(v, vmin, vmax):
    """The mapping of a float value over the range, done in doubles as the
    engine does; an empty range gives the first table colour."""
    v, vmin, vmax = float(np.float32(v)), float(vmin), float(vmax)
    rng = vmax - vmin
    if not rng >= 1e-100:
        return TABLE_START
    if v > vmax:
        i = TABLE_COLORS - 1
    elif v < vmin:
        i = 0
    else:
        i = int((v - vmin) * ((TABLE_COLORS - 1) / rng) + 0.5)
        i = min(max(i, 0), TABLE_COLORS - 1)
    return i + TABLE_START


class Picture:
    def __init__(self, directory, name):
        self.name = name
        self.img = read_ppm(os.path.join(directory, name + ".ppm"))
        self.d = read_description(os.path.join(directory, name + ".txt"))
        dev = np.array(self.d["device"])
        self.w0 = dev[0, 3:]
        a = np.stack([dev[1, 3:] - self.w0, dev[2, 3:] - self.w0, dev[3, 3:] - self.w0], axis=1)
        self.to_device = np.linalg.inv(a)
        # Toward the viewer: from device depth 1 to depth 0.
        eye = -a[:, 2]
        self.eye = eye / np.linalg.norm(eye)

    def device(self, p):
        return self.to_device @ (np.asarray(p, float) - self.w0)

    def pixel(self, p):
        w, h = self.d["size"]
        fx, fy, _ = self.device(p)
        return int(np.floor(fx * w)), h - 1 - int(np.floor(fy * h))

    def rgb(self, index):
        return np.rint(self.d["palette"][index] * 255).astype(int)

    def matches(self, p, index, radius=0):
        x, y = self.pixel(p)
        h, w = self.img.shape[:2]
        want = self.rgb(index)
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                if 0 <= x + dx < w and 0 <= y + dy < h:
                    if np.all(np.abs(self.img[y + dy, x + dx] - want) <= TOLERANCE):
                        return True
        return False


def occluded(pic, centre, polys, own):
    """Whether a face other than its own lies between the point and the
    viewer (a ray toward the viewer crosses one of the fan triangles)."""
    o = np.asarray(centre) + 1e-4 * pic.eye
    for k, poly in enumerate(polys):
        if k == own:
            continue
        pts = np.asarray(poly).reshape(-1, 3)
        for t in range(1, len(pts) - 1):
            a, b, c = pts[0], pts[t], pts[t + 1]
            e1, e2 = b - a, c - a
            h = np.cross(pic.eye, e2)
            det = e1 @ h
            if abs(det) < 1e-12:
                continue
            s = o - a
            u = (s @ h) / det
            q = np.cross(s, e1)
            v = (pic.eye @ q) / det
            dist = (e2 @ q) / det
            if u >= 0 and v >= 0 and u + v <= 1 and dist > 1e-6:
                return True
    return False


def check(directory, name, three_d):
    pic = Picture(directory, name)
    vmin, vmax = pic.d["range"]
    errors, checked = [], 0
    for k, cell in enumerate(pic.d["cell"]):
        centre, value, normal = cell[0:3], cell[3], np.array(cell[4:7])
        if three_d:
            if normal @ pic.eye < 0.2:
                continue
            if pic.d["poly"] and occluded(pic, centre, pic.d["poly"], k):
                continue
        checked += 1
        index = color_index(value, vmin, vmax)
        if not pic.matches(centre, index):
            x, y = pic.pixel(centre)
            errors.append("%s: cell at %s (value %g) pixel (%d, %d) is %s, not colour %d %s"
                          % (name, centre, value, x, y, pic.img[y, x], index, pic.rgb(index)))
    if checked < 6:
        errors.append("%s: only %d cells checked" % (name, checked))
    # Lines on the border of the data lie on the border of the view, where
    # the view's clipping may take them; the inner lines are checked.
    edges = np.array(pic.d["edge"]).reshape(-1, 3)
    lo, hi = (edges.min(axis=0), edges.max(axis=0)) if len(edges) else (0, 0)
    lines = 0
    for edge in edges:
        if np.any(np.isclose(edge[:2], lo[:2], atol=1e-6)) or np.any(np.isclose(edge[:2], hi[:2], atol=1e-6)):
            continue
        lines += 1
        if not pic.matches(edge, 1, radius=1):
            errors.append("%s: no foreground line near %s" % (name, edge))
    if not three_d and lines < 4:
        errors.append("%s: only %d mesh lines checked" % (name, lines))
    return errors, checked, lines


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([tool, directory], check=True, stdout=subprocess.DEVNULL)
        failures = []
        for name, three_d in [("rect2d", False), ("curv2d", False), ("ucd2d", False),
                              ("rect3d", True), ("curv3d", True), ("ucd3d", True),
                              ("rect2d_reflect", False)]:
            errors, checked, lines = check(directory, name, three_d)
            print("%s: %d cells and %d lines checked, %d wrong" % (name, checked, lines, len(errors)))
            failures += errors
        for f in failures[:20]:
            print(f)
        print("%d passed, %d failed" % (7 - len({f.split(":")[0] for f in failures}),
                                          len({f.split(":")[0] for f in failures})))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Checks the stream plot of the sample rotation field about (1, 1) with
numpy: every point of every drawn stream keeps within 1% of its first
point's distance from the centre, and in the saved picture the pixels of
the stream colour lie on those circles while every stream shows in it.

usage: check_stream_picture.py STREAM_PICTURE_TOOL
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plots_draw"))
from check_pictures import read_ppm  # noqa: E402

TOLERANCE = 2           # 8-bit steps between the palette and the picture
CENTRE = np.array([1.0, 1.0])


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([tool, tmp], check=True)
        img = read_ppm(os.path.join(tmp, "stream.ppm"))
        palette, device, streams = [], [], []
        with open(os.path.join(tmp, "stream.txt")) as f:
            for line in f:
                word, *rest = line.split()
                if word == "size":
                    w, h = int(rest[0]), int(rest[1])
                elif word == "palette":
                    palette.append([float(v) for v in rest])
                elif word == "color":
                    colour = int(rest[0])
                elif word == "device":
                    device.append([float(v) for v in rest])
                elif word == "stream":
                    streams.append(np.array([float(v) for v in rest]).reshape(-1, 2))
    failures = []
    palette = np.rint(np.array(palette) * 255).astype(int)
    want = palette[colour]
    others = np.delete(palette, colour, axis=0)
    assert not np.any(np.all(np.abs(others - want) <= TOLERANCE, axis=1)), "stream colour not unique"

    # The traced points themselves.
    if len(streams) < 100:
        failures.append("only %d streams" % len(streams))
    radii = []
    for k, s in enumerate(streams):
        r = np.hypot(*(s - CENTRE).T)
        radii.append(r[0])
        if np.any(np.abs(r - r[0]) > 0.01 * r[0]):
            failures.append("stream %d leaves its circle: %g .. %g from %g"
                            % (k, r.min(), r.max(), r[0]))
    radii = np.array(radii)

    # World and pixel maps (parallel view, affine).
    dev = np.array(device)
    w0 = dev[0, 3:5]
    a = np.stack([dev[1, 3:5] - w0, dev[2, 3:5] - w0], axis=1)
    to_device = np.linalg.inv(a)
    pixel_size = max(np.linalg.norm(a[:, 0]) / w, np.linalg.norm(a[:, 1]) / h)

    mask = np.all(np.abs(img - want) <= TOLERANCE, axis=2)
    ys, xs = np.nonzero(mask)
    if len(xs) < 500:
        failures.append("only %d stream pixels" % len(xs))
    fx = (xs + 0.5) / w
    fy = (h - 1 - ys + 0.5) / h
    world = w0 + (a @ np.stack([fx, fy]) ).T
    d = np.hypot(*(world - CENTRE).T)
    # Distance of each pixel from the nearest stream circle: a line of
    # width 1 lies within about a pixel and a half of it.
    gap = np.min(np.abs(d[:, None] - radii[None, :]), axis=1)
    far = gap > 1.5 * pixel_size
    if np.any(far):
        failures.append("%d of %d stream pixels off every circle (worst %.3g pixels)"
                        % (far.sum(), len(far), gap.max() / pixel_size))

    # Every stream shows: its points land on (or next to) a stream pixel.
    missing = 0
    for s in streams:
        dv = (to_device @ (s - w0).T).T
        px = np.floor(dv[:, 0] * w).astype(int)
        py = h - 1 - np.floor(dv[:, 1] * h).astype(int)
        seen = False
        for x, y in zip(px, py):
            win = mask[max(y - 1, 0):y + 2, max(x - 1, 0):x + 2]
            if win.any():
                seen = True
                break
        missing += not seen
    if missing:
        failures.append("%d streams not in the picture" % missing)

    for f in failures:
        print(f)
    print("%d streams, %d stream pixels" % (len(streams), len(xs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

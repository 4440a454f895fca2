"""Checks the texts of a label picture: its pixels of the text colour all lie
near a label's anchor point, and prints how many there are.

usage: check_labels.py STEM   (reads STEM.ppm and STEM.txt: "size W H",
"color R G B" (0..1), four "device" lines mapping device to world
coordinates, and one "anchor X Y" line per label)
"""
import importlib.util
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


draw_checks = load("draw_checks", os.path.join(HERE, "..", "plots_draw", "check_pictures.py"))
vecsurf_checks = load("vecsurf_checks", os.path.join(HERE, "..", "vecsurf", "check_pictures.py"))

REACH = 16   # pixels from a label's anchor to the far side of its centred text


def main():
    stem = sys.argv[1]
    image = draw_checks.read_ppm(stem + ".ppm").astype(int)
    info = {"device": [], "anchor": []}
    for line in open(stem + ".txt"):
        parts = line.split()
        values = [float(v) for v in parts[1:]]
        if parts[0] in ("device", "anchor"):
            info[parts[0]].append(values)
        else:
            info[parts[0]] = values
    want = np.array([round(v * 255) for v in info["color"]])
    rows, cols = np.nonzero(np.all(np.abs(image - want) <= 2, axis=2))
    to_px = vecsurf_checks.world_to_pixel(info, image.shape[0])
    anchors = np.array([to_px(x, y) for x, y in info["anchor"]])
    pixels = np.stack([cols, rows], axis=1).astype(float)
    far = 0
    for start in range(0, len(pixels), 4096):
        chunk = pixels[start:start + 4096]
        d = np.hypot(chunk[:, None, 0] - anchors[None, :, 0], chunk[:, None, 1] - anchors[None, :, 1])
        far += int(np.sum(d.min(axis=1) > REACH))
    print(len(pixels))
    if far:
        print(f"{far} text pixels lie farther than {REACH} px from every label", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

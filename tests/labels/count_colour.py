"""Prints how many pixels of a PPM picture have one colour.

usage: count_colour.py PICTURE.ppm R G B   (components 0..1)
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


def main():
    image = _draw_checks.read_ppm(sys.argv[1]).astype(int)
    want = np.array([round(float(v) * 255) for v in sys.argv[2:5]])
    close = np.all(np.abs(image - want) <= 2, axis=2)
    print(int(close.sum()))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The peer of bench_stelk: effective stress and the first principal stress
of every solid of one Stelk state, read with np.fromfile and computed with
the same formulas as the reader, in double precision, stored as float32.

usage: stelk_stress.py PATH OFFSET NSOLID
OFFSET is the byte offset of the solid block (7 words per solid).  Prints
the mean seconds of one run (read and both quantities, after a warm-up
run) on its last line.
"""
import sys

import numpy as np
from peer_timing import timed


def run(path, offset, nsolid):
    v = np.fromfile(path, dtype="<f4", count=7 * nsolid, offset=offset).reshape(nsolid, 7)
    v = v.astype(np.float64)
    m = (v[:, 0] + v[:, 1] + v[:, 2]) / 3.0
    d0, d1, d2 = v[:, 0] - m, v[:, 1] - m, v[:, 2] - m
    s3, s4, s5 = v[:, 3], v[:, 4], v[:, 5]
    j2 = s3 * s3 + s4 * s4 + s5 * s5 - (d0 * d1 + d1 * d2 + d0 * d2)
    eff = np.sqrt(3.0 * np.abs(j2)).astype(np.float32)
    j3 = d0 * d1 * d2 + 2.0 * s3 * s4 * s5 - d0 * s4 * s4 - d1 * s5 * s5 - d2 * s3 * s3
    small = j2 < 1e-25
    j2s = np.where(small, 1.0, j2)
    x = np.clip(j3 * np.sqrt(27.0 / j2s) / (2.0 * j2s), -1.0, 1.0)
    theta = np.arctan2(np.sqrt(1.0 - x * x), x) / 3.0
    p1 = np.where(small, 0.0, 2.0 * np.sqrt(j2s / 3.0) * np.cos(theta)) + m
    return eff, p1.astype(np.float32)


def main(argv):
    path, offset, nsolid = argv[1], int(argv[2]), int(argv[3])
    print(timed(lambda: run(path, offset, nsolid), 3))


if __name__ == "__main__":
    main(sys.argv)

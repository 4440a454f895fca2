#!/usr/bin/python3
"""numpy peer of the variable range of an N^3 float field: its smallest
and largest values (numpy's min and max, one pass each), the field built
before timing as the benchmark builds its own (sin 0.001 n).  Prints the
mean seconds of one run (after a warm-up run) on its last line.

Usage: range_numpy.py N REPEATS"""
import sys

import numpy as np
from peer_timing import timed

n, repeats = int(sys.argv[1]), int(sys.argv[2])
values = np.sin(np.float32(0.001) * np.arange(n ** 3, dtype=np.float32))


def run():
    return values.min(), values.max()


print(timed(run, repeats))

#!/usr/bin/python3
"""Peer of bench_defvar: numpy loads the arrays of a 256^3 block from .npy
files and computes a + b*c, the magnitude of a 3-component field, or
numpy.gradient of a field on the block's uniform axes (mode read: the
load of one array alone).  Prints the mean seconds of three runs (loads
included, as our side reads its file; after a warm-up run) on its last
line, or serves timed runs (peer_timing.py).

The runs are warm, as the benchmark's own side is: one untimed run
first, and the C library's allocator keeps every freed block in its heap
(no block of its own mapping, no trimming), so that each run's arrays
take the memory the run before touched, as ours take the large blocks
the run before released."""
import ctypes
import os
import sys

from peer_timing import timed

M_TRIM_THRESHOLD, M_MMAP_MAX = -1, -4
_libc = ctypes.CDLL("libc.so.6")
if not (_libc.mallopt(M_MMAP_MAX, 0) and _libc.mallopt(M_TRIM_THRESHOLD, 1 << 30)):
    sys.exit("mallopt refused")

import numpy as np  # noqa: E402

DIR, MODE = sys.argv[1], sys.argv[2]
H = np.float32(0.01)


def load(name):
    return np.load(os.path.join(DIR, name + ".npy"))


def once():
    if MODE == "read":
        return load("a")
    if MODE == "arith":
        return load("a") + load("b") * load("c")
    if MODE == "mag":
        x, y, z = load("v0"), load("v1"), load("v2")
        return np.sqrt(x * x + y * y + z * z)
    return np.gradient(load("p"), H, H, H)


print(timed(once, 3))

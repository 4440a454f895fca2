#!/usr/bin/python3
"""Peer of bench_defvar: numpy loads the arrays of a 256^3 block from .npy
files and computes a + b*c, the magnitude of a 3-component field, or
numpy.gradient of a field on the block's uniform axes (mode read: the
load of one array alone).  Prints the mean
seconds of three runs (loads included, as our side reads its file) on
its last line."""
import os
import sys
import time

import numpy as np

DIR, MODE = sys.argv[1], sys.argv[2]
H = np.float32(0.01)


def load(name):
    return np.load(os.path.join(DIR, name + ".npy"))


def once():
    t0 = time.perf_counter()
    if MODE == "read":
        r = load("a")
    elif MODE == "arith":
        r = load("a") + load("b") * load("c")
    elif MODE == "mag":
        x, y, z = load("v0"), load("v1"), load("v2")
        r = np.sqrt(x * x + y * y + z * z)
    else:
        r = np.gradient(load("p"), H, H, H)
    t1 = time.perf_counter()
    del r
    return t1 - t0


print(sum(once() for _ in range(3)) / 3)

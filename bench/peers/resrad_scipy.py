"""Peer of resrad: scipy.ndimage.convolve of N x N float32 fields (COMPONENTS
of them) with a (2K+1) x (2K+1) kernel, mirrored at the edges.

Usage: resrad_scipy.py N K COMPONENTS REPEATS; prints the seconds of one run."""
import sys

import numpy as np
from peer_timing import timed
from scipy import ndimage

n, k, comps, repeats = (int(v) for v in sys.argv[1:5])
rng = np.random.default_rng(1)
fields = [rng.random((n, n), dtype=np.float32) for _ in range(comps)]
kernel = rng.random((2 * k + 1, 2 * k + 1)).astype(np.float32)
kernel /= kernel.sum()


def run():
    for f in fields:
        ndimage.convolve(f, kernel, mode='mirror')


print(timed(run, repeats))

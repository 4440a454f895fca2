"""Peer of label culling: N labels at random points of a 1000 x 1000 square,
a grid of about Q cells of aspect S over it, the first label of every cell
kept (numpy: cell numbers, then the first index of each distinct cell).

Usage: label_cull_numpy.py N Q REPEATS; prints the seconds of one run."""
import sys

import numpy as np
from peer_timing import timed

n, q, repeats = (int(v) for v in sys.argv[1:4])
rng = np.random.default_rng(1)
pos = rng.random((n, 2), dtype=np.float32) * 1000
aspect = 0.8 * 6


def run():
    w = 2.0 ** np.floor(np.log2(1000 / np.sqrt(q / aspect)))
    h = w / aspect
    nx = int(np.ceil(1000 / w)) + 1
    col = (pos[:, 0] / w).astype(np.int64)
    row = (pos[:, 1] / h).astype(np.int64)
    cell = row * nx + col
    _, first = np.unique(cell, return_index=True)
    return pos[np.sort(first)]


print(timed(run, repeats))

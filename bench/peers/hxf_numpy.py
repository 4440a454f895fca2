#!/usr/bin/python3
"""Peer of the converting HXF reads: the entry's bytes read with one
readinto into an array kept from run to run, then converted by numpy as
our read converts them: "swap" byte-swaps big-endian doubles into host
order in place, "float" casts host doubles into a float32 array kept from
run to run.

Usage: hxf_numpy.py FILE OFFSET ITEMS MODE REPEATS; prints the mean
seconds of one run (after a warm-up run) on its last line."""
import sys

import numpy as np
from peer_timing import timed

path, offset, items, mode, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
raw = np.empty(items, dtype='>f8' if mode == 'swap' else '<f8')
out = np.empty(items, dtype=np.float32)


def run():
    with open(path, 'rb', buffering=0) as f:
        f.seek(offset)
        f.readinto(memoryview(raw).cast('B'))
    if mode == 'swap':
        raw.byteswap(inplace=True)
        return raw.view('<f8')
    np.copyto(out, raw, casting='same_kind')
    return out


print(timed(run, repeats))

#!/usr/bin/python3
"""The segment operator on the mixed-shape ucd sample against a
breadth-first search over shared nodes: for every seed zone and 0 to 5
layers, layer 0 is the seed and layer L + 1 every zone not yet taken that
shares a node with a zone of layer L."""
import os
import subprocess
import sys
import tempfile

import numpy as np

TOOL, SAMPLES = sys.argv[1], sys.argv[2]


def zones_of(work):
    nodes = np.load(os.path.join(work, 'nodelist.npy'))
    counts = np.load(os.path.join(work, 'shapecnt.npy'))
    sizes = np.load(os.path.join(work, 'shapesize.npy'))
    lo, hi = np.load(os.path.join(work, 'range.npy'))
    zones, at = [], 0
    for cnt, size in zip(counts, sizes):
        for _ in range(cnt):
            zones.append(set(nodes[at:at + size].tolist()))
            at += size
    return zones, lo, hi


def bfs(zones, lo, hi, seed, layers):
    real = [lo <= z <= hi and len(zones[z]) in (4, 5, 6, 8) for z in range(len(zones))]
    out, seen = [{seed}], {seed}
    for _ in range(layers):
        nodes = set().union(*(zones[z] for z in out[-1]))
        nxt = {z for z in range(len(zones)) if real[z] and z not in seen and zones[z] & nodes}
        seen |= nxt
        out.append(nxt)
    return out


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([TOOL, SAMPLES, work], check=True)
        zones, lo, hi = zones_of(work)
        for seed in range(len(zones)):
            for layers in range(6):
                got, layer = [], set()
                for z in np.load(os.path.join(work, 'region%d_%d.npy' % (seed, layers))).tolist():
                    if z == -1:
                        got.append(layer)
                        layer = set()
                    else:
                        layer.add(z)
                want = bfs(zones, lo, hi, seed, layers)
                if got != want:
                    print('seed %d layers %d: %s, wanted %s' % (seed, layers, got, want))
                    failures += 1
        print('%d seeds x 6 layer counts over %d zones: %s' % (len(zones), len(zones), 'ok' if not failures else 'FAIL'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Index selection against numpy slicing: for a table of selections
(zones begin, end, skip per axis, block-local or global), every block of the
sample data as cut must equal the numpy slices of the arrays as read
(coordinates, node and zone variables, the material's zone list), blocks the
selection misses must be gone, and the extents must be those of the slices.
Selections that fail must fail with their message."""
import os
import subprocess
import sys
import tempfile

import numpy as np

TOOL, SAMPLES = sys.argv[1], sys.argv[2]

RECT = ('quad.brek', 'rect3d_dist,rect3d_lin')
CURV = ('quad.brek', '/curv/curv3d_sum,/curv/curv3d_mean')
MULTI = ('multi.brek', 'dist,lin')
OUT_OF_RANGE = 'Korvex Error: (IndexSelect) -- Selection data is out of range.\n'
# tag, data, begin, end, skip (zones, per axis), block, group, message
CASES = [
    ('r_all', RECT, (0, 0, 0), (7, 6, 5), (1, 1, 1), -1, -1, ''),
    ('r_skip', RECT, (1, 1, 1), (5, 4, 3), (2, 1, 1), -1, -1, ''),
    ('r_clamp', RECT, (0, 2, 1), (40, 40, 40), (3, 2, 2), -1, -1, ''),
    ('r_one', RECT, (2, 3, 4), (2, 3, 4), (1, 1, 1), -1, -1, ''),
    ('c_skip', CURV, (1, 0, 1), (5, 4, 3), (2, 2, 1), -1, -1, ''),
    ('c_clamp', CURV, (0, 1, 0), (30, 30, 30), (4, 1, 2), -1, -1, ''),
    ('m_global', MULTI, (1, 0, 0), (6, 3, 3), (2, 1, 1), -1, -1, ''),
    ('m_missall', MULTI, (20, 20, 20), (30, 30, 30), (1, 1, 1), -1, -1, ''),
]


def multi_blocks(work):
    """Block numbers of the multi-block sample, read once."""
    run(work, [('probe', MULTI, (0, 0, 0), (0, 0, 0), (1, 1, 1), -1, -1, '')])
    nos, b = [], 0
    while os.path.exists(os.path.join(work, 'probe_raw_%d_info.npy' % b)):
        nos.append(int(np.load(os.path.join(work, 'probe_raw_%d_info.npy' % b))[8]))
        b += 1
    return nos


def run(work, cases):
    lines = []
    for tag, (file, names), b, e, s, block, group, _ in cases:
        lines.append(' '.join([tag, file, names] + [str(v) for v in b + e + s] + [str(block), str(group)]))
    subprocess.run([TOOL, SAMPLES, work], input='\n'.join(lines) + '\n', text=True, check=True)


def load(work, name):
    path = os.path.join(work, name + '.npy')
    return np.load(path) if os.path.exists(path) else None


def axis_range(info, b, e, s, axis, local):
    """Node range (first, last, step) of one axis, None when the block is
    missed, 'error' when a local selection is out of range."""
    dims, base, origin = info[0:3], info[3:6], info[6]
    b, e = b[axis], e[axis] + 1
    s = max(s[axis], 1)
    if local:
        b, e = b - origin, e - origin
        if b < 0 or e >= dims[axis] or e - b < s:
            return 'error'
        return b, e, s
    b, e = b - base[axis], e - base[axis]
    if (b < 0 and e < 0) or (dims[axis] < b and dims[axis] < e):
        return None
    if b < 0:
        b = ((s - b - 1) // s) * s + b
    e = min(e, dims[axis] - 1)
    if e - b < s:
        return None
    return b, e, s


def check_case(work, case):
    tag, data, b, e, s, block, group, message = case
    errors = []
    result = load(work, tag + '_result')
    err = open(os.path.join(work, tag + '.err')).read()
    if err != message:
        errors.append('message %r, wanted %r' % (err, message))
    if message:
        return errors + ([] if result[0] == -1 else ['result %d, wanted -1' % result[0]])
    raw = 0
    kept = []
    while load(work, '%s_raw_%d_info' % (tag, raw)) is not None:
        info = load(work, '%s_raw_%d_info' % (tag, raw))
        if (group >= 0 and info[9] != group) or (block >= 0 and info[8] != block):
            raw += 1
            continue
        ranges = [axis_range(info, b, e, s, a, block >= 0) for a in range(3)]
        if any(r is None for r in ranges):
            raw += 1
            continue
        kept.append((raw, info, ranges))
        raw += 1
    if int(result[1]) != len(kept):
        return errors + ['%d blocks, wanted %d' % (result[1], len(kept))]
    lo, hi = np.full(3, np.inf), np.full(3, -np.inf)
    for n, (r, info, ranges) in enumerate(kept):
        node = tuple(slice(f, l + 1, st) for f, l, st in reversed(ranges))
        zone = tuple(slice(f, l - st + 1, st) for f, l, st in reversed(ranges))
        dims = tuple(int(d) for d in reversed(info[0:3]))
        for c, name in enumerate('xyz'):
            x = load(work, '%s_raw_%d_%s' % (tag, r, name))
            got = load(work, '%s_%d_%s' % (tag, n, name))
            want = x[node[2 - c]] if info[7] else x[node]
            if got is None or got.shape != want.shape or not np.array_equal(got, want):
                errors.append('block %d coordinate %s differs' % (r, name))
                continue
            lo[c], hi[c] = min(lo[c], want.min()), max(hi[c], want.max())
            ext = load(work, '%s_%d_extents' % (tag, n))
            if ext[c] != want.min() or ext[3 + c] != want.max():
                errors.append('block %d extents %s' % (r, name))
        v = 0
        while load(work, '%s_raw_%d_v%d' % (tag, r, v)) is not None:
            a = load(work, '%s_raw_%d_v%d' % (tag, r, v))
            want = a[node] if a.shape == dims else a[zone]
            got = load(work, '%s_%d_v%d' % (tag, n, v))
            if got is None or got.shape != want.shape or not np.array_equal(got, want):
                errors.append('block %d variable %d differs' % (r, v))
            v += 1
        m = load(work, '%s_raw_%d_matlist' % (tag, r))
        if m is not None:
            got = load(work, '%s_%d_matlist' % (tag, n))
            if got is None or not np.array_equal(got, m[zone]):
                errors.append('block %d matlist differs' % r)
    if kept and (not np.array_equal(result[2:5], lo.astype(np.float32)) or
                 not np.array_equal(result[5:8], hi.astype(np.float32))):
        errors.append('extents %s, wanted %s %s' % (result[2:], lo, hi))
    return errors


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        blocks = multi_blocks(work)
        cases = list(CASES)
        if blocks:
            nb = blocks[len(blocks) // 2]
            cases += [('m_local', MULTI, (1, 1, 1), (3, 2, 3), (1, 2, 1), nb, -1, ''),
                      ('m_local_bad', MULTI, (0, 0, 0), (9, 1, 1), (1, 1, 1), nb, -1, OUT_OF_RANGE),
                      ('m_local_one_plane', MULTI, (2, 0, 0), (2, 1, 1), (2, 1, 1), nb, -1, OUT_OF_RANGE)]
        run(work, cases)
        for case in cases:
            errors = check_case(work, case)
            print('%-18s %s' % (case[0], 'ok' if not errors else '; '.join(errors)))
            failures += bool(errors)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

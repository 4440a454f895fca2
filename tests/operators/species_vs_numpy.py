#!/usr/bin/python3
"""specmf on the sample species spec2d against numpy: the variable's name
and, zone by zone, the summed mass fractions of the selected species of the
selected materials, weighted by volume fraction in mixed zones when asked
(or by default when several materials can be selected).

The sample (transcribed here): zones 10 x 8; zone column i is material 1
for i < 4, 2 for i = 5, 3 for i in 7..9; columns 4 and 6 are mixed half and
half, of materials 1 and 2 and of 2 and 3.  Species per material: 2, 1, 3;
mass fractions 0.25 0.75 | 1.0 | 0.5 0.3 0.2."""
import os
import subprocess
import sys
import tempfile

import numpy as np

TOOL, SAMPLES = sys.argv[1], sys.argv[2]
MF = {1: [0.25, 0.75], 2: [1.0], 3: [0.5, 0.3, 0.2]}
NX, NY = 10, 8


def column(i):
    if i in (4, 6):
        first = 1 if i == 4 else 2
        return [(first, 0.5), (first + 1, 0.5)]
    return [(1 if i < 4 else 2 if i == 5 else 3, None)]


def in_triplet(v, t):
    b, e, s = t
    if s == -1:
        return True
    return b <= v <= e and (s <= 1 or (v - b) % s == 0)


def expected(mat, spec, flag):
    by_default = mat[2] == -1 or (mat[0] < mat[1] and mat[1] - mat[0] >= mat[2])
    weighted = flag > 0 or (flag == 0 and by_default)
    out = np.zeros((NY, NX), dtype=np.float32)
    for i in range(NX):
        value = np.float32(0)
        for m, vf in column(i):
            if not in_triplet(m, mat):
                continue
            n = len(MF[m])
            species = range(1, n + 1) if spec[2] == -1 else range(spec[0], min(spec[1], n) + 1, max(spec[2], 1))
            w = np.float32(vf) if (vf is not None and weighted) else np.float32(1)
            for s in species:
                value = np.float32(value + np.float32(MF[m][s - 1]) * w)
        out[:, i] = value
    return out


def name(mat, spec, flag):
    text = 'SpecMF--mat %d:%d:%d--spec %d:%d:%d' % (tuple(mat) + tuple(spec))
    return text + ('' if flag == 0 else '--vf true' if flag > 0 else '--vf false')


CASES = [
    ('all', (-1, -1, -1), (-1, -1, -1), 0, ''),
    ('all_false', (-1, -1, -1), (-1, -1, -1), -1, ''),
    ('one_default', (2, 2, 1), (1, 1, 1), 0, ''),
    ('one_true', (2, 2, 1), (1, 1, 1), 1, ''),
    ('skip', (1, 5, 4), (1, 3, 2), 0, ''),     # materials 1 and 5: only 1 exists here
    ('m3_s23', (3, 3, 1), (2, 3, 1), 1, ''),
    ('zero', (-1, -1, -1), (0, 2, 1), 0, 'Korvex Error: Species numbers are 1-origin.\n'),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        lines = ['%s %d %d %d %d %d %d %d' % ((tag,) + mat + spec + (flag,)) for tag, mat, spec, flag, _ in CASES]
        subprocess.run([TOOL, SAMPLES, work], input='\n'.join(lines) + '\n', text=True, check=True)
        for tag, mat, spec, flag, message in CASES:
            errors = []
            err = open(os.path.join(work, tag + '.err')).read()
            if err != message:
                errors.append('message %r' % err)
            if not message:
                got = np.load(os.path.join(work, tag + '.npy'))
                want = expected(mat, spec, flag)
                if got.shape != want.shape or not np.allclose(got, want, rtol=1e-6, atol=0):
                    errors.append('values differ:\n%s\n%s' % (got[0], want[0]))
                got_name = open(os.path.join(work, tag + '.name')).read()
                if got_name != name(mat, spec, flag):
                    errors.append('name %r' % got_name)
            print('%-12s %s' % (tag, 'ok' if not errors else '; '.join(errors)))
            failures += bool(errors)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

"""Times the project's python + VTK session peers against the lean scripts
of this folder, a user's own, on the same data: the sides run in turn as
whole processes on one CPU (Mesa drawing in the calling thread, VTK's SMP
sequential, as under the benchmark program), RUNS pairs, and the medians
of each side's seconds (wall and CPU) and of the pairs' ratios
(peer/lean) are printed.  The project's peers are to stay within 1.10
times the lean scripts' time.

usage: compare.py variables|definitions|hex [RUNS [PEERS_DIR]]
  PEERS_DIR: the folder of the project's peers (default: the one above).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK, SIZE, VARIABLES, DEFINITIONS, M = 256, 1024, 20, 40, 101


def num(v):
    return '%.6g' % v


def distance(n, cx, cy, cz):
    """float32 distance from (cx, cy, cz) at the nodes of an n^3 unit lattice,
    x fastest."""
    k, j, i = np.meshgrid(*(np.arange(n, dtype=np.float64),) * 3, indexing='ij')
    return np.sqrt((i - cx) ** 2 + (j - cy) ** 2 + (k - cz) ** 2).astype(np.float32).ravel()


def sphere_level(k, count):
    return BLOCK * (0.2 + 0.2 * k / (count - 1))


def variables(d, peers):
    c = (BLOCK - 1) / 2.0
    levels = []
    with open(os.path.join(d, 'fields.raw'), 'wb') as f:
        for k in range(VARIABLES):
            shift = (k - VARIABLES // 2) * BLOCK / (10.0 * VARIABLES)
            distance(BLOCK, c + shift, c + shift, c + shift).tofile(f)
            levels.append(num(sphere_level(k, VARIABLES)))
    common = ['fields.raw', str(BLOCK), str(SIZE)]
    return ([os.path.join(peers, 'variables_session_vtk.py'), 'read'] + common + ['peer', 'peer.report'] + levels,
            [os.path.join(HERE, 'variables_lean.py')] + common + ['lean'] + levels)


def definitions(d, peers):
    c = (BLOCK - 1) / 2.0
    distance(BLOCK, c, c, c).tofile(os.path.join(d, 'fields.raw'))
    levels = [num(sphere_level(k, DEFINITIONS) + k) for k in range(DEFINITIONS)]
    common = ['fields.raw', str(BLOCK), str(SIZE)]
    return ([os.path.join(peers, 'variables_session_vtk.py'), 'sum'] + common + ['peer', 'peer.report'] + levels,
            [os.path.join(HERE, 'definitions_lean.py')] + common + ['lean'] + levels)


def hexahedra(d, peers):
    c = (M - 1) / 2.0
    k, j, i = np.meshgrid(*(np.arange(M, dtype=np.float32),) * 3, indexing='ij')
    np.concatenate([(i + 0.25 * j).ravel(), (j + 0.1 * k).ravel(), k.ravel()]).astype(np.float32).tofile(
        os.path.join(d, 'nodes.raw'))
    distance(M, c, c, c).tofile(os.path.join(d, 'field.raw'))
    n = M - 1
    kk, jj, ii = np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing='ij')
    base = (ii + M * (jj + M * kk)).ravel()
    corners = [0, 1, 1 + M, M, M * M, 1 + M * M, 1 + M + M * M, M + M * M]
    np.stack([base + o for o in corners], axis=1).astype(np.int32).tofile(os.path.join(d, 'zones.raw'))
    levels = [num(0.2 * M), num(0.3 * M), num(0.4 * M)]
    mid = (c + 0.25 * c, c + 0.1 * c, c)
    planes = [(mid[0], mid[1], mid[2], 1, 0.6, 0.3), (mid[0], mid[1], mid[2], 0, 0, 1),
              (mid[0], mid[1], 0.3 * M, 0.2, 1, 0)]
    planes = [','.join(num(x) for x in p) for p in planes]
    files = ['nodes.raw', 'zones.raw', 'field.raw', str(M), str(SIZE)]
    return ([os.path.join(peers, 'hex_session_vtk.py')] + files + ['peer', 'peer.report'] + levels + ['--'] + planes,
            [os.path.join(HERE, 'hex_lean.py')] + files + ['lean'] + levels + ['--'] + planes)


def run(d, argv, cpu):
    """Wall and CPU seconds of /usr/bin/python3 argv run in d on cpu."""
    env = dict(os.environ, LP_NUM_THREADS='0', VTK_SMP_BACKEND_IN_USE='Sequential', PYTHONDONTWRITEBYTECODE='1')
    t0 = time.perf_counter()
    p = subprocess.Popen(['/usr/bin/python3'] + argv, cwd=d, env=env, stdout=subprocess.DEVNULL,
                         preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if status != 0:
        sys.exit('%s failed' % argv[0])
    return wall, usage.ru_utime + usage.ru_stime


def main():
    case = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    peers = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(HERE)
    d = tempfile.mkdtemp(prefix='kvx-lean-')
    try:
        peer, lean = {'variables': variables, 'definitions': definitions, 'hex': hexahedra}[case](d, peers)
        cpu = sorted(os.sched_getaffinity(0))[0]
        run(d, lean, cpu)  # the files read once into the page cache
        sides = {'peer': [], 'lean': []}
        for r in range(runs):
            order = [('peer', peer), ('lean', lean)] if r % 2 == 0 else [('lean', lean), ('peer', peer)]
            for name, argv in order:
                sides[name].append(run(d, argv, cpu))
        for i, what in enumerate(('wall', 'cpu')):
            p = [s[i] for s in sides['peer']]
            l_ = [s[i] for s in sides['lean']]
            ratio = statistics.median(a / b for a, b in zip(p, l_))
            print('%s %s: peer %.2f s, lean %.2f s, peer/lean %.3f (pairs %s)'
                  % (case, what, statistics.median(p), statistics.median(l_), ratio,
                     ' '.join('%.3f' % (a / b) for a, b in zip(p, l_))))
    finally:
        shutil.rmtree(d)


if __name__ == '__main__':
    main()

"""Recomputes the views a windows test recorded and compares them (1e-6).

Matrices are 4x4 in storage order with points as row vectors: p' = p @ M.
"""
import sys

import numpy as np

DEG = 0.017453292   # the engine's degree factor, not pi/180


def translate(x, y, z):
    m = np.identity(4)
    m[3, :3] = (x, y, z)
    return m


def scale(x, y, z):
    return np.diag([x, y, z, 1.0])


def rot(axis, a):
    c, s = np.cos(a), np.sin(a)
    m = np.identity(4)
    if axis == 'x':
        m[1, 1], m[1, 2], m[2, 1], m[2, 2] = c, -s, s, c
    elif axis == 'y':
        m[0, 0], m[0, 2], m[2, 0], m[2, 2] = c, s, -s, c
    else:
        m[0, 0], m[0, 1], m[1, 0], m[1, 1] = c, -s, s, c
    return m


def compose(a, b):
    """b first, then a."""
    return b @ a


def point(p, m):
    r = np.append(np.asarray(p, float), 1.0) @ m
    return r[:3] / r[3]


def main():
    got = {}
    for line in open(sys.argv[1]):
        name, *values = line.split()
        got[name] = np.array([float(v) for v in values])
    want = {}

    # 2-D aspect rule: x -1..3, y 0..2, aspect 1, viewport .25 .95 .2 .9.
    want['2d_window'] = np.array([-1, 3, 0, 2])
    wx, wy = 4.0, 2.0
    vp = np.array([0.25, 0.95, 0.2, 0.9])
    vp[3] = vp[2] + (vp[3] - vp[2]) * (wy / wx)
    want['2d_viewport'] = vp

    box = got['3d_box']
    lon, lat = got['3d_angles']
    c = np.array([(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2])
    S = 2 * np.linalg.norm([box[1] - box[0], box[3] - box[2], box[5] - box[4]])
    R = compose(rot('y', -lon * DEG), rot('x', lat * DEG))
    want['3d_vrp'] = c
    want['3d_vpn'] = point([0, 0, 1], R)
    want['3d_vup'] = point([0, 1, 0], R)
    want['3d_prp'] = np.array([0, 0, S])
    h = (S / 2) / 2
    want['3d_window'] = np.array([-h, h, -h, h])
    want['3d_planes'] = np.array([S / 2, -S / 2, S / 2])

    zoom = compose(compose(compose(translate(0.5, 0.5, 0), scale(2, 2, 1)), translate(-0.5, -0.5, 0)),
                   np.identity(4))
    want['mapping'] = compose(translate(0.1, 0.2, 0), zoom).flatten()
    p = np.array([1, 0, 2]) - want['3d_vrp']
    want['centre'] = p   # the rotation is still the identity
    rotation = np.identity(4)
    for axis, degrees in (('x', 30), ('y', 45), ('z', -60)):
        t = compose(compose(translate(*want['centre']), rot(axis, -degrees * DEG)), translate(*-want['centre']))
        rotation = compose(t, rotation)
    want['rotation'] = rotation.flatten()
    want['turns'] = rot('x', -36000 * DEG).flatten()

    bad = 0
    for name, w in want.items():
        g = got[name]
        if g.shape != np.asarray(w).shape or not np.allclose(g, w, atol=1e-6, rtol=0):
            print(f'{name}: got {g}, want {w}')
            bad += 1
    # The literal factor is visible after 100 turns.
    exact = rot('x', -np.radians(36000)).flatten()
    if np.allclose(got['turns'], exact, atol=1e-6, rtol=0):
        print('turns: the exact degree factor was used')
        bad += 1
    sys.exit(1 if bad else 0)


main()

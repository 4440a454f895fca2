#!/usr/bin/python3
"""Checks the multi-block data operations against numpy on analytic fields.

data_numpy_tool writes each input and result as .npy (first index fastest,
so a[k, j, i]); this script recomputes the results with numpy: node/zone
re-centring over real index ranges with ghosts, the dual of a curvilinear
mesh, extents and variable ranges over real ranges, ghost padding and
strided sub-arrays in both storage orders."""
import os
import subprocess
import sys
import tempfile

import numpy as np

TOOL = sys.argv[1]


def corners_mean(a):
    """Mean of the eight corners of every zone of a node array a[k, j, i]."""
    s = np.zeros(tuple(n - 1 for n in a.shape), dtype=np.float64)
    for dk in (0, 1):
        for dj in (0, 1):
            for di in (0, 1):
                s += a[dk:dk + a.shape[0] - 1, dj:dj + a.shape[1] - 1, di:di + a.shape[2] - 1]
    return s / 8


def check_node_to_zone(d):
    a = np.load(f"{d}/n2z_in.npy").astype(np.float64)
    lo = np.load(f"{d}/n2z_in_range.npy")
    out = np.load(f"{d}/n2z_out.npy")
    rng = np.load(f"{d}/n2z_out_range.npy")
    (i0, j0, k0), (i1, j1, k1) = lo[:3], lo[3:6]
    want = np.zeros(a.shape)
    want[k0:k1, j0:j1, i0:i1] = corners_mean(a)[k0:k1, j0:j1, i0:i1]
    assert out.shape == a.shape, out.shape
    assert np.allclose(out, want, rtol=1e-6, atol=1e-6), np.abs(out - want).max()
    assert list(rng) == [i0, j0, k0, i1 - 1, j1 - 1, k1 - 1, a.size], rng


def check_zone_to_node(d):
    lo = np.load(f"{d}/z2n_in_range.npy")
    rng = np.load(f"{d}/z2n_out_range.npy")
    (i0, j0, k0), (i1, j1, k1) = lo[:3], lo[3:6]
    for c in (0, 1):
        z = np.load(f"{d}/z2n_in{c}.npy").astype(np.float64)
        out = np.load(f"{d}/z2n_out{c}.npy")
        shape = tuple(n + 1 for n in z.shape)
        s, n = np.zeros(shape), np.zeros(shape)
        real = z[k0:k1 + 1, j0:j1 + 1, i0:i1 + 1]
        for dk in (0, 1):
            for dj in (0, 1):
                for di in (0, 1):
                    s[k0 + dk:k1 + 1 + dk, j0 + dj:j1 + 1 + dj, i0 + di:i1 + 1 + di] += real
                    n[k0 + dk:k1 + 1 + dk, j0 + dj:j1 + 1 + dj, i0 + di:i1 + 1 + di] += 1
        want = np.divide(s, n, out=np.zeros(shape), where=n > 0)
        assert out.shape == shape, out.shape
        assert np.allclose(out, want, rtol=1e-6, atol=1e-6), np.abs(out - want).max()
    assert list(rng) == [i0, j0, k0, i1 + 1, j1 + 1, k1 + 1, np.prod(shape)], rng


def check_curvilinear(d):
    lo_i, hi_j = 1, 3
    for c in range(3):
        a = np.load(f"{d}/curv_in{c}.npy")
        real = a[:, :hi_j + 1, lo_i:]
        assert np.load(f"{d}/curv_extents.npy")[c] == real.min()
        assert np.load(f"{d}/curv_extents_max.npy")[c] == real.max()
        x = (a[:, :, :-1] + a[:, :, 1:]) * np.float32(0.5)
        want = (x[:-1] + x[1:]) * np.float32(0.5)
        out = np.load(f"{d}/curv_out{c}.npy")
        assert out.shape == want.shape, out.shape
        assert np.allclose(out, want, rtol=1e-6, atol=1e-6), np.abs(out - want).max()
    # Only the centred axes (x and z) lose a node of their real range.
    assert list(np.load(f"{d}/curv_out_index.npy")) == [1, 0, 0, 4, 3, 2, 75]


def check_range(d):
    a = np.load(f"{d}/range_in.npy")
    box = np.load(f"{d}/range_box.npy")
    real = a[box[2]:box[5] + 1, box[1]:box[4] + 1, box[0]:box[3] + 1]
    got = np.load(f"{d}/range_out.npy")
    assert got[0] == real.min() and got[1] == real.max(), (got, real.min(), real.max())


def check_pad_and_subarrays(d):
    a = np.load(f"{d}/pad_in.npy")
    assert np.array_equal(np.load(f"{d}/pad_out.npy"), np.pad(a, 1, mode="edge"))
    p = np.load(f"{d}/sub_params.npy")
    lo, hi, st = p[:3], p[3:6], p[6:9]
    first = a[lo[2]:hi[2] + 1:st[2], lo[1]:hi[1] + 1:st[1], lo[0]:hi[0] + 1:st[0]]
    assert np.array_equal(np.load(f"{d}/sub_first.npy"), first)
    b = a.reshape(-1).reshape(5, 4, 3)  # b[i, j, k], last index fastest
    last = b[lo[0]:hi[0] + 1:st[0], lo[1]:hi[1] + 1:st[1], lo[2]:hi[2] + 1:st[2]]
    assert np.array_equal(np.load(f"{d}/sub_last.npy"), last.transpose(2, 1, 0))


def main():
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([TOOL, d], check=True)
        checks = [check_node_to_zone, check_zone_to_node, check_curvilinear, check_range,
                  check_pad_and_subarrays]
        for check in checks:
            check(d)
            print(f"{check.__name__}: ok")
    print(f"{len(checks)} passed, 0 failed")


if __name__ == "__main__":
    main()

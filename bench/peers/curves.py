#!/usr/bin/python3
"""numpy peer of bench_curves: the same curve of N points, then one step
timed over a few runs: "fft" (resampling onto N' = the nearest power of two
even positions with np.interp, the real transform, and the spectrum from
-N'/2 to N'/2), "smooth5" or "smo101" (window sums of the trapezoid areas
and of y through cumulative sums, the trapezoidal mean, the plain mean where
the area is zero, the window x).  Prints the seconds of one run on its last
line.

The runs are warm: one untimed run first, and the C library's allocator
keeps every freed block in its heap (no block of its own mapping, no
trimming), so that each run's arrays take the memory the run before
touched, as the benchmark's own side reuses its work arrays."""
import ctypes
import sys

from peer_timing import timed

M_TRIM_THRESHOLD, M_MMAP_MAX = -1, -4
_libc = ctypes.CDLL("libc.so.6")
if not (_libc.mallopt(M_MMAP_MAX, 0) and _libc.mallopt(M_TRIM_THRESHOLD, 1 << 30)):
    sys.exit("mallopt refused")

import numpy as np  # noqa: E402

what, n = sys.argv[1], int(sys.argv[2])
i = np.arange(n, dtype=np.float64)
x = i + 0.3 * np.sin(i)
y = np.sin(0.001 * i) + 0.1 * np.cos(0.37 * i)


def fft():
    m = 1 << int(round(np.log2(n)))
    pos = np.linspace(x[0], x[-1], m)
    s = np.interp(pos, x, y)
    # The input is real: numpy's real transform, its negative frequencies
    # the conjugates of the positive ones.
    z = np.fft.rfft(s) / (m // 2)
    return np.concatenate([np.conj(z[:0:-1]), z])


def smooth(w):
    t = np.diff(x) * (y[1:] + y[:-1])
    area = np.concatenate([[0.0], np.cumsum(t)])
    ysum = np.concatenate([[0.0], np.cumsum(y)])
    s = area[w - 1:] - area[:n - w + 1]
    width = x[w - 1:] - x[:n - w + 1]
    mean = (ysum[w:] - ysum[:n - w + 1]) / w
    v = np.where(s != 0, s / (2 * width), mean)
    return (x[:n - w + 1] + x[w - 1:]) / 2, v


step = {"fft": fft, "smooth5": lambda: smooth(5), "smo101": lambda: smooth(101)}[what]
print(timed(step, 5))

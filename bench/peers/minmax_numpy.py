"""Peer of the definitions-with-minmax benchmark, a whole process like the
engine's run: the interpreter starts, numpy loads, the N^3 float field of
a raw file is read once, and for k from 1 to COUNT the field times k is
computed and its smallest and largest values are found with their first
places, each printed as a line.  REPORT receives the bytes the process
read (rchar) and its peak resident bytes.

usage: minmax_numpy.py FIELD.raw N REPORT COUNT
"""
import sys

import numpy as np

from peer_timing import proc_value


def main():
    path, n, report, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    field = np.fromfile(path, dtype=np.float32, count=n * n * n)
    for k in range(1, count + 1):
        values = field * np.float32(k)
        lo, hi = int(np.argmin(values)), int(np.argmax(values))
        print('d%d -- Min = %g (node %d)   Max = %g (node %d)' % (k, values[lo], lo, values[hi], hi))
        del values
    with open(report, 'w') as f:
        f.write('read_bytes %d\npeak_bytes %d\n'
                % (proc_value('/proc/self/io', 'rchar'), proc_value('/proc/self/status', 'VmHWM') * 1024))


if __name__ == '__main__':
    main()

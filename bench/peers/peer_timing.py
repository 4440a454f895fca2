"""Timing of a peer's kernel, shared by the peer scripts: one untimed run,
then the mean seconds of REPEATS runs, or, when the benchmark runs the
script as a server (KVX_PEER_SERVE set, bench/peer.h), one timed run for
each line the benchmark sends, each answered with "kvx-peer-run SECONDS",
so that the benchmark can take the peer's runs and ours in turn with the
script's input loaded once.  What a run returns is let go after its time
is taken."""
import os
import sys
import time


def once(run):
    """Seconds of one run."""
    t0 = time.perf_counter()
    result = run()
    seconds = time.perf_counter() - t0
    del result
    return seconds


def timed(run, repeats):
    """Mean seconds of one run over repeats runs after a warm-up run; as a
    server, the median seconds of the runs asked for."""
    run()
    if os.environ.get('KVX_PEER_SERVE'):
        return serve(run)
    return sum(once(run) for _ in range(repeats)) / repeats


def serve(run):
    """Answers each request line with the seconds of one run, until the
    benchmark closes the script's input; returns the median of them."""
    sys.stdout.write('kvx-peer-ready\n')
    sys.stdout.flush()
    times = []
    while sys.stdin.readline():
        times.append(once(run))
        sys.stdout.write('kvx-peer-run %.9g\n' % times[-1])
        sys.stdout.flush()
    if not times:
        times.append(once(run))
    return sorted(times)[len(times) // 2]


def proc_value(path, name):
    """The number after "name:" in a /proc file of this process
    (/proc/self/status, /proc/self/io), -1 without it."""
    with open(path) as f:
        for line in f:
            key, _, value = line.partition(':')
            if key == name:
                return int(value.split()[0])
    return -1

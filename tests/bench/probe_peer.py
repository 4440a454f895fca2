"""A peer script for the harness's tests: loads nothing, counts its runs.

Usage: probe_peer.py MODE; MODE "serve" (runs as its caller asks), "fail"
(fails before its first run), "fail-run" (fails in its third run) or
"once" (the seconds of a run, timed by the script; it fails when asked to
serve)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'bench', 'peers'))
from peer_timing import timed  # noqa: E402

mode = sys.argv[1]
runs = 0


def run():
    global runs
    runs += 1
    if mode == 'fail-run' and runs == 3:
        raise RuntimeError('the third run broke')
    sum(range(1000))


print('loaded')
if mode == 'fail':
    sys.exit('no input here')
if mode == 'once' and os.environ.get('KVX_PEER_SERVE'):
    sys.exit('asked to serve')
seconds = timed(run, 2)
print('runs', runs)
print(seconds)

#!/usr/bin/python3
"""movie_generate leaves the log of the session that asked for the movie.

The batch engine that makes the images works in a directory of its own, so
its log cannot replace "%korvex.log" of the directory the movie is made in;
the images still land in that directory under the movie's name, and the
script leaves no working directory behind.
"""
import os
import subprocess
import tempfile

from kept_settings import kept_settings
from tally import check, finish

KORVEXX = os.environ["KORVEXX"]
SOURCE = os.environ["KVX_SOURCE_DIR"]
BINARY = os.environ["KVX_BINARY_DIR"]
SCRIPT = os.path.join(SOURCE, "bin", "movie_generate")
QUAD = os.path.join(BINARY, "samples", "quad.brek")



SESSION_LOG = "# %korvex.log\n# the session's own record\necho \"drawn\"\n"

with tempfile.TemporaryDirectory() as d:
    with open(os.path.join(d, "%korvex.log"), "w") as f:
        f.write(SESSION_LOG)
    # Two frames of the same file: the command file steps once.
    with open(os.path.join(d, "film.korvexx.params"), "w") as f:
        f.write(f'winset 1;open "{QUAD}";cd "/";\naddframe "{QUAD}"\npc var=rect2d_lin\nplot pc\nnextframe\nquit\n')
    env = {"PATH": "/usr/bin:/bin", "HOME": d, "VEZODURIVA": BINARY}
    env.update(kept_settings())
    r = subprocess.run([SCRIPT, "film", "tiff", "120", "120", KORVEXX], cwd=d, env=env, capture_output=True,
                       text=True, timeout=300)
    check(r.returncode == 0, f"the script succeeds ({r.stderr})")
    with open(os.path.join(d, "%korvex.log")) as f:
        check(f.read() == SESSION_LOG, "the session's log is left as it was")
    for frame in ("film0000.tif", "film0001.tif"):
        path = os.path.join(d, frame)
        ok = os.path.exists(path) and subprocess.run(["tiffinfo", path], capture_output=True).returncode == 0
        check(ok, f"{frame} is written where the movie is made")
    left = sorted(n for n in os.listdir(d) if n.startswith("."))
    check(left == [], f"no working directory or script is left ({left})")

finish()

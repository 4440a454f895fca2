#!/usr/bin/python3
"""The window's "DB:" line of a file whose name is not ASCII, as the engine
draws it: the name "ünïcødé.brek" (UTF-8) keeps every letter in its place,
those of "unicode.brek" with their marks added.

usage: check_db_line.py   (KORVEXX and KVX_BINARY_DIR from the environment)

Each name is a copy of the sample quad.brek; the engine saves a pseudocolor
picture of 2000 x 2000 pixels, read back with ImageMagick, and the band of
the picture that holds the DB line is compared.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

SIZE = 2000


def db_band(name):
    """The ink (pixels unlike the background) of the DB line's band."""
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(os.environ["KVX_BINARY_DIR"], "samples", "quad.brek"),
                    os.path.join(work.encode(), name))
        script = (b"open \"" + name + b"\"\npc var=rect2d_lin type=zone\nplot pc\n"
                  b"savewin filename=db type=ppm xres=%d yres=%d\nsavewin\n" % (SIZE, SIZE))
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "VEZODURIVA": work, "LC_ALL": "C.UTF-8"}
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("MESA_SHADER_CACHE")})
        r = subprocess.run([os.environ["KORVEXX"], "-nowin"], input=script, cwd=work, env=env,
                           capture_output=True, timeout=300)
        if r.returncode != 0 or r.stderr:
            raise SystemExit("korvexx: %d %s" % (r.returncode, r.stderr.decode(errors="replace")))
        rgb = subprocess.run(["convert", os.path.join(work, "db.ppm"), "-depth", "8", "rgb:-"],
                             check=True, stdout=subprocess.PIPE).stdout
    img = np.frombuffer(rgb, dtype=np.uint8).reshape(SIZE, SIZE, 3)
    # The line stands at 0.96 of the height, 0.0075 high, from 0.005 of
    # the width: the band from 0.025 to 0.045 of the height from the top.
    band = img[int(0.025 * SIZE):int(0.045 * SIZE), :SIZE // 2]
    return np.any(band != img[SIZE // 2, 5], axis=2)


def main():
    plain = db_band(b"unicode.brek")
    named = db_band("ünïcødé.brek".encode("utf-8"))
    failures = []
    if plain.sum() < 200:
        failures.append("the DB line of unicode.brek has %d pixels of ink" % plain.sum())
    # The letters of the plain name lie where the other's are (all but the
    # dot of its i, which loses it under the diaeresis).
    kept = (plain & named).sum() / max(plain.sum(), 1)
    print("kept %.3f of the plain ink; %d pixels of marks" % (kept, (named & ~plain).sum()))
    if kept < 0.95:
        failures.append("%.2f of the plain name's ink is in the other's" % kept)
    # The marks: ink the plain name does not have.
    extra = (named & ~plain).sum()
    if extra < 12:
        failures.append("the marks make %d pixels" % extra)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

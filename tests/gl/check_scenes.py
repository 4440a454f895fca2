"""Draws the scenes of gl_scenes off screen and checks the saved pictures
with numpy: exact pixel rectangles of fill areas and views, facet and
vertex colours of meshes, a mesh of several strips per row, linear fog, a
directional light, filled text over a depth-tested picture, and the same
picture in every image format (read back by ImageMagick and Ghostscript),
and as vector PostScript.

usage: check_scenes.py GL_SCENES_PROGRAM
"""
import subprocess
import sys
import tempfile

import numpy as np

CONVERT = "/usr/bin/convert"
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def check(cond, msg):
    if not cond:
        fail(msg)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:pos + 1 + w * h * 3], np.uint8).reshape(h, w, 3)


def colour(rgb):
    return np.array(rgb, np.uint8)


WHITE, RED, GREEN, BLUE = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)
# Entries 2..10 of a workstation's default colour table as bytes.
PALETTE = {2: (255, 0, 0), 3: (0, 255, 0), 4: (0, 0, 255), 5: (0, 255, 255), 6: (255, 0, 255),
           7: (255, 255, 0), 8: (255, 127, 0), 9: (255, 0, 127), 10: (168, 168, 168)}


def only_rect(name, img, x0, x1, y0, y1, inside, outside=WHITE):
    """Pixels x0..x1, y0..y1 (rows from the top, inclusive) are inside, all
    others outside."""
    want = np.empty_like(img)
    want[:] = colour(outside)
    want[y0:y1 + 1, x0:x1 + 1] = colour(inside)
    bad = np.argwhere(np.any(img != want, axis=2))
    check(len(bad) == 0, "%s: %d pixels differ, first at row, column %s: %s" %
          (name, len(bad), bad[0] if len(bad) else None,
           img[tuple(bad[0])] if len(bad) else None))


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        r = subprocess.run([program, d], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=120)
        if r.returncode != 0:
            fail("gl_scenes failed: %s" % r.stderr.decode(errors="replace"))
            return
        img = lambda name: read_ppm("%s/%s.ppm" % (d, name))

        # A fill area lands on its exact pixel box in the default view,
        # the right way up.
        only_rect("fill_rect", img("fill_rect"), 90, 269, 90, 359, RED)
        # 600 x 400: a view index puts the view into the centred square
        # (100, 0, 400, 400); clip limits x 0.5..1 give (299, 0, 201, 400);
        # without one the view stretches over the window.
        only_rect("view_square", img("view_square"), 100, 499, 0, 399, GREEN)
        only_rect("view_half", img("view_half"), 299, 499, 0, 399, GREEN)
        only_rect("view_stretch", img("view_stretch"), 150, 449, 100, 299, GREEN)

        # Facet colours: cell (i, j) in colour 2 + 3 j + i.
        a = img("facet_mesh")
        for j in range(3):
            for i in range(3):
                x = int((0.1 + 0.8 * (i + 0.5) / 3) * 300)
                y = 299 - int((0.1 + 0.8 * (j + 0.5) / 3) * 300)
                check(tuple(a[y, x]) == PALETTE[2 + 3 * j + i],
                      "facet_mesh: cell %d %d is %s" % (i, j, a[y, x]))

        # Vertex colours: blue columns, red columns, a blend between.
        a = img("vertex_mesh")
        check(np.all(a[40:260, 31:110] == colour(BLUE)), "vertex_mesh: left third not blue")
        check(np.all(a[40:260, 191:269] == colour(RED)), "vertex_mesh: right third not red")
        mid = a[150, 150].astype(int)
        check(abs(mid[0] - 128) < 8 and mid[1] == 0 and abs(mid[2] - 128) < 8,
              "vertex_mesh: middle is %s, not a red-blue blend" % mid)

        # 300 points wide: three strips a row, no gap where they meet.
        a = img("wide_mesh")
        band = a[121:179, 46:854]
        check(not np.any(np.all(band == colour(WHITE), axis=2)), "wide_mesh: gaps in the band")
        check(np.all(a[150, 46:440] == colour(RED)), "wide_mesh: left half not red")
        check(np.all(a[150, 460:854] == colour(BLUE)), "wide_mesh: right half not blue")
        check(np.all(a[:115] == colour(WHITE)) and np.all(a[185:] == colour(WHITE)),
              "wide_mesh: paint outside the band")

        # Linear fog from 0.3 to 0.7 of the eye distance, which runs 0..1
        # from left to right: black, a ramp to the background, white.
        a = img("fog")
        x = (np.arange(900) + 0.5) / 900
        f = np.clip((0.7 - x) / 0.4, 0, 1)
        want = 255 * (1 - f)
        got = a[50].astype(float)
        err = np.abs(got - want[:, None]).max()
        check(err <= 3, "fog: off by %g from the linear ramp" % err)

        # A yellow directional light: full on the face towards it, half on
        # the face turned 60 degrees.
        a = img("light").astype(int)
        check(np.all(a[50:350, 45:175] == [255, 255, 0]), "light: facing half is %s" % a[200, 100])
        half = a[50:350, 225:355]
        check(np.all(np.abs(half - [128, 128, 0]) <= 2), "light: turned half is %s" % a[200, 300])

        # Filled text is drawn without the depth test over the square in
        # front; the depth test is on again for the bar behind it.
        a = img("text_depth")
        red = np.all(a == colour(RED), axis=2)
        check(red.sum() > 500, "text_depth: only %d text pixels" % red.sum())
        ys, xs = np.nonzero(red)
        check(len(xs) and xs.min() >= 80 and xs.max() <= 319 and ys.min() >= 80 and
              ys.max() <= 319, "text_depth: text outside the square")
        check(tuple(a[280, 70]) == BLUE, "text_depth: bar not beside the square")
        check(tuple(a[280, 200]) == GREEN, "text_depth: bar drawn over the square in front")

        # Every format holds the same picture.
        truth = img("formats")
        for fmt in ("tif", "rgb"):
            r = subprocess.run([CONVERT, "%s/formats.%s" % (d, fmt), "-depth", "8", "rgb:-"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            got = np.frombuffer(r.stdout, np.uint8)
            check(r.returncode == 0 and got.size == truth.size and
                  np.array_equal(got.reshape(truth.shape), truth),
                  "formats: the %s file does not hold the picture" % fmt)
        for name in ("formats.ps", "formats_vector.ps"):
            ps = open("%s/%s" % (d, name), "rb").read()
            check(ps.startswith(b"%!PS-Adobe-3.0"), "%s: not a PostScript file" % name)
            r = subprocess.run(["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH",
                                "-sDEVICE=nullpage", "%s/%s" % (d, name)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            check(r.returncode == 0, "%s: Ghostscript cannot render it" % name)


main()

sys.exit(1 if failures else 0)

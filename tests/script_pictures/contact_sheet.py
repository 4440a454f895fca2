#!/usr/bin/python3
"""Every plot type on the sample database, in 2-D and 3-D where the type
has both, lit and unlit, drawn by one korvexx -nowin script and checked by
numbers: each plot draws something, its colours are those of its legend,
and no two labels of the picture meet.

usage: contact_sheet.py [SHEET.png]

With an argument the pictures are also put together into one contact
sheet (ImageMagick's montage) to look at.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_script_pictures import copy_samples, expect, Failure, run_script  # noqa: E402
from check_annotation import meets, PAGE_SIDE, PAGE_X, PAGE_Y, parse_texts  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scratch_arrays import scratch  # noqa: E402

VIEW3 = "rotx -30\nroty 35\n"
# The default lights, and in their place one white ambient light.
LIT = "lightsrc 1 on directional 1 1 1 -1.4 -1 -0.7\nlightsrc 2 on directional 1 1 1 1.4 1 0.7\n"
UNLIT = "lightsrc 1 on ambient 1 1 1\nlightsrc 2 off\n"

# name, window, statements before the subject, the subject, what takes the
# subject away again (None: the picture before the subject is the bare
# one), checks ("bar": colours of a colour bar legend, "mats": colours of
# a material legend), and the fewest pixels the subject must change.
CASES = [
    ("curve", 1, "", "span 0 6.283 64\nsin A\np\n", None, [], 200),
    ("bnd2", 1, "open quad.brek\n", "bnd var=mat2d\nplot bnd\n", "hide bnd", ["mats"], 200),
    ("smat2", 1, "open quad.brek\n", "smat var=mat2d\nplot smat\n", "hide smat", ["mats"], 5000),
    ("iso2", 1, "open quad.brek\n", "iso var=rect2d_dist nlevels=5\nplot iso\n", "hide iso", [], 200),
    ("pc2", 1, "open quad.brek\n", "pc var=rect2d_lin type=zone\nplot pc\n", "hide pc", ["bar"], 5000),
    ("pc2smooth", 1, "open quad.brek\n", "pc var=rect2d_dist type=zonesmooth\nplot pc\n", "hide pc", [], 5000),
    ("mesh2", 1, "open quad.brek\n", "mesh var=rect2d\nplot mesh\n", "hide mesh", [], 500),
    ("vec2", 1, "open quad.brek\n", "vec var=rect2d_rot\nplot vec\n", "hide vec", [], 100),
    ("stream2", 1, "open quad.brek\n", "stream var=rect2d_rot\nplot stream\n", "hide stream", [], 200),
    ("surf2", 1, "open quad.brek\n", "surf var=rect2d_dist\nplot surf\n", "hide surf", [], 5000),
    ("label2", 1, "open quad.brek\n", "label var=rect2d_lin\nplot label\n", "hide label", [], 500),
    # Topology plots have no name to hide them by: the mesh's outline
    # gives the window its axes.
    ("topol2", 1, "open quad.brek\nmesh var=rect2d err=1\nplot mesh\n", "topol var=rect2d_rot\nplot topol\n",
     None, [], 20),
    ("block2", 1, "open features.brek\n", "block var=mmesh\nplot block\n", "hide block", [], 5000),
    ("pick2", 1, "open quad.brek\npc var=rect2d_lin type=zone\nplot pc\n",
     "pick var=rect2d_lin\npickpt 1 0.5 0.5\npickpt 1 1.5 1.2\n", None, ["bar"], 10),
]
# The 3-D plots, each lit by the default lights and unlit.
CASES3 = [
    ("bnd3", "open ucd.brek\n", "bnd var=ucd3d_mat\nplot bnd\n", "hide bnd", ["mats"], 200),
    ("smat3", "open ucd.brek\n", "smat var=ucd3d_mat\nplot smat\n", "hide smat", ["mats"], 5000),
    ("iso3", "open quad.brek\n", "iso var=rect3d_dist nlevels=3\nplot iso\n", "hide iso", [], 5000),
    ("pc3", "open quad.brek\n", "pc var=rect3d_lin type=zone\nplot pc\n", "hide pc", ["bar"], 5000),
    ("pcucd3", "open ucd.brek\n", "pc var=ucd3d_lin type=zone\nplot pc\n", "hide pc", ["bar"], 5000),
    ("mesh3", "open ucd.brek\n", "mesh var=ucd3d\nplot mesh\n", "hide mesh", [], 500),
    ("vec3", "open quad.brek\n", "vec var=rect3d_rot\nplot vec\n", "hide vec", [], 200),
    ("stream3", "open quad.brek\n", "stream var=rect3d_rot\nplot stream\n", "hide stream", [], 200),
    # Ribbons are traced in ucd blocks only.
    ("ribbon3", "open ucd.brek\n", "ribbon var=ucd3d_rot density=20\nplot ribbon\n", "hide ribbon", [], 50),
    ("block3", "open multi.brek\n", "block var=mesh\nplot block\n", "hide block", [], 5000),
    ("label3", "open ucd.brek\n", "label var=ucd3d_lin\nplot label\n", "hide label", [], 200),
]
for name, base, subject, bare, checks, least in CASES3:
    for lit in (True, False):
        light, drawn = LIT if lit else UNLIT, subject
        # Unlit pseudocolor is its lit=off; the others are lit by the
        # ambient light alone.  The colours of lit faces are no legend's.
        if name.startswith("pc"):
            light = LIT
            drawn = subject.replace("\nplot", " lit=%s\nplot" % ("on" if lit else "off"))
        CASES.append((name + ("lit" if lit else ""), 1, base + light, drawn + VIEW3, bare,
                      [] if lit and "bar" in checks else checks, least))

# Line-outs: a reference line in window 1 and its distance curve, a
# distance line and a rectangle line-out, shown in window 2 (made for
# them, after the others: a display file holds the pictures of every
# window, the last one last).
CASES += [
    ("refl2", 1, "open quad.brek\npc var=rect2d_lin type=zone\nplot pc\nref var=rect2d_lin\n"
     "dist outwin=2\n", "refl x1=0.2 y1=0.2 x2=1.8 y2=1.6\nplot refl\n", None, ["bar"], 50),
    ("ref", 2, "", "", "", [], 0),
    ("dist", 2, "winset 1\nnewplot\nopen quad.brek\npc var=rect2d_lin type=zone\nplot pc\ndist var=rect2d_lin outwin=2\n"
     "winset 2\nnewplot\n", "winset 1\ndistline 1 0.2 1.8 1.8 0.2\nwinset 2\n", None, [], 200),
    ("rect", 2, "winset 1\nnewplot\nopen quad.brek\npc var=rect2d_lin type=zone\nplot pc\nrect var=rect2d_lin outwin=2\n"
     "winset 2\nnewplot\n", "winset 1\nrectline 1 0.3 0.3 1.5 1.5\nwinset 2\n", None, [], 200),
]

# Pictures whose texts may meet: labels of 3-D label plots are not culled
# (they overlap where the view lines them up), and the axis labels of a
# 3-D box seen from the side reach the colour bar legend.
LABELS_MAY_MEET = ("label3", "pc3", "pcucd3")


def script():
    """The statements: window 2 made first (the line-outs' output window);
    per case a display file of its own, the subject saved as NAME.ppm and
    the picture without it as NAME_bare.ppm."""
    s = ""
    for name, window, base, subject, bare, _, _ in CASES:
        if name == "ref":
            continue
        if name == "refl2":
            s += "winnew\n"
        s += "winset %d\nnewplot\nreset view\n" % window + base
        s += "foutput type=ps rootname=%s\n" % name if bare is not None else ""
        if bare is None:
            s += "savewin filename=%s_bare type=ppm\nsavewin\nfoutput type=ps rootname=%s\n" % (name, name)
        s += subject + "winset %d\nsavewin filename=%s type=ppm\nsavewin\n" % (window, name)
        # Starting the next display file closes this one with the picture.
        s += "foutput type=ps rootname=%s_end\n" % name
        if bare:
            s += bare + "\nsavewin filename=%s_bare type=ppm\nsavewin\n" % name
        if name == "refl2":
            # The reference line's distance curve went to window 2.
            s += "winset 2\nfoutput type=ps rootname=ref\nsavewin filename=ref type=ppm\nsavewin\n"
            s += "foutput type=ps rootname=ref_end\nwinset 1\n"
    return s


def page_count(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line.startswith(b"%%Page:"))


def last_page_texts(paths):
    """The strings shown on the last page of each PostScript file, by one
    Ghostscript run over all of them: per file a list of (text, x0, y0,
    x1, y1) in points, y from the top, each box from its baseline up by
    the font size."""
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                        "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dTextFormat=0",
                        "-sOutputFile=" + os.path.join(out, "%d.txt")] + paths,
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        texts, page = [], 0
        for path in paths:
            page += page_count(path)
            with open(os.path.join(out, "%d.txt" % page), encoding="utf-8") as f:
                texts.append([t for t in parse_texts(f.read()) if t[0].strip()])
        return texts


def read_pictures(paths, batch=10):
    """The pictures read back by netpbm's reader, ten stacked top to bottom
    by one pnmcat and a few runs at a time: {path: array of rows,
    columns, RGB}."""
    def size(path):
        with open(path, "rb") as f:
            head = re.match(rb"P6\s+(\d+)\s+(\d+)\s", f.read(64))
        expect(head is not None, "%s is no PPM picture" % path)
        return int(head.group(1)), int(head.group(2))

    def run(some):
        sizes = [size(p) for p in some]
        width = sizes[0][0]
        expect(all(w == width for w, _ in sizes), "pictures of different widths: %s" % sizes)
        # Into a file: netpbm writes a row at a time, a pipe would take
        # tens of thousands of turns.
        with tempfile.TemporaryFile() as out:
            subprocess.run(["pnmcat", "-tb"] + some, check=True, stdout=out, stderr=subprocess.PIPE)
            out.seek(0)
            data = out.read()
        head = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data[:64])
        expect(head is not None and int(head.group(1)) == width and
               int(head.group(2)) == sum(h for _, h in sizes), "netpbm gave no pictures for %s" % some)
        rows = np.frombuffer(data, np.uint8, width * int(head.group(2)) * 3, head.end())
        rows = rows.reshape(-1, width, 3)
        out, top = [], 0
        for _, h in sizes:
            out.append(rows[top:top + h])
            top += h
        return out
    groups = [paths[i:i + batch] for i in range(0, len(paths), batch)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        pictures = sum(pool.map(run, groups), [])
    return dict(zip(paths, pictures))


def unique_colours(pixels):
    """The distinct colours of an array of RGB pixels (n by 3)."""
    packed = (pixels[:, 0].astype(np.int32) << 16) | (pixels[:, 1].astype(np.int32) << 8) | pixels[:, 2]
    u = np.unique(packed)
    return np.stack([u >> 16, (u >> 8) & 255, u & 255], axis=1)


def text_mask(texts, shape, margin=2):
    """The pixels of a picture that the page's texts cover."""
    h, w = shape[:2]
    mask = np.zeros((h, w), bool)
    for t in texts:
        x0, y0 = (t[1] - PAGE_X) * w / PAGE_SIDE - margin, (t[2] - PAGE_Y) * h / PAGE_SIDE - margin
        x1, y1 = (t[3] - PAGE_X) * w / PAGE_SIDE + margin, (t[4] - PAGE_Y) * h / PAGE_SIDE + margin
        mask[max(int(y0), 0):max(int(y1) + 1, 0), max(int(x0), 0):max(int(x1) + 1, 0)] = True
    return mask


def channel_max(img):
    """The largest of each pixel's three channels (as img.max(axis=2),
    several times faster on a whole picture)."""
    return np.maximum(np.maximum(img[..., 0], img[..., 1]), img[..., 2])


def changed_pixels(img, plain):
    """The pixels where some channel of img and plain differs by more than
    40 (a new array; the steps in kept ones)."""
    spread = scratch("spread", img.shape)
    np.subtract(np.maximum(img, plain, out=spread), np.minimum(img, plain, out=scratch("low", img.shape)),
                out=spread)
    return channel_max(spread) > 40


def colourful(img):
    return channel_max(img) - np.minimum(np.minimum(img[..., 0], img[..., 1]), img[..., 2]) > 60


def bar_colours(img):
    """The colours of a colour bar legend at the window's left edge."""
    h, w = img.shape[:2]
    region = img[int(0.08 * h):int(0.36 * h), int(0.012 * w):int(0.033 * w)].reshape(-1, 3)
    return unique_colours(region[colourful(region[None])[0]])


def check_bar(img, where):
    """Every colourful pixel right of the legend's bar has a colour of the
    bar."""
    table = bar_colours(img).astype(float)
    expect(len(table) > 50, "%s: no colour bar (%d colours)" % (where, len(table)))
    h, w = img.shape[:2]
    plot = colourful(img)
    plot[:, :int(0.05 * w)] = False
    pixels = img[plot].astype(float)
    expect(len(pixels) > 0, "%s: nothing colourful drawn" % where)
    # The nearest colour of the bar, for at most 20000 pixels.
    pick = pixels[np.linspace(0, len(pixels) - 1, min(len(pixels), 20000)).astype(int)]
    picked = unique_colours(pick.astype(np.int16)).astype(float)
    far = np.concatenate([np.abs(part[:, None, :] - table[None, :, :]).max(axis=2).min(axis=1)
                          for part in np.array_split(picked, max(1, len(picked) // 500))])
    expect(far.max() <= 16, "%s: a drawn colour is %d away from every colour of the legend's bar"
           % (where, far.max()))


def check_mats(img, drawn, texts, where):
    """Every colourful pixel drawn is a shade (the same hue, lighter or
    darker) of a colour the material legend's numbers are written in."""
    head = [t for t in texts if t[0].startswith("mats:")]
    expect(head, "%s: no material legend" % where)
    # The numbers follow on the same line.
    legend = [t for t in texts if abs(t[4] - head[0][4]) < 1 and t[1] >= head[0][1]]
    inked = text_mask(legend, img.shape, margin=1) & colourful(img)
    names = unique_colours(img[inked]).astype(float)
    expect(len(names) >= 2, "%s: material numbers in %d colours" % (where, len(names)))
    plot = drawn & colourful(img) & ~text_mask(texts, img.shape)
    pixels = unique_colours(img[plot]).astype(float)
    expect(len(pixels) > 0, "%s: no material drawn" % where)
    unit = names / np.linalg.norm(names, axis=1)[:, None]
    cos = (pixels @ unit.T).max(axis=1) / np.linalg.norm(pixels, axis=1)
    for p, c in zip(pixels, cos):
        expect(c > 0.98, "%s: drawn colour %s is no shade of a material colour %s" % (where, p, names.tolist()))


def check_case(case, img, plain, texts):
    """The problems of one case: img its picture, plain the picture
    without its subject (or None), texts those of its display file."""
    name, window, base, subject, bare, checks, least = case
    problems = []
    if not name.startswith(LABELS_MAY_MEET):
        for i, a in enumerate(texts):
            for b in texts[:i]:
                if meets(a, b):
                    problems.append("labels %r and %r meet" % (a[0], b[0]))
    drawn = np.ones(img.shape[:2], bool)
    if plain is not None:
        drawn = changed_pixels(img, plain)
        # Labels and picks draw texts; the others' texts are their
        # legends.
        if not name.startswith(("label", "pick")):
            drawn &= ~text_mask(texts, img.shape)
        changed = drawn.sum()
        if changed < least:
            problems.append("the plot changes %d pixels" % changed)
    try:
        if "bar" in checks:
            check_bar(img, name)
        if "mats" in checks:
            check_mats(img, drawn, texts, name)
    except Failure as e:
        problems.append(str(e))
    return problems


def main(argv):
    with tempfile.TemporaryDirectory() as tmp:
        copy_samples(tmp, "quad.brek", "ucd.brek", "multi.brek", "multi_blk0.brek", "multi_blk1.brek",
                     "features.brek")
        names = [c[0] for c in CASES]
        try:
            run_script(tmp, script(), timeout=600)
            texts = last_page_texts([os.path.join(tmp, n + "0000.ps") for n in names])
            paths = [os.path.join(tmp, n + s + ".ppm") for n in names for s in ("", "_bare")]
            pictures = read_pictures([p for p in paths if os.path.exists(p)])
            pictures = [pictures.get(p) for p in paths]
            problems = []
            for i, case in enumerate(CASES):
                problems += ["%s: %s" % (case[0], p)
                             for p in check_case(case, pictures[2 * i], pictures[2 * i + 1], texts[i])]
            expect(not problems, "%d problems:\n%s" % (len(problems), "\n".join(problems)))
        except Failure as e:
            print("FAIL contact sheet: %s" % e)
            return 1
        finally:
            if len(argv) > 1:
                subprocess.run(["montage", "-label", "%t"] + [os.path.join(tmp, n + ".ppm") for n in names] +
                               ["-tile", "8x", "-geometry", "300x300+2+2", argv[1]], check=False)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""Checks the images written by image_samples with outside readers:
libtiff's tiffinfo and tiffdump, ImageMagick, netpbm and Ghostscript, and a
strict reading of every TIFF strip's LZW codes.

usage: check_images.py IMAGE_SAMPLES_PROGRAM
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

CONVERT = "/usr/bin/convert"  # ImageMagick itself, not a wrapper on PATH
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **kw)


# What the outside readers made of several files at once, by one run each
# (read_all): a file's entry is taken, and a reader is run on that file
# alone, only when the run over all of them gave each file what it should.
decoded = {}
identified = {}
pages = {}
told = {}  # (tool, path): what tiffinfo, tiffdump or pnmfile said of the file


def sections(text, heads):
    """TEXT cut at each of the HEADS, which start lines in this order: the
    text after each head up to the next; None when one is missing."""
    at = []
    for head in heads:
        k = text.find(head, at[-1] if at else 0)
        if k < 0 or (k > 0 and text[k - 1] != "\n"):
            return None
        at.append(k)
    return [text[k + len(head):end] for k, head, end in zip(at, heads, at[1:] + [len(text)])]


def tell_all(tool, paths, head):
    """TOOL run once over PATHS, what it said of each kept by its head."""
    if not paths:
        return
    r = run([tool] + paths)
    if r.returncode != 0 or r.stderr:
        return
    parts = sections(r.stdout.decode(), [head % p for p in paths])
    if parts is not None:
        told.update(((tool, p), part) for p, part in zip(paths, parts))


def read_all(manifest):
    """Runs ImageMagick once per format over every sample of that format,
    once more to identify the SGI files, and Ghostscript once over every
    PostScript file.  A run that fails, or gives any file other than its
    truth, leaves its files to be read one at a time, where the failure is
    told file by file."""
    by_format = {}
    for name, w, h, formats in manifest:
        for fmt in formats:
            by_format.setdefault(fmt, []).append((name, w, h))
    for fmt, prefix in (("tif", ""), ("ppm", ""), ("rgb", "sgi:")):
        files = by_format.get(fmt, [])
        if not files:
            continue
        paths = [prefix + name + "." + fmt for name, _, _ in files]
        truths = [open(name + ".truth", "rb").read() for name, _, _ in files]
        r = run([CONVERT] + paths + ["-depth", "8", "rgb:-"])
        if r.returncode == 0 and r.stdout == b"".join(truths):
            decoded.update(zip(paths, truths))
        if fmt == "rgb":
            r = run([CONVERT] + paths + ["-format", "%w %h %C\n", "info:"])
            lines = r.stdout.decode().splitlines()
            if r.returncode == 0 and lines == ["%d %d RLE" % (w, h) for _, w, h in files]:
                identified.update(zip(paths, lines))
    tifs = [name + ".tif" for name, _, _ in by_format.get("tif", [])]
    tell_all("tiffinfo", tifs, "File %s:\n")
    tell_all("tiffdump", tifs, "%s:\n")
    tell_all("pnmfile", [name + ".ppm" for name, _, _ in by_format.get("ppm", [])], "%s:")
    files = [name + ".ps" for name, _, _ in by_format.get("ps", [])]
    if files:
        with tempfile.TemporaryDirectory() as tmp:
            r = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                     "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-sOutputFile=" + os.path.join(tmp, "%03d.ppm")] + files)
            made = sorted(os.listdir(tmp))
            # Each file is one page: the Nth page drawn is the Nth file's.
            if r.returncode == 0 and not r.stdout.strip() and not r.stderr.strip() and len(made) == len(files):
                for path, page in zip(files, made):
                    pages[path] = page_of(open(os.path.join(tmp, page), "rb").read())


def decoded_rgb(path, fmt_prefix=""):
    if fmt_prefix + path in decoded:
        return decoded[fmt_prefix + path]
    r = run([CONVERT, fmt_prefix + path, "-depth", "8", "rgb:-"])
    if r.returncode != 0:
        fail("%s: ImageMagick cannot read it: %s" % (path, r.stderr.decode(errors="replace")))
        return None
    return r.stdout


def compare(name, what, got, truth):
    if got is None:
        return
    if got != truth:
        diff = next((i for i in range(min(len(got), len(truth))) if got[i] != truth[i]), None)
        fail("%s %s: %d bytes, expected %d; first difference at byte %s" %
             (name, what, len(got), len(truth), diff))


# --- TIFF -----------------------------------------------------------------

def tiff_fields(data):
    assert data[:4] == b"MM\x00\x2a"
    ifd = struct.unpack(">I", data[4:8])[0]
    n = struct.unpack(">H", data[ifd:ifd + 2])[0]
    fields = {}
    for i in range(n):
        tag, typ, count, value = struct.unpack(">HHII", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if typ == 3 and count == 1:
            value >>= 16
        fields[tag] = (typ, count, value)
    return ifd, fields


def lzw_decode(strip):
    """Decodes a TIFF LZW strip as a strict decoder would: the code width
    grows one code early, the stream must start with a clear code, end with
    the end code and be padded with zero bits."""
    bits = "".join(format(b, "08b") for b in strip)
    pos, width, table, prev, out = 0, 9, None, None, bytearray()
    while True:
        if pos + width > len(bits):
            raise ValueError("no end code")
        code = int(bits[pos:pos + width], 2)
        pos += width
        if table is None and code != 256:
            raise ValueError("does not start with a clear code")
        if code == 256:
            table = [bytes([i]) for i in range(256)] + [b"", b""]
            width, prev = 9, None
            continue
        if code == 257:
            break
        if prev is None:
            if code > 255:
                raise ValueError("first code after clear is %d" % code)
            entry = table[code]
        else:
            if code < len(table):
                entry = table[code]
            elif code == len(table):
                entry = prev + prev[:1]
            else:
                raise ValueError("code %d beyond table of %d" % (code, len(table)))
            table.append(prev + entry[:1])
            if len(table) >= (1 << width) - 1 and width < 12:
                width += 1
        out += entry
        prev = entry
    rest = bits[pos:]
    if len(rest) >= 8 or "1" in rest:
        raise ValueError("%d bits after the end code" % len(rest))
    return bytes(out)


def check_tiff(name, w, h, truth):
    path = name + ".tif"
    data = open(path, "rb").read()
    ifd, f = tiff_fields(data)
    mapped = f[262][2] == 3
    n = f[279][2]
    if ifd != 64 * ((64 + n) // 64 + 2):
        fail("%s: directory at %d after a strip of %d bytes" % (path, ifd, n))

    if ("tiffinfo", path) in told:
        text = told["tiffinfo", path]
    else:
        info = run(["tiffinfo", path])
        text = info.stdout.decode()
        if info.returncode != 0 or info.stderr:
            fail("%s: tiffinfo: %s" % (path, info.stderr.decode()))
    wanted = ["Image Width: %d Image Length: %d" % (w, h),
              "Resolution: 1200, 1200 pixels/inch", "Bits/Sample: 8",
              "Compression Scheme: LZW", "Rows/Strip: %d" % h,
              "Planar Configuration: single image plane",
              "Orientation: row 0 top, col 0 lhs",
              "Samples/Pixel: %d" % (1 if mapped else 3)]
    wanted += (["Photometric Interpretation: palette color", "Color Map: (present)"] if mapped
               else ["Photometric Interpretation: RGB color",
                     "Predictor: horizontal differencing 2 (0x2)"])
    for line in wanted:
        if line not in text:
            fail("%s: tiffinfo does not list %r:\n%s" % (path, line, text))

    dump = told["tiffdump", path] if ("tiffdump", path) in told else run(["tiffdump", path]).stdout.decode()
    if "Magic: 0x4d4d <big-endian> Version: 0x2a" not in dump:
        fail("%s: tiffdump header:\n%s" % (path, dump))
    if "Directory 0: offset %d (0x%x) next 0 (0)" % (ifd, ifd) not in dump:
        fail("%s: tiffdump directory offset %d:\n%s" % (path, ifd, dump))
    tags = [int(m) for m in re.findall(r"^\S.*?\((\d+)\) (?:SHORT|LONG|RATIONAL)", dump, re.M)]
    expected_tags = [256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296,
                     320 if mapped else 317]
    if tags != expected_tags:
        fail("%s: tiffdump lists tags %s" % (path, tags))

    compare(name, "tif by ImageMagick", decoded_rgb(path), truth)

    try:
        raw = lzw_decode(data[64:64 + n])
    except ValueError as e:
        fail("%s: LZW strip: %s" % (path, e))
        return
    if mapped:
        cmap_at = f[320][2]
        cmap = struct.unpack(">768H", data[cmap_at:cmap_at + 1536])
        pixels = bytearray()
        for i in raw:
            pixels += bytes([cmap[i] >> 8, cmap[256 + i] >> 8, cmap[512 + i] >> 8])
    else:
        pixels = bytearray(raw)
        for row in range(h):
            base = row * w * 3
            for i in range(base + 3, base + w * 3):
                pixels[i] = (pixels[i] + pixels[i - 3]) & 255
    compare(name, "tif strip decoded strictly", bytes(pixels), truth)


# --- PPM and SGI RGB --------------------------------------------------------

def check_ppm(name, w, h, truth):
    path = name + ".ppm"
    if ("pnmfile", path) in told:
        said, ok = told["pnmfile", path], True
    else:
        r = run(["pnmfile", path])
        said, ok = r.stdout.decode() + r.stderr.decode(), r.returncode == 0
    if not ok or "PPM raw, %d by %d  maxval 255" % (w, h) not in said:
        fail("%s: pnmfile says %r" % (path, said))
    compare(name, "ppm by ImageMagick", decoded_rgb(path), truth)


def check_rgb(name, w, h, truth):
    path = name + ".rgb"
    if "sgi:" + path in identified:
        said = identified["sgi:" + path].split()
    else:
        r = run([CONVERT, "sgi:" + path, "-format", "%w %h %C", "info:"])
        said = r.stdout.decode().split()
    if said != [str(w), str(h), "RLE"]:
        fail("%s: ImageMagick identifies %r %r" % (path, r.stdout, r.stderr))
    compare(name, "rgb by ImageMagick", decoded_rgb(path, "sgi:"), truth)


# --- PostScript -------------------------------------------------------------

def page_of(data):
    m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s", data)
    return int(m.group(1)), int(m.group(2)), data[m.end():]


def render(path):
    """The page at 72 dpi as rows of (r, g, b), top row first."""
    if path in pages:
        return pages[path]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "page.ppm")
        r = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                 "-sPAPERSIZE=letter", "-dFIXEDMEDIA",
                 "-sOutputFile=" + out, path])
        if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
            fail("%s: Ghostscript: %s %s" % (path, r.stdout.decode(errors="replace"),
                                              r.stderr.decode(errors="replace")))
            return None
        return page_of(open(out, "rb").read())


def picture_box(page):
    pw, ph, px = page
    xs, ys = [], []
    for y in range(ph):
        row = px[y * pw * 3:(y + 1) * pw * 3]
        if row.count(255) == len(row):
            continue
        cols = [x for x in range(pw) if row[3 * x:3 * x + 3] != b"\xff\xff\xff"]
        ys.append(y)
        xs += [cols[0], cols[-1]]
    return (min(xs), min(ys), max(xs), max(ys)) if ys else None


def check_ps(name, w, h, truth):
    path = name + ".ps"
    page = render(path)
    if page is None:
        return
    pw, ph, px = page
    if (pw, ph) != (612, 792):
        fail("%s: page is %dx%d points" % (path, pw, ph))
        return
    # The picture keeps its aspect, centred in the 576-point square whose
    # lower left corner is at (18, 108).
    sx, sy = (576.0, 576.0 * h / w) if w >= h else (576.0 * w / h, 576.0)
    left, top = 18 + (576 - sx) / 2, 792 - 108 - (576 - sy) / 2 - sy
    # Each pixel's centre shows its colour.
    bad = 0
    for j in range(h):
        for i in range(w):
            x, y = int(left + (i + 0.5) * sx / w), int(top + (j + 0.5) * sy / h)
            got = px[(y * pw + x) * 3:(y * pw + x) * 3 + 3]
            want = truth[(j * w + i) * 3:(j * w + i) * 3 + 3]
            if any(abs(a - b) > 1 for a, b in zip(got, want)):
                bad += 1
    if bad:
        fail("%s: %d of %d pixels show the wrong colour" % (path, bad, w * h))
    if name in ("wide", "tall"):
        box = picture_box(page)
        want = (round(left), round(top), round(left + sx) - 1, round(top + sy) - 1)
        if box is None or any(abs(a - b) > 1 for a, b in zip(box, want)):
            fail("%s: picture covers %s, expected %s" % (path, box, want))
    if name == "banner":
        # Text just above the square (baseline 9.5 inches) and just below
        # the picture (baseline 1.25 inches).
        def dark_rows(y0, y1):
            return sum(1 for y in range(y0, y1)
                       if any(v < 128 for v in px[y * pw * 3:(y + 1) * pw * 3]))
        if dark_rows(60, 108) < 5 or dark_rows(690, 720) < 5:
            fail("%s: banner text missing" % path)


def main():
    samples = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        r = run([samples, tmp])
        if r.returncode != 0:
            print(r.stderr.decode())
            return 1
        os.chdir(tmp)
        checks = {"tif": check_tiff, "ppm": check_ppm, "rgb": check_rgb, "ps": check_ps}
        manifest = [(name, int(w), int(h), formats.split(","))
                    for name, w, h, formats in (line.split() for line in open("manifest.txt"))]
        read_all(manifest)
        count = 0
        for name, w, h, formats in manifest:
            truth = open(name + ".truth", "rb").read()
            for fmt in formats:
                checks[fmt](name, w, h, truth)
                count += 1
        print("%d image files checked, %d failures" % (count, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

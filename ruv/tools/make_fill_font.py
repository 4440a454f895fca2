#!/usr/bin/python3
"""Generates ruv/fill_font.cpp, the filled font of Ruv's text (font 1).

The glyphs are the outlines of a freely licensed sans-serif font installed
from Debian (Nimbus Sans of the fonts-urw-base35 package, whose advance
widths are the classic Helvetica widths), flattened to polygons, snapped to
a grid so that at most 256 distinct x and 256 distinct y values occur (the
vertex tables are indexed by bytes), and cut into triangles by ear
clipping after joining every hole to its outer contour.

Needs python3-fonttools and fonts-urw-base35:
    /usr/bin/python3 ruv/tools/make_fill_font.py > ruv/fill_font.cpp
"""
import math
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
GRID = 200          # coordinates snap to 1/200 of the glyph size
CURVE_STEPS = 3     # line segments per curve
SPACE_ADVANCE = 0.4


class FlattenPen(BasePen):
    """Collects the contours of a glyph as lists of points."""

    def __init__(self, glyphset):
        super().__init__(glyphset)
        self.contours = []
        self.current = None

    def _moveTo(self, p):
        self.current = [p]
        self.contours.append(self.current)

    def _lineTo(self, p):
        self.current.append(p)

    def _curveToOne(self, p1, p2, p3):
        p0 = self.current[-1]
        for i in range(1, CURVE_STEPS + 1):
            t = i / CURVE_STEPS
            u = 1 - t
            x = u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0]
            y = u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1]
            self.current.append((x, y))

    def _qCurveToOne(self, p1, p2):
        p0 = self.current[-1]
        for i in range(1, CURVE_STEPS + 1):
            t = i / CURVE_STEPS
            u = 1 - t
            self.current.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                                 u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))

    def _closePath(self):
        self.current = None

    _endPath = _closePath


def area(poly):
    return 0.5 * sum(poly[i][0] * poly[(i + 1) % len(poly)][1]
                     - poly[(i + 1) % len(poly)][0] * poly[i][1] for i in range(len(poly)))


def clean(poly):
    """Drops repeated and collinear points of a closed polygon."""
    changed = True
    while changed and len(poly) >= 3:
        changed = False
        out = []
        n = len(poly)
        for i in range(n):
            a, b, c = poly[i - 1], poly[i], poly[(i + 1) % n]
            if b == c:
                changed = True
                continue
            cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0])
            if cross == 0:
                changed = True
                continue
            out.append(b)
        poly = out
    return poly


def inside(p, poly):
    x, y = p
    result = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            xi = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if xi > x:
                result = not result
    return result


def bridge(outer, hole):
    """Joins a hole (clockwise) into an outer polygon (counter-clockwise)."""
    mi = max(range(len(hole)), key=lambda i: (hole[i][0], hole[i][1]))
    m = hole[mi]
    best, best_x = None, math.inf
    n = len(outer)
    for i in range(n):
        a, b = outer[i], outer[(i + 1) % n]
        if (a[1] - m[1]) * (b[1] - m[1]) > 0 or a[1] == b[1]:
            continue
        x = a[0] + (m[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
        if x >= m[0] and x < best_x:
            best_x = x
            best = i if a[0] > b[0] else (i + 1) % n
    if best is None:
        best = min(range(n), key=lambda i: (outer[i][0] - m[0]) ** 2 + (outer[i][1] - m[1]) ** 2)
    # Prefer the visible vertex closest in angle among those inside the
    # triangle m, intersection, candidate.
    p = outer[best]
    cand = best
    tri = [m, (best_x if best_x < math.inf else p[0], m[1]), p]
    best_angle = math.inf
    for i in range(n):
        q = outer[i]
        if q == p or q[0] < m[0]:
            continue
        if point_in_triangle(q, *tri) or q == p:
            ang = abs(math.atan2(q[1] - m[1], q[0] - m[0]))
            if ang < best_angle:
                best_angle, cand = ang, i
    ring = hole[mi:] + hole[:mi]
    return outer[:cand + 1] + ring + [m, outer[cand]] + outer[cand + 1:]


def point_in_triangle(p, a, b, c):
    def s(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])
    d1, d2, d3 = s(p, a, b), s(p, b, c), s(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def ear_clip(poly):
    """Triangles of a counter-clockwise, weakly simple polygon."""
    idx = list(range(len(poly)))
    tris = []
    guard = 0
    while len(idx) > 3 and guard < 10000:
        guard += 1
        n = len(idx)
        found = False
        for k in range(n):
            i0, i1, i2 = idx[k - 1], idx[k], idx[(k + 1) % n]
            a, b, c = poly[i0], poly[i1], poly[i2]
            cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if cross <= 0:
                continue
            ok = True
            for j in idx:
                q = poly[j]
                if j in (i0, i1, i2) or q in (a, b, c):
                    continue
                if point_in_triangle(q, a, b, c):
                    ok = False
                    break
            if ok:
                tris.append((a, b, c))
                del idx[k]
                found = True
                break
        if not found:
            # Degenerate remainder: drop the flattest vertex.
            k = min(range(n), key=lambda k: abs(
                (poly[idx[k]][0] - poly[idx[k - 1]][0]) * (poly[idx[(k + 1) % n]][1] - poly[idx[k - 1]][1])
                - (poly[idx[k]][1] - poly[idx[k - 1]][1]) * (poly[idx[(k + 1) % n]][0] - poly[idx[k - 1]][0])))
            del idx[k]
    if len(idx) == 3:
        a, b, c = (poly[i] for i in idx)
        if (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0:
            tris.append((a, b, c))
    return tris


def snap(v):
    return round(v * GRID) / GRID


def glyph_triangles(glyphset, name, scale):
    pen = FlattenPen(glyphset)
    glyphset[name].draw(pen)
    polys = []
    for c in pen.contours:
        pts = [(snap(x * scale), snap(y * scale)) for x, y in c]
        if len(pts) > 1 and pts[0] == pts[-1]:
            pts.pop()
        pts = clean(pts)
        if len(pts) >= 3 and abs(area(pts)) > 1e-9:
            polys.append(pts)
    # Contours do not cross, so one vertex tells which contours hold another.
    depth = [sum(1 for j, o in enumerate(polys) if j != i and inside(p[0], o))
             for i, p in enumerate(polys)]
    outers = [i for i in range(len(polys)) if depth[i] % 2 == 0]
    tris = []
    expected = 0.0
    for o in outers:
        outer = polys[o] if area(polys[o]) > 0 else polys[o][::-1]
        holes = [h for h in range(len(polys)) if depth[h] == depth[o] + 1
                 and inside(polys[h][0], polys[o])]
        expected += area(outer)
        hole_polys = []
        for h in holes:
            hp = polys[h] if area(polys[h]) < 0 else polys[h][::-1]
            expected += area(hp)
            hole_polys.append(hp)
        hole_polys.sort(key=lambda hp: -max(x for x, _ in hp))
        for hp in hole_polys:
            outer = bridge(outer, hp)
        tris += ear_clip(outer)
    got = sum(area(t) for t in tris)
    if abs(got - expected) > 1e-6 + 1e-3 * abs(expected):
        sys.stderr.write("glyph %s: triangles cover %.5f of %.5f\n" % (name, got, expected))
    return tris


def main():
    font = TTFont(FONT)
    scale = 1.0 / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    glyphset = font.getGlyphSet()
    per_char = {}
    advance = [0.0] * 256
    for code in range(32, 127):
        name = cmap[code]
        advance[code] = round(font["hmtx"][name][0] * scale, 3)
        if code > 32:
            per_char[code] = glyph_triangles(glyphset, name, scale)
    advance[32] = SPACE_ADVANCE
    xs = sorted({p[0] for t in per_char.values() for tri in t for p in tri})
    ys = sorted({p[1] for t in per_char.values() for tri in t for p in tri})
    assert len(xs) <= 256 and len(ys) <= 256, (len(xs), len(ys))
    xi_of = {v: i for i, v in enumerate(xs)}
    yi_of = {v: i for i, v in enumerate(ys)}
    counts, firsts, xi, yi = [0] * 256, [0] * 256, [], []
    for code in range(256):
        firsts[code] = len(xi)
        for tri in per_char.get(code, []):
            for p in tri:
                xi.append(xi_of[p[0]])
                yi.append(yi_of[p[1]])
            counts[code] += 1
    out = sys.stdout
    out.write("/*\n * The filled font of Ruv's text (font 1): triangulated outlines of a\n"
              " * proportional sans-serif font.  Generated by ruv/tools/make_fill_font.py;\n"
              " * do not edit.  Coordinates are in units of the glyph size.\n */\n")
    out.write('#include "ruv/ruv.h"\n\nnamespace {\n\n')

    def table(ctype, name, values, fmt, per_line):
        out.write("const %s %s[%d] = {\n" % (ctype, name, len(values)))
        for i in range(0, len(values), per_line):
            out.write("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",\n")
        out.write("};\n\n")

    table("unsigned short", "TRIANGLES", counts, "%d", 16)
    table("unsigned short", "FIRST", firsts, "%d", 12)
    table("unsigned char", "XI", xi, "%d", 20)
    table("unsigned char", "YI", yi, "%d", 20)
    table("float", "X", xs, "%.3ff", 10)
    table("float", "Y", ys, "%.3ff", 10)
    table("float", "ADVANCE", advance, "%.3ff", 10)
    out.write("}  // namespace\n\n")
    out.write("const RuvFillFont &ruv_fill_font(void)\n{\n")
    out.write("    static const RuvFillFont font = {TRIANGLES, FIRST, XI, YI, X, Y, ADVANCE, %d, %d, %d};\n"
              % (sum(counts), len(xs), len(ys)))
    out.write("    return font;\n}\n")
    sys.stderr.write("%d triangles, %d x values, %d y values\n" % (sum(counts), len(xs), len(ys)))


if __name__ == "__main__":
    main()

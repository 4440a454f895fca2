#!/usr/bin/env python3
"""Writes engine/plots/iso_cases.inc: the marching case rows of every cell
shape (triangle, quadrilateral, tetrahedron, pyramid, prism, hexahedron) and
the triangle count of every 3-D row.

The rows fixed below are kept exactly as they stand.  Every other prism and
hexahedron row is made here: the crossed edges are chained into loops over
the cell's faces, a face with two diagonal set corners cutting each of them
off (the other way round when that would need more than four triangles), and
each loop is cut into a fan whose triangles face increasing values.

Run:  tools/gen_iso_cases.py > engine/plots/iso_cases.inc
"""
import sys

# Reference corners, edges (1-based numbering, corner pairs) and faces
# (corner cycles as the data library lists them) of the solids.  Must agree with engine/plots/shapes.h.
SHAPES = {
    'tet': dict(
        corners=[(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
        edges=[(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)],
        faces=[(0, 1, 2), (0, 2, 3), (0, 3, 1), (1, 3, 2)]),
    'pyr': dict(
        corners=[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (.5, .5, 1)],
        edges=[(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 4), (2, 4), (3, 4)],
        faces=[(0, 1, 2, 3), (0, 4, 1), (1, 4, 2), (2, 4, 3), (3, 4, 0)]),
    'prism': dict(
        corners=[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, .5, 1), (1, .5, 1)],
        edges=[(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 5), (2, 5), (3, 4), (4, 5)],
        faces=[(0, 1, 2, 3), (3, 2, 5, 4), (4, 5, 1, 0), (3, 4, 0), (1, 5, 2)]),
    'hex': dict(
        corners=[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
                 (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],
        edges=[(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4),
               (0, 4), (1, 5), (3, 7), (2, 6)],
        faces=[(0, 1, 2, 3), (1, 5, 6, 2), (5, 4, 7, 6), (4, 0, 3, 7),
               (0, 4, 5, 1), (3, 2, 6, 7)]),
}

TRI_CASES = [[], [1, 3], [1, 2], [2, 3], [2, 3], [1, 2], [1, 3], []]
QUAD_CASES = [[], [1, 4], [1, 2], [2, 4], [2, 3], [1, 2, 3, 4], [1, 3], [3, 4],
              [3, 4], [1, 3], [1, 4, 2, 3], [2, 3], [2, 4], [1, 2], [1, 4], []]
TET_CASES = [[], [3, 4, 1], [5, 2, 1], [5, 2, 3, 4, 5, 3], [2, 6, 3], [1, 2, 6, 4, 1, 6],
             [6, 3, 1, 5, 6, 1], [5, 6, 4], [6, 5, 4], [1, 3, 6, 5, 1, 6],
             [6, 2, 1, 6, 1, 4], [6, 2, 3], [3, 2, 5, 4, 3, 5], [5, 1, 2], [4, 3, 1], []]
PYR_CASES = [
    [], [4, 1, 5], [1, 2, 6], [4, 6, 5, 2, 6, 4], [2, 3, 7], [4, 1, 5, 2, 3, 7],
    [1, 7, 6, 3, 7, 1], [4, 6, 5, 3, 6, 4, 3, 7, 6], [8, 3, 4], [8, 1, 5, 3, 1, 8],
    [1, 2, 6, 8, 3, 4], [3, 5, 8, 2, 5, 3, 2, 6, 5], [2, 8, 7, 4, 8, 2],
    [2, 8, 7, 1, 8, 2, 5, 8, 1], [4, 8, 7, 1, 7, 6, 1, 4, 7], [7, 6, 8, 8, 6, 5],
    [8, 6, 7, 5, 6, 8], [1, 6, 4, 4, 6, 8, 8, 6, 7], [2, 7, 1, 1, 7, 5, 7, 8, 5],
    [2, 7, 4, 4, 7, 8], [3, 6, 2, 3, 8, 6, 8, 5, 6], [3, 6, 2, 3, 8, 6, 4, 6, 8, 4, 1, 6],
    [3, 8, 5, 3, 5, 1], [4, 3, 8], [4, 7, 3, 7, 5, 6, 4, 5, 7], [1, 7, 3, 1, 6, 7],
    [4, 5, 7, 4, 7, 3, 1, 7, 5, 1, 2, 7], [2, 7, 3], [2, 5, 6, 2, 4, 5], [1, 6, 2],
    [4, 5, 1], []]
PRISM_FIXED = {0: [], 1: [1, 4, 5], 3: [2, 4, 5, 2, 5, 6], 7: [4, 5, 6, 6, 7, 3, 6, 3, 4],
               16: [5, 8, 9], 24: [3, 4, 9, 4, 9, 5], 25: [1, 3, 9], 31: [6, 7, 9],
               32: [6, 7, 9], 62: [1, 5, 4], 63: []}
HEX_FIXED = {0: [], 1: [1, 9, 4], 3: [2, 10, 9, 2, 9, 4], 5: [1, 9, 4, 2, 3, 12],
             7: [3, 9, 4, 3, 12, 9, 12, 10, 9], 15: [10, 9, 12, 12, 9, 11],
             60: [10, 6, 9, 9, 6, 8, 12, 2, 4, 12, 4, 11],
             90: [1, 4, 9, 7, 8, 11, 2, 12, 3, 5, 6, 10],
             123: [12, 3, 2, 7, 8, 11, 7, 2, 3, 7, 11, 2],
             165: [1, 9, 4, 7, 11, 8, 2, 3, 12, 5, 10, 6], 254: [1, 4, 9], 255: []}


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def crossed(shape, code):
    return [e + 1 for e, (a, b) in enumerate(shape['edges'])
            if ((code >> a) & 1) != ((code >> b) & 1)]


def edge_number(shape, a, b):
    for e, (p, q) in enumerate(shape['edges']):
        if (p, q) in ((a, b), (b, a)):
            return e + 1
    raise ValueError('no edge %d-%d' % (a, b))


def loops(shape, code, cut_set):
    """Loops of crossed edges; on a face with diagonal set corners the set
    corners are cut off one by one when cut_set, else the unset ones."""
    link = {}
    for face in shape['faces']:
        m = len(face)
        fl = [(code >> c) & 1 for c in face]
        hits = [k for k in range(m) if fl[k] != fl[(k + 1) % m]]
        if len(hits) == 2:
            pairs = [hits]
        elif len(hits) == 4:
            want = 1 if cut_set else 0
            pairs = [[(k - 1) % m, k] for k in range(m) if fl[k] == want]
        else:
            pairs = []
        for p, q in pairs:
            ea = edge_number(shape, face[p], face[(p + 1) % m])
            eb = edge_number(shape, face[q], face[(q + 1) % m])
            link.setdefault(ea, []).append(eb)
            link.setdefault(eb, []).append(ea)
    out, seen = [], set()
    for start in sorted(link):
        if start in seen:
            continue
        loop, prev, cur = [start], None, start
        seen.add(start)
        while True:
            nxt = [e for e in link[cur] if e != prev]
            nxt = nxt[0] if nxt else link[cur][0]
            if nxt == start:
                break
            loop.append(nxt)
            seen.add(nxt)
            prev, cur = cur, nxt
        out.append(loop)
    return out


def crossing_point(shape, code, e):
    a, b = shape['edges'][e - 1]
    pa, pb = shape['corners'][a], shape['corners'][b]
    return tuple((x + y) / 2 for x, y in zip(pa, pb))


def up_direction(shape, code, e):
    """From the unset to the set end of edge e."""
    a, b = shape['edges'][e - 1]
    pa, pb = shape['corners'][a], shape['corners'][b]
    return sub(pa, pb) if (code >> a) & 1 else sub(pb, pa)


def fan(shape, code, loop):
    pts = [crossing_point(shape, code, e) for e in loop]
    n = [0.0, 0.0, 0.0]
    for i in range(len(pts)):
        n = [x + y for x, y in zip(n, cross(pts[i], pts[(i + 1) % len(pts)]))]
    up = [0.0, 0.0, 0.0]
    for e in loop:
        up = [x + y for x, y in zip(up, up_direction(shape, code, e))]
    if dot(n, up) < 0:
        loop = loop[::-1]
    tris = []
    for i in range(1, len(loop) - 1):
        tris += [loop[0], loop[i], loop[i + 1]]
    return tris


def make_row(shape, code):
    for cut_set in (True, False):
        row = []
        for loop in loops(shape, code, cut_set):
            row += fan(shape, code, loop)
        if len(row) <= 12:
            return row
    raise SystemExit('case %d needs more than four triangles' % code)


def check(shape, code, row, group):
    names = set(row)
    want = set(crossed(shape, code))
    if names != want or len(row) > group * 4:
        raise SystemExit('row %d names %s, crossed %s' % (code, sorted(names), sorted(want)))


def table(name, fixed, ncorners):
    shape = SHAPES[name]
    rows = []
    for code in range(1 << ncorners):
        row = fixed[code] if code in fixed else make_row(shape, code)
        check(shape, code, row, 3)
        rows.append(row)
    return rows


def flat(name, rows):
    shape = {'tri': dict(edges=[(0, 1), (1, 2), (2, 0)]),
             'quad': dict(edges=[(0, 1), (1, 2), (2, 3), (3, 0)])}[name]
    for code, row in enumerate(rows):
        check(shape, code, row, 2)
    return rows


def main():
    tri = flat('tri', TRI_CASES)
    quad = flat('quad', QUAD_CASES)
    tet = table('tet', dict(enumerate(TET_CASES)), 4)
    pyr = table('pyr', dict(enumerate(PYR_CASES)), 5)
    prism = table('prism', PRISM_FIXED, 6)
    hexa = table('hex', HEX_FIXED, 8)
    w = sys.stdout.write
    w('// Generated by tools/gen_iso_cases.py: do not edit.\n')
    w('// Case rows: triangle 8, quadrilateral 16, tetrahedron 16, pyramid 32,\n')
    w('// prism 64, hexahedron 256; 1-based edge numbers ending at the first 0.\n')
    w('const int iso_cases[392][13] = {\n')
    for label, rows in (('triangle', tri), ('quadrilateral', quad), ('tetrahedron', tet),
                        ('pyramid', pyr), ('prism', prism), ('hexahedron', hexa)):
        w('    // %s\n' % label)
        for code, row in enumerate(rows):
            full = row + [0] * (13 - len(row))
            w('    {%s},  // %d\n' % (', '.join(str(v) for v in full), code))
    w('};\n')
    w('const int iso_tri_counts[368] = {\n')
    counts = [len(r) // 3 for r in tet + pyr + prism + hexa]
    for i in range(0, len(counts), 16):
        w('    %s,\n' % ', '.join(str(c) for c in counts[i:i + 16]))
    w('};\n')
    dist = {}
    for r in hexa:
        dist[len(r) // 3] = dist.get(len(r) // 3, 0) + 1
    sys.stderr.write('hexahedron rows by triangle count: %s\n' % sorted(dist.items()))
    dist = {}
    for r in prism:
        dist[len(r) // 3] = dist.get(len(r) // 3, 0) + 1
    sys.stderr.write('prism rows by triangle count: %s\n' % sorted(dist.items()))


if __name__ == '__main__':
    main()

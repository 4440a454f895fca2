"""Reference render of the lighting window's preview scene, with numpy.

Usage: light_reference.py CASES

CASES holds blocks of lines, one block per picture:
    picture WIDTH HEIGHT BITS IMAGE
    layout LAYOUT SELECTED
    light ON TYPE X Y Z BRIGHTNESS      (eight lines, lights 1..8)
    rotation M0 .. M15                 (row by row)
IMAGE holds the picture drawn by the program, HEIGHT rows of WIDTH pixels,
three bytes each: the red, green and blue levels (0..255 at 24 bits, the
colour cube's 0..3 at 8 bits).

The scene, the transforms, the lighting, the depth order and the filling
are worked out here independently in double precision; the two pictures are
compared outside a one-pixel band around every edge of the reference
(pixels whose primitive differs from one of their eight neighbours).
For each picture one line: "MISMATCHES COMPARED PIXELS".
"""
import sys

import numpy as np

STANDARD = [(1, 2, -1.4, -1.0, -0.7, 1.0), (1, 2, 1.4, 1.0, 0.7, 1.0)] + [(0, 1, 0, 0, -1, 0.2)] * 6
EYE = [(1, 3, 0, 0, -1, 1.0)] + [(0, 1, 0, 0, -1, 0.2)] * 7


def unit(v):
    n = np.linalg.norm(v)
    return v if n == 0 else v / n


def look_at(eye, centre, up):
    f = unit(centre - eye)
    z = -f
    x = unit(np.cross(up, z))
    y = unit(np.cross(z, x))
    m = np.eye(4)
    m[0, :3], m[1, :3], m[2, :3] = x, y, z
    m[:3, 3] = [-x @ eye, -y @ eye, -z @ eye]
    return m


def perspective(near, far, fov):
    m = np.zeros((4, 4))
    m[0, 0] = m[1, 1] = np.cos(fov / 2)
    m[2, 2] = np.sin(fov / 2) / (1 - near / far)
    m[2, 3] = -near * m[2, 2]
    m[3, 2] = -np.sin(fov / 2)
    return m


def place(position, target, up):
    f = unit(target - position)
    x = unit(np.cross(up, f))
    y = unit(np.cross(f, x))
    m = np.eye(4)
    if np.linalg.norm(x) > 0:  # else no frame: unturned, at the position
        m[:3, 0], m[:3, 1], m[:3, 2] = x, y, f
    m[:3, 3] = position
    return m


def viewport(w, h):
    s = min(w, h) / 2.0
    m = np.eye(4)
    m[0, 0], m[1, 1], m[0, 3], m[1, 3] = s, -s, w / 2.0, h / 2.0
    return m


def point(m, p):
    q = m @ np.append(p, 1.0)
    return q[:3] / q[3]


def scene():
    """Box lines, sphere triangles (corners, normal) and the three glyphs."""
    box = []
    for axis in range(3):
        for corner in range(4):
            a, b = np.zeros(3), np.zeros(3)
            a[axis], b[axis] = -10, 10
            for k, other in enumerate(((axis + 1) % 3, (axis + 2) % 3)):
                a[other] = b[other] = 10 if (corner >> k) & 1 else -10
            colour = np.eye(3)[axis] if corner == 0 else np.ones(3)
            box.append((a, b, colour))
    sphere = []
    pts = lambda i, j: 7 * np.array([np.sin(np.pi * j / 10) * np.cos(2 * np.pi * i / 20),
                                     np.sin(np.pi * j / 10) * np.sin(2 * np.pi * i / 20),
                                     np.cos(np.pi * j / 10)])
    for i in range(20):
        for j in range(10):
            a, b, d, e = pts(i, j), pts(i, j + 1), pts(i + 1, j), pts(i + 1, j + 1)
            n = unit((a + b + d + e) / 4)
            sphere += [((a, b, d), n), ((e, b, d), n)]
    directional, eye = [], []
    for k in range(10):
        u0, v0 = np.sin(2 * np.pi * k / 10), np.cos(2 * np.pi * k / 10)
        u1, v1 = np.sin(2 * np.pi * (k + 1) / 10), np.cos(2 * np.pi * (k + 1) / 10)
        r0, r1 = np.array([u0, v0, 0]), np.array([u1, v1, 0])
        directional.append(((r0, r1, np.array([0, 0, -3.0])), np.array([1.0, 0.8, 0.3]) * abs(u0)))
        directional.append(((r0, r1, np.zeros(3)), np.array([0.5, 0.4, 0.15])))
        shade, half = np.array([0.2, 0.3, 1.0]) * abs(u0), np.array([0.1, 0.15, 0.5])
        h0, h1 = 0.8 * r0, 0.8 * r1
        a0, a1 = 0.3 * r0, 0.3 * r1
        b0, b1 = a0 + [0, 0, -1.5], a1 + [0, 0, -1.5]
        eye += [((h0, h1, np.array([0, 0, 1.5])), shade), ((h0, h1, np.zeros(3)), half),
                ((b0, b1, np.array([0, 0, -1.5])), half), ((a0, b0, b1), shade), ((a0, a1, b1), shade)]
    gold, grey, white = np.array([0.7, 0.6, 0.2]), np.array([0.4, 0.4, 0.4]), np.ones(3)
    flat = [((-0.5, 1.2), (0.5, 1.2), (0.5, -2.0), gold), ((-0.5, 1.2), (-0.5, -2.0), (0.5, -2.0), gold),
            ((-1.2, -0.5), (-1.2, 0.5), (1.2, 0.5), gold), ((-1.2, -0.5), (1.2, -0.5), (1.2, 0.5), gold),
            ((-1.2, 0.5), (-0.5, 1.2), (-0.5, 0.5), gold), ((1.2, 0.5), (0.5, 1.2), (0.5, 0.5), gold),
            ((-1.2, -0.5), (-0.5, -1.2), (-0.5, -0.5), gold), ((1.2, -0.5), (0.5, -1.2), (0.5, -0.5), gold),
            ((-0.5, -2.2), (-0.3, -2.7), (-0.3, -2.2), grey), ((0.5, -2.2), (0.3, -2.7), (0.3, -2.2), grey),
            ((-0.3, -2.2), (-0.3, -2.7), (0.3, -2.2), grey), ((0.3, -2.7), (-0.3, -2.7), (0.3, -2.2), grey)]
    ambient = [(tuple(np.array([x, y, 0.0]) for x, y in t[:3]), t[3]) for t in flat]
    ambient.append(((np.array([0.5, -0.3, 0.01]), np.array([0, 0.3, 0.01]), np.array([0, 0.5, 0.01])), white))
    return box, sphere, directional, eye, ambient


def render(width, height, layout, selected, lights, rotation):
    box, sphere, directional, eye_glyph, ambient_glyph = scene()
    table = STANDARD if layout == 0 else EYE if layout == 1 else lights
    only = selected if layout == 2 else 0
    shown = [table[n][0] == 1 and (only == 0 or only == n + 1) for n in range(8)]
    v = look_at(np.array([0, 0, 50.0]), np.zeros(3), np.array([0, 1.0, 0]))
    turned = v @ rotation
    screen = viewport(width, height) @ perspective(1, 1000, 0.7853975)
    prims = []  # (depth, kind, screen points, colour)

    def add(kind, points, colour, model, view):
        s = [point(screen @ view @ model, p) for p in points]
        prims.append((sum(p[2] for p in s) / len(s), kind, s, colour))

    lamps = 0
    for n in range(8):
        if not shown[n]:
            continue
        on, kind, x, y, z, b = table[n]
        if kind == 1:
            px = 3 * lamps - 22
            lamps += 1
            model = place(np.array([px, -21, -10.0]), np.array([px, -21, -9.0]), np.array([0, 1.0, 0]))
            for pts_, c in ambient_glyph:
                add(1, pts_, c, model, v)
        else:
            d = unit(np.array([x, y, z]))
            model = place(d * (-16 if kind == 2 else -18), np.zeros(3), np.array([0, 1.0, d[1]]))
            for pts_, c in (directional if kind == 2 else eye_glyph):
                add(1, pts_, c, model, turned if kind == 2 else v)
    for a, b_, c in box:
        add(0, (a, b_), c, np.eye(4), turned)
    for pts_, normal in sphere:
        colour = np.zeros(3)
        scene_normal = normal
        view_normal = turned[:3, :3] @ normal
        for n in range(8):
            if not shown[n]:
                continue
            on, kind, x, y, z, b = table[n]
            d = unit(np.array([x, y, z]))
            share = 1.0 if kind == 1 else -(scene_normal @ d) if kind == 2 else -(view_normal @ d)
            if share > 0:
                colour += share * b
        add(1, pts_, colour, np.eye(4), turned)
    prims.sort(key=lambda p: -p[0])

    ids = np.full((height, width), -1)
    colours = [np.full(3, 0.0625)]
    ys, xs = np.mgrid[0:height, 0:width]
    cx, cy = xs + 0.5, ys + 0.5
    for index, (depth, kind, pts_, colour) in enumerate(prims):
        colours.append(np.clip(colour, 0, 1))
        q = [(int(p[0]), int(p[1])) for p in pts_]  # truncated toward zero
        if kind == 0:
            (x0, y0), (x1, y1) = q
            steps = max(abs(x1 - x0), abs(y1 - y0), 1)
            t = np.linspace(0, 1, steps + 1)
            lx = np.floor(x0 + t * (x1 - x0) + 0.5).astype(int)
            ly = np.floor(y0 + t * (y1 - y0) + 0.5).astype(int)
            keep = (lx >= 0) & (lx < width) & (ly >= 0) & (ly < height)
            ids[ly[keep], lx[keep]] = index
            continue
        (x0, y0), (x1, y1), (x2, y2) = q
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0:
            continue
        # Only pixels whose centres lie within the corners' box can be
        # inside: the edge functions are worked out over that box alone.
        left, right = max(min(x0, x1, x2) - 1, 0), min(max(x0, x1, x2) + 1, width)
        top, bottom = max(min(y0, y1, y2) - 1, 0), min(max(y0, y1, y2) + 1, height)
        if left >= right or top >= bottom:
            continue
        bx, by = cx[top:bottom, left:right], cy[top:bottom, left:right]
        e0 = ((x1 - x0) * (by - y0) - (y1 - y0) * (bx - x0)) * np.sign(area)
        e1 = ((x2 - x1) * (by - y1) - (y2 - y1) * (bx - x1)) * np.sign(area)
        e2 = ((x0 - x2) * (by - y2) - (y0 - y2) * (bx - x2)) * np.sign(area)
        box_ids = ids[top:bottom, left:right]
        box_ids[(e0 >= 0) & (e1 >= 0) & (e2 >= 0)] = index
    return ids, np.array(colours)[ids + 1]


def levels(colours, bits):
    if bits == 8:
        return np.floor(3 * colours + 0.5).astype(int)
    return np.floor(255 * colours).astype(int)


def compare(ids, expected, ours):
    h, w = ids.shape
    edge = np.zeros_like(ids, dtype=bool)
    padded = np.pad(ids, 1, mode='edge')
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            edge |= padded[1 + dy:1 + dy + h, 1 + dx:1 + dx + w] != ids
    inside = ~edge
    bad = (np.abs(ours - expected) > 1).any(axis=2) & inside
    return int(bad.sum()), int(inside.sum()), h * w


def main():
    lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
    i = 0
    while i < len(lines):
        _, width, height, bits, image = lines[i]
        width, height, bits = int(width), int(height), int(bits)
        layout, selected = int(lines[i + 1][1]), int(lines[i + 1][2])
        lights = [tuple([int(l[1]), int(l[2])] + [float(x) for x in l[3:7]]) for l in lines[i + 2:i + 10]]
        rotation = np.array([float(x) for x in lines[i + 10][1:]]).reshape(4, 4)
        i += 11
        ids, colours = render(width, height, layout, selected, lights, rotation)
        ours = np.fromfile(image, dtype=np.uint8).reshape(height, width, 3).astype(int)
        print(*compare(ids, levels(colours, bits), ours))


if __name__ == '__main__':
    main()

"""Rows of the placement matrix run by engines of their own: slanted and
short line-outs of the 2-D blocks, curves whose x or y lies far out (and
the window's limits typed for them), typed 2-D picks reported as typed,
typed 3-D picks at window fractions, which read the depth of the
window's picture and so run with windows (the display the tests run on),
and slices and reflect planes typed where no float lies.

placement_matrix.py submits the runs (submit), measures what they made
(measure) and compares it with the unit run's (compare).
"""
import math
import os
import re
import subprocess

import numpy as np

KORVEXX = os.environ.get("KORVEXX", "korvexx")

# Lines across the 2-D blocks in unit coordinates, whose ends are no
# floats far out: a slanted one across the block, a short one across a
# grid line, short ones inside a zone, one a hundredth long.  None passes
# through a node.  A rectilinear block's zone values are sampled at the
# middle of each zone's chord: a short line gives none, and is left out
# there.
LINES = [((0.3, 0.35), (7.8, 5.6)), ((2.95, 1.1), (3.02, 1.13)), ((2.1, 1.1), (2.13, 1.12)),
         ((0.3, 0.35), (0.35, 0.36)), ((5.01, 2.2), (5.02, 2.21))]

# Window fractions of a 3-D window that hit each block, seen as the
# matrix's 3-D pictures see it.
FRACTIONS = [(0.5, 0.5), (0.4, 0.6), (0.62, 0.41), (0.3, 0.3), (0.55, 0.7), (0.7, 0.55)]

# A 2-D pick's point that is no float: its report shows it as typed.
TYPED_PICK = (2.123456789, 3.3)


def env_for(work, windowed):
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "LANG": "C", "LP_NUM_THREADS": "0"}
    keep = ("VEZODURIVA", "MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR") + \
        (("DISPLAY", "XAUTHORITY") if windowed else ())
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k.startswith("KVX_")
                or k in keep})
    if windowed:
        # In a sanitizer build the leak checker's scan at exit can fault on
        # the thread-local storage of the GL driver the X server's visual
        # loads.  The runs without windows keep it.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


def run(work, name, text, windowed):
    path = os.path.join(work, name + ".kvx")
    with open(path, "w") as f:
        f.write(text + "end\n")
    with open(path) as f:
        return subprocess.run([KORVEXX] + ([] if windowed else ["-nowin"]), stdin=f, cwd=work,
                              env=env_for(work, windowed), capture_output=True, text=True, timeout=600)


def curve_text(xs, ys):
    return "# c\n" + "".join("%.17g %.17g\n" % (x, y) for x, y in zip(xs, ys)) + "\n"


def write_curves(work, p):
    """Two curves of 41 points over 10 units: one whose x lies at the
    placement, one whose y does."""
    u = [k / 4.0 for k in range(41)]
    shape = [2 + math.sin(k) + 0.3 * math.cos(3 * k) for k in u]
    with open(os.path.join(work, "curve_x.txt"), "w") as f:
        f.write(curve_text([p.offset + p.scale * k for k in u], shape))
    with open(os.path.join(work, "curve_y.txt"), "w") as f:
        f.write(curve_text(u, [p.offset + p.scale * v for v in shape]))
    for name, offset, scale in FIXED_CURVES:
        with open(os.path.join(work, "curve_fixed_%s.txt" % name), "w") as f:
            f.write(curve_text([offset + scale * k for k in u], shape))


def script_lineouts(p):
    """Line-outs of node and zone values along LINES on every 2-D block,
    and a typed pick."""
    s = "open placed.brek\n"
    label = 0
    for m in ("r2", "c2", "u2"):
        for var in ("%s_n" % m, "%s_z" % m):
            s += "newplot\nreset view\npc var=%s\nplot pc\ndist var=%s outwin=0\n" % (var, var)
            for k, (a, b) in enumerate(LINES):
                if var == "r2_z" and k > 0:
                    continue
                s += "distline 1 %s\n" % p.pt(a[0], a[1], b[0], b[1])
                s += "save rows_lineout_%s_%d.txt %s\n" % (var, k, chr(ord("A") + label))
                label += 1
    s += "newplot\nreset view\npc var=r2_n\nplot pc\npick var=r2_n\npickpt 1 %s\n" % p.pt(*TYPED_PICK)
    return s


# Curves of the shape of curve_x that lie where no placement of the
# blocks does: far out for their steps, and at 1e12.  Each is drawn as
# curve_x at unit scale.
FIXED_CURVES = [("1e12", 1e12, 1.0), ("4000", 4000.0, 1e-3), ("m3_8", -3.8, 2.0 ** -30)]


def script_curves(p):
    """Each curve alone in a window, then with its x limits typed as
    world values (dom), then zoomed to world corners (winzoom)."""
    s = ""
    for name, _, _ in FIXED_CURVES:
        s += "read curve_fixed_%s.txt\nselect 1\n" % name
        s += "savewin filename=rows_fixed_%s type=ppm\nsavewin\ndel A\nexpunge 1\n" % name
    for name, lo, hi in (("x", (2, 0), (8, 5)), ("y", (2, 2), (8, 3.2))):
        s += "read curve_%s.txt\nselect 1\n" % name
        s += "savewin filename=rows_curve_%s type=ppm\nsavewin\nshow view\n" % name
        # Limits of the far axis are world values of that axis.
        if name == "x":
            s += "dom %s\n" % p.pt(2, 8)
        else:
            s += "ran %s\n" % p.pt(2.2, 3.1)
        s += "savewin filename=rows_curve_%s_dom type=ppm\nsavewin\n" % name
        s += "dom de\nran de\n"
        x0, y0 = (p.w(lo[0]), lo[1]) if name == "x" else (lo[0], p.w(lo[1]))
        x1, y1 = (p.w(hi[0]), hi[1]) if name == "x" else (hi[0], p.w(hi[1]))
        s += "winzoom 1 %s %s %s %s\n" % (x0, y0, x1, y1)
        s += "savewin filename=rows_curve_%s_zoom type=ppm\nsavewin\nshow view\n" % name
        s += "dom de\nran de\ndel A\nexpunge 1\n"
    return s


def script_picks3(p):
    s = "open placed.brek\n"
    for m in ("r3", "c3", "u3"):
        s += "newplot\nreset view\nrotx -30\nroty 35\npc var=%s_z type=zone\nplot pc\npick var=%s_z\n" % (m, m)
        for fx, fy in FRACTIONS:
            s += "pickpt 1 %g %g\n" % (fx, fy)
    return s


# A slice's plane and a reflect plane typed at unit coordinates that are no
# floats at four million, where a float is a multiple of 1/4: 1.375 lies
# between two of them, and would be taken for 1.5.
TYPED_AT = (3.3, 2.7, 2.1)
TYPED_PLANE = 1.375


def script_typed(p):
    """An aslice and an oslice of each 3-D block typed off the float grid,
    their extremes and their printed definitions; plots reflected about a
    plane typed off it, and the window's limits they take."""
    s = "open placed.brek\n"
    for m in ("r3", "c3", "u3"):
        at = ",".join(p.w(u) for u in TYPED_AT)
        for name, expr in (("ta", "aslice(%s_n, %s, 1,0.5,0.25, 0,0,1)" % (m, at)),
                           ("to", "oslice(%s_n, zz=%s)" % (m, p.w(TYPED_AT[2])))):
            var = "%s_%s" % (m, name)
            s += "defvar %s %s\nminmax %s\ndefvar %s\n" % (var, expr, var, var)
    for m in ("r2", "r3"):
        s += "newplot\nreset view\npc var=%s_z type=zone pop=reflectp(x=%s)\nplot pc\nshow view\npc pop=off\n" % \
            (m, p.w(TYPED_PLANE))
    return s


def submit(pool, p, work):
    """Starts the rows' engine runs in work (which holds placed.brek)."""
    write_curves(work, p)
    runs = {"rows_lineouts": (script_lineouts(p), False), "rows_curves": (script_curves(p), False),
            "rows_picks3": (script_picks3(p), True), "rows_typed": (script_typed(p), False)}
    out = {}
    for name, (text, windowed) in runs.items():
        d = os.path.join(work, name)
        os.mkdir(d)
        for f in os.listdir(work):
            if f == "placed.brek" or f.startswith("curve_"):
                os.link(os.path.join(work, f), os.path.join(d, f))
        out[name] = (d, pool.submit(run, d, name, text, windowed))
    return out


def coloured_mask(path):
    with open(path, "rb") as f:
        data = f.read()
    head = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s", data[:256])
    w, h = int(head.group(1)), int(head.group(2))
    img = np.frombuffer(data, np.uint8, w * h * 3, head.end()).reshape(h, w, 3).astype(np.int16)
    return img.max(axis=2) - img.min(axis=2) > 60


# A 3-D pick report: "A: NAME from FILE at (X,Y,Z) (I,J,K) = VALUE", or an
# unstructured zone's " = VALUE" followed by "zone = Z, nodes = ...".
PICK3 = re.compile(r"\b[A-Za-z]: (\S+) from \S+ at \(([^,]+),([^,]+),([^)]+)\)(?: \(([^)]*)\))? = (\S+)\n"
                   r"(?:zone = (\d+), nodes = ([\d ]+))?")
PICK2_AT = re.compile(r"\b[A-Za-z]: \S+ from \S+ at \(([^,]+),([^)]+)\)")
WINDOW = re.compile(r"^Window = (.+)$", re.M)
# minmax of a typed slice, then its definition printed: the numbers after
# the variable, to the closing parenthesis.
TYPED_MINMAX = re.compile(r"\b(\w+_t[ao]) -- Min = (\S+) \(node (\d+)\)   Max = (\S+) \(node (\d+)\)")
TYPED_PRINTED = re.compile(r"readvar\((\w+_n)\)([^)]*)\)")
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
VIEW_LIMITS = re.compile(r"^(Window3?) = (.+)$", re.M)


def measure(started, p):
    """What the rows' runs made, in unit coordinates; the runs' errors."""
    m = {"lineouts": {}, "curves": {}, "picks3": [], "typed": [], "windows": [], "typed_slices": [],
         "typed_printed": [], "typed_views": []}
    errors = []
    for name, (d, future) in started.items():
        r = future.result()
        if r.returncode != 0 or r.stderr.strip():
            errors.append("%s: status %d, %s" % (name, r.returncode, r.stderr.strip().splitlines()[:6]))
        for n in sorted(os.listdir(d)):
            path = os.path.join(d, n)
            if n.startswith("rows_lineout_"):
                pts = [tuple(float(v) for v in l.split()) for l in open(path) if l.strip() and not l.startswith("#")]
                m["lineouts"][n] = [(x / p.scale, y) for x, y in pts]
            elif n.startswith(("rows_curve_", "rows_fixed_")) and n.endswith(".ppm"):
                m["curves"][n] = coloured_mask(path)
        if name == "rows_picks3":
            for var, x, y, z, index, value, zone, nodes in PICK3.findall(r.stdout):
                m["picks3"].append({"var": var, "at": [(float(v) - p.offset) / p.scale for v in (x, y, z)],
                                    "index": index or zone + ":" + nodes.strip(), "value": value})
        elif name == "rows_lineouts":
            m["typed"] = [list(t) for t in PICK2_AT.findall(r.stdout)]
        elif name == "rows_typed":
            for var, lo, nlo, hi, nhi in TYPED_MINMAX.findall(r.stdout):
                m["typed_slices"].append([var, float(lo), int(nlo), float(hi), int(nhi)])
            # The numbers as printed: compared with those typed.
            for _, numbers in TYPED_PRINTED.findall(r.stdout):
                m["typed_printed"].append([float(t) for t in NUMBER.findall(numbers)])
            for what, numbers in VIEW_LIMITS.findall(r.stdout):
                # A 2-D window's box has no z: its Window line says it all.
                if what == "Window3" and numbers.split()[4:] == ["0", "0"]:
                    continue
                m["typed_views"].append([what, [(float(v) - p.offset) / p.scale for v in numbers.split()]])
        elif name == "rows_curves":
            # Curve windows: x of the first curve's, y of the second's at
            # the placement.
            for k, line in enumerate(WINDOW.findall(r.stdout)):
                v = [float(t) for t in line.split()]
                far = (0, 1) if k < 2 else (2, 3)
                m["windows"].append([(x - p.offset) / p.scale if i in far else x for i, x in enumerate(v)])
    return m, errors


def compare_lineouts(got, ref, tol, exact, fail):
    """Each line-out's points against the unit run's: x within tol of a
    unit, y too unless exact (then equal); the first point off is said."""
    for n, want in ref.items():
        have = got.get(n)
        if have is None or len(have) != len(want):
            fail("%s: %s points, %d at unit scale" % (n, None if have is None else len(have), len(want)))
            continue
        for (x, y), (wx, wy) in zip(have, want):
            if abs(x - wx) > tol * max(abs(wx), 1) or (y != wy if exact else abs(y - wy) > tol * max(abs(wy), 1)):
                fail("%s: (%.9g, %.9g) where unit scale has (%.9g, %.9g)" % (n, x, y, wx, wy))
                break


def compare(got, ref, p, fail):
    # Float resolution of the data at unit scale: a float step of the
    # largest coordinate at the placement, less than 2^-18 of a zone.
    tol = 2.0 ** -18
    compare_lineouts(got["lineouts"], ref["lineouts"], tol, False, fail)
    # A typed 2-D pick reports its point as the double typed.
    typed = ["%.17g" % (p.offset + p.scale * u) for u in TYPED_PICK]
    if len(got["typed"]) != 1 or [float(t) for t in got["typed"][0]] != [float(t) for t in typed]:
        fail("typed pick at %s reported at %s" % (typed, got["typed"]))
    # The curves that lie elsewhere are drawn as the first curve at unit
    # scale.
    wants = dict(ref["curves"])
    for name, _, _ in FIXED_CURVES:
        wants["rows_fixed_%s.ppm" % name] = ref["curves"].get("rows_curve_x.ppm")
    for n, want in wants.items():
        have = got["curves"].get(n)
        # The same pixels: a curve drawn in float steps, or not at all,
        # moves hundreds.
        if have is None or have.shape != want.shape or \
                np.count_nonzero(have ^ want) > max(0.01 * np.count_nonzero(want), 2):
            fail("%s: %s coloured pixels differ from unit scale's" %
                 (n, "all" if have is None or have.shape != want.shape else np.count_nonzero(have ^ want)))
    if len(got["windows"]) != len(ref["windows"]):
        fail("curve windows: %d shown, %d at unit scale" % (len(got["windows"]), len(ref["windows"])))
    for have, want in zip(got["windows"], ref["windows"]):
        if any(abs(h - w) > 1e-6 * max(abs(w), 1) for h, w in zip(have, want)):
            fail("curve window %s where unit scale has %s" % (have, want))
    compare_typed(got, ref, p, fail)
    if len(got["picks3"]) != len(ref["picks3"]) or len(ref["picks3"]) != 3 * len(FRACTIONS):
        fail("%d typed 3-D picks reported, %d at unit scale" % (len(got["picks3"]), len(ref["picks3"])))
    for have, want in zip(got["picks3"], ref["picks3"]):
        # The surface point under the fraction, from the window's depth
        # buffer: within a thousandth of a zone.
        if (have["var"], have["index"], have["value"]) != (want["var"], want["index"], want["value"]) or \
                any(abs(h - w) > 1e-3 for h, w in zip(have["at"], want["at"])):
            fail("typed 3-D pick %s where unit scale has %s" % (have, want))


def compare_typed(got, ref, p, fail):
    """Typed slices give the unit run's extremes, at its nodes where the
    blocks are the same; their definitions print the numbers typed; the
    reflected plots' window limits are the unit run's, within half a float
    step of the world coordinate (a plane taken for the float next to it
    moves them by a whole step)."""
    if len(got["typed_slices"]) != len(ref["typed_slices"]) or len(ref["typed_slices"]) != 6:
        fail("%d typed slices measured, %d at unit scale" % (len(got["typed_slices"]), len(ref["typed_slices"])))
    for have, want in zip(got["typed_slices"], ref["typed_slices"]):
        close = all(abs(h - w) <= 1e-4 * max(abs(w), 1) for h, w in ((have[1], want[1]), (have[3], want[3])))
        if have[0] != want[0] or not close or (p.exact and (have[2], have[4]) != (want[2], want[4])):
            fail("typed slice %s where unit scale has %s" % (have, want))
    at = [float(p.w(u)) for u in TYPED_AT]
    wants = [at + [1, 0.5, 0.25, 0, 0, 1], [at[2]]] * 3
    if got["typed_printed"] != wants:
        fail("typed slices printed %s, typed %s" % (got["typed_printed"], wants))
    step = float(np.spacing(np.float32(abs(p.offset) + 16 * p.scale))) / p.scale
    if len(got["typed_views"]) != len(ref["typed_views"]) or len(ref["typed_views"]) != 3:
        fail("%d reflected views shown, %d at unit scale" % (len(got["typed_views"]), len(ref["typed_views"])))
    for (what, have), (_, want) in zip(got["typed_views"], ref["typed_views"]):
        if len(have) != len(want) or any(abs(h - w) > step / 2 + 1e-6 * abs(w) for h, w in zip(have, want)):
            fail("reflected %s = %s where unit scale has %s" % (what, have, want))


def to_json(m):
    out = dict(m)
    out["curves"] = {n: np.packbits(v).tobytes().hex() + ":%d:%d" % v.shape for n, v in m["curves"].items()}
    return out


def from_json(m):
    out = dict(m)
    curves = {}
    for n, text in m.get("curves", {}).items():
        bits, h, w = text.split(":")
        curves[n] = np.unpackbits(np.frombuffer(bytes.fromhex(bits), np.uint8))[:int(h) * int(w)].reshape(
            int(h), int(w)).astype(bool)
    out["curves"] = curves
    return out

# Finds the colour bar of the legend in slot 0 of a square PPM picture:
# prints "ok" when the cells of the bar lie inside the slot's rectangle,
# run from blue at the bottom to red at the top, and the strip beside the
# bar (left of the ticks) is background.
import sys

import numpy as np

path, x0, x1, y0, y1 = sys.argv[1], *map(float, sys.argv[2:6])
# Optional: the picture is the square of this size at (left, top) pixels.
crop = [int(v) for v in sys.argv[6:9]]
with open(path, "rb") as f:
    data = f.read()
# Header fields (comments skipped), then one blank, then the pixels.
fields, pos = [], 0
while len(fields) < 4:
    while data[pos : pos + 1].isspace():
        pos += 1
    if data[pos : pos + 1] == b"#":
        pos = data.index(b"\n", pos) + 1
        continue
    end = pos
    while not data[end : end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
assert fields[0] == b"P6", fields[0]
w, h = int(fields[1]), int(fields[2])
img = np.frombuffer(data[pos + 1 : pos + 1 + w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(int)
if crop:
    left, top, size = crop
    img = img[top : top + size, left : left + size]
    w = h = size
background = img[h - 1, w // 2]

def rows(ya, yb):  # display fractions (origin bottom left) to row indexes
    return int(round((1 - yb) * h)), int(round((1 - ya) * h))

r0, r1 = rows(y0, y1)
c0, c1 = int(round(x0 * w)), int(round(x1 * w))
inner = img[r0 + 3 : r1 - 3, c0 + 2 : c1 - 2]
if (np.abs(inner - background).sum(axis=2) == 0).any():
    sys.exit("background inside the bar")
top, bottom = inner[:3].mean(axis=(0, 1)), inner[-3:].mean(axis=(0, 1))
if not (top[0] > top[2] and bottom[2] > bottom[0]):
    sys.exit("bar colours %s at the top, %s at the bottom" % (top, bottom))
above = img[max(r0 - 12, 0) : r0 - 4, c0 + 2 : c1 - 2]
if (np.abs(above - background).sum(axis=2) != 0).mean() > 0.5:
    sys.exit("the bar goes on above its slot")
print("ok")

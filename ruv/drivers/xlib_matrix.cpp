/*
 * The Xlib driver's mapping from model coordinates to window pixels: the
 * centred square, its clip rectangle and the device matrix.
 */
#include <cmath>

#include "ruv/drivers/xdrivers.h"
#include "ruv/matrix.h"

void x11_square(int width, int height, const float clip[4], XlibSquare *out)
{
    int s = width < height ? width : height;
    out->s = s;
    out->ox = (width - s) / 2;
    out->oy = (height - s) / 2;
    float dx = clip[1] - clip[0], dy = clip[3] - clip[2];
    /* An extent of exactly 1 is the whole square; so is a rectangle with
     * nothing in it, which would otherwise make X refuse the clip, and one
     * so far outside the square (or not a number) that its pixels would be
     * no int. */
    auto pixels = [](float f) { return std::fabs(f) <= 1e4f; };
    bool whole = dx == 1 || dy == 1 || !(dx > 0) || !(dy > 0) || !pixels(dx) || !pixels(dy) ||
                 !pixels(clip[0]) || !pixels(clip[3]);
    int cw = whole ? 0 : static_cast<int>(dx * s) + 1, ch = whole ? 0 : static_cast<int>(dy * s) + 1;
    if (whole || cw < 1 || ch < 1) {
        out->clip[0] = out->ox;
        out->clip[1] = out->oy;
        out->clip[2] = s;
        out->clip[3] = s;
        return;
    }
    out->clip[0] = out->ox + static_cast<int>(clip[0] * s);
    out->clip[1] = out->oy + static_cast<int>((1 - clip[3]) * s);
    out->clip[2] = cw;
    out->clip[3] = ch;
}

namespace {

/* c = a b, row-vector storage order. */
void multiply(const float a[16], const float b[16], float c[16])
{
    ruv_matrix_product<float>(a, b, c);
}

short clamp_coord(float v)
{
    if (!(v == v))
        return 0;
    if (v > X11_COORD_LIMIT)
        return X11_COORD_LIMIT;
    if (v < -X11_COORD_LIMIT)
        return -X11_COORD_LIMIT;
    return static_cast<short>(static_cast<int>(v));
}

}  // namespace

void x11_make_device_matrix(const float m1[16], const float m2[16], const float m3[16],
                            const XlibSquare *sq, float out[16])
{
    float d[16] = {0};
    float s = static_cast<float>(sq->s);
    d[0] = s;
    d[5] = -s;
    d[10] = 1;
    d[12] = static_cast<float>(sq->ox);
    d[13] = static_cast<float>(sq->oy) + s;
    d[15] = 1;
    float t[16];
    multiply(m1, m2, t);
    multiply(t, m3, t);
    multiply(t, d, out);
}

XPoint x11_device_point(const float g[16], float x, float y, float z)
{
    float X = x * g[0] + y * g[4] + z * g[8] + g[12];
    float Y = x * g[1] + y * g[5] + z * g[9] + g[13];
    float W = x * g[3] + y * g[7] + z * g[11] + g[15];
    /* The perspective division for every primitive; a point in the eye's
     * plane has no image and is left undivided. */
    if (W != 0 && W == W) {
        X /= W;
        Y /= W;
    }
    XPoint p;
    p.x = clamp_coord(X);
    p.y = clamp_coord(Y);
    return p;
}

void x11_polyline_pieces(int n, std::vector<int> *starts, std::vector<int> *counts)
{
    starts->clear();
    counts->clear();
    for (int k = 0; 127 * k < n; k++) {
        int first = 127 * k;
        int last = first + 127 < n - 1 ? first + 127 : n - 1;
        starts->push_back(first);
        counts->push_back(last - first + 1);
    }
}

/*
 * The cursors of Ruv's interaction, red on grey: one per event mode, the
 * corners of a rubber rectangle, and those of panning, rotating and
 * zooming.  Made once per process on the display that first asks.
 */
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <cstdio>

#include "ruv/RuvDrawP.h"

namespace {

Cursor cursors[RUV_CURSORS];
Display *made_on = nullptr;

/* 16 x 16 bitmaps, two bytes a row, least significant bit leftmost:
 * source, then mask, with their hot spots. */
struct Bitmap {
    const char *source, *mask;
    unsigned x, y;
};
const Bitmap MODE0 = {"0000f8010402020002000c00f00100020004000400040402f801002000000000",
                      "f801fc03fe0707020f00fe01fc03f007000e000e060efe07fc73f87100700000", 13, 13};
const Bitmap MODE1 = {"00003e00420082008200820042003e0002000200020002000200022002000000",
                      "3f007f00ff00c701c701c701ff007f003f000700070007000770077007700700", 13, 13};
const Bitmap ZOOM = {"0000c00730180820c82704440442044184404440c82708203018c00700000000",
                     "e00ff03ff87ffc7ffefffefffefffefffefffefffefffc7ffc7ff83fe00f0000", 8, 7};

void bytes_of(const char *hex, char out[32])
{
    for (int i = 0; i < 32; i++) {
        unsigned v = 0;
        std::sscanf(hex + 2 * i, "%2x", &v);
        out[i] = static_cast<char>(v);
    }
}

Cursor bitmap_cursor(Display *d, const Bitmap &b, XColor *fg, XColor *bg)
{
    char src[32], mask[32];
    bytes_of(b.source, src);
    bytes_of(b.mask, mask);
    Window root = DefaultRootWindow(d);
    Pixmap s = XCreateBitmapFromData(d, root, src, 16, 16);
    Pixmap m = XCreateBitmapFromData(d, root, mask, 16, 16);
    Cursor c = XCreatePixmapCursor(d, s, m, fg, bg, b.x, b.y);
    XFreePixmap(d, s);
    XFreePixmap(d, m);
    return c;
}

}  // namespace

const Cursor *ruv_cursors(Display *d)
{
    if (made_on)
        return cursors;
    made_on = d;
    Colormap cmap = DefaultColormap(d, DefaultScreen(d));
    XColor red{}, grey{}, exact;
    XAllocNamedColor(d, cmap, "red", &red, &exact);
    XAllocNamedColor(d, cmap, "grey", &grey, &exact);
    const unsigned shapes[RUV_CURSORS] = {0, 0, XC_crosshair, XC_top_left_arrow,
                                          XC_top_left_arrow, XC_crosshair, XC_X_cursor,
                                          XC_top_left_corner, XC_top_right_corner,
                                          XC_bottom_left_corner, XC_bottom_right_corner,
                                          XC_top_left_arrow, XC_fleur, XC_exchange, 0};
    for (int i = 0; i < RUV_CURSORS; i++) {
        if (i == 0 || i == 1 || i == RUV_CURSORS - 1) {
            cursors[i] = bitmap_cursor(d, i == 0 ? MODE0 : i == 1 ? MODE1 : ZOOM, &red, &grey);
        } else {
            cursors[i] = XCreateFontCursor(d, shapes[i]);
            XRecolorCursor(d, cursors[i], &red, &grey);
        }
    }
    return cursors;
}

void ruv_cursors_reset(void)
{
    /* The cursors go with the connection they were made on. */
    for (Cursor &c : cursors)
        c = 0;
    made_on = nullptr;
}

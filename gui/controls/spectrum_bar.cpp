// The XmSpectrumBar widget class (see spectrum_bar.h).  Everything is drawn
// into two scratch pixmaps, the marker area and the strip; expose and the
// interactive paths only copy them to the window.  Xt calls the methods
// and actions below through C function pointers: none of them lets an
// exception out.
#include "gui/controls/spectrum_bar.h"

#include "gui/controls/color_tables.h"
#include "gui/controls/spectrum_points.h"

#include <Xm/BaseClassP.h>
#include <Xm/ColorP.h>
#include <Xm/DrawP.h>
#include <Xm/PrimitiveP.h>
#include <Xm/RepType.h>
#include <Xm/Screen.h>
#include <Xm/ScrollBarP.h>
#include <Xm/ScrolledW.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

// Motif's cache of scratch pixmaps per screen.
extern "C" {
// A pixmap taken with the first function must go back through the second on the same screen. In
// this widget that pairing is kept by take_pixmap and give_back.
Pixmap _XmAllocScratchPixmap(XmScreen screen, Cardinal depth, Dimension width, Dimension height);
void _XmFreeScratchPixmap(XmScreen screen, Pixmap pixmap);
}

namespace {

// HELD is set by a press inside the frame and cleared by Release or CancelDrag; the repeat timer
// stops once it is clear. REPEAT_TICKED marks that the first timer expiry has been used up.
// USER_VALUE is set when XmNvalue is passed in, and tells SetValues that the value is still in the
// caller's sense.
enum : unsigned char { HELD = 1, REPEAT_TICKED = 2, USER_VALUE = 4 };
// The resource default of XmNvalue, which lets validate tell "no value at creation" from a given
// one. In a later set-values the same number is an ordinary value and is clamped to the maximum.
enum { NOT_GIVEN = INT_MAX };

// Pixels in window coordinates. After layout the width and height are never negative, but x can
// be: the marker area may start half a marker to the left of the window.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The value is kept in the widget's own sense, growing downwards or to the right. When the low bit
// of processing_direction is clear, callers see it mirrored, so it should leave the widget through
// exported_value.
struct SpectrumBarPart {
    // Resources.
    int value, minimum, maximum;
    // Bit 0 of the direction means the maximum lies at the bottom or right, and bit 1 means the
    // bar is horizontal. A nonzero control_orientation puts the markers above the strip of a
    // horizontal bar, or towards the right in a vertical one.
    unsigned char orientation, control_orientation, processing_direction;
    // Turns red, green and blue fractions into a pixel. It is called while drawing, so a new
    // function shows only after both pixmaps have been drawn again.
    XmSpectrumBarColorFunction color_function;
    // Both are passed on to the sampling of the strip. Equal spacing also places the markers
    // evenly, greys them and makes Select ignore presses.
    unsigned char smoothing, equalspacing;
    int increment, page_increment, initial_delay, repeat_delay;
    XtCallbackList value_changed_callback, increment_callback, decrement_callback, page_increment_callback,
        page_decrement_callback, drag_callback;

    // State.  Xt copies the record byte for byte in set-values, so the
    // point model lives on the heap and only its pointer is here.
    SpectrumPointList *model;
    // The background GC both clears the pixmaps and copies them to the window. The foreground of
    // the colour and arrow GCs changes while drawing, so code using them sets it first.
    GC background_gc, color_gc, arrow_gc, stipple_gc;
    Pixmap stipple;                     // Motif's "25_foreground", depth 1
    // Each pixmap has the size of its rectangle below; copying relies on the two being changed
    // together.
    Pixmap marker_pixmap, strip_pixmap; // scratch pixmaps, None when empty
    Rect area, strip;
    int marker_x, marker_y;            // the selected marker's coordinate
    int marker_width, marker_height;
    // A combination of HELD, REPEAT_TICKED and USER_VALUE.
    unsigned char flags;
    // True while a pressed button moves the selected marker. Moved does nothing without it, and
    // Release reports a new value only with it; a press that steps by pages leaves it unset.
    Boolean dragging;
    int saved_value;                   // the value at the last press or release
    // The StepKind that the timer repeats, chosen by the press that started it.
    int repeat_kind;
    // Zero when no timer is pending; remove_timer relies on this.
    XtIntervalId timer;
    // INT_MIN stands for no coordinate yet, so that the next call of Moved is not taken for a
    // repeat.
    int last_drag;                     // the last drag coordinate along the bar
    int grab_along, grab_across;       // pointer minus marker coordinate
};

// Xt and Motif address the record by the layout of their own classes, so the superclass parts come
// first and in this order. The widget's own fields can be rearranged freely, as the resource table
// takes their offsets from the record.
struct SpectrumBarRec {
    CorePart core;
    XmPrimitivePart primitive;
    SpectrumBarPart bar;
};
using SpectrumBar = SpectrumBarRec *;

// The class adds no methods of its own, so its record ends with the Primitive part.
struct SpectrumBarClassRec {
    CoreClassPart core_class;
    XmPrimitiveClassPart primitive_class;
};

// An unchecked cast: the widget must be a spectrum bar. Public functions test the class before
// they come here; class methods and actions get their widget from Xt.
SpectrumBarPart &part(Widget w) { return reinterpret_cast<SpectrumBar>(w)->bar; }
bool horizontal(Widget w) { return part(w).orientation == XmHORIZONTAL; }

// Memory exhaustion is the only way code below throws: end as Xt ends on
// it, with a message, never by unwinding into Xt.
template <class F>
void guarded(Widget w, const char *where, F f) noexcept {
    // A return inside the passed lambda leaves only the lambda, not the method around it. As the
    // function is noexcept, an exception thrown by the error handler itself would end the program
    // instead of reaching Xt.
    try {
        f();
    } catch (const std::exception &e) {
        XtAppErrorMsg(XtWidgetToApplicationContext(w), "noMemory", where, "XmSpectrumBar", const_cast<char *>(e.what()),
                      nullptr, nullptr);
    } catch (...) {
        XtAppErrorMsg(XtWidgetToApplicationContext(w), "noMemory", where, "XmSpectrumBar",
                      const_cast<char *>("unexpected failure"), nullptr, nullptr);
    }
}

// Xt and Motif tables and calls take plain char pointers, so literals lose their const here. The
// text must not be written to.
char *S(const char *text) { return const_cast<char *>(text); }

// ---------------------------------------------------------------------------
// Geometry along and across the bar
// ---------------------------------------------------------------------------

int along_start(Widget w) { return horizontal(w) ? part(w).area.x : part(w).area.y; }
int along_length(Widget w) { return horizontal(w) ? part(w).area.width : part(w).area.height; }
// Along a vertical bar this is 1, because layout gives its markers a height of one pixel.
int marker_length(Widget w) { return horizontal(w) ? part(w).marker_width : part(w).marker_height; }
// Returned by reference, so that callers can set the coordinate without asking for the
// orientation. The selected point does not follow by itself: move_marker has to be called
// afterwards.
int &marker_along(Widget w) { return horizontal(w) ? part(w).marker_x : part(w).marker_y; }
int &marker_across(Widget w) { return horizontal(w) ? part(w).marker_y : part(w).marker_x; }

// Spreads the range over the length left beside the marker, rounded to a pixel. With a length of
// 100, a marker of 10 and a range of 0 to 100, the value 50 gives 0.9 * 50 + 0.5, so 45 pixels
// after the start. Equal bounds would divide by zero and give the start.
int value_to_coord(Widget w, int value) {
    SpectrumBarPart &b = part(w);
    if (b.maximum == b.minimum) return along_start(w);
    double room = along_length(w) - marker_length(w);
    return along_start(w) + static_cast<int>(room / (b.maximum - b.minimum) * (value - b.minimum) + 0.5);
}

// The fraction is of the whole length, while value_to_coord uses the length less the marker; the
// two scales must not be mixed. The result is not clamped, so the caller keeps the coordinate
// within the area or clamps afterwards.
float coord_to_position(Widget w, int coord) {
    int length = along_length(w);
    if (length <= 0) return 0.0f;
    return static_cast<float>(coord - along_start(w)) / static_cast<float>(length);
}

// The inverse of coord_to_position. The conversion cuts off the fraction, so a product just under
// a whole number would lose a pixel without the small addition. A position of 0.25 in a length of
// 200 gives 50 pixels after the start.
int position_to_coord(Widget w, float position) {
    // A position taken from a coordinate may come back a hair below it.
    return along_start(w) + static_cast<int>(position * static_cast<float>(along_length(w)) + 0.001f);
}

// The selected point is the one with the highest rank, count - 1; no separate field records it.
// The result is an index into the points and may change when the list is sorted, so it is asked
// for again after drawing markers.
int selected_index(Widget w) {
    const SpectrumPointList *m = part(w).model;
    return spectrumListFindRank(m, m->count - 1);
}

// The reference must not be kept across a sort or a change of the list, which draw_markers, among
// others, brings about.
SpectrumPoint &selected_point(Widget w) {
    return part(w).model->points[static_cast<std::size_t>(selected_index(w))];
}

// With a range of 0 to 100 and the maximum at the top or left, an internal 30 is reported as 70.
// Mirroring twice gives the first value back, so the same formula serves both ways.
int exported_value(Widget w) {
    const SpectrumBarPart &b = part(w);
    return (b.processing_direction & 1) ? b.value : b.maximum + b.minimum - b.value;
}

// ---------------------------------------------------------------------------
// Drawing into the scratch pixmaps
// ---------------------------------------------------------------------------

XmScreen xm_screen(Widget w) { return reinterpret_cast<XmScreen>(XmGetXmScreen(XtScreen(w))); }

// Setting the pixmap to None makes a second call harmless and tells the copy functions that there
// is nothing to show.
void give_back(Widget w, Pixmap *pixmap) {
    if (*pixmap != None) _XmFreeScratchPixmap(xm_screen(w), *pixmap);
    *pixmap = None;
}

Pixmap take_pixmap(Widget w, int width, int height) {
    // X has no pixmaps without area, and its drawing coordinates are signed 16-bit numbers. The
    // test also keeps the casts to Dimension below from cutting a size short.
    if (width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff) return None;
    return _XmAllocScratchPixmap(xm_screen(w), w->core.depth, static_cast<Dimension>(width),
                                 static_cast<Dimension>(height));
}

// The thresholds 0 to 15, each once. A component is scaled to 0..48, the threshold is added and
// the sum divided by 16. For 128 the scaled value is 24, so thresholds below 8 give level 1 and
// the others level 2: half the pixels each. 255 gives level 3 under every threshold.
const int DITHER[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

// Colours at 8 and 12 bits: four levels per component, ordered dither.
void put_dithered_strip(Widget w, Pixmap pixmap, int e, int along, int across, const unsigned char *colors) {
    // The colours are three bytes for each pixel along the strip, and e is the thickness of the
    // frame around it. The image is built in memory and sent in one request.
    SpectrumBarPart &b = part(w);
    Display *d = XtDisplay(w);
    // The index holds two bits per component, red highest. Index 27 is 01 10 11 in binary: red a
    // third, green two thirds and blue full. Asking for the 64 pixels beforehand keeps the colour
    // function out of the pixel loop.
    Pixel levels[64];
    for (int i = 0; i < 64; ++i)
        levels[i] = b.color_function(static_cast<float>(i >> 4) * 0.333333f,
                                     static_cast<float>((i >> 2) & 3) * 0.333333f,
                                     static_cast<float>(i & 3) * 0.333333f);
    // In a horizontal bar the colours run along the columns, in a vertical one along the rows; j
    // and a below follow the same choice.
    bool across_rows = horizontal(w);
    int width = across_rows ? along : across, height = across_rows ? across : along;
    int depth = static_cast<int>(w->core.depth);
    // The zero for bytes per line lets Xlib work out the row size from the width and padding. The
    // data can be allocated only afterwards, because its size depends on that result.
    XImage *image = XCreateImage(d, DefaultVisualOfScreen(XtScreen(w)), static_cast<unsigned>(depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                 depth == 8 ? 32 : 16, 0);
    if (!image) return;
    // Taken with malloc because XDestroyImage releases the data together with the image.
    image->data = static_cast<char *>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    int step = depth == 8 ? 1 : 2;
    for (int row = 0; row < height; ++row) {
        auto *line = reinterpret_cast<unsigned char *>(image->data) + static_cast<std::size_t>(row) * image->bytes_per_line;
        for (int col = 0; col < width; ++col) {
            int j = across_rows ? col : row, a = across_rows ? row : col;
            // The colour depends only on the place along the strip; the place across it changes
            // just the dither threshold.
            const unsigned char *c = colors + 3 * j;
            int m = DITHER[j & 3][a & 3];
            int r = (48 * c[0] / 255 + m) >> 4, g = (48 * c[1] / 255 + m) >> 4, bl = (48 * c[2] / 255 + m) >> 4;
            unsigned char pixel = static_cast<unsigned char>(levels[r << 4 | g << 2 | bl] & 0xff);
            if (step == 1) {
                line[col] = pixel;
            } else {
                line[2 * col] = 0;
                line[2 * col + 1] = pixel;
            }
        }
    }
    XPutImage(d, pixmap, b.color_gc, image, 0, 0, e, e, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XDestroyImage(image);
}

// The old pixmap goes back to the cache; a new one of the rectangle's size,
// cleared to the background, takes its place (None when it has no area).
bool fresh_pixmap(Widget w, Pixmap *pixmap, const Rect &r) {
    give_back(w, pixmap);
    *pixmap = take_pixmap(w, r.width, r.height);
    // None goes back as false, and the caller then draws nothing. The copy functions skip such a
    // pixmap as well, so a bar too small to show needs no further test.
    if (*pixmap == None) return false;
    // A scratch pixmap may still hold what an earlier user drew, so the whole of it is cleared.
    XFillRectangle(XtDisplay(w), *pixmap, part(w).background_gc, 0, 0, static_cast<unsigned>(r.width),
                   static_cast<unsigned>(r.height));
    return true;
}

// Draws only into the pixmap: the window changes when copy_strip or an expose follows. Frame and
// colours are drawn from scratch each time, so a caller need not know what changed.
void draw_strip(Widget w) {
    SpectrumBarPart &b = part(w);
    if (!fresh_pixmap(w, &b.strip_pixmap, b.strip)) return;
    Display *d = XtDisplay(w);
    auto *p = reinterpret_cast<SpectrumBar>(w);
    int e = p->primitive.shadow_thickness;
    int inner_w = b.strip.width - 2 * e, inner_h = b.strip.height - 2 * e;
    // The frame would fill the whole strip; the pixmap stays cleared.
    if (inner_w <= 0 || inner_h <= 0) return;
    XmeDrawShadows(d, b.strip_pixmap, p->primitive.top_shadow_GC, p->primitive.bottom_shadow_GC, 0, 0,
                   static_cast<Dimension>(b.strip.width), static_cast<Dimension>(b.strip.height),
                   static_cast<Dimension>(e), XmSHADOW_IN);
    bool h = horizontal(w);
    int along = h ? inner_w : inner_h, across = h ? inner_h : inner_w;
    std::vector<unsigned char> colors = spectrumListSample(*b.model, along, b.smoothing, b.equalspacing);
    // The loops below read three bytes for every pixel along the strip, so a sample of another
    // size is not used and only the frame remains.
    if (colors.size() != 3u * static_cast<std::size_t>(along)) return;
    // At 8 and 12 bits the strip is dithered from 64 pixels; at the higher depths every place
    // along it gets its own colour as one line across the strip.
    switch (w->core.depth) {
    case 8:
    case 12:
        put_dithered_strip(w, b.strip_pixmap, e, along, across, colors.data());
        break;
    case 15:
    case 16:
    case 24:
    case 32:
        for (int i = 0; i < along; ++i) {
            const unsigned char *c = &colors[3 * static_cast<std::size_t>(i)];
            XSetForeground(d, b.color_gc, b.color_function(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f));
            if (h)
                XDrawLine(d, b.strip_pixmap, b.color_gc, e + i, e, e + i, e + across - 1);
            else
                XDrawLine(d, b.strip_pixmap, b.color_gc, e, e + i, e + across - 1, e + i);
        }
        break;
    default:
        break;  // the frame only
    }
}

void fill_polygon(Display *d, Drawable pixmap, GC gc, std::initializer_list<XPoint> points) {
    // Xlib takes a pointer to points that are not const, while an initializer list is const, hence
    // the copy. Convex is a promise to the server, so points passed here have to outline a convex
    // shape in order.
    std::vector<XPoint> p(points);
    XFillPolygon(d, pixmap, gc, p.data(), static_cast<int>(p.size()), Convex, CoordModeOrigin);
}

// A pentagon pointing down, raised, with a sunken colour swatch; the
// selected one carries a yellow arrow.
void draw_marker(Widget w, Drawable pixmap, int x, int y, int mw, int mh, bool selected) {
    // The marker's upper left corner is (x, y) and its tip is at (x + mw / 2, y + mh). The colour
    // GC must already carry the point's colour, since the swatch is filled with whatever
    // foreground it has.
    auto *p = reinterpret_cast<SpectrumBar>(w);
    SpectrumBarPart &b = p->bar;
    Display *d = XtDisplay(w);
    GC top = p->primitive.top_shadow_GC, bottom = p->primitive.bottom_shadow_GC;
    int e = p->primitive.shadow_thickness;
    int half = mw / 2;
    // The height of the triangle that ends in the tip, which has nearly equal sides. With a width
    // of 20 and a shadow of 2, half is 10 and l is 17; the inset m of the inner tip is 4, the
    // inner height k is 13 and the half width a of the arrow is 5.
    int l = static_cast<int>(half * 1.732);
    int m = static_cast<int>(e * 1.732) + 1;
    int k = static_cast<int>((mw - 2 * e) * 1.732 * 0.5);
    int a = static_cast<int>(std::floor(7.0 * (k + 1) / 30.0) * 1.732);
    int y1 = y + mh - m, y2 = y1 - (k + 1), cx = x + half;
    auto pt = [](int px, int py) { return XPoint{static_cast<short>(px), static_cast<short>(py)}; };
    // P0 to P4 go round the outer pentagon from the tip, P5 to P9 round the inner one in the same
    // order, and P10 to P13 are the corners of the swatch. Each bevel below joins an outer edge to
    // the matching inner edge.
    XPoint P0 = pt(cx, y + mh), P1 = pt(x + mw, y + mh - l), P2 = pt(x + mw, y), P3 = pt(x, y),
           P4 = pt(x, y + mh - l), P5 = pt(cx, y1), P6 = pt(x + mw - e, y2), P7 = pt(x + mw - e, y + e),
           P8 = pt(x + e, y + e), P9 = pt(x + e, y2), P10 = pt(x + mw - 2 * e - 1, y2),
           P11 = pt(x + mw - 2 * e - 1, y + 2 * e + 1), P12 = pt(x + 2 * e + 1, y + 2 * e + 1),
           P13 = pt(x + 2 * e + 1, y2);
    // The two right-hand edges take the bottom shadow; the top, the left and the lower left take
    // the top shadow. This is what makes the marker look raised.
    fill_polygon(d, pixmap, bottom, {P0, P1, P6, P5});
    fill_polygon(d, pixmap, bottom, {P1, P2, P7, P6});
    fill_polygon(d, pixmap, top, {P2, P3, P8, P7});
    fill_polygon(d, pixmap, top, {P3, P4, P9, P8});
    fill_polygon(d, pixmap, top, {P4, P0, P5, P9});
    fill_polygon(d, pixmap, b.background_gc, {P5, P6, P7, P8, P9});
    if (mw > 2 * e) {
        fill_polygon(d, pixmap, b.color_gc, {P10, P11, P12, P13});
        // In a small marker these differences can be zero or negative, and a negative one would
        // turn into a huge size when cast to Dimension.
        int sw = P10.x - P12.x, sh = P10.y - P11.y;
        if (mw > 4 * e && sw > 0 && sh > 0)
            XmeDrawShadows(d, pixmap, top, bottom, P12.x, P12.y, static_cast<Dimension>(sw),
                           static_cast<Dimension>(sh), static_cast<Dimension>(e), XmSHADOW_IN);
    }
    if (selected) {
        // Set at each drawing, because the colour function may have been replaced since the last
        // one.
        XSetForeground(d, b.arrow_gc, b.color_function(1, 1, 0));
        int aw = 2 * a, ah = static_cast<int>(0.65 * (k + 1));
        if (aw > 0 && ah > 0)
            XmeDrawArrow(d, pixmap, bottom, top, b.arrow_gc, static_cast<Position>(cx - a),
                         static_cast<Position>(static_cast<int>(y1 - 0.85 * (k + 1))), static_cast<Dimension>(aw),
                         static_cast<Dimension>(ah), static_cast<Dimension>(e), XmARROW_DOWN);
    }
}

// Markers of a vertical bar are one pixel long along it: a coloured band
// across the area, the selected one outlined.
void draw_band(Widget w, Drawable pixmap, int y, int width, bool selected) {
    SpectrumBarPart &b = part(w);
    Display *d = XtDisplay(w);
    // Three rows centred on y: for y = 50 they are 49 to 51.
    XFillRectangle(d, pixmap, b.color_gc, 0, y - 1, static_cast<unsigned>(width), 3);
    if (selected) {
        XSetForeground(d, b.arrow_gc, b.color_function(1, 1, 0));
        // XDrawRectangle covers one pixel more than the given width and height. A height of 4 from
        // y - 2 therefore takes rows 48 to 52 for y = 50, just round the band, and the width is
        // reduced by one to stay inside the pixmap.
        XDrawRectangle(d, pixmap, b.arrow_gc, 0, y - 2, static_cast<unsigned>(std::max(width - 1, 0)), 4);
    }
}

// Draws into the pixmap only; copy_markers or an expose shows it. Outside points mode the pixmap
// stays cleared, so old markers vanish. The list gets sorted here, which makes earlier indices and
// references unreliable for the caller.
void draw_markers(Widget w) {
    SpectrumBarPart &b = part(w);
    if (!fresh_pixmap(w, &b.marker_pixmap, b.area)) return;
    Display *d = XtDisplay(w);
    SpectrumPointList &m = *b.model;
    if (!m.pointsMode) return;
    spectrumListSort(&m);
    bool h = horizontal(w);
    // The places are counted along the strip, not along the marker area, so that markers point at
    // their colours.
    int length = h ? b.strip.width : b.strip.height;
    int n = m.count;
    // Going by rank puts the selected marker, which has the highest, on top of those it overlaps.
    for (int rank = 0; rank < n; ++rank) {
        int i = spectrumListFindRank(&m, rank);
        // A rank that was not found gives no usable index, and that marker is skipped.
        if (i >= n) continue;
        const SpectrumPoint &p = m.points[static_cast<std::size_t>(i)];
        int at;
        // Each marker stands in the middle of an equal cell and its index in the sorted list
        // decides which. With a length of 180 and 3 points the cell is 60, and the markers come to
        // 30, 90 and 150.
        if (b.equalspacing) {
            int cell = length / n;
            at = static_cast<int>(static_cast<double>(i) / (n - 1) * (length - cell)) + cell / 2;
        } else {
            at = static_cast<int>(p.position * static_cast<float>(length));
        }
        XSetForeground(d, b.color_gc, b.color_function(p.red, p.green, p.blue));
        if (h)
            draw_marker(w, b.marker_pixmap, at, 0, b.marker_width, b.marker_height, rank == n - 1);
        else
            draw_band(w, b.marker_pixmap, at, b.area.width, rank == n - 1);
    }
    // The stipple is laid over the finished markers and greys them, matching Select, which takes
    // no presses under equal spacing.
    if (b.equalspacing)
        XFillRectangle(d, b.marker_pixmap, b.stipple_gc, 0, 0, static_cast<unsigned>(b.area.width),
                       static_cast<unsigned>(b.area.height));
}

void copy_markers(Widget w) {
    SpectrumBarPart &b = part(w);
    // Before the widget is realized there is no window to copy to. The pixmap is kept and reaches
    // the window with the first expose.
    if (!XtIsRealized(w) || b.marker_pixmap == None) return;
    XCopyArea(XtDisplay(w), b.marker_pixmap, XtWindow(w), b.background_gc, 0, 0,
              static_cast<unsigned>(b.area.width), static_cast<unsigned>(b.area.height), b.area.x, b.area.y);
}

void copy_strip(Widget w) {
    SpectrumBarPart &b = part(w);
    if (!XtIsRealized(w) || b.strip_pixmap == None) return;
    XCopyArea(XtDisplay(w), b.strip_pixmap, XtWindow(w), b.background_gc, 0, 0,
              static_cast<unsigned>(b.strip.width), static_cast<unsigned>(b.strip.height), b.strip.x, b.strip.y);
}

// For changes to the points or the drawing style while the sizes stay the same. Both pixmaps are
// finished before either is copied, so the window goes from one state to the next quickly.
void redraw(Widget w) {
    draw_strip(w);
    draw_markers(w);
    copy_strip(w);
    copy_markers(w);
}

// The selected point takes the position of the marker coordinate; markers
// redrawn.
void move_marker(Widget w) {
    // The caller sets marker_along first, since the position is worked out from it. The strip is
    // left alone: step and CancelDrag draw it themselves, and a drag leaves it until the button is
    // released.
    selected_point(w).position = coord_to_position(w, marker_along(w));
    draw_markers(w);
    copy_markers(w);
}

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// The call data of every list: the value, the event's coordinate along the
// bar and the point at index.
XmSpectrumBarCallbackStruct call_data(Widget w, int reason, XEvent *event, int index) {
    // The braces set every field to zero, so without an event the pixel is 0, and with an index
    // outside the list the position and colours are 0 too.
    XmSpectrumBarCallbackStruct data{};
    data.reason = reason;
    data.event = event;
    data.value = exported_value(w);
    // An XEvent is a union, so the type decides which member may be read.
    if (event && (event->type == ButtonPress || event->type == ButtonRelease))
        data.pixel = horizontal(w) ? event->xbutton.x : event->xbutton.y;
    else if (event && event->type == MotionNotify)
        data.pixel = horizontal(w) ? event->xmotion.x : event->xmotion.y;
    else if (event && (event->type == KeyPress || event->type == KeyRelease))
        data.pixel = horizontal(w) ? event->xkey.x : event->xkey.y;
    const SpectrumPointList &m = *part(w).model;
    if (index >= 0 && index < m.count) {
        const SpectrumPoint &p = m.points[static_cast<std::size_t>(index)];
        data.index = index;
        data.position = p.position;
        data.red = p.red;
        data.green = p.green;
        data.blue = p.blue;
    }
    return data;
}

void call(Widget w, XtCallbackList list, int reason, XEvent *event, int index) {
    // The data lives on this stack frame: a callback that needs it later has to copy it.
    XmSpectrumBarCallbackStruct data = call_data(w, reason, event, index);
    XtCallCallbackList(w, list, &data);
}

// ---------------------------------------------------------------------------
// Layout, validation and stepping
// ---------------------------------------------------------------------------

void layout(Widget w) {
    // Works everything out again from the widget's size, thicknesses and orientation, and draws
    // both pixmaps. Nothing is copied to the window, so the caller relies on an expose or a
    // redisplay to follow. Marker sizes come first because the marker area depends on them.
    auto *p = reinterpret_cast<SpectrumBar>(w);
    SpectrumBarPart &b = p->bar;
    int W = p->core.width, H = p->core.height;
    int t = p->primitive.shadow_thickness + p->primitive.highlight_thickness;
    if (horizontal(w)) {
        // For a widget of 200 by 50 with t = 2 the marker is 18 high and 11 wide. With the
        // controls above, the area is 191 wide from x = 5, and the strip is 180 wide from x = 10.
        int mh = static_cast<int>(0.4 * H) - t;
        int mw = static_cast<int>(mh / 1.6);
        b.marker_height = std::max(mh, 0);
        b.marker_width = std::max(mw, 0);
        mw = b.marker_width;
        if (b.control_orientation) {
            // The area overhangs the strip by half a marker on either side. A marker drawn at 0 in
            // the pixmap thus has its tip above the first pixel of the strip.
            b.area = {W / 20 - (mw >> 1), t, mw + W - W / 10, b.marker_height};
            b.strip = {W / 20, static_cast<int>(0.4 * H), W - 2 * (W / 20), static_cast<int>(0.5 * H)};
        } else {
            b.area = {t - (mw >> 1), t + static_cast<int>(0.5 * H), W - 2 * t, b.marker_height};
            b.strip = {W / 10, t, W - 2 * (W / 10), static_cast<int>(0.5 * H)};
        }
    } else {
        int across = static_cast<int>(0.4 * W) - t;
        if (b.control_orientation)
            b.area = {t + static_cast<int>(0.4 * W), t, across, H - 2 * t};
        else
            b.area = {t, t, across, H - 2 * t};
        b.strip = {b.control_orientation ? t : static_cast<int>(0.4 * W), H / 10, static_cast<int>(0.5 * W),
                   H - 2 * (H / 10)};
        // A vertical marker spans the area and counts as one pixel along it, which value_to_coord
        // and step use as its length.
        b.marker_width = std::max(b.area.width, 0);
        b.marker_height = 1;
    }
    // Thick shadows in a small widget make these negative. Zero makes take_pixmap return None, and
    // the drawing and copying then skip that part.
    b.area.width = std::max(b.area.width, 0);
    b.area.height = std::max(b.area.height, 0);
    b.strip.width = std::max(b.strip.width, 0);
    b.strip.height = std::max(b.strip.height, 0);
    // Only now, since the coordinate depends on the final area and marker size.
    marker_along(w) = value_to_coord(w, b.value);
    marker_across(w) = horizontal(w) ? b.area.y : b.area.x;
    draw_strip(w);
    draw_markers(w);
}

// Vertical bars take the directions 0 and 1, horizontal ones 2 and 3.
bool direction_fits(unsigned char orientation, unsigned char direction) {
    return orientation == XmVERTICAL ? direction <= 1 : direction == 2 || direction == 3;
}

// Both defaults have the low bit set, so a bar with the default direction does not mirror its
// value.
unsigned char default_direction(unsigned char orientation) {
    return orientation == XmVERTICAL ? XmMAX_ON_BOTTOM : XmMAX_ON_RIGHT;
}

// At creation, without an old widget, bad settings fall back to fixed defaults; in set-values they
// fall back to the old ones. It has to run before mirror_value, which needs the final bounds.
void validate(Widget old_w, Widget new_w) {
    SpectrumBarPart &b = part(new_w);
    const SpectrumBarPart *old = old_w ? &part(old_w) : nullptr;
    if (!direction_fits(b.orientation, b.processing_direction)) {
        // Keeps the old low bit and sets the bit for the new orientation. A vertical bar with its
        // maximum at the bottom, 1, becomes a horizontal one with 3, its maximum at the right.
        b.processing_direction = old ? static_cast<unsigned char>((old->processing_direction & 1) |
                                                                  (b.orientation == XmVERTICAL ? 0 : 2))
                                     : default_direction(b.orientation);
    }
    // Both bounds are replaced together, even when just one was wrong. Afterwards minimum <
    // maximum holds, so the range can be divided by.
    if (b.minimum >= b.maximum) {
        b.minimum = old ? old->minimum : 0;
        b.maximum = old ? old->maximum : 100;
    }
    if (!old && b.value == NOT_GIVEN) {
        // The value in the range nearest to zero: 10 for 10 to 20, -5 for -20 to -5, and 0 for -5
        // to 5.
        b.value = b.minimum > 0 ? b.minimum : b.maximum <= 0 ? b.maximum : 0;
    } else if (b.value < b.minimum) {
        b.value = b.minimum;
    } else if (b.value > b.maximum) {
        // Too large a value becomes the minimum at creation, but the maximum in set-values.
        b.value = old ? b.maximum : b.minimum;
    }
    if (b.increment <= 0) b.increment = old ? old->increment : 1;
    if (b.page_increment <= 0) b.page_increment = old ? old->page_increment : 10;
    if (b.initial_delay <= 0) b.initial_delay = old ? old->initial_delay : 250;
    // Delays are in milliseconds. The 75 is used just for a value of zero or less given at
    // creation; a bar that names no repeat delay gets 50 from the resource table.
    if (b.repeat_delay <= 0) b.repeat_delay = old ? old->repeat_delay : 75;
}

void mirror_value(Widget w) {
    SpectrumBarPart &b = part(w);
    // Changes between the caller's sense and the internal one, in place. Applying it once too
    // often shows as a value counted from the wrong end.
    b.value = b.maximum + b.minimum - b.value;
}

// The numbers are those of Motif's callback reasons: step passes them on as the reason and uses
// them as the index of its swap table, so they cannot be renumbered.
enum StepKind { STEP_INCREMENT = 3, STEP_DECREMENT = 4, STEP_PAGE_INCREMENT = 5, STEP_PAGE_DECREMENT = 6 };

// Moves the selected point, not the value resource. Keys and the repeat timer both come through
// here. The size is a fraction of the length: with a length of 200 and a marker of 20, a step is
// 0.005 and a page 0.1.
void step(Widget w, XEvent *event, int kind) {
    SpectrumBarPart &b = part(w);
    int length = along_length(w);
    if (length <= 0 || b.model->count < 2) return;
    float size = (kind == STEP_INCREMENT || kind == STEP_DECREMENT ? 1.0f : static_cast<float>(marker_length(w))) /
                 static_cast<float>(length);
    SpectrumPoint &p = selected_point(w);
    float moved = p.position + (kind == STEP_INCREMENT || kind == STEP_PAGE_INCREMENT ? size : -size);
    moved = std::min(1.0f, std::max(0.0f, moved));
    // At an end the clamped position is the old one. Nothing is drawn or reported, even if the
    // timer goes on ticking.
    if (moved == p.position) return;
    // The coordinate is set first because move_marker derives the position from it again. The
    // point thus ends on a whole pixel; p is not used after this, as the markers' drawing sorts
    // the list.
    marker_along(w) = position_to_coord(w, moved);
    move_marker(w);
    int chosen = kind;
    // The marker moves the same way on the screen whatever the direction. With the maximum at the
    // top or left that movement lowers the reported value, so an increment is announced as a
    // decrement and the other way round.
    if ((b.processing_direction & 1) == 0) {
        static const int swapped[] = {0, 0, 0, STEP_DECREMENT, STEP_INCREMENT, STEP_PAGE_DECREMENT,
                                      STEP_PAGE_INCREMENT};
        chosen = swapped[kind];
    }
    XtCallbackList list = chosen == STEP_INCREMENT        ? b.increment_callback
                          : chosen == STEP_DECREMENT      ? b.decrement_callback
                          : chosen == STEP_PAGE_INCREMENT ? b.page_increment_callback
                                                          : b.page_decrement_callback;
    int reason = chosen;
    // A caller with just a value-changed callback still hears of each step, under that reason.
    if (!list) {
        list = b.value_changed_callback;
        reason = XmCR_VALUE_CHANGED;
    }
    draw_strip(w);
    copy_strip(w);
    // Sends the drawing to the server before the callbacks run, which may take a while.
    XFlush(XtDisplay(w));
    // The index is asked for afresh, as sorting may have moved the point past a neighbour.
    call(w, list, reason, event, selected_index(w));
}

// Declared ahead because the timer procedure and add_timer refer to each other.
void add_timer(Widget w, int delay);

extern "C" {
static void SpectrumBarRepeatTimer(XtPointer client, XtIntervalId *) {
    Widget w = static_cast<Widget>(client);
    guarded(w, "SpectrumBarRepeatTimer", [&] {
        SpectrumBarPart &b = part(w);
        // Xt has already dropped the timer that fired; the old id must not reach XtRemoveTimeOut.
        b.timer = 0;
        // Release leaves the timer pending and just clears HELD, so the repetition ends here.
        if (!(b.flags & HELD)) return;
        // The first expiry only changes over to the repeat delay. With the default delays the
        // second step follows the press after 250 + 50 = 300 ms, and later ones come every 50 ms.
        if (!(b.flags & REPEAT_TICKED)) {
            b.flags |= REPEAT_TICKED;
            add_timer(w, b.repeat_delay);
            return;
        }
        // Waits until the server has done the drawing so far, so that on a slow display steps
        // don't pile up behind the pointer.
        XSync(XtDisplay(w), False);
        add_timer(w, b.repeat_delay);
        step(w, nullptr, b.repeat_kind);
    });
}
}  // extern "C"

void add_timer(Widget w, int delay) {
    // Overwrites the stored id, so no other timer may be pending: Select removes the old one
    // first, and the timer procedure has just cleared its own.
    part(w).timer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), static_cast<unsigned long>(delay),
                                    SpectrumBarRepeatTimer, w);
}

void remove_timer(Widget w) {
    SpectrumBarPart &b = part(w);
    if (b.timer) XtRemoveTimeOut(b.timer);
    b.timer = 0;
}

// ---------------------------------------------------------------------------
// Graphics contexts
// ---------------------------------------------------------------------------

void make_background_gc(Widget w) {
    // Xt may share the GC with other widgets. The clip fields are declared as changeable so that
    // Redisplay can set them, and it has to put them back. The foreground is not, so a new
    // background colour needs a new GC.
    XGCValues v;
    v.foreground = w->core.background_pixel;
    // Copies from a pixmap would otherwise send an event back for each XCopyArea.
    v.graphics_exposures = False;
    part(w).background_gc = XtAllocateGC(w, 0, GCForeground | GCGraphicsExposures, &v,
                                         GCClipMask | GCClipXOrigin | GCClipYOrigin, 0);
}

void make_stipple_gc(Widget w) {
    XGCValues v;
    v.foreground = reinterpret_cast<SpectrumBar>(w)->primitive.foreground;
    v.fill_style = FillStippled;
    // The stipple must have been loaded before this is called; Initialize keeps that order.
    v.stipple = part(w).stipple;
    v.graphics_exposures = False;
    part(w).stipple_gc = XtGetGC(w, GCForeground | GCFillStyle | GCStipple | GCGraphicsExposures, &v);
}

GC make_color_gc(Widget w, Pixel pixel) {
    XGCValues v;
    v.foreground = pixel;
    v.graphics_exposures = False;
    // The foreground is declared as changeable, which allows XSetForeground on a GC that Xt may
    // share. For the same reason no drawing can count on the colour set by an earlier one.
    return XtAllocateGC(w, 0, GCForeground | GCGraphicsExposures, &v, GCForeground, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Class methods, resource procedures and actions (called by Xt and Motif)
// ---------------------------------------------------------------------------

extern "C" {

static Pixel SpectrumBarDefaultColorFunction(float red, float green, float blue) {
    // Cuts the fraction off, so 0.5 becomes 127, and packs the bytes as red, green, blue: (0.5, 0,
    // 1) gives 0x7f00ff. Components belong in 0 to 1; the mask wraps larger ones instead of
    // clamping, so 1.1 would give 24.
    auto byte = [](float c) { return static_cast<Pixel>(static_cast<int>(c * 255.0f)) & 0xff; };
    return byte(red) << 16 | byte(green) << 8 | byte(blue);
}

static void SpectrumBarDefaultBackground(Widget w, int offset, XrmValue *value) {
    // Static because Xt reads the value through the address after this function has returned. The
    // other default procedures here do the same.
    static Pixel pixel;
    Widget parent = XtParent(w);
    // Inside a scrolled window the bar takes over the parent's background, so that it blends in;
    // elsewhere Motif's default applies.
    if (parent && XmIsScrolledWindow(parent)) {
        pixel = parent->core.background_pixel;
        value->addr = reinterpret_cast<XPointer>(&pixel);
        value->size = sizeof(Pixel);
        return;
    }
    XmeGetDefaultPixel(w, XmBACKGROUND, offset, value);
}

static void SpectrumBarDefaultProcessingDirection(Widget w, int, XrmValue *value) {
    static unsigned char direction;
    // Depends on the orientation having been fetched already. Its entry stands before the
    // direction's in the resource table, and that order has to stay.
    direction = default_direction(part(w).orientation);
    value->addr = reinterpret_cast<XPointer>(&direction);
    value->size = sizeof(direction);
}

// Keyboard traversal is on by default only in a scrolled window that scrolls automatically;
// otherwise the program has to switch it on.
static void SpectrumBarDefaultParentFlag(Widget w, int, XrmValue *value) {
    static Boolean flag;
    flag = False;
    Widget parent = XtParent(w);
    if (parent && XmIsScrolledWindow(parent)) {
        unsigned char policy = XmAPPLICATION_DEFINED;
        XtVaGetValues(parent, XmNscrollingPolicy, &policy, nullptr);
        flag = policy == XmAUTOMATIC;
    }
    value->addr = reinterpret_cast<XPointer>(&flag);
    value->size = sizeof(flag);
}

static void SpectrumBarExportValue(Widget w, int, XtArgVal *value) { *value = exported_value(w); }

static XmImportOperator SpectrumBarImportValue(Widget w, int, XtArgVal *) {
    // The value cannot be mirrored yet, since direction and bounds may change in the same call.
    // The flag leaves that to SetValues, while the return value lets Motif store the number as it
    // came.
    part(w).flags |= USER_VALUE;
    return XmSYNTHETIC_LOAD;
}

// Declared ahead because the class record below holds their addresses.
static void SpectrumBarClassInitialize();
static void SpectrumBarClassPartInitialize(WidgetClass wc);
static void SpectrumBarInitialize(Widget request, Widget new_w, ArgList, Cardinal *);
static void SpectrumBarRealize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes);
static void SpectrumBarDestroy(Widget w);
static void SpectrumBarResize(Widget w);
static void SpectrumBarRedisplay(Widget w, XEvent *event, Region region);
static Boolean SpectrumBarSetValues(Widget current, Widget request, Widget new_w, ArgList, Cardinal *);

static void Select(Widget w, XEvent *event, String *, Cardinal *);
static void Release(Widget w, XEvent *event, String *, Cardinal *);
static void Moved(Widget w, XEvent *event, String *, Cardinal *);
static void IncrementUpOrLeft(Widget w, XEvent *event, String *params, Cardinal *count);
static void IncrementDownOrRight(Widget w, XEvent *event, String *params, Cardinal *count);
static void PageUpOrLeft(Widget w, XEvent *event, String *params, Cardinal *count);
static void PageDownOrRight(Widget w, XEvent *event, String *params, Cardinal *count);
static void CancelDrag(Widget w, XEvent *event, String *params, Cardinal *count);

}  // extern "C"

namespace {

#define OFFSET(field) static_cast<Cardinal>(XtOffsetOf(SpectrumBarRec, field))

// The entries for navigation, background, traversal and highlight thickness repeat superclass
// resources to give them other defaults. They point at the superclass fields and add no storage.
XtResource resources[] = {
    {S(XmNnavigationType), S(XmCNavigationType), S(XmRNavigationType), sizeof(unsigned char),
     OFFSET(primitive.navigation_type), S(XmRImmediate), reinterpret_cast<XtPointer>(XmSTICKY_TAB_GROUP)},
    {S(XmNbackground), S(XmCBackground), S(XmRPixel), sizeof(Pixel), OFFSET(core.background_pixel), S(XmRCallProc),
     reinterpret_cast<XtPointer>(SpectrumBarDefaultBackground)},
    {S(XmNvalue), S(XmCValue), S(XmRInt), sizeof(int), OFFSET(bar.value), S(XmRImmediate),
     reinterpret_cast<XtPointer>(static_cast<long>(NOT_GIVEN))},
    {S(XmNminimum), S(XmCMinimum), S(XmRInt), sizeof(int), OFFSET(bar.minimum), S(XmRImmediate),
     reinterpret_cast<XtPointer>(0)},
    {S(XmNmaximum), S(XmCMaximum), S(XmRInt), sizeof(int), OFFSET(bar.maximum), S(XmRImmediate),
     reinterpret_cast<XtPointer>(100)},
    {S(XmNorientation), S(XmCOrientation), S(XmROrientation), sizeof(unsigned char), OFFSET(bar.orientation),
     S(XmRImmediate), reinterpret_cast<XtPointer>(XmVERTICAL)},
    {S(XmNcontrolOrientation), S(XmCControlOrientation), S(XmRControlOrientation), sizeof(unsigned char),
     OFFSET(bar.control_orientation), S(XmRImmediate), reinterpret_cast<XtPointer>(1)},
    {S(XmNprocessingDirection), S(XmCProcessingDirection), S(XmRProcessingDirection), sizeof(unsigned char),
     OFFSET(bar.processing_direction), S(XmRCallProc),
     reinterpret_cast<XtPointer>(SpectrumBarDefaultProcessingDirection)},
    {S(XmNcolorFunction), S(XmCColorFunction), S(XmRColorFunction), sizeof(XmSpectrumBarColorFunction),
     OFFSET(bar.color_function), S(XmRImmediate), reinterpret_cast<XtPointer>(SpectrumBarDefaultColorFunction)},
    {S(XmNsmoothing), S(XmCSmoothing), S(XmRSmoothing), sizeof(unsigned char), OFFSET(bar.smoothing),
     S(XmRImmediate), reinterpret_cast<XtPointer>(1)},
    {S(XmNequalspacing), S(XmCEqualSpacing), S(XmREqualSpacing), sizeof(unsigned char), OFFSET(bar.equalspacing),
     S(XmRImmediate), reinterpret_cast<XtPointer>(0)},
    {S(XmNincrement), S(XmCIncrement), S(XmRInt), sizeof(int), OFFSET(bar.increment), S(XmRImmediate),
     reinterpret_cast<XtPointer>(1)},
    {S(XmNpageIncrement), S(XmCPageIncrement), S(XmRInt), sizeof(int), OFFSET(bar.page_increment),
     S(XmRImmediate), reinterpret_cast<XtPointer>(10)},
    {S(XmNinitialDelay), S(XmCInitialDelay), S(XmRInt), sizeof(int), OFFSET(bar.initial_delay), S(XmRImmediate),
     reinterpret_cast<XtPointer>(250)},
    {S(XmNrepeatDelay), S(XmCRepeatDelay), S(XmRInt), sizeof(int), OFFSET(bar.repeat_delay), S(XmRImmediate),
     reinterpret_cast<XtPointer>(50)},
    {S(XmNvalueChangedCallback), S(XmCCallback), S(XmRCallback), sizeof(XtCallbackList),
     OFFSET(bar.value_changed_callback), S(XmRPointer), nullptr},
    {S(XmNincrementCallback), S(XmCCallback), S(XmRCallback), sizeof(XtCallbackList),
     OFFSET(bar.increment_callback), S(XmRPointer), nullptr},
    {S(XmNdecrementCallback), S(XmCCallback), S(XmRCallback), sizeof(XtCallbackList),
     OFFSET(bar.decrement_callback), S(XmRPointer), nullptr},
    {S(XmNpageIncrementCallback), S(XmCCallback), S(XmRCallback), sizeof(XtCallbackList),
     OFFSET(bar.page_increment_callback), S(XmRPointer), nullptr},
    {S(XmNpageDecrementCallback), S(XmCCallback), S(XmRCallback), sizeof(XtCallbackList),
     OFFSET(bar.page_decrement_callback), S(XmRPointer), nullptr},
    {S(XmNdragCallback), S(XmCCallback), S(XmRCallback), sizeof(XtCallbackList), OFFSET(bar.drag_callback),
     S(XmRPointer), nullptr},
    {S(XmNtraversalOn), S(XmCTraversalOn), S(XmRBoolean), sizeof(Boolean), OFFSET(primitive.traversal_on),
     S(XmRCallProc), reinterpret_cast<XtPointer>(SpectrumBarDefaultParentFlag)},
    {S(XmNhighlightThickness), S(XmCHighlightThickness), S(XmRHorizontalDimension), sizeof(Dimension),
     OFFSET(primitive.highlight_thickness), S(XmRImmediate), reinterpret_cast<XtPointer>(0)},
};

// Reading and setting XmNvalue goes through these two functions, so callers see the value in their
// own direction.
XmSyntheticResource synthetic_resources[] = {
    {S(XmNvalue), sizeof(int), OFFSET(bar.value), SpectrumBarExportValue, SpectrumBarImportValue},
};

#undef OFFSET

// The names tie the translation table to the functions; one changed here has to be changed there
// too.
XtActionsRec actions[] = {
    {S("Select"), Select},
    {S("Release"), Release},
    {S("Moved"), Moved},
    {S("IncrementUpOrLeft"), IncrementUpOrLeft},
    {S("IncrementDownOrRight"), IncrementDownOrRight},
    {S("PageUpOrLeft"), PageUpOrLeft},
    {S("PageDownOrRight"), PageDownOrRight},
    {S("CancelDrag"), CancelDrag},
};

// Xt takes the first line that matches, so lines asking for Control stand before the ones for the
// same key without it. The release with Control held ends a press even if Control went down
// meanwhile. The arguments 0 and 1 name the vertical and horizontal bar, tested in for_this_bar.
const char translations[] =
    "<Unmap>: PrimitiveUnmap()\n"
    "<Enter>: PrimitiveEnter()\n"
    "<Leave>: PrimitiveLeave()\n"
    "<FocusIn>: PrimitiveFocusIn()\n"
    "<FocusOut>: PrimitiveFocusOut()\n"
    "~s ~c ~m ~a <Btn1Down>: Select()\n"
    "~s ~c ~m ~a <Btn1Up>: Release()\n"
    "~s ~c ~m ~a Button1<PtrMoved>: Moved()\n"
    "~s ~c ~m ~a <Btn2Down>: Select()\n"
    "~s ~c ~m ~a <Btn2Up>: Release()\n"
    "~s ~c ~m ~a Button2<PtrMoved>: Moved()\n"
    "~s c ~m ~a <Btn1Up>: Release()\n"
    ":<Key>osfActivate: PrimitiveParentActivate()\n"
    ":<Key>osfCancel: CancelDrag()\n"
    ":<Key>osfPageLeft: PageUpOrLeft(1)\n"
    ":c <Key>osfPageUp: PageUpOrLeft(1)\n"
    ":<Key>osfPageUp: PageUpOrLeft(0)\n"
    ":<Key>osfPageRight: PageDownOrRight(1)\n"
    ":c <Key>osfPageDown: PageDownOrRight(1)\n"
    ":<Key>osfPageDown: PageDownOrRight(0)\n"
    ":<Key>osfHelp: PrimitiveHelp()\n"
    ":c <Key>osfUp: PageUpOrLeft(0)\n"
    ":c <Key>osfDown: PageDownOrRight(0)\n"
    ":c <Key>osfLeft: PageUpOrLeft(1)\n"
    ":c <Key>osfRight: PageDownOrRight(1)\n"
    ":<Key>osfUp: IncrementUpOrLeft(0)\n"
    ":<Key>osfDown: IncrementDownOrRight(0)\n"
    ":<Key>osfLeft: IncrementUpOrLeft(1)\n"
    ":<Key>osfRight: IncrementDownOrRight(1)\n"
    "~s ~m ~a <Key>Return: PrimitiveParentActivate()\n"
    "s ~m ~a <Key>Tab: PrimitivePrevTabGroup()\n"
    "~m ~a <Key>Tab: PrimitiveNextTabGroup()";

XmBaseClassExtRec base_class_extension = {
    nullptr,                      // next extension
    NULLQUARK,                    // record type: Motif's, set at class initialise
    XmBaseClassExtVersion,        // version
    sizeof(XmBaseClassExtRec),    // record size
    XmInheritInitializePrehook,   // initialise prehook
    XmInheritSetValuesPrehook,    // set-values prehook
    XmInheritInitializePosthook,  // initialise posthook
    XmInheritSetValuesPosthook,   // set-values posthook
    XmInheritClass,               // secondary object class
    XmInheritSecObjectCreate,     // secondary object create
    XmInheritGetSecResData,       // get secondary resource data
    {0},                          // fast-subclass flags
    XmInheritGetValuesPrehook,    // get-values prehook
    XmInheritGetValuesPosthook,   // get-values posthook
    nullptr,                      // class-part initialise prehook
    nullptr,                      // class-part initialise posthook
    nullptr,                      // extension resources
    nullptr,                      // compiled extension resources
    0,                            // extension resource count
    False,                        // use sub-resources
    XmInheritWidgetNavigable,     // navigability
    XmInheritFocusChange,         // focus change
    nullptr,                      // wrapper data
};

}  // namespace

extern "C" {

// The initialisers go by position, so they must keep the field order of the Core and Primitive
// class parts. Motion events are compressed, so Moved may see the pointer jump, and exposures are
// merged into one region for Redisplay.
SpectrumBarClassRec xmSpectrumBarClassRec = {
    {
        // core class
        reinterpret_cast<WidgetClass>(&xmPrimitiveClassRec),  // superclass
        S("XmSpectrumBar"),                                    // class name
        // Motif may take the bar for a scroll bar (fast-subclass bit) and
        // read a scroll bar's fields: the record is never smaller.
        static_cast<Cardinal>(std::max(sizeof(SpectrumBarRec), sizeof(XmScrollBarRec))),  // widget size
        SpectrumBarClassInitialize,
        SpectrumBarClassPartInitialize,
        False,  // class inited
        SpectrumBarInitialize,
        nullptr,  // initialise hook
        SpectrumBarRealize,
        actions,
        XtNumber(actions),
        resources,
        XtNumber(resources),
        NULLQUARK,  // xrm class
        True,       // compress motion
        XtExposeCompressMaximal,
        True,   // compress enter/leave
        False,  // visible interest
        SpectrumBarDestroy,
        SpectrumBarResize,
        SpectrumBarRedisplay,
        SpectrumBarSetValues,
        nullptr,                // set-values hook
        XtInheritSetValuesAlmost,
        nullptr,                // get-values hook
        nullptr,                // accept focus
        XtVersionDontCheck,
        nullptr,                // callback private
        S(translations),
        nullptr,                // query geometry
        nullptr,                // display accelerator
        reinterpret_cast<XtPointer>(&base_class_extension),
    },
    {
        // primitive class
        XmInheritBorderHighlight,
        XmInheritBorderUnhighlight,
        nullptr,  // no translations of its own
        nullptr,  // arm and activate
        synthetic_resources,
        XtNumber(synthetic_resources),
        nullptr,  // extension
    },
};

WidgetClass xmSpectrumBarWidgetClass = reinterpret_cast<WidgetClass>(&xmSpectrumBarClassRec);

// The quark exists only at run time, once Motif has set it, so the record is completed here rather
// than in its initialiser.
static void SpectrumBarClassInitialize() { base_class_extension.record_type = XmQmotif; }

// Sets the bit by which Motif recognises scroll bars, so a scrolled window accepts the bar as one.
static void SpectrumBarClassPartInitialize(WidgetClass wc) { _XmFastSubclassInit(wc, XmSCROLL_BAR_BIT); }

// The steps build on each other: the orientation settles the default size, the model and GCs must
// exist before anything is drawn, and the value is checked and mirrored before layout turns it
// into a coordinate.
static void SpectrumBarInitialize(Widget request, Widget w, ArgList, Cardinal *) {
    guarded(w, "SpectrumBarInitialize", [&] {
        SpectrumBarPart &b = part(w);
        if (!XmRepTypeValidValue(XmRepTypeGetId(S(XmROrientation)), b.orientation, w)) b.orientation = XmVERTICAL;
        if (!XmRepTypeValidValue(XmRepTypeGetId(S(XmRProcessingDirection)), b.processing_direction, w))
            b.processing_direction = default_direction(b.orientation);
        // A zero in the request means that no size was given; the new widget's own field may
        // already have been changed by a superclass.
        if (request->core.width == 0) w->core.width = horizontal(w) ? 100 : 11;
        if (request->core.height == 0) w->core.height = horizontal(w) ? 11 : 100;
        b.color_function = SpectrumBarDefaultColorFunction;
        b.flags = 0;
        b.dragging = False;
        b.model = new SpectrumPointList;
        spectrumListInit(b.model, 0, nullptr);
        // Must precede layout, because fresh_pixmap gives back whatever it finds in these fields.
        b.marker_pixmap = b.strip_pixmap = None;
        b.timer = 0;
        b.repeat_kind = 0;
        b.last_drag = INT_MIN;
        b.grab_along = b.grab_across = 0;
        b.area = b.strip = Rect{};
        b.marker_x = b.marker_y = b.marker_width = b.marker_height = 0;
        // Bits with foreground 1 and background 0 at depth 1, as a stipple needs. Destroy allows
        // for the load having failed.
        b.stipple = XmGetPixmapByDepth(XtScreen(w), S("25_foreground"), 1, 0, 1);
        make_background_gc(w);
        make_stipple_gc(w);
        // The two colours are just starting values: the drawing code sets the foreground before
        // each use.
        b.color_gc = make_color_gc(w, b.color_function(1, 0, 0));
        b.arrow_gc = make_color_gc(w, b.color_function(0, 1, 0));
        validate(nullptr, w);
        // A value given at creation is in the caller's sense, and needs mirroring just as in
        // SetValues.
        if ((b.processing_direction & 1) == 0) mirror_value(w);
        b.saved_value = b.value;
        layout(w);
    });
}

static void SpectrumBarRealize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes) {
    // X refuses windows without width or height.
    if (w->core.width == 0) w->core.width = 50;
    if (w->core.height == 0) w->core.height = 10;
    *mask |= CWBackPixel | CWBitGravity;
    attributes->background_pixel = w->core.background_pixel;
    // The server drops the contents on each change of size and sends an expose for the whole
    // window. That expose brings the pixmaps drawn by Resize to the screen.
    attributes->bit_gravity = ForgetGravity;
    XtCreateWindow(w, InputOutput, CopyFromParent, *mask, attributes);
}

// The timer has to go, as it would otherwise fire with a pointer to a widget that is gone. The
// list's contents are released before the list itself, and the stipple after the GC that uses it.
static void SpectrumBarDestroy(Widget w) {
    SpectrumBarPart &b = part(w);
    give_back(w, &b.marker_pixmap);
    give_back(w, &b.strip_pixmap);
    remove_timer(w);
    if (b.model) spectrumListFree(b.model);
    delete b.model;
    b.model = nullptr;
    XtReleaseGC(w, b.background_gc);
    XtReleaseGC(w, b.color_gc);
    XtReleaseGC(w, b.arrow_gc);
    XtReleaseGC(w, b.stipple_gc);
    if (b.stipple != XmUNSPECIFIED_PIXMAP) XmDestroyPixmap(XtScreen(w), b.stipple);
}

static void SpectrumBarResize(Widget w) {
    // Draws into the pixmaps only; the expose after the change of size copies them.
    guarded(w, "SpectrumBarResize", [&] { layout(w); });
}

static void SpectrumBarRedisplay(Widget w, XEvent *, Region region) {
    if (!XtIsRealized(w)) return;
    SpectrumBarPart &b = part(w);
    Display *d = XtDisplay(w);
    auto meets = [&](const Rect &r) {
        // Without a region both parts are copied.
        return !region || XRectInRegion(region, r.x, r.y, static_cast<unsigned>(r.width),
                                        static_cast<unsigned>(r.height)) != RectangleOut;
    };
    // Limits the copies to the exposed part. The clip has to be removed afterwards, since the same
    // GC, possibly shared with other widgets, clears the scratch pixmaps and serves later copies.
    if (region) XSetRegion(d, b.background_gc, region);
    if (meets(b.area)) copy_markers(w);
    if (meets(b.strip)) copy_strip(w);
    if (region) XSetClipMask(d, b.background_gc, None);
}

// Compares the new widget with the old and draws the pixmaps that are affected. The window is left
// to Xt, which on a true result clears it and calls Redisplay. The drawing waits until the end, so
// several changes in one call cost one drawing.
static Boolean SpectrumBarSetValues(Widget current, Widget, Widget w, ArgList, Cardinal *) {
    Boolean redisplay = False;
    guarded(w, "SpectrumBarSetValues", [&] {
        SpectrumBarPart &b = part(w);
        const SpectrumBarPart &old = part(current);
        auto *p = reinterpret_cast<SpectrumBar>(w), *o = reinterpret_cast<SpectrumBar>(current);
        if (!XmRepTypeValidValue(XmRepTypeGetId(S(XmROrientation)), b.orientation, w)) b.orientation = old.orientation;
        // A new orientation with the old direction: validate gives the
        // direction of the same sense that fits.
        if (!XmRepTypeValidValue(XmRepTypeGetId(S(XmRProcessingDirection)), b.processing_direction, w))
            b.processing_direction = old.processing_direction;
        validate(current, w);
        // A value the caller has just set is in the caller's sense and is mirrored if the
        // direction asks for it. Otherwise a reversed direction mirrors the stored value, so that
        // callers still read the same: 30 becomes 70 inside a range of 0 to 100 and is reported as
        // 30.
        if (b.flags & USER_VALUE) {
            if ((b.processing_direction & 1) == 0) mirror_value(w);
            b.flags &= static_cast<unsigned char>(~USER_VALUE);
        } else if ((b.processing_direction ^ old.processing_direction) & 1) {
            mirror_value(w);
        }
        if (p->core.sensitive != o->core.sensitive || p->core.ancestor_sensitive != o->core.ancestor_sensitive)
            redisplay = True;
        bool markers = false, strip = false;
        if (p->core.background_pixel != o->core.background_pixel) {
            if (XtIsRealized(w)) {
                XSetWindowBackground(XtDisplay(w), XtWindow(w), p->core.background_pixel);
                // Setting the background pixel replaces a background pixmap in the window, so the
                // pixmap is set again after it.
                if (p->core.background_pixmap != XtUnspecifiedPixmap)
                    XSetWindowBackgroundPixmap(XtDisplay(w), XtWindow(w), p->core.background_pixmap);
            }
            // The foreground of this GC is fixed, so a new colour means a new GC. Both pixmaps
            // were cleared with the old colour and are drawn again.
            XtReleaseGC(w, b.background_gc);
            make_background_gc(w);
            markers = strip = true;
            redisplay = True;
        }
        if (p->primitive.foreground != o->primitive.foreground) {
            // The stipple GC is read-only and holds the foreground, hence the exchange.
            XtReleaseGC(w, b.stipple_gc);
            make_stipple_gc(w);
            if (!XtIsSensitive(w)) redisplay = True;
        }
        if (p->primitive.foreground != o->primitive.foreground ||
            p->primitive.top_shadow_color != o->primitive.top_shadow_color ||
            p->primitive.bottom_shadow_color != o->primitive.bottom_shadow_color ||
            p->core.colormap != o->core.colormap) {
            markers = true;
            redisplay = True;
        }
        if (b.color_function != old.color_function || b.smoothing != old.smoothing ||
            b.equalspacing != old.equalspacing) {
            markers = strip = true;
            redisplay = True;
        }
        if (p->primitive.shadow_thickness != o->primitive.shadow_thickness ||
            p->primitive.highlight_thickness != o->primitive.highlight_thickness || b.orientation != old.orientation ||
            b.control_orientation != old.control_orientation) {
            // Layout draws both pixmaps itself, so the remaining comparisons can be skipped. The
            // return sets the result and leaves the lambda.
            layout(w);
            return void(redisplay = True);
        }
        if (b.minimum != old.minimum || b.maximum != old.maximum || b.value != old.value ||
            b.processing_direction != old.processing_direction) {
            marker_along(w) = value_to_coord(w, b.value);
            // The selected point follows the new value. The clamp is needed as coord_to_position
            // does not limit its result.
            selected_point(w).position = std::min(1.0f, std::max(0.0f, coord_to_position(w, marker_along(w))));
            markers = strip = true;
            redisplay = True;
        }
        if (strip) draw_strip(w);
        if (markers) draw_markers(w);
    });
    return redisplay;
}

static void Select(Widget w, XEvent *event, String *, Cardinal *) {
    guarded(w, "Select", [&] {
        SpectrumBarPart &b = part(w);
        if (b.equalspacing || !b.model->pointsMode || event->type != ButtonPress) return;
        const XButtonEvent &e = event->xbutton;
        // Takes the keyboard focus with button 1, except in a scrolled window.
        if (e.button == Button1 && !XmIsScrolledWindow(XtParent(w))) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
        auto *p = reinterpret_cast<SpectrumBar>(w);
        int t = p->primitive.shadow_thickness + p->primitive.highlight_thickness;
        // Presses on the highlight and shadow border are ignored.
        if (e.x < t || e.y < t || e.x >= p->core.width - t || e.y >= p->core.height - t) return;
        // Everything that follows counts as held until Release or CancelDrag, and the saved value
        // is what CancelDrag goes back to.
        b.flags |= HELD;
        b.flags &= static_cast<unsigned char>(~REPEAT_TICKED);
        b.saved_value = b.value;
        int along = horizontal(w) ? e.x : e.y, across = horizontal(w) ? e.y : e.x;
        if (e.button == Button2) {
            b.dragging = True;
            // Button 2 brings the selected marker to the pointer wherever that is, with its middle
            // under it. Calling Moved with the press itself makes the jump and its drag callback
            // happen at once.
            b.grab_along = marker_length(w) / 2;
            b.grab_across = across - marker_across(w);
            b.last_drag = INT_MIN;
            Moved(w, event, nullptr, nullptr);
            return;
        }
        int room = along_length(w) - marker_length(w);
        if (room <= 0) return;
        // The press as a fraction of the room beside the marker, measured at the marker's middle.
        // With a start of 0, a length of 200 and a marker of 20, a press at 100 gives (100 - 10) /
        // 180 = 0.5, and the marker's width is about 0.11 on that scale.
        float position = static_cast<float>(along - along_start(w) - marker_length(w) / 2) / static_cast<float>(room);
        float width = static_cast<float>(marker_length(w)) / static_cast<float>(room);
        // Read before the pick, so that a change of selection can be noticed and the markers drawn
        // again.
        int before = selected_index(w);
        int picked = spectrumListPick(b.model, position, width, 0);
        if (picked >= 0) {
            marker_along(w) = position_to_coord(w, b.model->points[static_cast<std::size_t>(picked)].position);
            b.dragging = True;
            // Keeps the marker from jumping under the pointer. Pressed at 104 with the marker at
            // 100, the offset is 4, and moving to 110 puts the marker at 106.
            b.grab_along = along - marker_along(w);
            b.grab_across = across - marker_across(w);
            // Makes a motion event without any movement count as a repeat, so it is not reported.
            b.last_drag = marker_along(w);
            if (picked != before) {
                draw_markers(w);
                copy_markers(w);
            }
            return;
        }
        // A press beside the markers pages the selected point towards the pointer, at once and
        // then by timer for as long as the button is held.
        b.repeat_kind = position < selected_point(w).position ? STEP_PAGE_DECREMENT : STEP_PAGE_INCREMENT;
        // A timer from an earlier press may still be pending, because Release does not remove it.
        remove_timer(w);
        XSync(XtDisplay(w), False);
        add_timer(w, b.initial_delay);
        step(w, event, b.repeat_kind);
    });
}

static void Release(Widget w, XEvent *event, String *, Cardinal *) {
    guarded(w, "Release", [&] {
        SpectrumBarPart &b = part(w);
        b.flags &= static_cast<unsigned char>(~HELD);
        b.saved_value = b.value;
        // After a press that paged there is nothing more to report: each step has made its own
        // callback.
        if (!b.dragging) return;
        b.dragging = False;
        // During the drag just the markers were drawn; now the strip is brought up to date as
        // well, before the callback runs.
        redraw(w);
        XFlush(XtDisplay(w));
        call(w, b.value_changed_callback, XmCR_VALUE_CHANGED, event, selected_index(w));
    });
}

// Moves the selected point while a drag is on. It also serves button 2 presses, which Select
// passes on, so it accepts button events besides motion.
static void Moved(Widget w, XEvent *event, String *, Cardinal *) {
    guarded(w, "Moved", [&] {
        SpectrumBarPart &b = part(w);
        if (!b.dragging) return;
        int x = 0, y = 0;
        if (event->type == MotionNotify) {
            x = event->xmotion.x;
            y = event->xmotion.y;
        } else if (event->type == ButtonPress || event->type == ButtonRelease) {
            x = event->xbutton.x;
            y = event->xbutton.y;
        } else {
            return;
        }
        int coord = (horizontal(w) ? x : y) - b.grab_along;
        // Keeps the marker within the area, so the position derived from it stays between 0 and 1.
        coord = std::max(along_start(w), std::min(along_start(w) + along_length(w), coord));
        // Movement across the bar or beyond its ends gives the same coordinate again and is
        // dropped.
        if (coord == b.last_drag) return;
        b.last_drag = coord;
        // Copied as a number, not held as a reference, because move_marker changes the point and
        // sorts the list.
        float before = selected_point(w).position;
        bool moved = coord != marker_along(w);
        marker_along(w) = coord;
        if (moved && XtIsRealized(w)) move_marker(w);
        // The drag callback runs only for a real change of position, and with the index that holds
        // after sorting.
        if (selected_point(w).position != before)
            call(w, b.drag_callback, XmCR_DRAG, event, selected_index(w));
    });
}

// Keys act only in a bar of the orientation their argument names: 0 for
// vertical bars, 1 for horizontal ones.
static bool for_this_bar(Widget w, String *params, Cardinal *count) {
    int n = count && *count > 0 && params ? std::atoi(params[0]) : 0;
    // Motif numbers vertical as 1 and horizontal as 2, one more than the arguments. A missing
    // argument counts as 0 and so means a vertical bar.
    return n + 1 == part(w).orientation;
}

static void key_step(Widget w, XEvent *event, String *params, Cardinal *count, int kind) {
    guarded(w, "key step", [&] {
        if (for_this_bar(w, params, count)) step(w, event, kind);
    });
}

static void IncrementUpOrLeft(Widget w, XEvent *event, String *params, Cardinal *count) {
    // Up and left move the marker towards the start of the bar. Which callback that becomes is
    // decided in step by the direction.
    key_step(w, event, params, count, STEP_DECREMENT);
}

static void IncrementDownOrRight(Widget w, XEvent *event, String *params, Cardinal *count) {
    key_step(w, event, params, count, STEP_INCREMENT);
}

static void PageUpOrLeft(Widget w, XEvent *event, String *params, Cardinal *count) {
    key_step(w, event, params, count, STEP_PAGE_DECREMENT);
}

static void PageDownOrRight(Widget w, XEvent *event, String *params, Cardinal *count) {
    key_step(w, event, params, count, STEP_PAGE_INCREMENT);
}

static void CancelDrag(Widget w, XEvent *event, String *params, Cardinal *count) {
    SpectrumBarPart &b = part(w);
    // With no button held there is nothing to cancel, and the key goes on to the parent, as in
    // other Motif primitives.
    if (!(b.flags & HELD)) {
        XtCallActionProc(w, S("PrimitiveParentActivate"), event, params, count ? *count : 0);
        return;
    }
    guarded(w, "CancelDrag", [&] {
        // The state is cleared first, so that the later release of the button finds no drag and
        // reports nothing.
        b.dragging = False;
        b.flags &= static_cast<unsigned char>(~HELD);
        remove_timer(w);
        // The bounds may have changed since the press, so the saved value is limited to the
        // present ones.
        b.value = std::max(b.minimum, std::min(b.maximum, b.saved_value));
        // The call reports the point as the drag left it.
        XmSpectrumBarCallbackStruct data = call_data(w, XmCR_VALUE_CHANGED, event, selected_index(w));
        marker_along(w) = value_to_coord(w, b.value);
        move_marker(w);
        // The strip was last drawn before the drag.
        draw_strip(w);
        copy_strip(w);
        XFlush(XtDisplay(w));
        XtCallCallbackList(w, b.value_changed_callback, &data);
    });
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

Widget XmCreateSpectrumBar(Widget parent, const char *name, ArgList args, Cardinal count) {
    // The widget is created but not managed, as with Motif's own create functions; the caller
    // manages it.
    return XtCreateWidget(name, xmSpectrumBarWidgetClass, parent, args, count);
}

bool XmIsSpectrumBar(Widget w) { return w && XtIsSubclass(w, xmSpectrumBarWidgetClass); }

namespace {

// Some public functions say on standard output that they were given some
// other widget.
bool bar_or_say(Widget w, const char *function) {
    if (XmIsSpectrumBar(w)) return true;
    std::printf("(%s) w - is not a SpectrumBar widget.\n", function);
    return false;
}

}  // namespace

void XmSpectrumBarSetControlPoints(Widget w, int selected, int n, const ColorControlPoint *points, int equal,
                                   int smooth) {
    // A selected index of n, or a negative one, passes and matches no point. The ranks then run 0
    // to n - 1 in order, which makes the last point the selected one.
    if (!XmIsSpectrumBar(w) || n <= 1 || !points || selected > n) return;
    guarded(w, "XmSpectrumBarSetControlPoints", [&] {
        SpectrumBarPart &b = part(w);
        b.equalspacing = equal != 0;
        b.smoothing = smooth != 0;
        std::vector<SpectrumPoint> list(static_cast<std::size_t>(n));
        int rank = 0;
        for (int i = 0; i < n; ++i) {
            const ColorControlPoint &c = points[i];
            // The selected point gets the highest rank and the others are numbered in order around
            // it: with 4 points and the second selected, the ranks are 0, 3, 1, 2.
            list[static_cast<std::size_t>(i)] = {i == selected ? n - 1 : rank++, c.position, c.red, c.green, c.blue};
        }
        spectrumListInit(b.model, n, list.data());
        redraw(w);
    });
}

void XmSpectrumBarSetSelectedColor(Widget w, float red, float green, float blue) {
    if (!bar_or_say(w, "XmSpectrumBarSetSelectedColor")) return;
    guarded(w, "XmSpectrumBarSetSelectedColor", [&] {
        SpectrumPointList &m = *part(w).model;
        // The old mode is kept for the test below: the same colour needs no drawing, unless the
        // bar was not showing points until now.
        bool was_points = m.pointsMode != 0;
        m.pointsMode = 1;
        SpectrumPoint &p = selected_point(w);
        if (p.red == red && p.green == green && p.blue == blue && was_points) return;
        p.red = red;
        p.green = green;
        p.blue = blue;
        redraw(w);
    });
}

void XmSpectrumBarSetDrawProperties(Widget w, int equal, int smooth) {
    if (!bar_or_say(w, "XmSpectrumBarSetDrawProperties")) return;
    guarded(w, "XmSpectrumBarSetDrawProperties", [&] {
        SpectrumBarPart &b = part(w);
        bool was_points = b.model->pointsMode != 0;
        b.model->pointsMode = 1;
        unsigned char e = equal != 0, s = smooth != 0;
        // Unchanged settings are drawn again only if this call has just switched the bar to
        // points.
        if (e == b.equalspacing && s == b.smoothing && was_points) return;
        b.equalspacing = e;
        b.smoothing = s;
        redraw(w);
    });
}

void XmSpectrumBarGetValues(Widget w, int *selected, ColorControlPoint **points, int *count) {
    *points = nullptr;
    *count = 0;
    *selected = 0;
    if (!bar_or_say(w, "XmSpectrumBarGetValues")) return;
    const SpectrumPointList &m = *part(w).model;
    // The array passes to the caller, who releases it with free. When the widget is of another
    // class or memory runs out, the results stay null and zero as set above.
    auto *out = static_cast<ColorControlPoint *>(std::malloc(sizeof(ColorControlPoint) * static_cast<std::size_t>(m.count)));
    if (!out) return;
    for (int i = 0; i < m.count; ++i) {
        const SpectrumPoint &p = m.points[static_cast<std::size_t>(i)];
        out[i] = {p.position, p.red, p.green, p.blue};
    }
    *points = out;
    *count = m.count;
    *selected = selected_index(w);
}

// Puts a point halfway between the selected one and the next, or the previous one if the selected
// is last. With points at 0, 0.5 and 1, both 0.5 and 1 selected give 0.75. Sorting first makes
// neighbours in the list neighbours on the bar; the list needs at least two points.
void XmSpectrumBarAddControlPoint(Widget w, float red, float green, float blue, int notify) {
    if (!XmIsSpectrumBar(w)) return;
    guarded(w, "XmSpectrumBarAddControlPoint", [&] {
        SpectrumPointList &m = *part(w).model;
        m.pointsMode = 1;
        spectrumListSort(&m);
        int before = selected_index(w);
        auto at = [&](int i) { return m.points[static_cast<std::size_t>(i)].position; };
        float position = before < m.count - 1 ? (at(before) + at(before + 1)) / 2.0f
                                              : (at(before) + at(before - 1)) / 2.0f;
        spectrumListAdd(&m, {0, position, red, green, blue});
        redraw(w);
        // The index passed is the one the selected point had before the new one was added.
        if (notify) call(w, part(w).value_changed_callback, XmCR_VALUE_CHANGED, nullptr, before);
    });
}

void XmSpectrumBarRemoveControlPoint(Widget w, int notify) {
    if (!XmIsSpectrumBar(w)) return;
    guarded(w, "XmSpectrumBarRemoveControlPoint", [&] {
        SpectrumPointList &m = *part(w).model;
        m.pointsMode = 1;
        // At least two points have to remain: step needs two, and the even spacing of markers
        // divides by the count less one.
        if (m.count < 3) return;
        spectrumListRemoveSelected(&m);
        redraw(w);
        if (notify) call(w, part(w).value_changed_callback, XmCR_VALUE_CHANGED, nullptr, selected_index(w));
    });
}

// The caller gets a malloc'd copy of n sampled colours in the bar's present style, and releases it
// with free. Null means another kind of widget, fewer than two colours asked for, or nothing to
// give.
unsigned char *XmSpectrumBarGetColors(Widget w, int n) {
    if (!XmIsSpectrumBar(w) || n < 2) return nullptr;
    unsigned char *out = nullptr;
    guarded(w, "XmSpectrumBarGetColors", [&] {
        const SpectrumBarPart &b = part(w);
        std::vector<unsigned char> colors = spectrumListSample(*b.model, n, b.smoothing, b.equalspacing);
        if (colors.empty()) return;
        out = static_cast<unsigned char *>(std::malloc(colors.size()));
        if (out) std::memcpy(out, colors.data(), colors.size());
    });
    return out;
}

void XmSpectrumBarSetColors(Widget w, const unsigned char *bytes, int n) {
    if (!XmIsSpectrumBar(w) || !bytes) return;
    guarded(w, "XmSpectrumBarSetColors", [&] {
        // The model takes the colours in; both parts are then drawn again, since the change may
        // affect the markers as well as the strip.
        spectrumListSetColors(part(w).model, bytes, n);
        redraw(w);
    });
}

// Gives the result of the last layout in window coordinates. When the widget is not a spectrum
// bar, out is left untouched.
bool spectrum_bar_layout(Widget w, SpectrumBarLayout *out) {
    if (!XmIsSpectrumBar(w)) return false;
    const SpectrumBarPart &b = part(w);
    out->markerWidth = b.marker_width;
    out->markerHeight = b.marker_height;
    out->area = {b.area.x, b.area.y, b.area.width, b.area.height};
    out->strip = {b.strip.x, b.strip.y, b.strip.width, b.strip.height};
    return true;
}

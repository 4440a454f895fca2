// The stopwatch dial of the main window: its busy indicator.  At rest an
// empty face with two hands; on the engine's "Busy:" progress a red sector
// fills clockwise from twelve o'clock, the short hand at its edge and the
// long hand turning ten times as fast.
#include "gui/shell/stopwatch.h"

#include "gui/shell/korvex.h"

#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstdio>

namespace {

// These enumerators index color_names, private_cells and pixels alike, so the three arrays must
// keep this order. BLACK stays first because the colour fallback reads pixels[BLACK] for later
// entries.
enum { BLACK, WHITE, RED, GRAY70, STOPWATCH_COLORS };
const char *const color_names[STOPWATCH_COLORS] = {"Black", "White", "Red", "Gray70"};
const int private_cells[STOPWATCH_COLORS] = {0, 63, 58, 64};
unsigned long pixels[STOPWATCH_COLORS];
Widget dial = nullptr;

// Dial geometry, in the drawing area's pixels.
constexpr int CENTRE_X = 22, CENTRE_Y = 24;
constexpr int SHORT_HAND = 12, LONG_HAND = 16;

// The graphics context lives in the widget's userData and is null until
// init_mainStopWatchDrawRoutines stores it, which drawable() checks.
GC dial_gc(Widget w) {
    XtPointer gc = nullptr;
    XtVaGetValues(w, XmNuserData, &gc, nullptr);
    return static_cast<GC>(gc);
}

bool drawable() { return dial && XtIsRealized(dial) && dial_gc(dial); }

// x and y are the top left corner of the bounding square. The foreground stays at this colour
// afterwards, so callers set their own before drawing on.
void fill_circle(GC gc, int x, int y, int size, int color) {
    XSetForeground(XtDisplay(dial), gc, pixels[color]);
    XFillArc(XtDisplay(dial), XtWindow(dial), gc, x, y, static_cast<unsigned>(size), static_cast<unsigned>(size), 0,
             360 * 64);
}

}  // namespace

void init_mainStopWatchDrawRoutines(Widget w) {
    dial = w;
    XtAddCallback(w, XmNexposeCallback, stopwatchExposeCB, nullptr);
    Display *d = XtDisplay(w);
    Screen *screen = XtScreen(w);
    if (private_colormap) {
        for (int i = 0; i < STOPWATCH_COLORS; ++i)
            pixels[i] = static_cast<unsigned long>(first_private_cell + private_cells[i]);
    } else {
        Colormap cmap = DefaultColormapOfScreen(screen);
        for (int i = 0; i < STOPWATCH_COLORS; ++i) {
            XColor exact, shown;
            if (XAllocNamedColor(d, cmap, color_names[i], &shown, &exact)) {
                pixels[i] = shown.pixel;
                continue;
            }
            std::printf("init_mainStopWatchDrawRoutines: Can't allocate color: %s\n", color_names[i]);
            // White and black come from the screen; red and grey take the black pixel, settled in
            // the first pass.
            pixels[i] = i == WHITE ? WhitePixelOfScreen(screen) : i == BLACK ? BlackPixelOfScreen(screen) : pixels[BLACK];
        }
    }
    // The context is made on the root window, since the dial may have no window yet. It copies
    // from pixels, so they must be filled first.
    XGCValues values;
    values.foreground = pixels[BLACK];
    values.background = pixels[WHITE];
    GC gc = XCreateGC(d, RootWindowOfScreen(screen), GCForeground | GCBackground, &values);
    XtVaSetValues(w, XmNuserData, static_cast<XtPointer>(gc), nullptr);
}

void stopwatchExposeCB(Widget w, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (cb && cb->reason != XmCR_EXPOSE) return;
    if (w != dial || !drawable()) return;
    GC gc = dial_gc(dial);
    // The white disc sits 3 pixels inside the black one, 34 against 40 across, which leaves a
    // 3-pixel rim.
    fill_circle(gc, 0, 2, 40, BLACK);
    fill_circle(gc, 3, 5, 34, WHITE);
    XPoint crown[] = {{34, 0}, {31, 3}, {42, 14}, {45, 11}};
    XSetForeground(XtDisplay(dial), gc, pixels[BLACK]);
    XFillPolygon(XtDisplay(dial), XtWindow(dial), gc, crown, 4, Convex, CoordModeOrigin);
    draw_stopwatch_hands(0, 4);
}

void draw_stopwatch(double a, double b) {
    if (!drawable()) return;
    GC gc = dial_gc(dial);
    // Wipes the previous sector and hands but leaves the rim, which the expose callback draws.
    fill_circle(gc, 3, 5, 34, WHITE);
    XSetForeground(XtDisplay(dial), gc, pixels[RED]);
    // X counts angles in 64ths of a degree, counter-clockwise, so a negative extent runs
    // clockwise: a = 2.5 gives -5760, a quarter turn.
    XFillArc(XtDisplay(dial), XtWindow(dial), gc, 10, 12, 20, 20, 90 * 64, static_cast<int>(a / 10 * -23040));
    draw_stopwatch_hands(a, b);
}

void draw_stopwatch_hands(double a, double b) {
    if (!drawable()) return;
    Display *d = XtDisplay(dial);
    Window win = XtWindow(dial);
    GC gc = dial_gc(dial);
    // Ten units make one turn, and subtracting 2.5 moves zero from three o'clock to twelve. With a
    // = 2.5 the angle is 0 and the short hand ends at (34, 24).
    double t1 = 2 * M_PI * (a - 2.5) / 10, t2 = 2 * M_PI * (b - 2.5) / 10;
    int short_x = static_cast<int>(CENTRE_X + SHORT_HAND * std::cos(t1));
    int short_y = static_cast<int>(CENTRE_Y + SHORT_HAND * std::sin(t1));
    int long_x = static_cast<int>(CENTRE_X + LONG_HAND * std::cos(t2));
    int long_y = static_cast<int>(CENTRE_Y + LONG_HAND * std::sin(t2));
    XSetForeground(d, gc, pixels[BLACK]);
    XDrawLine(d, win, gc, CENTRE_X, CENTRE_Y, long_x, long_y);
    XSetLineAttributes(d, gc, 3, LineSolid, CapRound, JoinRound);
    XDrawLine(d, win, gc, CENTRE_X, CENTRE_Y, short_x, short_y);
    // The context is kept between calls, so the width goes back to 1; otherwise the next long hand
    // would be drawn thick.
    XSetLineAttributes(d, gc, 1, LineSolid, CapRound, JoinRound);
}

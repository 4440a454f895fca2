// The spectrum bar's strip redrawn at 360 and 2000 pixels, timed in the
// same loop as a minimal Xlib program (its own connection and window) that
// makes the same X calls: the marker area cleared, the strip cleared and
// drawn as one line per column, both copied to the window, then a round
// trip.  The figure is the widget's time over the minimal one; the target
// is at most 1.25.  Without a display (DISPLAY unset) the cases skip.
#include <benchmark/benchmark.h>

#include "bench/peer.h"

namespace {
/* Taken before X's headers define None. */
const PageCache NO_FILES = PageCache::None;
}  // namespace

#include <X11/Xlib.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <vector>

#include "gui/controls/spectrum_bar.h"

namespace {

// Bars whose strip is `inner` pixels wide (no shadow: the strip is 0.9 of
// the bar's width).
int bar_width(int inner) { return inner * 10 / 9; }

// Three bytes per column, 3 * n in all. The shift moves red and blue but not green, so two shifts
// give frames that differ in every column. Red is cut to a byte: with n 360, shift 40 and i 359 it
// is 399 * 255 / 360 = 282, stored as 26.
std::vector<unsigned char> ramp(int n, int shift) {
    std::vector<unsigned char> c(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        c[3 * i] = static_cast<unsigned char>((i + shift) * 255 / n);
        c[3 * i + 1] = static_cast<unsigned char>(255 - (i * 255 / n));
        c[3 * i + 2] = static_cast<unsigned char>((i * 7 + shift) & 255);
    }
    return c;
}

// Owns its own connection and everything created on it. The sizes are kept from open() because
// draw() takes only the colours.
struct Minimal {
    Display *display = nullptr;
    Window window = 0;
    Pixmap markers = 0, strip = 0;
    GC gc = nullptr;
    int width = 0, area_w = 0, area_h = 0, strip_w = 0, strip_h = 0;

    // Returns false with display still null when no connection can be made; the destructor relies
    // on that null to do nothing.
    bool open(int bar_w, int bar_h, int aw, int ah, int sw, int sh) {
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        width = bar_w;
        area_w = aw;
        area_h = ah;
        strip_w = sw;
        strip_h = sh;
        int screen = DefaultScreen(display);
        // Placed at y 200 because the widget's shell asks for +0+0 and its bar is 100 high, so the
        // two windows need not cover each other.
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 200, static_cast<unsigned>(bar_w),
                                     static_cast<unsigned>(bar_h), 0, 0, WhitePixel(display, screen));
        XMapWindow(display, window);
        unsigned depth = static_cast<unsigned>(DefaultDepth(display, screen));
        markers = XCreatePixmap(display, window, static_cast<unsigned>(aw), static_cast<unsigned>(ah), depth);
        strip = XCreatePixmap(display, window, static_cast<unsigned>(sw), static_cast<unsigned>(sh), depth);
        gc = XCreateGC(display, window, 0, nullptr);
        // Waits until the server has handled the set-up requests, so that their cost does not fall
        // into the first timed draw.
        XSync(display, False);
        return true;
    }
    // Needs at least 3 * strip_w bytes in colors, as every column reads its own three. Both
    // pixmaps are finished before either is copied to the window.
    void draw(const std::vector<unsigned char> &colors) {
        XSetForeground(display, gc, 0xc0c0c0);
        XFillRectangle(display, strip, gc, 0, 0, static_cast<unsigned>(strip_w), static_cast<unsigned>(strip_h));
        for (int i = 0; i < strip_w; ++i) {
            const unsigned char *c = &colors[3 * static_cast<std::size_t>(i)];
            // Packs the three bytes as 0xRRGGBB: 255, 128, 0 gives 0xff8000.
            XSetForeground(display, gc, static_cast<unsigned long>(c[0]) << 16 | c[1] << 8 | c[2]);
            // XDrawLine includes both end points, so strip_h - 1 is the last row.
            XDrawLine(display, strip, gc, i, 0, i, strip_h - 1);
        }
        XSetForeground(display, gc, 0xc0c0c0);
        XFillRectangle(display, markers, gc, 0, 0, static_cast<unsigned>(area_w), static_cast<unsigned>(area_h));
        // A twentieth of the width is the left margin of a centred strip that fills nine tenths: a
        // bar of 400 puts its 360 columns at x 20.
        XCopyArea(display, strip, window, gc, 0, 0, static_cast<unsigned>(strip_w), static_cast<unsigned>(strip_h),
                  width / 20, 40);
        XCopyArea(display, markers, window, gc, 0, 0, static_cast<unsigned>(area_w), static_cast<unsigned>(area_h),
                  0, 0);
        // Without this round trip the timing would cover little more than filling Xlib's request
        // buffer, not the server's drawing.
        XSync(display, False);
    }
    ~Minimal() {
        if (!display) return;
        XFreeGC(display, gc);
        XFreePixmap(display, markers);
        XFreePixmap(display, strip);
        XCloseDisplay(display);
    }
};

void BM_SpectrumBarStrip(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: the X benchmarks need a server");
        return;
    }
    const int inner = static_cast<int>(state.range(0)), height = 100;
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    int argc = 1;
    char name[] = "kvxbench";
    char *argv[] = {name, nullptr};
    Display *display = XtOpenDisplay(app, nullptr, "kvxbench", "KvxBench", nullptr, 0, &argc, argv);
    if (!display || DefaultDepth(display, DefaultScreen(display)) < 15) {
        state.SkipWithError("needs a display of 15 bits or more");
        if (display) XtCloseDisplay(display);
        XtDestroyApplicationContext(app);
        return;
    }
    Widget shell = XtVaAppCreateShell("kvxbench", "KvxBench", topLevelShellWidgetClass, display, XmNgeometry, "+0+0",
                                      nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    Arg args[4];
    XtSetArg(args[0], XmNorientation, XmHORIZONTAL);
    // Asks for 400 pixels for a strip of 360, and 2222 for one of 2000. Nine tenths of 2222 is
    // 1999.8, so the result hangs on rounding and is checked below.
    XtSetArg(args[1], XmNwidth, bar_width(inner));
    XtSetArg(args[2], XmNheight, height);
    XtSetArg(args[3], XmNshadowThickness, 0);
    Widget bar = XmCreateSpectrumBar(form, "bar", args, 4);
    XtManageChild(bar);
    XtRealizeWidget(shell);
    // The map and expose events of the new window are fetched and handled here, before timing
    // starts.
    XSync(display, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    SpectrumBarLayout layout{};
    spectrum_bar_layout(bar, &layout);
    // Both sides must draw the same number of columns for the ratio to mean anything, and the
    // colour arrays, sized by inner, must cover the strip_w columns that the peer reads.
    if (layout.strip.width != inner) {
        state.SkipWithError("the strip is not of the width asked for");
        return;
    }
    Minimal peer;
    // Sized from the widget's own layout, so that both sides clear and copy areas of the same
    // size.
    if (!peer.open(bar_width(inner), height, layout.area.width, layout.area.height, layout.strip.width,
                   layout.strip.height)) {
        state.SkipWithError("cannot open a second connection");
        return;
    }
    // Two ramps used in turn, so that a frame does not repeat the colours of the one before.
    std::vector<unsigned char> colors[2] = {ramp(inner, 0), ramp(inner, 40)};
    int frame = 0;
    kvx_vs_peer(
        state, NO_FILES,
        [&] {
            // Colours set directly are drawn one per column, as sampled.
            XmSpectrumBarSetColors(bar, colors[frame & 1].data(), inner);
            // Matches the XSync that ends the peer's draw, so both sides are timed up to the
            // server's reply.
            XSync(display, False);
        },
        [&] {
            peer.draw(colors[frame & 1]);
            // Only the peer's side advances the frame, so a widget redraw and the peer draw that
            // follows it use the same ramp.
            ++frame;
        });
    state.counters["columns"] = inner;
    // The widgets go before their display, and the display before its context. The peer closes its
    // separate connection when the function returns.
    XtDestroyWidget(shell);
    XtCloseDisplay(display);
    XtDestroyApplicationContext(app);
}

}  // namespace

// Real time is used because the drawing is done in the server, whose work does not show in this
// process's CPU time.
BENCHMARK(BM_SpectrumBarStrip)->Arg(360)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);

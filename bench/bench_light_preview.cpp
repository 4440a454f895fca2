// One frame of the lighting window's preview at 400 x 300 (the Standard
// lights on a turned scene: lighting, transforms, the depth sort and the
// painting), timed in the same loop as a minimal Xlib program that makes
// the same X calls from a prepared list into a pixmap of its own.  The
// figure is our frame over the minimal one; the target is at most 1.5.
// Without a display (DISPLAY unset) the case skips.
#include <benchmark/benchmark.h>

#include "bench/peer.h"

namespace {
/* Taken before X's headers define None. */
const PageCache NO_FILES = PageCache::None;
}  // namespace

#include <X11/Xlib.h>

#include <cstdlib>
#include <vector>

#include "gui/controls/light_commands.h"
#include "gui/controls/light_preview.h"
#include "gui/controls/light_window.h"
#include "gui/controls/m3d_math.h"
#include "gui/shell/palette_colors.h"

namespace {

const int WIDTH = 400, HEIGHT = 300;

// One X call of the frame after the background: a foreground, then a line
// or a triangle.
struct Call {
    bool line;
    unsigned long pixel;
    XPoint p[3];
};

short coordinate(float v) { return static_cast<short>(static_cast<int>(v)); }

unsigned long pixel_of(Display *d, M3dVector c) {
    auto clamp = [](float v) { return v <= 0 ? 0.0 : v >= 1 ? 1.0 : static_cast<double>(v); };
    return paletteRGBToPixel(d, clamp(c.x), clamp(c.y), clamp(c.z));
}

// The calls of the frame just drawn, read from the renderer's store.
std::vector<Call> frame_calls(Display *d) {
    std::vector<Call> calls;
    for (int i = 0; i < m3d_store_count(); ++i) {
        const M3dSortKey &k = m3d_key(i);
        const M3dPrimitive &p = m3d_stored(k.primitive);
        Call c{};
        c.line = k.type == M3D_LINE;
        c.pixel = pixel_of(d, p.v[k.type == M3D_LINE ? 2 : k.type == M3D_TRIANGLE ? 3 : 4]);
        for (int j = 0; j < (c.line ? 2 : 3); ++j) c.p[j] = {coordinate(p.v[j].x), coordinate(p.v[j].y)};
        calls.push_back(c);
    }
    return calls;
}

// The minimal program: a pixmap and a graphics context of its own and the
// prepared calls.
void peer_frame(Display *d, Pixmap pixmap, GC gc, unsigned long background, const std::vector<Call> &calls) {
    XSetForeground(d, gc, background);
    XFillRectangle(d, pixmap, gc, 0, 0, WIDTH, HEIGHT);
    unsigned long current = background;
    for (const Call &c : calls) {
        if (c.pixel != current) {
            XSetForeground(d, gc, c.pixel);
            current = c.pixel;
        }
        if (c.line)
            XDrawLine(d, pixmap, gc, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y);
        else
            XFillPolygon(d, pixmap, gc, const_cast<XPoint *>(c.p), 3, Convex, CoordModeOrigin);
    }
    XSync(d, False);
}

void BM_LightPreviewFrame(benchmark::State &state) {
    Display *d = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!d) {
        state.SkipWithError("no DISPLAY: the X benchmarks need a server");
        return;
    }
    m3d_set_display(d);
    m3d_create(WIDTH, HEIGHT);
    LightLayout lights = light_standard_layout();
    M3dMatrix turned = m3d_trackball(0.1f, 0.2f, 0.4f, -0.1f);
    light_render_scene(lights, turned);
    std::vector<Call> calls = frame_calls(d);
    int screen = DefaultScreen(d);
    Pixmap pixmap = XCreatePixmap(d, RootWindow(d, screen), WIDTH, HEIGHT, static_cast<unsigned>(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    unsigned long background = paletteRGBToPixel(d, 0.0625, 0.0625, 0.0625);
    XSync(d, False);
    kvx_vs_peer(
        state, NO_FILES,
        [&] {
            light_render_scene(lights, turned);
            XSync(d, False);
        },
        [&] { peer_frame(d, pixmap, gc, background, calls); });
    state.counters["primitives"] = static_cast<double>(calls.size());
    XFreeGC(d, gc);
    XFreePixmap(d, pixmap);
    m3d_destroy();
    XCloseDisplay(d);
}

}  // namespace

BENCHMARK(BM_LightPreviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

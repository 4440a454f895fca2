// Helpers of the screen-driver tests: Ruv opened on the test server (a
// chosen screen of it), workstations in windows of Ruv's own, pictures
// captured by xwd and read by ImageMagick, and the two scenes every driver
// draws.
#ifndef KVX_TESTS_RUV_X_X_TEST_UTIL_H
#define KVX_TESTS_RUV_X_X_TEST_UTIL_H

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ruv/ruv.h"

namespace xtest {

// A picture: width x height colours 0xRRGGBB, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Ruv reset, Ruv's display closed, DISPLAY pointed at screen `screen` of
// the test server; then POpenPhigs.  False when there is no server.
bool open_ruv_on_screen(int screen);
// Ruv reset and its display closed; DISPLAY as the test found it.
void close_ruv();

// ws opened as a window of Ruv's own of driver `type`, width x height,
// and waited for until it is mapped (5 s at most).  False when refused.
bool open_window(int ws, int type, int width, int height);

// The window of ws as xwd writes it, read by ImageMagick's convert.
Picture capture(int ws);
// The window's pixel values as the server holds them (XGetImage).
std::vector<unsigned long> pixel_values(int ws, int *width, int *height);
// The off-screen picture of ws.
Picture offscreen(int ws);

// Structures 1 (a lit surface) and 2 (a 2-D mesh scene).
void make_scenes();

// Pixels of a that differ from b by more than tolerance in any component,
// skipping those within `band` pixels of a colour edge of b.
int differing(const Picture &a, const Picture &b, int tolerance, int band);

// Keeps the GLX library's rendering driver loaded to the end, so that the
// leak checker names it (scripts/lsan.supp).
void pin_gl_driver();

// The X server's answers made visible to a test; waits are bounded.
bool wait_mapped(Window w, double seconds);

}  // namespace xtest

#endif

// Helpers of the GL renderer tests: Ruv opened with its own drivers (the
// off-screen driver by default), workstations and structures made in a
// line, pixels of the off-screen picture, and a log of the GL calls the
// renderer makes.
#ifndef KVX_TESTS_GL_TEST_UTIL_H
#define KVX_TESTS_GL_TEST_UTIL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ruv/ruv.h"

namespace gltest {

// Ruv reset and opened without a display: every workstation on driver 8.
void open_ruv();

// Opens ws at width x height on driver 8.
void open_ws(int ws, int width, int height);

// Makes structure id from the calls of fill, posts it to ws at priority 0.
void post(int ws, int id, const std::function<void()> &fill);

// A fill area (type 10) over the box x0..x1, y0..y1.
void box(float x0, float y0, float x1, float y1);
// The same as a 3-D fill area at z.
void box3(float x0, float y0, float x1, float y1, float z);

// Pixel (x, y) of ws's picture, y counted from the top row: 0xRRGGBB.
uint32_t pixel(int ws, int x, int y);

// Colours of the default table.
enum : uint32_t { WHITE = 0xFFFFFF, BLACK = 0, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF };

// While it lives, the off-screen driver's GL functions are recorded (and
// still carried out): one line per call, such as "Begin 5", "End",
// "Color 255 0 0 255", "Vertex 0.5 0.25 0", "Enable b60", "Disable b60",
// "LineWidth 1.5", "Normal 0 0 1".  A draw from arrays is recorded as
// "DrawElements 4 6" (mode and count), followed by the lines of the same
// drawing call by call: "Begin 4", then per index its colour, normal and
// vertex from the enabled arrays, then "End"; "MultiDrawArrays 3 2" (mode
// and draws) likewise, with a Begin ... End per draw.
class GLLog {
public:
    GLLog();
    ~GLLog();
    std::vector<std::string> calls;
    // Lines that start with prefix.
    std::vector<std::string> lines(const std::string &prefix) const;
    int count(const std::string &prefix) const { return static_cast<int>(lines(prefix).size()); }
};

}  // namespace gltest

#endif

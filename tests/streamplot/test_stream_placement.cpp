// Streams at any placement and scale: a block moved far from 0, or scaled
// by a power of two, draws the streams it draws at 0 and at scale 1, moved
// and scaled, every point within the float step of its coordinates; for
// every block kind, with a fixed and an adaptive method.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/plots/plot_stream.h"
#include "engine/plots/stream.h"
#include "engine/windows/display_state.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"
#include "tests/streams/stream_blocks.h"

namespace {

using Point = std::array<double, 3>;
using Lines = std::vector<std::vector<Point>>;

// Where a block lies: its low corner at (x0, -x0 / 2, x0 / 4), its zones
// `scale` on a side.
struct Place {
    double x0, scale;
    Point corner() const { return {x0, -x0 / 2, x0 / 4}; }
};

// A block of one kind at a place, held for its drawing.
struct Block {
    std::unique_ptr<QuadBlock> quad;
    std::unique_ptr<UcdBlock> ucd;
};

// The fields in the block's own units (zones from its corner): a turn about
// the middle of a 10 x 10 block, and a swirl about that of a 6 x 6 one
// climbing along z.
VecField in_units(const Place &p, double cx, double cy)
{
    const Point c = p.corner();
    return [=](double x, double y, double, double v[4]) {
        const double u = (x - c[0]) / p.scale, w = (y - c[1]) / p.scale;
        v[0] = -(w - cy);
        v[1] = u - cx;
        v[2] = 0.3;
        v[3] = 0;
    };
}

std::vector<float> placed_axis(double lo, double scale, int zones)
{
    std::vector<float> a;
    for (int i = 0; i <= zones; i++) a.push_back(static_cast<float>(lo + scale * i));
    return a;
}

struct Kind {
    const char *name;
    int dims;
    std::function<Block(const Place &)> make;
};

const Kind KINDS[] = {
    {"rectilinear 2-D", 2,
     [](const Place &p) {
         const Point c = p.corner();
         return Block{rect_block({placed_axis(c[0], p.scale, 10), placed_axis(c[1], p.scale, 10)},
                                 in_units(p, 5, 5), 2),
                      nullptr};
     }},
    {"curvilinear 2-D", 2,
     [](const Place &p) {
         const Point c = p.corner();
         // Sheared zones, whose nodes are floats wherever the block lies.
         auto map = [c, p](double a, double b, double *q) {
             q[0] = static_cast<float>(c[0] + p.scale * (a + 0.25 * b));
             q[1] = static_cast<float>(c[1] + p.scale * b);
         };
         return Block{curv_block(axis(0, 10, 11), axis(0, 10, 11), map, in_units(p, 6.25, 5), 2), nullptr};
     }},
    {"ucd quadrilaterals", 2,
     [](const Place &p) {
         const Point c = p.corner();
         return Block{nullptr, ucd2_block(placed_axis(c[0], p.scale, 10), placed_axis(c[1], p.scale, 10),
                                          in_units(p, 5, 5), 2, false)};
     }},
    {"ucd triangles", 2,
     [](const Place &p) {
         const Point c = p.corner();
         return Block{nullptr, ucd2_block(placed_axis(c[0], p.scale, 10), placed_axis(c[1], p.scale, 10),
                                          in_units(p, 5, 5), 2, true)};
     }},
    {"rectilinear 3-D", 3,
     [](const Place &p) {
         const Point c = p.corner();
         return Block{rect_block({placed_axis(c[0], p.scale, 6), placed_axis(c[1], p.scale, 6),
                                  placed_axis(c[2], p.scale, 4)},
                                 in_units(p, 3, 3), 3),
                      nullptr};
     }},
    {"ucd hexahedra", 3,
     [](const Place &p) {
         const Point c = p.corner();
         return Block{nullptr, ucd3_block(placed_axis(c[0], p.scale, 6), placed_axis(c[1], p.scale, 6),
                                          placed_axis(c[2], p.scale, 4), in_units(p, 3, 3), 3)};
     }},
    {"ucd solids", 3,
     [](const Place &p) {
         const Point c = p.corner();
         return Block{nullptr, solid_block(placed_axis(c[0], p.scale, 6), placed_axis(c[1], p.scale, 6),
                                           placed_axis(c[2], p.scale, 4),
                                           [](int i, int j) { return "tpyh"[(i + 2 * j) % 4]; },
                                           in_units(p, 3, 3), 3)};
     }},
};

// The streams the plot draws of one block, as world points.
Lines draw(const Kind &kind, const Block &b, int method)
{
    MWD d{};
    QMD *q[1] = {b.quad ? &b.quad->qmd : nullptr};
    UMD *u[1] = {b.ucd ? &b.ucd->umd : nullptr};
    d.nqmesh = b.quad ? 1 : 0, d.qmd = q, d.numesh = b.ucd ? 1 : 0, d.umd = u, d.nspace = kind.dims;
    StreamOptions o = GetDisplayState(0)->options.stream;
    o.method = method;
    PlotData pd{};
    pd.data = &d, pd.atts = &o;
    int status = -9;
    ::testing::internal::CaptureStdout();
    const std::vector<RuvElement *> els =
        elements::record([&] { status = kind.dims == 2 ? PlotStream2(&pd) : PlotStream3(&pd); });
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    return elements::polylines<Point>(els, kind.dims);
}

// The step between floats at magnitude m.
double float_step(double m)
{
    const float f = static_cast<float>(std::fabs(m));
    return double(std::nextafter(f, INFINITY)) - f;
}

// The streams drawn far from 0 or scaled are those drawn at 0 moved and
// scaled: each point of either is, on every axis, within half a float
// step of its coordinate (the drawing's float) of a point of the other,
// with a millionth of the block's size for the float of the line at 0, and
// the streams start and end alike.  (The drawing leaves out points that the
// float step made repeat the one before.)
std::string compare(const Lines &ref, const Lines &got, int dims, const Place &p, double size)
{
    if (got.size() != ref.size())
        return std::to_string(got.size()) + " streams, at 0 " + std::to_string(ref.size());
    const Point c = p.corner();
    auto near = [&](const Point &a, const Point &b) {
        for (int q = 0; q < dims; q++)
            if (!(std::fabs(a[q] - b[q]) <= float_step(b[q]) / 2 + 1e-6 * size)) return false;
        return true;
    };
    for (std::size_t s = 0; s < ref.size(); s++) {
        std::vector<Point> want;
        for (const Point &q : ref[s])
            want.push_back({c[0] + p.scale * q[0], c[1] + p.scale * q[1], dims == 3 ? c[2] + p.scale * q[2] : 0});
        const std::vector<Point> &g = got[s];
        auto none_near = [&](const Point &a, const std::vector<Point> &in) {
            for (const Point &b : in)
                if (near(a, b)) return false;
            return true;
        };
        const std::string which = "stream " + std::to_string(s);
        if (g.empty() || want.empty() || !near(g.front(), want.front()) || !near(g.back(), want.back()))
            return which + " starts or ends elsewhere";
        for (std::size_t k = 0; k < g.size(); k++)
            if (none_near(g[k], want)) return which + ": point " + std::to_string(k) + " is not on the line at 0";
        for (std::size_t k = 0; k < want.size(); k++)
            if (none_near(want[k], g)) return which + ": the point " + std::to_string(k) + " at 0 is not drawn";
    }
    return "";
}

TEST(StreamPlacement, EveryPlaceAndScaleDrawsTheStreamsOfTheBlockAtZero)
{
    scene::start();
    const Place places[] = {{3e5, 1}, {1e6, 1}, {4e6, 1}, {-4e6, 1}, {0, 0x1p-20}, {0, 0x1p-30}};
    for (const Kind &kind : KINDS)
        for (int method : {STREAM_RK2, STREAM_RK4A}) {
            SCOPED_TRACE(std::string(kind.name) + (method == STREAM_RK2 ? ", rk2" : ", rk4a"));
            const Place home = {0, 1};
            const Lines ref = draw(kind, kind.make(home), method);
            std::size_t long_lines = 0;
            for (const auto &l : ref) long_lines += l.size() > 5;
            ASSERT_GT(long_lines, 20u);
            for (const Place &p : places) {
                SCOPED_TRACE("at " + std::to_string(p.x0) + ", scale " + std::to_string(p.scale));
                EXPECT_EQ(compare(ref, draw(kind, kind.make(p), method), kind.dims, p, 10 * p.scale), "");
            }
        }
}

}  // namespace

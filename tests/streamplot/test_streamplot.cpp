// The stream, ribbon and topology plots through the plot manager and
// their drivers: drawings repeat exactly, empty and reversed blocks get no
// seeds, ribbons trace numpoints lines around each seed, refused sizes fail
// the plot, and the topology plot prints its counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "engine/lang/keyword.h"
#include "engine/plots/plot_stream.h"
#include "engine/plots/stream.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/display_state.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"
#include "tests/streams/stream_blocks.h"

namespace {

void set_name(char *field, const char *name)
{
    std::strncpy(field, name, NAME_LEN - 1);
    field[NAME_LEN - 1] = '\0';
}

PlotOptions &options() { return GetDisplayState(0)->options; }

// Every element of a structure as a type and its numbers, for comparing
// two drawings.
struct Trace {
    std::vector<int> types;
    std::vector<float> numbers;
    int polylines = 0, strips = 0, triangles = 0;
    bool operator==(const Trace &o) const { return types == o.types && numbers == o.numbers; }
};

Trace trace_of(const std::vector<RuvElement *> &els)
{
    Trace t;
    for (RuvElement *e : els) {
        t.types.push_back(e->type);
        if (e->type == RUV_EL_POLYLINE_SET_DATA || e->type == RUV_EL_POLYLINE_SET_DATA3) {
            auto *p = elements::data<RuvPolylineSetData>(e);
            int n = p->ends[p->lines - 1] + 1;
            int per = (e->type == RUV_EL_POLYLINE_SET_DATA ? 2 : 3) + (p->vertex_flag ? 1 : 0);
            t.numbers.insert(t.numbers.end(), p->coords, p->coords + per * n);
            t.polylines++;
        } else if (e->type == RUV_EL_POLYLINE || e->type == RUV_EL_POLYLINE3) {
            auto *p = elements::data<RuvPointsData>(e);
            int per = e->type == RUV_EL_POLYLINE ? 2 : 3;
            t.numbers.insert(t.numbers.end(), p->coords, p->coords + per * p->n);
            t.polylines++;
        } else if (e->type == RUV_EL_TRI_MESH_DATA3) {
            auto *m = elements::data<RuvTriMeshData>(e);
            t.numbers.insert(t.numbers.end(), m->corners, m->corners + 3 * m->triangles);
            t.strips++;
            t.triangles += m->triangles;
        }
    }
    return t;
}

Trace plot_trace(int type, int ordinal)
{
    PlotNode *node = FindPlot(0, type, ordinal);
    EXPECT_NE(node, nullptr);
    return node ? trace_of(elements::of(node->geometry)) : Trace();
}

TEST(StreamPlot, TwoDrawingsGiveTheSameStreams)
{
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    set_name(options().stream.var, "rect2d_rot");
    ASSERT_EQ(Plot(KW_STREAM), 0);
    ASSERT_EQ(Plot(KW_STREAM), 0);
    Trace a = plot_trace(PLOT_STREAM, 1), b = plot_trace(PLOT_STREAM, 2);
    EXPECT_GT(a.polylines, 100);   // about density x 200 streams
    EXPECT_EQ(a, b);

    // 3-D, rectilinear and ucd.
    set_name(options().stream.var, "rect3d_rot");
    ASSERT_EQ(Plot(KW_STREAM), 0);
    ASSERT_EQ(Plot(KW_STREAM), 0);
    Trace c = plot_trace(PLOT_STREAM, 3);
    EXPECT_GT(c.polylines, 100);
    EXPECT_EQ(c, plot_trace(PLOT_STREAM, 4));
}

TEST(StreamPlot, UcdStreamsAndRibbonsRepeat)
{
    ASSERT_TRUE(scene::open_sample("ucd.brek"));
    // The adjacency's count lines go to standard output; the walks through
    // the mesh's solids of every shape have nothing to complain about.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    set_name(options().stream.var, "ucd3d_rot");
    ASSERT_EQ(Plot(KW_STREAM), 0);
    ASSERT_EQ(Plot(KW_STREAM), 0);
    set_name(options().ribbon.var, "ucd3d_rot");
    ASSERT_EQ(Plot(KW_RIBBON), 0);
    ASSERT_EQ(Plot(KW_RIBBON), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::GetCapturedStdout();
    Trace s = plot_trace(PLOT_STREAM, 1);
    EXPECT_GT(s.polylines, 100);
    EXPECT_EQ(s, plot_trace(PLOT_STREAM, 2));
    Trace r = plot_trace(PLOT_RIBBON, 1);
    EXPECT_GT(r.strips, 0);
    EXPECT_EQ(r, plot_trace(PLOT_RIBBON, 2));
}

// Ribbons of a hexahedral unit cube in a uniform field along z: each seed
// traces numpoints short lines that start r = 1/80 from it in the xy plane,
// at +-r x (2 lines, one strip) or at 0, 90, 180 and 270 degrees (a tube
// of 4 strips).  A strip starts at the first points of its two lines.
TEST(StreamPlot, RibbonStartPoints)
{
    scene::start();
    auto u = ucd3_block(axis(0, 1, 5), axis(0, 1, 5), axis(0, 1, 5),
                        [](double, double, double, double v[4]) { v[0] = 0, v[1] = 0, v[2] = 1; }, 3);
    UMD *blocks[1] = {&u->umd};
    MWD d{};
    d.numesh = 1, d.umd = blocks, d.nspace = 3;
    RibbonOptions o = options().ribbon;
    o.density = 2, o.maxsteps = 3, o.step = 1e-4f, o.err = 0, o.method = STREAM_RK4;
    PlotData pd{};
    pd.data = &d, pd.atts = &o;
    const float r = 1.0f / 80;
    int strips[2] = {0, 0};
    const int numpoints[2] = {2, 4};
    for (int k = 0; k < 2; ++k) {
        o.numpoints = numpoints[k];
        ::testing::internal::CaptureStdout();
        int status = -9;
        std::vector<RuvElement *> els = elements::record([&] { status = PlotRibbon(&pd); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        for (RuvElement *e : els) {
            if (e->type != RUV_EL_TRI_MESH_DATA3)
                continue;
            auto *m = elements::data<RuvTriMeshData>(e);
            ++strips[k];
            EXPECT_EQ(m->triangles, 4);   // two lines of 3 points
            const float *v0 = m->vertex_data, *v1 = m->vertex_data + 6;
            const float dx = v1[0] - v0[0], dy = v1[1] - v0[1], dz = v1[2] - v0[2];
            EXPECT_NEAR(dz, 0, 1e-6);
            if (k == 0) {
                EXPECT_NEAR(dx, -2 * r, 1e-5);
                EXPECT_NEAR(dy, 0, 1e-5);
            } else {
                EXPECT_NEAR(std::hypot(dx, dy), r * std::sqrt(2.0f), 1e-5);
            }
        }
    }
    // The same seeds both times; a start point across the cube's side
    // drops its ribbon, which the tubes reach more often.
    ASSERT_GT(strips[0], 20);
    EXPECT_EQ(strips[1] % 4, 0);
    EXPECT_LE(strips[1] / 4, strips[0]);
    EXPECT_GE(strips[1] / 4, strips[0] * 8 / 10);
}

TEST(StreamPlot, RefusedSizesFailThePlot)
{
    ASSERT_TRUE(scene::open_sample("ucd.brek"));
    set_name(options().stream.var, "ucd3d_rot");
    set_name(options().ribbon.var, "ucd3d_rot");
    options().stream.maxsteps = 0;
    options().ribbon.numpoints = 1;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Plot(KW_STREAM), -1);
    EXPECT_EQ(Plot(KW_RIBBON), -1);
    std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("maxsteps must be at least 1"), std::string::npos) << out;
    EXPECT_NE(out.find("numpoints must be at least 2"), std::string::npos) << out;
    EXPECT_EQ(GetPlotList(0), nullptr);
}

// Stream and ribbon plots of hand-made 3-D ucd blocks drawn by the
// drivers, with what they write to standard output and error.
struct Drawn {
    int status = -9;
    std::vector<RuvElement *> els;
    std::string out, err;
};

Drawn draw_ucd3(std::vector<UMD *> ucd, std::vector<QMD *> quad, bool ribbons,
                const std::function<void(StreamOptions &, RibbonOptions &)> &set = nullptr)
{
    MWD d{};
    d.numesh = int(ucd.size()), d.umd = ucd.data(), d.nqmesh = int(quad.size()),
    d.qmd = quad.data(), d.nspace = 3;
    StreamOptions so = options().stream;
    RibbonOptions ro = options().ribbon;
    if (set)
        set(so, ro);
    PlotData pd{};
    pd.data = &d;
    pd.atts = ribbons ? static_cast<void *>(&ro) : static_cast<void *>(&so);
    Drawn r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.els = elements::record([&] { r.status = ribbons ? PlotRibbon(&pd) : PlotStream3(&pd); });
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
}

// The drawn polylines as point lists.
std::vector<std::vector<std::array<float, 3>>> lines_of(const std::vector<RuvElement *> &els)
{
    return elements::polylines<std::array<float, 3>>(els, 3);
}

void swirl(double x, double y, double, double v[4]) { v[0] = -(y - 1), v[1] = x - 1, v[2] = 0.3; }

char tet_columns(int, int) { return 't'; }
char mixed_columns(int i, int j) { return "hpyt"[(i + 2 * j) % 4]; }

// Streams of a swirl about x = y = 1 through tetrahedral and mixed blocks
// of [0, 2] x [0, 2] x [0, 1] turn about its axis at the radius they start
// at and end at the block's sides, and the plot writes no complaint.
TEST(StreamPlot, StreamsFollowTheFieldThroughEverySolid)
{
    scene::start();
    for (auto column : {tet_columns, mixed_columns}) {
        auto u = solid_block(axis(0, 2, 5), axis(0, 2, 5), axis(0, 1, 3), column, swirl, 3);
        Drawn r = draw_ucd3({&u->umd}, {}, false, [](StreamOptions &o, RibbonOptions &) {
            o.maxsteps = 2000;
            o.method = STREAM_RK4;
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 8) << r.out;
        auto lines = lines_of(r.els);
        EXPECT_GT(lines.size(), 150u);
        int long_lines = 0;
        for (const auto &l : lines) {
            const double r0 = std::hypot(l[0][0] - 1, l[0][1] - 1);
            double turn = 0;
            for (size_t k = 0; k < l.size(); ++k) {
                const double rk = std::hypot(l[k][0] - 1, l[k][1] - 1);
                ASSERT_NEAR(rk, r0, 2e-3) << "point " << k << " of " << l.size();
                for (int a = 0; a < 3; ++a) {
                    ASSERT_GT(l[k][a], -0.01);
                    ASSERT_LT(l[k][a], a == 2 ? 1.01 : 2.01);
                }
                if (k > 0)
                    turn += std::fabs(std::remainder(std::atan2(l[k][1] - 1, l[k][0] - 1) -
                                                         std::atan2(l[k - 1][1] - 1, l[k - 1][0] - 1),
                                                     2 * M_PI));
            }
            // The line rises 0.3 per radian, so it turns by 1 / 0.3 radians
            // across the block's height, less when it starts higher up.
            long_lines += turn > 1;
            EXPECT_LT(turn, 1 / 0.3 + 0.1);
        }
        EXPECT_GT(long_lines, int(lines.size()) / 2);
    }
}

TEST(StreamPlot, RibbonsOnTetrahedraHaveFacets)
{
    scene::start();
    auto u = solid_block(axis(0, 2, 5), axis(0, 2, 5), axis(0, 1, 3), tet_columns, swirl, 3);
    Drawn r = draw_ucd3({&u->umd}, {}, true, [](StreamOptions &, RibbonOptions &o) {
        o.numpoints = 4;
        o.step = 0.01f;
        o.maxsteps = 200;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    int strips = 0, triangles = 0;
    for (RuvElement *e : r.els) {
        if (e->type != RUV_EL_TRI_MESH_DATA3)
            continue;
        auto *m = elements::data<RuvTriMeshData>(e);
        ++strips;
        triangles += m->triangles;
        const int size = ruv_vertex3_size(m->vertex_flag);
        for (int k = 0; k < m->vertices; ++k) {
            const float *v = m->vertex_data + k * size;
            ASSERT_NEAR(std::hypot(v[0] - 1, v[1] - 1), 1, 1) << "inside the block";
            ASSERT_GT(v[2], -0.05);
            ASSERT_LT(v[2], 1.05);
        }
    }
    EXPECT_EQ(strips % 4, 0);
    EXPECT_GT(strips, 40);
    EXPECT_GT(triangles, 100 * strips);
}

// Zones 1 and 2 are polyhedral cubes between two hexahedra.
TEST(StreamPlot, PolyhedraAreSkippedWithOneMessage)
{
    scene::start();
    auto east = [](double, double, double, double v[4]) { v[0] = 1, v[1] = v[2] = 0; };
    auto u = polyhedra_row(east);
    Drawn r = draw_ucd3({&u->umd}, {}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string said = "can't trace from zone with 6 faces\n";
    size_t at = r.out.find(said);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(said, at + 1), std::string::npos) << r.out;
    // Streams from both hexahedra, ending at the polyhedra and the far side.
    int first = 0, last = 0;
    for (const auto &l : lines_of(r.els)) {
        ASSERT_GE(l.size(), 1u);
        const float x0 = l.front()[0], x1 = l.back()[0];
        EXPECT_TRUE((x0 <= 1 && x1 <= 1.05f) || (x0 >= 3 && x1 <= 4.05f)) << x0 << " " << x1;
        first += x0 <= 1, last += x0 >= 3;
    }
    EXPECT_GT(first, 10);
    EXPECT_GT(last, 10);
    // Ribbons too.
    r = draw_ucd3({&u->umd}, {}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    at = r.out.find(said);
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(said, at + 1), std::string::npos) << r.out;
}

TEST(StreamPlot, QuadBlocksGetNoRibbonsAndTheWarningSaysSo)
{
    scene::start();
    auto q1 = rect_block({axis(0, 1, 4), axis(0, 1, 4), axis(0, 1, 4)}, swirl, 3);
    auto q2 = rect_block({axis(1, 2, 4), axis(0, 1, 4), axis(0, 1, 4)}, swirl, 3);
    auto u = solid_block(axis(0, 2, 3), axis(0, 2, 3), axis(0, 1, 2), tet_columns, swirl, 3);
    const std::string said = "Korvex Warning: (PlotRibbon) -- Ribbons are traced in ucd blocks only; "
                             "the quad blocks get none.\n";
    Drawn r = draw_ucd3({}, {&q1->qmd, &q2->qmd}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, said);
    EXPECT_EQ(elements::count(r.els, RUV_EL_TRI_MESH_DATA3), 0);
    r = draw_ucd3({&u->umd}, {&q1->qmd}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, said);
    EXPECT_GT(elements::count(r.els, RUV_EL_TRI_MESH_DATA3), 0);
    r = draw_ucd3({&u->umd}, {}, true);
    EXPECT_EQ(r.err, "");
}

// Counts beyond their bounds fail the plot before anything is allocated,
// whatever put them into the options.
TEST(StreamPlot, BoundsFailThePlot)
{
    scene::start();
    auto u = solid_block(axis(0, 2, 3), axis(0, 2, 3), axis(0, 1, 2), tet_columns, swirl, 3);
    struct Case {
        bool ribbons;
        std::function<void(StreamOptions &, RibbonOptions &)> set;
        const char *said;
    } cases[] = {
        {false, [](StreamOptions &o, RibbonOptions &) { o.maxsteps = 2000000000; },
         "maxsteps must be at most 100000"},
        {false, [](StreamOptions &o, RibbonOptions &) { o.density = 10000; }, "density must be at most 100"},
        {true, [](StreamOptions &, RibbonOptions &o) { o.numpoints = 1000000000; },
         "numpoints must be at most 100"},
        {true, [](StreamOptions &, RibbonOptions &o) { o.maxsteps = 1000000000; },
         "maxsteps must be at most 100000"},
        {true, [](StreamOptions &, RibbonOptions &o) { o.density = 101; }, "density must be at most 100"},
    };
    for (const Case &c : cases) {
        Drawn r = draw_ucd3({&u->umd}, {}, c.ribbons, c.set);
        EXPECT_EQ(r.status, -1) << c.said;
        EXPECT_EQ(r.err, std::string("Korvex Error: ") + c.said + "\n");
        EXPECT_EQ(elements::count(r.els, RUV_EL_TRI_MESH_DATA3) + lines_of(r.els).size(), 0u);
    }
    // At the bounds the plots are drawn.
    Drawn r = draw_ucd3({&u->umd}, {}, true, [](StreamOptions &, RibbonOptions &o) {
        o.numpoints = 100, o.maxsteps = 100000, o.density = 1;
    });
    EXPECT_EQ(r.status, 0);
}

void rotation(double x, double y, double, double v[4]) { v[0] = -(y - 1), v[1] = x - 1; }

// Streams of one hand-made 2-D quad block drawn by the driver.
Trace draw_block(const QMD *q)
{
    QMD *blocks[1] = {const_cast<QMD *>(q)};
    MWD d{};
    d.nqmesh = 1, d.qmd = blocks, d.nspace = 2;
    StreamOptions o = options().stream;
    PlotData pd{};
    pd.data = &d, pd.atts = &o;
    int status = -9;
    Trace t = trace_of(elements::record([&] { status = PlotStream2(&pd); }));
    EXPECT_EQ(status, 0);
    return t;
}

TEST(StreamPlot, EmptyAndReversedBlocksGetNoSeeds)
{
    scene::start();
    auto good = rect_block({axis(0, 2, 11), axis(0, 2, 11)}, rotation, 2);
    auto flat = rect_block({axis(0, 2, 11), axis(1, 1, 2)}, rotation, 2);
    auto back = rect_block({axis(2, 0, 11), axis(0, 2, 11)}, rotation, 2);
    EXPECT_GT(draw_block(&good->qmd).polylines, 100);
    EXPECT_EQ(draw_block(&flat->qmd).polylines, 0);
    EXPECT_EQ(draw_block(&back->qmd).polylines, 0);
}

TEST(StreamPlot, NoQuadOrUcdBlockFails)
{
    scene::start();
    MWD d{};
    d.nspace = 2;
    StreamOptions o = options().stream;
    PlotData pd{};
    pd.data = &d, pd.atts = &o;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PlotStream2(&pd), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

// Topology of 2-D blocks drawn by the driver; what it prints.
std::string topology(QMD *q, UMD *u, Trace *t)
{
    MWD d{};
    QMD *qs[1] = {q};
    UMD *us[1] = {u};
    d.nqmesh = q ? 1 : 0, d.qmd = qs, d.numesh = u ? 1 : 0, d.umd = us, d.nspace = 2;
    TopolOptions o = options().topol;
    PlotData pd{};
    pd.data = &d, pd.atts = &o;
    ::testing::internal::CaptureStdout();
    *t = trace_of(elements::record([&] { EXPECT_EQ(PlotTopology2(&pd), 0); }));
    return ::testing::internal::GetCapturedStdout();
}

TEST(TopologyPlot, CountsAndMarks)
{
    scene::start();
    auto saddle = [](double x, double y, double, double v[4]) { v[0] = y, v[1] = x; };
    auto centre = [](double x, double y, double, double v[4]) { v[0] = -y, v[1] = x; };
    const std::vector<float> a = axis(-1, 1, 4);   // origin inside the middle cell
    Trace t;
    auto q = rect_block({a, a}, saddle, 2);
    EXPECT_EQ(topology(&q->qmd, nullptr, &t),
              "1 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n0 node_attr\n0 center\n");
    EXPECT_EQ(t.polylines, 4);   // the separatrices, no dot
    EXPECT_EQ(std::count(t.types.begin(), t.types.end(), RUV_EL_FILL_AREA), 0);

    auto c = rect_block({a, a}, centre, 2);
    EXPECT_EQ(topology(&c->qmd, nullptr, &t),
              "0 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n0 node_attr\n1 center\n");
    EXPECT_EQ(t.polylines, 1);   // a dot
    // ... with a small square on it, which every driver shows.
    EXPECT_EQ(std::count(t.types.begin(), t.types.end(), RUV_EL_FILL_AREA), 1);

    auto u = ucd2_block(a, a, centre, 2, false);
    EXPECT_EQ(topology(nullptr, &u->umd, &t),
              "0 saddles\n0 focus_repel\n0 focus_attr\n0 node_repel\n0 node_attr\n1 centers\n"
              "0 boundary points\n");
    EXPECT_EQ(t.polylines, 1);

    // A scalar block draws its marks and prints nothing.
    auto s = rect_block({a, a}, [](double x, double y, double, double v[4]) { v[0] = x * y; }, 1);
    EXPECT_EQ(topology(&s->qmd, nullptr, &t), "");
    EXPECT_GT(t.polylines, 0);
}

TEST(TopologyPlot, ThreeDimensionalDataPrintsTopol3)
{
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    set_name(options().topol.var, "rect3d_rot");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Plot(KW_TOPOL), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "topol3\n");
    EXPECT_EQ(plot_trace(PLOT_TOPOL, 1).polylines, 0);
}

TEST(TopologyPlot, SampleRotationThroughThePlotManager)
{
    // The centre (1, 1) is a node of the sample mesh: every cell around it
    // finds it.
    ASSERT_TRUE(scene::open_sample("quad.brek"));
    set_name(options().topol.var, "rect2d_rot");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Plot(KW_TOPOL), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("0 saddles\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" center\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("0 center\n"), std::string::npos) << out;
}

}  // namespace

// The curve plot of a window: its extents, what it draws, the label
// markers, the legend list, and a picture drawn off screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/curves/curve_plot.h"
#include "engine/curves/curves.h"
#include "engine/plots/annot.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"
#include "engine/windows/view.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

using elements::data;

class CurvePlot : public ::testing::Test {
protected:
    void SetUp() override {
        scene::start();
        init_curves();
        data_id = 1;
    }
    void TearDown() override { init_curves(); }

    static int make(const std::vector<double> &x, const std::vector<double> &y) {
        return create_curve(static_cast<int>(x.size()), const_cast<double *>(x.data()),
                            const_cast<double *>(y.data()), "c", 1, 0);
    }
    static PlotNode *drawn() {
        plot_curves();
        return FindPlot(0, PLOT_CURVE, 1);
    }
    static std::vector<float> extents(const PlotNode *p) { return std::vector<float>(p->extents, p->extents + 4); }
};

TEST_F(CurvePlot, ExtentsGetMarginsAndAFlatCurveGetsAUnitRange) {
    std::vector<double> x(11), y(11, 5.0);
    for (int i = 0; i <= 10; ++i) x[static_cast<size_t>(i)] = i;
    make(x, y);
    PlotNode *p = drawn();
    ASSERT_NE(p, nullptr);
    std::vector<float> want = {-0.2f, 10.2f, 4.0f, 6.0f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(extents(p)[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 1e-5);
    EXPECT_EQ(p->nspace, 1);
    EXPECT_EQ(GetDisplayRank(0), 1);
}

// A single point: a unit range each way in x as in y, and axes drawn
// without a complaint about the window.
TEST_F(CurvePlot, ASinglePointGetsAUnitRangeInXToo) {
    make({3}, {7});
    ::testing::internal::CaptureStderr();
    PlotNode *p = drawn();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(p, nullptr);
    std::vector<float> want = {2.0f, 4.0f, 6.0f, 8.0f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(extents(p)[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 1e-6);
}

TEST_F(CurvePlot, OnlyHiddenCurvesGiveTheUnitSquareWithMargins) {
    int c = make({0, 3}, {7, 9});
    set_curve_color(c, CURVE_COLOR_HIDDEN);
    PlotNode *p = drawn();
    ASSERT_NE(p, nullptr);
    std::vector<float> want = {-0.02f, 1.02f, -0.02f, 1.02f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(extents(p)[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 1e-6);
    EXPECT_EQ(elements::count(elements::of(p->geometry), RUV_EL_POLYLINE), 0);
}

// Windows draw in single precision: a curve of larger values is left out
// with a message, alone or beside a 3-D plot, and the window's view stays
// finite.
TEST_F(CurvePlot, ValuesWindowsCannotDrawAreLeftOutAndSaidSo) {
    for (bool beside_3d : {false, true}) {
        SCOPED_TRACE(beside_3d);
        init_curves();
        if (beside_3d) {
            ASSERT_TRUE(scene::open_sample("quad.brek"));
            ASSERT_EQ(scene::plot_pc("rect3d_dist", 0, 0), 0);
        }
        make({1e300, 4e300, 7e300, 1e301}, {1e300, 4e300, 7e300, 1e301});
        make({0, 2}, {0, 2});
        ::testing::internal::CaptureStderr();
        PlotNode *p = drawn();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Korvex Error: curve A has values beyond 1e+37, which windows cannot draw; it is left out\n");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(elements::count(elements::of(p->geometry), RUV_EL_POLYLINE), 1);
        for (float e : extents(p)) EXPECT_TRUE(std::isfinite(e)) << e;
        float w[4];
        ASSERT_TRUE(GetView2dWindow(0, &w[0], &w[1], &w[2], &w[3]));
        for (float e : w) EXPECT_TRUE(std::isfinite(e)) << e;
        EXPECT_LT(w[0], w[1]);
    }
}

TEST_F(CurvePlot, ADeletedCurveGoesAtTheNextDrawNotBefore) {
    make({0, 1}, {0, 1});
    int b = make({0, 1}, {1, 0});
    set_curve_color(b, CURVE_COLOR_REMOVE);
    EXPECT_EQ(curve_label_used("B"), 1);
    PlotNode *p = drawn();
    EXPECT_EQ(curve_label_used("B"), 0);
    EXPECT_FALSE(curve_exists(b));
    EXPECT_EQ(elements::count(elements::of(p->geometry), RUV_EL_POLYLINE), 1);
}

TEST_F(CurvePlot, MarkersSitEveryStepFromARandomStart) {
    std::vector<double> x(12), y(12);
    for (int i = 0; i < 12; ++i) x[static_cast<size_t>(i)] = i, y[static_cast<size_t>(i)] = 100 + i;
    int c = make(x, y);
    dataset[c].marker = 1;
    for (int round = 0; round < 8; ++round) {
        PlotNode *p = drawn();
        std::vector<RuvElement *> els = elements::of(p->geometry);
        ASSERT_EQ(elements::count(els, RUV_EL_ANNOT_TEXT_SET), 1);
        for (RuvElement *e : els) {
            if (e->type != RUV_EL_ANNOT_TEXT_SET) continue;
            const RuvAnnotTextSetData *d = data<RuvAnnotTextSetData>(e);
            ASSERT_EQ(d->count, 6);
            EXPECT_EQ(std::string(d->strings, static_cast<size_t>(d->size)), std::string("A\0A\0A\0A\0A\0A\0", 12));
            int start = static_cast<int>(d->refs[0]);
            EXPECT_TRUE(start == 0 || start == 1);
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(d->refs[4 * k], static_cast<float>(start + 2 * k));
                EXPECT_EQ(d->refs[4 * k + 1], static_cast<float>(100 + start + 2 * k));
            }
        }
    }
    data_id = 0;
    EXPECT_EQ(elements::count(elements::of(drawn()->geometry), RUV_EL_ANNOT_TEXT_SET), 0);
}

// What the plot's structure draws: for each polyline, its colour and
// points, in order.
struct Line {
    int color;
    std::vector<float> x, y;
    bool operator==(const Line &o) const { return color == o.color && x == o.x && y == o.y; }
};
std::vector<Line> lines_of(const PlotNode *p) {
    std::vector<Line> out;
    int color = -100;
    for (RuvElement *e : elements::of(p->geometry)) {
        if (e->type == RUV_EL_LINE_COLOR) color = elements::int_value(e);
        if (e->type != RUV_EL_POLYLINE) continue;
        const RuvPointsData *d = data<RuvPointsData>(e);
        out.push_back({color, std::vector<float>(d->coords, d->coords + d->n),
                       std::vector<float>(d->coords + d->n, d->coords + 2 * d->n)});
    }
    return out;
}
// The same from the table: the window's shown curves in table order.
std::vector<Line> lines_of_table() {
    std::vector<Line> out;
    for (const Curve &c : dataset)
        if (c.npts > 0 && c.mark >= 0 && c.window == 0 && c.color >= 0)
            out.push_back({c.color, std::vector<float>(c.xp, c.xp + c.npts), std::vector<float>(c.yp, c.yp + c.npts)});
    return out;
}

// Curves come one after another and change in every way a command can
// change them (points in place, colour, hidden, deleted, a new one in a
// freed entry before the others): after each step the plot draws exactly
// the shown curves, in table order, each with its colour and its points.
TEST_F(CurvePlot, EveryStepDrawsTheShownCurvesAsTheyAre) {
    std::vector<double> x = {0, 1, 2, 3}, up = {0, 1, 2, 3}, down = {3, 2, 1, 0};
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    int a = -1, b = -1, c = -1;
    auto make = [](const std::vector<double> &xs, const std::vector<double> &ys) {
        int made = CurvePlot::make(xs, ys);
        dataset[made].marker = 1;
        return made;
    };
    const Step steps[] = {
        {"A", [&] { a = make(x, up); }},
        {"B after A", [&] { b = make(x, down); }},
        {"C after B", [&] { c = make(x, up); }},
        {"A's points changed in place", [&] { dataset[a].yp[2] = 7; }},
        {"A's points reversed in place", [&] { std::reverse(dataset[a].yp, dataset[a].yp + 4); }},
        {"B's colour", [&] { set_curve_color(b, 9); }},
        {"B hidden", [&] { set_curve_color(b, CURVE_COLOR_HIDDEN); }},
        {"B shown", [&] { set_curve_color(b, 5); }},
        {"A removed", [&] { set_curve_color(a, CURVE_COLOR_REMOVE); }},
        {"D in A's entry", [&] { a = make(x, down); }},
        {"E after all", [&] { make(x, up); }},
        {"C's points replaced", [&] { recreate_curve(c, 4, down.data(), up.data(), "c", 1); }},
        {"nothing", [] {}},
    };
    for (const Step &step : steps) {
        step.change();
        PlotNode *p = drawn();
        ASSERT_NE(p, nullptr) << step.what;
        EXPECT_EQ(lines_of(p), lines_of_table()) << step.what;
        EXPECT_EQ(elements::count(elements::of(p->geometry), RUV_EL_ANNOT_TEXT_SET),
                  static_cast<int>(lines_of_table().size()))
            << step.what;
    }
    // Markers off: every curve drawn again without them.
    data_id = 0;
    PlotNode *p = drawn();
    EXPECT_EQ(lines_of(p), lines_of_table());
    EXPECT_EQ(elements::count(elements::of(p->geometry), RUV_EL_ANNOT_TEXT_SET), 0);
}

// A curve made after those drawn goes in after them: the elements already
// there stay where they are, and what follows the curves (the legend the
// annotation appends) still follows them.
TEST_F(CurvePlot, ACurveMadeLaterIsPutInAfterTheOthersBeforeWhatFollows) {
    std::vector<double> x = {0, 1, 2, 3}, y = {0, 1, 2, 3};
    make(x, y);
    PlotNode *p = drawn();
    ASSERT_NE(p, nullptr);
    // Elements after the curves, as a legend puts them there.
    POpenStruct(p->geometry);
    PSetElementPointer(1 << 30);
    PLabel('F');
    PSetLineColorIndex(2);
    PLabel('H');
    PCloseStruct();
    auto polylines = [&] {
        std::vector<RuvElement *> out;
        for (RuvElement *e : elements::of(p->geometry))
            if (e->type == RUV_EL_POLYLINE) out.push_back(e);
        return out;
    };
    const std::vector<RuvElement *> before = polylines();
    ASSERT_EQ(before.size(), 1u);
    make(x, std::vector<double>{3, 2, 1, 0});
    p = drawn();
    const std::vector<RuvElement *> after = polylines();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(lines_of(p), lines_of_table());
    const std::vector<RuvElement *> all = elements::of(p->geometry);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.back()->type, RUV_EL_LABEL);
    EXPECT_EQ(elements::int_value(all.back()), 'H');
    EXPECT_LT(std::find(all.begin(), all.end(), after[1]) - all.begin(), static_cast<long>(all.size()) - 3);
}

TEST_F(CurvePlot, TheLegendListsShownCurvesWithTheirFlagInTableOrder) {
    int a = make({0, 1}, {2, 3});
    int b = make({0, 1}, {4, 5});
    int c = make({0, 1}, {6, 8});
    dataset[a].legend = dataset[c].legend = 1;
    dataset[b].legend = 0;
    set_curve_source(c, "run.brek", 2.5f, 7);
    std::vector<CurveLegendEntry> list = curve_legend_list(0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].label, "A");
    EXPECT_STREQ(list[1].label, "C");
    EXPECT_EQ(list[1].ymin, 6.0f);
    EXPECT_EQ(list[1].ymax, 8.0f);
    EXPECT_STREQ(list[1].file, "run.brek");
    EXPECT_EQ(list[1].cycle, 7);
    EXPECT_EQ(list[0].file, nullptr);
}

TEST_F(CurvePlot, TheCurveLegendListsEachCurveWithItsSourceAndRange) {
    int a = make({0, 1}, {2, 3});
    int b = make({0, 1}, {-1, 8});
    dataset[a].legend = dataset[b].legend = 1;
    set_curve_source(b, "/data/run.brek", 2.5f, 7);
    ResetLegends(0);
    ResetLegendDBInfo(0);
    double height = 0;
    std::vector<RuvElement *> els = elements::record([&] { height = BuildCurveLegend(0); });
    std::vector<std::string> texts;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_TEXT) texts.push_back(data<RuvTextData>(e)->string);
    // No legend title recorded: no database lines.
    const std::vector<std::string> want = {"Curve plots:", " Name: A", "  Var: c", "  ymin:  2.000   ",
                                           "  ymax:  3.000   ", " Name: B", "  Var: c", "  ymin: -1.000   ",
                                           "  ymax:  8.000   "};
    EXPECT_EQ(texts, want);
    EXPECT_NEAR(height, 20 * 0.008, 1e-12);
}

// P6 pixels of a saved picture, row by row.
std::vector<unsigned char> read_ppm(const std::string &path, int *w, int *h) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    f >> magic >> *w >> *h >> maxval;
    f.get();
    std::vector<unsigned char> px(static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3);
    f.read(reinterpret_cast<char *>(px.data()), static_cast<std::streamsize>(px.size()));
    return magic == "P6" && f ? px : std::vector<unsigned char>();
}

TEST_F(CurvePlot, ASpanCurveSavedOffScreenLiesOnItsLine) {
    // y = 2x + 1 from 0 to 1: every pixel of the curve lies within 1.5
    // pixels of the least-squares line through them, and the curve crosses
    // most of the picture.
    int c = make({0, 0.5, 1}, {1, 2, 3});
    dataset[c].marker = 0;
    plot_curves();
    std::string stem = testing::TempDir() + "/span_curve";
    ASSERT_EQ(scene::save(stem), 0);
    int w = 0, h = 0;
    std::vector<unsigned char> px = read_ppm(stem + ".ppm", &w, &h);
    ASSERT_FALSE(px.empty());
    // The curve's pixels: neither the background (the corner) nor the
    // black of the annotation.
    auto at = [&](int r, int col) {
        return &px[(static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 3];
    };
    const unsigned char *bg = at(0, 0);
    std::vector<double> xs, ys;
    for (int r = 0; r < h; ++r)
        for (int col = 0; col < w; ++col) {
            const unsigned char *p = at(r, col);
            bool background = p[0] == bg[0] && p[1] == bg[1] && p[2] == bg[2];
            bool black = p[0] < 40 && p[1] < 40 && p[2] < 40;
            if (!background && !black) xs.push_back(col), ys.push_back(r);
        }
    ASSERT_GT(xs.size(), 100u);
    // Least-squares line through the pixels.
    double n = static_cast<double>(xs.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < xs.size(); ++i) sx += xs[i], sy += ys[i], sxx += xs[i] * xs[i], sxy += xs[i] * ys[i];
    double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icpt = (sy - slope * sx) / n;
    double worst = 0, left = w, right = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        worst = std::max(worst, std::abs(ys[i] - (slope * xs[i] + icpt)) / std::sqrt(1 + slope * slope));
        left = std::min(left, xs[i]), right = std::max(right, xs[i]);
    }
    EXPECT_LE(worst, 1.5);
    EXPECT_LT(slope, 0);   // rising in the data, rows count downwards
    EXPECT_GT(right - left, 0.5 * w);
    std::remove((stem + ".ppm").c_str());
}

}  // namespace

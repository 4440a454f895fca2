// The curve table: labels, entries, the colour cycle, the front-end line
// and ordering by x.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <vector>

#include "common/link_lines.h"
#include "engine/curves/curves.h"
#include "engine/shell/messages.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine_test_util.h"

namespace {

// Each test starts and ends with an emptied table and default options for window 0. The tests rely
// on this: their first curve is labelled A and the first cycle colour is 2, whatever ran before.
class CurveTable : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlotOptions(0);
        // A colour of -1 leaves the choice to the cycle. Any test that sets a fixed colour has to
        // put -1 back before it can see the cycle again.
        options()->color = -1;
        init_curves();
    }
    void TearDown() override {
        init_curves();
        ResetPlotOptions(0);
    }
    static CurveOptions *options() { return static_cast<CurveOptions *>(GetPlotOptions(0, PLOT_CURVE)); }
    // A labelled curve of n points y = 2x from x = 0.
    static int make(int n = 2, const char *name = "c") {
        std::vector<double> x, y;
        for (int i = 0; i < n; ++i) {
            x.push_back(i);
            y.push_back(2 * i);
        }
        // The fifth argument is 1 because x and y die when this returns, so the table must hold
        // its own copy of the points.
        return create_curve(n, x.data(), y.data(), name, 1, 0);
    }
};

TEST_F(CurveTable, LabelsFollowTheGenerationOrderAndIgnoreCase) {
    std::vector<std::string> got;
    // Labels count like spreadsheet columns: 26 of one letter, then 26 * 26 = 676 of two, so the
    // first of three letters is at 26 + 676 = 702. For the last index, 999 - 702 = 297 = 11 * 26 +
    // 11, which gives A, L, L.
    for (int i = 0; i < CURVE_LIMIT; ++i) got.push_back(curve_label(make()));
    EXPECT_EQ(got[0], "A");
    EXPECT_EQ(got[1], "B");
    EXPECT_EQ(got[25], "Z");
    EXPECT_EQ(got[26], "AA");
    EXPECT_EQ(got[701], "ZZ");
    EXPECT_EQ(got[702], "AAA");
    EXPECT_EQ(got[999], "ALL");
    EXPECT_EQ(find_curve("b"), find_curve("B"));
    EXPECT_EQ(curve_label(find_curve("all")), std::string("ALL"));
    EXPECT_TRUE(is_curve_label("alL"));
    // ALM would be index 1000, one past the last label a full table can give.
    EXPECT_FALSE(is_curve_label("ALM"));
    EXPECT_FALSE(is_curve_label(""));
    EXPECT_FALSE(is_curve_label(nullptr));
    EXPECT_EQ(curve_label_used("zz"), 1);
    EXPECT_EQ(curve_mark_text(-1), std::string("NoName"));
}

TEST_F(CurveTable, AFullTableMakesNothingAndReturnsNoIndex) {
    for (int i = 0; i < CURVE_LIMIT; ++i) ASSERT_GE(make(), 0);
    std::vector<double> x = {1}, y = {2};
    std::string err = kvxtest::captured(2, [&] {
        EXPECT_EQ(create_curve(1, x.data(), y.data(), "more", 1, 1), -1);
        // Entry 0 is in use, so the copy can fail only for want of a free entry.
        EXPECT_EQ(copy_curve(0), -1);
        EXPECT_EQ(create_menu_curve(1, x.data(), y.data(), "menu"), -1);
    });
    EXPECT_EQ(err,
                       "Korvex Error: too many curves (limit 1000)\n"
                       "Korvex Error: too many curves (limit 1000)\n"
                       "Korvex Error: too many curves (limit 1000)\n");
    // Handed-over arrays are freed on failure (ASan sees a leak otherwise).
    double *hx = static_cast<double *>(std::malloc(sizeof(double)));
    double *hy = static_cast<double *>(std::malloc(sizeof(double)));
    *hx = *hy = 0;
    // With 0 as the fifth argument the arrays belong to create_curve even when it returns -1, so
    // the test must neither free nor read them afterwards. The capture keeps the expected error
    // out of the test's output.
    kvxtest::captured(2, [&] { EXPECT_EQ(create_curve(1, hx, hy, "taken", 0, 0), -1); });
}

TEST_F(CurveTable, ACurveWithNoPointsIsRefused) {
    std::string err = kvxtest::captured(2, [&] { EXPECT_EQ(create_curve(0, nullptr, nullptr, "none", 1, 0), -1); });
    EXPECT_EQ(err, "Korvex Error: a curve with no points cannot be made\n");
    // No label was taken: the next curve is still A.
    EXPECT_EQ(curve_label(make()), std::string("A"));
}

TEST_F(CurveTable, EntriesGoRoundRobinAndLabelsLowestFirst) {
    int a = make(), b = make(), c = make();
    EXPECT_EQ(dataset[a].color, 2);
    EXPECT_EQ(dataset[b].color, 3);
    EXPECT_EQ(dataset[c].color, 4);
    // Freeing b opens a gap in both the entries and the labels. The label B is reused at once,
    // while the search for an entry carries on past c, so an index cannot be worked out from a
    // label.
    free_curve(b);
    int again = make();
    EXPECT_EQ(curve_label(again), std::string("B"));
    EXPECT_NE(again, b);
    EXPECT_EQ(again, c + 1);
}

TEST_F(CurveTable, TheColourCycleHasThirtyColoursAndWindowOptionsWin) {
    std::vector<int> colours;
    // The colours run from 2 to 31, so the 31st call wraps round to 2.
    for (int i = 0; i < 31; ++i) colours.push_back(next_curve_color());
    EXPECT_EQ(colours[0], 2);
    EXPECT_EQ(colours[29], 31);
    EXPECT_EQ(colours[30], 2);
    options()->color = 5;
    // The thickness is cut to a whole number, not rounded: 3.7 gives width 3.
    options()->thick = 3.7f;
    int fixed = make();
    EXPECT_EQ(dataset[fixed].color, 5);
    EXPECT_EQ(dataset[fixed].width, 3);
    options()->color = -1;
    // The last call in the loop gave 2, so 3 is next; had the fixed curve used up a colour, this
    // would be 4.
    EXPECT_EQ(dataset[make()].color, 3);  // the cycle did not move for the fixed colour
}

TEST_F(CurveTable, OnePointHasEqualExtentsAndSortingOrdersByX) {
    double x1 = 4, y1 = 7;
    int one = create_curve(1, &x1, &y1, "one", 1, 0);
    EXPECT_EQ(dataset[one].xmin, dataset[one].xmax);
    EXPECT_EQ(dataset[one].ymin, dataset[one].ymax);
    double x[] = {3, 1, 2}, y[] = {30, 10, 20};
    int c = create_curve(3, x, y, "s", 1, 0);
    // The y values must move with their x: (3,30), (1,10), (2,20) becomes (1,10), (2,20), (3,30).
    sort_curve_if_unsorted(dataset[c].xp, 3, c);
    EXPECT_EQ(std::vector<double>(dataset[c].xp, dataset[c].xp + 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::vector<double>(dataset[c].yp, dataset[c].yp + 3), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(dataset[c].xmin, 1);
    EXPECT_EQ(dataset[c].xmax, 3);
}

// A range is that of the values, also where they lie beyond the 1e30 the
// kernels use as a sentinel; no values give the sentinels themselves.
TEST(CurveRange, StartsFromTheValues) {
    // NaN values are skipped wherever they stand, and a list of nothing else counts as empty.
    const double nan = std::nan("");
    const struct {
        std::vector<double> values;
        double min, max;
    } cases[] = {
        {{1e31, 5e31, 1e32}, 1e31, 1e32},
        {{-1e32, -1e31}, -1e32, -1e31},
        {{1e300, 1e301}, 1e300, 1e301},
        {{3, -2, 7}, -2, 7},
        {{nan, 4, nan, 2}, 2, 4},
        {{}, 1e30, -1e30},
        {{nan}, 1e30, -1e30},
    };
    for (const auto &c : cases) {
        // Starting from 0 shows that both results are written even when there are no values, since
        // the sentinels are then expected.
        double lo = 0, hi = 0;
        value_range(c.values.data(), static_cast<int>(c.values.size()), &lo, &hi);
        EXPECT_EQ(lo, c.min) << c.values.size();
        EXPECT_EQ(hi, c.max) << c.values.size();
    }
    double x[] = {1e31, 1e32}, y[] = {2e31, 3e31};
    double xmin, xmax, ymin, ymax;
    curve_extents(x, y, 2, &xmin, &xmax, &ymin, &ymax);
    EXPECT_EQ(xmin, 1e31);
    EXPECT_EQ(ymax, 3e31);
}

TEST_F(CurveTable, AccessorsRefuseFreeEntries) {
    int c = make();
    // The setter returns the colour it replaces, here the first of the cycle.
    EXPECT_EQ(set_curve_color(c, 9), 2);
    EXPECT_EQ(get_curve_color(c), 9);
    EXPECT_EQ(set_curve_style(c, 3), 1);
    EXPECT_EQ(set_curve_width(c, 4), 1);
    // The two indices just outside the table, and one inside it whose entry is free.
    for (int bad : {-1, CURVE_LIMIT, c + 1}) {
        EXPECT_EQ(set_curve_color(bad, 1), -1);
        EXPECT_EQ(get_curve_color(bad), -1);
        EXPECT_EQ(set_curve_source(bad, "f", 1, 2), -1);
        EXPECT_EQ(announce_curve(bad, 0), -1);
    }
    EXPECT_EQ(set_curve_shown("a", 0), 0);
    // Hiding a curve overwrites its colour with -1, so the 9 set above is no longer in the entry.
    EXPECT_EQ(dataset[c].color, -1);
    EXPECT_EQ(set_curve_shown("a", 2), -1);
    EXPECT_EQ(set_curve_shown("b", 1), -1);
    // Deleting must release the label as well as the entry, or A could not be given out again.
    delete_window_curves(-1);
    EXPECT_FALSE(curve_exists(c));
    EXPECT_EQ(curve_label_used("A"), 0);
}

TEST(CurveNames, ColourAndStyleNames) {
    EXPECT_STREQ(ColorIndexName(-1), "off");
    EXPECT_STREQ(ColorIndexName(0), "black");
    EXPECT_STREQ(ColorIndexName(10), "grey");
    EXPECT_STREQ(ColorIndexName(11), "11");
    const char *styles[] = {"stlyenotfound", "solid", "dash", "dot", "dotdash", "stlyenotfound"};
    // Styles 1 to 4 have names; 0 and 5, on either side, get the fallback text.
    for (int s = 0; s <= 5; ++s) EXPECT_STREQ(LineStyleName(s), styles[s]);
    char line[200];
    std::snprintf(line, sizeof line, LINK_ADDPLOT_CURVE, 1, "A", "off", "dash", 2, 1, 0, 0, "(unknown)");
    EXPECT_STREQ(line, "addplot curve 1 A off dash 2 1 0 0 (unknown)\n");
}

}  // namespace

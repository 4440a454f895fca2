// Tick spacing, label formats, axis titles, the time format and the
// information texts of the window annotation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/plots/annot.h"

namespace {

struct TickCase {
    double lo, hi, scale;
    double label, major, minor, label_start, major_start, minor_start;
};

TEST(AnnotTicks, NiceTicksTable)
{
    const TickCase cases[] = {
        {0, 10, 1, 2, 1, 0.2, 0, 0, 0.2},
        {0, 35, 1, 5, 2.5, 0.5, 0, 0, 0.5},
        {-1, 1, 1, 0.2, 0.1, 0.02, -1, -1, -1},
        {0, 0.1, 1, 0.01, 0.01, 0.001, 0, 0, 0.001},
        {0, 0.11, 1, 0.02, 0.01, 0.002, 0, 0, 0.002},
        {0, 10, 0.5, 4, 2, 0.4, 0, 0, 0.4},      // short side: steps doubled
        {0, 10, 0.2, 5, 5, 2.5, 0, 0, 2.5},      // coarsened past half the range
        {3, 3, 1, 0, 0, 0, 3, 3, 3},             // zero range: no steps
    };
    for (const TickCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " scale " << c.scale);
        TickSteps t = NiceTicks(c.lo, c.hi, c.scale);
        EXPECT_NEAR(t.label, c.label, 1e-12);
        EXPECT_NEAR(t.major, c.major, 1e-12);
        EXPECT_NEAR(t.minor, c.minor, 1e-12);
        EXPECT_NEAR(t.label_start, c.label_start, 1e-12);
        EXPECT_NEAR(t.major_start, c.major_start, 1e-12);
        EXPECT_NEAR(t.minor_start, c.minor_start, 1e-12);
    }
    TickSteps box = NiceTicks3(0, 10);
    EXPECT_DOUBLE_EQ(box.label, 2);
    EXPECT_DOUBLE_EQ(box.major, 2);
    EXPECT_DOUBLE_EQ(box.minor, 0.4);
    EXPECT_DOUBLE_EQ(box.label_start, 0);
    EXPECT_DOUBLE_EQ(box.minor_start, 0.4);
}

// The first label lies at or after the axis's low end at every scale: a
// step back is taken only within a billionth of the step, so a fine axis
// (nanometres four millimetres out) does not start a whole step before
// its window.
TEST(AnnotTicks, LabelStartLiesInTheWindow)
{
    const struct {
        double lo, step, start;
    } cases[] = {
        {0, 0.2, 0},
        {1, 0.5, 1},
        {1 - 1e-12, 0.5, 1},                          // lo a rounding below a step
        {-1, 0.2, -1},
        {-4.0000002e-3, 1e-9, -4e-3},
        {4.0000002e-3, 1e-9, 4.000001e-3},
        {4e6 + 0.25, 0.5, 4e6 + 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " by " << c.step);
        const double start = LabelStart(c.lo, c.step);
        EXPECT_NEAR(start, c.start, 1e-6 * c.step);
        EXPECT_GE(start, c.lo - 1e-9 * c.step);
        TickSteps t = NiceTicks(c.lo, c.lo + 8 * c.step, 1);
        EXPECT_GE(t.label_start, c.lo - 1e-9 * t.label);
        EXPECT_GE(t.major_start, c.lo - 1e-9 * t.major);
    }
}

struct FormatCase {
    double hi, start, step;
    const char *format;
    int used, exponent, width;
    double value;
    const char *text;   // the label of value on an axis of extent hi - start
};

TEST(AnnotTicks, LabelFormatAndTextTable)
{
    const FormatCase cases[] = {
        {10, 0, 2, "%.0f", 0, 1, 4, 4, "4"},
        {1, -1, 0.2, "%.1f", 0, 0, 4, 0.6, "0.6"},
        {1, -1, 0.2, "%.1f", 0, 0, 4, 1e-17, "0"},     // zero within 0.0001 of the range
        {10, 0, 2.5, "%.1f", 0, 1, 4, 7.5, "7.5"},
        {0.005, 0.001, 0.001, "%.0f", 1, -3, 4, 0.004, "4"},
        {5000, 0, 1000, "%.0f", 1, 3, 4, 3000, "3"},
        {0.02, 0, 0.005, "%.0f", 1, -3, 4, 0.015, "15"},
        {2, 0, 0.25, "%.2f", 0, 0, 4, 1.25, "1.25"},
        // Far from 0 the labels keep the decimals their step needs.
        {1e6 + 10, 1e6, 2, "%.6f", 1, 6, 8, 1e6 + 4, "1.000004"},
        {4e6 + 4, 4e6, 0.5, "%.7f", 1, 6, 9, 4e6 + 3.5, "4.0000035"},
        {1e9 + 1e-3, 1e9, 2e-4, "%.13f", 1, 9, 15, 1e9 + 6e-4, "1.0000000000006"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.step << " to " << c.hi);
        LabelFmt f = LabelFormat(c.hi, c.start, c.step);
        EXPECT_STREQ(f.format, c.format);
        EXPECT_EQ(f.used, c.used);
        EXPECT_EQ(static_cast<int>(f.exponent), c.exponent);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(AxisLabelText(f, c.value, c.hi - c.start), c.text);
    }
}

TEST(AnnotTicks, AxisTitleTable)
{
    const std::string long_label(45, 'L');
    const struct {
        const char *label, *units;
        int exponent, used;
        std::string title;
    } cases[] = {
        {"X", "cm", 3, 1, "X (10e3 cm)"}, {"X", "cm", 0, 0, "X (cm)"},    {"X", "", -3, 1, "X (10e-3)"},
        {"X", "", 0, 0, "X"},             {"", "cm", 6, 1, "10e6 cm"},    {"", "", 0, 0, ""},
        {long_label.c_str(), "cm", 0, 0, std::string(37, 'L')},
    };
    for (const auto &c : cases) {
        std::string t = AxisTitle(c.label, c.units, c.exponent, c.used);
        EXPECT_EQ(t, c.title);
        EXPECT_LE(t.size(), 40u);
    }
}

// A step below the precision of the values: every pass ends, within the cap.
TEST(AnnotTicks, StepBelowPrecisionEnds)
{
    int n = ForEachTick(1e17, 1, 1e17 + 1000, [](double) {});
    EXPECT_EQ(n, 1);
    double lo = 1e10, hi = 1e10 + 1e-5;
    TickSteps t = NiceTicks(lo, hi, 1);
    int count = 0;
    ForEachTick(t.minor_start, t.minor, hi, [&](double) { ++count; });
    EXPECT_LE(count, TICK_CAP);
    LabelFmt f = LabelFormat(1e17 + 1000, 1e17, 1);
    EXPECT_EQ(f.used, 1);
    EXPECT_EQ(ForEachTick(0, 0, 1, [](double) {}), 0);
    EXPECT_EQ(ForEachTick(0, -1, 1, [](double) {}), 0);
    EXPECT_EQ(ForEachTick(0, 1e-9, 1, [](double) {}), TICK_CAP);
}

TEST(AnnotTimeFormat, OnlyOneFloatingConversionIsKept)
{
    const char *warning = "The format string ";
    const struct {
        const char *text, *stored;
        bool warns;
    } cases[] = {
        {"%e", "%e", false},
        {"T=%10.3e s", "T=%10.3e s", false},
        {"%# -9.4g", "%# -9.4g", false},
        {"100%% at %g", "100%% at %g", false},
        {"%%", "%-10g", true},
        {"abc", "%-10g", true},
        {"%e %e", "%-10g", true},
        {"%e%", "%-10g", true},
        {"%s", "%-10g", true},
        {"%n", "%-10g", true},
        {"%*g", "%-10g", true},
        {"%d", "%-10g", true},
        {"%.999999g", "%-10g", true},
        // Conversions whose argument is not a double.
        {"%Le", "%-10g", true},
        {"%10.3LG", "%-10g", true},
        {"%hf", "%-10g", true},
        {"%lle", "%-10g", true},
        {"%lf", "%lf", false},
        {"", "%-10g", true},
        {"default", "%-10g", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        std::string stored = SetTimeFormat(c.text);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(GetTimeFormat(), stored);
        EXPECT_EQ(err.find(warning) != std::string::npos, c.warns) << err;
        if (c.warns) {
            EXPECT_NE(err.find(std::string(c.text) + " does not contain exactly one reference to an argument.  "
                                                     "Using default format.\n"),
                      std::string::npos);
        }
    }
    SetTimeFormat(nullptr);
    EXPECT_STREQ(GetTimeFormat(), "%-10g");
}

TEST(AnnotInfo, DatabaseAndCycleTimeLines)
{
    SetTimeFormat("default");
    EXPECT_EQ(InfoDBLine("quad.brek"), "DB: quad.brek");
    EXPECT_EQ(InfoDBLine(""), "DB: none");
    std::string long_name(300, 'n');
    EXPECT_EQ(InfoDBLine(long_name.c_str()), ("DB: " + long_name).substr(0, 255));
    // A long name of two-byte letters (u with diaeresis) loses the one that
    // the cut at 255 bytes would split; a name that ends at the cut keeps
    // its last letter.
    std::string u_umlaut;
    for (int k = 0; k < 150; k++) u_umlaut += "\xc3\xbc";
    EXPECT_EQ(InfoDBLine(u_umlaut.c_str()), "DB: " + u_umlaut.substr(0, 250));
    EXPECT_EQ(InfoDBLine(("x" + u_umlaut).c_str()), "DB: x" + u_umlaut.substr(0, 250));
    EXPECT_EQ(InfoCycleTimeLine(1, 12, 1, 0.5), "Cycle: 12     Time: 0.5       ");
    EXPECT_EQ(InfoCycleTimeLine(0, 12, 1, 0.5), "Time: 0.5       ");
    EXPECT_EQ(InfoCycleTimeLine(1, 12, 0, 0.5), "Cycle: 12");
    EXPECT_EQ(InfoCycleTimeLine(0, 12, 0, 0.5), "");
    SetTimeFormat("%%t=%.2e");
    EXPECT_EQ(InfoCycleTimeLine(1, 3, 1, 1234.5), "Cycle: 3      Time: %t=1.23e+03");
    SetTimeFormat("default");
}

TEST(AnnotInfo, SelectionListsStopAtFiftyCharacters)
{
    std::vector<int> mats;
    for (int i = 1; i <= 30; ++i)
        mats.push_back(i);
    EXPECT_EQ(MaterialListText(mats.data(), 30), "mats 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ");
    std::vector<int> many;
    for (int i = 100; i < 130; ++i)
        many.push_back(i);
    const int materials[2] = {3, 4};
    const int small[2] = {1, 2};
    const int *lists[2] = {small, many.data()};
    const int counts[2] = {2, 30};
    std::string s = SpeciesListText(materials, lists, counts, 2);
    EXPECT_EQ(s.substr(0, 22), "matspecies 3(1,2) 4(10");
    EXPECT_EQ(s.substr(s.size() - 2), ") ");   // the cut entry is still closed
    EXPECT_LE(s.size(), 53u);
}

}  // namespace

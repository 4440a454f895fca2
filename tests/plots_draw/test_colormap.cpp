// Colour index mapping: one table of values, ranges and scales with the
// index each must give, exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/plots/plot.h"

namespace {

// One row of the table. In the log rows min and max are already exponents: the range [1, 100] is
// given as 0 and 2, so the value 10 has logarithm 1, half way, and 0.5 * 223 + 0.5 = 112 gives
// index 32 + 112 = 144.
struct MapCase {
    const char *what;
    float value;
    double min, max;
    // With scale 2 a fraction t becomes (skew^t - 1) / (skew - 1). At skew 1 that would be 0 / 0,
    // so a row of its own pins the linear result there.
    double skew;
    // In the rows 0 is linear, 1 logarithmic and 2 skewed; 7 serves as an unknown scale.
    int scale;
    int index;
};

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// 224 table colours from palette entry 32.
const MapCase CASES[] = {
    {"linear 0", 0.0f, 0, 1, 1, 0, 32},
    {"linear 1", 1.0f, 0, 1, 1, 0, 255},
    {"linear 0.5: 111.5 + 0.5 truncated", 0.5f, 0, 1, 1, 0, 144},
    {"below the range", -0.25f, 0, 1, 1, 0, 32},
    {"above the range", 1.25f, 0, 1, 1, 0, 255},
    {"empty range", 5.0f, 3, 3, 1, 0, 32},
    {"empty range, log", 5.0f, 3, 3, 1, 1, 32},
    {"empty range, skew", 5.0f, 3, 3, 10, 2, 32},
    {"log 10 on [1, 100]", 10.0f, 0, 2, 1, 1, 144},
    {"log 0 counts as the minimum", 0.0f, 0, 2, 1, 1, 32},
    {"log -5 counts as the minimum", -5.0f, 0, 2, 1, 1, 32},
    {"log 100", 100.0f, 0, 2, 1, 1, 255},
    {"skew 1 is linear", 0.5f, 0, 1, 1, 2, 144},
    {"skew 10 keeps the minimum", 0.0f, 0, 1, 10, 2, 32},
    {"skew 10 keeps the maximum", 1.0f, 0, 1, 10, 2, 255},
    // 0.5 becomes (sqrt(10) - 1) / 9 = 0.24025; 0.24025 * 223 + 0.5 = 54.08.
    {"skew 10 maps 0.5 low", 0.5f, 0, 1, 10, 2, 32 + 54},
    // 0.5 becomes (sqrt(0.1) - 1) / -0.9 = 0.75975; * 223 + 0.5 = 169.92.
    {"skew 0.1 maps 0.5 high", 0.5f, 0, 1, 0.1, 2, 32 + 169},
    {"not a number, linear", NaN, 0, 1, 1, 0, 32},
    {"not a number, log", NaN, 0, 2, 1, 1, 32},
    {"not a number, skew", NaN, 0, 1, 10, 2, 32},
    {"a limit not a number", 0.5f, 0, std::nan(""), 1, 0, 32},
    {"infinity", INF, 0, 1, 1, 0, 255},
    {"minus infinity", -INF, 0, 1, 1, 0, 32},
    {"infinity at a range's infinite maximum", INF, 0, INF, 1, 0, 255},
    {"a finite value in a range up to infinity", 5.0f, 0, INF, 1, 0, 32},
    {"a finite value in a range from minus infinity", 0.5f, -INF, 1, 1, 0, 32},
    {"unknown scale is linear", 0.5f, 0, 1, 1, 7, 144},
};

TEST(MapColorIndices, TableOfCases)
{
    for (const MapCase &c : CASES) {
        // No row expects -1, so an index that is not written at all fails the comparison.
        int out = -1;
        MapColorIndices(&c.value, 1, c.min, c.max, &out, 224, c.skew, c.scale);
        EXPECT_EQ(out, c.index) << c.what;
    }
}

TEST(MapColorIndices, OneCallMapsEveryValue)
{
    // NaN comes last, after values that map normally, and must still get the first colour, 32, and
    // not keep the 0 that out starts with.
    const float values[4] = {0.0f, 0.5f, 1.0f, NaN};
    int out[4] = {0, 0, 0, 0};
    MapColorIndices(values, 4, 0, 1, out, 224, 1, 0);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{32, 144, 255, 32}));
}

TEST(MapColorIndicesRange, WritesOnlyTheIndexBox)
{
    // A 3 x 3 array with the box (1..2, 1..2): four entries change.
    const float values[9] = {0, 0, 0, 0, 0.5f, 1, 0, 0, 0.25f};
    // -7 is not a palette index, so entries the call leaves alone can be told from mapped ones.
    int out[9];
    for (int &o : out)
        o = -7;
    const int dims[3] = {3, 3, 0}, first[3] = {1, 1, 0}, last[3] = {2, 2, 0};
    MapColorIndicesRange(out, dims, 2, values, dims, first, last, 0, 1, 224, 1, 0);
    // The first index runs fastest, entry = i + 3j, so the box covers entries 4, 5, 7 and 8. The
    // value 0.25 gives 0.25 * 223 + 0.5 = 56.25, cut to 56, and 32 + 56 = 88.
    const int expect[9] = {-7, -7, -7, -7, 144, 255, -7, 32, 88};
    EXPECT_EQ(std::vector<int>(out, out + 9), std::vector<int>(expect, expect + 9));
}

TEST(MapColorIndicesRange, EmptyRangeFillsTheWholeArray)
{
    int out[12];
    for (int &o : out)
        o = -7;
    const float values[12] = {0};
    // The box is the single entry 1 + 2 * (1 + 3 * 1) = 9, yet with both limits at 4 all 2 * 3 * 2
    // = 12 entries must become 32.
    const int dims[3] = {2, 3, 2}, first[3] = {1, 1, 1}, last[3] = {1, 1, 1};
    MapColorIndicesRange(out, dims, 3, values, dims, first, last, 4, 4, 224, 1, 0);
    for (int o : out)
        EXPECT_EQ(o, 32);
    // ndims outside 1..3 writes nothing.
    for (int &o : out)
        o = -7;
    MapColorIndicesRange(out, dims, 4, values, dims, first, last, 4, 4, 224, 1, 0);
    for (int o : out)
        EXPECT_EQ(o, -7);
}

}  // namespace

// Contour level values from the level options and a data range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/plots/plot_iso.h"

namespace {

// Stands for a limit that was not given, in which case the data's own minimum or maximum applies.
constexpr float U = OPTION_UNSET;

struct LevelCase {
    const char *name;
    int mode;                 // 0 default, 1 level, 2 pct, 3 nlevels
    std::vector<float> list;  // levels or percentages
    int nlevels;              // for mode 3
    float dmin, dmax, umin, umax;
    int log;
    std::vector<double> want;
};

// Fills only the fields that the mode reads and leaves the rest zero, so a mode such as 9 carries
// no levels at all.
IsoOptions options_of(const LevelCase &c)
{
    IsoOptions o{};
    o.level_mode = c.mode;
    if (c.mode == 1) {
        o.nlevels = static_cast<int>(c.list.size());
        for (size_t i = 0; i < c.list.size(); ++i) o.levels[i] = c.list[i];
    } else if (c.mode == 2) {
        o.npct = static_cast<int>(c.list.size());
        for (size_t i = 0; i < c.list.size(); ++i) o.pct[i] = c.list[i];
    } else if (c.mode == 3) {
        o.nlevels = c.nlevels;
    }
    return o;
}

// Levels evenly spaced in the exponent: powers(0.5, 0.5, 7) runs from 10^0.5 to 10^3.5.
std::vector<double> powers(double lo, double step, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(std::pow(10.0, lo + i * step));
    return out;
}

TEST(ContourLevels, Table)
{
    // An end without a limit is drawn in by range / (n + 1), while a given limit is itself a
    // level. On 0..8 with 3 levels and only the minimum set, the margin is 8 / 4 = 2, so the
    // levels run from 0 to 6 in steps of 3. The log case with minimum 10 does this in exponents: 1
    // to 3 has a margin of 2 / 8 = 0.25, giving 1 to 2.75 in six steps.
    const LevelCase cases[] = {
        {"default on 0..8", 0, {}, 0, 0, 8, U, U, 0, {1, 2, 3, 4, 5, 6, 7}},
        {"unknown mode acts as default", 9, {}, 0, 0, 8, U, U, 0, {1, 2, 3, 4, 5, 6, 7}},
        {"nlevels 3, limits 0 and 10", 3, {}, 3, 0, 8, 0, 10, 0, {0, 5, 10}},
        {"nlevels 3, min 0 only", 3, {}, 3, 0, 8, 0, U, 0, {0, 3, 6}},
        {"pct on 2..4", 2, {0, 50, 100}, 0, 2, 4, U, U, 0, {2, 3, 4}},
        {"pct with max 6", 2, {0, 50, 100}, 0, 2, 4, U, 6, 0, {2, 4, 6}},
        {"log default on 1..1e4", 0, {}, 0, 1, 10000, U, U, 1, powers(0.5, 0.5, 7)},
        {"explicit kept in order", 1, {5, 1, 3}, 0, 0, 8, U, U, 1, {5, 1, 3}},
        {"nlevels 1 is the middle", 3, {}, 1, 0, 8, U, U, 0, {4}},
        {"nlevels 1 with min", 3, {}, 1, 0, 8, 2, U, 0, {2}},
        {"zero-width range", 3, {}, 3, 5, 5, U, U, 0, {5, 5, 5}},
        {"log with non-positive data minimum", 0, {}, 0, 0, 1000, 10, U, 1,
         powers(1, 1.75 / 6, 7)},
    };
    for (const LevelCase &c : cases) {
        IsoOptions o = options_of(c);
        float *levels = nullptr;
        int count = 0;
        EXPECT_EQ(CalcContourLevels(&o, c.dmin, c.dmax, c.umin, c.umax, &levels, &count, c.log), 1);
        ASSERT_EQ(count, static_cast<int>(c.want.size())) << c.name;
        // The tolerance is relative, with a small absolute part so that a wanted level of 0 has
        // some room too.
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(levels[i], c.want[i], 1e-5 * std::fabs(c.want[i]) + 1e-6) << c.name << " " << i;
        // The caller owns the array and releases it with free.
        std::free(levels);
    }
}

TEST(ContourLevels, NothingAskedGivesNothing)
{
    // No explicit levels, no percentages, and a number of levels below 1:
    // no array and a count of 0.
    for (int mode : {1, 2, 3}) {
        for (int n : {0, -4}) {
            IsoOptions o{};
            o.level_mode = mode;
            // Both counts get n, so each mode meets it in whichever field it reads.
            o.nlevels = n;
            o.npct = n;
            float *levels = nullptr;
            int count = 0;
            CalcContourLevels(&o, 0, 8, U, U, &levels, &count, 0);
            EXPECT_EQ(levels, nullptr) << mode << " " << n;
            EXPECT_EQ(count, 0) << mode << " " << n;
        }
    }
}

TEST(ContourLevels, CountsBeyondTheRecordAreItsLength)
{
    IsoOptions o{};
    o.level_mode = 1;
    // Must stay above MAX_LEVELS for the test to mean anything.
    o.nlevels = 45;
    // Each level equals its index, so the last one shows that the array was copied to its end.
    for (int i = 0; i < MAX_LEVELS; ++i) o.levels[i] = static_cast<float>(i);
    float *levels = nullptr;
    int count = 0;
    CalcContourLevels(&o, 0, 8, U, U, &levels, &count, 0);
    EXPECT_EQ(count, MAX_LEVELS);
    EXPECT_EQ(levels[MAX_LEVELS - 1], MAX_LEVELS - 1);
    std::free(levels);
}

}  // namespace

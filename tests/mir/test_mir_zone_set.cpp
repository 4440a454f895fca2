// The zones of a set linked to none that shows, found row segment by row
// segment, against a search zone by zone over every pair of zones, on
// grids whose rows are shorter and longer than a word, at several
// densities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/plots/mir/mir_hidden.h"

namespace {

struct Grid {
    int zx, zy, zz;
    double density;
};

// The zones of adds no chain of zones of adds, each within two of the next
// on every axis, links to a zone of adds that shows.
std::vector<char> unlinked(const Grid &g, const std::vector<char> &adds, const std::vector<char> &shows)
{
    const long n = static_cast<long>(g.zx) * g.zy * g.zz;
    std::vector<char> linked(static_cast<size_t>(n), 0);
    std::vector<long> todo;
    for (long z = 0; z < n; z++)
        if (adds[z] && shows[z]) {
            linked[z] = 1;
            todo.push_back(z);
        }
    while (!todo.empty()) {
        const long z = todo.back();
        todo.pop_back();
        const int i = static_cast<int>(z % g.zx), j = static_cast<int>(z / g.zx % g.zy),
                  k = static_cast<int>(z / g.zx / g.zy);
        for (long y = 0; y < n; y++) {
            const int a = static_cast<int>(y % g.zx), b = static_cast<int>(y / g.zx % g.zy),
                      c = static_cast<int>(y / g.zx / g.zy);
            if (adds[y] && !linked[y] && std::abs(a - i) <= 2 && std::abs(b - j) <= 2 && std::abs(c - k) <= 2) {
                linked[y] = 1;
                todo.push_back(y);
            }
        }
    }
    std::vector<char> out(static_cast<size_t>(n));
    for (long z = 0; z < n; z++) out[z] = adds[z] && !linked[z];
    return out;
}

TEST(MirZoneSet, KeepUnlinkedMatchesZoneByZone)
{
    const Grid grids[] = {{1, 1, 1, 0.5}, {7, 5, 4, 0.3}, {64, 3, 3, 0.1}, {65, 4, 3, 0.08},
                          {130, 5, 4, 0.04}, {200, 1, 1, 0.3}, {3, 40, 6, 0.15}, {129, 6, 7, 0.02}};
    std::mt19937 random(7);
    for (const Grid &g : grids)
        for (int trial = 0; trial < 4; trial++) {
            const long n = static_cast<long>(g.zx) * g.zy * g.zz;
            std::bernoulli_distribution in(g.density * (1 + trial)), show(0.01 * trial);
            std::vector<char> adds(static_cast<size_t>(n)), shows(static_cast<size_t>(n));
            MirZoneSet set(g.zx, g.zy, g.zz), shown(g.zx, g.zy, g.zz);
            for (long z = 0; z < n; z++) {
                adds[z] = in(random);
                shows[z] = show(random) || (trial == 3 && z == n - 1);
                if (adds[z]) set.add(z);
                if (shows[z]) shown.add(z);
            }
            const std::vector<char> want = unlinked(g, adds, shows);
            const long count = set.keep_unlinked(shown);
            long want_count = 0;
            for (long z = 0; z < n; z++) {
                want_count += want[z];
                ASSERT_EQ(set.has(z), want[z] != 0)
                    << "grid " << g.zx << "x" << g.zy << "x" << g.zz << " trial " << trial << " zone " << z;
            }
            EXPECT_EQ(count, want_count);
        }
}

}  // namespace

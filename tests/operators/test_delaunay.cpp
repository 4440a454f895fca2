// The two-dimensional Delaunay triangulator on hand-made point sets: ties
// (squares, grids, cocircular points), degenerate input (too few points,
// collinear points, repeated positions, NaN and infinite coordinates) and
// the scale of the coordinates. Random sets are compared with scipy by
// delaunay_vs_scipy.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/data/delaunay.h"
#include "tests/operators/delaunay_check.h"

namespace {

using delaunay_check::IPoint;
using delaunay_check::Triangle;

// Coordinates are doubles here, so that a case can hold NaN, an infinity, -0 or a value far below
// 1; the exact check works on IPoint instead.
struct Sample {
    double x, y;
};

// Everything a test looks at after one run, copied out so that triangulate can free the problem
// before the assertions start.
struct Result {
    DelaunayStatus status;
    std::string message;             // empty: none
    std::vector<std::string> notes;  // on samples left out
    std::vector<Triangle> tris;
};

// Triangulates samples named 0 .. n-1 in the order given.
Result triangulate(const std::vector<Sample> &samples) {
    // The problem is created, filled, read and freed inside this function, so each call starts
    // from nothing. The EXPECT lines report a failure but do not stop the run.
    DelaunayProblem *pb = delaunay_newProblem();
    EXPECT_NE(pb, nullptr);
    // The index given to each sample is its position in the vector. Triangle corners come back as
    // these indexes, which is what lets the exact check and the tests look them up in their own
    // point list.
    for (size_t i = 0; i < samples.size(); i++)
        EXPECT_NE(delaunay_addSample(pb, (int)i, samples[i].x, samples[i].y), nullptr);
    // The problem itself is expected back even for degenerate input; whether there are triangles
    // is told by the status, not by this return value.
    EXPECT_EQ(delaunay_triangulate(pb), pb);
    Result r;
    r.status = delaunay_status(pb);
    const char *msg = delaunay_message(pb);
    // A null message becomes the empty string, so tests using Result cannot tell the two apart;
    // RepeatedPositionsUseTheFirstSample asks for the null directly.
    r.message = msg ? msg : "";
    // Notes are numbered from 0 without gaps, and the first null ends the list.
    for (int i = 0; delaunay_note(pb, i); i++) r.notes.push_back(delaunay_note(pb, i));
    int a, b, c;
    // A null facet starts the walk, each returned facet is handed back to get the next one, and
    // null ends it.
    for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));)
        r.tris.push_back(Triangle{a, b, c});
    delaunay_freeProblem(pb);
    return r;
}

// Multiplying by a power of two is exact within the range of double, so the samples keep the
// geometry of the integer points. A scale such as 0.1 rounds, and the samples are then only close
// to it.
std::vector<Sample> toSamples(const std::vector<IPoint> &pts, double scale = 1) {
    std::vector<Sample> s;
    for (const IPoint &p : pts) s.push_back(Sample{p.x * scale, p.y * scale});
    return s;
}

// Passed as the expected count when chance decides how many points lie on the hull or repeat, so
// that the number of triangles is not known beforehand.
constexpr size_t kAnyCount = SIZE_MAX;

// Triangulates integer points (times scale) and checks the result exactly.
std::string triangulateAndCheck(const std::vector<IPoint> &pts, size_t expected, double scale = 1) {
    // Returns an empty string on success and otherwise the first fault found: status, then count,
    // then geometry. The check gets the unscaled integer points, so it judges the triangles
    // without rounding whatever the scale was.
    Result r = triangulate(toSamples(pts, scale));
    if (r.status != DELAUNAY_OK) return "status " + std::to_string(r.status) + ": " + r.message;
    if (expected != kAnyCount && r.tris.size() != expected)
        return std::to_string(r.tris.size()) + " triangles, expected " + std::to_string(expected);
    return delaunay_check::check(pts, r.tris);
}

// Point (i, j) gets index j * nx + i. A grid has (nx - 1) * (ny - 1) cells of two triangles each,
// so 10 x 10 points give 2 * 9 * 9 = 162.
std::vector<IPoint> grid(int nx, int ny) {
    std::vector<IPoint> g;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) g.push_back(IPoint{i, j});
    return g;
}

// Counter-clockwise corners. All four lie on one circle, so either diagonal is a valid answer.
const std::vector<IPoint> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The exact check used below must itself catch wrong answers.
TEST(Delaunay, CheckRejectsWrongTriangulations) {
    // Only the diagonal 1-3 is valid here. The circle through points 0, 1 and 3 has centre (2, 1)
    // and squared radius 5, and point 2 is at squared distance 13, outside it. The circle through
    // 0, 1 and 2 does contain point 3.
    std::vector<IPoint> kite = {{0, 0}, {4, 0}, {5, 3}, {0, 2}};
    struct Case {
        std::vector<Triangle> tris;
        const char *fault;
    };
    // The first case is the right answer and must give no fault; each of the others breaks one
    // rule, and the exact text is compared so that the check fails for the intended reason.
    const Case cases[] = {
        {{{0, 1, 3}, {1, 2, 3}}, ""},
        {{{0, 1, 2}, {0, 2, 3}}, "point inside a circumcircle"},
        {{{0, 3, 1}, {1, 2, 3}}, "triangle not counter-clockwise"},
        {{{1, 2, 3}}, "point not used"},
        {{{0, 1, 3}, {1, 2, 3}, {0, 1, 3}}, "edge used twice in one direction"},
    };
    for (const Case &c : cases) EXPECT_EQ(delaunay_check::check(kite, c.tris), c.fault);
}

TEST(Delaunay, SquareGivesTwoTrianglesAndFourWithItsCentre) {
    EXPECT_EQ(triangulateAndCheck(kSquare, 2), "");
    std::vector<IPoint> withCentre = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}};
    EXPECT_EQ(triangulateAndCheck(withCentre, 4), "");
    // The centre has index 4 and must be a corner of every triangle: a triangle of three square
    // corners would have the centre inside its circumcircle.
    Result r = triangulate(toSamples(withCentre));
    for (const Triangle &t : r.tris) EXPECT_NE(std::find(t.begin(), t.end(), 4), t.end());
}

// Ties make several answers valid: check validity, not one answer.
TEST(Delaunay, TiesGiveAValidTriangulation) {
    struct Case {
        const char *name;
        std::vector<IPoint> pts;
        // For n distinct points with h of them on the hull boundary, points along its edges
        // included, the count is 2 n - 2 - h. Twelve cocircular points give 24 - 2 - 12 = 10, and
        // adding the centre gives 26 - 2 - 12 = 12.
        size_t triangles;
    };
    // Integer points with x * x + y * y = 25, so they are cocircular exactly and not just up to
    // rounding.
    std::vector<IPoint> circle = {{5, 0}, {4, 3}, {3, 4}, {0, 5}, {-3, 4}, {-4, 3},
                                  {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
    std::vector<IPoint> circleAndCentre = circle;
    circleAndCentre.push_back({0, 0});
    std::vector<IPoint> rows = grid(10, 10);
    // The same grid in other orders: samples are added in vector order, and neither the count nor
    // the validity may depend on it.
    std::vector<IPoint> reversed(rows.rbegin(), rows.rend());
    std::vector<IPoint> shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<IPoint> large = grid(60, 50);
    std::shuffle(large.begin(), large.end(), std::mt19937(11));
    // Near-ties: integer points that are almost, not exactly, cocircular.
    std::mt19937 rng(5);
    // Rounding moves each coordinate by at most 0.5 on a radius of 1e6, so the circle tests come
    // out close to zero but mostly not at it. It also decides which points stay on the hull, hence
    // no fixed count.
    std::vector<IPoint> bigCircle;
    for (int i = 0; i < 300; i++) {
        double t = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
        bigCircle.push_back({std::llround(1e6 * std::cos(t)), std::llround(1e6 * std::sin(t))});
    }
    std::vector<IPoint> jittered;
    // Each coordinate moves by -1, 0 or 1 against a spacing of 1000. The cast comes before the
    // subtraction because rng() is unsigned and 0 - 1 would wrap round. Border points may move off
    // the hull, so the count is left open.
    for (const IPoint &p : grid(20, 20))
        jittered.push_back({p.x * 1000 + (long long)(rng() % 3) - 1, p.y * 1000 + (long long)(rng() % 3) - 1});
    const Case cases[] = {
        {"grid in rows", rows, 162},
        {"grid reversed", reversed, 162},
        {"grid shuffled", shuffled, 162},
        {"60 x 50 grid shuffled", large, 2 * 59 * 49},
        {"300 rounded points of a large circle", bigCircle, kAnyCount},
        {"jittered grid", jittered, kAnyCount},
        {"12 cocircular points", circle, 10},
        {"12 cocircular points and the centre", circleAndCentre, 12},
        {"point on an interior edge", {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 2}}, 4},
        {"point on a hull edge", {{0, 0}, {4, 0}, {0, 4}, {2, 0}}, 2},
        {"first three collinear", {{0, 0}, {1, 0}, {2, 0}, {1, 1}}, 2},
        {"first seven collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {3, -2}, {3, 3}}, 12},
    };
    for (const Case &c : cases) EXPECT_EQ(triangulateAndCheck(c.pts, c.triangles), "") << c.name;
}

// Coordinates that are not exact (a spacing of 0.1) still give one of the
// valid triangulations of the grid.
TEST(Delaunay, InexactGridGivesAValidTriangulation) {
    // Every point of a row gets the same rounded y and every point of a column the same rounded x,
    // so the border stays exactly straight and the count remains 2 * 11 * 8 = 176.
    std::vector<IPoint> g = grid(12, 9);
    EXPECT_EQ(triangulateAndCheck(g, 2 * 11 * 8, 0.1), "");
}

TEST(Delaunay, DegenerateInputGivesNoTrianglesAndSaysWhy) {
    struct Case {
        const char *name;
        std::vector<Sample> samples;
        DelaunayStatus status;
        const char *message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Sample> floatLine;
    // These points are exactly on a line in spite of the rounding of x: a quarter of a float near
    // 1000 is exact, and subtracting 7 leaves a value near 244 that a float still holds without
    // loss. Other constants could round y and make the set not collinear.
    for (int i = 0; i < 100; i++) {
        float x = 1000.0f + 0.1f * i;
        floatLine.push_back(Sample{x, 0.25f * x - 7.0f});
    }
    // The snap case has a largest coordinate of 2, so 1e-60 and 1e-70 count as 0 and the first
    // three samples share the position (0, 2). With (1, 1) that leaves two distinct points, which
    // is too few rather than collinear.
    const Case cases[] = {
        {"no samples", {}, DELAUNAY_TOO_FEW, "(delaunay) fewer than three distinct points; no triangles."},
        {"one", {{1, 2}}, DELAUNAY_TOO_FEW, "(delaunay) fewer than three distinct points; no triangles."},
        {"two", {{1, 2}, {3, 4}}, DELAUNAY_TOO_FEW, "(delaunay) fewer than three distinct points; no triangles."},
        {"one position three times", {{1, 2}, {1, 2}, {1, 2}}, DELAUNAY_TOO_FEW,
         "(delaunay) fewer than three distinct points; no triangles."},
        {"points differing only below the snap", {{1e-60, 2}, {0, 2}, {1e-70, 2}, {1, 1}}, DELAUNAY_TOO_FEW,
         "(delaunay) fewer than three distinct points; no triangles."},
        {"two positions and NaN", {{0, 0}, {nan, 1}, {1, 1}}, DELAUNAY_TOO_FEW,
         "(delaunay) fewer than three distinct points; no triangles."},
        {"three collinear", {{0, 0}, {1, 1}, {2, 2}}, DELAUNAY_COLLINEAR,
         "(delaunay) all points lie on one line; no triangles."},
        {"a line of float points far from the origin", floatLine, DELAUNAY_COLLINEAR,
         "(delaunay) all points lie on one line; no triangles."},
    };
    for (const Case &c : cases) {
        Result r = triangulate(c.samples);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_TRUE(r.tris.empty()) << c.name;
    }
}

// However thin, a set that is not exactly on one line is triangulated, at
// every scale.
TEST(Delaunay, OnlyExactlyCollinearPointsAreRefused) {
    // Products of two coordinates overflow a double at scale 1e300 and underflow at 1e-300, so the
    // end scales fail if orientation is computed from unscaled products. The smallest height,
    // 1e-15 of the width, is still far above the 2^-150 limit below which a coordinate counts as
    // 0.
    for (double scale : {1e-300, 1e-6, 1.0, 1e6, 1e300}) {
        for (double height : {1e-5, 1e-8, 1e-15}) {
            Result thin = triangulate({{0, 0}, {scale, 0}, {scale / 2, scale * height}});
            EXPECT_EQ(thin.status, DELAUNAY_OK) << scale << " " << height;
            EXPECT_EQ(thin.tris.size(), 1u) << scale << " " << height;
        }
        Result flat = triangulate({{0, 0}, {scale, 0}, {scale / 2, 0}, {scale / 4, 0}});
        EXPECT_EQ(flat.status, DELAUNAY_COLLINEAR) << scale;
    }
    // Powers of two keep the grid exact, and the largest coordinate, 6 * 2^1000, still fits in a
    // double.
    for (double scale : {std::ldexp(1.0, -1000), std::ldexp(1.0, 1000)})
        EXPECT_EQ(triangulateAndCheck(grid(7, 5), 2 * 6 * 4, scale), "") << scale;
}

// A strip 1024 long and 2^-11 (about 0.0005) wide: random points on its two
// long sides and its centre line, checked exactly on the integer points.
TEST(Delaunay, ThinStripIsTriangulated) {
    std::mt19937 rng(3);
    // The four corners are fixed so that the strip has its full length, 2^21 * 2^-11 = 1024. The
    // random points may repeat or fall on the long sides, which is why the count is left open.
    std::vector<IPoint> pts = {{0, 0}, {1 << 21, 0}, {1 << 21, 2}, {0, 2}};
    for (int i = 0; i < 600; i++) pts.push_back({(long long)(rng() % (1u << 21)), (long long)(rng() % 3)});
    EXPECT_EQ(triangulateAndCheck(pts, kAnyCount, std::ldexp(1.0, -11)), "");

    // The same shape with inexact coordinates: 1000 x 0.0005.
    std::vector<Sample> strip = {{0, 0}, {1000, 0}, {1000, 0.0005}, {0, 0.0005}};
    std::uniform_real_distribution<double> along(0, 1000), across(0, 0.0005);
    // These points have no integer form for the exact check, so only status, message and count are
    // tested: 1004 points give 2008 - 2 - 4 = 2002 triangles.
    for (int i = 0; i < 1000; i++) strip.push_back({along(rng), across(rng)});
    Result r = triangulate(strip);
    EXPECT_EQ(r.status, DELAUNAY_OK);
    EXPECT_EQ(r.message, "");
    // Euler: 2 n - 2 - h triangles, h = 4 corners and no other hull point.
    EXPECT_EQ(r.tris.size(), 2 * strip.size() - 2 - 4);
}

TEST(Delaunay, RepeatedPositionsUseTheFirstSample) {
    // A 3 x 3 grid, then every position again, then the centre a third time.
    std::vector<IPoint> pts = grid(3, 3);
    // The list grows to 9 + 9 + 1 = 19 samples, but the result must be that of the plain grid, 2 *
    // 2 * 2 = 8 triangles using the first index of each position.
    for (int i = 0; i < 9; i++) pts.push_back(pts[i]);
    pts.push_back(pts[4]);
    EXPECT_EQ(triangulateAndCheck(pts, 8), "");

    DelaunayProblem *pb = delaunay_newProblem();
    // Indexes start at 100 so that they differ from positions in the list; returning an internal
    // position in place of the caller's index would show up.
    for (size_t i = 0; i < pts.size(); i++) delaunay_addSample(pb, 100 + (int)i, pts[i].x, pts[i].y);
    // 0 and -0 are one position.
    delaunay_addSample(pb, 200, -0.0, -0.0);
    ASSERT_EQ(delaunay_triangulate(pb), pb);
    EXPECT_EQ(delaunay_status(pb), DELAUNAY_OK);
    EXPECT_EQ(delaunay_message(pb), nullptr);
    // Nine repeats, the third centre and the sample at -0 make 11. None of them needed a
    // coordinate to be set to 0, so the merged count stays 0.
    EXPECT_EQ(delaunay_duplicateCount(pb), 11);
    EXPECT_EQ(delaunay_mergedCount(pb), 0);
    EXPECT_STREQ(delaunay_note(pb, 0), "(delaunay) 11 points at the position of an earlier point left out.");
    EXPECT_EQ(delaunay_note(pb, 1), nullptr);
    std::vector<int> indexes;
    int index;
    double x, y;
    // The walk gives only the samples that were kept, in the order they were added, with their
    // original coordinates; index - 100 leads back to the entry in pts.
    for (const DelaunayPoint *p = nullptr; (p = delaunay_nextPoint(pb, p, &index, &x, &y));) {
        indexes.push_back(index);
        EXPECT_EQ(x, pts[index - 100].x);
        EXPECT_EQ(y, pts[index - 100].y);
    }
    EXPECT_EQ(indexes, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108}));
    delaunay_freeProblem(pb);
}

TEST(Delaunay, NonFiniteCoordinatesAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Samples 1, 3 and 5 are dropped, and the last of these counts once although both its
    // coordinates are bad. The rest form a unit square and keep their own indexes 0, 2, 4 and 6,
    // with no renumbering.
    Result r = triangulate({{0, 0}, {nan, 0}, {1, 0}, {1, inf}, {1, 1}, {-inf, nan}, {0, 1}});
    EXPECT_EQ(r.status, DELAUNAY_OK);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.notes, std::vector<std::string>{"(delaunay) 3 points with a NaN or infinite coordinate left out."});
    ASSERT_EQ(r.tris.size(), 2u);
    for (const Triangle &t : r.tris)
        for (int v : t) EXPECT_TRUE(v == 0 || v == 2 || v == 4 || v == 6) << v;
    // Fixes the order of the notes, non-finite before repeated, and the singular wording for a
    // count of 1.
    Result one = triangulate({{0, 0}, {1, 0}, {0, 1}, {nan, nan}, {0, 1}});
    EXPECT_EQ(one.notes, (std::vector<std::string>{
                             "(delaunay) 1 point with a NaN or infinite coordinate left out.",
                             "(delaunay) 1 point at the position of an earlier point left out.",
                         }));
}

// A coordinate below 2^-150 of the largest counts as 0: a point that this
// puts at another's position is merged with it, and counted apart from
// repeated positions.
TEST(Delaunay, VanishingCoordinatesCountAsZero) {
    // The largest coordinate is 1, so the limit is 2^-150, about 7e-46. Samples 3 and 4 fall on 0
    // and 1 and are merged; sample 5 repeats 2 exactly. 1e-40 is above the limit, so sample 6
    // stays just inside the triangle and splits it into three; on the edge it would give only two.
    Result r = triangulate({{0, 0}, {1, 0}, {0, 1}, {1e-300, 0}, {1, -1e-200}, {0, 1}, {0.5, 1e-40}});
    EXPECT_EQ(r.status, DELAUNAY_OK);
    EXPECT_EQ(r.tris.size(), 3u);
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "(delaunay) 1 point at the position of an earlier point left out.",
                           "(delaunay) 2 points merged with an earlier point: coordinates below 2^-150 of the "
                           "largest count as 0.",
                       }));
    for (const Triangle &t : r.tris)
        for (int v : t) EXPECT_TRUE(v == 0 || v == 1 || v == 2 || v == 6) << v;
}

TEST(Delaunay, ProblemsCanBeTriangulatedAgainAndLiveSideBySide) {
    DelaunayProblem *first = delaunay_newProblem();
    DelaunayProblem *second = delaunay_newProblem();
    EXPECT_EQ(delaunay_status(first), DELAUNAY_NOT_TRIANGULATED);
    for (int i = 0; i < 4; i++) {
        delaunay_addSample(first, i, kSquare[i].x, kSquare[i].y);
        delaunay_addSample(second, i, 2.0 * kSquare[i].x, kSquare[i].y);
    }
    int a, b, c;
    // Before the first triangulation both walks are empty, even though samples have already been
    // added.
    EXPECT_EQ(delaunay_nextTriangle(first, nullptr, &a, &b, &c), nullptr);
    EXPECT_EQ(delaunay_nextPoint(first, nullptr, &a, nullptr, nullptr), nullptr);
    delaunay_triangulate(first);
    delaunay_triangulate(second);
    auto count = [](DelaunayProblem *pb) {
        int n = 0, a, b, c;
        for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));) n++;
        return n;
    };
    EXPECT_EQ(count(first), 2);
    // A second run on unchanged samples must replace the earlier triangles, not add to them: 2,
    // not 4.
    delaunay_triangulate(first);
    EXPECT_EQ(count(first), 2);
    // Samples may be added after a run and take effect at the next one. The centre turns two
    // triangles into four, while the other problem keeps its two.
    delaunay_addSample(first, 4, 0.5, 0.5);
    delaunay_triangulate(first);
    EXPECT_EQ(count(first), 4);
    EXPECT_EQ(count(second), 2);

    // A facet of one problem is not a facet of the other.
    const DelaunayFacet *f = delaunay_nextTriangle(second, nullptr, &a, &b, &c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(delaunay_nextTriangle(first, f, &a, &b, &c), nullptr);
    delaunay_freeProblem(first);
    delaunay_freeProblem(second);
}

TEST(Delaunay, NullProblemIsHarmless) {
    // The value -7 marks the outputs so that the test can see that a call on a null problem leaves
    // them unwritten.
    int a = -7, b = -7, c = -7;
    double x, y;
    EXPECT_EQ(delaunay_addSample(nullptr, 0, 1, 2), nullptr);
    EXPECT_EQ(delaunay_triangulate(nullptr), nullptr);
    EXPECT_EQ(delaunay_nextTriangle(nullptr, nullptr, &a, &b, &c), nullptr);
    EXPECT_EQ(delaunay_nextPoint(nullptr, nullptr, &a, &x, &y), nullptr);
    EXPECT_EQ(delaunay_status(nullptr), DELAUNAY_NOT_TRIANGULATED);
    EXPECT_EQ(delaunay_message(nullptr), nullptr);
    EXPECT_EQ(a, -7);
    delaunay_freeProblem(nullptr);
}

}  // namespace

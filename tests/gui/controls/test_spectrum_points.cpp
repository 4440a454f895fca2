// Spectrum bar control points: ranks, picking and the sampled colour
// table, against worked cases and a numpy reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gui/controls/spectrum_points.h"
#include "tests/gui/gui_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Aggregate initialisation, so the order here must stay the member order of SpectrumPoint. Colour
// parts run from 0 to 1: a red of 1 comes back from sampling as the byte 255.
SpectrumPoint point(int rank, float position, float r, float g, float b) { return {rank, position, r, g, b}; }

// Callers here pass at least two points. A count of 0 asks for the default ramp instead, as the
// first test does.
SpectrumPointList list_of(std::vector<SpectrumPoint> points) {
    SpectrumPointList l;
    spectrumListInit(&l, static_cast<int>(points.size()), points.data());
    return l;
}

// Joins the colours into one flat run of bytes, three to a colour, which is the layout
// spectrumListSample returns. A band five colours wide is therefore written as five entries.
Bytes repeat(std::vector<Bytes> colours) {
    Bytes out;
    for (const Bytes &c : colours) out.insert(out.end(), c.begin(), c.end());
    return out;
}

TEST(SpectrumPoints, DefaultListIsABlackToWhiteRamp) {
    SpectrumPointList l;
    spectrumListInit(&l, 0, nullptr);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.capacity, 5);
    // spectrumListFindRank returns an index, not a rank. Of two points the selected one holds rank
    // 1, the highest, and here that is the point at index 0.
    EXPECT_EQ(spectrumListFindRank(&l, 1), 0) << "black at 0 is selected";
    Bytes ramp = spectrumListSample(l, 224, 1, 0);
    ASSERT_EQ(ramp.size(), 3u * 224);
    // Colour i lies at i/223 of the ramp, so that the first and last fall on the end points. For i
    // = 100 this gives 114.35, cut to 114, and 113 to 115 pass.
    for (int i = 0; i < 224; ++i) EXPECT_NEAR(ramp[3 * i], static_cast<int>(i / 223.0 * 255), 1) << i;
    EXPECT_EQ(ramp[0], 0);
    EXPECT_GE(ramp[3 * 223], 254) << "the last colour is white up to float rounding";
    EXPECT_TRUE(spectrumListSample(l, 1, 1, 0).empty());
}

TEST(SpectrumPoints, SamplingCases) {
    Bytes red = {255, 0, 0}, blue = {0, 0, 255}, green = {0, 255, 0}, white = {255, 255, 255};
    SpectrumPointList two = list_of({point(0, 0, 1, 0, 0), point(1, 1, 0, 0, 1)});
    // Without blending each colour comes from the nearer point. The ten samples lie at i/9: number
    // 4 at 0.444 is still red, number 5 at 0.556 is already blue.
    EXPECT_EQ(spectrumListSample(two, 10, 0, 0), repeat({red, red, red, red, red, blue, blue, blue, blue, blue}));
    // Equal bands in position order, whatever the stored positions; the
    // first is taken at 0 and the last at 1.
    SpectrumPointList four = list_of({point(0, 0.9f, 1, 1, 1), point(1, 0.3f, 1, 0, 0), point(2, 0.35f, 0, 1, 0),
                                      point(3, 0.4f, 0, 0, 1)});
    EXPECT_EQ(spectrumListSample(four, 8, 0, 1), repeat({red, red, green, green, blue, blue, white, white}));
    SpectrumPointList l;
    spectrumListInit(&l, 0, nullptr);
    const unsigned char direct[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    spectrumListSetColors(&l, direct, 3);
    // Colours set directly take the place of the points and are not blended, although the blending
    // argument is 1. Five out of three follows i*3/5 rounded down: 0, 0, 1, 1, 2.
    EXPECT_EQ(spectrumListSample(l, 5, 1, 0),
              repeat({{10, 20, 30}, {10, 20, 30}, {40, 50, 60}, {40, 50, 60}, {70, 80, 90}}));
    spectrumListSetColors(&l, nullptr, 3);
    EXPECT_EQ(l.colorCount, 3);
    // As many colours out as were set: each one once, none skipped.
    for (int m : {223, 256, 1000}) {
        Bytes many(3 * static_cast<std::size_t>(m));
        // Neighbours differ by 7 modulo 256, and as 7 is odd a value comes back only after 256
        // entries. A skipped or doubled colour thus shows up as a mismatch.
        for (int i = 0; i < m; ++i) many[3 * i] = many[3 * i + 1] = many[3 * i + 2] = static_cast<unsigned char>(i * 7);
        spectrumListSetColors(&l, many.data(), m);
        EXPECT_EQ(spectrumListSample(l, m, 1, 0), many) << m;
    }
}

TEST(SpectrumPoints, RanksPickingAddAndRemove) {
    SpectrumPointList l = list_of({point(0, 0, 0, 0, 0), point(1, 0.5f, 1, 0, 0), point(2, 0.5f, 0, 1, 0)});
    spectrumListSort(&l);
    EXPECT_EQ(l.points[1].rank, 1) << "equal positions sort by rank";
    // Points 1 and 2 both lie at 0.5, within the tolerance. The one picked already has the top
    // rank, so this call leaves the ranks as they are.
    EXPECT_EQ(spectrumListPick(&l, 0.5f, 0.05f, 0), 2) << "the higher rank wins";
    // Picking raises the point to the top rank and moves those that were above it down by one:
    // ranks 0, 1, 2 become 2, 0, 1.
    EXPECT_EQ(spectrumListPick(&l, 0.0f, 0.05f, 0), 0);
    EXPECT_EQ(l.points[0].rank, 2);
    EXPECT_EQ(l.points[1].rank, 0);
    EXPECT_EQ(l.points[2].rank, 1) << "the others keep their order";
    EXPECT_EQ(spectrumListPick(&l, 0.2f, 0.05f, 0), -1);
    EXPECT_EQ(spectrumListPick(&l, 0.5f, 0.05f, 1), -1) << "equal spacing never picks";
    // The rank 0 given here is not kept: each added point gets the next top rank, so the four
    // receive 3, 4, 5 and 6.
    for (int i = 0; i < 4; ++i) spectrumListAdd(&l, point(0, 0.1f * i, 0, 0, 1));
    EXPECT_EQ(l.count, 7);
    EXPECT_EQ(l.capacity, 10);
    // Rank 6 is the last point added, at 0.1f * 3, which rounds to exactly 0.3f in single
    // precision, so plain equality holds.
    EXPECT_EQ(l.points[static_cast<std::size_t>(spectrumListFindRank(&l, 6))].position, 0.3f);
    spectrumListRemoveSelected(&l);
    EXPECT_EQ(l.count, 6);
    // The selected point, rank 6, is gone and ranks 0 to 5 remain. A rank that no point holds is
    // reported as the count, hence an index below 6 here means found and 6 on the next line means
    // absent.
    EXPECT_LT(spectrumListFindRank(&l, 5), 6);
    EXPECT_EQ(spectrumListFindRank(&l, 6), 6);
    SpectrumPointList pair;
    spectrumListInit(&pair, 0, nullptr);
    // A list of two points is the smallest allowed, so removal does nothing here.
    spectrumListRemoveSelected(&pair);
    EXPECT_EQ(pair.count, 2);
    spectrumListFree(&pair);
    EXPECT_EQ(pair.capacity, 0);
}

// %a writes the exact binary value in hexadecimal, and float to double loses nothing, so the
// reference works on the same bits. Decimal text could round a point across a tolerance edge.
std::string hex_points(const std::vector<SpectrumPoint> &pts) {
    std::string text;
    char line[256];
    for (const SpectrumPoint &p : pts) {
        std::snprintf(line, sizeof line, "%d %a %a %a %a\n", p.rank, static_cast<double>(p.position),
                      static_cast<double>(p.red), static_cast<double>(p.green), static_cast<double>(p.blue));
        text += line;
    }
    return text;
}

TEST(SpectrumPoints, PickingEqualsANumpyReference) {
    // The fixed seed repeats the same cases on each run with the same standard library, so a
    // failing case number can be looked up again.
    std::mt19937 random(105);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string cases = "pick\n";
    std::vector<std::vector<double>> ours;
    for (int k = 0; k < 400; ++k) {
        int count = 2 + static_cast<int>(random() % 19);
        std::vector<SpectrumPoint> pts;
        for (int i = 0; i < count; ++i) {
            // Some points share a position, so that ranks decide.
            float at = i > 0 && random() % 4 == 0 ? pts.back().position : unit(random);
            pts.push_back(point(i, at, unit(random), unit(random), unit(random)));
        }
        // The ranks stay a permutation of 0 to count - 1, but no longer follow the order in which
        // the points were made.
        std::vector<int> ranks(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) ranks[static_cast<std::size_t>(i)] = i;
        std::shuffle(ranks.begin(), ranks.end(), random);
        for (int i = 0; i < count; ++i) pts[static_cast<std::size_t>(i)].rank = ranks[static_cast<std::size_t>(i)];
        // Near a point, at its tolerance's edge, or anywhere.
        const SpectrumPoint &near = pts[random() % pts.size()];
        float width = 0.001f + 0.1f * unit(random);
        // The three kinds take turns by k. The offset ones can fall slightly below 0 or above 1,
        // which tests picking outside the bar as well.
        float at = k % 3 == 0 ? unit(random) : k % 3 == 1 ? near.position + 0.6f * width : near.position - 0.3f * width;
        char head[128];
        std::snprintf(head, sizeof head, "%a %a %d\n", static_cast<double>(at), static_cast<double>(width), count);
        cases += head + hex_points(pts);
        SpectrumPointList l = list_of(pts);
        // The row holds the picked index and then the ranks as the pick left them, so a right
        // index with wrongly moved ranks still fails.
        std::vector<double> row = {static_cast<double>(spectrumListPick(&l, at, width, 0))};
        for (int i = 0; i < count; ++i) row.push_back(l.points[static_cast<std::size_t>(i)].rank);
        ours.push_back(row);
    }
    std::vector<std::vector<double>> theirs =
        run_python_reference(KVX_SOURCE_DIR "/tests/gui/controls/spectrum_reference.py", cases);
    // Must stop the test on a mismatch, since the loop below indexes both by the same k.
    ASSERT_EQ(theirs.size(), ours.size());
    int picked = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        EXPECT_EQ(ours[k], theirs[k]) << "case " << k;
        picked += ours[k][0] >= 0;
    }
    // Guards against agreement that proves little: if nearly all 400 cases returned -1, the
    // comparison would hardly touch the ranks.
    EXPECT_GT(picked, 200) << "most cases pick a point";
}

TEST(SpectrumPoints, SamplingEqualsANumpyReference) {
    std::mt19937 random(36);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::ostringstream cases;
    std::vector<Bytes> ours;
    const int sizes[] = {2, 3, 7, 100, 360, 1001, 2000};
    for (int n : sizes) {
        // Bit 0 turns blending on and bit 1 equal spacing, so 2 means bands of equal width. Seven
        // sizes by four settings give 28 cases.
        for (int flags = 0; flags < 4; ++flags) {
            int count = 2 + static_cast<int>(random() % 9);
            std::vector<SpectrumPoint> pts;
            for (int i = 0; i < count; ++i)
                pts.push_back(point(i, unit(random), unit(random), unit(random), unit(random)));
            // Stored order then says nothing about rank or position, so sampling may not rely on
            // it.
            std::shuffle(pts.begin(), pts.end(), random);
            SpectrumPointList l = list_of(pts);
            ours.push_back(spectrumListSample(l, n, flags & 1, flags >> 1));
            cases << n << " " << (flags & 1) << " " << (flags >> 1) << " " << count << "\n" << hex_points(pts);
        }
    }
    std::vector<std::vector<double>> theirs =
        run_python_reference(KVX_SOURCE_DIR "/tests/gui/controls/spectrum_reference.py", cases.str());
    std::size_t k = 0;
    // Stops at the shorter of the two, so that a reference that ended early still has its cases
    // compared before the count below fails.
    for (; k < theirs.size() && k < ours.size(); ++k)
        EXPECT_EQ(ours[k], Bytes(theirs[k].begin(), theirs[k].end())) << "case " << k;
    EXPECT_EQ(k, ours.size());
}

}  // namespace

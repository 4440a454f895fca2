// The two fonts and the text layout functions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ruv/ruv.h"

namespace {

// Texts are read in the character set of the locale: these tests run in
// the plain C one, whatever the caller's, which reads UTF-8.
const int c_locale = setenv("LC_ALL", "C", 1);

struct Stroke {
    std::vector<float> x, y, z;
};
std::vector<Stroke> strokes;

void collect(int n, float *x, float *y)
{
    strokes.push_back({std::vector<float>(x, x + n), std::vector<float>(y, y + n), {}});
}

void collect3(int n, float *x, float *y, float *z)
{
    strokes.push_back({std::vector<float>(x, x + n), std::vector<float>(y, y + n),
                       std::vector<float>(z, z + n)});
}

RuvTextAttributes attributes(double height, int halign = 0, int valign = 0)
{
    RuvTextAttributes a{};
    a.font = 0;
    a.expansion = 1;
    a.spacing = 0;
    a.height = static_cast<float>(height);
    a.up[0] = 0;
    a.up[1] = 1;
    a.halign = halign;
    a.valign = valign;
    return a;
}

// The strokes of one character in grid units (fifths, sevenths).
std::vector<std::vector<std::pair<int, int>>> glyph(unsigned char c)
{
    const RuvStrokeFont &f = ruv_stroke_font();
    std::vector<std::vector<std::pair<int, int>>> out;
    for (int k = f.char_start[c]; k < f.char_start[c + 1]; k++) {
        out.emplace_back();
        for (int p = f.stroke_start[k]; p < f.stroke_start[k + 1]; p++)
            out.back().emplace_back(static_cast<int>(std::lround(f.x[p] * 5)),
                                    static_cast<int>(std::lround(f.y[p] * 7)));
    }
    return out;
}

TEST(StrokeFont, EveryCodeButSpaceHasStrokesOnTheGrid)
{
    const RuvStrokeFont &f = ruv_stroke_font();
    EXPECT_EQ(f.char_start[0], 0);
    EXPECT_EQ(f.char_start[128], f.strokes);
    EXPECT_EQ(f.stroke_start[f.strokes], f.points);
    for (int c = 0; c < 128; c++) {
        int n = f.char_start[c + 1] - f.char_start[c];
        EXPECT_EQ(n > 0, c != 0 && c != ' ') << c;
    }
    for (int k = 0; k < f.strokes; k++) {
        int n = f.stroke_start[k + 1] - f.stroke_start[k];
        EXPECT_GE(n, 2) << k;
        EXPECT_LE(n, 15) << k;
    }
    for (int p = 0; p < f.points; p++) {
        float gx = f.x[p] * 5, gy = f.y[p] * 7;
        EXPECT_NEAR(gx, std::lround(gx), 1e-5);
        EXPECT_NEAR(gy, std::lround(gy), 1e-5);
        EXPECT_GE(gx, -1e-5);
        EXPECT_LE(gx, 4 + 1e-5);
        EXPECT_GE(gy, -2 - 1e-5);
        EXPECT_LE(gy, 7 + 1e-5);
    }
}

TEST(StrokeFont, ExampleGlyphs)
{
    using G = std::vector<std::vector<std::pair<int, int>>>;
    EXPECT_EQ(glyph('A'), (G{{{4, 3}, {0, 3}}, {{0, 0}, {0, 6}, {1, 7}, {3, 7}, {4, 6}, {4, 0}}}));
    EXPECT_EQ(glyph('1'), (G{{{1, 6}, {2, 7}, {2, 0}}, {{1, 0}, {3, 0}}}));
    EXPECT_EQ(glyph('o'), (G{{{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 4}, {1, 5}, {3, 5}, {4, 4},
                              {4, 1}}}));
}

TEST(FillFont, TablesAndWidths)
{
    const RuvFillFont &f = ruv_fill_font();
    EXPECT_LE(f.x_count, 256);
    EXPECT_LE(f.y_count, 256);
    int total = 0;
    for (int c = 0; c < 256; c++) {
        total += f.triangles[c];
        bool printable = c > 32 && c < 127;
        EXPECT_EQ(f.triangles[c] > 0, printable) << c;
        bool advances = c >= 32 && c <= 127;
        EXPECT_TRUE(advances || f.advance[c] == 0.0f) << c;
        for (int e = f.first[c]; e < f.first[c] + 3 * f.triangles[c]; e++) {
            ASSERT_LT(f.xi[e], f.x_count);
            ASSERT_LT(f.yi[e], f.y_count);
        }
    }
    EXPECT_EQ(total, f.total_triangles);
    for (int i = 0; i < f.x_count; i++) {
        EXPECT_GE(f.x[i], -0.1f);
        EXPECT_LE(f.x[i], 1.0f);
    }
    for (int i = 0; i < f.y_count; i++) {
        EXPECT_GE(f.y[i], -0.25f);
        EXPECT_LE(f.y[i], 0.8f);
    }
    const struct {
        char c;
        float width;
    } widths[] = {{' ', 0.4f},   {'!', 0.278f}, {'"', 0.355f}, {'#', 0.556f},
                  {'$', 0.556f}, {'%', 0.889f}, {'&', 0.667f}, {'A', 0.667f},
                  {'B', 0.667f}, {'C', 0.722f}, {'D', 0.722f}};
    for (const auto &w : widths)
        EXPECT_FLOAT_EQ(f.advance[static_cast<unsigned char>(w.c)], w.width) << w.c;
}

// Filled glyphs are drawn counter-clockwise or clockwise alike; what counts
// is that they cover the glyph: the area of "o" is its ring, not a disc.
TEST(FillFont, GlyphAreas)
{
    const RuvFillFont &f = ruv_fill_font();
    auto area = [&](unsigned char c) {
        double sum = 0;
        for (int t = 0; t < f.triangles[c]; t++) {
            int e = f.first[c] + 3 * t;
            double ax = f.x[f.xi[e]], ay = f.y[f.yi[e]];
            double bx = f.x[f.xi[e + 1]], by = f.y[f.yi[e + 1]];
            double cx = f.x[f.xi[e + 2]], cy = f.y[f.yi[e + 2]];
            sum += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
        }
        return sum;
    };
    EXPECT_GT(area('o'), 0.05);
    EXPECT_LT(area('o'), 0.15);   // a disc of that size would be about 0.2
    EXPECT_LT(area('.'), area('o'));
    EXPECT_GT(area('M'), area('I'));
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override { strokes.clear(); }

    static float min_x()
    {
        float m = 1e30f;
        for (const Stroke &s : strokes)
            for (float v : s.x)
                m = std::min(m, v);
        return m;
    }
    static float max_y()
    {
        float m = -1e30f;
        for (const Stroke &s : strokes)
            for (float v : s.y)
                m = std::max(m, v);
        return m;
    }
};

TEST_F(Layout, StrokeTextPlacesGlyphs)
{
    RuvTextAttributes a = attributes(1);
    PStrokeText(0, 0, "A", &a, collect);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].x, (std::vector<float>{0.8f, 0.0f}));
    EXPECT_FLOAT_EQ(strokes[0].y[0], 3 / 7.0f);
    EXPECT_FLOAT_EQ(max_y(), 1.0f);

    // Centred "AB" of height 1 starts at -1.
    strokes.clear();
    a.halign = 2;
    PStrokeText(0, 0, "AB", &a, collect);
    EXPECT_FLOAT_EQ(min_x(), -1.0f);
    // Right alignment ends the string at the anchor (spacing 0).
    strokes.clear();
    a.halign = 3;
    PStrokeText(0, 0, "AB", &a, collect);
    EXPECT_FLOAT_EQ(min_x(), -2.0f);
    // Top alignment hangs the text below the anchor.
    strokes.clear();
    a.halign = 0;
    a.valign = 1;
    PStrokeText(0, 0, "A", &a, collect);
    EXPECT_FLOAT_EQ(max_y(), 0.0f);
    // Unknown alignment indices count as 0.
    strokes.clear();
    a.halign = 9;
    a.valign = -4;
    PStrokeText(0, 0, "A", &a, collect);
    EXPECT_FLOAT_EQ(min_x(), 0.0f);
}

TEST_F(Layout, SpacingExpansionAndWidth)
{
    RuvTextAttributes a = attributes(2);
    a.expansion = 0.5f;
    a.spacing = 0.25f;
    a.halign = 3;  // right: start at minus the width
    PStrokeText(0, 0, "II", &a, collect);
    // a = h (e + s) = 1.5; width = 2 a - s h = 2.5; 'I' spans x 1..3 fifths.
    EXPECT_FLOAT_EQ(min_x(), -2.5f + 2 * 0.5f * 0.2f);
}

TEST_F(Layout, UpVectorTurnsTheBaseline)
{
    RuvTextAttributes a = attributes(1);
    a.up[0] = -1;
    a.up[1] = 0;
    PStrokeText(0, 0, "--", &a, collect);
    ASSERT_EQ(strokes.size(), 2u);
    // '-' runs from (0, 3) to (4, 3): along +y once turned, at x = -3/7.
    EXPECT_FLOAT_EQ(strokes[0].x[0], -3 / 7.0f);
    EXPECT_FLOAT_EQ(strokes[0].y[0], 0.0f);
    EXPECT_FLOAT_EQ(strokes[0].y[1], 0.8f);
    EXPECT_FLOAT_EQ(strokes[1].y[0], 1.0f);  // the next character is one advance up
}

// What the stroke font draws of a text: per character cell, the strokes
// that start in it, as (points, lowest y, highest y) in units of the
// height.
struct Cell {
    std::vector<Stroke> strokes;
    float low = 1e30f, high = -1e30f;
};
std::vector<Cell> cells_of(const char *text)
{
    strokes.clear();
    RuvTextAttributes a = attributes(1);
    PStrokeText(0, 0, text, &a, collect);
    std::vector<Cell> cells;
    for (const Stroke &s : strokes) {
        const size_t at = static_cast<size_t>(std::floor(*std::min_element(s.x.begin(), s.x.end()) + 0.1f));
        if (cells.size() <= at)
            cells.resize(at + 1);
        cells[at].strokes.push_back(s);
        for (float y : s.y) {
            cells[at].low = std::min(cells[at].low, y);
            cells[at].high = std::max(cells[at].high, y);
        }
    }
    return cells;
}

// A letter with a diacritic is its base letter in the same cell, with the
// mark's strokes above it (below for a cedilla); i under a mark loses its
// dot; the rest of the text stays in its cells.
TEST_F(Layout, AccentedLettersKeepTheirCellsAndShowTheirMarks)
{
    const float x_height = 5 / 7.0f;
    std::vector<Cell> plain = cells_of("unicode.brek");
    std::vector<Cell> named = cells_of("\xc3\xbc" "n" "\xc3\xaf" "c" "\xc3\xb8" "d" "\xc3\xa9" ".brek");
    ASSERT_EQ(named.size(), plain.size()) << "one cell per letter";
    for (size_t k : {1u, 3u, 5u, 7u, 8u, 9u, 10u, 11u})
        EXPECT_EQ(named[k].strokes.size(), plain[k].strokes.size()) << "the ASCII letter " << k;
    // u with diaeresis: u's strokes and two dots above the x-height.
    ASSERT_EQ(named[0].strokes.size(), plain[0].strokes.size() + 2);
    for (size_t m = plain[0].strokes.size(); m < named[0].strokes.size(); m++)
        EXPECT_GT(*std::min_element(named[0].strokes[m].y.begin(), named[0].strokes[m].y.end()), x_height);
    // i with diaeresis: the stem without its dot, and the two dots.
    EXPECT_EQ(named[2].strokes.size(), plain[2].strokes.size() - 1 + 2);
    // o with stroke: the o and a line across it.
    EXPECT_EQ(named[4].strokes.size(), plain[4].strokes.size() + 1);
    EXPECT_LT(named[4].low, plain[4].low);
    // e with acute: one stroke above the x-height.
    EXPECT_EQ(named[6].strokes.size(), plain[6].strokes.size() + 1);
    EXPECT_GT(named[6].high, x_height + 0.1f);
    // Capitals carry their marks above the capital height; a cedilla hangs
    // below the baseline.
    std::vector<Cell> caps = cells_of("\xc3\x89\xc3\xa7");
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_GT(caps[0].high, 1.05f);
    EXPECT_LT(caps[1].low, -0.1f);
}

// What no font can write shows as a box in a cell of its own: a byte that
// is no UTF-8 character, a character of another script, a cut sequence.
TEST_F(Layout, CharactersWithoutGlyphsAreBoxes)
{
    const struct {
        const char *text;
        size_t boxes;
    } cases[] = {
        {"\xe9-", 1},                  // a Latin-1 byte
        {"\xe4\xb8\xad\xe6\x96\x87-", 2},  // two Chinese characters
        {"\xed\xa0\x80-", 3},          // a surrogate: three bad bytes
        {"\xc3-", 1},                  // a sequence cut short
        {"\xc0\xaf-", 2},              // an overlong '/'
    };
    for (const auto &c : cases) {
        std::vector<Cell> cells = cells_of(c.text);
        ASSERT_EQ(cells.size(), c.boxes + 1) << c.text;
        for (size_t k = 0; k < c.boxes; k++) {
            ASSERT_EQ(cells[k].strokes.size(), 1u) << c.text;
            const Stroke &box = cells[k].strokes[0];
            ASSERT_EQ(box.x.size(), 5u);
            EXPECT_EQ(box.x.front(), box.x.back());
            EXPECT_EQ(box.y.front(), box.y.back());
            EXPECT_FLOAT_EQ(cells[k].high - cells[k].low, 1.0f) << "a box of the capital height";
        }
        EXPECT_EQ(cells.back().strokes.size(), 1u) << "the '-' after them";
    }
    strokes.clear();
    RuvTextAttributes a = attributes(1);
    PStrokeText(0, 0, "", &a, collect);
    EXPECT_TRUE(strokes.empty());
    // The widths count characters, not bytes.
    EXPECT_FLOAT_EQ(PGetTextWidth(0, "\xc3\xa9t\xc3\xa9"), 1.25f * 3);
    EXPECT_FLOAT_EQ(PGetTextWidth(0, "\xe4\xb8\xad"), 1.25f);
}

std::vector<std::vector<float>> triangles;
std::vector<std::string> passes;
int begin_result = 0;

void triangle(float v[6])
{
    triangles.emplace_back(v, v + 6);
}
int begin(int pass)
{
    passes.push_back("begin " + std::to_string(pass));
    return begin_result;
}
int end(int pass)
{
    passes.push_back("end " + std::to_string(pass));
    return 0;
}

TEST_F(Layout, FillTextPasses)
{
    const RuvFillFont &f = ruv_fill_font();
    RuvTextAttributes a = attributes(1);
    a.font = 1;
    triangles.clear();
    passes.clear();
    begin_result = 0;
    PFillText(0, 0, "A", &a, triangle, begin, end);
    EXPECT_EQ(passes, (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_EQ(triangles.size(), f.triangles['A']);

    triangles.clear();
    passes.clear();
    begin_result = 1;
    PFillText(0, 0, "A", &a, triangle, begin, nullptr);
    EXPECT_EQ(passes, (std::vector<std::string>{"begin 0", "begin 1"}));
    EXPECT_EQ(triangles.size(), 2u * f.triangles['A']);

    triangles.clear();
    passes.clear();
    begin_result = 0;
    PFillText(0, 0, "", &a, triangle, begin, end);
    EXPECT_EQ(passes, (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_TRUE(triangles.empty());
}

TEST_F(Layout, FillTextScaleAndAdvance)
{
    const RuvFillFont &f = ruv_fill_font();
    RuvTextAttributes a = attributes(2);
    a.font = 1;
    triangles.clear();
    PFillText(0, 0, "B", &a, triangle, nullptr, nullptr);
    std::vector<std::vector<float>> alone = triangles;
    // Glyph size 1.5 h: the first corner of B.
    int e = f.first['B'];
    EXPECT_FLOAT_EQ(alone[0][0], 3.0f * f.x[f.xi[e]]);
    EXPECT_FLOAT_EQ(alone[0][1], 3.0f * f.y[f.yi[e]]);

    triangles.clear();
    PFillText(0, 0, "AB", &a, triangle, nullptr, nullptr);
    ASSERT_EQ(triangles.size(), f.triangles['A'] + alone.size());
    const std::vector<float> &b = triangles[f.triangles['A']];
    // The pen moved by advance x 1.3 x h (e + s) along the baseline.
    EXPECT_NEAR(b[0] - alone[0][0], 0.667 * 1.3 * 2, 1e-5);
    EXPECT_NEAR(b[1], alone[0][1], 1e-6);
}

TEST(TextWidth, ByFont)
{
    EXPECT_FLOAT_EQ(PGetTextWidth(1, "AB"), 1.6f * (0.667f + 0.667f));
    EXPECT_FLOAT_EQ(PGetTextWidth(0, "AB"), 2.5f);
    EXPECT_FLOAT_EQ(PGetTextWidth(-2, "abcd"), 5.0f);
    EXPECT_FLOAT_EQ(PGetTextWidth(1, "\xc3\xa9"), 1.6f * 0.556f) << "as its base letter";
    EXPECT_FLOAT_EQ(PGetTextWidth(1, "\xff"), 1.6f * 0.556f) << "a stand-in advances like a digit";
    EXPECT_FLOAT_EQ(PGetTextWidth(1, ""), 0.0f);
}

const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(Layout, AnnotationTextThroughTheMatrices)
{
    RuvAnnotAttributes annot{};
    annot.height = 1;
    annot.up[1] = 1;
    RuvTextAttributes text = attributes(5);  // its height is not used here
    text.spacing = 0.5f;
    float mapping[16];
    std::copy(IDENTITY, IDENTITY + 16, mapping);
    mapping[12] = 10;   // a translation...
    mapping[15] = 2;    // ...and a w to divide by
    PStrokeAnnotText(2, 0, 4, "-", mapping, IDENTITY, IDENTITY, &annot, &text, collect3);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_FLOAT_EQ(strokes[0].x[0], 6.0f);            // (2 + 10) / 2
    EXPECT_FLOAT_EQ(strokes[0].y[0], 3 / 7.0f);
    EXPECT_EQ(strokes[0].z, (std::vector<float>{2, 2}));  // 4 / 2

    // Centred: the width counts the spacing after the last character.
    strokes.clear();
    annot.halign = 2;
    PStrokeAnnotText(0, 0, 0, "-", IDENTITY, IDENTITY, IDENTITY, &annot, &text, collect3);
    EXPECT_FLOAT_EQ(strokes[0].x[0], -0.75f);  // a = 1.5, w = 1.5
}

TEST_F(Layout, AnnotationTextSets)
{
    RuvAnnotAttributes annot{};
    annot.height = 1;
    annot.up[1] = 1;
    RuvTextAttributes text = attributes(1);
    const float refs[8] = {1, 1, 0.5f, 0, 5, 5, 0, 1};
    const char strings[] = "-\0--";
    PStrokeAnnotTextSet(2, refs, 0.75f, strings, sizeof strings, IDENTITY, IDENTITY, IDENTITY,
                        &annot, &text, collect3);
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_FLOAT_EQ(strokes[0].x[0], 1.5f);
    EXPECT_FLOAT_EQ(strokes[1].y[0], 6 + 3 / 7.0f);
    EXPECT_FLOAT_EQ(strokes[2].x[0], 6.0f);
    EXPECT_FLOAT_EQ(strokes[2].z[1], 0.75f);

    strokes.clear();
    const float refs3[6] = {1, 2, 3, 0, 0, 0.5f};
    PStrokeAnnotTextSet3(1, refs3, "-", 2, IDENTITY, IDENTITY, IDENTITY, &annot, &text, collect3);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_FLOAT_EQ(strokes[0].z[0], 3.5f);

    // More records than strings: the missing ones are empty.
    strokes.clear();
    PStrokeAnnotTextSet(2, refs, 0, "-", 1, IDENTITY, IDENTITY, IDENTITY, &annot, &text, collect3);
    EXPECT_EQ(strokes.size(), 1u);
}

}  // namespace

// Label culling driven with synthetic view matrices and a recording
// element table: the first label of a cell wins, zooming in shows more
// labels in steps of the base, odd views and sets never end the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plots/labels.h"
#include "engine/shell/debug.h"
#include "tests/labels/label_blocks.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

// What the culling drew through the table.
struct Drawn {
    std::vector<std::string> texts;
    std::vector<float> refs;
    int polylines = 0;
    int attributes = 0;
};
Drawn drawn;

void on_text_set(RuvTraversalContext *, void *data)
{
    auto *d = static_cast<RuvAnnotTextSetData *>(data);
    const char *s = d->strings;
    for (int n = 0; n < d->count; ++n) {
        drawn.texts.push_back(s);
        s += std::strlen(s) + 1;
    }
    drawn.refs.insert(drawn.refs.end(), d->refs, d->refs + 4 * d->count);
}
void on_polyline(RuvTraversalContext *, void *) { ++drawn.polylines; }
void on_attribute(RuvTraversalContext *, void *) { ++drawn.attributes; }
void on_other(RuvTraversalContext *, void *) {}

RuvElementTable table()
{
    RuvElementTable t;
    for (auto &f : t.fn)
        f = on_other;
    t.fn[RUV_EL_ANNOT_TEXT_SET] = on_text_set;
    t.fn[RUV_EL_POLYLINE] = on_polyline;
    for (int a : {RUV_EL_ANNOT_STYLE, RUV_EL_ANNOT_ALIGN, RUV_EL_ANNOT_HEIGHT, RUV_EL_ANNOT_PATH,
                  RUV_EL_TEXT_COLOR})
        t.fn[a] = on_attribute;
    return t;
}

// Draws the set with the world window [x0, x1] x [y0, y1] mapped onto the
// unit clip box (row vectors: clip = world * V).
Drawn cull(RelabelSet *set, float x0, float x1, float y0, float y1)
{
    float orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float sx = 1 / (x1 - x0), sy = 1 / (y1 - y0);
    float mapping[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, -x0 * sx, -y0 * sy, 0, 1};
    float clip[6] = {0, 1, 0, 1, 0, 1};
    RuvElementTable t = table();
    drawn = Drawn();
    label_cull_draw(set, orientation, mapping, clip, 400, 400, nullptr, &t);
    return drawn;
}

RelabelSet *new_set(int cells, double base, float xmax, float ymax)
{
    auto *s = static_cast<RelabelSet *>(std::calloc(1, sizeof(RelabelSet)));
    s->cells = cells, s->base = base;
    s->xmax = xmax, s->ymax = ymax;
    return s;
}

void add(RelabelSet *s, float x, float y, const char *text)
{
    const float pos[4] = {x, y, 0, 0};
    ASSERT_EQ(RelabelAddLabels(s, 2, 1, pos, static_cast<int>(std::strlen(text)) + 1, text), 0);
}

// The cell width the debug text reports.
double cell_width(RelabelSet *s, float x0, float x1, float y0, float y1)
{
    DebugFlags.label = 1;
    ::testing::internal::CaptureStdout();
    cull(s, x0, x1, y0, y1);
    std::string out = ::testing::internal::GetCapturedStdout();
    DebugFlags.label = 0;
    size_t at = out.find("      X: ");
    double gx = 0, w = 0;
    int nx = 0;
    std::sscanf(out.c_str() + at, "      X: %lf + %d * %lf", &gx, &nx, &w);
    return w;
}

TEST(LabelCull, TheFirstLabelOfACellWins)
{
    RelabelSet *s = new_set(4, 2, 10, 10);
    add(s, 1, 1, "ab");
    add(s, 2, 2, "cd");   // the same cell as "ab"
    add(s, 5, 1, "ef");
    add(s, 9, 9, "gh");
    Drawn d = cull(s, 0, 10, 0, 10);
    EXPECT_EQ(d.texts, (std::vector<std::string>{"ab", "ef", "gh"}));
    EXPECT_EQ(d.attributes, 5);
    EXPECT_EQ(d.polylines, 0);
    // Labels outside the window's cells are not drawn.
    // Zoomed in, the cells are smaller: "cd" shows, "gh" lies beyond them.
    d = cull(s, 0, 4, 0, 4);
    EXPECT_EQ(d.texts, (std::vector<std::string>{"ab", "cd", "ef"}));
    relabel_free(s);
}

TEST(LabelCull, ZoomingInShowsMoreLabelsInStepsOfTheBase)
{
    for (double base : {2.0, 3.0, 0.5}) {
        SCOPED_TRACE(base);
        RelabelSet *s = new_set(25, base, 99, 99);
        for (int j = 0; j < 100; ++j)
            for (int i = 0; i < 100; ++i)
                add(s, static_cast<float>(i), static_cast<float>(j), "12");
        double used = base < 1 ? 1.001 : base;
        double last_w = 1e30;
        size_t last_inside = 0;
        for (float half : {50.0f, 40.0f, 30.0f, 20.0f, 12.0f, 8.0f}) {
            double w = cell_width(s, 50 - half, 50 + half, 50 - half, 50 + half);
            // A power of the base, never growing as the window shrinks.
            // (The debug text prints w with six digits.)
            double k = std::log(w) / std::log(used);
            EXPECT_NEAR(k, std::round(k), 1e-5 / std::log(used)) << half;
            EXPECT_LE(w, last_w);
            last_w = w;
            Drawn d = cull(s, 50 - half, 50 + half, 50 - half, 50 + half);
            // Cells of a power of 2 or 3 refine those before them: the
            // labels seen in the middle of the window only grow in number.
            size_t inside = 0;
            for (size_t n = 0; n < d.texts.size(); ++n)
                inside += std::fabs(d.refs[4 * n] - 50) < 8 && std::fabs(d.refs[4 * n + 1] - 50) < 8;
            if (base > 1) {
                EXPECT_GE(inside, last_inside) << half;
            }
            last_inside = inside;
        }
        EXPECT_GT(last_inside, 0u);
        if (base > 1) {   // a small zoom between two steps keeps the cells
            EXPECT_EQ(cell_width(s, 0, 99, 0, 99), cell_width(s, 1, 98, 1, 98));
        }
        relabel_free(s);
    }
}

TEST(LabelCull, DebugTextVerbatim)
{
    RelabelSet *s = new_set(4, 2, 10, 10);
    add(s, 1, 1, "ab");
    add(s, 2, 2, "cd");
    add(s, 5, 1, "ef");
    add(s, 9, 9, "gh");
    DebugFlags.label = 1;
    ::testing::internal::CaptureStdout();
    Drawn d = cull(s, 0, 10, 0, 10);
    std::string out = ::testing::internal::GetCapturedStdout();
    DebugFlags.label = 0;
    // Width 2^floor(log2(10 / sqrt(4 / 1.6))) = 4, height 4 / 1.6.
    EXPECT_EQ(out,
              "Label debugging:\n"
              "   Cells requested:   4\n"
              "   Cells displayed:   20\n"
              "   Labels displayed:  3\n"
              "   Total labels:      4\n"
              "   Cells (offset + N * size):\n"
              "      X: 0 + 4 * 4\n"
              "      Y: 0 + 5 * 2.5\n"
              "      aspect ratio:   1.6\n"
              "      logorithm base: 2\n"
              "   Data (extents in world coordinates):\n"
              "      X: 0 10\n"
              "      Y: 0 10\n"
              "      Z: 0 0\n"
              "   Window (extents in world coordinates):\n"
              "      X: 0 10, dx=10\n"
              "      Y: 0 10, dy=10\n"
              "      Z: 0 1\n"
              "      aspect ratio (x/y): 1\n");
    EXPECT_EQ(d.polylines, 4 + 5);
    relabel_free(s);
}

TEST(LabelCull, OddViewsAndSetsNeverEndTheEngine)
{
    RelabelSet *s = new_set(4, 2, 10, 10);
    add(s, 1, 1, "ab");
    add(s, 2, 2, "cd");
    // A singular view draws every label, with a message.
    float zero[16] = {0}, clip[6] = {0, 1, 0, 1, 0, 1};
    RuvElementTable t = table();
    drawn = Drawn();
    ::testing::internal::CaptureStderr();
    label_cull_draw(s, zero, zero, clip, 400, 400, nullptr, &t);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Korvex Error: View matrix singular -- should never get here!\n");
    EXPECT_EQ(drawn.texts.size(), 2u);
    // Cells far more than labels: memory follows the labels, each its own cell.
    s->cells = 2000000000;
    EXPECT_EQ(cull(s, 0, 10, 0, 10).texts.size(), 2u);
    relabel_free(s);
    // A set whose texts are all empty, or that holds none, draws nothing.
    s = new_set(4, 2, 10, 10);
    EXPECT_EQ(cull(s, 0, 10, 0, 10).attributes, 0);
    add(s, 1, 1, "");
    Drawn d = cull(s, 0, 10, 0, 10);
    EXPECT_TRUE(d.texts.empty());
    EXPECT_EQ(d.attributes, 0);
    // Labels of another dimension are refused.
    const float pos3[6] = {0, 0, 0, 0, 0, 0};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RelabelAddLabels(s, 3, 1, pos3, 2, "x"), -1);
    ::testing::internal::GetCapturedStderr();
    relabel_free(s);
}

class LabelCullBlocks : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

TEST_F(LabelCullBlocks, TwoDimensionalBlocksAreCulledThroughOneElement)
{
    lblocks::Ucd u(3, 3, false);
    LabelOptions o = lblocks::options();
    o.nlabels = 4;
    auto els = elements::record([&] { EXPECT_EQ(label_ucd_nodes(&u.mesh, nullptr, 2, 3, 0, 0, &o), 0); });
    ASSERT_EQ(els.size(), 1u);
    ASSERT_EQ(els[0]->type, RUV_EL_USER_DEFINED);
    auto *ud = elements::data<RuvUserDefinedData>(els[0]);
    EXPECT_EQ(ud->draw, label_cull_draw);
    auto *set = static_cast<RelabelSet *>(ud->data);
    EXPECT_EQ(set->nlabels, 16);
    EXPECT_EQ(set->halign, 2);
    EXPECT_EQ(set->valign, 3);
    EXPECT_EQ(set->color, 3);
    EXPECT_EQ(set->xmax, 2.0f);
    // The centre node, shared by four zones, is drawn once.
    Drawn d = cull(set, 0, 2, 0, 2);
    int centre = 0;
    for (const std::string &t : d.texts)
        centre += t == "4";
    EXPECT_EQ(centre, 1);
}

}  // namespace

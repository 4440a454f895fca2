// Legend slots and plot legends built from plot nodes, the window
// annotation structures, the legend, banner and timeformat commands, and
// the annotated picture read back by Ghostscript and numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/plots/annot.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/lang_test_util.h"
#include "ruv/ruv.h"
#include "tests/windows/windows_fixture.h"
#include "tests/support/command_output.h"

namespace {

using kvxtest::run_statements;

class Annot : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        ResetLegends(-1);
        ResetAnnotState(0);
        SetTimeFormat("default");
    }
    // A pseudocolour plot node of window 0 with its legend wanted.
    PlotNode *pc_node(double lo, double hi)
    {
        PlotNode *p = NewPlot(0, PLOT_PC);
        EXPECT_NE(p, nullptr);
        p->options.pc.legend = 1;
        p->options.pc.min = p->options.pc.max = 123456;
        std::snprintf(p->options.pc.var, sizeof p->options.pc.var, "%s", "  pressure");
        p->options.pc.data_min = lo, p->options.pc.data_max = hi;
        p->cycle = 48, p->time = 0.25f;
        return p;
    }
    static void record_title(const char *name, int cycle, double time)
    {
        AnnotState *an = GetAnnotationBlock(0);
        std::snprintf(an->title.name, sizeof an->title.name, "%s", name);
        an->title.cycle = cycle, an->title.time = time;
        an->title.cycle_known = an->title.time_known = 1;
        an->title.drawn = 1;
    }
};

// The texts of a structure in element order.
std::vector<std::string> texts_of(int id)
{
    std::vector<std::string> t;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        if (e->type == RUV_EL_TEXT)
            t.push_back(static_cast<RuvTextData *>(ruv_element_data(e))->string);
    return t;
}

bool has(const std::vector<std::string> &v, const std::string &s)
{
    for (const std::string &x : v)
        if (x == s)
            return true;
    return false;
}

TEST_F(Annot, SlotsFillFromTheirEndsWithTheirGaps)
{
    double x, y;
    ASSERT_TRUE(AllocLegendSlot(0, 0, 0.1, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.01);
    EXPECT_DOUBLE_EQ(y, 0.924);
    ASSERT_TRUE(AllocLegendSlot(0, 0, 0.1, &x, &y));
    EXPECT_DOUBLE_EQ(y, 0.924 - 0.1 - 0.032);
    // Slot 0 has 0.874 - 0.264 = 0.61 left: 0.7 goes to slot 4.
    ASSERT_TRUE(AllocLegendSlot(0, 0, 0.7, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.8);
    EXPECT_DOUBLE_EQ(y, 0.924);
    // Boundary legends fill slots 1, 2, 3 from the bottom, never 0 or 4.
    ASSERT_TRUE(AllocLegendSlot(0, 1, 0.05, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.2);
    EXPECT_DOUBLE_EQ(y, 0.1);
    ASSERT_TRUE(AllocLegendSlot(0, 1, 0.05, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.2);
    EXPECT_NEAR(y, 0.1 + 0.02 + 0.05, 1e-12);
    std::vector<double> xs;
    while (AllocLegendSlot(0, 1, 0.1, &x, &y))
        xs.push_back(x);
    for (double v : xs) {
        EXPECT_NE(v, 0.01);
        EXPECT_NE(v, 0.8);
    }
    EXPECT_FALSE(AllocLegendSlot(0, 1, 0.1, &x, &y));
    EXPECT_FALSE(AllocLegendSlot(0, 0, 2, &x, &y));
    ResetLegends(0);
    ASSERT_TRUE(AllocLegendSlot(0, 0, 0.1, &x, &y));
    EXPECT_DOUBLE_EQ(y, 0.924);
}

TEST_F(Annot, ColorBarLegendOfAPlotNode)
{
    PlotNode *p = pc_node(0.001, 0.005);
    record_title("quad.brek", 48, 0.25f);
    UpdateLegends(0);
    EXPECT_GT(p->legend_height, 0.28);
    std::vector<int> labels = struct_labels(p->geometry);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[labels.size() - 3], 'F');
    EXPECT_EQ(labels[labels.size() - 2], 'G');
    EXPECT_EQ(labels.back(), 'H');
    std::vector<std::string> t = texts_of(p->geometry);
    EXPECT_TRUE(has(t, "Pseudocolor plot"));
    EXPECT_TRUE(has(t, "Var: pressure"));
    EXPECT_TRUE(has(t, "Pc levels (10e-3)"));
    EXPECT_EQ(t[t.size() - 11], "  5.0000");   // nine ticks from the top down
    EXPECT_EQ(t[t.size() - 3], "  1.0000");
    EXPECT_EQ(t[t.size() - 2], "Max:  0.005000");
    EXPECT_EQ(t.back(), "Min:  0.001000");
    EXPECT_FALSE(has(t, "DB: quad.brek"));   // diff: same database, cycle and time

    // Another cycle: the legend gets its database lines.
    DeleteAllLegends(0);
    EXPECT_EQ(p->legend_height, 0);
    for (int label : struct_labels(p->geometry))
        EXPECT_TRUE(label != 'F' && label != 'G' && label != 'H');
    p->cycle = 49;
    UpdateLegends(0);
    t = texts_of(p->geometry);
    EXPECT_TRUE(has(t, "DB: quad.brek"));
    EXPECT_TRUE(has(t, "Cycle: 49"));
    EXPECT_TRUE(has(t, "Time:  0.2500  "));

    // Legends off: removed.
    GetAnnotationBlock(0)->plot = 0;
    UpdateLegends(0);
    EXPECT_TRUE(texts_of(p->geometry).empty());
}

// The contour legend lists the levels the plot drew from its data range.
TEST_F(Annot, ContourLegendListsTheDrawnLevels)
{
    PlotNode *p = NewPlot(0, PLOT_ISO);
    ASSERT_NE(p, nullptr);
    p->options.iso.legend = 1;
    p->options.iso.min = p->options.iso.max = 123456;
    p->options.iso.data_min = 0, p->options.iso.data_max = 8;
    record_title("quad.brek", 48, 0.25f);
    UpdateLegends(0);
    std::vector<std::string> t = texts_of(p->geometry);
    EXPECT_TRUE(has(t, "Contour plot"));
    for (const char *level : {" 1.0000e+00", " 4.0000e+00", " 7.0000e+00"})
        EXPECT_TRUE(has(t, level)) << level;
    EXPECT_FALSE(has(t, " 8.0000e+00"));
    EXPECT_TRUE(has(t, "Max:  8.000   "));
}

TEST_F(Annot, ConstantFieldAndMovedLegend)
{
    PlotNode *p = pc_node(2.5, 2.5);
    record_title("quad.brek", 48, 0.25f);
    UpdateLegends(0);
    std::vector<std::string> t = texts_of(p->geometry);
    EXPECT_TRUE(has(t, "Constant"));
    EXPECT_TRUE(has(t, " 2.500   "));
    size_t elements = 0;
    for (RuvElement *e = ruv_struct_first(p->geometry); e; e = e->next)
        ++elements;
    // A second update moves the legend: the same elements, one translation.
    UpdateLegends(0);
    size_t again = 0;
    for (RuvElement *e = ruv_struct_first(p->geometry); e; e = e->next)
        ++again;
    EXPECT_EQ(again, elements);
    RuvElement *e = ruv_struct_first(p->geometry);
    while (e && !(e->type == RUV_EL_LABEL && static_cast<RuvIntData *>(ruv_element_data(e))->value == 'F'))
        e = e->next;
    ASSERT_TRUE(e && e->next && e->next->next);
    EXPECT_NE(e->next->type, RUV_EL_LABEL);   // the translation
    EXPECT_EQ(static_cast<RuvIntData *>(ruv_element_data(e->next->next))->value, 'G');
}

// A boundary legend goes to the bottom slots and wraps its material numbers.
TEST_F(Annot, BoundaryLegendWrapsItsMaterials)
{
    PlotNode *p = NewPlot(0, PLOT_BND);
    ASSERT_NE(p, nullptr);
    p->options.bnd.legend = 1;
    p->options.bnd.color = -1;
    std::snprintf(p->options.bnd.var, sizeof p->options.bnd.var, "%s", "mesh1");
    static int mats[30];
    for (int i = 0; i < 30; ++i)
        mats[i] = 100 + i;
    p->mats = mats;
    p->nmats = 30;
    record_title("quad.brek", 48, 0.25);
    p->cycle = 48, p->time = 0.25f;
    UpdateLegends(0);
    p->mats = nullptr;   // the node must not free the test's array
    p->nmats = 0;
    // 30 numbers of 3 digits, 4 characters each: 12 on a line of 50.
    EXPECT_NEAR(p->legend_height, 0.008 + 0.015 * 3, 1e-12);
    std::vector<std::string> t = texts_of(p->geometry);
    ASSERT_EQ(t.size(), 2u + 30u);
    EXPECT_EQ(t[0], "Boundary plot: mesh1");
    EXPECT_EQ(t[1], "mats:");
    EXPECT_EQ(t[2], "100");
    const RuvTextData *first = nullptr, *thirteenth = nullptr;
    int n = 0;
    for (RuvElement *e = ruv_struct_first(p->geometry); e; e = e->next)
        if (e->type == RUV_EL_TEXT && ++n >= 3) {
            auto *d = static_cast<RuvTextData *>(ruv_element_data(e));
            if (n == 3)
                first = d;
            if (n == 15)
                thirteenth = d;
        }
    ASSERT_TRUE(first && thirteenth);
    EXPECT_FLOAT_EQ(first->x, 0.07f);
    EXPECT_FLOAT_EQ(thirteenth->x, 0.07f);
    EXPECT_NEAR(thirteenth->y, first->y - 0.015, 1e-6);
    // Its slot: the next boundary legend starts above it in slot 1.
    double x, y;
    ASSERT_TRUE(AllocLegendSlot(0, 1, 0.01, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.2);
    EXPECT_NEAR(y, 0.05 + p->legend_height + 0.02 + 0.01, 1e-12);
}

TEST_F(Annot, AnnotationNeedsADrawnPlot)
{
    SetDisplayRank(0, 2);
    DisplayState *ds = GetDisplayState(0);
    float w[4] = {0, 10, -1, 1};
    std::memcpy(ds->view.window, w, sizeof w);
    Annotate(0);
    AnnotateInfo(0);
    EXPECT_TRUE(texts_of(GetFrameAnnotStruct(0)).empty());
    for (const std::string &s : texts_of(GetFrameLegendStruct(0)))
        EXPECT_EQ(s.find("DB:"), std::string::npos);
    record_title("quad.brek", 48, 0.25);
    Annotate(0);
    AnnotateInfo(0);
    std::vector<std::string> axes = texts_of(GetFrameAnnotStruct(0));
    for (const char *label : {"0", "2", "4", "6", "8", "10", "-1.0", "-0.8", "0.8", "1.0"})
        EXPECT_TRUE(has(axes, label)) << label;
    std::vector<std::string> info = texts_of(GetFrameLegendStruct(0));
    EXPECT_TRUE(has(info, "DB: quad.brek"));
    EXPECT_TRUE(has(info, "Cycle: 48     Time: 0.25      "));

    float flat[4] = {3, 3, -1, 1};
    std::memcpy(ds->view.window, flat, sizeof flat);
    Output o = capture([] { Annotate(0); });
    EXPECT_NE(o.err.find("(Annotate): The window extents (3.000000 -1.000000) to (3.000000 1.000000) contain no "
                         "area to plot.  Is your data invalid?"),
              std::string::npos);
}

const double WHOLE[4] = {0, 0, 1, 1};   // the visible part of the display

// A flat 3-D box: edges and labels for x and y only, placed as one
// user-defined element; drawn seen from above, each label once, all in
// the box's plane.
TEST_F(Annot, FlatAxisBox)
{
    SetDisplayRank(0, 3);
    DisplayState *ds = GetDisplayState(0);
    const float window[4] = {-1, 1, -1, 1}, extents[6] = {0, 10, 0, 5, 2, 2};
    std::memcpy(ds->view.window, window, sizeof window);
    std::memcpy(ds->view.extents, extents, sizeof extents);
    ds->view.window3d_mode = 0;
    record_title("quad.brek", 48, 0.25);
    Annotate(0);
    int edges = 0;
    const BoxLabels *box = nullptr;
    for (RuvElement *e = ruv_struct_first(GetFrameAnnotStruct(0)); e; e = e->next) {
        EXPECT_NE(e->type, RUV_EL_ANNOT_TEXT3);
        if (e->type == RUV_EL_POLYLINE3)
            ++edges;
        if (e->type == RUV_EL_USER_DEFINED)
            box = static_cast<const BoxLabels *>(static_cast<RuvUserDefinedData *>(ruv_element_data(e))->data);
    }
    EXPECT_GT(edges, 8);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->on[0] && box->on[1]);
    EXPECT_FALSE(box->on[2]);
    // x labels every 2 from 0 to 10, y labels every 1 from 0 to 5.
    EXPECT_EQ(box->axis[0].texts, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
    EXPECT_EQ(box->axis[1].texts, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    // Seen from above, 0.08 of the display per unit.
    const float top[16] = {0.08f, 0, 0, 0, 0, 0.08f, 0, 0, 0, 0, 1, 0, 0.1f, 0.3f, 0, 1};
    std::map<std::string, int> shown;
    for (const PlacedText &t : BoxLabelsLayout(*box, top, 1.25, WHOLE)) {
        ++shown[t.text];
        EXPECT_EQ(t.world[2], 2);  // nothing off the flat box's plane
    }
    // Both zeros would sit at the corner: the y axis's gives way.
    const std::map<std::string, int> want = {{"0", 1}, {"1", 1}, {"2", 2}, {"3", 1}, {"4", 2},
                                             {"5", 1}, {"6", 1}, {"8", 1}, {"10", 1}};
    EXPECT_EQ(shown, want);
}

// The display boxes of placed texts, and the box's outline on the display
// (parallel views only).
struct Quad {
    double x0, y0, x1, y1;
};
bool meet(const Quad &a, const Quad &b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Whether a text's box and the outline of a set of points (convex) keep
// apart: some direction, across the text's sides or a line through two of
// the points, has every point on one side of the text.
bool apart(const Quad &q, const std::vector<std::pair<double, double>> &pts)
{
    std::vector<std::pair<double, double>> dirs = {{1, 0}, {0, 1}};
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            dirs.push_back({pts[j].second - pts[i].second, pts[i].first - pts[j].first});
    const double qx[4] = {q.x0, q.x1, q.x1, q.x0}, qy[4] = {q.y0, q.y0, q.y1, q.y1};
    for (const auto &d : dirs) {
        double lo_q = 1e300, hi_q = -1e300, lo_p = 1e300, hi_p = -1e300;
        for (int k = 0; k < 4; ++k) {
            double v = qx[k] * d.first + qy[k] * d.second;
            lo_q = std::min(lo_q, v), hi_q = std::max(hi_q, v);
        }
        for (const auto &p : pts) {
            double v = p.first * d.first + p.second * d.second;
            lo_p = std::min(lo_p, v), hi_p = std::max(hi_p, v);
        }
        double eps = 1e-9 * (std::fabs(d.first) + std::fabs(d.second));
        if (hi_q <= lo_p + eps || hi_p <= lo_q + eps)
            return true;
    }
    return false;
}

// A parallel view: the box turned by `yaw` about z, then by `pitch` about
// the screen's x axis, scaled by `scale` and centred on the display.
void parallel_view(const BoxLabels &b, double yaw, double pitch, double scale, float m[16])
{
    double c[3], cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    for (int i = 0; i < 3; ++i)
        c[i] = (b.lo[i] + b.hi[i]) / 2;
    // Rows: where world x, y and z go on the display (x right, y up).
    const double r[3][3] = {{cy, -sy * cp, -sy * sp}, {sy, cy * cp, cy * sp}, {0, -sp, cp}};
    for (int i = 0; i < 3; ++i) {
        m[4 * i] = static_cast<float>(scale * r[i][0]);
        m[4 * i + 1] = static_cast<float>(scale * r[i][2]);
        m[4 * i + 2] = static_cast<float>(scale * r[i][1]);
        m[4 * i + 3] = 0;
    }
    for (int k = 0; k < 3; ++k)
        m[12 + k] = static_cast<float>((k < 2 ? 0.5 : 0) - (c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k]));
    m[15] = 1;
}

// Labels of a box on all three axes, from every side: no two texts meet,
// none lies over the box, and each axis not seen end-on keeps labels and
// its title.
TEST(BoxLabels, TextsNeverMeetNorCoverTheBox)
{
    BoxLabels b{};
    const double lo[3] = {0, 0, 0}, hi[3] = {2, 2, 1.5};
    for (int i = 0; i < 3; ++i)
        b.lo[i] = lo[i], b.hi[i] = hi[i];
    b.height = 0.011;
    const char *titles[3] = {"X Axis", "Y Axis", "Z Axis"};
    for (int i = 0; i < 3; ++i)
        BoxLabelsFill(&b, i, titles[i], "");
    EXPECT_EQ(b.axis[0].texts.size(), 11u);   // 0, 0.2, ..., 2.0
    int views = 0;
    for (double scale : {0.25, 0.12})
        for (int yaw = -180; yaw < 180; yaw += 15)
            for (int pitch = -90; pitch <= 90; pitch += 15) {
                SCOPED_TRACE(std::to_string(yaw) + " " + std::to_string(pitch) + " " + std::to_string(scale));
                float m[16];
                parallel_view(b, yaw * M_PI / 180, pitch * M_PI / 180, scale, m);
                std::vector<PlacedText> texts = BoxLabelsLayout(b, m, 1.25, WHOLE);
                // The box's corners on the display.
                std::vector<std::pair<double, double>> corner;
                for (int k = 0; k < 8; ++k) {
                    double w[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]};
                    corner.push_back({w[0] * m[0] + w[1] * m[4] + w[2] * m[8] + m[12],
                                      w[0] * m[1] + w[1] * m[5] + w[2] * m[9] + m[13]});
                }
                int labels[3] = {0, 0, 0}, titled[3] = {0, 0, 0};
                std::set<std::pair<double, double>> edges[3];
                for (size_t i = 0; i < texts.size(); ++i) {
                    const PlacedText &t = texts[i];
                    Quad q{t.x0, t.y0, t.x1, t.y1};
                    for (size_t j = 0; j < i; ++j)
                        EXPECT_FALSE(meet(q, Quad{texts[j].x0, texts[j].y0, texts[j].x1, texts[j].y1}))
                            << t.text << " and " << texts[j].text;
                    EXPECT_TRUE(apart(q, corner)) << t.text << " lies over the box";
                    if (t.title) {
                        ++titled[t.axis];
                    } else {
                        ++labels[t.axis];
                        edges[t.axis].insert({t.world[(t.axis + 1) % 3], t.world[(t.axis + 2) % 3]});
                    }
                }
                // Each axis along one edge, when its edges are long enough
                // on the display; nothing for an axis seen end-on.
                for (int a = 0; a < 3; ++a) {
                    double len = std::hypot(m[4 * a], m[4 * a + 1]) * (hi[a] - lo[a]);
                    EXPECT_LE(edges[a].size(), 1u) << "axis " << a;
                    if (len > 0.2) {
                        EXPECT_GE(labels[a], 2) << "axis " << a;
                        EXPECT_EQ(titled[a], 1) << "axis " << a;
                    }
                    if (len < 1.5 * b.height) {
                        EXPECT_EQ(labels[a] + titled[a], 0) << "axis " << a << " end-on";
                    }
                }
                ++views;
            }
    EXPECT_GT(views, 600);
}

TEST_F(Annot, LegendCommandAppliesEveryOptionInOrder)
{
    const AxesAtts &a = GetAnnotationBlock(0)->legend[LEGEND_AXES].axes;
    run_statements("legend tickax2d=bltr");
    EXPECT_EQ(a.tickax2d, 107);
    EXPECT_EQ(a.tickpair, 104);
    run_statements("legend tickax2d=bl");
    EXPECT_EQ(a.tickpair, 103);
    run_statements("legend tickax2d=off");
    EXPECT_EQ(a.tickax2d, 108);
    EXPECT_EQ(a.tickpair, 103);
    run_statements("legend axlab3d=yz gridax3d=xyz tickloc2d=outin");
    EXPECT_EQ(a.axlab3d, 104);
    EXPECT_EQ(a.gridax3d, 112);
    EXPECT_EQ(a.tickloc2d, 102);

    // Every option at once: seventeen arguments, all applied.
    kvxtest::Ran r = run_statements(
        "legend all=off db=on time=on plot=off axis2d=off axis3d=off tickloc2d=out tickloc3d=outin "
        "axlab2d=x axlab3d=z gridax2d=y gridax3d=xz tickax2d=bltr tickax3d=y verbose=on tickmajor=3 tickminor=2");
    EXPECT_EQ(r.err, "");
    const AnnotState *s = GetAnnotationBlock(0);
    EXPECT_EQ(s->db, 1);
    EXPECT_EQ(s->time, 1);
    EXPECT_EQ(s->plot, 0);
    EXPECT_EQ(s->verbose, 1);
    EXPECT_EQ(a.axis2d, 0);
    EXPECT_EQ(a.axis3d, 0);
    EXPECT_EQ(a.tickloc2d, 100);
    EXPECT_EQ(a.tickloc3d, 102);
    EXPECT_EQ(a.axlab2d, 105);
    EXPECT_EQ(a.axlab3d, 111);
    EXPECT_EQ(a.gridax2d, 106);
    EXPECT_EQ(a.gridax3d, 113);
    EXPECT_EQ(a.tickax2d, 107);
    EXPECT_EQ(a.tickpair, 104);
    EXPECT_EQ(a.tickax3d, 106);

    // A bad word refuses the whole command.
    r = run_statements("legend db=off tickax2d=top");
    EXPECT_NE(r.err.find("invalid value for named arg `tickax2d' of function `legend': top"), std::string::npos);
    EXPECT_EQ(s->db, 1);
}

TEST_F(Annot, BannerDefaultsAndFlags)
{
    const AnnotState *s = GetAnnotationBlock(0);
    run_statements("banner top on text=Title");
    EXPECT_EQ(s->top.on, 1);
    EXPECT_STREQ(s->top.text, "Title");
    EXPECT_EQ(s->top.x_default, 1);
    EXPECT_FLOAT_EQ(s->top.height, 0.025f);
    EXPECT_EQ(s->top.color, 1);
    kvxtest::Ran placed = run_statements("banner top on location={0.1 0.9} height=0.05 tc=red");
    EXPECT_EQ(placed.err, "");
    EXPECT_EQ(s->top.x_default, 0);
    EXPECT_FLOAT_EQ(s->top.x, 0.1f);
    EXPECT_FLOAT_EQ(s->top.y, 0.9f);
    EXPECT_FLOAT_EQ(s->top.height, 0.05f);
    EXPECT_NE(s->top.color, 1);
    EXPECT_STREQ(s->top.text, "Title");   // not given: kept
    kvxtest::Ran r = run_statements("banner middle on");
    EXPECT_NE(r.err.find("Banners can ony be called \"top\" or \"bottom\"."), std::string::npos);
    kvxtest::Ran centred = run_statements("banner bottom on text=Foot location=center");
    EXPECT_EQ(centred.err, "");
    EXPECT_EQ(s->bottom.x_default, 1);
    EXPECT_FLOAT_EQ(s->bottom.y, 0.96f);
}

TEST_F(Annot, TimeformatCommand)
{
    run_statements("timeformat \"%10.3e\"");
    EXPECT_STREQ(GetTimeFormat(), "%10.3e");
    kvxtest::Ran r = run_statements("timeformat \"%s\"");
    EXPECT_STREQ(GetTimeFormat(), "%-10g");
    EXPECT_NE(r.err.find("does not contain exactly one reference to an argument"), std::string::npos);
    run_statements("timeformat \"%e\"");
    r = run_statements("timeformat default");
    EXPECT_STREQ(GetTimeFormat(), "%-10g");
    EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

std::string run_text(const std::string &command) { return kvx_command_output(command); }

class AnnotPicture : public Annot {
protected:
    PlotNode *plot = nullptr;
    kvxtest::TempDir dir;

    void SetUp() override
    {
        Annot::SetUp();
        plot = pc_node(0.001, 0.005);
        record_title("quad.brek", 48, 0.25f);
        SetDisplayRank(0, 2);
        DisplayState *ds = GetDisplayState(0);
        const float window[4] = {0, 10, -1, 1}, viewport[4] = {0.2f, 0.8f, 0.2f, 0.8f};
        std::memcpy(ds->view.window, window, sizeof window);
        std::memcpy(ds->view.viewport, viewport, sizeof viewport);
        Annotate(0);
        AnnotateInfo(0);
    }
    // Posts the window's annotation, information and plot structures on a
    // workstation of the driver, with a colour table from blue-green to
    // red-green.
    void draw(int ws, const std::string &name, int driver)
    {
        PSetWorkstationAttr(ws, -1, -1, 400, 400, "annot");
        ASSERT_EQ(POpenWorkstation(ws, name.c_str(), driver), 0);
        int n = GetNumTableColors();
        for (int i = 0; i < n; ++i) {
            double f = static_cast<double>(i) / (n - 1);
            PSetColorRepresentation(ws, 32 + i, f, 0.5, 1 - f);
        }
        PPostStruct(ws, GetFrameAnnotStruct(0), 1);
        PPostStruct(ws, GetFrameLegendStruct(0), 1);
        PPostStruct(ws, plot->geometry, 1);
        PUpdateWorkstation(ws, 0);
    }
};

// The vector PostScript driver draws text as strokes: Ghostscript renders
// the page and the bar is looked for in the picture square of the page
// (576 points at 18, 108 from the bottom left, so 108 from the top).
TEST_F(AnnotPicture, PostScriptPageHasTheBarInItsSlot)
{
    draw(20, dir.file("annot"), RUV_DRIVER_PS);
    PCloseWorkstation(20);
    std::string gs = run_text("gs -q -dNOPAUSE -dBATCH -dSAFER -r72 -sPAPERSIZE=letter -dFIXEDMEDIA -sDEVICE=ppmraw -sOutputFile='" +
                              dir.file("page.ppm") + "' '" + dir.file("annot0000.ps") + "' 2>&1");
    EXPECT_EQ(gs, "");
    std::string out = run_text(std::string(KVX_PYTHON_EXE) + " " + KVX_SOURCE_DIR + "/tests/annot/legend_bar.py '" +
                               dir.file("page.ppm") + "' 0.01 0.035 0.676 0.876 18 108 576 2>&1");
    EXPECT_EQ(out, "ok\n");
}

TEST_F(AnnotPicture, ColourBarLiesInItsSlot)
{
    draw(21, "", RUV_DRIVER_OFFSCREEN);
    ASSERT_EQ(PSaveWorkstationImage(21, dir.file("annot").c_str(), "ppm", ""), 0);
    PCloseWorkstation(21);
    // Slot 0 from its top at 0.924: the bar is 0.025 wide, from 0.048 to
    // 0.248 below the top (no database lines: same database and cycle).
    char args[128];
    std::snprintf(args, sizeof args, " %g %g %g %g", 0.01, 0.035, 0.924 - 0.248, 0.924 - 0.048);
    std::string out = run_text(std::string(KVX_PYTHON_EXE) + " " + KVX_SOURCE_DIR + "/tests/annot/legend_bar.py '" +
                               dir.file("annot.ppm") + "'" + args + " 2>&1");
    EXPECT_EQ(out, "ok\n");
}

}  // namespace

// Legend slots and plot legends built from plot nodes, the window
// annotation structures, the legend, banner and timeformat commands, and
// the annotated picture read back by Ghostscript and numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/plots/annot.h"
#include "engine/windows/windows.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/lang_test_util.h"
#include "ruv/ruv.h"
#include "tests/windows/windows_fixture.h"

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

// A flat 3-D box: edges and labels for x and y only, each label four times.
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
    std::map<std::string, int> labels;
    int edges = 0;
    float zs_min = 1e9f, zs_max = -1e9f;
    for (RuvElement *e = ruv_struct_first(GetFrameAnnotStruct(0)); e; e = e->next) {
        if (e->type == RUV_EL_ANNOT_TEXT3) {
            auto *t = static_cast<RuvAnnotTextData *>(ruv_element_data(e));
            ++labels[t->string];
            zs_min = std::min(zs_min, t->z), zs_max = std::max(zs_max, t->z);
        } else if (e->type == RUV_EL_POLYLINE3) {
            ++edges;
        }
    }
    // x labels every 2 from 0 to 10, y labels every 1 from 0 to 5.
    const std::map<std::string, int> want = {{"0", 8}, {"1", 4}, {"2", 8}, {"3", 4}, {"4", 8},
                                             {"5", 4}, {"6", 4}, {"8", 4},  {"10", 4}};
    for (const auto &w : want)
        EXPECT_EQ(labels[w.first], w.second) << w.first;
    EXPECT_EQ(zs_min, 2);          // nothing off the flat box's plane
    EXPECT_EQ(zs_max, 2);
    EXPECT_GT(edges, 8);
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

std::string run_text(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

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

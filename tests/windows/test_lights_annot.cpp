// Lights, reflectance and material attributes; annotation options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ruv/ruv.h"
#include "tests/windows/windows_fixture.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"

namespace {

TEST_F(WindowsTest, LightsStartWithTwoOnAndEyeLightsAreStoredNegated)
{
    // A reference to the live state, so later checks through v see what the calls have changed.
    const ViewState &v = GetDisplayState(0)->view;
    EXPECT_EQ(v.lights[0].on, 1);
    EXPECT_EQ(v.lights[0].direction[0], -1.4f);
    EXPECT_EQ(v.lights[1].direction[2], 0.7f);
    EXPECT_EQ(v.lights[2].on, 0);
    EXPECT_EQ(v.lights[7].spread, 1.57f);
    EXPECT_EQ(v.lights[5].exponent, 2.0f);
    EXPECT_EQ(v.reflectance, 3);
    EXPECT_EQ(v.areas[7].color, 3);

    // The calls count lights from 1 and the array from 0: light 3 is lights[2]. The result is an
    // allocated copy, so editing it changes nothing until SetWindowLight stores it.
    LightSource *l = GetLightSource(0, 3);
    ASSERT_NE(l, nullptr);
    l->on = 1;
    l->eye = 1;
    // For an eye light the z direction changes sign on the way in: -1 here is stored as 1, and the
    // listing below turns it back and prints -1.000.
    l->direction[0] = 0, l->direction[1] = 0, l->direction[2] = -1;
    EXPECT_EQ(SetWindowLight(0, 3, l), 1);
    EXPECT_EQ(v.lights[2].direction[2], 1.0f);
    // Number 9 is past the last light, so the call returns 0 and stores nothing. The matching
    // getter returns null.
    EXPECT_EQ(SetWindowLight(0, 9, l), 0);
    free(l);
    EXPECT_EQ(GetLightSource(0, 9), nullptr);
    Output o = capture([] { ShowLightSources(); });
    EXPECT_EQ(o.out,
              "Light Sources:\n"
              "light 1 on directional 1.00 1.00 1.00  -1.400 -1.000 -0.700\n"
              "light 2 on directional 1.00 1.00 1.00  1.400 1.000 0.700\n"
              "light 3 on eye 1.00 1.00 1.00  0.000 0.000 -1.000\n"
              "light 4 off\nlight 5 off\nlight 6 off\nlight 7 off\nlight 8 off\n");
    for (int n = 1; n <= MAX_LIGHTS; ++n) {
        LightSource *off = GetLightSource(0, n);
        off->on = 0;
        // SetWindowLight negates the z of an eye light again, so it is turned round here first to
        // keep the stored direction.
        if (off->eye)
            off->direction[2] = -off->direction[2];
        SetWindowLight(0, n, off);
        free(off);
    }
    o = capture([] { ShowLightSources(); });
    // The listing printed "off" lines while at least one light was on. With none on, even the
    // heading is left out.
    EXPECT_EQ(o.out, "") << "nothing while every light is off";
}

// The element types a plot's lighting emits into a structure.
std::vector<int> lighting_of(int dimension, int type, const PlotOptionRecord *options)
{
    // Builds a separate structure number for each dimension and type: dimension 3 with type t
    // gives 900300 + t. This keeps clear of the 910000 used by the next test.
    int id = 900000 + dimension * 100 + type;
    POpenStruct(id);
    SetPlotLighting(0, dimension, type, options);
    PCloseStruct();
    std::vector<int> types;
    // The types are copied out before the structure is deleted, as its elements go with it.
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        types.push_back(e->type);
    // Frees the number for another call. The boundary case is run twice below and must again give
    // one element, not two.
    PDeleteStruct(id);
    return types;
}

TEST_F(WindowsTest, PlotsAreLitByTheirDimensionAndKind)
{
    PlotOptionRecord pc{};
    // In two dimensions the plot's own lit flag is set for this check. The three-dimensional
    // boundary plot below passes no options at all.
    pc.pc.lit = 1;
    std::vector<int> flat = lighting_of(2, PLOT_PC, &pc);
    EXPECT_EQ(flat.size(), 3u) << "reflectance, shading and interior style";
    std::vector<int> bnd3 = lighting_of(3, PLOT_BND, nullptr), mesh3 = lighting_of(3, PLOT_MESH, &pc);
    ASSERT_EQ(bnd3.size(), 1u);
    ASSERT_EQ(mesh3.size(), 1u);
    // Only element types are compared here, as lighting_of does not return the elements' contents.
    EXPECT_EQ(bnd3, mesh3) << "both are one light-state element";
    EXPECT_EQ(lighting_of(3, PLOT_BND, nullptr).size(), 1u);
}

TEST_F(WindowsTest, MaterialAttributesAreBracketedByTheirLabels)
{
    int id = 910000;
    POpenStruct(id);
    const int colors[] = {0, 9};
    // Each call writes one pair of labels, 100 before its attributes and 102 after them. Two calls
    // give the pair twice, for the type 17 as for the type 1.
    SetMaterialAttrs(0, 17, colors, 2, -1);
    SetMaterialAttrs(0, 1, colors, 2, -1);
    PCloseStruct();
    EXPECT_EQ(struct_labels(id), (std::vector<int>{100, 102, 100, 102}));
    PDeleteStruct(id);
    // A negative type is refused with 0.
    EXPECT_EQ(SetMaterialAttrs(0, -1, colors, 2, -1), 0);
}

// A plot's attribute block as the plot manager writes it: reflectance
// between '(' and ')', the light state between '*' and '+'.
void write_attributes(const PlotNode *p)
{
    POpenStruct(p->plots_struct);
    // The search for the label starts from the beginning of the structure, so it does not depend
    // on where the last edit left the pointer. The block then goes in at the plot's own label.
    PSetElementPointer(0);
    PSetElementPointerAtLabel(p->label2);
    // Seven elements follow: four labels, the reflectance, the shading method and the light state.
    // The test below counts on this number.
    PLabel('(');
    PSetInteriorReflect(3);
    PLabel(')');
    PSetInteriorShadingMethod(2);
    PLabel('*');
    SetLightState(0);
    PLabel('+');
    PCloseStruct();
}

// The (type, value) of the elements of a structure.
std::vector<std::pair<int, int>> elements(int id)
{
    std::vector<std::pair<int, int>> out;
    // Only labels and reflectance elements are read as a single integer. Other types get 0,
    // because their data may not have that layout.
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        out.emplace_back(e->type, e->type == RUV_EL_LABEL || e->type == RUV_EL_INTERIOR_REFLECT
                                      ? static_cast<RuvIntData *>(ruv_element_data(e))->value
                                      : 0);
    return out;
}

TEST_F(WindowsTest, ReflectanceAndLightsAreRewrittenInTheVisiblePlots)
{
    // Both plots write into the same structure, which is why hiding b changes the count read
    // through a.
    PlotNode *a = NewPlot(0, PLOT_BND), *b = NewPlot(0, PLOT_PC);
    a->nspace = b->nspace = 3;
    write_attributes(a);
    write_attributes(b);
    // Taken while both attribute blocks are present, 14 elements in all, so the final comparison
    // can subtract b's share of 7.
    size_t before = elements(a->plots_struct).size();
    HidePlot(b);
    // The 3 between a's labels must be replaced by 2. If the new element were only added, the list
    // below would read {3, 2}.
    EXPECT_EQ(SetWindowReflectance(0, 2), 1);
    EXPECT_EQ(GetDisplayState(0)->view.reflectance, 2);
    std::vector<int> reflects;
    for (auto [type, value] : elements(a->plots_struct))
        if (type == RUV_EL_INTERIOR_REFLECT)
            reflects.push_back(value);
    // b's attributes went with its hiding.
    EXPECT_EQ(reflects, (std::vector<int>{2}));
    // 5 is out of range and gives 0, while the next test sets 4 and finds it stored.
    EXPECT_EQ(SetWindowReflectance(0, 5), 0);
    LightSource *l = GetLightSource(0, 1);
    // The light goes back unchanged, yet the light state is still written again. The element count
    // shows that the old one was removed first.
    SetWindowLight(0, 1, l);
    free(l);
    // b's seven attribute elements went with its hiding; a keeps one light
    // state, rewritten.
    EXPECT_EQ(elements(a->plots_struct).size(), before - 7);
}

TEST_F(WindowsTest, CopiesBetweenWindowsAreAnnouncedWhenTheFrontEndOwnsThem)
{
    winnew(1);
    // Colour 5 lands in column 6 of the palette, one further on, and row 2 holds the third
    // component, 0.75.
    colordef(0, 5, 0.25f, 0.5f, 0.75f, 0);
    SetWindowReflectance(0, 4);
    Output o = capture([] {
        CopyPalette(0, 1);
        CopyLighting(0, 1);
    });
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(GetDisplayState(1)->view.palette[2][6], 0.75f);
    EXPECT_EQ(GetDisplayState(1)->view.reflectance, 4);
    // Turns the announcements on. It is a setting for the whole process, so it is cleared again
    // before the checks.
    SetWinidGiven(1);
    o = capture([] {
        CopyPalette(0, 1);
        CopyLighting(0, 1);
        CopyAnnotation(0, 1);
    });
    SetWinidGiven(0);
    // Source and target are printed as slots counted from 0.
    EXPECT_EQ(o.out, "Palette: 0 1\nLightsrc: 0 1\nAnnotation: 0 1\n");
}

TEST_F(WindowsTest, BannersLegendsAndAxes)
{
    const AnnotState &a = *GetAnnotationBlock(0);
    // The large negative x asks for the default position, while 0.5 is taken as given. The two
    // coordinates are decided separately.
    float where[2] = {-123456.0f, 0.5f};
    // The last argument says which of the others to apply. Sixty characters are cut to 50, and a
    // height of 0 is stored as it is.
    SetBanner("top", 1, std::string(60, 'b').c_str(), where, 0, 0, 1 | 2 | 4 | 16);
    EXPECT_EQ(a.top.x_default, 1);
    EXPECT_EQ(a.top.y, 0.5f);
    EXPECT_EQ(a.top.y_default, 0);
    EXPECT_EQ(std::string(a.top.text).size(), 50u);
    EXPECT_EQ(a.top.height, 0.0f);
    // Flag 16 alone applies just the height. A negative height brings a warning and the default of
    // 0.025, unlike the 0 accepted above.
    Output o = capture([] { SetBanner("top", 1, nullptr, nullptr, -1, 0, 16); });
    EXPECT_EQ(o.err, "Korvex Warning: Banner height must be greater than 0. Korvex will use the default banner height.\n");
    EXPECT_EQ(a.top.height, 0.025f);
    o = capture([] { EXPECT_EQ(SetBanner("left", 1, "x", nullptr, 0, 0, 3), 0); });
    // The comparison is exact, so the wording must match the engine's message letter for letter.
    EXPECT_EQ(o.err, "Korvex Warning: Banners can ony be called \"top\" or \"bottom\".\n");

    CmdArg all = int_arg(4, 0);
    SetLegendOption(&all);
    // One option switches off all three parts, so their sum is 0. The level of detail stays at 2.
    EXPECT_EQ(a.db + a.plot + a.time, 0);
    EXPECT_EQ(a.verbose, 2);
    CmdArg bad = int_arg(9999, 0);
    o = capture([&] { EXPECT_EQ(SetLegendOption(&bad), 0); });
    EXPECT_EQ(o.err, "Korvex Error: Unknown LEGEND option\n");

    o = capture([] { Show(104); });
    EXPECT_EQ(o.out,
              "Legend Options:\n\n"
              "\taxes  tickloc2d=\tinside\n\n"
              "\taxes  tickpair=\tall\n\n"
              "\taxes  lab=\txy\n\n"
              "\taxes  tickminor=\tcomputed\n\n"
              "\taxes  tickmajor=\tcomputed\n\n"
              "\taxes  tickax2d=\txy\n\n"
              "\taxes  gridax=\tnone\n\n"
              "3D axes options not yet implemented in ShowAxesOpts().\n\n");
    SetAxesLabels("Distance", "Value", "Z Axis", "", "", std::string(100, 'u').c_str());
    EXPECT_STREQ(GetPlotLegendAtts(0, 11)->axes.labels[0], "Distance");
    // The sixth label is cut from 100 characters to 79.
    EXPECT_EQ(std::string(GetPlotLegendAtts(0, 11)->axes.labels[5]).size(), 79u);
    // A label plot is a known type without legend attributes, so it gives null silently. The
    // unknown type 999 gives null with a message.
    EXPECT_EQ(GetPlotLegendAtts(0, PLOT_LABEL), nullptr);
    o = capture([] { EXPECT_EQ(GetPlotLegendAtts(0, 999), nullptr); });
    EXPECT_EQ(o.err, "Korvex Error: (GetPlotLegendAtts) Unknown legend type\n");
    // The same address, not just equal values: a change made for boundary plots also holds for
    // block plots.
    EXPECT_EQ(GetPlotLegendAtts(0, PLOT_BND), GetPlotLegendAtts(0, PLOT_BLOCK));
}

TEST_F(WindowsTest, CopiedAnnotationKeepsTheTargetsLegendTitle)
{
    winnew(1);
    // The reference is taken before the copy and read after it, so the copy must fill this block
    // in place and not replace it.
    AnnotState &target = *GetAnnotationBlock(1);
    // Written straight into the state, as the title to be preserved has to be there before the
    // copy.
    std::snprintf(target.title.name, sizeof target.title.name, "%s", "kept.brek");
    // The triad is switched off through a view call, yet it goes along with the annotation, as the
    // check on slot 1 shows.
    SetViewTriad(0, 0);
    SetBanner("bottom", 1, "from window 1", nullptr, 0, 0, 3);
    CopyAnnotation(0, 1);
    EXPECT_STREQ(target.title.name, "kept.brek");
    EXPECT_STREQ(target.bottom.text, "from window 1");
    EXPECT_EQ(GetViewTriad(1), 0);
    // Copying to slot 1 must not leave that slot active.
    EXPECT_EQ(GetActiveDisplay(), 0);
}

}  // namespace

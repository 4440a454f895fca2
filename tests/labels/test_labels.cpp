// The label routines read back from the elements they emit: texts and
// numbers, positions, which nodes and zones of 3-D blocks get labels, the
// driver's choice of node or zone labels, and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/plots/labels.h"
#include "engine/shell/messages.h"
#include "tests/labels/label_blocks.h"
#include "tests/plots_draw/elements.h"
#include "tests/plots_draw/scene.h"

namespace {

using elements::record;
using lblocks::Label;
using lblocks::labels;

// Starts the scene before each test that records elements; the LabelText tests call plain
// functions and do without it.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override { scene::start(); }
};

// Drops the reference records, so that a whole list of labels can be compared with a list of
// strings.
std::vector<std::string> texts(const std::vector<Label> &ls)
{
    std::vector<std::string> t;
    for (const Label &l : ls)
        t.push_back(l.text);
    return t;
}

// With the ascii switch off, the value is printed as a number. With it on, the value is rounded to
// a character code and held to the printable range 32 to 126: 10 becomes a space and 200 a tilde,
// while 64.96 gives 65, "A", where cutting off the fraction would give 64, "@".
TEST(LabelText, ValuesAndCharacterCodes)
{
    struct Case {
        float value;
        int ascii;
        const char *want;
    } cases[] = {
        {1.5f, 0, "1.5"}, {-2e-7f, 0, "-2e-07"}, {10, 1, " "}, {200, 1, "~"},
        {65, 1, "A"},     {64.96f, 1, "A"},     {32, 1, " "}, {126, 1, "~"},
    };
    for (const Case &c : cases) {
        char out[64];
        format_label_value(c.value, c.ascii, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.value << " ascii " << c.ascii;
    }
}

// Codes the routines do not know, such as 7, must fall back to a default: horizontal 1, the same
// as 239, and vertical 5, the same as 233.
TEST(LabelText, AlignmentCodes)
{
    EXPECT_EQ(label_halign(239), 1);
    EXPECT_EQ(label_halign(236), 2);
    EXPECT_EQ(label_halign(246), 3);
    EXPECT_EQ(label_halign(7), 1);
    EXPECT_EQ(label_valign(247), 1);
    EXPECT_EQ(label_valign(236), 3);
    EXPECT_EQ(label_valign(233), 5);
    EXPECT_EQ(label_valign(7), 5);
}

TEST_F(LabelTest, NumbersCountFromTheOriginAndTheBlocksStart)
{
    // 3 x 2 nodes with origin 1, so the first node is number 1 and the last number 6.
    lblocks::Quad q(3, 2, 0, true, 1);
    LabelOptions o = lblocks::options();
    // The offsets are not added to the position. They travel as the last two floats of each
    // reference record.
    o.xoffset = 0.25f, o.yoffset = -0.5f;
    auto els = record([&] { EXPECT_EQ(label_quad_nodes(&q.mesh, nullptr, 2, 3, 0, 0, &o), 0); });
    // The text attributes, in order, then one set of labels.
    std::vector<int> t = elements::types(els);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t, (std::vector<int>{RUV_EL_ANNOT_STYLE, RUV_EL_ANNOT_ALIGN, RUV_EL_ANNOT_HEIGHT,
                                   RUV_EL_ANNOT_PATH, RUV_EL_TEXT_COLOR, RUV_EL_ANNOT_TEXT_SET}));
    std::vector<Label> ls = labels(els);
    EXPECT_EQ(texts(ls), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Label 4 is node index 4 = 1 + 3 * 1, at (1, 1).
    EXPECT_EQ(ls[4].ref, (std::vector<float>{1, 1, 0.25f, -0.5f}));

    // A block starting at (2, 1) of a 10 x 10 mesh numbers globally.
    q.mesh.start_index[0] = 2, q.mesh.start_index[1] = 1;
    // The number comes from the place in the full mesh: node (0, 0) of the block is 2 + 10 * 1 + 1
    // = 13, and the next row starts 10 later at 23. The coordinates remain those of the block.
    q.mesh.size_index[0] = 10, q.mesh.size_index[1] = 10;
    els = record([&] { label_quad_nodes(&q.mesh, nullptr, 1, 5, 0, 0, &o); });
    EXPECT_EQ(texts(labels(els)), (std::vector<std::string>{"13", "14", "15", "23", "24", "25"}));
    // Rows of the full mesh hold 9 zones, not 10, so zone numbers need a row length of their own.
    els = record([&] { label_quad_zones(&q.mesh, nullptr, 1, 5, 0, 0, &o); });
    ls = labels(els);
    EXPECT_EQ(texts(ls), (std::vector<std::string>{"12", "13"}));   // (2 + 9 * 1) + 1
    EXPECT_EQ(ls[1].ref, (std::vector<float>{1.5f, 0.5f, 0.25f, -0.5f}));
}

TEST_F(LabelTest, VariablesLabelTheirValuesAndNeverReadPastTheirEnd)
{
    // Rectilinear and curvilinear blocks store coordinates differently but must give the same
    // labels.
    for (bool rect : {true, false}) {
        lblocks::Quad q(3, 3, 0, rect);
        DBquadvar *var = q.variable(true);
        LabelOptions o = lblocks::options();
        auto els = record([&] { label_quad_zones(&q.mesh, var, 1, 5, 0, 0, &o); });
        std::vector<Label> ls = labels(els);
        EXPECT_EQ(texts(ls), (std::vector<std::string>{"0.5", "1.5", "2.5", "3.5"}));
        // The last of the 2 x 2 zones spans 1 to 2 on both axes, so its label stands at 1.5, 1.5.
        EXPECT_EQ(ls[3].ref[0], 1.5f);
        EXPECT_EQ(ls[3].ref[1], 1.5f);
        // A variable shorter than the mesh: nodes it lacks go unlabelled.
        var->nels = 2;
        els = record([&] { label_quad_zones(&q.mesh, var, 1, 5, 0, 0, &o); });
        EXPECT_EQ(texts(labels(els)), (std::vector<std::string>{"0.5", "1.5"}));
    }
}

// Checks which nodes and zones of a 3-D block are labelled, how often, and where the labels stand,
// for both coordinate layouts.
TEST_F(LabelTest, ThreeDimensionalBlocksLabelOnlyTheirSurface)
{
    for (bool rect : {true, false}) {
        lblocks::Quad q(4, 4, 4, rect, 1);
        LabelOptions o = lblocks::options();
        o.nlabels = 200;   // no culling in 3-D all the same
        auto els = record([&] { label_quad_nodes(&q.mesh, nullptr, 1, 5, 0, 0, &o); });
        // A culled plot would hold its labels in a user defined element; here they must arrive as
        // plain text sets.
        EXPECT_EQ(elements::count(els, RUV_EL_USER_DEFINED), 0);
        std::vector<Label> ls = labels(els);
        // Of the 4 * 4 * 4 nodes, the inner 2 * 2 * 2 are hidden and get no label.
        ASSERT_EQ(ls.size(), 64u - 8u);
        std::map<std::string, int> seen;
        for (const Label &l : ls) {
            ASSERT_EQ(l.ref.size(), 6u);
            bool surface = false;
            // A node is on the surface if at least one of its coordinates is 0 or 3, the ends of
            // an axis with 4 nodes.
            for (int a = 0; a < 3; ++a)
                surface = surface || l.ref[a] == 0 || l.ref[a] == 3;
            EXPECT_TRUE(surface) << l.text;
            // Number = i + 4 j + 16 k + 1 at (i, j, k).
            EXPECT_EQ(l.text, std::to_string(static_cast<int>(l.ref[0] + 4 * l.ref[1] +
                                                              16 * l.ref[2] + 1)));
            ++seen[l.text];
        }
        // Nodes on edges and corners belong to two or three faces, so labelling face by face
        // without care would repeat them and make the map smaller than the list.
        EXPECT_EQ(seen.size(), ls.size());   // each node once

        els = record([&] { label_quad_zones(&q.mesh, nullptr, 1, 5, 0, 0, &o); });
        ls = labels(els);
        // Zones are labelled per face instead: 6 faces of 3 x 3 zones give 54 labels, and a zone
        // that touches several faces appears on each of them.
        ASSERT_EQ(ls.size(), 6u * 9u);
        seen.clear();
        for (const Label &l : ls)
            ++seen[l.text];
        EXPECT_EQ(seen["1"], 3);       // the corner zone, one label per face
        EXPECT_EQ(seen["2"], 2);       // an edge zone: (1, 0, 0)
        // Zone (1, 1, 1) has index 1 + 3 + 9 = 13, and the origin makes it 14. Looking up a
        // missing key adds it to the map with count 0, which is harmless as the map's size is not
        // used after this.
        EXPECT_EQ(seen["14"], 0);      // the centre zone (1, 1, 1)
        // Zone (0, 0, 0) on the face k = 0 at the face's centre.
        auto it = std::find_if(ls.begin(), ls.end(), [](const Label &l) { return l.text == "1"; });
        // The search stops at the first of the three labels of zone 1, so this also fixes that the
        // k = 0 face comes before the other two. Depth 0 rather than 0.5 shows that the label lies
        // on the face and not at the zone's centre.
        EXPECT_EQ(it->ref[0], 0.5f);
        EXPECT_EQ(it->ref[1], 0.5f);
        EXPECT_EQ(it->ref[2], 0.0f);
    }
}

TEST_F(LabelTest, UcdNodesAreLabelledOncePerZoneAndZonesByTheirNumbers)
{
    // 3 x 3 nodes make 4 zones of 4 corners, hence 16 node labels. The centre node, index 4 and
    // number 5 with origin 1, is a corner of all four zones.
    lblocks::Ucd u(3, 3, false, 1);
    LabelOptions o = lblocks::options();
    auto els = record([&] { label_ucd_nodes(&u.mesh, nullptr, 1, 5, 0, 0, &o); });
    std::vector<Label> ls = labels(els);
    ASSERT_EQ(ls.size(), 16u);
    EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [](const Label &l) { return l.text == "5"; }), 4);
    els = record([&] { label_ucd_zones(&u.mesh, nullptr, 1, 5, 0, 0, &o); });
    ls = labels(els);
    // The zone numbers 100 to 103 from the block are raised by the origin, 1.
    EXPECT_EQ(texts(ls), (std::vector<std::string>{"101", "102", "103", "104"}));
    EXPECT_EQ(ls[3].ref, (std::vector<float>{1.5f, 1.5f, 0, 0}));

    // 3-D: the external faces, for the zones they belong to.
    lblocks::Ucd u3(3, 2, true);
    els = record([&] { label_ucd_zones(&u3.mesh, nullptr, 1, 5, 0, 0, &o); });
    ls = labels(els);
    EXPECT_EQ(texts(ls), (std::vector<std::string>{"100", "101", "100", "101"}));
    EXPECT_EQ(ls[3].ref[2], 1.0f);
    // The node numbers of a region come from its node map.
    std::vector<int> map(u3.mesh.nnodes);
    // The 12 mapped numbers lie far from the node indices, so a label of 1000 can come only from
    // the map.
    for (size_t n = 0; n < map.size(); ++n)
        map[n] = 1000 + static_cast<int>(n);
    u3.mesh.node_data = map.data();
    els = record([&] { label_ucd_nodes(&u3.mesh, nullptr, 1, 5, 0, 0, &o); });
    ls = labels(els);
    ASSERT_EQ(ls.size(), 16u);
    EXPECT_EQ(ls[0].text, "1000");
    u3.mesh.node_data = nullptr;
}

// A chosen node or zone gets the option string in place of its number, and the culling setting has
// no effect on it. The numbers given count from the block's origin.
TEST_F(LabelTest, OneChosenNodeOrZoneGetsTheString)
{
    lblocks::Quad q(3, 3, 0, false, 1);
    LabelOptions o = lblocks::options();
    std::strcpy(o.string, "here");
    o.nlabels = 200;
    o.nnode = 1, o.node[0] = 1;   // the first node
    auto els = record([&] { EXPECT_EQ(label_quad_nodes(&q.mesh, nullptr, 1, 5, 0, 0, &o), 0); });
    EXPECT_EQ(elements::count(els, RUV_EL_USER_DEFINED), 0);
    std::vector<Label> ls = labels(els);
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0].text, "here");
    EXPECT_EQ(ls[0].ref, (std::vector<float>{0, 0, 0, 0}));
    // The zone is given by one number per axis. With origin 1, the pair 2, 2 means the zone at
    // index (1, 1), centred at 1.5, 1.5.
    o.nzone = 2, o.zone[0] = 2, o.zone[1] = 2;   // zone (1, 1)
    els = record([&] { label_quad_zones(&q.mesh, nullptr, 1, 5, 0, 0, &o); });
    EXPECT_EQ(labels(els)[0].ref, (std::vector<float>{1.5f, 1.5f, 0, 0}));
    lblocks::Points p(4);
    // Point meshes here have origin 0, so 3 is the fourth point, at (3, 2 * 3).
    int one = 3;
    els = record([&] { plot_node_label_pm(&p.mesh, nullptr, 1, 5, 0.02f, 0, 3, 0, 0, 0, 1, "pt", &one); });
    EXPECT_EQ(labels(els)[0].ref, (std::vector<float>{3, 6, 0, 0}));
}

// A batch closes at 256 labels or once its texts, null bytes included, reach 1264 bytes, whichever
// comes first.
TEST_F(LabelTest, PointLabelsGoInBatchesOf256)
{
    lblocks::Points p(600);
    auto els = record([&] {
        EXPECT_EQ(plot_node_label_pm(&p.mesh, &p.var, 1, 5, 0.02f, 0, 3, 0, 0, 0, 0, "", nullptr), 0);
    });
    std::vector<int> sizes;
    for (RuvElement *e : els)
        if (e->type == RUV_EL_ANNOT_TEXT_SET)
            sizes.push_back(elements::data<RuvAnnotTextSetData>(e)->count);
    // The values' texts grow to 5 bytes with "2560": the second batch
    // reaches 1264 bytes after 253 labels.
    EXPECT_EQ(sizes, (std::vector<int>{256, 253, 91}));
    // The last point's label shows that nothing is lost or repeated where one batch ends and the
    // next begins.
    EXPECT_EQ(labels(els)[599].text, "5990");
    // Long texts: a batch ends once its texts reach 1264 bytes.
    p.var.ascii_labels = 0;
    for (float &v : p.values)
        v = 123456.7f;   // "123457": 7 bytes a label, 181 labels
    els = record([&] { plot_node_label_pm(&p.mesh, &p.var, 1, 5, 0.02f, 0, 3, 0, 0, 0, 0, "", nullptr); });
    // Five text attributes come first, so element 5 is the first text set.
    EXPECT_EQ(elements::data<RuvAnnotTextSetData>(els[5])->count, 181);
}

// Hands the driver a single quad block whose variable is zone centred while the options ask for
// nodes. The centering must win, and the driver writes its choice back into the options.
TEST_F(LabelTest, TheDriverFollowsTheVariablesCentering)
{
    lblocks::Quad q(3, 3, 0, true);
    DBquadvar *var = q.variable(true);
    DBquadvar *vars[1] = {var};
    // Zero initialisation matters: the fields not set here stay null or 0, so the driver is given
    // one quad mesh and no other kind.
    QMD qmd{};
    qmd.mesh = &q.mesh, qmd.vars = vars, qmd.nvars = 1;
    QMD *qs[1] = {&qmd};
    MWD mwd{};
    mwd.nqmesh = 1, mwd.qmd = qs, mwd.nspace = 2;
    LabelOptions o = lblocks::options();
    o.type_n = 1, o.type_z = 0;   // nodes asked for
    PlotData pd{};
    pd.data = &mwd, pd.atts = &o;
    auto els = record([&] { EXPECT_EQ(PlotLabel(&pd), 0); });
    // Node labels would number 9, so 4 shows that zones were chosen.
    EXPECT_EQ(labels(els).size(), 4u);   // the zones
    EXPECT_EQ(o.type_n, 0);
    EXPECT_EQ(o.type_z, 1);
    // Both switches off: nothing.
    o.type_z = 0;
    els = record([&] { EXPECT_EQ(PlotLabel(&pd), 0); });
    EXPECT_TRUE(els.empty());
}

// Runs each routine with a number out of range or with the wrong count of numbers, and checks the
// exact message and the result -1. The blocks are 3 nodes wide with origin 1, so valid numbers are
// 1 to 3 per axis for nodes and 1 to 2 for zones; the points count from 0.
TEST_F(LabelTest, Messages)
{
    lblocks::Quad r2(3, 3, 0, true, 1), r3(3, 3, 3, true, 1), c2(3, 3, 0, false, 1),
        c3(3, 3, 3, false, 1);
    lblocks::Ucd u2(3, 3, false, 1), u3(3, 3, true, 1);
    lblocks::Ucd bare3(3, 3, true, 1);
    // Without this array the faces of a 3-D block cannot be traced to zones, which has a message
    // of its own.
    bare3.faces.zoneno = nullptr;
    lblocks::Ucd plain2(3, 3, false, 1);
    // Without zone numbers, zones are found by their place in the list, 1 to 4 here.
    plain2.zones.zoneno = nullptr;
    lblocks::Points p(3);
    struct Case {
        std::function<int(LabelOptions &)> run;
        std::vector<int> numbers;
        bool zones;
        const char *message;
    };
    // The returned function keeps a reference to the block, so the blocks are declared before the
    // table and must live until the last case has run.
    auto quad = [](lblocks::Quad &q, bool zones) {
        return [&q, zones](LabelOptions &o) {
            return zones ? label_quad_zones(&q.mesh, nullptr, 1, 5, 0, 0, &o)
                         : label_quad_nodes(&q.mesh, nullptr, 1, 5, 0, 0, &o);
        };
    };
    auto ucd = [](lblocks::Ucd &u, bool zones) {
        return [&u, zones](LabelOptions &o) {
            return zones ? label_ucd_zones(&u.mesh, nullptr, 1, 5, 0, 0, &o)
                         : label_ucd_nodes(&u.mesh, nullptr, 1, 5, 0, 0, &o);
        };
    };
    auto points = [&p](LabelOptions &o) {
        return plot_node_label_pm(&p.mesh, nullptr, 1, 5, 0.02f, 0, 3, 0, 0, 0, o.nnode, "*", o.node);
    };
    // Each row gives the call, the numbers to choose, whether they go to the zone or the node
    // list, and the expected message. A single number selects by running index and, for quads, one
    // number per axis selects by position, so two numbers are wrong for a 3-D quad and three for a
    // 2-D one. Zone 3 of u2 is refused because its zones are numbered 101 to 104.
    const Case cases[] = {
        {points, {3}, false, "(plot_node_label_pm) -- you have specified an illegal node. The range is 0 to 2."},
        {points, {1, 1}, false, "(plot_node_label_pm) -- node to label must be specified with one node number."},
        {quad(c2, false), {0}, false, "(plot_node_label_curv) -- you have specified an illegal node. The valid range is from 1 to 9."},
        {quad(c3, false), {1, 4, 1}, false, "(plot_node_label_curv) -- you have specified an illegal node. The valid range is from 1 to 3"},
        {quad(c3, false), {1, 1}, false, "(plot_node_label_curv) -- node to label must be specified with one node or three coordinates."},
        {quad(c2, false), {1, 1, 1}, false, "(plot_node_label_curv) -- node to label must be specified with one node or two coordinates."},
        {quad(c2, true), {5}, true, "(plot_zone_label_curv) -- you have specified an illegal zone. The valid range is from 1 to 4."},
        {quad(c3, true), {3, 1, 1}, true, "(plot_zone_label_curv) -- you have specified an illegal zone. The valid range for the x component is from 1 to 2."},
        {quad(c2, true), {1, 0}, true, "(plot_zone_label_curv) -- you have specified an illegal zone. The valid range for the y component is from 1 to 2."},
        {quad(c3, true), {1, 1, 9}, true, "(plot_zone_label_curv) -- you have specified an illegal zone. The valid range for the z component is from 1 to 2."},
        {quad(c3, true), {1, 1}, true, "(plot_zone_label_curv) -- zone to label must be specified with one zone or three coordinates."},
        {quad(c2, true), {1, 1, 1}, true, "(plot_zone_label_curv) -- zone to label must be specified with one zone or two coordinates."},
        {quad(r3, false), {28}, false, "(plot_node_label_rect) -- you have specified an illegal node. The valid range is from 1 to 27."},
        {quad(r2, false), {4, 1}, false, "(plot_node_label_rect) -- you have specified an illegal node. The valid range for the x component is from 1 to 3."},
        {quad(r3, false), {1, 0, 1}, false, "(plot_node_label_rect) -- you have specified an illegal node. The valid range for the y component is from 1 to 3."},
        {quad(r3, false), {1, 1, 4}, false, "(plot_node_label_rect) -- you have specified an illegal node. The valid range for the z component is from 1 to 3."},
        {quad(r3, false), {1, 1}, false, "(plot_node_label_rect) -- node to label must be specified with one node or three coordinates."},
        {quad(r2, false), {1, 1, 1}, false, "(plot_node_label_rect) -- node to label must be specified with one node or two coordinates."},
        {quad(r3, true), {0}, true, "(plot_zone_label_rect) -- you have specified an illegal zone. The valid range is from 1 to 8."},
        {quad(r2, true), {3, 1}, true, "(plot_zone_label_rect) -- you have specified an illegal zone. The valid range for the x component is from 1 to 2."},
        {quad(r3, true), {1, 3, 1}, true, "(plot_zone_label_rect) -- you have specified an illegal zone. The valid range for the y component is from 1 to 2."},
        {quad(r3, true), {1, 1, 0}, true, "(plot_zone_label_rect) -- you have specified an illegal zone. The valid range for the z component is from 1 to 2."},
        {quad(r3, true), {1, 1}, true, "(plot_zone_label_rect) -- zone to label must be specified with one zone or three coordinates."},
        {quad(r2, true), {1, 1, 1}, true, "(plot_zone_label_rect) -- zone to label must be specified with one zone or two coordinates."},
        {ucd(u2, false), {10}, false, "(plot_node_label_ucd) -- you have specified an illegal node. The valid range is from 1 to 9."},
        {ucd(u2, false), {1, 2}, false, "(plot_node_label_ucd) -- node to label must be specified with one node."},
        {ucd(bare3, true), {1}, true, "(plot_zone_label_ucd) -- you have a 3D mesh, but no array which maps faces to zones, so Korvex can't label the zones."},
        {ucd(u2, true), {0}, true, "(plot_zone_label_ucd) -- you have specified an illegal zone.\nThe lowest numbered zone is 1."},
        {ucd(u2, true), {3}, true, "(plot_zone_label_ucd) -- you have specified a zone which either doesn't exist, or which is internal to the dataset.  In the future, Korvex will label zones internal to the dataset, but for now, this is prohibited."},
        {ucd(plain2, true), {5}, true, "(plot_zone_label_ucd) -- you have specified an illegal zone."},
        {ucd(u2, true), {1, 1}, true, "(plot_zone_label_ucd) -- zone to label must be specified with one zone number."},
    };
    for (const Case &c : cases) {
        // Fresh options for each case keep the numbers chosen by one case out of the next.
        LabelOptions o = lblocks::options();
        int *list = c.zones ? o.zone : o.node;
        // A reference, so that setting the count changes the options the routine will read.
        int &count = c.zones ? o.nzone : o.nnode;
        count = static_cast<int>(c.numbers.size());
        for (size_t k = 0; k < c.numbers.size(); ++k)
            list[k] = c.numbers[k];
        ::testing::internal::CaptureStderr();
        int result = 0;
        // The routine's result is carried out through a captured variable, as record returns the
        // elements.
        record([&] { result = c.run(o); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("Korvex Error: ") + c.message + "\n");
        EXPECT_EQ(result, -1) << c.message;
    }
    // The zone number array finds zone 101 (the second) and the plain list
    // its fourth zone.
    LabelOptions o = lblocks::options();
    // 102 less the origin 1 is 101, the number of the zone at (1, 0), centred at 1.5, 0.5.
    o.nzone = 1, o.zone[0] = 102;
    auto els = record([&] { EXPECT_EQ(label_ucd_zones(&u2.mesh, nullptr, 1, 5, 0, 0, &o), 0); });
    EXPECT_EQ(labels(els)[0].ref, (std::vector<float>{1.5f, 0.5f, 0, 0}));
    // The count is still 1. Without zone numbers, 4 less the origin is index 3, the zone at (1,
    // 1).
    o.zone[0] = 4;
    els = record([&] { EXPECT_EQ(label_ucd_zones(&plain2.mesh, nullptr, 1, 5, 0, 0, &o), 0); });
    EXPECT_EQ(labels(els)[0].ref, (std::vector<float>{1.5f, 1.5f, 0, 0}));
}

}  // namespace

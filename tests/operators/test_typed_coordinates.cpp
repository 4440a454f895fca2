// Coordinates typed into the mesh operators of defined variables are used as
// typed: a slice whose plane is no float (four million and 1.3 is four
// million and 1.25 as a float) is made where it was typed, at every
// placement and scale, and gives what the same slice gives at 0.  The
// definitions print their numbers so that they read back as typed, as do
// a plot's reflect planes; definitions stored in the file are replayed as
// typed too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "tests/engine/engine_test_util.h"

namespace typed_coordinates {

struct Placement {
    const char *name;
    double offset, scale;
};
inline void PrintTo(const Placement &p, std::ostream *os) { *os << p.name; }

const Placement UNIT = {"unit", 0, 1};

// A world coordinate of unit coordinate u, written to read back as the
// same double.
std::string world(const Placement &p, double u)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", p.offset + p.scale * u);
    return text;
}

// Nodes at unit coordinates 0..4, 0..3, 0..2: "r" rectilinear, "c"
// curvilinear and sheared in x by y/4 (multiples of 1/4: floats at 4e6 and
// at 2^-30 alike).  d_r and d_c are x + 2y + 3z in unit coordinates, the
// same at every placement.  The file stores two definitions typed at the
// placement.
constexpr int NX = 5, NY = 4, NZ = 3;

std::string stored_definitions(const Placement &p)
{
    return "fa scalar aslice(d_r, " + world(p, 1.3) + "," + world(p, 1.7) + "," + world(p, 1.1) +
           ", 1,0.5,0.25, 0,0,1);fo scalar oslice(d_c, yy=" + world(p, 1.7) + ");";
}

void write_blocks(const std::string &path, const Placement &p)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "typed coordinates", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> ax[3], x, y, z, dr, dc;
    const int n[3] = {NX, NY, NZ};
    for (int a = 0; a < 3; a++)
        for (int i = 0; i < n[a]; i++)
            ax[a].push_back(static_cast<float>(p.offset + p.scale * i));
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                const double ux = i + j / 4.0;
                x.push_back(static_cast<float>(p.offset + p.scale * ux));
                y.push_back(ax[1][j]);
                z.push_back(ax[2][k]);
                dr.push_back(static_cast<float>(i + 2 * j + 3 * k));
                dc.push_back(static_cast<float>(ux + 2 * j + 3 * k));
            }
    int dims[3] = {NX, NY, NZ};
    const void *rect[3] = {ax[0].data(), ax[1].data(), ax[2].data()}, *curv[3] = {x.data(), y.data(), z.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "r", nullptr, rect, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "d_r", "r", dr.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadmesh(f, "c", nullptr, curv, dims, 3, DB_FLOAT, DB_NONCOLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "d_c", "c", dc.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    const std::string text = stored_definitions(p);
    int len = static_cast<int>(text.size());
    ASSERT_EQ(DBWrite(f, "_korvex_defvars", text.data(), &len, 1, DB_CHAR), 0);
    DBClose(f);
}

// The operators, with their planes at unit coordinates that are no floats
// at four million.  want_min and want_max: the field's extremes on the
// plane, where they are read off it simply (an axis plane), else NAN.
struct Row {
    const char *name;
    std::string (*expression)(const Placement &);
    double want_min, want_max;
};

std::string origin(const Placement &p)
{
    return world(p, 1.3) + "," + world(p, 1.7) + "," + world(p, 1.1);
}

const Row ROWS[] = {
    {"ax", [](const Placement &p) { return "aslice(d_r, " + origin(p) + ", 1,0,0, 0,0,1)"; }, 1.3, 13.3},
    {"as", [](const Placement &p) { return "aslice(d_c, " + origin(p) + ", 1,0.5,0.25, 0,0,1, 2)"; }, NAN, NAN},
    {"a3", [](const Placement &p) { return "aslice(d_r, " + origin(p) + ", 0.3,0.2,1, 3)"; }, NAN, NAN},
    {"ox", [](const Placement &p) { return "oslice(d_r, xx=" + world(p, 1.3) + ")"; }, 1.3, 13.3},
    {"oy", [](const Placement &p) { return "oslice(d_c, yy=" + world(p, 1.7) + ")"; }, 3.825, 13.825},
    {"oz", [](const Placement &p) { return "oslice(d_r, zz=" + world(p, 1.1) + ")"; }, 3.3, 13.3},
    {"op", [](const Placement &) { return std::string("oslice(d_r, pz=55.5)"); }, 3.33, 13.33},
};

struct Extremes {
    double min = 0, max = 0;
};

struct Results {
    std::map<std::string, Extremes> extremes;
    kvxtest::RunResult run;
};

std::string script(const Placement &p)
{
    std::string s = "open blocks.brek\n";
    for (const Row &r : ROWS)
        s += std::string("defvar ") + r.name + " " + r.expression(p) + "\nminmax " + r.name + "\ndefvar " + r.name +
             "\n";
    for (const char *stored : {"fa", "fo"})
        s += std::string("minmax ") + stored + "\ndefvar " + stored + "\n";
    s += "pc var=d_r pop=reflectp(x=" + world(p, 1.3) + ", z=" + world(p, 1.1) + ")\nshow pc\n";
    return s;
}

Results run_at(const Placement &p)
{
    Results res;
    kvxtest::TempDir dir;
    write_blocks(dir.file("blocks.brek"), p);
    res.run = kvxtest::run_headless(dir.path(), script(p));
    for (const char *name : {"ax", "as", "a3", "ox", "oy", "oz", "op", "fa", "fo"}) {
        const std::string head = std::string(name) + " -- Min = ";
        const size_t at = res.run.out.find(head);
        Extremes e;
        if (at != std::string::npos &&
            std::sscanf(res.run.out.c_str() + at + head.size(), "%lg (node %*d)   Max = %lg", &e.min, &e.max) == 2)
            res.extremes[name] = e;
    }
    return res;
}

// The numbers a definition's printed form gives after its variable.
std::vector<double> printed_numbers(const std::string &out, const std::string &name)
{
    // "defvar NAME" prints the tree; the next prompt ends it.
    const std::string head = " readvar(" + name + ")";
    size_t at = out.find(head);
    std::vector<double> v;
    if (at == std::string::npos)
        return v;
    at += head.size();
    // The parameters follow to the closing parenthesis.
    const std::string part = out.substr(at, out.find(')', at) - at);
    static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    for (std::sregex_iterator it(part.begin(), part.end(), number), end; it != end; ++it)
        v.push_back(std::strtod(it->str().c_str(), nullptr));
    return v;
}

class TypedCoordinates : public ::testing::TestWithParam<Placement> {
protected:
    static const Results &at_unit()
    {
        static const Results unit = run_at(UNIT);
        return unit;
    }
};

TEST_P(TypedCoordinates, SlicesAreMadeWhereTheyWereTypedAndPrintAsTyped)
{
    const Placement p = GetParam();
    const Results &ref = at_unit();
    const Results got = run_at(p);
    EXPECT_EQ(got.run.status, 0);
    EXPECT_EQ(got.run.err, "");
    for (const char *name : {"ax", "as", "a3", "ox", "oy", "oz", "op", "fa", "fo"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ref.extremes.count(name), 1u) << ref.run.out << ref.run.err;
        ASSERT_EQ(got.extremes.count(name), 1u) << got.run.out << got.run.err;
        // minmax writes six digits; a plane moved to the float next to it
        // (a twentieth of a zone at four million) moves the values by more
        // than a hundred times that.
        EXPECT_NEAR(got.extremes.at(name).min, ref.extremes.at(name).min, 2e-4);
        EXPECT_NEAR(got.extremes.at(name).max, ref.extremes.at(name).max, 2e-4);
    }
    for (const Row &r : ROWS) {
        SCOPED_TRACE(r.name);
        if (!std::isnan(r.want_min)) {
            EXPECT_NEAR(got.extremes.at(r.name).min, r.want_min, 2e-4);
            EXPECT_NEAR(got.extremes.at(r.name).max, r.want_max, 2e-4);
        }
    }
    // The printed definitions give back the numbers typed.
    const std::vector<double> at = {std::strtod(world(p, 1.3).c_str(), nullptr),
                                    std::strtod(world(p, 1.7).c_str(), nullptr),
                                    std::strtod(world(p, 1.1).c_str(), nullptr)};
    struct Printed {
        const char *name, *var;
        std::vector<double> want;
    };
    const Printed printed[] = {
        {"ax", "d_r", {at[0], at[1], at[2], 1, 0, 0, 0, 0, 1}},
        {"as", "d_c", {at[0], at[1], at[2], 1, 0.5, 0.25, 0, 0, 1}},
        {"ox", "d_r", {at[0]}},
        {"oy", "d_c", {at[1]}},
        {"oz", "d_r", {at[2]}},
        {"op", "d_r", {55.5}},
        {"fa", "d_r", {at[0], at[1], at[2], 1, 0.5, 0.25, 0, 0, 1}},
        {"fo", "d_c", {at[1]}},
    };
    // Each definition is printed right after its minmax line.
    for (const Printed &d : printed) {
        SCOPED_TRACE(d.name);
        const size_t from = got.run.out.find(std::string(d.name) + " -- Min = ");
        ASSERT_NE(from, std::string::npos);
        EXPECT_EQ(printed_numbers(got.run.out.substr(from), d.var), d.want) << got.run.out.substr(from, 300);
    }
    // The reflect planes of a plot, shown as typed.
    for (const auto &plane : {std::make_pair('x', at[0]), std::make_pair('z', at[2])}) {
        const std::string head = std::string("\t\t\t") + plane.first + " = ";
        const size_t pos = got.run.out.find(head);
        ASSERT_NE(pos, std::string::npos) << got.run.out;
        EXPECT_EQ(std::strtod(got.run.out.c_str() + pos + head.size(), nullptr), plane.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, TypedCoordinates,
                         ::testing::Values(Placement{"far", 4e6, 1}, Placement{"far_minus", -4e6, 1},
                                           Placement{"small3", 0, 1e-3}, Placement{"small6", 0, 1e-6},
                                           Placement{"small20", 0, std::ldexp(1.0, -20)},
                                           Placement{"small30", 0, std::ldexp(1.0, -30)}),
                         [](const ::testing::TestParamInfo<Placement> &i) { return std::string(i.param.name); });

// The typed numbers of a leaf go with it: into a copy, into its printed
// form and its label, and are freed with it.
TEST(TypedLeaves, KeepTheirNumbersThroughCopiesPrintsAndLabels)
{
    expr_pools_reset();
    const double origin[10] = {4000001.3, -4000000.875, 1.2107193470001221e-09, 1, 0, 0, 0, 0, 1, 2};
    const int leaf = exptree_typed_leaf(LEAF_FLOATS, origin, 10);
    const double z = 4000001.3;
    const int coord = exptree_typed_leaf(LEAF_ZZ, &z, 1);
    ASSERT_LT(leaf, 0);
    ASSERT_LT(coord, 0);
    // The leaf keeps the layout of a float leaf.
    const ExpLeaf *l = exptree_leaf(leaf);
    EXPECT_EQ(l->type, EXPR_LEAF_FLOAT);
    EXPECT_EQ(l->len, 10);
    EXPECT_EQ(l->nbytes, 40);
    EXPECT_EQ(leaf_floats(l)[0], 4000001.25f);
    EXPECT_EQ(leaf_double(l, 0), 4000001.3);
    EXPECT_EQ(leaf_double(l, 2), 1.2107193470001221e-09);
    // One number is held in place, as a float leaf holds it.
    EXPECT_EQ(exptree_leaf(coord)->owned, 0);
    EXPECT_EQ(exptree_leaf(coord)->value.f, 4000001.25f);
    const int var = exptree_new_node(EXP_VAR, exptree_string_leaf(LEAF_NAME, "v"), 0);
    const int slice = exptree_new_node(EXP_ASLICE, exptree_node_leaf(LEAF_TREE, var), leaf);
    const int oslice = exptree_new_node(EXP_OSLICE, exptree_node_leaf(LEAF_TREE, var), coord);
    ExpNode *copy = exptree_dup(exptree_node(slice));
    ExpNode *ocopy = exptree_dup(exptree_node(oslice));
    expr_pools_reset();
    ASSERT_NE(copy->leaves[1]->typed, nullptr);
    EXPECT_EQ(leaf_double(copy->leaves[1], 1), -4000000.875);
    EXPECT_EQ(exptree_source(copy),
              " aslice( readvar(v), 4000001.300000 -4000000.875000 1.2107193470001221e-09 1.000000 0.000000 0.000000 "
              "0.000000 0.000000 1.000000)");
    char *label = exptree_leaf_string(copy->leaves[1]);
    EXPECT_STREQ(label, " 4000001.3 -4000000.875 1.2107193470001221e-09 1 0 0 0 0 1");
    std::free(label);
    EXPECT_EQ(exptree_source(ocopy), " oslice( readvar(v),zz=4000001.300000)");
    char *described = exptree_describe(ocopy, "unknown", 1);
    EXPECT_STREQ(described, "v, zz=4000001.3");
    std::free(described);
    exptree_free(copy);
    exptree_free(ocopy);
}

}  // namespace typed_coordinates

// Slices under a material selection, through korvexx: an arbitrary slice,
// flat and kept in space, carries each polygon's material from the zone it
// was cut from, so that a window's selection acts on it as on the
// orthogonal slice of the same plane; selecting every material changes
// neither its picture nor its picks.  A rectilinear and an unstructured
// block of the same hexahedra, each alone in its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ppm_pixels.h"

namespace slice_materials {

constexpr int N = 5;   // nodes along each axis, at 0 .. 4

// Zone (i, j, k): value i + 10 j + 100 k; material by its column i: 1, a
// mix of 1 and 2, 2, 3.
struct Zones {
    std::vector<float> zv, nv;
    std::vector<int> matlist, mix_next, mix_mat, mix_zone;
    std::vector<float> mix_vf;
    Zones()
    {
        for (int k = 0; k < N; k++)
            for (int j = 0; j < N; j++)
                for (int i = 0; i < N; i++) nv.push_back(static_cast<float>(i + j + k));
        int zone = 0;
        for (int k = 0; k + 1 < N; k++)
            for (int j = 0; j + 1 < N; j++)
                for (int i = 0; i + 1 < N; i++, zone++) {
                    zv.push_back(static_cast<float>(i + 10 * j + 100 * k));
                    if (i != 1) {
                        matlist.push_back(i == 0 ? 1 : i);
                        continue;
                    }
                    const int first = static_cast<int>(mix_mat.size());
                    matlist.push_back(-first - 1);
                    mix_mat.insert(mix_mat.end(), {1, 2});
                    mix_vf.insert(mix_vf.end(), {0.5f, 0.5f});
                    mix_next.insert(mix_next.end(), {first + 2, 0});
                    mix_zone.insert(mix_zone.end(), {zone, zone});
                }
    }
    void put_material(DBfile *f, const int *zdims, int ndims)
    {
        int matnos[3] = {1, 2, 3};
        ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 3, matnos, matlist.data(), zdims, ndims, mix_next.data(),
                                mix_mat.data(), mix_zone.data(), mix_vf.data(), static_cast<int>(mix_vf.size()),
                                DB_FLOAT, nullptr),
                  0);
    }
};

void write_rect(const std::string &path)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "rect", DB_HXF);
    ASSERT_NE(f, nullptr);
    Zones z;
    std::vector<float> axis;
    for (int i = 0; i < N; i++) axis.push_back(static_cast<float>(i));
    const int dims[3] = {N, N, N}, zdims[3] = {N - 1, N - 1, N - 1};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", z.zv.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", z.nv.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    z.put_material(f, zdims, 3);
    ASSERT_EQ(DBClose(f), 0);
}

void write_ucd(const std::string &path)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "ucd", DB_HXF);
    ASSERT_NE(f, nullptr);
    Zones z;
    std::vector<float> x, y, zc;
    for (int k = 0; k < N; k++)
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++) x.push_back(i), y.push_back(j), zc.push_back(k);
    auto n = [](int i, int j, int k) { return i + N * (j + N * k); };
    std::vector<int> nodes;
    for (int k = 0; k + 1 < N; k++)
        for (int j = 0; j + 1 < N; j++)
            for (int i = 0; i + 1 < N; i++)
                nodes.insert(nodes.end(), {n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                                           n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1),
                                           n(i, j + 1, k + 1)});
    const int nzones = static_cast<int>(z.zv.size()), nnodes = N * N * N;
    int shapetype[1] = {DB_ZONETYPE_HEX}, shapesize[1] = {8}, shapecnt[1] = {nzones};
    ASSERT_EQ(DBPutZonelist2(f, "zl", nzones, 3, nodes.data(), static_cast<int>(nodes.size()), 0, 0, 0, shapetype,
                             shapesize, shapecnt, 1, nullptr),
              0);
    const void *coords[3] = {x.data(), y.data(), zc.data()};
    ASSERT_EQ(DBPutUcdmesh(f, "mesh", 3, nullptr, coords, nnodes, nzones, "zl", nullptr, DB_FLOAT, nullptr), 0);
    ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", z.zv.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBPutUcdvar1(f, "nv", "mesh", z.nv.data(), nnodes, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    const int zdims[1] = {nzones};
    z.put_material(f, zdims, 1);
    ASSERT_EQ(DBClose(f), 0);
}

// What one selection made of the slices of one file: the pictures and the
// pick reports (without their letters).
struct Made {
    ppm::Picture flat, oslice, kept;
    std::vector<std::string> picks;
};

const char *const SELECTIONS[] = {"all", "1", "2 3", "1 2 3"};

// The plane z = 2.5 as an arbitrary slice (flat: x and y as they are, from
// the plane's origin at (2, 2, 2.5)) and as an orthogonal slice; the kept
// slice leans through the block.  Picks on the flat slice at points of
// each material's column.  One run draws them under each selection in
// turn; the error output is the run's.
std::vector<Made> slices(const kvxtest::TempDir &dir, const std::string &var, std::string *err)
{
    std::string s = "open grid.brek\nsavewin xres=256 yres=256\n"
                    "defvar af aslice(" + var + ", 2,2,2.5, 0,0,1, 0,1,0)\n"
                    "defvar oz oslice(" + var + ", zz=2.5)\n"
                    "defvar ak aslice(" + var + ", 2,2,2, 0.3,0.2,1, 3)\n";
    auto save = [&](const std::string &name) { s += "savewin filename=" + name + " type=ppm\nsavewin\n"; };
    for (int k = 0; k < 4; k++) {
        const std::string n = std::to_string(k);
        s += std::string("materials ") + SELECTIONS[k] + "\n";
        s += "newplot\nreset view\npc var=af\nplot pc\n";
        save("flat" + n);
        s += "pick var=af\n";
        for (const char *at : {"-1.5 0.5", "-0.5 -1.25", "0.5 1.5", "1.5 -0.25", "2.5 0.5"})
            s += std::string("pickpt 1 ") + at + "\n";
        s += "newplot\nreset view\npc var=oz\nplot pc\n";
        save("oslice" + n);
        s += "newplot\nreset view\npc var=ak\nplot pc\nrotx -30\nroty 35\n";
        save("kept" + n);
    }
    const kvxtest::RunResult r = kvxtest::run_headless(dir.path(), s);
    *err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Made> made(4);
    for (int k = 0; k < 4; k++) {
        const std::string n = std::to_string(k);
        made[k].flat = ppm::read(dir.file("flat" + n + ".ppm"));
        made[k].oslice = ppm::read(dir.file("oslice" + n + ".ppm"));
        made[k].kept = ppm::read(dir.file("kept" + n + ".ppm"));
    }
    static const std::regex pick(R"(\b[A-Z]+: ([^\n]*\n(zone = [^\n]*\n)?))");
    int at = 0;
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), pick), end; i != end; ++i, ++at)
        if (at / 5 < 4)
            made[at / 5].picks.push_back((*i)[1].str());
    return made;
}

// The plots' own pixels: coloured ones (axes, labels and the selection's
// line in the annotation are black or grey).
bool coloured(const unsigned char *c)
{
    const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    return hi - lo > 60;
}

long coloured_pixels(const ppm::Picture &p)
{
    long n = 0;
    for (size_t k = 0; k + 2 < p.rgb.size(); k += 3) n += coloured(&p.rgb[k]);
    return n;
}

// Pixels where either picture is coloured and the two differ.
long coloured_differing(const ppm::Picture &a, const ppm::Picture &b)
{
    if (!a.ok() || a.rgb.size() != b.rgb.size()) return -1;
    long n = 0;
    for (size_t k = 0; k + 2 < a.rgb.size(); k += 3)
        n += (coloured(&a.rgb[k]) || coloured(&b.rgb[k])) &&
             (a.rgb[k] != b.rgb[k] || a.rgb[k + 1] != b.rgb[k + 1] || a.rgb[k + 2] != b.rgb[k + 2]);
    return n;
}

struct Case {
    const char *name;
    void (*write)(const std::string &);
    const char *var;
};

class SliceMaterials : public ::testing::TestWithParam<Case> {};

TEST_P(SliceMaterials, ASelectionActsOnSlicesAsOnTheBlock)
{
    const Case &c = GetParam();
    kvxtest::TempDir dir;
    c.write(dir.file("grid.brek"));
    std::string err;
    const std::vector<Made> made = slices(dir, c.var, &err);
    EXPECT_EQ(err, "");
    const Made &all = made[0];
    ASSERT_EQ(all.picks.size(), 5u);
    for (int k = 1; k < 4; k++) {
        const std::string materials = SELECTIONS[k];
        SCOPED_TRACE("materials " + materials);
        const Made &m = made[k];
        for (const ppm::Picture *p : {&m.flat, &m.oslice, &m.kept}) {
            ASSERT_TRUE(p->ok());
            EXPECT_GT(coloured_pixels(*p), 200);
        }
        // The flat slice shows what the orthogonal slice of its plane shows.
        const long flat = coloured_pixels(m.flat), orth = coloured_pixels(m.oslice);
        EXPECT_LE(std::labs(flat - orth), std::max(orth / 100, 2L)) << flat << " and " << orth;
        // Picks show the data as they are, whatever is selected.
        EXPECT_EQ(m.picks, all.picks);
        if (materials == "1 2 3") {
            EXPECT_EQ(coloured_differing(m.flat, all.flat), 0);
            EXPECT_EQ(coloured_differing(m.oslice, all.oslice), 0);
            EXPECT_EQ(coloured_differing(m.kept, all.kept), 0);
        } else {
            // Zones of the materials left out are not drawn as they were.
            EXPECT_GT(coloured_differing(m.flat, all.flat), 200);
            EXPECT_GT(coloured_differing(m.kept, all.kept), 200);
        }
    }
}

const Case CASES[] = {
    {"rectilinear_zonal", write_rect, "zv"},
    {"rectilinear_nodal", write_rect, "nv"},
    {"unstructured_zonal", write_ucd, "zv"},
    {"unstructured_nodal", write_ucd, "nv"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, SliceMaterials, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace slice_materials

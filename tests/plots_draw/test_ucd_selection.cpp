// A 2-D pseudocolour plot with a material selected: a grid of zones
// stored as a rectilinear block, as an unstructured block of quads, and as
// an unstructured block of quads and triangles (zones of both materials
// cut in two) gives one picture, legend included.  The values vary along
// x alone, and the selected material fills whole columns of zones, so that
// every drawn zone shades alike whichever diagonal the renderer cuts it
// along, and a node's kept zones agree however often a cut zone counts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ppm_pixels.h"

namespace ucd_selection {

// 3 x 2 zones on nodes x = 0..3, y = 0..2.
constexpr int NX = 4, NY = 3, ZX = NX - 1, ZY = NY - 1;
// The material of zone (i, j): 1 or 2.
constexpr int MATERIAL[ZY][ZX] = {{1, 2, 1}, {1, 2, 1}};
// The zones stored as two triangles in the mixed block, of both materials.
constexpr bool CUT[ZY][ZX] = {{false, true, false}, {true, true, false}};

float zone_value(int i, int) { return 14.0f - 2.0f * static_cast<float>(i); }
float node_value(int i) { return 1.0f + static_cast<float>(i * i); }

enum class Storage { RECT, QUADS, MIXED };

void write_grid(const std::string &path, Storage storage) {
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "material selection", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> nv, zv;
    std::vector<int> matlist;
    const int matnos[2] = {1, 2};
    if (storage == Storage::RECT) {
        float x[NX], y[NY];
        for (int i = 0; i < NX; ++i) x[i] = static_cast<float>(i);
        for (int j = 0; j < NY; ++j) y[j] = static_cast<float>(j);
        const void *coords[2] = {x, y};
        const int dims[2] = {NX, NY}, zdims[2] = {ZX, ZY};
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i) nv.push_back(node_value(i));
        for (int j = 0; j < ZY; ++j)
            for (int i = 0; i < ZX; ++i) zv.push_back(zone_value(i, j)), matlist.push_back(MATERIAL[j][i]);
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
        ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 2, matnos, matlist.data(), zdims, 2, nullptr, nullptr, nullptr,
                                nullptr, 0, DB_FLOAT, nullptr),
                  0);
        DBClose(f);
        return;
    }
    std::vector<float> x, y;
    for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i)
            x.push_back(static_cast<float>(i)), y.push_back(static_cast<float>(j)), nv.push_back(node_value(i));
    // Quads first, then the triangles of the cut zones, counter-clockwise.
    std::vector<int> quads, triangles;
    std::vector<float> tri_values;
    std::vector<int> tri_mats;
    for (int j = 0; j < ZY; ++j)
        for (int i = 0; i < ZX; ++i) {
            const int a = i + NX * j, b = a + 1, c = b + NX, d = a + NX;
            if (storage == Storage::MIXED && CUT[j][i]) {
                for (int n : {a, b, c, a, c, d}) triangles.push_back(n);
                for (int t = 0; t < 2; ++t) tri_values.push_back(zone_value(i, j)), tri_mats.push_back(MATERIAL[j][i]);
            } else {
                for (int n : {a, b, c, d}) quads.push_back(n);
                zv.push_back(zone_value(i, j)), matlist.push_back(MATERIAL[j][i]);
            }
        }
    const int nquads = static_cast<int>(quads.size() / 4), ntris = static_cast<int>(triangles.size() / 3);
    std::vector<int> nodelist = quads;
    nodelist.insert(nodelist.end(), triangles.begin(), triangles.end());
    zv.insert(zv.end(), tri_values.begin(), tri_values.end());
    matlist.insert(matlist.end(), tri_mats.begin(), tri_mats.end());
    const int nzones = nquads + ntris;
    std::vector<int> types, sizes, counts;
    if (nquads > 0) types.push_back(DB_ZONETYPE_QUAD), sizes.push_back(4), counts.push_back(nquads);
    if (ntris > 0) types.push_back(DB_ZONETYPE_TRIANGLE), sizes.push_back(3), counts.push_back(ntris);
    ASSERT_EQ(DBPutZonelist2(f, "zl", nzones, 2, nodelist.data(), static_cast<int>(nodelist.size()), 0, 0, 0,
                             types.data(), sizes.data(), counts.data(), static_cast<int>(types.size()), nullptr),
              0);
    const void *coords[2] = {x.data(), y.data()};
    ASSERT_EQ(DBPutUcdmesh(f, "mesh", 2, nullptr, coords, NX * NY, nzones, "zl", nullptr, DB_FLOAT, nullptr), 0);
    ASSERT_EQ(DBPutUcdvar1(f, "nv", "mesh", nv.data(), NX * NY, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", zv.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    const int mdims[1] = {nzones};
    ASSERT_EQ(DBPutMaterial(f, "mat", "mesh", 2, matnos, matlist.data(), mdims, 1, nullptr, nullptr, nullptr,
                            nullptr, 0, DB_FLOAT, nullptr),
              0);
    DBClose(f);
}

// The picture of the plot of dir/name/grid.brek, written into
// dir/name/pic.ppm.
void picture(const kvxtest::TempDir &dir, const std::string &name, const char *plot, const char *materials) {
    const std::string where = dir.file(name);
    kvxtest::RunOptions o = kvxtest::headless_options(where);
    o.input = std::string("open grid.brek\n") + materials + "pc " + plot +
              "\nplot pc\nsavewin filename=pic type=ppm\nsavewin\n";
    const kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.err, "") << name;
}

// The part of a picture above the rows of the date (its last 64 rows).
ppm::Region above_date(const ppm::Picture &p) { return {0, 0, p.width, p.height > 64 ? p.height - 64 : 0}; }

// The legend, left of the plot.
const ppm::Region kLegend = {0, 0, 250, 400};

struct Case {
    const char *name;
    const char *plot;   // the pc command's options
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class UcdSelection : public ::testing::TestWithParam<Case> {};

// Above the date rows: the same legend, the same pixels drawn, and the
// same colours within a step of the last colour bit (1% fuzz: the renderer
// cuts quads and polygons into triangles along different diagonals, which
// rounds some shaded pixels the other way).  The grid's pictures are made
// by engines running side by side.
TEST_P(UcdSelection, TheUnstructuredPictureIsTheRectilinearOne) {
    kvxtest::TempDir dir;
    const Case &c = GetParam();
    const char *selected = "materials 1\n";
    struct Made {
        const char *name;
        Storage storage;
        const char *materials;
    };
    const Made made[] = {{"rect", Storage::RECT, selected}, {"whole", Storage::RECT, ""},
                         {"quads", Storage::QUADS, selected}, {"mixed", Storage::MIXED, selected}};
    for (const Made &m : made) {
        dir.write(std::string(m.name) + "/grid.brek", "");
        write_grid(dir.file(std::string(m.name) + "/grid.brek"), m.storage);
    }
    std::vector<std::thread> runs;
    for (const Made &m : made) runs.emplace_back([&dir, &c, m] { picture(dir, m.name, c.plot, m.materials); });
    for (std::thread &t : runs) t.join();
    auto read = [&](const char *name) {
        const ppm::Picture p = ppm::read(dir.file(std::string(name) + "/pic.ppm"));
        EXPECT_TRUE(p.ok()) << name;
        return p;
    };
    const ppm::Picture rect = read("rect"), whole = read("whole");
    EXPECT_NE(ppm::differing_coverage(rect, whole, above_date(rect)), 0) << "the selection leaves zones out";
    for (const char *name : {"quads", "mixed"}) {
        const ppm::Picture ucd = read(name);
        EXPECT_EQ(ppm::differing(ucd, rect, kLegend), 0) << name;
        EXPECT_EQ(ppm::differing_coverage(ucd, rect, above_date(rect)), 0) << name;
        EXPECT_EQ(ppm::differing(ucd, rect, above_date(rect), 0.01), 0) << name;
    }
}

// The zone variable drawn flat and drawn at the nodes (smoothed from the
// kept zones around each node), and the node variable.
INSTANTIATE_TEST_SUITE_P(Variables, UcdSelection,
                         ::testing::Values(Case{"zones", "var=zv type=zone"}, Case{"zones_at_nodes", "var=zv"},
                                           Case{"nodes", "var=nv"}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace ucd_selection

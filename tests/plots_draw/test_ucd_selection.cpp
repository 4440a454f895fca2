// A 2-D pseudocolour plot with a material selected: a grid of zones
// stored as a rectilinear block, as an unstructured block of quads, and as
// an unstructured block of quads and triangles (zones of both materials
// cut in two) gives one picture, legend included.  The values vary along
// x alone, and the selected material fills whole columns of zones, so that
// every drawn zone shades alike whichever diagonal the renderer cuts it
// along, and a node's kept zones agree however often a cut zone counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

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

// The picture of the plot (without the rows of the date), written into
// dir/pic.ppm.
std::string picture(const kvxtest::TempDir &dir, const std::string &name, Storage storage, const char *plot,
                    const char *materials) {
    dir.write(name + "/grid.brek", "");
    const std::string where = dir.file(name);
    write_grid(where + "/grid.brek", storage);
    kvxtest::RunOptions o = kvxtest::headless_options(where);
    o.input = std::string("open grid.brek\n") + materials + "pc " + plot +
              "\nplot pc\nsavewin filename=pic type=ppm\nsavewin\n";
    const kvxtest::RunResult r = kvxtest::run_engine(o);
    EXPECT_EQ(r.err, "") << name;
    return where + "/pic.ppm";
}

// What ImageMagick prints for a command (its first line).
std::string magick(const std::string &command) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return "popen failed";
    char text[256] = "";
    if (!std::fgets(text, sizeof text, p)) text[0] = '\0';
    pclose(p);
    return text;
}

// The part of a picture above the rows of the date (its last 64 rows).
std::string above_date(const std::string &ppm) {
    int width = 0, height = 0;
    FILE *f = std::fopen(ppm.c_str(), "rb");
    const int fields = f ? std::fscanf(f, "P6 %d %d", &width, &height) : 0;
    if (f) std::fclose(f);
    return fields == 2 && height > 64 ? std::to_string(width) + "x" + std::to_string(height - 64) + "+0+0" : "0x0";
}

// The count of pixels above the date rows where two pictures differ by more
// than a step of the last colour bit: the renderer cuts quads and polygons
// into triangles along different diagonals, which rounds some shaded
// pixels the other way.
std::string differing_pixels(const std::string &a, const std::string &b) {
    return magick("compare -metric AE -fuzz 1% -crop " + above_date(a) + " " + a + " " + b + " null:");
}

// The count of pixels above the date rows that are background in one
// picture and drawn in the other.
std::string differing_coverage(const std::string &a, const std::string &b) {
    for (const std::string *p : {&a, &b}) {
        const std::string made = magick("convert " + *p + " -crop " + above_date(*p) +
                                        " +repage -fill black +opaque white " + *p + ".pbm");
        if (!made.empty()) return made;
    }
    return magick("compare -metric AE " + a + ".pbm " + b + ".pbm null:");
}

// The count of differing pixels in the legend, left of the plot.
std::string differing_legend(const std::string &a, const std::string &b) {
    return magick("compare -metric AE -crop 250x400+0+0 " + a + " " + b + " null:");
}

struct Case {
    const char *name;
    const char *plot;   // the pc command's options
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class UcdSelection : public ::testing::TestWithParam<Case> {};

TEST_P(UcdSelection, TheUnstructuredPictureIsTheRectilinearOne) {
    kvxtest::TempDir dir;
    const Case &c = GetParam();
    const char *selected = "materials 1\n";
    const std::string rect = picture(dir, "rect", Storage::RECT, c.plot, selected);
    const std::string whole = picture(dir, "whole", Storage::RECT, c.plot, "");
    EXPECT_NE(differing_coverage(rect, whole), "0") << "the selection leaves zones out";
    for (Storage storage : {Storage::QUADS, Storage::MIXED}) {
        const std::string name = storage == Storage::QUADS ? "quads" : "mixed";
        const std::string ucd = picture(dir, name, storage, c.plot, selected);
        EXPECT_EQ(differing_legend(ucd, rect), "0") << name;
        EXPECT_EQ(differing_coverage(ucd, rect), "0") << name;
        EXPECT_EQ(differing_pixels(ucd, rect), "0") << name;
    }
}

// The zone variable drawn flat and drawn at the nodes (smoothed from the
// kept zones around each node), and the node variable.
INSTANTIATE_TEST_SUITE_P(Variables, UcdSelection,
                         ::testing::Values(Case{"zones", "var=zv type=zone"}, Case{"zones_at_nodes", "var=zv"},
                                           Case{"nodes", "var=nv"}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace ucd_selection

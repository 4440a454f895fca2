// 3-D material surfaces: the ucd zone cuts, and closure and volume of the
// filled pictures of sample blocks written through the STL driver and
// checked by numpy and admesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_caps.h"
#include "ruv/ruv.h"
#include "tests/mir3d/closure_checker.h"
#include "tests/mir3d/samples3d.h"
#include "tests/ruv/recording_driver.h"
#include "tests/ruv_drivers/driver_test_util.h"

namespace {

// ------------------------------------------------------------ zone cuts

double tet_volume(const float p[][3], const int *c)
{
    double u[3], v[3], w[3];
    for (int a = 0; a < 3; a++) {
        u[a] = p[c[1]][a] - p[c[0]][a];
        v[a] = p[c[2]][a] - p[c[0]][a];
        w[a] = p[c[3]][a] - p[c[0]][a];
    }
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

struct ShapeCase {
    int type, n;
    float ref[8][3];
    double volume;  // x 6
    int nfaces;
    std::vector<std::vector<int>> faces;
};

const ShapeCase kShapes[] = {
    {34, 4, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, 4,
     {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}},
    {35, 5, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}}, 2, 5,
     {{0, 1, 2, 3}, {4, 3, 2}, {4, 2, 1}, {4, 1, 0}, {4, 0, 3}}},
    {36, 6, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.5f, 1}, {1, 0.5f, 1}}, 3, 5,
     {{0, 1, 2, 3}, {3, 2, 5, 4}, {4, 5, 1, 0}, {1, 5, 2}, {3, 4, 0}}},
    {38, 8, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
     6, 6,
     {{0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {0, 4, 5, 1}, {7, 6, 5, 4}}},
};

// Every numbering of the nodes (a permutation of distinct numbers) gives
// positive tetrahedra filling the zone, each face of a tetrahedron placed
// in the zone face holding its corners, and quadrilateral faces split along
// the diagonal through their smallest node.
TEST(Mir3dCuts, Level1CutsFillEveryShapeWithPositiveTetrahedra)
{
    static const int kTetFace[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
    for (const ShapeCase &sh : kShapes) {
        std::vector<int> perm(sh.n);
        for (int k = 0; k < sh.n; k++) perm[k] = k;
        int numberings = 0;
        do {
            std::vector<int> nodes(sh.n);
            for (int k = 0; k < sh.n; k++) nodes[k] = 10 + 3 * perm[k];
            int tets[6][4], faces[6][4];
            const int count = ucd_level1_tets(sh.type, nodes.data(), tets, faces);
            ASSERT_GT(count, 0) << sh.type;
            double total = 0;
            for (int t = 0; t < count; t++) {
                const double v = tet_volume(sh.ref, tets[t]);
                EXPECT_GT(v, 1e-6) << "type " << sh.type << " tet " << t;
                total += v;
                for (int u = 0; u < 4; u++) {
                    int want = -1;
                    for (int f = 0; f < sh.nfaces; f++) {
                        int hits = 0;
                        for (int q : kTetFace[u])
                            for (int c : sh.faces[f]) hits += c == tets[t][q];
                        if (hits == 3) want = f;
                    }
                    EXPECT_EQ(faces[t][u], want) << "type " << sh.type << " tet " << t;
                }
            }
            EXPECT_NEAR(total, sh.volume, 1e-5) << sh.type;
            // Quadrilateral faces: the diagonal used holds the smallest node.
            for (int f = 0; f < sh.nfaces; f++) {
                if (sh.faces[f].size() != 4) continue;
                const std::vector<int> &q = sh.faces[f];
                int lo = 0;
                for (int e = 1; e < 4; e++)
                    if (nodes[q[e]] < nodes[q[lo]]) lo = e;
                const int d0 = q[lo], d1 = q[(lo + 2) % 4];
                bool split_right = false;
                for (int t = 0; t < count; t++)
                    for (int u = 0; u < 4; u++) {
                        if (faces[t][u] != f) continue;
                        bool has0 = false, has1 = false;
                        for (int c : kTetFace[u]) {
                            has0 |= tets[t][c] == d0;
                            has1 |= tets[t][c] == d1;
                        }
                        split_right |= has0 && has1;
                    }
                EXPECT_TRUE(split_right) << "type " << sh.type << " face " << f;
            }
            numberings++;
        } while (std::next_permutation(perm.begin(), perm.end()) && numberings < 5040);
    }
}

// Scratch blocks: large ones start on a 2 MB boundary, every one holds its
// bytes from first to last and is freed with mir_free_large.
TEST(Mir3dScratch, LargeBlocksAreAlignedAndWholeSmallOnesPlain)
{
    const size_t kMb = size_t(1) << 20;
    const struct {
        size_t bytes;
        bool aligned;
    } cases[] = {{0, false}, {100, false}, {2 * kMb - 1, false}, {2 * kMb, true}, {5 * kMb + 3, true}};
    for (const auto &c : cases) {
        auto *p = static_cast<unsigned char *>(mir_alloc_large(c.bytes));
        ASSERT_NE(p, nullptr) << c.bytes;
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * kMb), 0u) << c.bytes;
        }
        if (c.bytes) {
            p[0] = 1;
            p[c.bytes - 1] = 2;
            EXPECT_EQ(p[0] + p[c.bytes - 1], 3) << c.bytes;
        }
        mir_free_large(p);
    }
    MirLargeArray<int> a;
    a.allocate(3 * kMb);
    a[3 * kMb - 1] = 7;
    EXPECT_EQ(a.data()[3 * kMb - 1], 7);
    a.allocate(10);  // the large block goes back first
    a[9] = 1;
    EXPECT_EQ(a[9], 1);
}

// A large block freed serves the next one it holds at most twice over, so
// a surface built again reuses its memory; a larger one is fresh.
TEST(Mir3dScratch, FreedLargeBlocksServeTheNextOnesTheyFit)
{
    // (Sizes far above the other tests' blocks, which may be kept too.)
    const size_t kMb = size_t(1) << 20;
    void *first = mir_alloc_large(41 * kMb);
    mir_free_large(first);
    void *again = mir_alloc_large(40 * kMb);  // 42 MB kept, 40 MB wanted
    EXPECT_EQ(again, first);
    static_cast<unsigned char *>(again)[40 * kMb - 1] = 1;
    void *larger = mir_alloc_large(100 * kMb);
    EXPECT_NE(larger, first);
    static_cast<unsigned char *>(larger)[100 * kMb - 1] = 1;
    mir_free_large(again);
    void *small = mir_alloc_large(20 * kMb);  // 42 MB for 20: too large to lend
    EXPECT_NE(small, first);
    mir_free_large(small);
    mir_free_large(larger);
    mir_free_large(nullptr);
}

// The smallest node at list position 0 is mirrored by r2 and r3 (s = 7):
// canonical position 7 is local position 0, and the reflections' odd count
// (two) keeps the corner order.

TEST(Mir3dCuts, HexSmallestNodeAtPositionZero)
{
    const int nodes[8] = {1, 20, 2, 40, 50, 3, 70, 80};
    int tets[6][4], faces[6][4];
    const int count = ucd_level1_tets(38, nodes, tets, faces);
    // None of P, Q, R holds: case 0, five tetrahedra; the first is 7320.
    ASSERT_EQ(count, 5);
    const int first[4] = {7 ^ 7, 3 ^ 7, 2 ^ 7, 0 ^ 7};
    for (int k = 0; k < 4; k++) EXPECT_EQ(tets[0][k], first[k]);
    // Canonical faces 2, -, 3, 0 are local faces 4, -, 3, 5 (r2: 0<->5, r3: 2<->4).
    const int want[4] = {4, -1, 3, 5};
    for (int k = 0; k < 4; k++) EXPECT_EQ(faces[0][k], want[k]);
}

TEST(Mir3dCuts, OtherShapeTypesHaveNoCut)
{
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int tets[6][4], faces[6][4];
    EXPECT_EQ(ucd_level1_tets(37, nodes, tets, faces), 0);
}

// ------------------------------------------------------------ pictures

class Mir3dPicture : public FileDriverTest {
protected:
    // What draw puts into a structure, written as an STL file.
    std::string write_stl_of(const std::function<void()> &draw, const std::string &name)
    {
        const std::string path = dir.file(name);
        POpenStruct(1);
        draw();
        PCloseStruct();
        EXPECT_EQ(POpenWorkstation(1, path.c_str(), RUV_DRIVER_STL), 0);
        PPostStruct(1, 1, 1.0);
        PUpdateWorkstation(1, 0);
        PCloseWorkstation(1);
        PDeleteStruct(1);
        return path;
    }
    // The surface as the filled picture, drawn as the plot draws it, after
    // the smallest zone edge of its block.
    std::string write_stl(MaterialSurface *s, const std::string &name, double zone_edge)
    {
        const std::string path = write_stl_of(
            [&] {
                PSetSolvedZoneEdge(static_cast<float>(zone_edge));
                drawmaterialsurface(s, nullptr, 0, 0, 1);
            },
            name);
        free_material_surface(s);
        std::free(s);
        return path;
    }
    int facets(const std::string &stl)
    {
        std::ifstream in(stl);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find("facet normal") != std::string::npos;
        return n;
    }

    struct Closure {
        bool ok = false;
        int parts = -1, admesh_parts = -2;
        double volume = 0;
        std::string text;
    };
    Closure check(const std::string &stl)
    {
        Closure c;
        const std::string clean = stl + ".clean.stl";
        const int rc = check_closure(stl, clean, &c.text);
        std::smatch m;
        if (rc == 0 && std::regex_search(c.text, m, std::regex(R"(parts (\d+) volume (\S+))"))) {
            c.ok = true;
            c.parts = std::stoi(m[1]);
            c.volume = std::stod(m[2]);
        }
        std::string out;
        run_program({"admesh", "-e", "-d", "-v", clean}, &out);
        if (std::regex_search(out, m, std::regex(R"(Number of parts\s*:\s*(\d+))")))
            c.admesh_parts = std::stoi(m[1]);
        return c;
    }
};

const int kOne[1] = {1};

MaterialSurface *quad_surface(const Grid3 &g, const MatArrays &m, int curvilinear, int level,
                              int iter, const int *sel = kOne, int nsel = 1)
{
    const int nd[3] = {g.n + 1, g.n + 1, g.n + 1}, zd[3] = {g.n, g.n, g.n};
    const int lo[3] = {0, 0, 0}, hi[3] = {g.n, g.n, g.n};
    const float *x = curvilinear ? g.x.data() : g.axis.data();
    const float *y = curvilinear ? g.y.data() : g.axis.data();
    const float *z = curvilinear ? g.z.data() : g.axis.data();
    return get_material_surface_quad3(x, y, z, nd, zd, lo, hi, m.matlist.data(), m.mix_mat.data(),
                                      m.mix_next.data(), m.mix_vf.data(), m.mixlen(), sel, nsel,
                                      1, iter, curvilinear, level);
}

MaterialSurface *ucd_surface(const Ucd3Sample &u, int level, int iter)
{
    return plot_bound_ucd3_new(u.x.data(), u.y.data(), u.z.data(), static_cast<int>(u.x.size()),
                               u.nzones, 0, u.nzones - 1, static_cast<int>(u.nodelist.size()), 1,
                               u.nodelist.data(), u.shapecnt.data(), u.shapesize.data(),
                               u.shapetype.data(), u.mat.matlist.data(), u.mat.mix_mat.data(),
                               u.mat.mix_next.data(), u.mat.mix_vf.data(), u.mat.mixlen(), kOne,
                               1, 1, iter, level);
}

double selected_volume(const Grid3 &g, int material)
{
    double v = 0;
    for (const Fractions &f : g.cell)
        for (const auto &e : f)
            if (e.first == material) v += e.second * g.cell_volume();
    return v;
}

double mixed_volume(const Grid3 &g)
{
    double v = 0;
    for (const Fractions &f : g.cell)
        if (f.size() > 1) v += g.cell_volume();
    return v;
}

// Material 1 alone, closed along the block, levels 1 to 3: every sample's
// picture is closed, and admesh sees the same parts.  One test per sample.
struct ClosureCase {
    const char *name;
    int sample;  // 0 sphere, 1 slab, 2 nested
    int kind;    // 0 rect, 1 curv, 2.. ucd kinds
};
const ClosureCase kClosureCases[] = {
    {"sphere_rect", 0, 0},    {"sphere_curv", 0, 1},  {"sphere_hex", 0, 2},
    {"sphere_tet", 0, 3},     {"sphere_prism", 0, 4}, {"sphere_pyramid", 0, 5},
    {"slab_rect", 1, 0},      {"slab_hex", 1, 2},     {"nested_curv", 2, 1},
    {"nested_tet", 2, 3},
};

class Mir3dClosure : public Mir3dPicture, public ::testing::WithParamInterface<ClosureCase> {};

TEST_P(Mir3dClosure, SelectedMaterialIsClosed)
{
    const ClosureCase &c = GetParam();
    const Grid3 g = c.sample == 0 ? make_grid3(7, sphere_material, 5)
                    : c.sample == 1 ? make_slab(6, 0.37)
                                    : make_grid3(9, nested_material, 5);
    static const UcdKind kinds[4] = {UcdKind::HEX, UcdKind::TET, UcdKind::PRISM, UcdKind::PYRAMID};
    const MatArrays m = quad_material(g);
    Ucd3Sample u;
    if (c.kind >= 2) u = make_ucd3(g, kinds[c.kind - 2]);
    for (int level = 1; level <= 3; level++) {
        SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
        MaterialSurface *s = c.kind >= 2 ? ucd_surface(u, level, 0)
                                         : quad_surface(g, m, c.kind, level, 0);
        ASSERT_NE(s, nullptr);
        // The pyramids about each cell's centre have the shortest edges.
        const double edge = (c.kind == 5 ? std::sqrt(0.75) : 1.0) / g.n;
        const Closure r = check(write_stl(s, std::string(c.name) + ".stl", edge));
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.parts, 1) << r.text;
        EXPECT_EQ(r.admesh_parts, r.parts);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Mir3dClosure, ::testing::ValuesIn(kClosureCases),
                         [](const ::testing::TestParamInfo<ClosureCase> &i) {
                             return std::string(i.param.name);
                         });

// Surfaces with iterations (every fraction table in use) on blocks large
// enough for large scratch blocks give every one of them back.
TEST(Mir3dScratch, SurfacesGiveBackEveryLargeBlock)
{
    const Grid3 g = make_slab(64, 0.37);
    const MatArrays m = quad_material(g);
    const int before = mir_large_blocks_live();
    MaterialSurface *s = quad_surface(g, m, 0, 1, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(mir_large_blocks_live(), before);
    free_material_surface(s);
    std::free(s);
    EXPECT_EQ(mir_large_blocks_live(), before);
    const Ucd3Sample u = make_ucd3(g, UcdKind::HEX);
    s = ucd_surface(u, 1, 1);
    ASSERT_NE(s, nullptr);
    free_material_surface(s);
    std::free(s);
    EXPECT_EQ(mir_large_blocks_live(), before);
}

// The slab at level 1 without iterations encloses the sum of its volume
// fractions times the zone volumes, on rectilinear, curvilinear and hex
// ucd blocks; rectilinear and curvilinear give the same file.
TEST_F(Mir3dPicture, SlabEnclosesItsFractions)
{
    const Grid3 slab = make_slab(6, 0.37);
    const MatArrays m = quad_material(slab);
    const double want = selected_volume(slab, 1);
    const double edge = 1.0 / slab.n;
    const std::string rect = write_stl(quad_surface(slab, m, 0, 1, 0), "rect.stl", edge);
    const std::string curv = write_stl(quad_surface(slab, m, 1, 1, 0), "curv.stl", edge);
    const std::string hex = write_stl(ucd_surface(make_ucd3(slab, UcdKind::HEX), 1, 0), "hex.stl", edge);
    for (const std::string &f : {rect, curv, hex}) {
        const Closure r = check(f);
        ASSERT_TRUE(r.ok) << f << ": " << r.text;
        EXPECT_NEAR(r.volume, want, 1e-5 * want) << f;
    }
    std::ifstream a(rect), b(curv);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
}

// The triangles of a surface, each from its smallest corner (winding
// kept), sorted.
std::vector<std::array<float, 9>> triangles_of(const MaterialSurface *s)
{
    std::vector<std::array<float, 9>> out;
    for (int m = 0; m < s->nmat; m++)
        for (int z = 0; z < s->nzones; z++)
            for (int k = 0; k < s->tris[m][z].count; k++) {
                const SurfaceTriangle &t = s->tris[m][z].items[k];
                std::array<std::array<float, 3>, 3> v;
                for (int q = 0; q < 3; q++) {
                    const SurfaceVertex &p = s->verts[m][t.zone[q]].items[t.index[q]];
                    v[q] = {p.x, p.y, p.z};
                }
                const int first = static_cast<int>(std::min_element(v.begin(), v.end()) - v.begin());
                std::array<float, 9> r;
                for (int q = 0; q < 3; q++)
                    for (int a = 0; a < 3; a++) r[3 * q + a] = v[(first + q) % 3][a];
                out.push_back(r);
            }
    std::sort(out.begin(), out.end());
    return out;
}

// Level 2 without iterations: a hexahedral ucd copy of a rectilinear block
// gives the same triangles.
TEST_F(Mir3dPicture, HexUcdMatchesTheQuadBlockAtLevel2)
{
    const Grid3 g = make_grid3(7, sphere_material, 5);
    const MatArrays m = quad_material(g);
    MaterialSurface *q = quad_surface(g, m, 0, 2, 0);
    MaterialSurface *u = ucd_surface(make_ucd3(g, UcdKind::HEX), 2, 0);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(u, nullptr);
    const auto a = triangles_of(q), b = triangles_of(u);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 100u);
    // Each triangle of one has its match in the other (sorting alone may
    // pair neighbours whose first corners differ in the last bits).
    std::vector<char> used(b.size(), 0);
    for (size_t k = 0; k < a.size(); k++) {
        bool found = false;
        for (size_t j = 0; j < b.size() && !found; j++) {
            if (used[j]) continue;
            bool same = true;
            for (int c = 0; c < 9 && same; c++) same = std::fabs(a[k][c] - b[j][c]) <= 1e-5f;
            if (same) used[j] = 1, found = true;
        }
        ASSERT_TRUE(found) << "triangle " << k << " at " << a[k][0] << " " << a[k][1] << " "
                           << a[k][2];
    }
    for (MaterialSurface *s : {q, u}) {
        free_material_surface(s);
        std::free(s);
    }
}

// After iterations the sphere's volume comes within a thousandth of the
// mixed zones' volume of the fractions' sum.
TEST_F(Mir3dPicture, IterationsBringTheSphereToItsFractions)
{
    const Grid3 sphere = make_grid3(7, sphere_material, 5);
    const MatArrays m = quad_material(sphere);
    const Closure r = check(write_stl(quad_surface(sphere, m, 0, 1, 100), "sphere.stl", 1.0 / sphere.n));
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_NEAR(r.volume, selected_volume(sphere, 1), 0.001 * mixed_volume(sphere));
}

// A 4 x 4 x 4 block on [0, 1]^3: the layer i = 1 split between materials
// 1 and 2 as given, the layer below it material 1, the layers above
// material 2.
Grid3 split_layer(float one, float two)
{
    Grid3 g = make_slab(4, 0.3);
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++)
                g.cell[i + 4 * (j + 4 * k)] = i == 0   ? Fractions{{1, 1.0f}}
                                              : i == 1 ? Fractions{{1, one}, {2, two}}
                                                       : Fractions{{2, 1.0f}};
    return g;
}

// Each material of a layer split exactly or nearly in half, drawn alone at
// levels 1 to 3: its surface is closed and, after iterations, encloses the
// sum of its fractions times the zone volumes; the even split does so
// without iterations too (it is symmetric about the layer's middle).
TEST_F(Mir3dPicture, SplitLayerEnclosesEachMaterialsFractions)
{
    const struct {
        float one, two;
    } splits[] = {{0.5f, 0.5f}, {0.49f, 0.51f}, {0.51f, 0.49f}};
    for (const auto &split : splits) {
        const Grid3 g = split_layer(split.one, split.two);
        const MatArrays m = quad_material(g);
        for (int level = 1; level <= 3; level++)
            for (const int material : {1, 2})
                for (const int iter : {0, 20}) {
                    SCOPED_TRACE(std::to_string(split.one) + "/" + std::to_string(split.two) +
                                 " level " + std::to_string(level) + " material " +
                                 std::to_string(material) + " iterations " + std::to_string(iter));
                    const int sel[1] = {material};
                    const Closure r =
                        check(write_stl(quad_surface(g, m, 0, level, iter, sel, 1), "split.stl", 1.0 / g.n));
                    ASSERT_TRUE(r.ok) << r.text;
                    EXPECT_EQ(r.parts, 1);
                    EXPECT_EQ(r.admesh_parts, 1);
                    const double want = selected_volume(g, material);
                    if (iter > 0) {
                        EXPECT_NEAR(r.volume, want, 0.001 * mixed_volume(g));
                    } else if (split.one == split.two) {
                        EXPECT_NEAR(r.volume, want, 1e-5);
                    }
                }
    }
}

// Two blocks side by side, [0, 1] and [1, 2] along x, a tilted plane
// between materials 1 and 2 crossing their common wall through mixed
// zones, so that each block cuts the wall its own way: written as one
// picture the blocks' surfaces make one closed solid holding what each
// block's surface holds alone (of all the materials, the two unit blocks).
TEST_F(Mir3dPicture, BlocksCutAtTheirWallMakeOneSolid)
{
    auto tilted = [](double x0) {
        return [x0](double x, double y, double z) {
            return x + x0 + 0.5 * y + 0.3 * z < 1.2 ? 1 : 2;
        };
    };
    const Grid3 a = make_grid3(4, tilted(0), 5), b = make_grid3(4, tilted(1), 5);
    std::vector<float> bx = b.axis;
    for (float &v : bx) v += 1;
    const MatArrays ma = quad_material(a), mb = quad_material(b);
    const int nd[3] = {5, 5, 5}, zd[3] = {4, 4, 4}, lo[3] = {0, 0, 0}, hi[3] = {4, 4, 4};
    const int sel[2] = {1, 2};
    for (int level = 1; level <= 3; level++)
        for (int nsel = 1; nsel <= 2; nsel++) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(nsel) +
                         " materials");
            MaterialSurface *sa = get_material_surface_quad3(
                a.axis.data(), a.axis.data(), a.axis.data(), nd, zd, lo, hi, ma.matlist.data(),
                ma.mix_mat.data(), ma.mix_next.data(), ma.mix_vf.data(), ma.mixlen(), sel, nsel, 1,
                0, 0, level);
            MaterialSurface *sb = get_material_surface_quad3(
                bx.data(), b.axis.data(), b.axis.data(), nd, zd, lo, hi, mb.matlist.data(),
                mb.mix_mat.data(), mb.mix_next.data(), mb.mix_vf.data(), mb.mixlen(), sel, nsel, 1,
                0, 0, level);
            ASSERT_NE(sa, nullptr);
            ASSERT_NE(sb, nullptr);
            const std::string path = write_stl_of(
                [&] {
                    drawmaterialsurface(sa, nullptr, 0, 0, 1);
                    drawmaterialsurface(sb, nullptr, 0, 0, 1);
                },
                "blocks.stl");
            const Closure r = check(path);
            EXPECT_TRUE(r.ok) << r.text;
            EXPECT_EQ(r.parts, 1);
            EXPECT_EQ(r.admesh_parts, 1);
            // The blocks only touch: the solid holds what each holds alone.
            double apart = 0;
            for (MaterialSurface *s : {sa, sb}) {
                const std::string one_path =
                    write_stl_of([&] { drawmaterialsurface(s, nullptr, 0, 0, 1); }, "block.stl");
                if (facets(one_path) == 0) continue;  // (none of material 1 wins in the block)
                const Closure one = check(one_path);
                EXPECT_TRUE(one.ok) << one.text;
                apart += one.volume;
            }
            EXPECT_NEAR(r.volume, apart, 1e-5);
            if (nsel == 2) {
                EXPECT_NEAR(r.volume, 2.0, 1e-4);
            }
            for (MaterialSurface *s : {sa, sb}) {
                free_material_surface(s);
                std::free(s);
            }
        }
}

// ------------------------------------------------------------ old algorithm

// A material filling a rectilinear block (a second material listed but
// absent): no bnd surface, a closed smat one.
TEST_F(Mir3dPicture, OldFillingMaterialOpenForBndClosedForSmat)
{
    const Grid3 g = make_slab(4, 2.0);  // every zone material 1
    const MatArrays m = quad_material(g);
    const int lo[3] = {0, 0, 0}, hi[3] = {4, 4, 4}, strides[3] = {1, 4, 16};
    auto draw = [&](int filled) {
        return [&, filled] {
            plot_bound_rect3(g.axis.data(), g.axis.data(), g.axis.data(), lo, hi,
                             m.matlist.data(), strides, 2, nullptr, nullptr, nullptr, 0, kOne, 1,
                             0.501f, filled);
        };
    };
    EXPECT_EQ(facets(write_stl_of(draw(0), "bnd.stl")), 0);
    const Closure r = check(write_stl_of(draw(1), "smat.stl"));
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.parts, 1);
    EXPECT_EQ(r.admesh_parts, 1);
}

// The slab's old smat pictures, surface plus caps, are closed on a
// curvilinear and on a hexahedral ucd block.
TEST_F(Mir3dPicture, OldSlabSurfaceAndCapsClose)
{
    const Grid3 slab = make_slab(6, 0.37);
    const MatArrays m = quad_material(slab);
    const int nd[3] = {7, 7, 7}, lo[3] = {0, 0, 0}, last[3] = {5, 5, 5}, strides[3] = {1, 6, 36};
    const std::string curv = write_stl_of(
        [&] {
            plot_bound_curv3(slab.x.data(), slab.y.data(), slab.z.data(), nd, lo, last,
                             m.matlist.data(), strides, m.mix_next.data(), m.mix_mat.data(),
                             m.mix_vf.data(), m.mixlen(), kOne, 1, 0.501f, 1);
        },
        "curv.stl");
    const Ucd3Sample u = make_ucd3(slab, UcdKind::HEX);
    const FaceList3 fl = outer_faces(slab, u);
    const int fcnt = fl.nfaces, fsize = 4;
    int rc = -1;
    const std::string ucd = write_stl_of(
        [&] {
            rc = plot_bound_ucd3(u.x.data(), u.y.data(), u.z.data(), static_cast<int>(u.x.size()),
                                 u.nzones, u.nodelist.data(), static_cast<int>(u.nodelist.size()),
                                 u.shapecnt.data(), u.shapesize.data(), u.shapetype.data(), 1, 0,
                                 u.nzones - 1, fl.nodelist.data(),
                                 static_cast<int>(fl.nodelist.size()), &fcnt, &fsize, 1,
                                 fl.zoneno.data(), fl.nfaces, u.mat.matlist.data(),
                                 u.mat.mix_next.data(), u.mat.mix_mat.data(),
                                 u.mat.mix_vf.data(), u.mat.mixlen(), kOne, 1, 0.501f, 1);
        },
        "ucd.stl");
    EXPECT_EQ(rc, 0);
    for (const std::string &f : {curv, ucd}) {
        const Closure r = check(f);
        EXPECT_TRUE(r.ok) << f << ": " << r.text;
        EXPECT_EQ(r.parts, 1) << f;
        EXPECT_EQ(r.admesh_parts, 1) << f;
    }
}

// Cap rows: the triangle and quadrilateral tables as written, pentagon and
// hexagon rows by the run rule (whole faces fanned from node 0, runs from
// their entering crossing).
TEST(Mir3dCaps, RowsFollowTheTables)
{
    struct Row {
        int n, code;
        std::vector<int> codes;
    };
    const Row rows[] = {
        {3, 3, {1, 3, 6, 4, 6, 3}},
        {3, 5, {2, 4, 1, 5, 1, 4}},
        {4, 5, {1, 2, 8, 4, 8, 2, 8, 4, 6, 5, 6, 4}},
        {4, 7, {6, 8, 5, 1, 5, 8, 5, 1, 3}},
        {4, 14, {8, 2, 7, 3, 7, 2, 5, 7, 3}},
        {5, 11, {10, 1, 3, 10, 3, 4, 6, 7, 8}},
        {5, 31, {1, 3, 5, 1, 5, 7, 1, 7, 9}},
        {6, 5, {12, 1, 2, 4, 5, 6}},
        {6, 63, {1, 3, 5, 1, 5, 7, 1, 7, 9, 1, 9, 11}},
    };
    for (const Row &r : rows) {
        const int *row = cap_case_row(r.n, r.code);
        ASSERT_NE(row, nullptr);
        std::vector<int> got;
        for (int k = 0; row[k] != 0; k++) got.push_back(row[k]);
        EXPECT_EQ(got, r.codes) << r.n << " nodes, case " << r.code;
    }
    EXPECT_EQ(cap_case_row(7, 1), nullptr);
    // Every pentagon and hexagon row of a regular face has triangles that
    // turn the face's way, each inside node in some triangle.
    for (int n = 5; n <= 6; n++)
        for (int code = 1; code < (1 << n); code++) {
            const int *row = cap_case_row(n, code);
            auto pt = [&](int v, double p[2]) {
                const int k = (v - 1) / 2;
                const double a0 = 2 * M_PI * k / n, a1 = 2 * M_PI * (k + 1) / n;
                p[0] = (v & 1) ? std::cos(a0) : (std::cos(a0) + std::cos(a1)) / 2;
                p[1] = (v & 1) ? std::sin(a0) : (std::sin(a0) + std::sin(a1)) / 2;
            };
            int covered = 0;
            for (int k = 0; row[k] != 0; k += 3) {
                double a[2], b[2], c[2];
                pt(row[k], a);
                pt(row[k + 1], b);
                pt(row[k + 2], c);
                EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 1e-9)
                    << n << " nodes, case " << code;
                for (int q = 0; q < 3; q++)
                    if (row[k + q] & 1) covered |= 1 << ((row[k + q] - 1) / 2);
            }
            EXPECT_EQ(covered, code) << n << " nodes, case " << code;
        }
}

// 171 capped triangles come as one full batch of 170 and one of 1, their
// normals into the zone (the face list runs counter-clockwise from inside).
TEST(Mir3dCaps, BatchesOf170AndInwardNormals)
{
    std::vector<float> x, y, z, v;
    std::vector<int> nodes;
    for (int t = 0; t < 171; t++) {
        const int base = static_cast<int>(x.size());
        const float px[3] = {0, 1, 0}, py[3] = {0, 0, 1};
        for (int k = 0; k < 3; k++) {
            x.push_back(px[k] + 2 * t);
            y.push_back(py[k]);
            z.push_back(0);
            v.push_back(1);
            nodes.push_back(base + k);
        }
    }
    const int cnt = 171, size = 3;
    rec::open_ruv();
    POpenStruct(7);
    ASSERT_EQ(cap_ucd_faces(v.data(), 0.5, x.data(), y.data(), z.data(), static_cast<int>(x.size()),
                            nodes.data(), &cnt, &size, 1),
              0);
    PCloseStruct();
    std::vector<int> sets;
    float nz = 0;
    for (RuvElement *e = ruv_struct_first(7); e; e = e->next)
        if (e->type == RUV_EL_FILL_AREA_SET_DATA3) {
            const auto *d = static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e));
            sets.push_back(d->sets);
            EXPECT_EQ(d->vertex_flag, 2);
            nz = d->vertices[5];
        }
    EXPECT_EQ(sets, (std::vector<int>{170, 1}));
    // Counter-clockwise seen from +z: the normal points to +z, the side the
    // face list is seen counter-clockwise from.
    EXPECT_FLOAT_EQ(nz, 1.0f);
    ruv_reset();
}

}  // namespace

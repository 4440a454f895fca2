// The STL driver: facets of fill areas, sets and triangle meshes, their
// normals under a global transform, and files that admesh reads.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "driver_test_util.h"
#include "ruv/drivers/stl_solid.h"
#include "ruv/drivers/stl_sort.h"
#include "ruv/drivers/stl_threads.h"

namespace {

struct Facet {
    double n[3];
    double v[3][3];
};

// Reads the file with the grammar of ASCII STL; fails the test on any
// other line.
std::vector<Facet> parse_stl(const std::string &text)
{
    std::vector<std::string> l = text_lines(text);
    std::vector<Facet> facets;
    EXPECT_GE(l.size(), 2u);
    if (l.size() < 2)
        return facets;
    EXPECT_EQ(l.front(), "solid");
    EXPECT_EQ(l.back(), "endsolid");
    EXPECT_EQ((l.size() - 2) % 7, 0u) << text;
    for (std::size_t i = 1; i + 7 <= l.size() - 1; i += 7) {
        Facet f;
        EXPECT_EQ(std::sscanf(l[i].c_str(), "  facet normal %lf %lf %lf", &f.n[0], &f.n[1],
                              &f.n[2]),
                  3)
            << l[i];
        EXPECT_EQ(l[i + 1], "    outer loop");
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(std::sscanf(l[i + 2 + k].c_str(), "      vertex %lf %lf %lf", &f.v[k][0],
                                  &f.v[k][1], &f.v[k][2]),
                      3)
                << l[i + 2 + k];
        EXPECT_EQ(l[i + 5], "    endloop");
        EXPECT_EQ(l[i + 6], "  endfacet");
        facets.push_back(f);
    }
    return facets;
}

// Every normal has unit length and points where the winding of its
// vertices says.
void expect_unit_normals_along_winding(const std::vector<Facet> &facets)
{
    for (const Facet &f : facets) {
        double a[3], b[3], c[3];
        for (int k = 0; k < 3; k++) {
            a[k] = f.v[1][k] - f.v[0][k];
            b[k] = f.v[2][k] - f.v[0][k];
        }
        c[0] = a[1] * b[2] - a[2] * b[1];
        c[1] = a[2] * b[0] - a[0] * b[2];
        c[2] = a[0] * b[1] - a[1] * b[0];
        double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        double nlen = std::sqrt(f.n[0] * f.n[0] + f.n[1] * f.n[1] + f.n[2] * f.n[2]);
        EXPECT_NEAR(nlen, 1.0, 1e-5);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(f.n[k], c[k] / len, 2e-5);
    }
}

class StlTest : public FileDriverTest {
protected:
    std::string path() const { return dir.file("model.stl"); }

    // Draws structure 1 into a new STL workstation and returns the file.
    std::string draw(const std::function<void()> &add)
    {
        build_structure(1, add);
        EXPECT_EQ(POpenWorkstation(1, path().c_str(), RUV_DRIVER_STL), 0);
        post(1, 1);
        PUpdateWorkstation(1, 0);
        PCloseWorkstation(1);
        return read_text(path());
    }
};

// How each face of a cube is posted: outward, inward, or once each way
// (as screen drivers post the faces of a closed surface for two-sided
// lighting).
enum Winding { OUT, IN, BOTH };

// A cube of side `size` at x offset `x0`, its faces posted as asked; the
// corners of every other face moved by `jitter` along x (rounding).
void cube(const std::vector<Winding> &winding, float x0 = 0, float size = 1, float jitter = 0)
{
    static const float faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    for (int f = 0; f < 6; f++) {
        float x[4], y[4], z[4];
        for (int i = 0; i < 4; i++) {
            float j = f % 2 ? jitter : 0;
            x[i] = x0 + size * faces[f][i][0] + j;
            y[i] = size * faces[f][i][1];
            z[i] = size * faces[f][i][2];
        }
        Winding w = winding[f % winding.size()];
        if (w != IN)
            PFillArea3(4, x, y, z);
        if (w != OUT) {
            std::swap(x[1], x[3]), std::swap(y[1], y[3]), std::swap(z[1], z[3]);
            PFillArea3(4, x, y, z);
        }
    }
}

// A unit cube of six quadrilaterals wound counter-clockwise seen from
// outside.
void unit_cube() { cube({OUT}); }

// admesh's report on a file, with its checks of edges, normal directions
// and normal values.
struct AdmeshReport {
    int facets = -1, parts = -1, reversed = -1, normals_fixed = -1, disconnected = -1;
    double volume = 0, min_x = 0, max_x = 0;
};

AdmeshReport admesh(const std::string &file, std::string *text = nullptr)
{
    std::string out;
    AdmeshReport r;
    EXPECT_EQ(run_program({"admesh", "-e", "-d", "-v", file}, &out), 0) << out;
    std::smatch m;
    auto number = [&](const char *pattern) {
        return std::regex_search(out, m, std::regex(pattern)) ? std::stod(m[1]) : -1.0;
    };
    r.facets = static_cast<int>(number(R"(Number of facets\s*:\s*(\d+))"));
    r.parts = static_cast<int>(number(R"(Number of parts\s*:\s*(\d+))"));
    r.reversed = static_cast<int>(number(R"(Facets reversed\s*:\s*(\d+))"));
    r.normals_fixed = static_cast<int>(number(R"(Normals fixed\s*:\s*(\d+))"));
    r.volume = number(R"(Volume\s*:\s*([-0-9.]+))");
    r.min_x = number(R"(Min X =\s*([-0-9.]+))");
    r.max_x = number(R"(Max X =\s*([-0-9.]+))");
    r.disconnected = static_cast<int>(number(R"(Total disconnected facets\s*:\s*(\d+))"));
    EXPECT_GE(r.facets, 0) << out;
    if (text)
        *text = out;
    return r;
}

TEST_F(StlTest, CubeIsOneClosedPartForAdmesh)
{
    std::string text = draw(unit_cube);
    std::vector<Facet> facets = parse_stl(text);
    EXPECT_EQ(facets.size(), 12u);
    expect_unit_normals_along_winding(facets);
    AdmeshReport r = admesh(path());
    EXPECT_EQ(r.facets, 12);
    EXPECT_EQ(r.parts, 1);
    EXPECT_EQ(r.reversed, 0);
    EXPECT_EQ(r.normals_fixed, 0);
    EXPECT_NEAR(r.volume, 1.0, 1e-4);
}

// However the faces of closed surfaces are posted, the file holds each
// face once, wound outward: admesh finds one part per solid, reverses
// nothing and measures their volume.
TEST_F(StlTest, ClosedSurfacesAreWrittenOnceAndOutward)
{
    struct Case {
        const char *name;
        std::function<void()> post;
        int facets, parts;
        double volume;
    } cases[] = {
        {"posted inward", [] { cube({IN}); }, 12, 1, 1},
        {"posted once each way", [] { cube({BOTH}); }, 12, 1, 1},
        {"each way, inward first", [] { cube({IN, BOTH, IN}); }, 12, 1, 1},
        {"some faces each way", [] { cube({OUT, IN, BOTH}); }, 12, 1, 1},
        // Faces posted once after the last one posted each way: a few, and
        // many more than were posted before.
        {"each way, then once", [] { cube({BOTH, OUT}); }, 12, 1, 1},
        {"each way, then many cubes once",
         [] {
             cube({BOTH});
             for (int i = 0; i < 100; i++)
                 cube({OUT}, 2 + 0.5f * static_cast<float>(i), 0.25f);
         },
         1212, 101, 1 + 100 / 64.0},
        {"two cubes, one inward", [] { cube({OUT}); cube({IN}, 3, 2); }, 24, 2, 9},
        {"posted twice outward", [] { cube({OUT}); cube({OUT}); }, 12, 1, 1},
        // A float step of their own coordinates apart (those of 1, of
        // 1/1000 and of 4e6), as two computations of one corner may give
        // it.
        {"corners a rounding apart", [] { cube({OUT}, 1, 1, 0x1p-23f); }, 12, 1, 1},
        {"corners a rounding apart, small", [] { cube({OUT}, 1e-3f, 1e-3f, 0x1p-33f); }, 12, 1, 1e-9},
        {"corners a rounding apart, far", [] { cube({OUT}, 4e6f, 8, 0.25f); }, 12, 1, 512},
        // Corners that zones solved for (material interfaces) may lie
        // apart by a rounding of their zones' coordinates, many floats of
        // a coordinate near 0.
        {"solved corners a rounding of their zones apart",
         [] {
             PSetSolvedZoneEdge(1);
             cube({OUT}, 0, 1, 0x1p-23f);
         },
         12, 1, 1},
        // Two blocks of one solid: the face they share lies inside it.
        {"two cubes side by side", [] { cube({OUT}); cube({OUT}, 1); }, 20, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Facet> facets = parse_stl(draw(c.post));
        EXPECT_EQ(facets.size(), static_cast<size_t>(c.facets));
        expect_unit_normals_along_winding(facets);
        AdmeshReport r = admesh(path());
        EXPECT_EQ(r.facets, c.facets);
        EXPECT_EQ(r.parts, c.parts);
        EXPECT_EQ(r.reversed, 0);
        EXPECT_EQ(r.normals_fixed, 0);
        EXPECT_NEAR(r.volume, c.volume, 1e-4);
        PEmptyStruct(1);
    }
}

// The volume the facets enclose, in double, about the first corner (as
// admesh measures it, but without losing a far solid's digits).
double volume_of(const std::vector<Facet> &facets)
{
    double v = 0;
    const double *o = facets.empty() ? nullptr : facets[0].v[0];
    for (const Facet &f : facets) {
        double a[3], b[3], c[3];
        for (int k = 0; k < 3; k++)
            a[k] = f.v[0][k] - o[k], b[k] = f.v[1][k] - o[k], c[k] = f.v[2][k] - o[k];
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6;
}

using Tri = std::array<std::array<float, 3>, 3>;

// The box [x0, x1] x [y0, y1] x [z0, z1] as triangles wound outward, face
// by face: low z, high z, low y, high x, high y, low x.
std::vector<std::vector<Tri>> box(float x0, float x1, float y0, float y1, float z0, float z1)
{
    const std::array<float, 3> c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                       {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<std::vector<Tri>> out;
    for (const int *q : faces)
        out.push_back({{c[q[0]], c[q[1]], c[q[2]]}, {c[q[0]], c[q[2]], c[q[3]]}});
    return out;
}

// Where post_triangles puts x = 0.
float x_origin = 0;

void post_triangles(const std::vector<std::vector<Tri>> &faces)
{
    for (const std::vector<Tri> &f : faces)
        for (const Tri &t : f) {
            const float x[3] = {x_origin + t[0][0], x_origin + t[1][0], x_origin + t[2][0]},
                        y[3] = {t[0][1], t[1][1], t[2][1]}, z[3] = {t[0][2], t[1][2], t[2][2]};
            PFillArea3(3, x, y, z);
        }
}

// The facets as readers take them, each number a float.
std::vector<Facet> as_read(std::vector<Facet> facets)
{
    for (Facet &f : facets)
        for (auto &v : f.v)
            for (double &x : v) x = static_cast<float>(x);
    return facets;
}

// The skin of a layer of nx x nx zones of h x h x t from (x0, x0, x0), as
// a pseudocolour plot posts it: each zone's faces on the layer's sides.
void post_zones(int nx, double x0, double h, double t, double z0 = 0)
{
    for (int j = 0; j < nx; j++)
        for (int i = 0; i < nx; i++) {
            auto at = [&](double d) { return static_cast<float>(x0 + d); };
            std::vector<std::vector<Tri>> b = box(at(i * h), at((i + 1) * h), at(j * h), at((j + 1) * h), at(z0),
                                                  at(z0 + t));
            const bool on[6] = {true, true, j == 0, i == nx - 1, j == nx - 1, i == 0};
            for (int f = 0; f < 6; f++)
                if (on[f])
                    post_triangles({b[f]});
        }
}

// A layer of thin zones is saved closed with every facet and its volume,
// however thin beside its other edges, wherever its floats hold the
// thickness (four float steps), its corners the data's own or solved in
// zones that thin; and so are the zones of a block beside it.
TEST_F(StlTest, ThinZonesKeepEveryFacet)
{
    const struct {
        const char *name;
        int nx;
        double x0, h, t;
        float solved;  // the solved zone edge handed, or 0
    } cases[] = {
        {"a film of 1 x 1 x 5e-6 zones", 4, 0, 1, 5e-6, 0},
        {"the film 1 m from 0, 1e-6 thick", 4, 1, 1, 1e-6, 0},
        {"a film 1e-7 of its other edges thick", 4, 0, 1, 1e-7, 0},
        {"a film four float steps thick, 3 m from 0", 4, 3, 1, 4 * 0x1p-22, 0},
        {"a plate of 100 x 100 x 1e-4", 1, 0, 100, 1e-4, 0},
        {"a film solved in its zones", 4, 0, 1, 5e-6, 5e-6f},
        {"a film far from 0, four float steps thick", 4, 4e6, 1e5, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Facet> facets = parse_stl(draw([&] {
            if (c.solved > 0)
                PSetSolvedZoneEdge(c.solved);
            post_zones(c.nx, c.x0, c.h, c.t);
        }));
        // Top and bottom, two facets a zone; the sides, two a zone's edge.
        EXPECT_EQ(facets.size(), static_cast<size_t>(4 * c.nx * c.nx + 8 * c.nx));
        const AdmeshReport r = admesh(path());
        EXPECT_EQ(r.parts, 1);
        EXPECT_EQ(r.disconnected, 0);
        EXPECT_EQ(r.reversed, 0);
        auto side = [&](double d) { return double(static_cast<float>(c.x0 + d)) - static_cast<float>(c.x0); };
        const double volume = side(c.nx * c.h) * side(c.nx * c.h) * side(c.t);
        EXPECT_NEAR(volume_of(as_read(facets)), volume, 1e-6 * volume);
        PEmptyStruct(1);
    }
    // A block of 4 x 4 x 4 unit zones whose first layer is 5e-6 thick, its
    // layers' skins posted as runs of their own (closed surfaces that
    // touch).
    const std::vector<Facet> facets = parse_stl(draw([] {
        post_zones(4, 0, 1, 5e-6);
        for (int k = 0; k < 3; k++) {
            PSetInteriorColorIndex(3 + k);
            post_zones(4, 0, 1, 1, static_cast<float>(5e-6 + k));
        }
    }));
    EXPECT_EQ(facets.size(), 192u);
    const AdmeshReport r = admesh(path());
    EXPECT_EQ(r.parts, 1);
    EXPECT_EQ(r.disconnected, 0);
    const double top = static_cast<float>(static_cast<float>(5e-6 + 2) + 1.0f);
    EXPECT_NEAR(volume_of(as_read(facets)), 16 * top, 1e-6 * 16 * top);
    PEmptyStruct(1);
}

// Surfaces of one picture that are each open close together (blocks that
// meet at a seam, each posting its skin but the seam), and a mirror image
// of them (reflected at drawing time, under a mirroring transform) is
// another picture: the faces the two lay on the mirror plane lie inside
// the solid they make, left out as those of closed surfaces are.
TEST_F(StlTest, OpenSurfacesOfOnePictureCloseTogether)
{
    // The box [0, 2] x [0, 1] x [0, 1] as two halves across y = 0.5, each
    // without its face on the seam, and its mirror image about x = 0.
    auto halves = [] {
        std::vector<std::vector<Tri>> a = box(0, 2, 0, 0.5f, 0, 1), b = box(0, 2, 0.5f, 1, 0, 1);
        a.erase(a.begin() + 4);  // high y
        b.erase(b.begin() + 2);  // low y
        PSetInteriorColorIndex(2);
        post_triangles(a);
        PSetInteriorColorIndex(3);
        post_triangles(b);
    };
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "and its mirror image" : "alone");
        const std::vector<Facet> facets = parse_stl(draw([&] {
            halves();
            if (!mirrored)
                return;
            const float m[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            PSetGlobalTransform3(m);
            halves();
        }));
        // Each half keeps five faces of two facets; the images lose those
        // on x = 0.
        EXPECT_EQ(facets.size(), mirrored ? 32u : 20u);
        const AdmeshReport r = admesh(path());
        EXPECT_EQ(r.parts, 1);
        EXPECT_EQ(r.disconnected, 0);
        EXPECT_EQ(r.reversed, 0);
        EXPECT_NEAR(volume_of(facets), mirrored ? 4 : 2, 1e-9);
        PEmptyStruct(1);
    }
}

// Closed surfaces posted by separate runs of elements (the blocks of a
// mesh, the materials of a block) make one solid where they touch: the
// faces they share are left out however each side tiles them, an edge that
// one side cuts and the other does not is cut alike on both, and admesh
// finds the solid closed, outward and of its volume; at 0 and far from it
// (where a float step is a quarter of a box, and walls a box apart are
// not one wall).
TEST_F(StlTest, TouchingClosedSurfacesOfSeparateRunsMakeOneSolid)
{
    // The second box of [0, 2] x [0, 1] x [0, 1] tiles the wall x = 1 along
    // the other diagonal, or with a corner in the middle of its bottom edge,
    // which the second box's bottom face has too and the first box's not.
    const std::array<float, 3> w00 = {1, 0, 0}, w10 = {1, 1, 0}, w11 = {1, 1, 1}, w01 = {1, 0, 1},
                               mid = {1, 0.5f, 0}, b20 = {2, 0, 0}, b21 = {2, 1, 0};
    auto second = [&](bool split) {
        std::vector<std::vector<Tri>> b = box(1, 2, 0, 1, 0, 1);
        if (!split) {
            b[5] = {{w00, w01, w10}, {w10, w01, w11}};
        } else {
            b[5] = {{w00, w01, mid}, {mid, w01, w11}, {mid, w11, w10}};
            b[0] = {{w00, mid, b20}, {mid, w10, b21}, {mid, b21, b20}};
        }
        return b;
    };
    struct Case {
        const char *name;
        std::function<void()> post;
        int parts;
        double volume;
    } cases[] = {
        {"four boxes whose walls meet in a line",
         [] {
             for (int b = 0; b < 4; b++) {
                 PSetInteriorColorIndex(2 + b);
                 post_triangles(box(float(b % 2), float(b % 2 + 1), float(b / 2), float(b / 2 + 1), 0, 1));
             }
         },
         1, 4},
        // Far apart, the boxes' cells are looked up by an index rather
        // than laid out in a grid.
        {"four boxes whose walls meet in a line, and one far from them",
         [] {
             for (int b = 0; b < 4; b++) {
                 PSetInteriorColorIndex(2 + b);
                 post_triangles(box(float(b % 2), float(b % 2 + 1), float(b / 2), float(b / 2 + 1), 0, 1));
             }
             post_triangles(box(1000, 1001, 0, 1, 0, 1));
         },
         2, 5},
        {"a wall tiled along the other diagonal",
         [&] {
             post_triangles(box(0, 1, 0, 1, 0, 1));
             PSetInteriorColorIndex(3);
             post_triangles(second(false));
         },
         1, 2},
        {"an edge cut on one side only",
         [&] {
             post_triangles(box(0, 1, 0, 1, 0, 1));
             PSetInteriorColorIndex(3);
             post_triangles(second(true));
         },
         1, 2},
        {"one closed surface posted by two runs",
         [] {
             post_triangles(box(0, 1, 0, 1, 0, 1));
             PSetInteriorColorIndex(3);
             post_triangles(box(0, 1, 0, 1, 0, 1));
         },
         1, 1},
        // Zones whose face lists each give the face they share, wound
        // alike (a hexahedron beside a polyhedron).
        {"a shared face given twice the same way in one run",
         [] {
             std::vector<std::vector<Tri>> a = box(0, 1, 0, 1, 0, 1), b = box(1, 2, 0, 1, 0, 1);
             b[5] = a[3];
             post_triangles(a);
             post_triangles(b);
         },
         1, 2},
    };
    for (float origin : {0.0f, 4e6f})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (origin ? ", far" : ""));
            x_origin = origin;
            std::vector<Facet> facets = parse_stl(draw(c.post));
            x_origin = 0;
            std::string text;
            AdmeshReport r = admesh(path(), &text);
            EXPECT_EQ(r.parts, c.parts) << text;
            EXPECT_EQ(r.disconnected, 0) << text;
            EXPECT_EQ(r.reversed, 0) << text;
            EXPECT_EQ(r.normals_fixed, 0) << text;
            expect_unit_normals_along_winding(facets);
            EXPECT_NEAR(volume_of(facets), c.volume, 1e-9) << text;
            PEmptyStruct(1);
        }
}

// Quadrilateral and rectilinear 3-D meshes (the faces of structured
// blocks in pseudocolour, surface plots) become two facets a cell: six
// quadrilateral meshes round a box close it.
TEST_F(StlTest, QuadAndRectMeshesGiveTwoFacetsACell)
{
    // A 2 x 3 x 1 box, its faces as meshes of unit cells.
    std::string text = draw([] {
        const int n[3] = {3, 4, 2};  // points per axis
        for (int axis = 0; axis < 3; axis++)
            for (int side = 0; side < 2; side++) {
                const int a = (axis + 1) % 3, b = (axis + 2) % 3;
                std::vector<float> p[3];
                for (int j = 0; j < n[b]; j++)
                    for (int i = 0; i < n[a]; i++) {
                        float q[3];
                        q[axis] = side ? float(n[axis] - 1) : 0;
                        q[a] = float(i);
                        q[b] = float(j);
                        for (int k = 0; k < 3; k++) p[k].push_back(q[k]);
                    }
                PQuadMeshWData3(RUV_DATA_NONE, RUV_DATA_NONE, n[a], n[b], 0, 0, n[a], n[b], 0,
                                nullptr, nullptr, p[0].data(), p[1].data(), p[2].data(), nullptr,
                                nullptr);
            }
    });
    std::vector<Facet> facets = parse_stl(text);
    EXPECT_EQ(facets.size(), 2u * 2 * (2 * 3 + 3 * 1 + 1 * 2));
    expect_unit_normals_along_winding(facets);
    AdmeshReport r = admesh(path());
    EXPECT_EQ(r.parts, 1);
    EXPECT_EQ(r.reversed, 0);
    EXPECT_NEAR(r.volume, 6.0, 1e-4);
    PEmptyStruct(1);
    // A height field of 3 x 2 points on axes x[3], y[2].
    const float x[3] = {0, 1, 3}, y[2] = {0, 2}, z[6] = {0, 1, 0, 1, 2, 1};
    facets = parse_stl(draw([&] {
        PRectMeshWData3(RUV_DATA_NONE, RUV_DATA_NONE, 3, 2, 0, 0, 3, 2, 0, nullptr, nullptr, x, y,
                        z, nullptr, nullptr);
    }));
    ASSERT_EQ(facets.size(), 4u);
    double top = 0;
    for (const Facet &f : facets)
        for (const auto &v : f.v) top = std::max(top, v[2]);
    EXPECT_EQ(top, 2.0);
}

// An open surface has no outside: its facets are wound alike, the way
// most of them were posted; facets whose corners meet in the file are
// no faces.
TEST_F(StlTest, OpenSurfacesTakeTheWindingOfMostFacets)
{
    // A strip of three triangles in z = 0, the middle one posted turned
    // over, then a triangle with two corners the same to six decimals.
    std::vector<Facet> f = parse_stl(draw([] {
        const float x1[] = {0, 1, 0}, y1[] = {0, 0, 1};
        const float x2[] = {1, 0, 1}, y2[] = {0, 1, 1};
        const float x3[] = {1, 2, 1}, y3[] = {0, 0, 1};
        const float xd[] = {5, 5.0000001f, 6}, yd[] = {0, 0, 1};
        const float z[] = {0, 0, 0};
        PFillArea3(3, x1, y1, z);
        PFillArea3(3, x2, y2, z);
        PFillArea3(3, x3, y3, z);
        PFillArea3(3, xd, yd, z);
    }));
    ASSERT_EQ(f.size(), 3u);
    expect_unit_normals_along_winding(f);
    for (const Facet &t : f)
        EXPECT_EQ(t.n[2], 1.0);
}

// A sloped open sheet far from 0, where the file's floats are a quarter
// apart: rounding crumples it, and the small volume that gives it is no
// reason to turn it over; it keeps the winding it was posted with, either
// way.
TEST_F(StlTest, AnOpenSheetCrumpledByRoundingFarFromZeroKeepsItsWinding)
{
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "posted up" : "posted down");
        std::vector<Facet> f = parse_stl(draw([up] {
            for (int i = 0; i < 8; i++)
                for (int j = 0; j < 6; j++) {
                    const double x[4] = {i + 0.0, i + 1.0, i + 1.0, i + 0.0};
                    const double y[4] = {j + 0.0, j + 0.0, j + 1.0, j + 1.0};
                    float px[4], py[4], pz[4];
                    for (int k = 0; k < 4; k++) {
                        const int at = up ? k : 3 - k;
                        px[k] = static_cast<float>(4e6 + x[at]);
                        py[k] = static_cast<float>(4e6 + y[at]);
                        pz[k] = static_cast<float>(4e6 + 1 + 0.1 * x[at] + 0.07 * y[at]);
                    }
                    PFillArea3(4, px, py, pz);
                }
        }));
        PEmptyStruct(1);
        ASSERT_EQ(f.size(), 96u);
        int turned = 0;
        for (const Facet &t : f)
            turned += (t.n[2] > 0) != up;
        EXPECT_EQ(turned, 0);
    }
}

// Rotation, non-uniform scale, translation and a mirror: the facets stay
// a closed, outward-facing solid with unit normals.
TEST_F(StlTest, TransformedCubesKeepUnitOutwardNormals)
{
    struct Case {
        const char *name;
        double sx, sy, sz, angle;
        double volume;
    } cases[] = {
        {"rotated and stretched", 2, 1, 3, 0.5, 6},
        {"mirrored", -1, 1, 1, 0.25, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float m[16];
        int error = 0;
        PBuildTransformMatrix3(0, 0, 0, 10, 20, 30, 0.3, c.angle, 0.1, c.sx, c.sy, c.sz, &error,
                               m);
        ASSERT_EQ(error, 0);
        std::string text = draw([&] {
            PSetGlobalTransform3(m);
            unit_cube();
        });
        std::vector<Facet> facets = parse_stl(text);
        EXPECT_EQ(facets.size(), 12u);
        expect_unit_normals_along_winding(facets);
        AdmeshReport r = admesh(path());
        EXPECT_EQ(r.parts, 1);
        EXPECT_EQ(r.reversed, 0);
        EXPECT_EQ(r.normals_fixed, 0);
        EXPECT_NEAR(r.volume, c.volume, 1e-3);
        PEmptyStruct(1);
    }
}

TEST_F(StlTest, FansStopAtARepeatedFirstPoint)
{
    struct Case {
        const char *name;
        std::vector<float> x, y;
        std::size_t facets;
    } cases[] = {
        {"four points, the last repeating the first", {0, 1, 1, 0}, {0, 0, 1, 0}, 1},
        {"five points without a repeat", {0, 1, 2, 1, 0}, {0, 0, 1, 2, 1}, 3},
        {"a repeat in the middle", {0, 1, 1, 0, 5}, {0, 0, 1, 0, 5}, 1},
        {"two points", {0, 1}, {0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> z(c.x.size(), 0.0f);
        std::vector<Facet> facets = parse_stl(draw([&] {
            PFillArea3(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), z.data());
        }));
        EXPECT_EQ(facets.size(), c.facets);
        if (!facets.empty()) {
            EXPECT_EQ(facets[0].v[1][0], c.x[1]);
            EXPECT_EQ(facets[0].v[2][1], c.y[2]);
        }
        PEmptyStruct(1);
    }
}

TEST_F(StlTest, TriangleUnderIdentityHasNormalAlongZ)
{
    const float x[] = {0, 1, 0}, y[] = {0, 0, 1}, z[] = {0, 0, 0};
    std::string text = draw([&] { PFillArea3(3, x, y, z); });
    EXPECT_EQ(text,
              "solid\n"
              "  facet normal 0.000000 0.000000 1.000000\n"
              "    outer loop\n"
              "      vertex 0.000000 0.000000 0.000000\n"
              "      vertex 1.000000 0.000000 0.000000\n"
              "      vertex 0.000000 1.000000 0.000000\n"
              "    endloop\n"
              "  endfacet\n"
              "endsolid\n");
}

TEST_F(StlTest, TranslationMovesVerticesNotNormals)
{
    const float x[] = {0, 1, 0}, y[] = {0, 0, 1}, z[] = {0, 0, 0};
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    std::vector<Facet> f = parse_stl(draw([&] {
        PSetGlobalTransform3(m);
        PFillArea3(3, x, y, z);
    }));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].v[1][0], 6);
    EXPECT_EQ(f[0].v[1][1], 6);
    EXPECT_EQ(f[0].v[1][2], 7);
    EXPECT_EQ(f[0].n[0], 0);
    EXPECT_EQ(f[0].n[1], 0);
    EXPECT_EQ(f[0].n[2], 1);
}

TEST_F(StlTest, LinesAndTextGiveAnEmptySolid)
{
    const float x[] = {0, 1}, y[] = {0, 1}, z[] = {0, 1};
    EXPECT_EQ(draw([&] {
                  PPolyline3(2, x, y, z);
                  PPolyline(2, x, y);
                  PText(0, 0, "text");
                  PFillArea(2, x, y);
              }),
              "solid\nendsolid\n");
}

// Given set normals go through the inverse transpose: under a stretch
// along x a tilted normal leans less toward x, not more.
TEST_F(StlTest, SetNormalsGoThroughTheInverseTranspose)
{
    // Two sets of 3 vertices; records with a colour (vertex flag 1).
    const float vertices[] = {0, 0, 0, 7, 1, 0, 0, 7, 0, 1, 0, 7,
                              0, 0, 1, 7, 1, 0, 1, 7, 0, 1, 1, 7};
    const float facets[] = {9, 1, 0, 1, 9, 0, 0, 5};  // colour, then the normal
    const int ends[] = {2, 5};
    float stretch[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<Facet> f = parse_stl(draw([&] {
        PSetGlobalTransform3(stretch);
        PFillAreaSetWData3(RUV_DATA_COLOR_NORMAL, RUV_DATA_COLOR, 0, facets, 2, ends, vertices);
    }));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[0].n[0], 0.5 / std::sqrt(1.25), 1e-6);
    EXPECT_NEAR(f[0].n[2], 1.0 / std::sqrt(1.25), 1e-6);
    EXPECT_EQ(f[1].n[2], 1.0);
    EXPECT_EQ(f[0].v[1][0], 2.0);
    EXPECT_EQ(f[1].v[0][2], 1.0);
}

TEST_F(StlTest, SetsFanEachLoop)
{
    const float x[] = {0, 1, 1, 0, 5, 6, 5}, y[] = {0, 0, 1, 1, 0, 0, 1};
    const float z[] = {0, 0, 0, 0, 2, 2, 2};
    const int ends[] = {3, 6};
    for (bool hollow : {false, true}) {
        std::vector<Facet> f = parse_stl(draw([&] {
            if (hollow)
                PHollowFillAreaSet3(2, ends, x, y, z);
            else
                PFillAreaSet3(2, ends, x, y, z);
        }));
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[2].v[0][0], 5);
        EXPECT_EQ(f[2].v[0][2], 2);
        PEmptyStruct(1);
    }
}

TEST_F(StlTest, TriangleMeshGivesAFacetPerTriangle)
{
    // Vertex flag 1: x, y, z and a colour per vertex.
    const float vertex_data[] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    const int corners[] = {0, 1, 2, 0, 2, 3, 0, 2, 99};  // the last names no vertex
    std::vector<Facet> f = parse_stl(draw([&] {
        PTriMeshWData3(RUV_DATA_NONE, RUV_DATA_COLOR, 3, 4, 0, corners, nullptr, vertex_data);
    }));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].v[2][1], 1);
    expect_unit_normals_along_winding(f);
}

// An executed structure's transform ends with it; a referenced one's
// stays.  The structure's triangle, drawn twice, is one face of the file.
TEST_F(StlTest, ExecutedStructuresRestoreTheTransform)
{
    const float x[] = {0, 1, 0}, y[] = {0, 0, 1}, z[] = {0, 0, 0};
    const float x2[] = {2, 3, 2}, x4[] = {4, 5, 4};
    float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    build_structure(2, [&] {
        PSetGlobalTransform3(up);
        PFillArea3(3, x, y, z);
    });
    std::vector<Facet> f = parse_stl(draw([&] {
        PExecuteStruct(2);
        PFillArea3(3, x2, y, z);
        PReferenceStruct(2);
        PFillArea3(3, x4, y, z);
        PExecuteStruct(77);
    }));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].v[0][0], 0);
    EXPECT_EQ(f[0].v[0][2], 10);
    EXPECT_EQ(f[1].v[0][0], 2);
    EXPECT_EQ(f[1].v[0][2], 0);
    EXPECT_EQ(f[2].v[0][0], 4);
    EXPECT_EQ(f[2].v[0][2], 10);
}

// A user-defined element gets the view and a 2100-pixel window, and may
// draw through the driver's table; type 13 there only says it is not
// written.
TEST_F(StlTest, UserDefinedElementDrawsThroughTheTable)
{
    static int width, height;
    static float clip_x_max;
    auto draw_fn = [](void *, float *, float *, float *clip, int w, int h,
                      RuvTraversalContext *ctx, RuvElementTable *table) {
        width = w;
        height = h;
        clip_x_max = clip[1];
        float coords[9] = {0, 1, 0, 0, 0, 1, 3, 3, 3};
        RuvPointsData d = {3, coords};
        table->fn[RUV_EL_FILL_AREA3](ctx, &d);
        table->fn[RUV_EL_FILL_AREA_DATA3](ctx, &d);
        return 0;
    };
    testing::internal::CaptureStderr();
    std::vector<Facet> f = parse_stl(draw([&] { PUserDefined(draw_fn, nullptr, nullptr); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "stl_exec_pfad3 not yet implemented\n");
    EXPECT_EQ(width, 2100);
    EXPECT_EQ(height, 2100);
    EXPECT_EQ(clip_x_max, 1.0f);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].v[0][2], 3);
}

TEST_F(StlTest, UnknownViewIndexIsReported)
{
    testing::internal::CaptureStdout();
    draw([] { PSetViewIndex(4); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The view index is not defined.\n\n");
}

TEST_F(StlTest, SlotsThatCannotApplySayWhy)
{
    ASSERT_EQ(POpenWorkstation(1, path().c_str(), RUV_DRIVER_STL), 0);
    testing::internal::CaptureStdout();
    PSetWorkstationAttr(1, 0, 0, 10, 10, "t");
    PSetWorkstationStereoMode(1, 1);
    PSetWorkstationAspectMode(1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PSetWorkstationAttr: Ignoring function, cannot set attributes for a STL "
              "workstation.\n"
              "PSetWorkstationStereoMode: Ignoring function, cannot set stereo mode for a STL "
              "workstation.\n"
              "PSetWorkstationAspectMode: Ignoring function, cannot set aspect mode for a STL "
              "workstation.\n");
    EXPECT_NE(PSaveWorkstationImage(1, dir.file("x").c_str(), "tif", ""), 0);
}

TEST_F(StlTest, SecondWorkstationFinishesTheFirstFile)
{
    const float x[] = {0, 1, 0}, y[] = {0, 0, 1}, z[] = {0, 0, 0};
    build_structure(1, [&] { PFillArea3(3, x, y, z); });
    ASSERT_EQ(POpenWorkstation(1, dir.file("a.stl").c_str(), RUV_DRIVER_STL), 0);
    post(1, 1);
    PUpdateWorkstation(1, 0);
    ASSERT_EQ(POpenWorkstation(2, dir.file("b.stl").c_str(), RUV_DRIVER_STL), 0);
    post(2, 1);
    PUpdateWorkstation(1, 0);  // its file is gone: nothing
    PUpdateWorkstation(2, 0);
    PCloseWorkstation(1);
    PCloseWorkstation(2);
    EXPECT_EQ(parse_stl(read_text(dir.file("a.stl"))).size(), 1u);
    EXPECT_EQ(parse_stl(read_text(dir.file("b.stl"))).size(), 1u);
}

TEST_F(StlTest, FailuresToOpenOrWriteAreReported)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_EQ(POpenWorkstation(1, dir.file("no/such/dir.stl").c_str(), RUV_DRIVER_STL), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("stl: cannot open"), std::string::npos);

    ASSERT_EQ(symlink("/dev/full", path().c_str()), 0);
    const float x[] = {0, 1, 0}, y[] = {0, 0, 1}, z[] = {0, 0, 0};
    build_structure(1, [&] { PFillArea3(3, x, y, z); });
    ASSERT_EQ(POpenWorkstation(1, path().c_str(), RUV_DRIVER_STL), 0);
    post(1, 1);
    RuvControlTable *stl = ruv_driver_tables[RUV_DRIVER_STL];
    stl->redraw(1);
    EXPECT_EQ(stl->close(1), -1);
    EXPECT_EQ(stl_file_failed(), 1);  // for the caller to tell
    PCloseWorkstation(1);

    ASSERT_EQ(POpenWorkstation(1, dir.file("good.stl").c_str(), RUV_DRIVER_STL), 0);
    EXPECT_EQ(stl->close(1), 0);
    EXPECT_EQ(stl_file_failed(), 0);
    PCloseWorkstation(1);
}

// Numbers are written as printf's "%f" writes them: rounded to six
// decimals, ties to even, the sign of a negative zero kept, large numbers
// in full.
TEST(StlNumbers, AreWrittenAsPrintfWritesThem)
{
    std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 0.0078125, -0.0078125, 1.0000005,
                                  2.5e-7, 5e-7, 4.9999999999e-7, 1.5e-6, 2.5e-6, 9.9999995,
                                  999999.9999995, 0.1, 1e11, 999999999999.9999, 1e12, -1e12,
                                  1.0000000001e12, 1e20, -3.4e38, 1.7976931348623157e308,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(), 4503599627370495.5,
                                  9007199254740993.0, 123.456789012345,
                                  // Rounding up across a power of ten, and
                                  // small negatives that round to a signed zero.
                                  0.99999995, 9.9999995e-1f, 0.9999995, 0.99999949999999999, 99.9999995,
                                  -0.99999995, -4e-7, -5e-7, -5.0000001e-7, -1e-300,
                                  // Float extremes: denormals, the least
                                  // normal, the greatest, as floats become
                                  // doubles.
                                  std::numeric_limits<float>::denorm_min(),
                                  -std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(), 3.4028234e38, 1e38f, 1e12f, 999999.94f,
                                  // Large exponents either side of the text's
                                  // last decimal.
                                  1e-6, 1e-5, 1e100, -1e200, 1e308, 4.5e15, 1e16 + 2, 1.8446744073709552e19};
    // Ties at the last decimal that a double holds exactly: odd multiples
    // of 2^-7 .. 2^-20 below 4, and their neighbours.
    for (int e = 7; e <= 20; e++)
        for (int k = 1; k < 64; k += 2) {
            const double t = std::ldexp(k, -e);
            values.insert(values.end(), {t, -t, std::nextafter(t, 0.0), std::nextafter(t, 1.0)});
        }
    std::mt19937_64 random(11);
    for (int i = 0; i < 200000; i++) {
        // Any bits, then numbers of the sizes coordinates have.
        uint64_t b = random();
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(std::ldexp(static_cast<double>(static_cast<int64_t>(random() >> 11)) - std::ldexp(1, 52),
                                    static_cast<int>(random() % 100) - 90));
        values.push_back(static_cast<float>(std::ldexp(static_cast<double>(random() >> 40), -14)));
    }
    size_t wrong = 0;
    for (double v : values) {
        char want[STL_NUMBER_MAX + 1], got[STL_NUMBER_MAX + 1];
        std::snprintf(want, sizeof want, "%f", v);
        *stl_put_number(got, v) = '\0';
        if (std::strcmp(want, got) != 0 && ++wrong <= 10)
            ADD_FAILURE() << "%f of " << std::hexfloat << v << ": printf " << want << ", ours " << got;
        // Components of normals are kept packed, and turned over by a bit.
        if (!(std::fabs(v) <= 2))
            continue;
        for (const uint32_t turned : {0u, 1u}) {
            std::snprintf(want, sizeof want, "%f", turned ? -v : v);
            *stl_put_unit(got, stl_pack_unit(v) ^ turned) = '\0';
            if (std::strcmp(want, got) != 0 && ++wrong <= 10)
                ADD_FAILURE() << "%f of packed " << std::hexfloat << v << (turned ? " turned" : "") << ": printf "
                              << want << ", ours " << got;
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << values.size();
}

// Vertices are the floats readers take them as: "%f" where its text reads
// back as the same float (a unit-scale file's grid points), else "%.9g"
// of that float, which always does.
TEST(StlNumbers, VerticesReadBackAsTheSameFloat)
{
    const struct {
        double v;
        const char *text;
    } table[] = {
        {0.0, "0.000000"},       {-0.0, "-0.000000"},       {0.5, "0.500000"},         {1, "1.000000"},
        {-2.25, "-2.250000"},    {0.1f, "0.100000"},        {1e6, "1000000.000000"},   {4096.5, "4096.500000"},
        {1.2345678f, "1.23456776"}, {1e-6f, "0.000001"}, {1.5e-6f, "1.50000005e-06"}, {2.5e-9f, "2.49999998e-09"},
        {-3e-7f, "-3.00000011e-07"}, {1e-40f, "9.9999461e-41"}, {16777216.0f, "16777216.000000"},
        {0.1, "0.100000"},       /* the double between floats: written as the float nearest it */
        {1e-6 + 1e-15, "0.000001"}, {3e38f, "300000000549775575777803994281145270272.000000"},
    };
    for (const auto &row : table) {
        char got[STL_NUMBER_MAX + 1];
        *stl_put_vertex(got, row.v) = '\0';
        EXPECT_STREQ(got, row.text) << std::hexfloat << row.v;
    }
    std::mt19937_64 random(97);
    size_t wrong = 0, as_f = 0;
    for (int i = 0; i < 200000; i++) {
        // Floats of every size a coordinate takes, and doubles between them.
        const double v = std::ldexp(static_cast<double>(static_cast<int64_t>(random() >> 11)) - std::ldexp(1, 52),
                                    static_cast<int>(random() % 120) - 100);
        const float f = static_cast<float>(v);
        char got[STL_NUMBER_MAX + 1], fixed[STL_NUMBER_MAX + 1], general[64];
        *stl_put_vertex(got, v) = '\0';
        std::snprintf(fixed, sizeof fixed, "%f", static_cast<double>(f));
        std::snprintf(general, sizeof general, "%.9g", static_cast<double>(f));
        const bool fixed_reads_back = std::strtof(fixed, nullptr) == f;
        as_f += fixed_reads_back;
        if ((std::strcmp(got, fixed_reads_back ? fixed : general) != 0 || std::strtof(got, nullptr) != f) &&
            ++wrong <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": ours " << got << ", \"%f\" " << fixed << ", \"%.9g\" "
                          << general;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(as_f, 1000u);  // both forms were met
}

// Small open triangles and one large one: each small one stays as it is,
// and the large one is split at the corners of the small ones that lie on
// its edge, whatever the sizes of the two kinds.
TEST_F(StlTest, ALargeOpenTriangleBesideManySmallOnesIsSplitWhereTheyTouchIt)
{
    const int rows = 40, columns = 200;  // small triangles, 0.2 on a side
    const int touching = 9;              // of them on the large one's lower edge
    std::string text = draw([&] {
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++) {
                const float x0 = 0.5f * c, y0 = 5 + 0.5f * r;
                const float x[3] = {x0, x0 + 0.2f, x0}, y[3] = {y0, y0, y0 + 0.2f}, z[3] = {0, 0, 0};
                PFillArea3(3, x, y, z);
            }
        // Below them, the large one from (0, 0) to (100, 0) and (50, -50);
        // small ones below it touch its upper edge y = 0 with a corner.
        const float x[3] = {0, 50, 100}, y[3] = {0, -50, 0}, z[3] = {0, 0, 0};
        PFillArea3(3, x, y, z);
        for (int t = 1; t <= touching; t++) {
            const float x0 = 10.0f * t;
            const float tx[3] = {x0, x0 + 0.3f, x0 - 0.3f}, ty[3] = {0, 2, 2}, tz[3] = {0, 0, 0};
            PFillArea3(3, tx, ty, tz);
        }
    });
    std::vector<Facet> facets = parse_stl(text);
    // The large one becomes a fan of touching + 1 facets from its corner
    // across the split edge.
    ASSERT_EQ(facets.size(), static_cast<size_t>(rows * columns + touching + touching + 1));
    expect_unit_normals_along_winding(facets);
    double large_area = 0;
    int apex = 0;
    for (const Facet &f : facets) {
        double lowest = 1e9;
        for (const auto &v : f.v) lowest = std::min(lowest, v[1]);
        if (lowest > -1) continue;  // a small one
        const double ax = f.v[1][0] - f.v[0][0], ay = f.v[1][1] - f.v[0][1];
        const double bx = f.v[2][0] - f.v[0][0], by = f.v[2][1] - f.v[0][1];
        large_area += std::fabs(ax * by - ay * bx) / 2;
        apex += f.v[0][0] == 50 && f.v[0][1] == -50;
    }
    EXPECT_NEAR(large_area, 2500, 1e-3);
    EXPECT_EQ(apex, touching + 1);
}

// The driver's helper threads make their parts of the solid and of its
// text as the engine's thread would: a block of touching boxes, each a run
// of its own whose walls its neighbours tile along the other diagonal, its
// corners solved, and an open sheet beside it (a frame of more facets than
// the parts the threads take) gives the same file with none, one and three
// helpers; the file is the block's closed skin, and the next frame is
// made of its own facets alone.
TEST_F(StlTest, TheFileIsTheSameWhateverTheHelperThreads)
{
    const int nx = 24, ny = 24, nz = 10;
    auto post = [&] {
        PSetSolvedZoneEdge(1);
        for (int k = 0; k < nz; k++)
            for (int j = 0; j < ny; j++)
                for (int i = 0; i < nx; i++) {
                    std::vector<std::vector<Tri>> b = box(float(i), float(i + 1), float(j), float(j + 1), float(k),
                                                          float(k + 1));
                    if ((i + j + k) % 2)
                        for (std::vector<Tri> &f : b)  // the quadrilateral's other diagonal
                            f = {{f[0][0], f[0][1], f[1][2]}, {f[0][1], f[0][2], f[1][2]}};
                    PSetInteriorColorIndex(2 + (i + j + k) % 2);
                    post_triangles(b);
                }
        PSetSolvedZoneEdge(0);
        PSetInteriorColorIndex(4);
        for (int i = 0; i < 100; i++) {
            const float x[3] = {float(nx + 1), float(nx + 2), float(nx + 1)}, y[3] = {float(i), float(i), float(i + 1)},
                        z[3] = {0, 0, 0};
            PFillArea3(3, x, y, z);
        }
    };
    std::string once;
    for (int helpers : {0, 1, 3}) {
        SCOPED_TRACE(helpers);
        stl_set_helpers(helpers);
        const std::string text = draw(post);
        PEmptyStruct(1);
        if (helpers == 0) {
            once = text;
            std::vector<Facet> facets = parse_stl(text);
            // Two facets a square of the skin, and the sheet.
            EXPECT_EQ(facets.size(), static_cast<size_t>(4 * (nx * ny + ny * nz + nz * nx) + 100));
            facets.erase(std::remove_if(facets.begin(), facets.end(), [&](const Facet &f) { return f.v[0][0] > nx; }),
                         facets.end());
            EXPECT_NEAR(volume_of(facets), nx * ny * nz, 1e-6);
        }
        EXPECT_TRUE(text == once);
    }
    // What the helpers found of one frame (faces of open pieces, here of
    // many runs) is gone by the next, a single triangle.
    draw([] {
        for (int i = 0; i < 2000; i++) {
            const float x[3] = {float(i), float(i) + 1, float(i)}, y[3] = {0, 0, 1}, z[3] = {0, 0, 0};
            PSetInteriorColorIndex(2 + i % 2);
            PFillArea3(3, x, y, z);
        }
    });
    PEmptyStruct(1);
    EXPECT_EQ(parse_stl(draw([] {
                  const float x[3] = {0, 1, 0}, y[3] = {0, 0, 1}, z[3] = {0, 0, 0};
                  PFillArea3(3, x, y, z);
              })).size(),
              1u);
    PEmptyStruct(1);
    stl_set_helpers(-1);
}

// The sorts of the solid builder give std::sort's order: pairs sorted by
// their bits, with many equal keys and with none.
TEST(StlSorts, GiveTheOrderOfStdSort)
{
    std::mt19937_64 random(7);
    for (int spread : {16, 1 << 30}) {
        SCOPED_TRACE(spread);
        const std::size_t n = 100000;
        StlArray<std::pair<int, int>> pairs(n);
        for (auto &p : pairs)
            p = {static_cast<int>(random() % spread), static_cast<int>(random() % spread)};
        std::vector<std::pair<int, int>> expected(pairs.begin(), pairs.end());
        std::sort(expected.begin(), expected.end());
        StlArray<uint64_t> keys, scratch;
        stl_build::sort_pairs(pairs, keys, scratch);
        EXPECT_TRUE(std::equal(pairs.begin(), pairs.end(), expected.begin(), expected.end()));
    }
}

// The large arrays a solid is built with are blocks the driver maps on its
// own, gone from the process once given back; when none can be mapped
// (the address space limited), the allocator the program lends serves,
// and its block goes back through it.
bool mapped(void *p, std::size_t bytes)
{
    std::vector<unsigned char> pages((bytes + 4095) / 4096);
    return mincore(p, bytes, pages.data()) == 0;
}

alignas(4096) char lent_block[std::size_t(4) << 20];
int lent_given = 0, lent_back = 0;
void *lend(std::size_t bytes)
{
    lent_given++;
    return bytes <= sizeof lent_block ? lent_block : nullptr;
}
void take_back(void *p)
{
    lent_back += p == lent_block;
}

TEST(StlLargeArrays, AreMappedAloneAndTheLentAllocatorServesWhenNoneCanBeMapped)
{
    const std::size_t bytes = std::size_t(3) << 20;
    ruv_set_large_memory(lend, take_back);
    void *p = stl_large_alloc(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lent_given, 0);
    std::memset(p, 1, bytes);
    EXPECT_TRUE(mapped(p, bytes));
    stl_large_free(p, bytes);
    EXPECT_FALSE(mapped(p, bytes)) << "the block stayed in the process";
#if KVX_ADDRESS_SANITIZER
    ruv_set_large_memory(nullptr, nullptr);
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No room for another mapping of the block's size.
        struct rlimit none = {0, RLIM_INFINITY};
        getrlimit(RLIMIT_AS, &none);
        FILE *status = std::fopen("/proc/self/status", "r");
        char line[256];
        long kb = 0;
        while (status && std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmSize: %ld", &kb) == 1)
                break;
        const struct rlimit tight = {static_cast<rlim_t>(kb + 1024) << 10, none.rlim_max};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            _exit(3);
        void *q = stl_large_alloc(bytes);
        const bool lent = q == lent_block && lent_given == 1;
        stl_large_free(q, bytes);
        _exit(lent && lent_back == 1 ? 0 : 1);
    }
    int code = -1;
    ASSERT_EQ(waitpid(child, &code, 0), child);
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << "the lent allocator did not serve, or its block did not go back";
    ruv_set_large_memory(nullptr, nullptr);
#endif
}

}  // namespace

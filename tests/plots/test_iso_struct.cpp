// Iso-surfaces of structured blocks: a sphere of a distance field checked
// exactly for closure and orientation and numerically for size, vertex
// positions and normals; the edge cases of small and split blocks.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>
#include <tuple>
#include <vector>

#include "engine/plots/kernels.h"
#include "mesh_check.h"
#include "sample_data.h"
#include "tests/fixtures/samples.h"

namespace {

// With these values the sphere spans 11.6 to 51.6 in x, 12.2 to 52.2 in y and 11.9 to 51.9 in z.
// It stays clear of the borders of the 0 to 63 grid, which the tests that demand a closed surface
// depend on.
constexpr int N = 64;
constexpr double R = 20;
const double C[3] = {31.6, 32.2, 31.9};

// A block with one coordinate list per axis and one value per node, i running fastest, then j,
// then k.
struct Field {
    int ni, nj, nk;
    std::vector<float> x, y, z, v;
};

// Fills a block with the distance to C, so the level R is the sphere and values grow outwards. i0,
// j0 and k0 shift the block within the common grid: two blocks that share a node plane get
// identical coordinates and values there.
Field sphere_field(int ni, int nj, int nk, int i0 = 0, int j0 = 0, int k0 = 0)
{
    Field f{ni, nj, nk, {}, {}, {}, {}};
    for (int i = 0; i < ni; i++) f.x.push_back(float(i0 + i));
    for (int j = 0; j < nj; j++) f.y.push_back(float(j0 + j));
    for (int k = 0; k < nk; k++) f.z.push_back(float(k0 + k));
    for (int k = 0; k < nk; k++)
        for (int j = 0; j < nj; j++)
            for (int i = 0; i < ni; i++)
                f.v.push_back(static_cast<float>(std::sqrt(std::pow(f.x[i] - C[0], 2) +
                                                           std::pow(f.y[j] - C[1], 2) +
                                                           std::pow(f.z[k] - C[2], 2))));
    return f;
}

// Checks a surface of sphere_field at level R. stride is the number of floats per vertex, 6 for
// position and normal or 7 with a colour between them. It needs a complete sphere, since closure,
// area and volume are all tested.
void expect_sphere(const Surface &s, int stride, double max_normal_deg)
{
    MeshCheck mc = check_mesh(s.tris, s.ntris, s.nverts, true);
    EXPECT_EQ(mc.error, "");
    const double area = mesh_area(s.verts, stride, s.tris, s.ntris);
    const double vol = mesh_volume(s.verts, stride, s.tris, s.ntris);
    EXPECT_NEAR(area / (4 * M_PI * R * R), 1, 0.005);
    // Normals point up the field, outwards: the volume comes out positive.
    EXPECT_NEAR(vol / (4.0 / 3 * M_PI * R * R * R), 1, 0.005);
    double worst_r = 0, worst_deg = 0;
    for (int v = 0; v < s.nverts; v++) {
        // The cast makes the offset a long product, so it cannot overflow an int on a large
        // surface.
        const float *p = s.verts + static_cast<long>(v) * stride;
        const double d[3] = {p[0] - C[0], p[1] - C[1], p[2] - C[2]};
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        worst_r = std::max(worst_r, std::fabs(r - R));
        // The normal is the last three floats in both layouts, which spares a case for the
        // coloured one.
        const float *n = p + stride - 3;
        const double c = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / r;
        // Rounding can push the cosine slightly above 1, where acos returns NaN; std::max would
        // then keep the old worst value and hide the vertex. The clamp turns such a cosine into an
        // angle of 0.
        worst_deg = std::max(worst_deg, std::acos(std::min(1.0, c)) * 180 / M_PI);
    }
    // Linear interpolation along a unit edge misses a distance field by at most about 1 / (8 * 20)
    // = 0.006 here, so 0.01 leaves room for that and little more.
    EXPECT_LT(worst_r, 0.01);
    EXPECT_LT(worst_deg, max_normal_deg);
}

// Crossed edges of a block, counted independently of the kernel.
long crossed_edges(const Field &f, float iso)
{
    long n = 0;
    // A node equal to the level counts as above, the same rule the kernel is held to in
    // NodeAtTheLevelHoldsTheVertex.
    auto at = [&](int i, int j, int k) { return f.v[i + f.ni * (j + static_cast<long>(f.nj) * k)] >= iso; };
    for (int k = 0; k < f.nk; k++)
        for (int j = 0; j < f.nj; j++)
            for (int i = 0; i < f.ni; i++) {
                // Each node looks only at its neighbour in the + direction of each axis, so an
                // edge is counted once, and the bounds tests drop edges that would leave the
                // block.
                if (i + 1 < f.ni && at(i, j, k) != at(i + 1, j, k)) n++;
                if (j + 1 < f.nj && at(i, j, k) != at(i, j + 1, k)) n++;
                if (k + 1 < f.nk && at(i, j, k) != at(i, j, k + 1)) n++;
            }
    return n;
}

TEST(IsoRect, SphereIsClosedAndAccurate)
{
    Field f = sphere_field(N, N, N);
    Surface s;
    gen_iso_rect(R, f.v.data(), N, N, N, f.x.data(), f.y.data(), f.z.data(), &s.verts,
                 &s.nverts, &s.tris, &s.ntris);
    ASSERT_GT(s.ntris, 0);
    // One vertex per crossed edge: cells around an edge must share its vertex. A kernel that
    // emitted vertices per cell would exceed this count.
    EXPECT_EQ(s.nverts, crossed_edges(f, R));
    expect_sphere(s, 6, 1.0);
}

TEST(IsoRect, DescendingAxisStillFacesUp)
{
    // The x axis running backwards: cells turn left-handed, the surface
    // must still face up the field.
    Field f = sphere_field(N, N, N);
    std::vector<float> x(N);
    // Coordinates run from 63.2 down to 0.2. Node i now lies at C[0] + (C[0] - i), as far from the
    // centre as before, so the unchanged values are still the distance to C and the same sphere
    // check applies. Triangles left unturned would give a negative volume.
    for (int i = 0; i < N; i++) x[i] = static_cast<float>(2 * C[0] - i);
    Surface s;
    gen_iso_rect(R, f.v.data(), N, N, N, x.data(), f.y.data(), f.z.data(), &s.verts, &s.nverts,
                 &s.tris, &s.ntris);
    expect_sphere(s, 6, 1.0);
}

TEST(IsoRect, ColouredSphereClampsItsColours)
{
    Field f = sphere_field(N, N, N);
    std::vector<float> cvar(f.v.size());
    // i runs fastest and the row length is N, so n % N is the node's i, which equals its x. The
    // colour value interpolated at a vertex is therefore its x coordinate, and the expected colour
    // can be worked out from the position alone.
    for (size_t n = 0; n < cvar.size(); n++) cvar[n] = static_cast<float>(n % N);  // x index
    Surface s;
    // Colours of x below 20 and above 40 fall outside the mapped range.
    gen_iso_rect_var(R, f.v.data(), N, N, N, f.x.data(), f.y.data(), f.z.data(), cvar.data(),
                     20, 40, 32, 255, &s.verts, &s.nverts, &s.tris, &s.ntris);
    // Stride 7: the colour sits at index 3, between position and normal.
    expect_sphere(s, 7, 1.0);
    float lo = 1e9f, hi = -1e9f;
    for (int v = 0; v < s.nverts; v++) {
        const float *p = s.verts + 7L * v;
        lo = std::min(lo, p[3]);
        hi = std::max(hi, p[3]);
        // The range 20 to 40 is spread over 224 = 256 - 32 steps: x = 30 gives 32 + 0.5 * 224 =
        // 144, while x = 40 would give 256 and is clamped to 255. Vertices outside the open
        // interval are left to the lo and hi checks.
        const float want = 32 + (p[0] - 20) / 20 * 224;
        if (want > 32 && want < 255) {
            EXPECT_NEAR(p[3], want, 1e-2) << v;
        }
    }
    // The sphere reaches from x = 11.6 to 51.6, beyond both ends of the range, so both clamped
    // colours must occur, and exactly.
    EXPECT_EQ(lo, 32);
    EXPECT_EQ(hi, 255);
    // An empty colour range maps every vertex to the first colour.
    Surface e;
    // A range of 7 to 7 has zero width, so scaling by it would divide by zero.
    gen_iso_rect_var(R, f.v.data(), N, N, N, f.x.data(), f.y.data(), f.z.data(), cvar.data(),
                     7, 7, 32, 255, &e.verts, &e.nverts, &e.tris, &e.ntris);
    for (int v = 0; v < e.nverts; v++) ASSERT_EQ(e.verts[7L * v + 3], 32);
}

// Vertices of a surface by position (exact floats) and triangles over them.
struct Welded {
    // Joins surfaces of several blocks into one mesh. Vertices merge only when all three floats
    // compare equal, with no tolerance, so blocks must compute the very same position on a shared
    // plane or the joined mesh stays open there.
    std::map<std::tuple<float, float, float>, int> index;
    std::vector<float> verts;
    std::vector<int> tris;
    void add(const Surface &s, int stride)
    {
        // Translates the block's vertex numbers into those of the joined mesh; the triangles are
        // rewritten through it once all its vertices are placed.
        std::vector<int> map(s.nverts);
        for (int v = 0; v < s.nverts; v++) {
            const float *p = s.verts + static_cast<long>(v) * stride;
            auto key = std::make_tuple(p[0], p[1], p[2]);
            auto it = index.find(key);
            if (it == index.end()) {
                // The next free number is the count of vertices so far, so it has to be taken
                // before the six floats are appended. The three zeros only fill the normal's place
                // and keep the stride at 6.
                it = index.emplace(key, static_cast<int>(verts.size() / 6)).first;
                verts.insert(verts.end(), {p[0], p[1], p[2], 0, 0, 0});
            }
            map[v] = it->second;
        }
        for (int t = 0; t < 3 * s.ntris; t++) tris.push_back(map[s.tris[t]]);
    }
};

TEST(IsoRect, SplitBlocksMeetWithoutCracks)
{
    // The volume cut into blocks sharing their boundary node planes; two
    // of the z slabs are only 2 and 3 nodes thick.
    const int cuts_x[] = {0, 30, N - 1}, cuts_z[] = {0, 31, 32, 34, N - 1};
    Welded w;
    for (int bx = 0; bx < 2; bx++)
        for (int bz = 0; bz < 4; bz++) {
            // The + 1 includes the end plane, so neighbouring blocks both hold the nodes of the
            // cut between them. In z the cuts 0, 31, 32, 34, 63 give slabs of 32, 2, 3 and 30
            // nodes.
            const int i0 = cuts_x[bx], ni = cuts_x[bx + 1] - i0 + 1;
            const int k0 = cuts_z[bz], nk = cuts_z[bz + 1] - k0 + 1;
            Field f = sphere_field(ni, N, nk, i0, 0, k0);
            Surface s;
            gen_iso_rect(R, f.v.data(), ni, N, nk, f.x.data(), f.y.data(), f.z.data(),
                         &s.verts, &s.nverts, &s.tris, &s.ntris);
            // The thin slabs lie between z = 31 and 34, close to the sphere's centre, so an empty
            // result there means the kernel skipped a thin block.
            if (nk <= 3) {
                EXPECT_GT(s.ntris, 0) << "slab of " << nk << " nodes";
            }
            w.add(s, 6);
        }
    const int nv = static_cast<int>(w.verts.size() / 6), nt = static_cast<int>(w.tris.size() / 3);
    // Closure is asked of the joined mesh only; each block's own surface ends at the cuts.
    MeshCheck mc = check_mesh(w.tris.data(), nt, nv, true);
    EXPECT_EQ(mc.error, "");
    EXPECT_NEAR(mesh_volume(w.verts.data(), 6, w.tris.data(), nt) / (4.0 / 3 * M_PI * R * R * R),
                1, 0.005);
}

TEST(IsoRect, StackedCellsMeetOnTheirAmbiguousFace)
{
    // Two cells of a 2 x 2 x 3 block whose shared face has its set corners
    // on a diagonal (the lower cell in case 174, the upper in 250): the
    // surface must be open only on the block's outside, in VTK's 9
    // triangles.  The same on node arrays.
    const std::vector<float> v = {-0.376506746f, -0.279244423f, -0.295414299f, -0.349946737f,
                                  -0.39163506f,  -0.288151443f, -0.306533188f, -0.356493175f,
                                  -0.307014436f, -0.238329709f, -0.244339332f, -0.319875538f};
    const float ax[2] = {0, 1}, az[3] = {0, 1, 2};
    // The curvilinear kernel takes x, y and z for each node, in the order of the values. These
    // arrays describe the same block as the axes, so both kernels face the same ambiguity. On the
    // shared plane z = 1 the nodes -0.288 and -0.307 lie above the level -0.35 and -0.392 and
    // -0.356 below, each pair on a diagonal.
    std::vector<float> x, y, z;
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) {
                x.push_back(ax[i]);
                y.push_back(ax[j]);
                z.push_back(az[k]);
            }
    for (int curv = 0; curv < 2; curv++) {
        Surface s;
        if (curv)
            gen_iso_curv(-0.35, v.data(), 2, 2, 3, x.data(), y.data(), z.data(), &s.verts,
                         &s.nverts, &s.tris, &s.ntris);
        else
            gen_iso_rect(-0.35, v.data(), 2, 2, 3, ax, ax, az, &s.verts, &s.nverts, &s.tris,
                         &s.ntris);
        // Closure is not required, as the surface runs out through the sides of the block.
        MeshCheck mc = check_mesh(s.tris, s.ntris, s.nverts, false);
        EXPECT_EQ(mc.error, "") << "curvilinear " << curv;
        EXPECT_EQ(s.ntris, 9) << "curvilinear " << curv;
        // An edge used once lies on one of the block's six sides.
        std::map<std::pair<int, int>, int> uses;
        for (int t = 0; t < s.ntris; t++)
            for (int k = 0; k < 3; k++) {
                const int a = s.tris[3 * t + k], b = s.tris[3 * t + (k + 1) % 3];
                // The key ignores direction, so the two triangles on either side of an edge add to
                // the same count.
                uses[{std::min(a, b), std::max(a, b)}]++;
            }
        // Lowest and highest coordinate on each axis. The plane z = 1 between the cells is not
        // among them, so a gap there counts as an open edge inside the block.
        const float side[3][2] = {{0, 1}, {0, 1}, {0, 2}};
        for (const auto &u : uses) {
            if (u.second != 1) continue;
            const float *p = s.verts + 6L * u.first.first, *q = s.verts + 6L * u.first.second;
            bool outside = false;
            // Both ends must lie on the same side. Exact comparison works because a vertex on a
            // grid edge within a side keeps that side's coordinate.
            for (int c = 0; c < 3; c++)
                for (float at : side[c]) outside = outside || (p[c] == at && q[c] == at);
            EXPECT_TRUE(outside) << "curvilinear " << curv << ": open edge " << u.first.first
                                 << "-" << u.first.second << " inside the block";
        }
    }
}

TEST(IsoRect, SampleMultiBlockSurfacesMeet)
{
    // The four blocks of the sample multi-block mesh share their boundary
    // nodes; the sphere of radius 0.45 about (1, 1, 0.5) crosses all four.
    Welded w;
    for (int b = 0; b < kvx_samples::MULTI_NBLOCKS; b++) {
        // Two blocks to a file: b / 2 sends blocks 0 and 1 to the first file and 2 and 3 to the
        // second.
        DBfile *f = DBOpen(sample_path(kvx_samples::MULTI_FILES[b / 2]).c_str(), DB_UNKNOWN,
                           DB_READ);
        ASSERT_NE(f, nullptr);
        const std::string dir = "/block" + std::to_string(b) + "/";
        DBquadmesh *m = DBGetQuadmesh(f, (dir + "mesh").c_str());
        DBquadvar *d = DBGetQuadvar(f, (dir + "dist").c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_NE(d, nullptr);
        std::vector<float> axes[3];
        // The kernel takes floats, so coordinates and values are converted from the type stored in
        // the file.
        for (int a = 0; a < 3; a++) axes[a] = as_floats(m->coords[a], m->datatype, m->dims[a]);
        std::vector<float> v = as_floats(d->vals[0], d->datatype, d->nels);
        Surface s;
        gen_iso_rect(0.45, v.data(), m->dims[0], m->dims[1], m->dims[2], axes[0].data(),
                     axes[1].data(), axes[2].data(), &s.verts, &s.nverts, &s.tris, &s.ntris);
        EXPECT_GT(s.ntris, 0) << "block " << b;
        w.add(s, 6);
        DBFreeQuadvar(d);
        DBFreeQuadmesh(m);
        DBClose(f);
    }
    const int nv = static_cast<int>(w.verts.size() / 6), nt = static_cast<int>(w.tris.size() / 3);
    MeshCheck mc = check_mesh(w.tris.data(), nt, nv, true);
    EXPECT_EQ(mc.error, "");
    // Only the sign is tested: a positive volume means the joined triangles face outwards.
    EXPECT_GT(mesh_volume(w.verts.data(), 6, w.tris.data(), nt), 0);
}

TEST(IsoCurv, SphereOnNodeArraysIsClosedAndTurnedUp)
{
    // Node arrays of the same grid, once as it is and once mirrored in x
    // (left-handed cells): both surfaces face outwards.
    Field f = sphere_field(N, N, N);
    for (int mirror = 0; mirror < 2; mirror++) {
        std::vector<float> x, y, z;
        for (int k = 0; k < N; k++)
            for (int j = 0; j < N; j++)
                for (int i = 0; i < N; i++) {
                    // Mirroring maps x to 63.2 - x, which leaves every node's distance to C
                    // unchanged, so f.v fits both grids. Only the handedness of the cells differs.
                    x.push_back(mirror ? 2 * float(C[0]) - f.x[i] : f.x[i]);
                    y.push_back(f.y[j]);
                    z.push_back(f.z[k]);
                }
        Surface s;
        gen_iso_curv(R, f.v.data(), N, N, N, x.data(), y.data(), z.data(), &s.verts, &s.nverts,
                     &s.tris, &s.ntris);
        // Which edges are crossed depends on the values alone, so the count is the same for both
        // grids.
        EXPECT_EQ(s.nverts, crossed_edges(f, R));
        expect_sphere(s, 6, 3.0);
    }
}

// A block with unit spacing, its values with i fastest, the level and the expected number of
// triangles.
struct Small {
    const char *what;
    int ni, nj, nk;
    std::vector<float> v;
    double iso;
    int ntris;  // -1: some
};

TEST(IsoRect, SmallBlocksAndPlainCases)
{
    const std::vector<float> cube_lo(8, 0.0f), cube_hi(8, 2.0f);
    // A block with one node on an axis has no cells. Values equal to the level count as above, so
    // a cube of 2s at level 2 is uncut. In the last case x runs 0, 1, 2 with level 1.5: the first
    // cell is uncut and the second gives the two triangles of the plane x = 1.5.
    const Small cases[] = {
        {"one node on an axis", 1, 2, 2, {0, 1, 0, 1}, 0.5, 0},
        {"all below", 2, 2, 2, cube_lo, 1, 0},
        {"all at or above", 2, 2, 2, cube_hi, 2, 0},
        {"one corner above in one cell", 2, 2, 2, {1, 0, 0, 0, 0, 0, 0, 0}, 0.5, 1},
        {"2 nodes on each axis: a plane", 2, 2, 2, {0, 1, 0, 1, 0, 1, 0, 1}, 0.5, 2},
        {"3 nodes on an axis", 3, 2, 2, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}, 1.5, 2},
    };
    for (const Small &c : cases) {
        std::vector<float> x(c.ni), y(c.nj), z(c.nk);
        for (int i = 0; i < c.ni; i++) x[i] = float(i);
        for (int j = 0; j < c.nj; j++) y[j] = float(j);
        for (int k = 0; k < c.nk; k++) z[k] = float(k);
        Surface s;
        gen_iso_rect(c.iso, c.v.data(), c.ni, c.nj, c.nk, x.data(), y.data(), z.data(),
                     &s.verts, &s.nverts, &s.tris, &s.ntris);
        EXPECT_EQ(s.ntris, c.ntris) << c.what;
        if (c.ntris == 0) {
            EXPECT_EQ(s.nverts, 0) << c.what;
        }
        // With two nodes on an axis no node has neighbours on both sides, yet the normals must
        // still come out with unit length.
        for (int v = 0; v < s.nverts; v++) {
            const float *n = s.verts + 6L * v + 3;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5) << c.what;
        }
    }
}

TEST(IsoRect, NodeAtTheLevelHoldsTheVertex)
{
    // Node 0 at the level counts as above: its edges' vertices lie on it.
    const std::vector<float> v = {1, 0, 0, 0, 0, 0, 0, 0};
    const float x[2] = {0, 1}, y[2] = {0, 1}, z[2] = {0, 1};
    Surface s;
    // The level equals node 0's value, so interpolation along each of its three edges stops at the
    // node. The triangle shrinks to a point but is still delivered, with three vertices at the
    // origin.
    gen_iso_rect(1.0, v.data(), 2, 2, 2, x, y, z, &s.verts, &s.nverts, &s.tris, &s.ntris);
    ASSERT_EQ(s.ntris, 1);
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(s.verts[6 * k + c], 0);
}

// A checkerboard field of n x n x nk nodes that occupies the memory of two
// node planes: the pair is mapped again and again, one after the other.
class TiledCheckerboard {
public:
    // Builds the mapping in steps and sets values_ only once the address range is reserved. A
    // failed step leaves values() null, so callers must test it before use.
    TiledCheckerboard(int n, int nk) : n_(n), nk_(nk)
    {
        // Bytes of two node planes. MAP_FIXED needs page-aligned addresses, so this has to be a
        // multiple of the page size; n = 1024 gives 8 MiB. An odd nk is rounded up to a whole
        // pair.
        const size_t pair = sizeof(float) * 2 * static_cast<size_t>(n) * n;
        bytes_ = pair * static_cast<size_t>((nk + 1) / 2);
        const int fd = memfd_create("checkerboard", 0);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(pair)) != 0) return;
        float *tile = static_cast<float *>(mmap(nullptr, pair, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (tile == MAP_FAILED) return;
        // p is split into i, j and k, and the parity of their sum picks the sign. Planes 0 and 1
        // are opposites, so repeating the pair continues the pattern: plane 2 equals plane 0, as a
        // checkerboard requires.
        for (long p = 0; p < 2L * n * n; p++)
            tile[p] = ((p % n + p / n % n + p / (n * static_cast<long>(n))) & 1) ? 1.0f : -1.0f;
        // The values stay in the memory file while fd is open, so the writable view is no longer
        // needed.
        munmap(tile, pair);
        // Reserves one contiguous address range without access. The loop then replaces it piece by
        // piece with read-only views of the same pair, which is why MAP_FIXED cannot hit foreign
        // mappings.
        void *base = mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        values_ = static_cast<float *>(base);
        for (size_t at = 0; at < bytes_; at += pair)
            if (mmap(static_cast<char *>(base) + at, pair, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
                values_ = nullptr;
        // The mappings keep the memory file alive after its descriptor is closed.
        close(fd);
    }
    ~TiledCheckerboard()
    {
        // One call releases the whole range, since all the views lie side by side within it.
        if (values_) munmap(values_, bytes_);
    }
    const float *values() const { return values_; }

private:
    int n_, nk_;
    size_t bytes_ = 0;
    float *values_ = nullptr;
};

TEST(IsoRect, ASurfaceBeyondAnIntCountIsRefusedAndTheCallerGoesOn)
{
    // Every cell of a checkerboard cuts off its four corners: 4 * 1023^2 *
    // 199 triangles, more than an int counts three corners of.
    const int n = 1024, nk = 200;
    const TiledCheckerboard field(n, nk);
    // Stops here if the mapping failed, before the kernel would read through a null pointer.
    ASSERT_NE(field.values(), nullptr);
    std::vector<float> axis(n);
    for (int i = 0; i < n; i++) axis[i] = float(i);
    Surface s;
    testing::internal::CaptureStderr();
    const int status = gen_iso_rect(0, field.values(), n, n, nk, axis.data(), axis.data(), axis.data(), &s.verts,
                                    &s.nverts, &s.tris, &s.ntris);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    // A refused surface hands nothing back: both pointers stay null and the count is zero, so the
    // caller has nothing to release.
    EXPECT_EQ(s.verts, nullptr);
    EXPECT_EQ(s.tris, nullptr);
    EXPECT_EQ(s.ntris, 0);
    EXPECT_NE(said.find("more triangles or points than a plot can hold"), std::string::npos) << said;
    // The kernel serves the next surface as before.
    const Field f = sphere_field(N, N, N);
    Surface ok;
    EXPECT_EQ(gen_iso_rect(R, f.v.data(), N, N, N, f.x.data(), f.y.data(), f.z.data(), &ok.verts, &ok.nverts,
                           &ok.tris, &ok.ntris),
              0);
    expect_sphere(ok, 6, 1.0);
}

TEST(IsoRect, NanNodesGiveNoNanVertex)
{
    Field f = sphere_field(12, 12, 12);
    // Node (5, 6, 6), whose distance of about 45.4 lies right next to the level 45, so the surface
    // passes beside it. The other two are node (0, 0, 0) and node (11, 11, 0), on the block's
    // corners.
    f.v[5 + 12 * (6 + 12 * 6)] = NAN;
    f.v[0] = NAN;
    f.v[11 + 12 * 11] = NAN;
    for (int curv = 0; curv < 2; curv++) {
        Surface s;
        if (curv) {
            std::vector<float> x, y, z;
            for (int k = 0; k < 12; k++)
                for (int j = 0; j < 12; j++)
                    for (int i = 0; i < 12; i++) {
                        x.push_back(f.x[i]);
                        y.push_back(f.y[j]);
                        z.push_back(f.z[k]);
                    }
            gen_iso_curv(45, f.v.data(), 12, 12, 12, x.data(), y.data(), z.data(), &s.verts,
                         &s.nverts, &s.tris, &s.ntris);
        } else {
            gen_iso_rect(45, f.v.data(), 12, 12, 12, f.x.data(), f.y.data(), f.z.data(),
                         &s.verts, &s.nverts, &s.tris, &s.ntris);
        }
        ASSERT_GT(s.nverts, 0);
        // Covers all six floats, because a NaN node could reach a normal through a neighbour's
        // gradient even where the position is sound.
        for (long k = 0; k < 6L * s.nverts; k++) ASSERT_TRUE(std::isfinite(s.verts[k])) << k;
    }
}

// ------------------------------------------------------------ pinned results

// Counts and a hash of the triangles on a table of blocks that reach every
// cell case (noise), NaN nodes, a descending axis, colour and curvilinear
// nodes: a change to the kernels that moves any vertex, normal, colour or
// triangle fails here.
struct IsoResultCase {
    const char *name;
    int kind;  // 0 rect, 1 rect with colour, 2 curvilinear, 3 rect with a descending x axis
    int field;  // 0 noise 17 x 13 x 11, 1 the sphere 64^3 with NaN nodes
    double iso;
    int nverts, ntris;
    unsigned long long hash;
};

// noise_rect and noise_curv share their counts because the same values and level cross the same
// edges; only positions and normals, and so the hashes, differ. The sphere rows satisfy nverts -
// ntris / 2 = 2, as a closed sphere must: 7532 - 7530.
const IsoResultCase kIsoResults[] = {
    {"noise_rect", 0, 0, 0.5, 3381, 6178, 0x7e1e8f1df2c3cacdull},
    {"noise_rect_low", 0, 0, 0.1, 1216, 1846, 0x2e4d0740bb976273ull},
    {"noise_colour", 1, 0, 0.45, 3356, 6264, 0xd20492d1c094e494ull},
    {"noise_curv", 2, 0, 0.5, 3381, 6178, 0x6b53e2e37f96e8d6ull},
    {"noise_descending", 3, 0, 0.55, 3351, 5865, 0x3d4f7623498c1d1bull},
    {"sphere_rect", 0, 1, R, 7532, 15060, 0x6ff38ff0f68b41f1ull},
    {"sphere_colour", 1, 1, 25.5, 12262, 24520, 0xc97d01dfe5c00427ull},
    {"sphere_curv", 2, 1, 12.25, 2828, 5652, 0x72ed07708896ac35ull},
};

class IsoResults : public ::testing::TestWithParam<IsoResultCase> {};

TEST_P(IsoResults, CountsAndHashStay)
{
    const IsoResultCase &c = GetParam();
    Field f;
    if (c.field == 0) {
        f = Field{17, 13, 11, {}, {}, {}, {}};
        // A fixed generator instead of a library one, so the noise is the same on every run. Each
        // call advances seed, so the order of the calls is part of the pinned result. Values lie
        // in [0, 1).
        unsigned seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
        };
        // The jitter is smaller than the spacing on each axis (0.3 of 1, 0.2 of 0.5, 0.7 of 2), so
        // the coordinates are uneven but strictly ascending.
        for (int i = 0; i < f.ni; i++) f.x.push_back(float(i) + 0.3f * next());
        for (int j = 0; j < f.nj; j++) f.y.push_back(0.5f * float(j) + 0.2f * next());
        for (int k = 0; k < f.nk; k++) f.z.push_back(2.0f * float(k) + 0.7f * next());
        for (long n = 0; n < static_cast<long>(f.ni) * f.nj * f.nk; n++) f.v.push_back(next());
        f.v[7] = f.v[400] = f.v[1000] = NAN;
    } else {
        f = sphere_field(N, N, N);
        // The two NaN nodes lie about 11.8 and 8.6 from the centre, inside all three spheres of
        // the table; the first is right beside the one at level 12.25.
        f.v[20 + N * (30 + N * 31)] = NAN;
        f.v[40 + N * (31 + N * 33)] = NAN;
    }
    // Only the coordinates are reversed and the values stay in place, which turns the cells
    // left-handed.
    if (c.kind == 3) std::reverse(f.x.begin(), f.x.end());
    Surface s;
    if (c.kind == 2) {
        std::vector<float> x, y, z;
        for (int k = 0; k < f.nk; k++)
            for (int j = 0; j < f.nj; j++)
                for (int i = 0; i < f.ni; i++) {
                    // Shears and bends the grid so that cells are no longer boxes and the axes no
                    // longer independent.
                    x.push_back(f.x[i] + 0.1f * f.y[j]);
                    y.push_back(f.y[j] - 0.05f * f.z[k]);
                    z.push_back(f.z[k] + 0.02f * f.x[i] * f.x[i]);
                }
        gen_iso_curv(c.iso, f.v.data(), f.ni, f.nj, f.nk, x.data(), y.data(), z.data(), &s.verts,
                     &s.nverts, &s.tris, &s.ntris);
    } else if (c.kind == 1) {
        std::vector<float> colour(f.v.size());
        // Colours run from -10 to 86 against a mapped range of -5 to 70, so clamping at both ends
        // enters the hash.
        for (size_t n = 0; n < colour.size(); n++) colour[n] = float(n % 97) - 10.0f;
        gen_iso_rect_var(c.iso, f.v.data(), f.ni, f.nj, f.nk, f.x.data(), f.y.data(),
                         f.z.data(), colour.data(), -5, 70, 3, 40, &s.verts, &s.nverts, &s.tris,
                         &s.ntris);
    } else {
        gen_iso_rect(c.iso, f.v.data(), f.ni, f.nj, f.nk, f.x.data(), f.y.data(), f.z.data(),
                     &s.verts, &s.nverts, &s.tris, &s.ntris);
    }
    // The hash leaves out the order of the triangles and the numbering of
    // the vertices; each triangle keeps the cyclic order of its corners.
    const int stride = c.kind == 1 ? 7 : 6;
    // FNV-1a steps: xor in a byte, then multiply, with unsigned wrap-around. It works on raw
    // bytes, so even a change in the last bit of a float shows.
    auto fnv = [](const void *p, size_t n, unsigned long long h) {
        for (size_t k = 0; k < n; k++)
            h = (h ^ static_cast<const unsigned char *>(p)[k]) * 1099511628211ull;
        return h;
    };
    const unsigned long long basis = 1469598103934665603ull;
    std::vector<unsigned long long> hs;
    for (int t = 0; t < s.ntris; t++) {
        // A corner is hashed by its vertex data rather than its number, which makes the result
        // independent of vertex numbering.
        unsigned long long corner[3];
        for (int q = 0; q < 3; q++)
            corner[q] = fnv(s.verts + static_cast<long>(s.tris[3 * t + q]) * stride,
                            sizeof(float) * stride, basis);
        // Index of the smallest corner hash. Starting there makes rotations of a triangle equal
        // but keeps its winding: hashes (5, 9, 2) start at index 2 and read 2, 5, 9, while the
        // reversed (5, 2, 9) reads 2, 9, 5.
        const int first = corner[1] < corner[0] ? (corner[2] < corner[1] ? 2 : 1)
                                                : (corner[2] < corner[0] ? 2 : 0);
        unsigned long long h = basis;
        for (int q = 0; q < 3; q++) h = fnv(&corner[(first + q) % 3], 8, h);
        hs.push_back(h);
    }
    // Sorting removes the order in which the kernel emitted the triangles.
    std::sort(hs.begin(), hs.end());
    const unsigned long long h = hs.empty() ? basis : fnv(hs.data(), hs.size() * 8, basis);
    char got[96];
    // Written in the form of the table's last three columns, so a failure message shows the new
    // values ready for comparison with the row.
    std::snprintf(got, sizeof got, "%d, %d, 0x%016llxull", s.nverts, s.ntris, h);
    EXPECT_EQ(s.nverts, c.nverts) << got;
    EXPECT_EQ(s.ntris, c.ntris) << got;
    EXPECT_EQ(h, c.hash) << got;
}

INSTANTIATE_TEST_SUITE_P(Blocks, IsoResults, ::testing::ValuesIn(kIsoResults),
                         [](const ::testing::TestParamInfo<IsoResultCase> &i) {
                             // The case name becomes part of the test's name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(i.param.name);
                         });

}  // namespace

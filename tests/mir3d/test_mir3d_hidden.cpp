// A structured block's surface made for a filled picture keeps no
// triangles between two drawn materials where none it draws lies near:
// what the picture draws (every drawn triangle's corners, normals and
// categories, in the order drawn) is the same as from the whole surface,
// on blocks whose interfaces lie deep inside, meet unselected material,
// run into the block's sides, at every level, with correcting passes, on
// curvilinear nodes, far from the origin and small, and when every zone
// is taken as hidden (the surface then made again whole).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir3d.h"
#include "tests/mir3d/samples3d.h"

namespace {

enum class Make { WHOLE, FILLED, HIDE_ALL };

struct Case {
    const char *name;
    MaterialAt material;
    std::vector<int> sel;
    int iter, level;
    bool curvilinear;
    bool some_hidden;  // triangles are left out
    double at = 0, scale = 1;  // the block's nodes moved to at + scale * node
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

int corner_sphere(double x, double y, double z)
{
    const double dx = x - 0.1, dy = y - 0.15, dz = z - 0.05;
    return dx * dx + dy * dy + dz * dz < 0.5 * 0.5 ? 1 : 2;
}

MaterialSurface *surface(const Grid3 &g, const Case &c, Make make)
{
    const MatArrays m = quad_material(g);
    const int nd[3] = {g.n + 1, g.n + 1, g.n + 1}, zd[3] = {g.n, g.n, g.n};
    const int lo[3] = {0, 0, 0}, hi[3] = {g.n, g.n, g.n};
    const bool curv = c.curvilinear;
    MirQuad3Job *job = mir_quad3_start(
        curv ? g.x.data() : g.axis.data(), curv ? g.y.data() : g.axis.data(),
        curv ? g.z.data() : g.axis.data(), nd, zd, lo, hi, m.matlist.data(), m.mix_mat.data(),
        m.mix_next.data(), m.mix_vf.data(), m.mixlen(), c.sel.data(), static_cast<int>(c.sel.size()),
        1, c.iter, curv, c.level);
    if (make == Make::FILLED) mir_quad3_for_filled(job);
    if (make == Make::HIDE_ALL) mir_quad3_hide_all(job);
    const MirPassBlock b = mir_quad3_passes(job);
    if (b.zf) run_correcting_passes(&b, 1, nullptr, 0, c.iter);
    return mir_quad3_finish(job);
}

// What a filled picture draws, in its order: per triangle its corners'
// positions, normals and categories.
struct Drawn {
    std::vector<float> corners;
    long triangles = 0, kept = 0;
};

Drawn drawn(const MaterialSurface *s)
{
    Drawn d;
    for (int m = 0; m < s->nmat; m++)
        for (int z = 0; z < s->nzones; z++) {
            const SurfaceList<SurfaceTriangle> tl = s->tris[m][z];
            d.kept += tl.count;
            for (int t = 0; t < tl.count; t++) {
                const SurfaceTriangle tr = tl.items[t];
                if (mir_between_drawn(s, m, tr.other)) continue;
                d.triangles++;
                for (int k = 0; k < 3; k++) {
                    const SurfaceVertex v = s->verts[m][tr.zone[k]].items[tr.index[k]];
                    d.corners.insert(d.corners.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz,
                                                       static_cast<float>(v.category)});
                }
            }
        }
    return d;
}

class Mir3dHidden : public ::testing::TestWithParam<Case> {};

TEST_P(Mir3dHidden, FilledPictureDrawsWhatTheWholeSurfaceDraws)
{
    const Case &c = GetParam();
    Grid3 g = make_grid3(32, c.material, 3);
    for (std::vector<float> *v : {&g.axis, &g.x, &g.y, &g.z})
        for (float &p : *v) p = static_cast<float>(c.at + c.scale * p);
    MaterialSurface *whole = surface(g, c, Make::WHOLE);
    const Drawn all = drawn(whole);
    mir_free_surface(whole);
    ASSERT_GT(all.triangles, 0);
    for (Make make : {Make::FILLED, Make::HIDE_ALL}) {
        MaterialSurface *s = surface(g, c, make);
        const Drawn d = drawn(s);
        mir_free_surface(s);
        const char *how = make == Make::FILLED ? "filled" : "every zone hidden";
        EXPECT_EQ(d.triangles, all.triangles) << how;
        EXPECT_TRUE(d.corners == all.corners) << how;
        if (make == Make::HIDE_ALL || !c.some_hidden)
            EXPECT_EQ(d.kept, all.kept) << how;
        else
            EXPECT_LT(d.kept, all.kept) << how;
    }
}

// With helper threads (the block looked over in pieces, the zones worked
// in batches) a filled picture's surface keeps the same triangles.
TEST_P(Mir3dHidden, HelperThreadsKeepTheSameTriangles)
{
    const Case &c = GetParam();
    const Grid3 g = make_grid3(32, c.material, 3);
    MaterialSurface *alone = surface(g, c, Make::FILLED);
    const Drawn want = drawn(alone);
    mir_free_surface(alone);
    mir_set_pass_helpers(3, 0, 7);
    MaterialSurface *s = surface(g, c, Make::FILLED);
    mir_set_pass_helpers(-1, 16384, 256);
    const Drawn d = drawn(s);
    mir_free_surface(s);
    EXPECT_EQ(d.kept, want.kept);
    EXPECT_EQ(d.triangles, want.triangles);
    EXPECT_TRUE(d.corners == want.corners);
}

const Case kCases[] = {
    {"nested", nested_material, {1, 2, 3}, 0, 1, false, true},
    {"nested_level3", nested_material, {1, 2, 3}, 0, 3, false, true},
    {"nested_passes", nested_material, {1, 2, 3}, 4, 2, false, true},
    {"nested_curvilinear", nested_material, {1, 2, 3}, 0, 1, true, true},
    {"outer_unselected", nested_material, {1, 2}, 0, 1, false, true},
    {"middle_unselected", nested_material, {1, 3}, 0, 2, false, false},
    {"meets_the_sides", corner_sphere, {1, 2}, 0, 1, false, false},
    {"nested_far_out", nested_material, {1, 2, 3}, 0, 2, false, true, 4e6, 64},
    {"nested_small_below", nested_material, {1, 2, 3}, 0, 1, true, true, -4e6 * 0x1p-30, 64 * 0x1p-30},
};

INSTANTIATE_TEST_SUITE_P(Blocks, Mir3dHidden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace

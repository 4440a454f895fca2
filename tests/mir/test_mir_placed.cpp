// Material interfaces of a block placed and scaled exactly: the grid of
// tests/mir/scaled_grid.h with whole zones at 4e6 and -4e6 (its nodes the
// unit grid's floats shifted exactly), and at 2^-20 and 2^-30 (scaled
// exactly), is divided, measured and merged as the grid at unit scale is,
// and only placed there: every point drawn, 2-D and 3-D, quad and ucd,
// filled and in lines, iterations 0 to 3, is the unit grid's point scaled
// and shifted, rounded once, and every surface has the unit surface's
// vertices and triangles.  Computed in the world's floats far out, where a
// step is a quarter of a zone, or with sizes and areas in the units of 1,
// the pieces would be those of another grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_surface.h"
#include "mir_state.h"
#include "scaled_grid.h"
#include "tests/plots/drawn.h"

namespace {

using scaled_grid::Block;
using scaled_grid::Storage;

const int kMats[scaled_grid::MATERIALS] = {1, 2, 3, 4};

struct Kind {
    const char *name;
    int ndims;
    Storage storage;
};
void PrintTo(const Kind &k, std::ostream *os) { *os << k.name; }

// The elements a 2-D block draws: its filled pieces or its lines.
std::vector<DrawnElement> draw_2d(const Block &b, int iter, int fill)
{
    mir_reset_state();
    drawn_begin(1);
    const int nz = b.nzones();
    if (b.storage == Storage::UCD) {
        const int cnt[1] = {nz}, size[1] = {4};
        EXPECT_EQ(DrawMaterialInterfacesUcd(b.coords[0].data(), b.coords[1].data(), nullptr, b.nnodes(), nz,
                                            static_cast<int>(b.nodelist.size()), 1, cnt, size, b.nodelist.data(), 0,
                                            nz - 1, b.matlist.data(), b.mix_mat.data(), b.mix_next.data(),
                                            b.mix_vf.data(), static_cast<int>(b.mix_mat.size()), kMats, 4, nullptr, 0,
                                            1, fill, iter, 0),
                  0);
    } else {
        EXPECT_EQ(DrawMaterialInterfacesQuad(b.coords[0].data(), b.coords[1].data(), b.nodes[0], 0, b.zones[0], 0,
                                             b.zones[1], b.matlist.data(), b.zones[0], b.zones[1], b.mix_mat.data(),
                                             b.mix_next.data(), b.mix_vf.data(), static_cast<int>(b.mix_mat.size()),
                                             kMats, 4, nullptr, 0, 1, fill, iter, b.storage == Storage::CURV),
                  0);
    }
    std::vector<DrawnElement> out = drawn_end(1);
    drawn_reset();
    return out;
}

// The surface of a 3-D block, closed along its sides.
MaterialSurface *surface_3d(const Block &b, int iter)
{
    const int nz = b.nzones();
    if (b.storage == Storage::UCD) {
        const int cnt[1] = {nz}, size[1] = {8}, type[1] = {38};
        return plot_bound_ucd3_new(b.coords[0].data(), b.coords[1].data(), b.coords[2].data(), b.nnodes(), nz, 0,
                                   nz - 1, static_cast<int>(b.nodelist.size()), 1, b.nodelist.data(), cnt, size, type,
                                   b.matlist.data(), b.mix_mat.data(), b.mix_next.data(), b.mix_vf.data(),
                                   static_cast<int>(b.mix_mat.size()), kMats, 4, 1, iter, 1);
    }
    const int lo[3] = {0, 0, 0};
    return get_material_surface_quad3(b.coords[0].data(), b.coords[1].data(), b.coords[2].data(), b.nodes,
                                      b.zones, lo, b.zones, b.matlist.data(), b.mix_mat.data(), b.mix_next.data(),
                                      b.mix_vf.data(), static_cast<int>(b.mix_mat.size()), kMats, 4, 1, iter,
                                      b.storage == Storage::CURV, 1);
}

class MirPlaced : public ::testing::TestWithParam<Kind> {};

TEST_P(MirPlaced, IsTheUnitBlockPlacedThere)
{
    const Kind &k = GetParam();
    const Block unit = scaled_grid::make(k.ndims, k.storage, 0, 1);
    struct Placement {
        double origin, scale;
    };
    for (const Placement pl : {Placement{4e6, 1}, Placement{-4e6, 1}, Placement{0, 0x1p-20}, Placement{0, 0x1p-30}}) {
        const Block far = scaled_grid::make(k.ndims, k.storage, pl.origin, pl.scale);
        const float shift = static_cast<float>(pl.origin), scale = static_cast<float>(pl.scale);
        for (int iter = 0; iter <= 3; iter++) {
            SCOPED_TRACE(std::to_string(pl.origin) + " + " + std::to_string(pl.scale) + " x, iterations " +
                         std::to_string(iter));
            if (k.ndims == 2) {
                for (int fill : {1, 0}) {
                    const std::vector<DrawnElement> want = draw_2d(unit, iter, fill), got = draw_2d(far, iter, fill);
                    ASSERT_EQ(got.size(), want.size()) << "fill " << fill;
                    long points = 0;
                    for (size_t e = 0; e < want.size(); e++) {
                        ASSERT_EQ(got[e].type, want[e].type) << e;
                        ASSERT_EQ(got[e].coords.size(), want[e].coords.size()) << e;
                        for (size_t c = 0; c < want[e].coords.size(); c++)
                            ASSERT_EQ(got[e].coords[c], want[e].coords[c] * scale + shift) << "element " << e << " " << c;
                        points += want[e].points;
                    }
                    EXPECT_GT(points, fill ? 500 : 200) << "fill " << fill;
                }
                continue;
            }
            MaterialSurface *want = surface_3d(unit, iter), *got = surface_3d(far, iter);
            ASSERT_TRUE(want && got);
            const SurfaceZoneOrder w(want), g(got);
            ASSERT_EQ(g.rows().size(), w.rows().size());
            ASSERT_EQ(g.vertex_count(), w.vertex_count());
            EXPECT_GT(w.vertex_count(), 500);
            for (size_t r = 0; r < w.rows().size(); r++) {
                const SurfaceZoneOrder::Row &a = w.rows()[r], &b = g.rows()[r];
                ASSERT_EQ(b.zone, a.zone);
                ASSERT_EQ(b.vcount, a.vcount);
                ASSERT_EQ(b.tcount, a.tcount);
                for (int i = 0; i < a.vcount; i++) {
                    float p[3], q[3];
                    w.position(a, i, p);
                    g.position(b, i, q);
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(q[c], p[c] * scale + shift) << "zone " << a.zone << " vertex " << i;
                }
                for (int t = 0; t < a.tcount; t++) {
                    int cw[3], cg[3], kw, kg;
                    w.triangle(a, t, cw, &kw);
                    g.triangle(b, t, cg, &kg);
                    for (int c = 0; c < 3; c++) ASSERT_EQ(cg[c], cw[c]);
                    ASSERT_EQ(kg, kw);
                }
            }
            mir_free_surface(want);
            mir_free_surface(got);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MirPlaced,
                         ::testing::Values(Kind{"rect2d", 2, Storage::RECT}, Kind{"curv2d", 2, Storage::CURV},
                                           Kind{"ucd2d", 2, Storage::UCD}, Kind{"rect3d", 3, Storage::RECT},
                                           Kind{"curv3d", 3, Storage::CURV}, Kind{"ucd3d", 3, Storage::UCD}),
                         [](const ::testing::TestParamInfo<Kind> &i) { return std::string(i.param.name); });

}  // namespace

// 3-D material surfaces pinned on a table of sample blocks: the triangle
// and vertex counts and a hash of everything a drawing or a selection reads
// (each material's triangles with their zones, the material across, and
// their corners' positions, normals, categories, uses, boundary flags and
// zone-corner weights).  A change to the kernels that moves any of it fails
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir3d.h"
#include "tests/mir3d/samples3d.h"

namespace {

std::uint64_t fnv(const void *p, size_t n, std::uint64_t h = 1469598103934665603ull)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t k = 0; k < n; k++) h = (h ^ b[k]) * 1099511628211ull;
    return h;
}

struct Fingerprint {
    long tris = 0, verts = 0;
    std::uint64_t hash = 0;
};

// The hash leaves out the order of the triangles within a material and the
// numbering of the vertices, which a kernel may change without changing the
// surface; a triangle's corners keep their cyclic order (its orientation).
Fingerprint fingerprint(const MaterialSurface *s)
{
    Fingerprint f;
    std::vector<std::uint64_t> all;
    for (int m = 0; m < s->nmat; m++) {
        std::vector<std::uint64_t> hs;
        for (int z = 0; z < s->nzones; z++) {
            const SurfaceList<SurfaceVertex> vl = s->verts[m][z];
            const SurfaceList<SurfaceTriangle> tl = s->tris[m][z];
            f.verts += vl.count;
            f.tris += tl.count;
            for (int t = 0; t < tl.count; t++) {
                const SurfaceTriangle &tr = tl.items[t];
                std::uint64_t corner[3];
                for (int q = 0; q < 3; q++) {
                    const SurfaceVertex &v = s->verts[m][tr.zone[q]].items[tr.index[q]];
                    const float pos[6] = {v.x, v.y, v.z, v.nx, v.ny, v.nz};
                    std::uint64_t h = fnv(pos, sizeof pos);
                    const int category = v.category, boundary = v.boundary;
                    h = fnv(&category, sizeof category, h);
                    h = fnv(&v.uses, sizeof v.uses, h);
                    h = fnv(&boundary, sizeof boundary, h);
                    corner[q] = fnv(v.weights, sizeof v.weights, h);
                }
                const int first = corner[1] < corner[0]
                                      ? (corner[2] < corner[1] ? 2 : 1)
                                      : (corner[2] < corner[0] ? 2 : 0);
                std::uint64_t h = fnv(&z, sizeof z);
                h = fnv(&tr.other, sizeof tr.other, h);
                for (int q = 0; q < 3; q++) h = fnv(&corner[(first + q) % 3], 8, h);
                hs.push_back(h);
            }
        }
        std::sort(hs.begin(), hs.end());
        std::uint64_t h = fnv(&s->mats[m], sizeof s->mats[m]);
        if (!hs.empty()) h = fnv(hs.data(), hs.size() * sizeof hs[0], h);
        all.push_back(h);
    }
    f.hash = fnv(all.data(), all.size() * sizeof all[0]);
    return f;
}

// sample: 0 sphere 7^3, 1 slab 6^3, 2 nested 9^3 (three materials);
// kind: 0 rectilinear, 1 curvilinear, 2 hexahedra, 3 tetrahedra.
struct ResultCase {
    const char *name;
    int sample, kind, level, iter, nsel, closed;
    long tris, verts;
    std::uint64_t hash;
};

const ResultCase kResults[] = {
    {"sphere_rect_l1", 0, 0, 1, 0, 1, 1, 688, 387, 0x65a3e95930876126ull},
    {"sphere_rect_l2", 0, 0, 2, 0, 1, 1, 2016, 1080, 0x966ea99c69e971fcull},
    {"sphere_rect_l3", 0, 0, 3, 0, 1, 1, 3472, 1804, 0x4a290c459a13f899ull},
    {"sphere_rect_l1_iter3", 0, 0, 1, 3, 2, 1, 1352, 777, 0x1e7a1e8e0214adb7ull},
    {"sphere_rect_l1_open", 0, 0, 1, 0, 2, 0, 688, 387, 0xa4b075dfaeed2e75ull},
    {"sphere_curv_l2_iter2", 0, 1, 2, 2, 1, 1, 2312, 1184, 0x1dbce9ccdd3c4b47ull},
    {"slab_rect_l3_iter2", 1, 0, 3, 2, 2, 1, 4224, 2464, 0x6ae65891329c5350ull},
    {"nested_rect_l1_all", 2, 0, 1, 0, 3, 1, 2972, 1608, 0xa31d75618a84d856ull},
    {"nested_rect_l1_two", 2, 0, 1, 0, 2, 1, 2000, 1008, 0xc17ffda0ae603a03ull},
    {"nested_rect_l2_all_iter2", 2, 0, 2, 2, 3, 0, 6624, 3320, 0xfa2f5add182b4ca5ull},
    {"nested_curv_l3_all", 2, 1, 3, 0, 3, 1, 14256, 7358, 0xae784383b035826full},
    {"nested_hex_l1_all", 2, 2, 1, 0, 3, 1, 3468, 1856, 0x7be28c750719dad9ull},
    {"nested_tet_l2_two_iter1", 2, 3, 2, 1, 2, 1, 21888, 16000, 0x58c15687e45fc585ull},
};

class Mir3dResults : public ::testing::TestWithParam<ResultCase> {};

Fingerprint surface_of(const ResultCase &c)
{
    const Grid3 g = c.sample == 0 ? make_grid3(7, sphere_material, 5)
                    : c.sample == 1 ? make_slab(6, 0.37)
                                    : make_grid3(9, nested_material, 5);
    const int sel[3] = {1, 2, 3};
    MaterialSurface *s = nullptr;
    if (c.kind <= 1) {
        const MatArrays m = quad_material(g);
        const int nd[3] = {g.n + 1, g.n + 1, g.n + 1}, zd[3] = {g.n, g.n, g.n};
        const int lo[3] = {0, 0, 0}, hi[3] = {g.n, g.n, g.n};
        const bool curv = c.kind == 1;
        s = get_material_surface_quad3(
            curv ? g.x.data() : g.axis.data(), curv ? g.y.data() : g.axis.data(),
            curv ? g.z.data() : g.axis.data(), nd, zd, lo, hi, m.matlist.data(),
            m.mix_mat.data(), m.mix_next.data(), m.mix_vf.data(), m.mixlen(), sel, c.nsel,
            c.closed, c.iter, c.kind, c.level);
    } else {
        const Ucd3Sample u = make_ucd3(g, c.kind == 2 ? UcdKind::HEX : UcdKind::TET);
        s = plot_bound_ucd3_new(u.x.data(), u.y.data(), u.z.data(), static_cast<int>(u.x.size()),
                                u.nzones, 0, u.nzones - 1, static_cast<int>(u.nodelist.size()),
                                static_cast<int>(u.shapecnt.size()), u.nodelist.data(),
                                u.shapecnt.data(), u.shapesize.data(), u.shapetype.data(),
                                u.mat.matlist.data(), u.mat.mix_mat.data(),
                                u.mat.mix_next.data(), u.mat.mix_vf.data(), u.mat.mixlen(), sel,
                                c.nsel, c.closed, c.iter, c.level);
    }
    if (!s) return {-1, -1, 0};
    const Fingerprint f = fingerprint(s);
    mir_free_surface(s);
    return f;
}

void expect_case(const ResultCase &c, const Fingerprint &f)
{
    char got[128];
    std::snprintf(got, sizeof got, "%ld, %ld, 0x%016llxull", f.tris, f.verts,
                  static_cast<unsigned long long>(f.hash));
    EXPECT_EQ(f.tris, c.tris) << got;
    EXPECT_EQ(f.verts, c.verts) << got;
    EXPECT_EQ(f.hash, c.hash) << got;
}

TEST_P(Mir3dResults, CountsAndHashStay) { expect_case(GetParam(), surface_of(GetParam())); }

// The final pass with helper threads makes the same surfaces: batches of
// one zone (the zones of many triangles overflow a batch's room and go
// back to the engine's thread) and of seven, with two and three helpers.
TEST_P(Mir3dResults, HelperThreadsMakeTheSameSurface)
{
    struct Helpers {
        int helpers, batch;
    };
    for (const Helpers h : {Helpers{2, 1}, Helpers{3, 7}}) {
        SCOPED_TRACE(testing::Message() << h.helpers << " helpers, batches of " << h.batch);
        mir_set_pass_helpers(h.helpers, 0, h.batch);
        const Fingerprint f = surface_of(GetParam());
        mir_set_pass_helpers(-1, 16384, 256);
        expect_case(GetParam(), f);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Mir3dResults, ::testing::ValuesIn(kResults),
                         [](const ::testing::TestParamInfo<ResultCase> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace

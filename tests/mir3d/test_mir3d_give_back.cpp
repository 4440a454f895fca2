// A structured block's surface made to be drawn and freed as it is drawn
// (the surfaces of the bnd and smat pictures) gives its records back while
// it is drawn: the zone table first, each material's slabs as the drawing
// passes them, every record of a material by its end.  What it draws is
// what the whole surface draws, element for element, each face once: the
// reversed copy of a face the whole surface holds twice (lit from both
// sides, either winding looks the same) is left out (also when it was
// made again whole after a zone taken as hidden drew); memory that runs
// out midway stops the drawing with std::bad_alloc and every record is
// freed.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "brek/value_memory.h"
#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_surface.h"
#include "tests/mir/mir_state.h"
#include "tests/mir3d/samples3d.h"

// Named: the suite's sources are compiled as one unit.
namespace mir3d_give_back {

struct Case {
    const char *name;
    std::vector<int> sel;
    bool filled;
    int iter, level;
    bool curvilinear;
    double at = 0, scale = 1;  // the block's nodes moved to at + scale * node
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

Grid3 grid_of(const Case &c, int n)
{
    Grid3 g = make_grid3(n, nested_material, 3);
    for (std::vector<float> *v : {&g.axis, &g.x, &g.y, &g.z})
        for (float &p : *v) p = static_cast<float>(c.at + c.scale * p);
    return g;
}

// The surface of the picture: made whole (drawmaterialsurface draws it),
// or as the picture makes it, for the drawing that gives it back (filled:
// without the triangles it cannot show; hide_all: every zone taken as
// hidden, so that it is made again whole).
MaterialSurface *surface(const Grid3 &g, const MatArrays &m, const Case &c, bool for_drawing, bool hide_all = false)
{
    const int nd[3] = {g.n + 1, g.n + 1, g.n + 1}, zd[3] = {g.n, g.n, g.n};
    const int lo[3] = {0, 0, 0}, hi[3] = {g.n, g.n, g.n};
    const bool curv = c.curvilinear;
    MirQuad3Job *job = mir_quad3_start(
        curv ? g.x.data() : g.axis.data(), curv ? g.y.data() : g.axis.data(), curv ? g.z.data() : g.axis.data(),
        nd, zd, lo, hi, m.matlist.data(), m.mix_mat.data(), m.mix_next.data(), m.mix_vf.data(), m.mixlen(),
        c.sel.data(), static_cast<int>(c.sel.size()), c.filled, c.iter, curv, c.level);
    if (for_drawing) {
        mir_quad3_for_drawing(job);
        if (c.filled) mir_quad3_for_filled(job);
        if (c.filled && hide_all) mir_quad3_hide_all(job);
    }
    const MirPassBlock b = mir_quad3_passes(job);
    if (b.zf) run_correcting_passes(&b, 1, nullptr, 0, c.iter);
    return mir_quad3_finish(job);
}

// The element-17 sets of structure id, in order: sets, ends and vertex
// records.
struct Sets {
    std::vector<int> sets, ends;
    std::vector<float> vertices;
    long triangles = 0;
};

Sets sets_of(int id)
{
    Sets out;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next) {
        if (e->type != RUV_EL_FILL_AREA_SET_DATA3) continue;
        const auto *d = static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e));
        out.sets.push_back(d->sets);
        out.ends.insert(out.ends.end(), d->ends, d->ends + d->sets);
        const int points = d->sets ? d->ends[d->sets - 1] + 1 : 0;
        out.vertices.insert(out.vertices.end(), d->vertices, d->vertices + 6L * points);
        out.triangles += d->sets;
    }
    return out;
}

// The triangles of the element-17 sets of structure id.
long triangles_in(int id)
{
    long n = 0;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next)
        if (e->type == RUV_EL_FILL_AREA_SET_DATA3) n += static_cast<const RuvFillAreaSetWData *>(ruv_element_data(e))->sets;
    return n;
}

// The corners of a triangle of material m as a key of its face: the same
// for both windings.
using FaceKey = std::array<float, 10>;
FaceKey face_key(int m, const SurfaceVertex *v[3])
{
    std::array<std::array<float, 3>, 3> c;
    for (int q = 0; q < 3; q++) c[q] = {v[q]->x, v[q]->y, v[q]->z};
    std::sort(c.begin(), c.end());
    FaceKey k;
    k[0] = static_cast<float>(m);
    for (int q = 0; q < 9; q++) k[static_cast<size_t>(q) + 1] = c[static_cast<size_t>(q) / 3][static_cast<size_t>(q) % 3];
    return k;
}

// The sets drawmaterialsurface gives of the whole surface with the
// reversed copies left out: triangles of category 2 and a second triangle
// of a zone at the corners of one already drawn.  *unmatched counts the
// copies left out that repeat no drawn triangle and cover something.
Sets one_side(const MaterialSurface *s, int filled, long *unmatched)
{
    Sets out;
    std::set<FaceKey> kept, left;
    for (int m = 0; m < s->nmat; m++) {
        long drawn = 0;
        for (int z = 0; z < s->nzones; z++) {
            const SurfaceList<SurfaceTriangle> tl = s->tris[m][z];
            std::set<FaceKey> zone_kept;
            for (int t = 0; t < tl.count; t++) {
                const SurfaceTriangle tr = tl.items[t];
                if (filled && mir_between_drawn(s, m, tr.other)) continue;
                SurfaceVertex vs[3];
                const SurfaceVertex *v[3];
                for (int q = 0; q < 3; q++) v[q] = &(vs[q] = s->verts[m][tr.zone[q]].items[tr.index[q]]);
                const FaceKey key = face_key(m, v);
                if (v[0]->category == 2 || zone_kept.count(key)) {
                    left.insert(key);
                    continue;
                }
                zone_kept.insert(key);
                kept.insert(key);
                for (int q = 0; q < 3; q++)
                    out.vertices.insert(out.vertices.end(), {v[q]->x, v[q]->y, v[q]->z, v[q]->nx, v[q]->ny, v[q]->nz});
                drawn++;
            }
        }
        out.triangles += drawn;
        for (; drawn > 0; drawn -= 250) {
            const int n = static_cast<int>(std::min(drawn, 250L));
            out.sets.push_back(n);
            for (int b = 0; b < n; b++) out.ends.push_back(3 * b + 2);
        }
    }
    *unmatched = 0;
    // (A copy with two corners at one point, as the frame tells points
    // apart, covers nothing.)
    auto one_point = [&](const FaceKey &k, int a, int b) {
        for (int c = 0; c < 3; c++)
            if (std::fabs(k[1 + 3 * a + c] - k[1 + 3 * b + c]) >= s->frame.same) return false;
        return true;
    };
    for (const FaceKey &k : left) {
        const bool flat = one_point(k, 0, 1) || one_point(k, 1, 2) || one_point(k, 0, 2);
        *unmatched += !flat && !kept.count(k);
    }
    return out;
}

// The sets a surface gives drawn into a new structure id.
template <class Draw> Sets drawn_sets(int id, Draw draw)
{
    POpenStruct(id);
    draw();
    PCloseStruct();
    Sets s = sets_of(id);
    PDeleteStruct(id);
    return s;
}

// Ruv open with no structure open.
class GiveBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mir_reset_state();
        drawn_begin(1);
        PCloseStruct();
    }
    void TearDown() override
    {
        mir_watch_give_back(nullptr, nullptr);
        mir_reset_state();
        drawn_reset();
    }
};

class Mir3dGiveBack : public GiveBackTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Mir3dGiveBack, DrawsWhatTheWholeSurfaceDraws)
{
    const Case &c = GetParam();
    const Grid3 g = grid_of(c, 24);
    const MatArrays m = quad_material(g);
    const int filled = c.filled ? 1 : 0;
    MaterialSurface *whole = surface(g, m, c, false);
    const Sets all = drawn_sets(2, [&] { drawmaterialsurface(whole, nullptr, 0, 0, filled); });
    long unmatched = -1;
    const Sets want = one_side(whole, filled, &unmatched);
    mir_free_surface(whole);
    ASSERT_GT(want.triangles, 0);
    EXPECT_EQ(unmatched, 0);  // no face is lost
    // With a null material some faces are held twice; every face once.
    if (c.sel.size() < 3)
        EXPECT_LT(want.triangles, all.triangles);
    else
        EXPECT_TRUE(want.vertices == all.vertices);
    const int live = mir_large_blocks_live();
    for (bool hide_all : {false, true}) {
        if (hide_all && !c.filled) continue;  // (a picture of boundaries draws every triangle)
        SCOPED_TRACE(hide_all ? "every zone hidden" : "as the picture makes it");
        const Sets got = drawn_sets(3, [&] {
            EXPECT_EQ(mir_draw_and_free_surface(surface(g, m, c, true, hide_all), nullptr, 0, 0, filled), 0);
        });
        EXPECT_LE(mir_large_blocks_live(), live);
        EXPECT_EQ(got.triangles, want.triangles);
        EXPECT_TRUE(got.sets == want.sets);
        EXPECT_TRUE(got.ends == want.ends);
        EXPECT_TRUE(got.vertices == want.vertices);
    }
}

const Case kCases[] = {
    {"every_material", {1, 2, 3}, true, 0, 1, false},
    {"bnd", {1, 2, 3}, false, 0, 1, false},
    {"materials_1_2", {1, 2}, true, 0, 1, false},
    {"materials_1_3", {1, 3}, true, 0, 1, false},
    {"materials_2", {2}, true, 0, 1, false},
    {"bnd_1_3_level2", {1, 3}, false, 0, 2, false},
    {"level3", {1, 3}, true, 0, 3, false},
    {"passes", {2, 3}, true, 4, 2, false},
    {"curvilinear", {1, 2}, true, 0, 1, true},
    {"far_out", {1, 3}, true, 0, 1, false, 4e6, 64},
};

INSTANTIATE_TEST_SUITE_P(Blocks, Mir3dGiveBack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// What the drawing had given back each time it gave records back.
struct Seen {
    int m;
    long drawn;
    std::vector<long> bytes;  // of each material's records
    long zone_table;
};

void watch(const MaterialSurface *s, int m, long drawn, void *ctx)
{
    Seen seen{m, drawn, {}, mir_surface_bytes(s, -1)};
    for (int k = 0; k < s->nmat; k++) seen.bytes.push_back(mir_surface_bytes(s, k));
    static_cast<std::vector<Seen> *>(ctx)->push_back(seen);
}

using Mir3dGiveBackOrder = GiveBackTest;

// Every material of a bnd picture is drawn: each gives its records back
// as it is drawn, the slabs it has passed before its last triangle, all of
// them by its end, and the materials after it keep theirs until then.
TEST_F(Mir3dGiveBackOrder, EachMaterialIsGivenBackAsItIsDrawn)
{
    const Case c = {"bnd", {1, 2, 3}, false, 0, 1, false};
    const Grid3 g = grid_of(c, 32);
    const MatArrays m = quad_material(g);
    MaterialSurface *s = surface(g, m, c, true);
    const int nmat = s->nmat;
    const std::vector<int> mats(s->mats, s->mats + nmat);
    std::vector<long> before;
    for (int k = 0; k < nmat; k++) before.push_back(mir_surface_bytes(s, k));
    ASSERT_GT(mir_surface_bytes(s, -1), 0);
    std::vector<Seen> seen;
    mir_watch_give_back(watch, &seen);
    POpenStruct(2);
    EXPECT_EQ(mir_draw_and_free_surface(s, nullptr, 0, 0, 0), 0);
    PCloseStruct();
    mir_watch_give_back(nullptr, nullptr);
    const Sets drawn = sets_of(2);
    ASSERT_FALSE(seen.empty());
    long total = 0;
    for (int k = 0; k < nmat; k++) {
        SCOPED_TRACE("material index " + std::to_string(k));
        std::vector<const Seen *> of;
        for (const Seen &e : seen)
            if (e.m == k) of.push_back(&e);
        ASSERT_FALSE(of.empty());
        const long triangles = of.back()->drawn;
        total += triangles;
        if (mats[k] != 0) {
            // Slabs of the material are given back while it is drawn.
            ASSERT_GT(triangles, 0);
            EXPECT_GT(of.size(), 2u);
            EXPECT_LT(of.front()->drawn, triangles / 2);
            EXPECT_LT(of.front()->bytes[k], before[k]);
        }
        for (const Seen *e : of) {
            EXPECT_EQ(e->zone_table, 0);
            for (int j = 0; j < k; j++) EXPECT_EQ(e->bytes[j], 0);
            for (int j = k + 1; j < nmat; j++) EXPECT_EQ(e->bytes[j], before[j]);
        }
        EXPECT_EQ(of.back()->bytes[k], 0);
    }
    EXPECT_EQ(total, drawn.triangles);
}

// The heap's bytes in use.
size_t heap_in_use() { return mallinfo2().uordblks; }

long status_kb(const char *field)
{
    long kb = -1;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atol(line + std::strlen(field));
        std::fclose(f);
    }
    return kb;
}

// Room taken away while the surface is drawn, in a child: at the first
// records given back, the address space is limited to what the child
// holds and every free block of the heap is taken, so that the elements
// have only the room the drawing gives back after that.
struct Squeeze {
    std::vector<void *> held;
    struct rlimit limit = {};
    bool done = false, failed = false;
};

void squeeze(const MaterialSurface *, int, long, void *ctx)
{
    Squeeze &q = *static_cast<Squeeze *>(ctx);
    if (q.done) return;
    q.done = true;
    const long kb = status_kb("VmSize:");
    const struct rlimit tight = {static_cast<rlim_t>(kb) << 10, q.limit.rlim_max};
    if (kb <= 0 || setrlimit(RLIMIT_AS, &tight) != 0) {
        q.failed = true;
        return;
    }
    for (size_t size = 1 << 20; size >= (1 << 10); size /= 4)
        while (q.held.size() < q.held.capacity())
            if (void *p = std::malloc(size)) q.held.push_back(p);
            else break;
}

// Memory that runs out midway through the drawing (the structure refuses
// elements) stops it with std::bad_alloc, and every record of the surface
// is freed: with the structure deleted the heap holds what it held before
// the surface was made (less the small blocks the C library keeps for
// reuse), and no large block is held.
TEST_F(Mir3dGiveBackOrder, MemoryRunningOutMidwayStopsTheDrawingAndFreesEverything)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const Case c = {"bnd", {1, 2, 3}, false, 0, 1, false};
    const Grid3 g = grid_of(c, 48);
    const MatArrays m = quad_material(g);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        MaterialSurface *whole = surface(g, m, c, false);
        POpenStruct(2);
        drawmaterialsurface(whole, nullptr, 0, 0, 0);
        PCloseStruct();
        const long all = triangles_in(2);
        PDeleteStruct(2);
        mir_free_surface(whole);
        db_DropSpareValues();
        Squeeze q;
        q.held.reserve(1 << 16);
        if (getrlimit(RLIMIT_AS, &q.limit) != 0) _exit(2);
        const size_t heap = heap_in_use();
        const int live = mir_large_blocks_live();
        MaterialSurface *s = surface(g, m, c, true);
        POpenStruct(2);
        mir_watch_give_back(squeeze, &q);
        bool stopped = false;
        try {
            mir_draw_and_free_surface(s, nullptr, 0, 0, 0);
        } catch (const std::bad_alloc &) {
            stopped = true;
        }
        mir_watch_give_back(nullptr, nullptr);
        if (setrlimit(RLIMIT_AS, &q.limit) != 0 || q.failed) _exit(2);
        for (void *p : q.held) std::free(p);
        std::vector<void *>().swap(q.held);
        PCloseStruct();
        const long some = triangles_in(2);
        PDeleteStruct(2);
        if (!stopped) _exit(3);
        if (some <= 0 || some >= all) _exit(4);
        if (mir_large_blocks_live() != live) _exit(5);
        db_DropSpareValues();
        if (heap_in_use() > heap + (16 << 10)) _exit(6);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit, 3: not stopped, 4: not midway, 5: large blocks kept, "
                                         "6: heap not given back";
#endif
}

}  // namespace mir3d_give_back

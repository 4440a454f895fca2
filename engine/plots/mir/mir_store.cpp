// The stores of material surfaces (engine/plots/mir/mir_store.h): the
// table of the zones with rows, the rows' vertices and triangles in their
// slabs' stores, and what readers make of them.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/plots/mir/mir_store.h"
#include "engine/shell/messages.h"

namespace {

// The slots taken again in a table of nslots (a power of two).
void resize_slots(SurfaceZones *zs, long nslots)
{
    const long old = zs->nslots;
    SurfaceZones::Slot *was = zs->slots;
    // The new size is set before the slots move, because first_slot hashes with nslots and each
    // zone needs its probe start in the new table.
    zs->nslots = nslots;
    zs->slots = static_cast<SurfaceZones::Slot *>(mir_alloc_large(sizeof(SurfaceZones::Slot) * nslots));
    for (long j = 0; j < nslots; j++) zs->slots[j] = {-1, 0};
    for (long j = 0; j < old; j++) {
        if (was[j].zone < 0) continue;
        // A slot cannot be copied to the same index: the wider hash spreads the cache lines anew,
        // so each taken slot is probed in again. Places stay as they are, so row_of needs no
        // change.
        long t = zs->first_slot(was[j].zone);
        while (zs->slots[t].zone >= 0) t = (t + 1) & (nslots - 1);
        zs->slots[t] = was[j];
    }
    mir_free_large(was);
}

// The weights bit set in mask.
inline int weight_count(unsigned mask)
{
    // Counts are summed in parallel, first in pairs of bits, then in fours, then in the byte. For
    // 0xB5 the steps give 0x65, 0x32 and 5.
    mask = mask - ((mask >> 1) & 0x55u);
    mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
    return static_cast<int>((mask + (mask >> 4)) & 0x0fu);
}

// The run of material m's rows that holds vertex v.
const SurfaceZones::RunAt &run_of(const MaterialSurface *s, int m, long v)
{
    SurfaceZones &zs = *s->zones;
    std::vector<SurfaceZones::RunAt> &runs = zs.read_runs[m];
    long nverts = 0;
    // The total over the slabs tells whether the cached runs are out of date. It starts at -1,
    // which no total equals, so the first read builds the list. A rebuild ends the life of
    // references returned earlier.
    for (int slab = 0; slab < zs.layout.slabs; slab++) nverts += surface_store(s, m, slab).nverts;
    if (zs.read_nverts[m] != nverts) {
        runs.clear();
        for (long p = 0; p < zs.nplaces; p++) {
            const int at = zs.row_number(p, m);
            if (at < 0) continue;
            const SurfaceZoneRows &r = zs.row(at);
            if (r.vcount == 0) continue;
            const int slab = zs.slab_of(r.zone);
            if (r.more < 0) {
                runs.push_back({zs.vertex_number(slab, r.vstart), r.vcount, at, 0});
                continue;
            }
            // With further runs vcount is the sum over all of them, so the first run's length
            // comes from the list. A first run of 3 and a further one of 2 get before = 0 and 3.
            const SurfaceZones::Runs &more = zs.runs[r.more];
            runs.push_back({zs.vertex_number(slab, r.vstart), more.first, at, 0});
            int before = more.first;
            for (const std::pair<int, int> &run : more.more) {
                runs.push_back({zs.vertex_number(slab, run.first), run.second, at, before});
                before += run.second;
            }
        }
        // Rows were visited in the order their zones were placed, which need not be the order of
        // vertex numbers that the binary search needs.
        std::sort(runs.begin(), runs.end(),
                  [](const SurfaceZones::RunAt &a, const SurfaceZones::RunAt &b) { return a.start < b.start; });
        zs.read_nverts[m] = nverts;
    }
    // This finds the first run that starts after v, so only the run before it can hold v. With
    // starts 0, 5 and 9, v = 7 gives the run at 5; its count is then checked, since v may lie past
    // its end.
    auto after = std::upper_bound(runs.begin(), runs.end(), v,
                                  [](long x, const SurfaceZones::RunAt &r) { return x < r.start; });
    if (after == runs.begin() || v >= (after - 1)->start + static_cast<long>((after - 1)->count))
        FatalMsg("surface_vertex: a vertex outside the rows");
    return *(after - 1);
}

// Empty stores for the surface's materials and slabs.
void make_stores(MaterialSurface *s)
{
    const SurfaceZones *zs = s->zones;
    // A surface without materials still gets one store per slab, so the allocation is never of
    // size 0.
    const long nstores = static_cast<long>(s->nmat ? s->nmat : 1) * zs->layout.slabs;
    const size_t bytes = sizeof(SurfaceStore) * static_cast<size_t>(nstores);
    s->store = static_cast<SurfaceStore *>(plots_alloc(bytes));
    // pages_reserve takes a room and page count of 0 to mean that nothing is allocated yet, and
    // pages_first does not set them.
    std::memset(s->store, 0, bytes);
    const long zones = s->nzones / zs->layout.slabs;
    const bool plain = zs->layout.slabs > 1;
    for (long k = 0; k < nstores; k++) {
        SurfaceStore &st = s->store[k];
        pages_first(st.key, zones, kSurfaceShift, plain);
        pages_first(st.normal, zones, kSurfaceShift, plain);
        // There is one pool place for every 64 vertices, hence the smaller estimate.
        pages_first(st.pool_at, zones / 64, kSurfaceShift + 2, plain);
        pages_first(st.pool, zones, kSurfaceShift + 2, plain);
        pages_first(st.tri, zones, kSurfaceShift, plain);
    }
}

// The number of stores is worked out from the current layout, so this must run before the layout
// changes and before the zones record is deleted.
void free_stores(MaterialSurface *s)
{
    if (!s->store) return;
    const long nstores = static_cast<long>(s->nmat) * (s->zones ? s->zones->layout.slabs : 1);
    for (long k = 0; k < nstores; k++) {
        SurfaceStore &st = s->store[k];
        pages_free(st.key);
        pages_free(st.normal);
        pages_free(st.pool_at);
        pages_free(st.pool);
        pages_free(st.tri);
    }
    std::free(s->store);
    s->store = nullptr;
}

}  // namespace

// Looks the zone up by linear probing and, when it is missing, takes the free slot where the
// search ended. The probe ends because the table is never left more than three quarters full.
long zone_place(SurfaceZones *zs, int z)
{
    long k = zs->first_slot(z);
    for (; zs->slots[k].zone >= 0; k = (k + 1) & (zs->nslots - 1))
        if (zs->slots[k].zone == z) return zs->slots[k].place;
    const long place = zs->nplaces++;
    zs->slots[k] = {z, static_cast<int>(place)};
    // Zones outside the block have no bit, and place_of sends them straight to the slots.
    if (z >= 0 && z < zs->nzones) zs->placed[z >> 6] |= 1ULL << (z & 63);
    pages_reserve(zs->row_of, (place + 1) * zs->nmat, place * zs->nmat);
    for (int m = 0; m < zs->nmat; m++) zs->row_number(place, m) = -1;
    // Growing comes last, as k is an index into the old table. Of 64 slots, 48 may be taken; the
    // 49th place (196 > 192) doubles the table.
    if (4 * zs->nplaces > 3 * zs->nslots) resize_slots(zs, 2 * zs->nslots);
    return place;
}

// The caller must have placed the zone first, and must fetch again any row reference it holds,
// since the reserve may move the first page.
long new_row(SurfaceZones *zs, long place, int z, int m)
{
    const long fresh = zs->nrows;
    // Row numbers are kept as int in row_of.
    if (fresh >= INT_MAX) throw std::bad_alloc();
    pages_reserve(zs->rows, fresh + 1, fresh);
    pages_reserve(zs->bounds, fresh + 1, fresh);
    SurfaceZoneRows &r = zs->row(fresh);
    r.zone = z;
    r.vstart = r.vcount = 0;
    r.more = -1;
    r.tstart = r.tcount = r.tcap = 0;
    SurfaceRowBounds &b = zs->bounds.at(fresh);
    for (int a = 0; a < 3; a++) {
        // Inverted bounds hold no point, so the first vertex compared against them sets both ends.
        b.lo[a] = HUGE_VALF;
        b.hi[a] = -HUGE_VALF;
    }
    zs->nrows++;
    zs->row_number(place, m) = static_cast<int>(fresh);
    return fresh;
}

// Appends to the slab's store and records the vertex in the row, lengthening the last run when the
// numbers are consecutive. A row with vertices 10 to 12 that gains 14 and 15, after another row
// made 13, has a first run of 3 and a further run {14, 2}.
long new_vertex(SurfaceZones *zs, SurfaceStore &st, SurfaceZoneRows &r)
{
    const long g = st.nverts;
    // The number must fit in the layout's shift bits, or it would spill into the slab bits of
    // vertex_number.
    if (g >= (1L << zs->layout.shift) - 1) throw std::bad_alloc();
    if (g + 1 > st.key.room) {  // (the two grow together)
        pages_reserve(st.key, g + 1, g);
        pages_reserve(st.normal, g + 1, g);
    }
    if (zs->layout.weights && (g & 63) == 0) {
        pages_reserve(st.pool_at, (g >> 6) + 1, g >> 6);
        // npool is the right place only if the weights of all earlier vertices are already in the
        // pool, so each vertex's weights must be added before the next vertex is made.
        st.pool_at.at(g >> 6) = static_cast<unsigned>(st.npool);
    }
    st.nverts = g + 1;
    // Once a row has further runs, vcount spans them all and no longer tells where the first one
    // ends, so more is tested before the sum.
    if (r.vcount == 0) {
        r.vstart = static_cast<int>(g);
    } else if (r.more >= 0 || r.vstart + r.vcount != g) {
        // Others were made after the row: a further run.
        if (r.more < 0) {
            r.more = static_cast<int>(zs->runs.size());
            // vcount has not been raised yet, so it is exactly the length of the first run.
            zs->runs.push_back({r.vcount, {}});
        }
        std::vector<std::pair<int, int>> &more = zs->runs[r.more].more;
        if (!more.empty() && more.back().first + more.back().second == g)
            more.back().second++;
        else
            more.push_back({static_cast<int>(g), 1});
    }
    r.vcount++;
    return g;
}

// Amortises growth by moving a full row to the end of the store with double room, unless it
// already ends there. A full row at 4 with room for 2, in a store of 9, moves to 9 with room for
// 4, and ntris becomes 13.
void new_triangle(SurfaceStore &st, SurfaceZoneRows &r, const SurfaceTri &t)
{
    if (r.tcount == r.tcap) {
        const long end = st.ntris;
        const long room = r.tcap > 0 && r.tstart + r.tcap == end ? 1 : r.tcount ? 2L * r.tcount : 1;
        if (end + room > INT_MAX) throw std::bad_alloc();
        pages_reserve(st.tri, end + room, end);
        // A moved row that held triangles gets room for at least 2, so a room of 1 with tcap above
        // 0 can only mean the row at the end.
        if (room == 1 && r.tcap > 0) {
            r.tcap++;  // at the end: grows in place
        } else {
            for (int k = 0; k < r.tcount; k++) st.tri.at(end + k) = st.tri.at(r.tstart + k);
            r.tstart = static_cast<int>(end);
            r.tcap = static_cast<int>(room);
        }
        // ntris counts places handed out, including spare room and places left behind, not
        // triangles held.
        st.ntris = end + room;
    }
    st.tri.at(r.tstart + r.tcount++) = t;
}

// Starts from the place noted for the block of 64 and adds the weights of the vertices before g in
// it, at most 63 of them. For g = 130 that is pool_at[2] plus the counts of vertices 128 and 129.
long weight_place(const SurfaceStore &st, long g)
{
    long w = st.pool_at.at(g >> 6);
    for (long h = g & ~63L; h < g; h++) w += weight_count(st.key.at(h).wmask);
    return w;
}

// Walks the runs, taking each one's length off i. With a first run of 3 and a further run {14, 2},
// i = 4 becomes 1 and gives store number 15, to which the slab is added.
long surface_row_vertex(const MaterialSurface *s, const SurfaceZoneRows &r, int i)
{
    const SurfaceZones &zs = *s->zones;
    const int slab = zs.slab_of(r.zone);
    if (r.more < 0) return zs.vertex_number(slab, r.vstart + static_cast<long>(i));
    const SurfaceZones::Runs &runs = zs.runs[r.more];
    if (i < runs.first) return zs.vertex_number(slab, r.vstart + static_cast<long>(i));
    i -= runs.first;
    for (const std::pair<int, int> &run : runs.more) {
        if (i < run.second) return zs.vertex_number(slab, run.first + static_cast<long>(i));
        i -= run.second;
    }
    FatalMsg("surface_row_vertex: past the end of the row");
    return -1;
}

void surface_vertex(const MaterialSurface *s, int m, long v, SurfaceVertex *out)
{
    const SurfaceZones &zs = *s->zones;
    const SurfaceStore &st = surface_store(s, m, zs.slab_of_vertex(v));
    const long g = zs.in_store(v);
    const SurfaceKey &k = st.key.at(g);
    const SurfaceNormal &n = st.normal.at(g);
    // Weights that are not kept read as the zeros set here.
    std::memset(out, 0, sizeof *out);
    out->x = k.x + s->frame.origin[0];
    out->y = k.y + s->frame.origin[1];
    out->z = k.z + s->frame.origin[2];
    out->category = k.category;
    out->boundary = k.boundary;
    out->nx = n.nx;
    out->ny = n.ny;
    out->nz = n.nz;
    out->uses = n.uses;
    // Returning here also keeps weight_place away from pool_at, which new_vertex fills only when
    // the layout keeps weights.
    if (!k.wmask) return;
    long w = weight_place(st, g);
    // Kept weights lie in the pool by ascending corner, so w advances only on set bits: a mask of
    // 0x05 reads corner 0 at w and corner 2 at w + 1.
    for (int c = 0; c < 8; c++) out->weights[c] = (k.wmask >> c) & 1 ? st.pool.at(w++) : 0.0f;
}

template <> SurfaceVertex SurfaceItems<SurfaceVertex>::operator[](int i) const
{
    SurfaceVertex v;
    surface_vertex(s, m, surface_row_vertex(s, s->zones->row(row), i), &v);
    return v;
}

// Turns each corner's vertex number back into a zone and an index within that zone's row, the
// inverse of surface_row_vertex. A corner may belong to another zone's row than the triangle, so
// each one is looked up by itself.
template <> SurfaceTriangle SurfaceItems<SurfaceTriangle>::operator[](int i) const
{
    const SurfaceZones *zs = s->zones;
    const SurfaceZoneRows &r = zs->row(row);
    const SurfaceTri &t = surface_zone_store(s, m, r.zone).tri.at(r.tstart + static_cast<long>(i));
    SurfaceTriangle out;
    out.other = t.other;
    for (int q = 0; q < 3; q++) {
        const SurfaceZones::RunAt &run = run_of(s, m, t.v[q]);
        out.zone[q] = zs->row(run.row).zone;
        // In a run that starts at 14 with 3 vertices before it, vertex 15 has index 4.
        out.index[q] = run.before + static_cast<int>(t.v[q] - run.start);
    }
    return out;
}

void mir_span(const float *v, long n, float *lo, float *hi)
{
    float a = HUGE_VALF, b = -HUGE_VALF;
    for (long k = 0; k < n; k++) {
        // A single infinite coordinate would make the span infinite, and mir_block_frame would
        // then ignore the whole axis.
        if (!std::isfinite(v[k])) continue;
        a = std::min(a, v[k]);
        b = std::max(b, v[k]);
    }
    *lo = a;
    *hi = b;
}

MirFrame mir_block_frame(const float lo[3], const float hi[3])
{
    constexpr double kFarExtents = 4;
    MirFrame f = {{0, 0, 0}, 0};
    double diag = 0;
    for (int a = 0; a < 3; a++) {
        // The negated comparison also catches NaN. Such an axis keeps origin 0 and adds nothing to
        // the diagonal.
        if (!(lo[a] <= hi[a]) || !std::isfinite(lo[a]) || !std::isfinite(hi[a])) continue;
        const double extent = static_cast<double>(hi[a]) - lo[a];
        // Added before the distance test, so that axes near 0 count towards the merge distance
        // too.
        diag += extent * extent;
        // Far from 0 (four extents or more), the origin is the multiple of
        // the least power of two at or above the extent next below the
        // block: within two extents of every coordinate, which differs from
        // it by less than half its own value, so exactly; and the same
        // point for the block wherever it lies on that power's grid.
        const double near0 = std::min(std::fabs(static_cast<double>(lo[a])), std::fabs(static_cast<double>(hi[a])));
        if (!((lo[a] > 0 || hi[a] < 0) && near0 >= kFarExtents * extent)) continue;
        // A flat axis has no extent to derive a step from; its own coordinate serves, and the
        // stored values become 0.
        if (extent == 0) {
            f.origin[a] = lo[a];
            continue;
        }
        int e;
        // frexp gives a fraction from 0.5 up to but not including 1, so an exact power of two
        // comes out one exponent too high and is corrected below. Extents 3 and 4 both give a step
        // of 4; a block from 100.5 to 103.5 then gets origin 100.
        std::frexp(extent, &e);
        const double step = std::ldexp(1.0, extent == std::ldexp(0.5, e) ? e - 1 : e);
        f.origin[a] = static_cast<float>(std::floor(lo[a] / step) * step);
    }
    // (A block of one point still merges equal points.)
    f.same = std::max(static_cast<float>(MIR_SAME_PART * std::sqrt(diag)), std::numeric_limits<float>::denorm_min());
    return f;
}

void init_material_surface(MaterialSurface *s, int nmat, const int *mats, int nzones)
{
    // No frame yet: only equal points are one.
    s->frame = {{0, 0, 0}, std::numeric_limits<float>::denorm_min()};
    s->nmat = nmat;
    s->nzones = nzones;
    s->hidden = nullptr;
    s->store = nullptr;
    s->zones = nullptr;
    s->work = nullptr;
    s->mats = static_cast<int *>(plots_alloc(sizeof(int) * (nmat ? nmat : 1)));
    if (nmat) std::memcpy(s->mats, mats, sizeof(int) * nmat);
    // The empty parentheses zero the plain members, such as the page counts, nplaces and nrows,
    // which later calls count up from.
    s->zones = new SurfaceZones();
    SurfaceZones *zs = s->zones;
    // One slab until mir_surface_for_drawing changes it: all 31 value bits of an int number the
    // vertices of the store, and weights are kept.
    zs->layout = {1, 31, nzones > 0 ? nzones : 1, 0, true};
    zs->nmat = nmat ? nmat : 1;
    zs->nslots = 64;
    zs->slots = static_cast<SurfaceZones::Slot *>(mir_alloc_large(sizeof(SurfaceZones::Slot) * zs->nslots));
    for (long k = 0; k < zs->nslots; k++) zs->slots[k] = {-1, 0};
    zs->nzones = nzones > 0 ? nzones : 0;
    const size_t words = static_cast<size_t>(zs->nzones + 63) / 64 + 1;
    zs->placed = static_cast<unsigned long long *>(mir_alloc_large(sizeof(unsigned long long) * words));
    std::memset(zs->placed, 0, sizeof(unsigned long long) * words);
    pages_first(zs->rows, nzones);
    pages_first(zs->bounds, nzones);
    pages_first(zs->row_of, nzones);
    zs->read_runs.resize(static_cast<size_t>(zs->nmat));
    zs->read_nverts.assign(static_cast<size_t>(zs->nmat), -1);
    // The layout must be set by now, as it decides how many stores there are.
    make_stores(s);
    // The row views point back at this record, so a copy of it would still read through the
    // original.
    s->verts.s = s;
    s->tris.s = s;
    s->work = mir_new_surface_work(s);
}

void mir_surface_for_drawing(MaterialSurface *s, long slab_zones, long reach)
{
    SurfaceZones *zs = s->zones;
    if (!zs || !s->work || zs->nrows > 0) return;  // (triangles were added)
    constexpr int kMostSlabs = 64;
    long slabs = 1;
    // Doubling the slab size keeps slabs to whole layers while holding their number to 64. With
    // 100000 zones and slabs of 1000, 100 slabs are too many, so slabs of 2000 give 50.
    if (slab_zones > 0 && reach >= 0 && s->nzones > 0) {
        while ((s->nzones + slab_zones - 1) / slab_zones > kMostSlabs) slab_zones *= 2;
        slabs = (s->nzones + slab_zones - 1) / slab_zones;
    }
    // The old stores go while the layout still describes them.
    free_stores(s);
    mir_delete_surface_work(s->work);
    s->work = nullptr;
    int bits = 0;
    while ((1L << bits) < slabs) bits++;
    // The slab takes the top bits of a 31-bit vertex number: 50 slabs need 6, which leaves 25 for
    // the number in a store.
    zs->layout = {static_cast<int>(slabs), 31 - bits, slabs > 1 ? slab_zones : s->nzones, reach, false};
    make_stores(s);
    s->work = mir_new_surface_work(s);
    mir_set_frame(s, s->frame);
}

void reserve_surface_zones(MaterialSurface *s, long zones)
{
    SurfaceZones *zs = s->zones;
    // Uses the same three-quarters limit as zone_place, and never shrinks the table: 100 zones
    // need 256 slots, since 128 would take only 96.
    long nslots = zs->nslots;
    while (4 * zones > 3 * nslots) nslots *= 2;
    if (nslots > zs->nslots) resize_slots(zs, nslots);
}

void mir_free_surface_zones(MaterialSurface *s, bool give_back)
{
    SurfaceZones *zs = s->zones;
    if (!zs) return;
    if (give_back) {
        mir_give_back_large(zs->slots);
        mir_give_back_large(zs->placed);
    } else {
        mir_free_large(zs->slots);
        mir_free_large(zs->placed);
    }
    // The record itself stays with its layout, so the stores can still be addressed and later
    // counted by free_stores; lookups by zone are no longer possible.
    zs->slots = nullptr;
    zs->placed = nullptr;
    pages_free(zs->row_of, give_back);
    pages_free(zs->rows, give_back);
    pages_free(zs->bounds, give_back);
    // Swapping with an empty vector releases the memory, where clear would keep the capacity.
    std::vector<SurfaceZones::Runs>().swap(zs->runs);
    std::vector<std::vector<SurfaceZones::RunAt>>().swap(zs->read_runs);
    zs->nplaces = zs->nrows = 0;
}

void free_material_surface(MaterialSurface *s)
{
    // The stores go first, because both their number and the zone table hang on s->zones, which is
    // deleted below.
    free_stores(s);
    mir_free_surface_zones(s, false);
    delete s->zones;
    std::free(s->mats);
    s->zones = nullptr;
    s->verts.s = nullptr;
    s->tris.s = nullptr;
    s->mats = nullptr;
    mir_delete_surface_work(s->work);
    s->work = nullptr;
}

namespace {

// Measures the room reserved, not the items in use, and leaves out the array of page pointers.
template <class T, int S> long page_bytes(const SurfacePages<T, S> &p)
{
    return static_cast<long>(sizeof(T)) * p.room;
}

}  // namespace

long mir_surface_bytes(const MaterialSurface *s, int m)
{
    const SurfaceZones *zs = s->zones;
    if (!zs) return 0;
    // The lists of further runs and the readers' cached runs are not counted.
    if (m < 0)
        return page_bytes(zs->row_of) + page_bytes(zs->rows) + page_bytes(zs->bounds) +
               (zs->slots ? static_cast<long>(sizeof(SurfaceZones::Slot)) * zs->nslots : 0) +
               (zs->placed ? static_cast<long>(sizeof(unsigned long long)) * ((zs->nzones + 63) / 64 + 1) : 0);
    long bytes = 0;
    // This needs only the layout, so it still works once mir_free_surface_zones has released the
    // table.
    for (int slab = 0; slab < zs->layout.slabs; slab++) {
        const SurfaceStore &st = surface_store(s, m, slab);
        bytes += page_bytes(st.key) + page_bytes(st.normal) + page_bytes(st.pool) + page_bytes(st.pool_at) +
                 page_bytes(st.tri);
    }
    return bytes;
}

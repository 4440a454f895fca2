// Material surfaces collected per material and zone: vertices of one
// material and category merged across neighbouring zones (with the mean
// normal and the zone-corner weights).
#include <new>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_hidden.h"
#include "engine/plots/mir/mir_normal.h"
#include "engine/plots/mir/mir_search.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/plots/mir/mir_work.h"
#include "engine/shell/messages.h"

namespace {

// The cell of a coordinate along one axis, held to +-2^60 (far cells
// share their ends' lists).
inline long long row_cell(const SurfaceWork &w, double x)
{
    const double c = std::floor(x * w.cells_per_unit);
    return c < -1152921504606846976.0 ? -1152921504606846976LL
         : c > 1152921504606846976.0  ? 1152921504606846976LL
                                      : static_cast<long long>(c);
}

// The key of a cell (never 0, the free key).
inline unsigned long long cell_key(long long cx, long long cy, long long cz)
{
    unsigned long long h = static_cast<unsigned long long>(cx) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + static_cast<unsigned long long>(cy) * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + static_cast<unsigned long long>(cz) * 0x94D049BB133111EBull;
    h ^= h >> 32;
    return h ? h : 1;
}

// The slot of a key: where it is, or the free slot it would take.
inline size_t cell_slot(const SurfaceWork::OwnIndex &x, unsigned long long k)
{
    const size_t mask = x.keys.size() - 1;
    size_t i = static_cast<size_t>(k) & mask;
    while (x.keys[i] != 0 && x.keys[i] != k) i = (i + 1) & mask;
    return i;
}

void grow_cells(SurfaceWork::OwnIndex &x)
{
    std::vector<unsigned long long> keys;
    std::vector<int> head, tail;
    keys.swap(x.keys);
    head.swap(x.head);
    tail.swap(x.tail);
    const size_t n = 2 * keys.size();
    x.keys.assign(n, 0);
    x.head.assign(n, -1);
    x.tail.assign(n, -1);
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] == 0) continue;
        const size_t at = cell_slot(x, keys[i]);
        x.keys[at] = keys[i];
        x.head[at] = head[i];
        x.tail[at] = tail[i];
    }
}

// Material m's index, made for row `at` (the one the triangle's zone adds
// to) and holding every vertex of it: those it gained since it was last
// searched are entered.  A vertex with a coordinate that is not finite is
// not entered: it meets no corner.
SurfaceWork::OwnIndex &own_row_index(SurfaceWork &w, const SurfaceZones &zs, const SurfaceStore &st, int m,
                                     long at, const SurfaceZoneRows &r)
{
    SurfaceWork::OwnIndex &x = w.own_index[static_cast<size_t>(m)];
    if (x.row != at) {
        x.row = at;
        x.entered = 0;
        x.used = 0;
        x.entries.clear();
        const size_t n = x.keys.size() > 4096 || x.keys.empty() ? 64 : x.keys.size();
        x.keys.assign(n, 0);
        x.head.assign(n, -1);
        x.tail.assign(n, -1);
    }
    if (x.entered >= r.vcount) return x;
    // The runs of the row, those entered whole passed over.
    std::vector<std::pair<long, int>> &runs = w.row_runs;
    runs.clear();
    if (r.more < 0) {
        runs.push_back({r.vstart, r.vcount});
    } else {
        runs.push_back({r.vstart, zs.runs[r.more].first});
        for (const std::pair<int, int> &more : zs.runs[r.more].more) runs.push_back({more.first, more.second});
    }
    int ordinal = 0;
    for (const std::pair<long, int> &run : runs) {
        if (ordinal + run.second <= x.entered) {
            ordinal += run.second;
            continue;
        }
        const int skip = x.entered > ordinal ? x.entered - ordinal : 0;
        ordinal += skip;
        for (long g = run.first + skip; g < run.first + run.second; g++, ordinal++) {
            const SurfaceKey &v = *st.key.ptr(g);
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
            if (2 * (x.used + 1) > x.keys.size()) grow_cells(x);
            const unsigned long long k = cell_key(row_cell(w, v.x), row_cell(w, v.y), row_cell(w, v.z));
            const size_t slot = cell_slot(x, k);
            const int e = static_cast<int>(x.entries.size());
            x.entries.push_back({ordinal, -1, g});
            if (x.keys[slot] == 0) {
                x.keys[slot] = k;
                x.head[slot] = e;
                x.used++;
            } else {
                x.entries[static_cast<size_t>(x.tail[slot])].next = e;
            }
            x.tail[slot] = e;
        }
    }
    x.entered = r.vcount;
    return x;
}

// The vertices of the index that may lie within the merge distance of a
// corner, in the order of the row: every vertex that does, and others.
void row_candidates(SurfaceWork &w, const SurfaceWork::OwnIndex &x, const float *const p[3], float within)
{
    std::vector<std::pair<int, long>> &c = w.candidates;
    c.clear();
    for (int q = 0; q < 3; q++) {
        if (!std::isfinite(p[q][0]) || !std::isfinite(p[q][1]) || !std::isfinite(p[q][2])) continue;
        long long lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            lo[a] = row_cell(w, static_cast<double>(p[q][a]) - 2.0 * within);
            hi[a] = row_cell(w, static_cast<double>(p[q][a]) + 2.0 * within);
        }
        for (long long cx = lo[0]; cx <= hi[0]; cx++)
            for (long long cy = lo[1]; cy <= hi[1]; cy++)
                for (long long cz = lo[2]; cz <= hi[2]; cz++) {
                    const size_t slot = cell_slot(x, cell_key(cx, cy, cz));
                    if (x.keys[slot] == 0) continue;
                    for (int e = x.head[slot]; e >= 0; e = x.entries[static_cast<size_t>(e)].next)
                        c.push_back({x.entries[static_cast<size_t>(e)].ordinal, x.entries[static_cast<size_t>(e)].g});
                }
    }
    // Few as a rule: put in order by insertion.
    for (size_t i = 1; i < c.size(); i++)
        for (size_t j = i; j > 0 && c[j] < c[j - 1]; j--) std::swap(c[j], c[j - 1]);
    c.erase(std::unique(c.begin(), c.end()), c.end());
}

}  // namespace

SurfaceWork *mir_new_surface_work(const MaterialSurface *s)
{
    const SurfaceZones *zs = s->zones;
    auto *w = new SurfaceWork;
    for (SurfaceWork::Cached &c : w->cache) c = {-1, -1};
    w->rows.resize(zs->nmat);
    w->built.assign(zs->nmat, 0);
    w->last_zone.assign(zs->nmat, -1);
    w->last_row.assign(zs->nmat, -1);
    w->chunks.resize(static_cast<size_t>(zs->nmat) * zs->layout.slabs);
    w->own_index.resize(zs->nmat);
    return w;
}

void mir_delete_surface_work(SurfaceWork *w) { delete w; }

void mir_set_frame(MaterialSurface *s, const MirFrame &frame)
{
    s->frame = frame;
    if (s->work) {
        const double side = SurfaceWork::kCellSide * frame.same;
        s->work->cells_per_unit = side > 0 && std::isfinite(1 / side) ? 1 / side : 1;
    }
}

void mir_surface_built(MaterialSurface *s)
{
    if (!s->zones || !s->work) return;
    pages_free(s->zones->bounds);
    SurfaceWork &w = *s->work;
    w.done = true;
    w.valid = false;
    std::vector<int>().swap(w.neigh);
    std::vector<long>().swap(w.places);
    for (std::vector<SurfaceWork::Row> &r : w.rows) std::vector<SurfaceWork::Row>().swap(r);
    for (std::vector<SurfaceWork::Chunk> &c : w.chunks) std::vector<SurfaceWork::Chunk>().swap(c);
    for (SurfaceWork::OwnIndex &x : w.own_index) x = SurfaceWork::OwnIndex();
    std::vector<std::pair<int, long>>().swap(w.candidates);
    std::vector<std::pair<long, int>>().swap(w.row_runs);
}

namespace {

// The log of this thread's triangles, or none.
thread_local MirTriangleLog *triangle_log = nullptr;

// What a triangle works out before it looks at the surface; false for one
// without a normal, which adds nothing.
bool prepare_triangle(int mat, int other, int category, int zone, const float p1[3],
                      const float w1[4], const float p2[3], const float w2[4], const float p3[3],
                      const float w3[4], int shared, const CornerWeightTable *table, MirTriangle *t)
{
    const float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    if (!mir_unit_normal(a, b, t->n)) return false;
    t->mat = mat;
    t->other = other;
    t->category = category;
    t->zone = zone;
    t->shared = shared;
    t->near = -1;
    const float *p[3] = {p1, p2, p3};
    const float *w[3] = {w1, w2, w3};
    for (int q = 0; q < 3; q++) {
        for (int c = 0; c < 3; c++) t->p[q][c] = p[q][c];
        corner_weights(w[q], table, t->wt[q]);
        t->mask[q] = kept_weights(t->wt[q]);
    }
    return true;
}

void log_triangle(MirTriangleLog &log, MirTriangle &t, int nneigh, const int *neigh)
{
    if (log.full) return;
    if (nneigh < 0) nneigh = 0;
    const MirTriangleLog::Near *last = log.nnear ? &log.near[log.nnear - 1] : nullptr;
    if (!last || last->nneigh != nneigh || !same_ints(last->neigh, neigh, nneigh)) {
        if (log.nnear == log.near_room || nneigh > MirTriangleLog::kNeigh) {
            log.full = true;
            return;
        }
        MirTriangleLog::Near &nb = log.near[log.nnear++];
        nb.nneigh = nneigh;
        std::memcpy(nb.neigh, neigh, sizeof(int) * static_cast<size_t>(nneigh));
    }
    if (log.count == log.room) {
        log.full = true;
        return;
    }
    t.near = static_cast<int>(log.nnear - 1);
    log.tri[log.count++] = t;
}

void insert_triangle(MaterialSurface *s, const MirTriangle &t, int nneigh, const int *neigh);

}  // namespace

void mir_log_triangles(MirTriangleLog *log) { triangle_log = log; }

void mir_add_logged_triangles(MaterialSurface *s, const MirTriangleLog &log, long from, long to)
{
    for (long k = from; k < to; k++) {
        const MirTriangleLog::Near &nb = log.near[log.tri[k].near];
        insert_triangle(s, log.tri[k], nb.nneigh, nb.neigh);
    }
}

void add_surface_triangle(MaterialSurface *s, int mat, int other, int category, int zone,
                          int nneigh, const int *neigh, const float p1[3], const float w1[4],
                          const float p2[3], const float w2[4], const float p3[3],
                          const float w3[4], int shared, const CornerWeightTable *table)
{
    // Category 2 holds only reversed copies; they share no vertex with
    // the other categories, so leaving them out changes nothing else.
    if (category == 2 && mir_one_side(s)) return;
    if (MirHiddenZones *h = s->hidden)
        if (zone >= 0 && zone < s->nzones && h->zones->has(zone)) {
            if (mir_between_drawn(s, mat, other)) return;
            h->missed.store(1, std::memory_order_relaxed);
        }
    MirTriangle t;
    if (!prepare_triangle(mat, other, category, zone, p1, w1, p2, w2, p3, w3, shared, table, &t)) return;
    if (triangle_log)
        log_triangle(*triangle_log, t, nneigh, neigh);
    else
        insert_triangle(s, t, nneigh, neigh);
}

namespace {

// Each corner takes the vertex of its material and category that the
// first neighbouring zone (in the order given) holds at the same point,
// the earliest in that zone's row, facing the same way (normals within
// 75 degrees); a vertex at the points of two corners belongs to the
// first.  Corners without one make new vertices in the zone.
void insert_triangle(MaterialSurface *s, const MirTriangle &t, int nneigh, const int *neigh)
{
    const int mat = t.mat, category = t.category, zone = t.zone;
    const float *n = t.n;
    const float within = s->frame.same;

    SurfaceZones *zs = s->zones;
    const int slabs = zs->layout.slabs, own_slab = zs->slab_of(zone);
    SurfaceStore &st = surface_store(s, mat, own_slab);
    SurfaceWork &work = *s->work;
    if (s->work->done) FatalMsg("add_surface_triangle: the surface is built already");
    const float *p[3] = {t.p[0], t.p[1], t.p[2]};
    long sg[3] = {-1, -1, -1};  // the corners' vertices, by number
    const CornerKeys corners(p[0], p[1], p[2]);
    const RowReach reach(p[0], p[1], p[2], within);
    if (nneigh < 0) nneigh = 0;
    if (!work.valid || work.neigh.size() != static_cast<size_t>(nneigh) ||
        !same_ints(work.neigh.data(), neigh, nneigh)) {
        work.neigh.assign(neigh, neigh + nneigh);
        work.places.resize(nneigh);
        work.find_places(zs, s->nzones, neigh, nneigh, zone);
        std::fill(work.built.begin(), work.built.end(), 0);
        work.valid = true;
    }
    std::vector<SurfaceWork::Row> &near_rows = work.rows[mat];
    if (!work.built[mat]) {
        // The rows first, each fetched as it is found so that the misses
        // overlap, then what a search reads of them, and the first
        // vertices of each.
        near_rows.clear();
        for (int k = 0; k < nneigh; k++) {
            const long place = work.places[k];
            if (place < 0) continue;
            const int at = zs->row_number(place, mat);
            if (at < 0) continue;
            __builtin_prefetch(&zs->row(at));
            __builtin_prefetch(&zs->bounds.at(at));
            SurfaceWork::Row row;
            row.k = k;
            row.at = at;
            near_rows.push_back(row);
        }
        for (SurfaceWork::Row &row : near_rows) {
            row.slab = zs->slab_of(neigh[row.k]);
            row.take(zs->row(row.at), zs->bounds.at(row.at));
            if (row.vcount) __builtin_prefetch(surface_store(s, mat, row.slab).key.ptr(row.vstart));
        }
        work.built[mat] = 1;
    }
    // The row of this material in the triangle's zone, made when it has
    // none (empty, it changes no search).
    long own = work.last_zone[mat] == zone ? work.last_row[mat] : -1;
    if (own < 0) {
        long place = work.place_of(zs, zone);
        own = place >= 0 ? zs->row_number(place, mat) : -1;
        if (own < 0) {
            if (place < 0) {
                place = zone_place(zs, zone);
                work.cache[SurfaceWork::cache_slot(zone)] = {zone, static_cast<int>(place)};
            }
            own = new_row(zs, place, zone, mat);
            // Where the zone is a neighbour, so is its new row.
            for (int k = 0; k < nneigh; k++) {
                if (neigh[k] != zone) continue;
                work.places[k] = place;
                size_t at = 0;
                while (at < near_rows.size() && near_rows[at].k < k) at++;
                SurfaceWork::Row row;
                row.k = k;
                row.at = static_cast<int>(own);
                row.slab = own_slab;
                row.take(zs->row(own), zs->bounds.at(own));
                near_rows.insert(near_rows.begin() + static_cast<long>(at), row);
            }
        }
        work.last_zone[mat] = zone;
        work.last_row[mat] = own;
    }
    // Once every corner has its vertex no later vertex can change anything.
    int found = 0;
    unsigned char boundary = 0;
    // Vertex g, in the order of the rows: it takes the first corner it lies
    // at, when that corner has none yet and the vertex faces the same way.
    // Most vertices lie at no corner: the loops test that (hits, the
    // corners it lies at) and the category in line, and call this only for
    // the few that pass.
    auto visit = [&](SurfaceKey &v, const SurfaceStore &rs, int slab, long g, unsigned hits) {
        const int hit = __builtin_ctz(hits);
        if (sg[hit] >= 0) return;
        SurfaceNormal &vn = rs.normal.at(g);
        const float dot = static_cast<float>(n[0] * vn.nx + n[1] * vn.ny + n[2] * vn.nz);
        if (!(dot > 0.25f)) return;
        sg[hit] = zs->vertex_number(slab, g);
        found++;
        v.boundary |= boundary;
        const float uses = static_cast<float>(vn.uses);
        float m[3] = {n[0] + uses * vn.nx, n[1] + uses * vn.ny, n[2] + uses * vn.nz};
        const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (ml != 0) divide3(m, ml);
        vn.nx = m[0];
        vn.ny = m[1];
        vn.nz = m[2];
    };
    for (const SurfaceWork::Row &nb : near_rows) {
        if (found == 3) break;
        if (reach.clear_of(nb)) continue;
        boundary = static_cast<unsigned char>(t.shared || neigh[nb.k] != zone);
        const SurfaceStore &rs = surface_store(s, mat, nb.slab);
        if (nb.at == own && nb.vcount >= SurfaceWork::kIndexedRow) {
            // The zone's own row, grown large: the vertices near the
            // corners alone, in its order.
            const SurfaceWork::OwnIndex &x = own_row_index(work, *zs, st, mat, own, zs->row(own));
            row_candidates(work, x, p, within);
            for (const std::pair<int, long> &c : work.candidates) {
                if (c.first >= nb.vcount || found == 3) break;
                SurfaceKey &v = *st.key.ptr(c.second);
                const unsigned hits = corner_hits(corners, v, within);
                if ((hits != 0) & (v.category == category)) visit(v, st, own_slab, c.second, hits);
            }
            continue;
        }
        const SurfaceWork::Chunk *chunk_of = work.chunks[static_cast<size_t>(mat) * slabs + nb.slab].data();
        // The row's runs, in pieces within one page each.
        const std::vector<std::pair<int, int>> *more = nb.more >= 0 ? &zs->runs[nb.more].more : nullptr;
        const long page = rs.key.page();
        long g0 = nb.vstart;
        long left = more ? zs->runs[nb.more].first : nb.vcount;
        size_t next = 0;
        for (;;) {
            while (left > 0 && found < 3) {
                const long piece = std::min(left, page - (g0 & (page - 1)));
                SurfaceKey *key = rs.key.ptr(g0);
                // Most vertices lie at no corner: the 64 of a chunk whose
                // bounds keep clear of the corners are passed over whole.
                for (long i = 0; i < piece && found < 3;) {
                    const long g = g0 + i;
                    const long end = std::min(piece, i + SurfaceWork::kChunkSize - (g & (SurfaceWork::kChunkSize - 1)));
                    if (!reach.clear_of(chunk_of[g >> SurfaceWork::kChunkShift]))
                        for (long j = i; j < end && found < 3; j++) {
                            const unsigned hits = corner_hits(corners, key[j], within);
                            if ((hits != 0) & (key[j].category == category))
                                visit(key[j], rs, nb.slab, g0 + j, hits);
                        }
                    i = end;
                }
                g0 += piece;
                left -= piece;
            }
            if (found == 3 || !more || next == more->size()) break;
            g0 = (*more)[next].first;
            left = (*more)[next].second;
            next++;
        }
    }
    for (int q = 0; q < 3; q++) {
        if (sg[q] >= 0) continue;
        SurfaceZoneRows &r = zs->row(own);
        const long g = new_vertex(zs, st, r);
        SurfaceRowBounds &rb = zs->bounds.at(own);
        for (int c = 0; c < 3; c++) {
            if (p[q][c] < rb.lo[c]) rb.lo[c] = p[q][c];
            if (p[q][c] > rb.hi[c]) rb.hi[c] = p[q][c];
        }
        // The weights over the zone's corners, of which those not +0 are
        // kept (none when the surface keeps no weights).
        const float *wt = t.wt[q];
        const unsigned mask = zs->layout.weights ? t.mask[q] : 0;
        if (mask) {
            const long woff = st.npool;
            if (woff + 8 > static_cast<long>(UINT_MAX)) throw std::bad_alloc();
            pages_reserve(st.pool, woff + 8, woff);
            long at = woff;
            for (unsigned left = mask; left; left &= left - 1) st.pool.at(at++) = wt[__builtin_ctz(left)];
            st.npool = at;
        }
        SurfaceKey &k = st.key.at(g);
        k.x = p[q][0];
        k.y = p[q][1];
        k.z = p[q][2];
        work.note_vertex(static_cast<long>(mat) * slabs + own_slab, g, p[q]);
        k.category = static_cast<short>(category);
        k.boundary = 0;
        k.wmask = static_cast<unsigned char>(mask);
        st.normal.at(g) = {n[0], n[1], n[2], 0};
        sg[q] = zs->vertex_number(own_slab, g);
    }
    if (found < 3)  // the own row grew
        for (SurfaceWork::Row &nb : near_rows)
            if (nb.at == own) nb.take(zs->row(own), zs->bounds.at(own));
    SurfaceTri tri;
    tri.other = t.other;
    for (int q = 0; q < 3; q++) tri.v[q] = static_cast<int>(sg[q]);
    new_triangle(st, zs->row(own), tri);
    for (int q = 0; q < 3; q++) surface_normal(s, mat, sg[q]).uses++;
}

}  // namespace

void mir_points_on_edge(const MaterialSurface *s, int m, const int *zones, int nzones,
                        const float a[3], const float b[3], MirEdgePoints *out)
{
    out->count = 0;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // The segment's parameter from vectors brought near unit length.
    const double f = mir_unit_factor(d, 3);
    const float du[3] = {static_cast<float>(d[0] * f), static_cast<float>(d[1] * f), static_cast<float>(d[2] * f)};
    const float dd = du[0] * du[0] + du[1] * du[1] + du[2] * du[2];
    if (!(dd > 0)) return;
    const float within = s->frame.same;
    float lo[3], hi[3];
    for (int c = 0; c < 3; c++) {
        lo[c] = std::min(a[c], b[c]) - within;
        hi[c] = std::max(a[c], b[c]) + within;
    }
    auto same = [within](const float *u, const float *v) {
        return std::fabs(u[0] - v[0]) < within && std::fabs(u[1] - v[1]) < within &&
               std::fabs(u[2] - v[2]) < within;
    };
    const SurfaceZones *zs = s->zones;
    for (int k = 0; k < nzones; k++) {
        const long at = zs->row_at(m, zones[k]);
        if (at < 0) continue;
        const SurfaceZoneRows &r = zs->row(at);
        const SurfaceStore &st = surface_zone_store(s, m, r.zone);
        if (zs->bounds.npages) {
            const SurfaceRowBounds &b = zs->bounds.at(at);
            if (b.lo[0] > hi[0] || b.hi[0] < lo[0] || b.lo[1] > hi[1] || b.hi[1] < lo[1] ||
                b.lo[2] > hi[2] || b.hi[2] < lo[2])
                continue;  // (no vertex within the bounds)
        }
        for_each_run(*zs, st, r, [&](long g0, int count) {
            const SurfaceKey *key = st.key.ptr(g0);
            for (int i = 0; i < count; i++) {
                const float p[3] = {key[i].x, key[i].y, key[i].z};
                if (p[0] < lo[0] || p[0] > hi[0] || p[1] < lo[1] || p[1] > hi[1] ||
                    p[2] < lo[2] || p[2] > hi[2] || st.normal.at(g0 + i).uses == 0 ||
                    same(p, a) || same(p, b))
                    continue;
                float pu[3];
                for (int c = 0; c < 3; c++) pu[c] = static_cast<float>((p[c] - a[c]) * f);
                const float t = (pu[0] * du[0] + pu[1] * du[1] + pu[2] * du[2]) / dd;
                if (!(t > 0 && t < 1)) continue;
                const float on[3] = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
                if (!same(p, on)) continue;
                bool known = false;
                for (int j = 0; j < out->count && !known; j++) known = same(out->point[j].p, p);
                if (known || out->count == MirEdgePoints::kRoom) continue;
                MirEdgePoint &e = out->point[out->count++];
                e.t = t;
                std::memcpy(e.p, p, sizeof p);
            }
        });
    }
    std::sort(out->point, out->point + out->count,
              [](const MirEdgePoint &x, const MirEdgePoint &y) { return x.t < y.t; });
}

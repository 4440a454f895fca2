// Material surfaces read as their owners see them: one zone's row of one
// material (verts[m][z], tris[m][z]), and the whole surface in zone order.
#include <algorithm>
#include <vector>

#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_store.h"

// Indexing by material only packs the surface and the number into a view and does not check m; the
// row is looked up once the view is indexed by zone.
template <>
SurfaceRows<SurfaceVertex>::OfMaterial SurfaceRows<SurfaceVertex>::operator[](int m) const
{
    return {s, m};
}

template <>
SurfaceRows<SurfaceTriangle>::OfMaterial SurfaceRows<SurfaceTriangle>::operator[](int m) const
{
    return {s, m};
}

template <>
SurfaceList<SurfaceVertex> SurfaceRows<SurfaceVertex>::OfMaterial::operator[](int z) const
{
    const long at = s->zones->row_at(m, z);
    // A zone with no row of this material reads as a list of count 0 with row number -1, so a loop
    // over it simply ends.
    if (at < 0) return {0, {s, m, -1}};
    return {s->zones->row(at).vcount, {s, m, at}};
}

template <>
SurfaceList<SurfaceTriangle> SurfaceRows<SurfaceTriangle>::OfMaterial::operator[](int z) const
{
    const long at = s->zones->row_at(m, z);
    if (at < 0) return {0, {s, m, -1}};
    return {s->zones->row(at).tcount, {s, m, at}};
}

const std::vector<SurfaceZoneOrder::Row> &SurfaceZoneOrder::rows() const { return rows_; }

long SurfaceZoneOrder::vertex_count() const { return nverts_; }

// Numbers the vertices from 0 through the materials, then the zones ascending, then each row's own
// order. Rows of 3 and 2 vertices thus begin at 0 and 3, and each row's numbers are consecutive.
SurfaceZoneOrder::SurfaceZoneOrder(const MaterialSurface *s) : s_(s)
{
    const SurfaceZones *zs = s->zones;
    std::vector<SurfaceZones::Slot> order;  // the zones with rows, by number
    order.reserve(static_cast<size_t>(zs->nplaces));
    // The slots are a hash table, so the zones come out unordered and must be sorted; free slots
    // and zones outside the block are passed over.
    for (long k = 0; k < zs->nslots; k++)
        if (zs->slots[k].zone >= 0 && zs->slots[k].zone < s->nzones) order.push_back(zs->slots[k]);
    std::sort(order.begin(), order.end(),
              [](const SurfaceZones::Slot &a, const SurfaceZones::Slot &b) { return a.zone < b.zone; });
    const int slabs = zs->layout.slabs;
    number_.resize(static_cast<size_t>(s->nmat) * slabs);
    weight_at_.resize(static_cast<size_t>(s->nmat) * slabs);
    for (int m = 0; m < s->nmat; m++) {
        // A vertex that no listed row reaches keeps -1.
        for (int slab = 0; slab < slabs; slab++)
            number_[static_cast<size_t>(m) * slabs + slab].assign(static_cast<size_t>(surface_store(s, m, slab).nverts), -1);
        for (const SurfaceZones::Slot &z : order) {
            const int at = zs->row_number(z.place, m);
            if (at < 0) continue;
            const SurfaceZoneRows &row = zs->row(at);
            rows_.push_back({m, row.zone, row.vcount, row.tcount, nverts_, at});
            for (int i = 0; i < row.vcount; i++) number(m, surface_row_vertex(s, row, i)) = static_cast<int>(nverts_++);
        }
    }
}

// The table is chosen by material and slab together: with 4 slabs, slab 3 of material 2 is table
// 11. The reference is writable because the constructor fills the tables through it.
int &SurfaceZoneOrder::number(int m, long v) const
{
    const SurfaceZones *zs = s_->zones;
    return number_[static_cast<size_t>(m) * zs->layout.slabs + zs->slab_of_vertex(v)][zs->in_store(v)];
}

long SurfaceZoneOrder::vertex(const Row &r, int i) const
{
    return surface_row_vertex(s_, s_->zones->row(r.at), i);
}

void SurfaceZoneOrder::position(const Row &r, int i, float p[3]) const
{
    const SurfaceKey &k = surface_key(s_, r.material, vertex(r, i));
    p[0] = k.x + s_->frame.origin[0];
    p[1] = k.y + s_->frame.origin[1];
    p[2] = k.z + s_->frame.origin[2];
}

void SurfaceZoneOrder::weights(const Row &r, int i, float w[8]) const
{
    const SurfaceZones *zs = s_->zones;
    const long v = vertex(r, i);
    const int slab = zs->slab_of_vertex(v);
    const SurfaceStore &st = surface_store(s_, r.material, slab);
    std::vector<long> &first = weight_at_[static_cast<size_t>(r.material) * zs->layout.slabs + slab];
    // Made at the first call for this material and slab and then kept, so the store must not grow
    // afterwards.
    if (first.empty() && st.nverts > 0) {
        // The places of all the material's vertices, once: the pool notes
        // only every 64th.
        first.resize(static_cast<size_t>(st.nverts));
        long place = 0;
        // A running sum of the weights held: masks with 2, 3 and 1 bits set give the places 0, 2
        // and 5.
        for (long g = 0; g < st.nverts; g++) {
            first[g] = place;
            place += __builtin_popcount(st.key.at(g).wmask);
        }
    }
    const long g = zs->in_store(v);
    const unsigned mask = st.key.at(g).wmask;
    long place = first[g];
    // Only corners with their bit set have a weight in the pool, in corner order: mask 5 reads
    // w[0] and w[2] from two successive places and sets the others to 0.
    for (int c = 0; c < 8; c++) w[c] = (mask >> c) & 1 ? st.pool.at(place++) : 0.0f;
}

void SurfaceZoneOrder::triangle(const Row &r, int k, int corner[3], int *category) const
{
    // The corners are vertex numbers of the material, not places in this row, so they may belong
    // to other zones' rows; number() turns them into surface-wide numbers.
    const SurfaceTri &t = surface_zone_store(s_, r.material, r.zone).tri.at(s_->zones->row(r.at).tstart + static_cast<long>(k));
    for (int q = 0; q < 3; q++) corner[q] = number(r.material, t.v[q]);
    *category = surface_key(s_, r.material, t.v[2]).category;
}

// Material surfaces drawn into the open Ruv structure: each material's
// triangles in zone order, as smooth fill area sets of 250 triangles; a
// surface made for one drawing gives its records back as it is drawn.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/shell/messages.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/lights.h"
#include "ruv/ruv.h"

namespace {

// The zones with rows by ascending zone number: a radix sort of their
// slots on the number, 16 bits a pass (one pass when every number has
// the same upper half).
void zones_in_order(const SurfaceZones *zs, std::vector<SurfaceZones::Slot> *order)
{
    constexpr int kBits = 16;
    constexpr size_t kBuckets = size_t(1) << kBits;
    order->clear();
    order->reserve(static_cast<size_t>(zs->nplaces));
    unsigned all = ~0u, any = 0;  // the bits every number has, and any has
    for (long k = 0; k < zs->nslots; k++) {
        if (zs->slots[k].zone < 0) continue;
        order->push_back(zs->slots[k]);
        const unsigned z = static_cast<unsigned>(zs->slots[k].zone);
        all &= z;
        any |= z;
    }
    std::vector<SurfaceZones::Slot> other(order->size());
    std::vector<size_t> start(kBuckets + 1);
    for (int shift = 0; shift < 32; shift += kBits) {
        if (shift > 0 && ((all ^ any) >> shift) == 0) break;  // the same upper bits
        std::fill(start.begin(), start.end(), 0);
        for (const SurfaceZones::Slot &zp : *order)
            start[((static_cast<unsigned>(zp.zone) >> shift) & (kBuckets - 1)) + 1]++;
        for (size_t b = 1; b <= kBuckets; b++) start[b] += start[b - 1];
        for (const SurfaceZones::Slot &zp : *order)
            other[start[(static_cast<unsigned>(zp.zone) >> shift) & (kBuckets - 1)]++] = zp;
        order->swap(other);
    }
}

}  // namespace
namespace {

// A row to draw: its zone, and its triangles in the store of the zone's
// slab.
struct DrawRow {
    int zone;
    int tstart, tcount;
};

// Each material's rows in zone order, material by material in one array
// (material m's from first[m] to first[m + 1]), found in two passes over
// the zones with rows in zone order (a zone's row numbers lie side by
// side), not one pass per material.  inside: every zone with rows is a
// zone of the block.
void rows_in_order(const MaterialSurface *s, std::vector<long> *first, std::vector<DrawRow> *rows, bool *inside)
{
    const SurfaceZones *zs = s->zones;
    const size_t nmat = static_cast<size_t>(s->nmat);
    first->assign(nmat + 1, 0);
    std::vector<SurfaceZones::Slot> order;
    zones_in_order(zs, &order);
    *inside = true;
    for (const SurfaceZones::Slot &zp : order) {
        *inside = *inside && zp.zone >= 0 && zp.zone < s->nzones;
        for (size_t m = 0; m < nmat; m++)
            if (zs->row_number(zp.place, static_cast<int>(m)) >= 0) (*first)[m + 1]++;
    }
    for (size_t m = 0; m < nmat; m++) (*first)[m + 1] += (*first)[m];
    rows->resize(static_cast<size_t>((*first)[nmat]));
    std::vector<long> next(first->begin(), first->end() - 1);
    for (const SurfaceZones::Slot &zp : order)
        for (size_t m = 0; m < nmat; m++) {
            const int at = zs->row_number(zp.place, static_cast<int>(m));
            if (at < 0) continue;
            const SurfaceZoneRows &r = zs->row(at);
            (*rows)[static_cast<size_t>(next[m]++)] = {r.zone, r.tstart, r.tcount};
        }
}

// Triangles gathered into fill area sets of 250.  When elements are
// refused for want of memory the drawing is not whole: it stops, when
// asked to, with std::bad_alloc.
class Sets {
public:
    static constexpr int kBatch = 250;
    explicit Sets(bool stop) : stop_(stop), refusals_(pool_refusals())
    {
        for (int b = 0; b < kBatch; b++) ends_[b] = 3 * b + 2;
    }
    float *next() { return buf_ + 18 * count_; }
    void added()
    {
        if (++count_ == kBatch) emit();
    }
    void emit()
    {
        if (count_) PFillAreaSetWData3(0, 2, 0, nullptr, count_, ends_, buf_);
        count_ = 0;
        if (stop_) mir_offer_heap_top();  // a picture's elements
        check();
    }
    void check() const
    {
        if (stop_ && pool_refusals() != refusals_) throw std::bad_alloc();
    }

private:
    bool stop_;
    unsigned long refusals_;
    int count_ = 0;
    int ends_[kBatch];
    float buf_[kBatch * 18];
};

MirGiveBackWatch give_back_watch = nullptr;
void *give_back_context = nullptr;

// The vertices (keys, normals, weights) or the triangles of a store given
// back: whether it held any.
bool give_back_vertices(SurfaceStore &st)
{
    const bool held = st.key.npages || st.pool.npages;
    pages_free(st.key, true);
    pages_free(st.normal, true);
    pages_free(st.pool, true);
    pages_free(st.pool_at, true);
    return held;
}

bool give_back_triangles(SurfaceStore &st)
{
    const bool held = st.tri.npages;
    pages_free(st.tri, true);
    return held;
}

// The drawing of drawmaterialsurface; give_back: a surface made for this
// drawing alone gives back the table of its zones before it is drawn and
// each store as soon as the drawing has passed what it holds (a slab's
// triangles once its zones are drawn, its vertices once the zones that
// reach them are), every store of a material by the end of it, and stops
// with std::bad_alloc when memory runs out.
void draw(MaterialSurface *s, const int *colors, int ncolors, int color_flag, int filled, bool give_back)
{
    PSetInteriorShadingMethod(2);
    const float *origin = s->frame.origin;  // the vertices lie in the world there
    std::vector<long> first;
    std::vector<DrawRow> rows;
    bool inside = true;
    rows_in_order(s, &first, &rows, &inside);
    const SurfaceZones *zs = s->zones;
    const SurfaceLayout layout = zs->layout;
    if (give_back) {
        mir_free_surface_zones(s, true);
        mir_delete_surface_work(s->work);
        s->work = nullptr;
    }
    // Slabs are given back in passing when every zone with rows lies in
    // the block: zones of slab b are those below (b + 1) slab_zones.
    const bool in_passing = give_back && inside && layout.slabs > 1;
    const std::unique_ptr<Sets> sets(new Sets(give_back));
    for (int m = 0; m < s->nmat; m++) {
        if (color_flag) SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(s->mats[m]), colors, ncolors, -1);
        sets->check();
        int triangles_done = 0, vertices_done = 0;  // slabs given back
        long drawn = 0;
        for (long k = first[static_cast<size_t>(m)]; k < first[static_cast<size_t>(m) + 1]; k++) {
            const DrawRow &r = rows[static_cast<size_t>(k)];
            const int slab = zs->slab_of(r.zone);
            if (in_passing) {
                bool gave = false;
                for (; triangles_done < slab; triangles_done++)
                    gave = give_back_triangles(surface_store(s, m, triangles_done)) || gave;
                for (; vertices_done < layout.slabs - 1 &&
                       r.zone >= (vertices_done + 1) * layout.slab_zones + layout.reach;
                     vertices_done++)
                    gave = give_back_vertices(surface_store(s, m, vertices_done)) || gave;
                if (gave && give_back_watch) give_back_watch(s, m, drawn, give_back_context);
            }
            const SurfaceStore &st = surface_store(s, m, slab);
            for (int t = 0; t < r.tcount; t++) {
                const SurfaceTri &tr = st.tri.at(r.tstart + static_cast<long>(t));
                // Filled, most triangles lie between two drawn materials:
                // passed over before their vertices are read.
                if (filled && mir_between_drawn(s, m, tr.other)) continue;
                drawn++;
                const SurfaceKey *v[3];
                const SurfaceNormal *n[3];
                for (int q = 0; q < 3; q++) {
                    v[q] = &surface_key(s, m, tr.v[q]);
                    n[q] = &surface_normal(s, m, tr.v[q]);
                }
                if (v[0]->category != v[1]->category || v[0]->category != v[2]->category)
                    FatalMsg("drawmaterialsurface: categories don't match!");
                float *o = sets->next();
                for (int q = 0; q < 3; q++) {
                    const float d[6] = {v[q]->x + origin[0], v[q]->y + origin[1], v[q]->z + origin[2],
                                        n[q]->nx,            n[q]->ny,            n[q]->nz};
                    std::memcpy(o + 6 * q, d, sizeof d);
                }
                sets->added();
            }
        }
        sets->emit();
        if (give_back) {
            for (int slab = 0; slab < layout.slabs; slab++) {
                give_back_triangles(surface_store(s, m, slab));
                give_back_vertices(surface_store(s, m, slab));
            }
            if (give_back_watch) give_back_watch(s, m, drawn, give_back_context);
        }
    }
}

}  // namespace

void drawmaterialsurface(const MaterialSurface *s, const int *colors, int ncolors, int color_flag,
                         int filled)
{
    draw(const_cast<MaterialSurface *>(s), colors, ncolors, color_flag, filled, false);
}

int mir_draw_and_free_surface(MaterialSurface *s, const int *colors, int ncolors, int color_flag, int filled)
{
    if (!s) return -1;
    struct Freed {
        MaterialSurface *s;
        ~Freed() { mir_free_surface(s); }
    } freed{s};
    draw(s, colors, ncolors, color_flag, filled, true);
    return 0;
}

void mir_watch_give_back(MirGiveBackWatch watch, void *ctx)
{
    give_back_watch = watch;
    give_back_context = ctx;
}

void mir_free_surface(MaterialSurface *s)
{
    if (!s) return;
    free_material_surface(s);
    std::free(s);
}

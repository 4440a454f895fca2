// Contour surfaces of 3-D data: one triangle mesh per level per block,
// thinned by decimation on rectilinear and ucd blocks when asked.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brek/value_memory.h"
#include "engine/data/huge_pages.h"
#include "engine/data/mwd_cache.h"
#include "engine/plots/kernels.h"
#include "engine/plots/plot_iso.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

const char *const LOG_REFUSED_3D =
    "(Contour) - You have non-positive data values, so a log plot won't work.  You must use the "
    "limits option to restrict the data limits to positive values.";

constexpr int VERTEX_POSITION_NORMAL = 2;

// The surface colours are the window's, not the plot's copy.
const IsoOptions *window_iso()
{
    // Without a display state the result is null, which the callers below treat as colour -1 with
    // an empty colour list.
    DisplayState *s = GetDisplayState(GetActiveDisplay());
    return s ? &s->options.iso : nullptr;
}

// Hands back in *lc the single surface colour, or -1 for one colour per level. A single colour is
// set here once and level_material then does nothing, so this must run before the first level.
void begin_surfaces(int *lc)
{
    const IsoOptions *w = window_iso();
    *lc = w ? w->color : -1;
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    if (*lc != -1)
        SetMaterialAttrs(GetActiveDisplay(), 0, nullptr, 0, *lc);
}

void level_material(int lc, int i)
{
    if (lc != -1)
        return;
    const IsoOptions *w = window_iso();
    SetMaterialAttrs(GetActiveDisplay(), i, w ? w->colors.colors : nullptr,
                     w ? w->colors.count : 0, -1);
}

// Takes over both lists, even when there are no triangles, so a caller must not free or reuse them
// afterwards. Decimation works on tris in place and can lower ntris before the mesh is drawn;
// nverts goes by value, so the vertex count passed on is unchanged.
void emit_surface(float *verts, int nverts, int *tris, int ntris, float tolerance)
{
    // Large lists are kept for the next surface (brek/value_memory.h),
    // however the surface ends.
    const std::unique_ptr<float, KvxFreeDeleter> kept_verts(verts);
    const std::unique_ptr<int, KvxFreeDeleter> kept_tris(tris);
    if (tolerance != 0 && ntris > 0)
        decimateTriangles(&ntris, nverts, tris, verts, tolerance);
    PTriMeshWData3(0, VERTEX_POSITION_NORMAL, ntris, nverts, 0, tris, nullptr, verts);
}

const float *fcoord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

// The cast makes the whole product a long; three axes of 2000 nodes make 8,000,000,000, more than
// a 32-bit int holds.
long node_count(const int *dims) { return static_cast<long>(dims[0]) * dims[1] * dims[2]; }

// The decimation tolerance of a block: err times its smallest extent.
float block_tolerance(float err, const float *min, const float *max)
{
    // A tolerance of 0 tells emit_surface to skip decimation. Otherwise err 0.01 on extents 10, 4
    // and 2 gives 0.01 * 2 = 0.02; a block with no thickness along one axis also gets 0.
    if (err == 0)
        return 0;
    float e = std::min(max[0] - min[0], std::min(max[1] - min[1], max[2] - min[2]));
    return err * e;
}

// The real nodes of a structured block.  Where the block has ghost layers
// they are copied out, so that the surfaces end at the edge of the real
// domain as every other plot does; otherwise the block's own arrays are
// used.
struct RealNodes {
    int n[3] = {0, 0, 0};
    const float *coords[3] = {nullptr, nullptr, nullptr};
    const float *values = nullptr;
    // Storage for the cut arrays, 0 to 2 for coordinates and 3 for values. The pointers above may
    // lead into it, so they are good only while this object lives, and a copied object would still
    // point into the first one.
    std::vector<float> kept[4];

    RealNodes(const DBquadmesh *m, const float *vals)
    {
        int lo[3], hi[3];
        bool whole = true;
        for (int a = 0; a < 3; ++a) {
            // The index range is clamped to the array and both ends count: 12 nodes with min_index
            // 1 and max_index 10 give n = 10, so the block is not whole.
            lo[a] = std::max(m->min_index[a], 0);
            hi[a] = std::min(m->max_index[a], m->dims[a] - 1);
            // An empty range falls back to the full axis instead of giving a count of zero or
            // less.
            if (hi[a] < lo[a])
                lo[a] = 0, hi[a] = m->dims[a] - 1;
            n[a] = hi[a] - lo[a] + 1;
            whole = whole && n[a] == m->dims[a];
        }
        // Collinear coordinates are one array per axis, so stepping the pointer past the low
        // ghosts is enough and they need no copy. Other blocks hold a coordinate per node and are
        // cut below like the values.
        const bool rect = m->coordtype == DB_COLLINEAR;
        for (int a = 0; a < 3; ++a)
            coords[a] = fcoord(m->coords, a) + (rect ? lo[a] : 0);
        values = vals;
        if (whole)
            return;
        // A node-sized array of the block cut down to the real box.
        auto cut = [&](const float *from, std::vector<float> &to) {
            to.resize(static_cast<size_t>(n[0]) * n[1] * n[2]);
            size_t at = 0;
            for (int k = lo[2]; k <= hi[2]; ++k)
                for (int j = lo[1]; j <= hi[1]; ++j) {
                    // The first axis varies fastest, and the stride uses the full dims, ghosts
                    // included: with 12 nodes per axis, k = 1 and j = 1 start at (12 + 1) * 12 =
                    // 156.
                    const float *row = from + (static_cast<long>(k) * m->dims[1] + j) * m->dims[0];
                    std::copy(row + lo[0], row + hi[0] + 1, to.begin() + at);
                    at += n[0];
                }
            return to.data();
        };
        values = cut(vals, kept[3]);
        if (!rect)
            for (int a = 0; a < 3; ++a)
                coords[a] = cut(fcoord(m->coords, a), kept[a]);
    }
};

}  // namespace

namespace {

// The surfaces of a structured block, one per level; kernel makes one (-1
// when it cannot, which ends the plot).
template <class Kernel>
int contour_levels3(const float *levels, int nlevels, float tolerance, Kernel kernel)
{
    int lc;
    begin_surfaces(&lc);
    for (int i = 0; i < nlevels; ++i) {
        level_material(lc, i);
        // Fresh pointers for each level, since emit_surface takes the previous level's lists with
        // it.
        float *verts = nullptr;
        int *tris = nullptr, nverts = 0, ntris = 0;
        // Any nonzero result ends the loop; surfaces of earlier levels have already been emitted.
        if (kernel(levels[i], &verts, &nverts, &tris, &ntris) != 0)
            return -1;
        emit_surface(verts, nverts, tris, ntris, tolerance);
    }
    return 0;
}

}  // namespace

int contour_rect3(const float *x, const float *y, const float *z, int nx, int ny, int nz,
                  const float *values, const float *levels, int nlevels, float tolerance)
{
    return contour_levels3(levels, nlevels, tolerance,
                           [&](float level, float **v, int *nv, int **t, int *nt) {
                               return gen_iso_rect(level, values, nx, ny, nz, x, y, z, v, nv, t, nt);
                           });
}

int contour_curv3(const float *x, const float *y, const float *z, int nx, int ny, int nz,
                  const float *values, const float *levels, int nlevels)
{
    // With two or more axes of a single node the block is a line or a point and has no surface: 1
    // by 1 by 20 is skipped, 1 by 20 by 20 goes on. The result is 0 so that the remaining blocks
    // are still drawn.
    if ((nx == 1) + (ny == 1) + (nz == 1) >= 2)
        return 0;
    // The tolerance is fixed at 0, so these surfaces are not decimated.
    return contour_levels3(levels, nlevels, 0,
                           [&](float level, float **v, int *nv, int **t, int *nt) {
                               return gen_iso_curv(level, values, nx, ny, nz, x, y, z, v, nv, t, nt);
                           });
}

namespace {

// The edges of a zone list for its iso-surfaces, kept with the zone list
// when that is kept between plots: *start and *upper as gen_edge_list
// makes them, and in *own those of the caller's to free.  -1 as
// gen_edge_list fails.
int ucd_edges(const int *nodelist, int nshapes, const int *shapecnt, const int *shapesize,
              const int *shapetype, int nnodes, const int **start, const int **upper, int *nedges,
              std::unique_ptr<int, void (*)(void *)> *own_start, std::unique_ptr<int, void (*)(void *)> *own_upper)
{
    std::string zones;
    // The arrays are read for the key below, so null ones rule out the cache, and so does a
    // negative nshapes, which would turn into a huge byte count.
    const bool kept = MWD_CacheShared(nodelist) && nshapes >= 0 && shapecnt && shapesize;
    if (kept) {
        // The key is the raw bytes of the shape arrays, so the same nodelist with other shapes
        // does not match. With 4-byte ints, two shapes give 8 + 1 + 8 + 1 = 18 bytes, or 26 with
        // shape types.
        zones.append(reinterpret_cast<const char *>(shapecnt), sizeof(int) * nshapes).push_back('|');
        zones.append(reinterpret_cast<const char *>(shapesize), sizeof(int) * nshapes).push_back('|');
        if (shapetype)
            zones.append(reinterpret_cast<const char *>(shapetype), sizeof(int) * nshapes);
        // On a hit the own pointers stay null and the caller has nothing to free.
        if (mwd_cache_find_edges(nodelist, nnodes, zones, start, upper, nedges))
            return 0;
    }
    int *s = nullptr, *u = nullptr;
    if (gen_edge_list(nodelist, shapecnt, shapesize, shapetype, nshapes, nnodes, &s, &u, nedges) == -1) {
        // Either list may be null here, which free accepts.
        std::free(s);
        std::free(u);
        return -1;
    }
    *start = s;
    *upper = u;
    // Lists the cache accepts are not the caller's to free. If the zone list is not shared, or the
    // cache declines them, they pass to the own pointers instead.
    if (!kept || !mwd_cache_keep_edges(nodelist, nnodes, zones, s, u, *nedges)) {
        own_start->reset(s);
        own_upper->reset(u);
    }
    return 0;
}

}  // namespace

int contour_ucd3(const float *x, const float *y, const float *z, int nnodes, const int *nodelist,
                 int nshapes, const int *shapecnt, const int *shapesize, const int *shapetype,
                 int min_index, int max_index, int nzones, const int *face_nodelist,
                 int face_nshapes, const int *face_shapecnt, const int *face_shapesize,
                 const float *values, const float *levels, int nlevels, float tolerance)
{
    const int *start = nullptr, *upper = nullptr;
    int nedges = 0;
    // Declared outside the level loop so that the edges last for every level and are released on
    // each return path.
    std::unique_ptr<int, void (*)(void *)> own_start(nullptr, std::free), own_upper(nullptr, std::free);
    // The edges depend on the zones and not on the level, so they are found once for all levels.
    if (ucd_edges(nodelist, nshapes, shapecnt, shapesize, shapetype, nnodes, &start, &upper, &nedges,
                  &own_start, &own_upper) == -1)
        return -1;
    int lc;
    begin_surfaces(&lc);
    int status = 0;
    for (int i = 0; i < nlevels && status == 0; ++i) {
        level_material(lc, i);
        // A block with a face list also gets the level's lines on those faces, after the level's
        // material is set and before its surface.
        if (face_nshapes > 0 &&
            iso_lines_ucd3(values, levels[i], x, y, z, nnodes, face_nodelist, face_shapecnt,
                           face_shapesize, face_nshapes) == -1) {
            status = -1;
            break;
        }
        float *verts = nullptr;
        int *tris = nullptr, nverts = 0, ntris = 0;
        if (gen_iso_ucd(levels[i], values, nullptr, 0, 0, nodelist, nzones, shapecnt, shapesize,
                        shapetype, nshapes, min_index, max_index, start, upper, nedges, x, y, z,
                        nnodes, &verts, &nverts, &tris, &ntris) == -1) {
            // These lists have not reached emit_surface, so they are freed here; both start null
            // in case nothing was allocated.
            std::free(verts);
            std::free(tris);
            status = -1;
            break;
        }
        emit_surface(verts, nverts, tris, ntris, tolerance);
    }
    return status;
}

int Contour(PlotData *pd)
{
    MWD *d = pd->data;
    IsoOptions *o = static_cast<IsoOptions *>(pd->atts);
    // The count comes from the first quad block, else the first ucd block, so data with only point
    // blocks ends here.
    if (contour_nvars(d) < 1)
        return -1;
    // Must precede the level calculation, which reads the data_min and data_max stored by this
    // call.
    if (!contour_range(pd, o, LOG_REFUSED_3D))
        return -1;
    // These starting values matter: CalcContourLevels leaves both untouched when no levels are
    // asked for, and the level loops then run zero times.
    float *levels = nullptr;
    int nlevels = 0;
    CalcContourLevels(o, static_cast<float>(o->data_min), static_cast<float>(o->data_max), o->min,
                      o->max, &levels, &nlevels, o->scale);
    // Frees the levels on every way out; the raw pointer is still used below.
    const std::unique_ptr<float, KvxFreeDeleter> held_levels(levels);

    int status = 0;
    for (int b = 0; b < d->nqmesh && status == 0; ++b) {
        const DBquadmesh *m = d->qmd[b]->mesh;
        const DBquadvar *v = d->qmd[b]->nvars > 0 ? d->qmd[b]->vars[0] : nullptr;
        // The variable must hold a value for every node of the mesh; the
        // real ones are contoured.
        if (!v || !v->vals || !v->vals[0] || !m->coords[0] || !m->coords[1] || !m->coords[2] ||
            v->nels < node_count(m->dims))
            continue;
        // The size test above counts all nodes, ghosts included, because the cut indexes the full
        // arrays. r has to outlive the contour call, which may read its copies.
        const RealNodes r(m, static_cast<const float *>(v->vals[0]));
        if (m->coordtype == DB_COLLINEAR)
            status = contour_rect3(r.coords[0], r.coords[1], r.coords[2], r.n[0], r.n[1], r.n[2],
                                   r.values, levels, nlevels,
                                   block_tolerance(o->err, m->min_extents, m->max_extents));
        else
            status = contour_curv3(r.coords[0], r.coords[1], r.coords[2], r.n[0], r.n[1], r.n[2],
                                   r.values, levels, nlevels);
    }
    // Unlike the loop above, this one goes on after a failure, and it runs even if a quad block
    // failed. A later success does not clear status.
    for (int b = 0; b < d->numesh; ++b) {
        const DBucdmesh *m = d->umd[b]->mesh;
        const DBzonelist *zl = m->zones;
        const DBfacelist *fl = m->faces;
        const DBucdvar *v = d->umd[b]->nvars > 0 ? d->umd[b]->vars[0] : nullptr;
        // A value per node is needed, so a variable with fewer values is passed over without an
        // error. A missing face list is no reason to skip.
        if (!zl || !v || !v->vals || !v->vals[0] || v->nels < m->nnodes || !m->coords[0] ||
            !m->coords[1] || !m->coords[2])
            continue;
        // Without a face list the face count is 0, and contour_ucd3 then draws the surfaces alone.
        int r = contour_ucd3(fcoord(m->coords, 0), fcoord(m->coords, 1), fcoord(m->coords, 2),
                             m->nnodes, zl->nodelist, zl->nshapes, zl->shapecnt, zl->shapesize,
                             zl->shapetype, zl->min_index, zl->max_index, zl->nzones,
                             fl ? fl->nodelist : nullptr, fl ? fl->nshapes : 0,
                             fl ? fl->shapecnt : nullptr, fl ? fl->shapesize : nullptr,
                             static_cast<const float *>(v->vals[0]), levels, nlevels,
                             block_tolerance(o->err, m->min_extents, m->max_extents));
        if (r != 0)
            status = r;
    }
    return status;
}

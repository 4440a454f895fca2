// The cut's lists, kept from one cut to the next, and the ucd block a
// finished cut is made into: its points placed, its values interpolated,
// its zone list, variables and material.
#include "engine/operators/slice_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_util.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/op_util.h"
#include "brek/brek.h"

using namespace slice_internal;

namespace {

template <typename T>
T *dup_raw(const T *src, int n)
{
    if (!src || n <= 0)
        return nullptr;
    T *p = static_cast<T *>(std::malloc(sizeof(T) * n));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, src, sizeof(T) * n);
    return p;
}


}  // namespace

namespace slice_internal {

CutKeep &cut_keep()
{
    static CutKeep *keep = new CutKeep;
    return *keep;
}

Cut &the_cut(int groups)
{
    Cut &cut = cut_keep().cut;
    if (cut.room() > CUT_KEPT_BYTES)
        cut = Cut();
    cut.init(groups);
    return cut;
}

// Plane-frame or world coordinates of every point, node values with the
// clamped edge parameter, zone values, material.
void finish_cut(const Cut &cut, const void *ctx, EdgeFn ends, const SliceMap &map, int dims,
                const std::vector<Component> &comps, const int *matlist, CutData *out)
{
    std::size_t nvert = 0, nzone = 0;
    for (int g = 0; g < cut.ngroups; g++) {
        nvert += cut.verts[g].size();
        nzone += cut.zones[g].size();
    }
    int *counts = out->counts.make(cut.ngroups);
    int *nodes = out->nodelist.make(nvert);
    int *zoneno = out->zoneno.make(nzone);
    for (int g = 0; g < cut.ngroups; g++) {
        counts[g] = static_cast<int>(cut.zones[g].size());
        nodes = std::copy(cut.verts[g].begin(), cut.verts[g].end(), nodes);
        zoneno = std::copy(cut.zones[g].begin(), cut.zones[g].end(), zoneno);
    }
    zoneno = out->zoneno.data();
    const std::size_t np = cut.A.size();
    float *coord[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < 3 && c < dims; c++)
        coord[c] = out->coord[c].make(np);
    // The edge parameter of every point, kept with its room for the next
    // cut.
    std::vector<float> &tv = cut_keep().t;
    if (tv.capacity() > CUT_KEPT_BYTES / sizeof(float))
        std::vector<float>().swap(tv);
    tv.resize(np);
    const bool known = cut.at.size() == np;
    for (std::size_t n = 0; n < np; n++) {
        CutPoint at;
        if (known) {
            at = cut.at[n];
        } else {
            double a[3], b[3];
            ends(ctx, cut.A[n], cut.B[n], a, b);
            at = place_on_edge(a, b, map.plane, cut.tol);
        }
        const double *p = at.p;
        if (dims == 3) {
            for (int c = 0; c < 3; c++)
                coord[c][n] = static_cast<float>(p[c]);
        } else {
            for (int c = 0; c < 2; c++)
                coord[c][n] = static_cast<float>(p[0] * map.axis[c][0] + p[1] * map.axis[c][1] +
                                                 p[2] * map.axis[c][2] + map.shift[c]);
        }
        tv[n] = at.t;
    }
    for (const Component &c : comps) {
        OutArray<float> v;
        if (c.zonal) {
            float *z = v.make(nzone);
            for (std::size_t k = 0; k < nzone; k++)
                z[k] = zoneno[k] < c.nels ? c.vals[zoneno[k]] : 0.0f;
        } else {
            float *f = v.make(np);
            for (std::size_t n = 0; n < np; n++) {
                float va = cut.A[n] < c.nels ? c.vals[cut.A[n]] : 0.0f;
                float vb = cut.B[n] < c.nels ? c.vals[cut.B[n]] : 0.0f;
                f[n] = va + tv[n] * (vb - va);
            }
        }
        out->values.push_back(std::move(v));
    }
    if (matlist) {
        int *m = out->matlist.make(nzone);
        for (std::size_t k = 0; k < nzone; k++)
            m[k] = matlist[zoneno[k]];
    }
}

// ---------------------------------------------------------------------------
// Assembly.

void fill_umd(UMD *out, CutData &cd, int dims, int zl_ndims, int origin, int min_index,
              const int *sizes, const int *types, int ngroups)
{
    DBucdmesh *m = out->mesh;
    m->ndims = dims;
    m->nnodes = static_cast<int>(cd.coord[0].size());
    m->datatype = DB_FLOAT;
    for (int c = 0; c < dims; c++)
        m->coords[c] = cd.coord[c].take();
    DBzonelist *zl = owned_record(DBAllocZonelist(), DBFreeZonelist).release();
    m->zones = zl;
    zl->ndims = zl_ndims;
    zl->nzones = static_cast<int>(cd.zoneno.size());
    zl->lnodelist = static_cast<int>(cd.nodelist.size());
    zl->origin = origin;
    zl->nshapes = ngroups;
    zl->shapecnt = cd.counts.take();
    zl->shapesize = dup_raw(sizes, ngroups);
    zl->shapetype = dup_raw(types, ngroups);
    zl->nodelist = cd.nodelist.take();
    zl->min_index = min_index;
    zl->max_index = zl->nzones - 1;
    zl->zoneno = cd.zoneno.take();
}

void copy_material(const DBmaterial *src, CutData &cd, UMD *out)
{
    if (!src)
        return;
    DBmaterial *mat = owned_record(DBAllocMaterial(), DBFreeMaterial).release();
    out->mat = mat;
    mat->id = src->id;
    mat->name = mwd_strdup(src->name);
    mat->ndims = 1;
    // One entry per polygon (the zone numbers are the zone list's by now).
    mat->dims[0] = static_cast<int>(cd.matlist.size());
    mat->dims[1] = mat->dims[2] = 1;
    mat->stride[0] = 1;
    mat->nmat = src->nmat;
    mat->matnos = dup_raw(src->matnos, src->nmat);
    mat->matlist = cd.matlist.take();
    mat->mixlen = src->mixlen;
    mat->datatype = src->datatype;
    if (src->mixlen > 0) {
        std::size_t vf = src->datatype == DB_DOUBLE ? sizeof(double) : sizeof(float);
        mat->mix_vf = mwd_calloc(src->mixlen, vf);
        if (src->mix_vf)
            std::memcpy(mat->mix_vf, src->mix_vf, vf * src->mixlen);
        mat->mix_next = dup_raw(src->mix_next, src->mixlen);
        mat->mix_mat = dup_raw(src->mix_mat, src->mixlen);
    }
}

void new_mesh_header(UMD *out, int id, int block_no, const char *name, int cycle, float time, double dtime,
                     int coord_sys, int origin, char *const *units, char *const *labels, int ncopy)
{
    DBucdmesh *m = owned_record(DBAllocUcdmesh(), DBFreeUcdmesh).release();
    out->mesh = m;
    m->id = id;
    m->block_no = block_no;
    m->group_no = -1;
    m->name = mwd_strdup(name);
    m->cycle = cycle;
    m->time = time;
    m->dtime = dtime;
    m->coord_sys = coord_sys;
    m->origin = origin;
    for (int c = 0; c < ncopy; c++) {
        m->units[c] = mwd_strdup(units[c]);
        m->labels[c] = mwd_strdup(labels[c]);
    }
}

// The block's variables on the cut (made only when they have a component
// at all): the source's header, the cut values in component order.
template <typename Var, typename Centering>
void cut_vars(Var *const *vars, int nvars, int ndims, Centering centering, CutData &cd, UMD *out)
{
    int ncomp = 0;
    for (int v = 0; v < nvars; v++)
        ncomp += vars[v]->nvals;
    if (ncomp <= 0)
        return;
    out->vars = mwd_new_array<DBucdvar *>(nvars);
    out->nvars = nvars;
    int k = 0;
    for (int v = 0; v < nvars; v++) {
        const Var *src = vars[v];
        DBucdvar *uv = owned_record(DBAllocUcdvar(), DBFreeUcdvar).release();
        out->vars[v] = uv;
        uv->id = src->id;
        uv->name = mwd_strdup(src->name);
        uv->cycle = src->cycle;
        uv->units = mwd_strdup(src->units);
        uv->label = mwd_strdup(src->label);
        uv->time = src->time;
        uv->dtime = src->dtime;
        uv->meshid = src->meshid;
        uv->datatype = DB_FLOAT;
        uv->nvals = src->nvals;
        uv->ndims = ndims;
        uv->centering = centering(src);
        uv->nels = uv->centering == DB_ZONECENT ? out->mesh->zones->nzones : out->mesh->nnodes;
        uv->vals = mwd_new_array<void *>(src->nvals > 0 ? src->nvals : 1);
        for (int c = 0; c < src->nvals; c++)
            uv->vals[c] = cd.values[k++].take();
    }
}

int quad_slice(const QMD *q, int dims, const SliceMap &map, UMD *out, bool rect, SeamFaces *seams)
{
    const DBquadmesh *m = q->mesh;
    Structured s{m->dims[0], m->dims[1], m->dims[2],
                 {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                  static_cast<const float *>(m->coords[2])},
                 rect};
    int max_size = rect ? 6 : 7;
    const CutRunning running;
    Cut &cut = the_cut(max_size - 2);
    if (m->ndims == 3 && s.x[0] && s.x[1] && s.x[2])
        structured_cut(s, m->min_index, m->max_index, map.plane, seams, cut);
    std::vector<Component> comps;
    for (int v = 0; v < q->nvars; v++)
        for (int c = 0; c < q->vars[v]->nvals; c++)
            comps.push_back({static_cast<const float *>(q->vars[v]->vals[c]), q->vars[v]->nels,
                             q->vars[v]->align[0] != 0});
    CutData cd;
    finish_cut(cut, &s, structured_ends, map, dims, comps, q->mat ? q->mat->matlist : nullptr, &cd);
    new_mesh_header(out, m->id, m->block_no, m->name, m->cycle, m->time, m->dtime, m->coord_sys, m->origin,
                    m->units, m->labels, dims == 3 ? 3 : 2);
    const int sizes[5] = {3, 4, 5, 6, 7};
    const int types[5] = {DB_ZONETYPE_TRIANGLE, DB_ZONETYPE_QUAD, DB_ZONETYPE_POLYGON, DB_ZONETYPE_POLYGON,
                          DB_ZONETYPE_POLYGON};
    fill_umd(out, cd, dims, 2, m->origin, 0, sizes, types, max_size - 2);
    cut_vars(q->vars, q->nvars, 2, [](const DBquadvar *v) { return v->align[0] != 0 ? DB_ZONECENT : DB_NODECENT; },
             cd, out);
    copy_material(q->mat, cd, out);
    return 0;
}

void plane_extents(UMD *u, int dims, const SliceFrame &f, const float *src_min, const float *src_max)
{
    if (dims == 3) {
        u->mesh->faces = SliceFacelist(u);
        for (int c = 0; c < 3; c++) {
            u->mesh->min_extents[c] = src_min[c];
            u->mesh->max_extents[c] = src_max[c];
        }
        return;
    }
    u->mesh->min_extents[2] = u->mesh->max_extents[2] = 0;
    // The cut reaches to either side of the origin: its extents are those
    // of the points of its real polygons.
    if (u->mesh->nnodes > 0 && u->mesh->coords[0] && u->mesh->coords[1]) {
        UM_CalcExtents(u->mesh);
        return;
    }
    u->mesh->min_extents[0] = u->mesh->min_extents[1] = 0;
    u->mesh->max_extents[0] = static_cast<float>(f.width);
    u->mesh->max_extents[1] = static_cast<float>(f.height);
}

int ucd_slice(const UMD *umd, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    const DBucdmesh *m = umd->mesh;
    std::vector<Component> comps;
    bool covered = true;
    for (int v = 0; v < umd->nvars; v++) {
        const DBucdvar *var = umd->vars[v];
        bool zonal = var->centering == DB_ZONECENT;
        if (!zonal && var->nels < m->nnodes)
            covered = false;
        for (int c = 0; c < var->nvals; c++)
            comps.push_back({static_cast<const float *>(var->vals[c]), var->nels, zonal});
    }
    const CutRunning running;
    Cut &cut = the_cut(2 * kGroups);
    int ghosts = 0;
    if (!ucd_cut(m, map.plane, covered, seams, cut, &ghosts))
        cut.init(2 * kGroups);
    UcdPos up{{static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
               static_cast<const float *>(m->coords[2])}};
    CutData cd;
    finish_cut(cut, &up, ucd_ends, map, dims, comps, umd->mat ? umd->mat->matlist : nullptr, &cd);
    // Values and materials were taken by zone index; the polygons then
    // carry the source zone list's own numbers when it has them.
    const DBzonelist *szl = m->zones;
    if (szl && szl->zoneno)
        for (std::size_t k = 0; k < cd.zoneno.size(); k++) {
            int &z = cd.zoneno.data()[k];
            z = z < szl->nzones ? szl->zoneno[z] : z;
        }
    new_mesh_header(out, m->id, m->block_no, m->name, m->cycle, m->time, m->dtime, m->coord_sys, m->origin,
                    m->units, m->labels, 3);
    const int sizes[10] = {3, 4, 5, 6, 7, 3, 4, 5, 6, 7};
    const int types[10] = {DB_ZONETYPE_TRIANGLE, DB_ZONETYPE_QUAD, DB_ZONETYPE_POLYGON, DB_ZONETYPE_POLYGON,
                           DB_ZONETYPE_POLYGON, DB_ZONETYPE_TRIANGLE, DB_ZONETYPE_QUAD, DB_ZONETYPE_POLYGON,
                           DB_ZONETYPE_POLYGON, DB_ZONETYPE_POLYGON};
    fill_umd(out, cd, dims, dims, m->origin, ghosts, sizes, types, 10);
    if (szl && szl->gzoneno) {
        std::vector<int> g;
        for (int g0 = 0, z = 0; g0 < cut.ngroups; g0++)
            for (int zone : cut.zones[g0]) {
                g.push_back(zone < szl->nzones ? szl->gzoneno[zone] : 0);
                z++;
            }
        out->mesh->zones->gzoneno = dup_array(g);
    }
    cut_vars(umd->vars, umd->nvars, dims, [](const DBucdvar *v) { return v->centering; }, cd, out);
    copy_material(umd->mat, cd, out);
    return 0;
}

int rect_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    return quad_slice(q, dims, map, out, true, seams);
}
int curv_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    return quad_slice(q, dims, map, out, false, seams);
}
int quad_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    return quad_slice(q, dims, map, out, q->mesh->coordtype == DB_COLLINEAR, seams);
}

}  // namespace slice_internal

int SliceRectBlock(const QMD *qmd, int dims, const float *M, const float *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, true);
}

int SliceCurvBlock(const QMD *qmd, int dims, const float *M, const float *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, false);
}

int SliceRectBlock(const QMD *qmd, int dims, const double *M, const double *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, true);
}

int SliceCurvBlock(const QMD *qmd, int dims, const double *M, const double *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, false);
}

int SliceUcdBlock(const UMD *umd, int dims, const float *M, const float *plane, UMD *out)
{
    return ucd_slice(umd, dims, map_of(M, plane), out);
}

int SliceUcdBlock(const UMD *umd, int dims, const double *M, const double *plane, UMD *out)
{
    return ucd_slice(umd, dims, map_of(M, plane), out);
}

std::size_t ReleaseSliceLists(void)
{
    CutKeep &keep = cut_keep();
    if (keep.running)
        return 0;
    const std::size_t bytes = keep.cut.room() + sizeof(float) * keep.t.capacity() + sizeof(int) * keep.tables.capacity();
    keep.cut = Cut();
    std::vector<float>().swap(keep.t);
    std::vector<int>().swap(keep.tables);
    return bytes;
}

DBfacelist *SliceFacelist(const UMD *umd)
{
    if (!umd || !umd->mesh)
        return nullptr;
    const DBzonelist *zl = umd->mesh->zones;
    if (!zl)
        return owned_record(DBAllocFacelist(), DBFreeFacelist).release();
    std::vector<int> sizes, counts;
    // Polygons of the real zones; the walk steps over the other groups.
    std::vector<ZoneGroup> groups;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int t = zl->shapetype ? g.type : DB_ZONETYPE_POLYGON;
        if (g.first_zone >= zl->min_index && g.first_zone <= zl->max_index && g.count > 0 &&
            g.size > 2 &&
            (t == DB_ZONETYPE_POLYGON || t == DB_ZONETYPE_TRIANGLE || t == DB_ZONETYPE_QUAD))
            groups.push_back(g);
    }
    for (const ZoneGroup &g : groups) {
        std::size_t s = 0;
        while (s < sizes.size() && sizes[s] != g.size)
            s++;
        if (s == sizes.size()) {
            sizes.push_back(g.size);
            counts.push_back(0);
        }
        counts[s] += g.count;
    }
    if (sizes.empty())
        return nullptr;
    std::size_t nnodes = 0, nfaces = 0;
    for (std::size_t s = 0; s < sizes.size(); s++) {
        nnodes += static_cast<std::size_t>(counts[s]) * static_cast<std::size_t>(sizes[s]);
        nfaces += static_cast<std::size_t>(counts[s]);
    }
    OutArray<int> nodes, zones;
    int *n = nodes.make(nnodes), *f = zones.make(nfaces);
    for (int size : sizes)
        for (const ZoneGroup &g : groups)
            if (g.size == size) {
                n = std::copy(g.zone_nodes(zl->nodelist, 0), g.zone_nodes(zl->nodelist, g.count), n);
                for (int z = 0; z < g.count; z++)
                    *f++ = static_cast<int>(g.first_zone) + z;
            }
    auto owned = owned_record(DBAllocFacelist(), DBFreeFacelist);
    DBfacelist *fl = owned.get();
    fl->ndims = umd->mesh->ndims;
    fl->origin = umd->mesh->origin;
    fl->nshapes = static_cast<int>(sizes.size());
    fl->shapecnt = dup_array(counts);
    fl->shapesize = dup_array(sizes);
    fl->nfaces = static_cast<int>(nfaces);
    fl->lnodelist = static_cast<int>(nnodes);
    fl->nodelist = nodes.take();
    fl->zoneno = zones.take();
    return owned.release();
}

std::vector<UMD *> SliceBlocks(const MWD *mwd, int dims, const double *M, const double *plane)
{
    return slice_each(mwd, dims, map_of(M, plane), nullptr);
}

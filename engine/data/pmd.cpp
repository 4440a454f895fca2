// Point blocks: copies and conformity of point meshes and variables, the
// constant, coordinate and displacement operations, the merge of point
// blocks and their Delaunay triangulation into a ucd block, and point
// meshes made from variables.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/data/mwd.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"
#include "engine/data/delaunay.h"
#include "engine/data/mwd_cache.h"

namespace {
// Clamps a dimension count to 0 through 3, so that loops bounded by it stay inside the per-axis
// arrays, which are indexed 0 to 2: -1 gives 0 and 5 gives 3.
int axes(int ndims) { return ndims < 0 ? 0 : (ndims > 3 ? 3 : ndims); }

// Smallest and largest of each of the first nd coordinate arrays.
void point_extents(void *const *coords, int nd, int nels, float *mn, float *mx)
{
    for (int d = 0; d < axes(nd); d++) {
        const float *c = static_cast<const float *>(coords[d]);
        // An axis without an array or without points keeps the mn and mx the caller passed in, and
        // MWD_MergePointBlocks relies on that. The test also keeps minmax_element off an empty
        // range, whose result could not be dereferenced.
        if (!c || nels < 1)
            continue;
        auto mm = std::minmax_element(c, c + nels);
        mn[d] = *mm.first;
        mx[d] = *mm.second;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Record operations

PointRange PM_RealPoints(const DBpointmesh *m)
{
    // The result is a start index and a count into the mesh's arrays. A null or empty mesh gives
    // {0, 0}, so callers can loop over the range without further tests.
    PointRange r = {0, 0};
    if (!m || m->nels <= 0)
        return r;
    r.count = m->nels;
    // Ghost points lie at both ends of the arrays, lo_offset in front and hi_offset behind. With
    // nels 10 and offsets 2 and 3, first is 2 and count is 5. Negative offsets, or offsets that
    // add up to more than nels, are ignored and the whole array counts as real.
    if (m->lo_offset >= 0 && m->hi_offset >= 0 && static_cast<long>(m->lo_offset) + m->hi_offset <= m->nels) {
        r.first = m->lo_offset;
        r.count = m->nels - m->lo_offset - m->hi_offset;
    }
    return r;
}

const float *PM_RealCoord(const DBpointmesh *m, int axis)
{
    if (!m || axis < 0 || axis > 2 || !m->coords[axis])
        return nullptr;
    // The pointer leads into the mesh's own array, so it must not be freed, and it is good for
    // PM_RealPoints(m).count values rather than nels.
    return static_cast<const float *>(m->coords[axis]) + PM_RealPoints(m).first;
}

bool PM_HasGhostPoints(const DBpointmesh *m)
{
    // An empty mesh gives false, since its real count of 0 is not below its nels.
    return m && PM_RealPoints(m).count < m->nels;
}

void PM_CalcExtents(PMD *pmd)
{
    if (!pmd || !pmd->mesh)
        return;
    DBpointmesh *m = pmd->mesh;
    const PointRange r = PM_RealPoints(m);
    // The pointers are moved past the leading ghosts so that point_extents sees real points alone:
    // values 99, 1, 4, 99 with offsets 1 and 1 give extents 1 and 4. A missing array must stay
    // null, not null plus an offset, or it would pass for data.
    void *real[3] = {nullptr, nullptr, nullptr};
    for (int d = 0; d < axes(m->ndims); d++)
        real[d] = m->coords[d] ? static_cast<float *>(m->coords[d]) + r.first : nullptr;
    point_extents(real, m->ndims, r.count, m->min_extents, m->max_extents);
}

int PM_Conform(const PMD *a, const PMD *b)
{
    // Zero means the blocks conform and 1 that they do not. A missing mesh never conforms, unlike
    // in DBEquivPointMesh, where two null meshes agree.
    if (!a || !b || !a->mesh || !b->mesh)
        return 1;
    return a->mesh->ndims == b->mesh->ndims && a->mesh->nels == b->mesh->nels ? 0 : 1;
}

int DBEquivPointMesh(const DBpointmesh *a, const DBpointmesh *b)
{
    // Returns 0 for equivalent and -1 after a message. The comparison covers dimension and point
    // counts, not coordinates or ghost offsets.
    if (!a && !b)
        return 0;
    if (!a || !b) {
        ErrorMsg("Point meshes not equivalent because one is empty");
        return -1;
    }
    if (a->ndims != b->ndims) {
        ErrorMsg("Point meshes do not have the equivalent dimensions");
        return -1;
    }
    if (a->nels != b->nels) {
        ErrorMsg("Point meshes do no have the same number of elements.");
        return -1;
    }
    return 0;
}

int DBEquivPointVar(const DBmeshvar *a, const DBmeshvar *b)
{
    if (!a && !b)
        return 0;
    if (!a || !b) {
        ErrorMsg("Point variables no equivalent because one is empty");
        return -1;
    }
    // Extents are compared over the first ndims entries alone, so with ndims 2 the dims {4, 5, 9}
    // and {4, 5, 0} agree. A difference in ndims skips the loop.
    bool dims_differ = a->ndims != b->ndims;
    for (int d = 0; d < axes(a->ndims) && !dims_differ; d++)
        dims_differ = a->dims[d] != b->dims[d];
    if (dims_differ) {
        ErrorMsg("Point variables do not have equivalent dimensions");
        return -1;
    }
    if (a->major_order != b->major_order) {
        ErrorMsg("Point variables do not have conformable major orders for their arrays");
        return -1;
    }
    // A variable with fewer than two components conforms with any other: 1 against 3 passes, while
    // 2 against 3 fails.
    if (a->nvals >= 2 && b->nvals >= 2 && a->nvals != b->nvals) {
        ErrorMsg("Point variables do not have conformable data arrays");
        return -1;
    }
    return 0;
}

int DBCopyPointMesh(DBpointmesh *dst, const DBpointmesh *src)
{
    // A null argument leaves dst as it was and still returns 0.
    if (!dst || !src)
        return 0;
    dst->id = src->id;
    dst->block_no = src->block_no;
    dst->group_no = src->group_no;
    dst->cycle = src->cycle;
    dst->time = src->time;
    dst->dtime = src->dtime;
    dst->datatype = src->datatype;
    dst->ndims = src->ndims;
    dst->nels = src->nels;
    dst->origin = src->origin;
    dst->lo_offset = src->lo_offset;
    dst->hi_offset = src->hi_offset;
    for (int d = 0; d < 3; d++) {
        dst->min_extents[d] = src->min_extents[d];
        dst->max_extents[d] = src->max_extents[d];
    }
    // These pointers, and the name and title below, are overwritten without being freed, so dst
    // must not own arrays or strings on entry. Axes beyond ndims keep what dst had.
    for (int d = 0; d < axes(src->ndims); d++) {
        dst->coords[d] = mwd_dup_array(static_cast<const float *>(src->coords[d]), src->nels);
        dst->labels[d] = mwd_strdup(src->labels[d]);
        dst->units[d] = mwd_strdup(src->units[d]);
    }
    dst->name = mwd_strdup(src->name);
    dst->title = mwd_strdup(src->title);
    return 0;
}

void PV_CopyHeader(DBmeshvar *dst, const DBmeshvar *src)
{
    if (!dst || !src)
        return;
    // The shared helper goes first, so for the fields assigned below it src's values stand
    // whatever the helper wrote.
    mwd_copy_var_fields(dst, src);
    dst->nspace = src->nspace;
    dst->centering = src->centering;
    dst->major_order = src->major_order;
    dst->ascii_labels = src->ascii_labels;
    // All three entries are copied whatever ndims is, so the unused ones match src too.
    for (int d = 0; d < 3; d++) {
        dst->dims[d] = src->dims[d];
        dst->stride[d] = src->stride[d];
        dst->min_index[d] = src->min_index[d];
        dst->max_index[d] = src->max_index[d];
    }
}

int DBCopyPointVar(DBmeshvar *dst, const DBmeshvar *src)
{
    if (!dst || !src)
        return 0;
    PV_CopyHeader(dst, src);
    mwd_copy_var_data(dst, src);
    return 0;
}

// ---------------------------------------------------------------------------
// Operations behind expression functions

int PM_CreateConst(PMD *pmd, const float *values, int count)
{
    if (!pmd || !pmd->mesh)
        return 1;
    const DBpointmesh *m = pmd->mesh;
    // Fewer constants than mesh dimensions are accepted; more are refused before anything is
    // allocated, so pmd keeps its variables.
    if (count > m->ndims) {
        ErrorMsg("(PM_CreateConst) The number of constant dimensions is greater than the "
                 "dimensions of the mesh.");
        return 1;
    }
    if (count < 0)
        count = 0;
    DBmeshvar *v = mwd_const_var(mwd_checked(DBAllocMeshvar()), m, values, count, m->nels);
    // The variable takes its dimensions from the mesh, not from count, so one constant on a 3-D
    // mesh still has ndims 3.
    v->nspace = v->ndims = m->ndims;
    v->centering = DB_NODECENT;
    mwd_set_single_var(pmd, v, mwd_free_meshvar);
    return 0;
}

int PM_Coord(PMD *pmd, int axis)
{
    // Both upper limits on axis are needed, because ndims itself may exceed 3: with ndims 5, axis
    // 3 passes the first and is stopped by the second.
    if (!pmd || !pmd->mesh || axis < 0 || axis >= pmd->mesh->ndims || axis > 2)
        return 1;
    const DBpointmesh *m = pmd->mesh;
    DBmeshvar *v = mwd_coord_var(mwd_checked(DBAllocMeshvar()), m, axis, m->nels);
    v->nspace = v->ndims = m->ndims;
    v->centering = DB_NODECENT;
    // All nels values are copied, ghosts included, so that value i belongs to point i of the mesh.
    // Without a coordinate array the values stay as mwd_coord_var left them.
    if (m->coords[axis] && m->nels > 0)
        std::memcpy(v->vals[0], m->coords[axis], sizeof(float) * m->nels);
    mwd_set_single_var(pmd, v, mwd_free_meshvar);
    return 0;
}

int PM_DispCoord(PMD *pmd, const PMD *vpmd)
{
    if (!pmd || !pmd->mesh || !vpmd || vpmd->nvars < 1 || !vpmd->vars || !vpmd->vars[0])
        return 1;
    // Only the first variable of vpmd is used. Its components serve as the displacements along the
    // axes.
    const DBmeshvar *v = vpmd->vars[0];
    if (v->centering != DB_NODECENT) {
        ErrorMsg("(DISPCOORD) The second argument does not have node centered data.");
        return 1;
    }
    DBpointmesh *m = pmd->mesh;
    // The mesh and the variable come from different blocks, so both value counts are passed along
    // with the arrays.
    if (!mwd_displace(m->coords, axes(m->ndims), m->nels, v->vals, v->nvals, v->nels))
        return 1;
    // The coordinates have changed in place, which makes the stored extents stale. The new ones
    // cover real points only.
    PM_CalcExtents(pmd);
    return 0;
}

// ---------------------------------------------------------------------------
// Point blocks to a triangulated ucd block

void MWD_MergePointBlocks(MWD *mwd)
{
    // The first block supplies the header fields and the number of axes, so without its mesh
    // nothing is merged and mwd stays as it was.
    if (!mwd || mwd->npmesh < 1 || !mwd->pmd || !mwd->pmd[0] || !mwd->pmd[0]->mesh)
        return;
    const PMD *first = mwd->pmd[0];
    const DBpointmesh *fm = first->mesh;
    int nd = axes(fm->ndims);

    DBpointmesh *mesh = mwd_checked(DBAllocPointmesh());
    // A variable of a point per value keeps the real points' values alone.
    auto kept = [](const PMD *p, const DBmeshvar *v, long *first) {
        const PointRange r = PM_RealPoints(p->mesh);
        // With nels 10 and offsets 2 and 3, a variable of 10 values gives 5 of them from index 2,
        // while one of 4 values gives all 4 from index 0.
        const bool by_point = v->nels == p->mesh->nels;
        *first = by_point ? r.first : 0;
        return by_point ? static_cast<long>(r.count) : static_cast<long>(std::max(v->nels, 0));
    };
    // Sizes are summed before anything is copied. This pass must skip the same blocks and count
    // the same ranges as the copying loop below, or the copies would run past the arrays.
    long nels = 0;
    for (int b = 0; b < mwd->npmesh; b++)
        if (mwd->pmd[b] && mwd->pmd[b]->mesh)
            nels += PM_RealPoints(mwd->pmd[b]->mesh).count;
    for (int d = 0; d < nd; d++)
        mesh->coords[d] = mwd_new_array<float>(nels > 0 ? nels : 1);

    // The merged variable has the first variable's components; the values
    // of every variable of every block follow one another.  Without a
    // variable in the first block the merged block has none.
    DBmeshvar *var = nullptr;
    const DBmeshvar *fv = first->nvars > 0 && first->vars ? first->vars[0] : nullptr;
    long vnels = 0;
    if (fv) {
        for (int b = 0; b < mwd->npmesh; b++) {
            const PMD *p = mwd->pmd[b];
            long from;
            for (int v = 0; p && p->mesh && v < p->nvars; v++)
                if (p->vars[v])
                    vnels += kept(p, p->vars[v], &from);
        }
        var = mwd_checked(DBAllocMeshvar());
        // The arrays are made for the first variable's component count, which fixes how many
        // components are kept from the others.
        var->nvals = std::max(fv->nvals, 0);
        var->nels = static_cast<int>(vnels);
        var->vals = mwd_float_arrays(var->nvals, vnels);
    }

    // Points and values need separate write positions, since a block may hold several variables.
    // Two blocks of 3 and 2 real points with two per-point variables each move at to 3 and 5, and
    // vat to 3, 6, 8 and 10.
    long at = 0, vat = 0;
    for (int b = 0; b < mwd->npmesh; b++) {
        const PMD *p = mwd->pmd[b];
        if (!p || !p->mesh)
            continue;
        const PointRange r = PM_RealPoints(p->mesh);
        // A block lacking an axis copies nothing for it, but at still moves on by its full count,
        // so the next block's points stay aligned across all axes.
        for (int d = 0; d < nd; d++)
            if (p->mesh->coords[d] && d < axes(p->mesh->ndims))
                std::memcpy(static_cast<float *>(mesh->coords[d]) + at,
                            static_cast<const float *>(p->mesh->coords[d]) + r.first, sizeof(float) * r.count);
        at += r.count;
        for (int v = 0; var && v < p->nvars; v++) {
            const DBmeshvar *src = p->vars[v];
            if (!src)
                continue;
            long from;
            const long vn = kept(p, src, &from);
            // Components beyond the merged count are dropped, and those src lacks leave their
            // slots as allocated. In both cases vat advances by vn.
            for (int c = 0; c < var->nvals && c < src->nvals; c++)
                if (src->vals && src->vals[c])
                    std::memcpy(static_cast<float *>(var->vals[c]) + vat,
                                static_cast<const float *>(src->vals[c]) + from, sizeof(float) * vn);
            vat += vn;
        }
    }

    // The first mesh's ghost offsets are not carried over: ghosts were left out of the copy, and
    // with those offsets PM_RealPoints would cut off real points.
    mesh->nels = static_cast<int>(nels);
    mesh->id = fm->id;
    mesh->block_no = fm->block_no;
    mesh->cycle = fm->cycle;
    mesh->time = fm->time;
    mesh->dtime = fm->dtime;
    mesh->datatype = fm->datatype;
    mesh->ndims = fm->ndims;
    mesh->origin = fm->origin;
    for (int d = 0; d < nd; d++) {
        // These extents last only if the merged mesh has no points; otherwise point_extents
        // replaces them below.
        mesh->min_extents[d] = mwd->min_extents[d];
        mesh->max_extents[d] = mwd->max_extents[d];
        mesh->units[d] = mwd_strdup(fm->units[d]);
        mesh->labels[d] = mwd_strdup(fm->labels[d]);
    }
    // The extents of the points themselves, whatever the record held.
    point_extents(mesh->coords, nd, mesh->nels, mesh->min_extents, mesh->max_extents);
    mesh->name = mwd_strdup(fm->name);
    mesh->title = mwd_strdup(fm->title);

    if (var) {
        var->id = fv->id;
        var->cycle = fv->cycle;
        var->time = fv->time;
        var->dtime = fv->dtime;
        var->nspace = fv->nspace;
        var->ndims = fv->ndims;
        var->origin = fv->origin;
        var->centering = fv->centering;
        var->major_order = fv->major_order;
        for (int d = 0; d < 3; d++) {
            var->dims[d] = fv->dims[d];
            var->stride[d] = fv->stride[d];
            var->min_index[d] = fv->min_index[d];
            var->max_index[d] = fv->max_index[d];
        }
        var->name = mwd_strdup(fv->name);
        var->units = mwd_strdup(fv->units);
        var->label = mwd_strdup(fv->label);
        var->meshid = mesh->id;
        // The values were copied into float arrays, so the type is set to match them instead of
        // being taken from fv.
        var->datatype = DB_FLOAT;
    }

    // first, fm and fv point into the old blocks, so this must come after their last use.
    for (int b = 0; b < mwd->npmesh; b++)
        PMD_Free(mwd->pmd[b]);
    std::free(mwd->pmd);
    PMD *merged = PMD_New();
    merged->mesh = mesh;
    if (var) {
        merged->vars = mwd_new_array<DBmeshvar *>(1);
        merged->vars[0] = var;
        merged->nvars = 1;
    }
    mwd->pmd = mwd_new_array<PMD *>(1);
    mwd->pmd[0] = merged;
    mwd->npmesh = 1;
}

int PM_Triangulate(int n, const float *const *coords, int **triangles)
{
    *triangles = nullptr;
    // Returns the number of triangles, with *triangles holding three point numbers for each in a
    // malloc'd array that the caller must free. On failure it returns -1 and *triangles stays
    // null.
    DelaunayProblem *pb = delaunay_newProblem();
    if (!pb) {
        ErrorMsg("(delaunay) could not start the triangulation.");
        return -1;
    }
    const float *x = coords[0], *y = coords[1];
    // The array index serves as the sample's number, which ties the corners read back later to
    // positions in coords.
    for (int i = 0; i < n; i++)
        delaunay_addSample(pb, i, x[i], y[i]);
    if (!delaunay_triangulate(pb)) {
        ErrorMsg(DELAUNAY_MSG_NO_MEMORY);
        delaunay_freeProblem(pb);
        return -1;
    }
    for (int i = 0; const char *note = delaunay_note(pb, i); i++)
        WarningMsg(note);
    // A message here is reported but does not end the work; the triangles that exist are still
    // collected.
    if (const char *msg = delaunay_message(pb))
        ErrorMsg(msg);
    int a, b, c, count = 0;
    // The walk starts from a null facet and ends when null comes back. It runs twice, first to
    // count and then to fill, so the array is sized exactly: 2 triangles need 6 ints.
    for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));)
        count++;
    // Room for at least one triangle is requested, because malloc(0) may return null and that
    // would be mistaken for lack of memory.
    int *tri = static_cast<int *>(std::malloc(sizeof(int) * 3 * static_cast<std::size_t>(count ? count : 1)));
    if (!tri) {
        ErrorMsg(DELAUNAY_MSG_NO_MEMORY);
        delaunay_freeProblem(pb);
        return -1;
    }
    int at = 0;
    for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));) {
        tri[at++] = a;
        tri[at++] = b;
        tri[at++] = c;
    }
    // The facets belong to the problem, so it can be released only after the second walk.
    delaunay_freeProblem(pb);
    *triangles = tri;
    return count;
}

DBucdmesh *PM_ToUcdMesh(const DBpointmesh *pm)
{
    if (!pm) {
        ErrorMsg("(MWD_PMD_to_UMD) No point mesh found");
        return nullptr;
    }
    if (pm->ndims != 2) {
        ErrorMsg("(MWD_PMD_to_UMD) point2ucd only works on 2d point meshes.");
        return nullptr;
    }
    int *tri = nullptr;
    const float *coords[2] = {static_cast<const float *>(pm->coords[0]),
                              static_cast<const float *>(pm->coords[1])};
    // Missing coordinates matter only if there are points to read; an empty mesh goes on to the
    // triangulation with n equal to 0.
    if ((!coords[0] || !coords[1]) && pm->nels > 0)
        return nullptr;
    int ntri = PM_Triangulate(std::max(pm->nels, 0), coords, &tri);
    if (ntri < 0)
        return nullptr;
    DBucdmesh *m = mwd_checked(DBAllocUcdmesh());
    m->block_no = pm->block_no;
    m->cycle = pm->cycle;
    m->time = pm->time;
    m->dtime = pm->dtime;
    m->datatype = pm->datatype;
    for (int d = 0; d < 3; d++) {
        m->min_extents[d] = pm->min_extents[d];
        m->max_extents[d] = pm->max_extents[d];
        m->units[d] = mwd_strdup(pm->units[d]);
        m->labels[d] = mwd_strdup(pm->labels[d]);
    }
    m->name = mwd_strdup(pm->name);
    // Points keep their order as nodes, so the point numbers in tri serve unchanged as node
    // numbers.
    for (int d = 0; d < 2; d++)
        m->coords[d] = mwd_dup_array(coords[d], pm->nels);
    m->ndims = 2;
    m->nnodes = pm->nels;
    DBzonelist *zl = mwd_checked(DBAllocZonelist());
    zl->ndims = 2;
    zl->nzones = ntri;
    // All zones are triangles, so a single shape entry of size 3 describes the whole list.
    zl->nshapes = 1;
    zl->shapecnt = mwd_new_array<int>(1);
    zl->shapecnt[0] = ntri;
    zl->shapesize = mwd_new_array<int>(1);
    zl->shapesize[0] = 3;
    zl->shapetype = mwd_new_array<int>(1);
    zl->shapetype[0] = DB_ZONETYPE_TRIANGLE;
    // The zone list takes over the array from PM_Triangulate, so it is not freed here.
    zl->nodelist = tri;
    // Three triangles give 9 node entries and a max_index of 2. With no triangles max_index is -1,
    // an empty range.
    zl->lnodelist = 3 * ntri;
    zl->min_index = 0;
    zl->max_index = ntri - 1;
    zl->origin = 0;
    m->zones = zl;
    return m;
}

int MWD_PMD_to_UMD(MWD *mwd)
{
    if (!mwd || mwd->npmesh < 1)
        return 0;
    // Merging first lets one triangulation span the points of all blocks. It also means that if
    // the conversion fails below, mwd is left holding the merged block instead of the separate
    // ones.
    MWD_MergePointBlocks(mwd);
    const PMD *p = mwd->pmd[0];
    DBucdmesh *mesh = PM_ToUcdMesh(p->mesh);
    if (!mesh) {
        ErrorMsg("(MWD_PMD_to_UMD) Error creating ucdmesh.");
        return 1;
    }
    UMD *u = UMD_New();
    u->mesh = mesh;
    if (p->nvars > 0 && p->vars) {
        u->vars = mwd_new_array<DBucdvar *>(p->nvars);
        u->nvars = p->nvars;
        for (int v = 0; v < p->nvars; v++) {
            const DBmeshvar *src = p->vars[v];
            DBucdvar *dst = mwd_checked(DBAllocUcdvar());
            // The new variable is stored before src is tested, so a missing source leaves a blank
            // variable in the slot and not a null pointer.
            u->vars[v] = dst;
            if (!src)
                continue;
            mwd_copy_var_fields(dst, src);
            mwd_copy_var_data(dst, src);
            // Each point has become a node, so the centering is set after the copy, overriding
            // whatever the source had.
            dst->centering = DB_NODECENT;
            dst->mixvals = nullptr;
            dst->mixlen = 0;
            dst->use_specmf = 0;
        }
    }
    // The block list is rebuilt one entry longer. Existing block pointers move across and only the
    // old list is freed; with numesh 2 the new block goes to index 2 and numesh becomes 3.
    UMD **grown = mwd_new_array<UMD *>(static_cast<std::size_t>(std::max(mwd->numesh, 0)) + 1);
    for (int b = 0; b < mwd->numesh; b++)
        grown[b] = mwd->umd[b];
    grown[std::max(mwd->numesh, 0)] = u;
    std::free(mwd->umd);
    mwd->umd = grown;
    mwd->numesh = std::max(mwd->numesh, 0) + 1;
    // p points at this block, so it is freed only once its variables have been read.
    PMD_Free(mwd->pmd[0]);
    std::free(mwd->pmd);
    mwd->pmd = nullptr;
    mwd->npmesh = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Point meshes from variables

namespace {

// Turns the first variable's components into coordinates: component k becomes axis k, up to three,
// and value i becomes point i. Two components of 100 values make a 2-D mesh of 100 points. A block
// with no mesh or usable variable gives null and leaves *ncomp and the extents of out alone.
template <typename Block>
PMD *point_block_of(const Block *b, MWD *out, int *ncomp)
{
    if (!b || !b->mesh || b->nvars < 1 || !b->vars || !b->vars[0])
        return nullptr;
    const auto *src = b->mesh;
    const auto *v = b->vars[0];
    int c = std::min(v->nvals, 3);
    if (c < 1)
        return nullptr;
    DBpointmesh *m = mwd_checked(DBAllocPointmesh());
    m->name = mwd_strdup(src->name);
    for (int d = 0; d < 3; d++) {
        if (d == 2 && c != 3)
            break;
        m->units[d] = mwd_strdup(src->units[d]);
        m->labels[d] = mwd_strdup(src->labels[d]);
    }
    m->block_no = src->block_no;
    m->group_no = src->group_no;
    m->time = src->time;
    m->dtime = src->dtime;
    m->cycle = src->cycle;
    m->origin = src->origin;
    m->ndims = c;
    m->datatype = DB_FLOAT;
    m->nels = v->nels;
    // The extents start inverted so that the first value replaces both ends. An axis that gets no
    // values stays inverted.
    for (int d = 0; d < 3; d++) {
        m->min_extents[d] = MWD_HUGE;
        m->max_extents[d] = -MWD_HUGE;
    }
    for (int k = 0; k < c; k++) {
        m->coords[k] = v->vals && v->vals[k]
                           ? mwd_dup_array(static_cast<const float *>(v->vals[k]), v->nels)
                           : mwd_new_array<float>(std::max(v->nels, 1));
        const float *a = static_cast<const float *>(m->coords[k]);
        for (int i = 0; i < v->nels; i++) {
            m->min_extents[k] = std::min(m->min_extents[k], a[i]);
            m->max_extents[k] = std::max(m->max_extents[k], a[i]);
        }
        // The extents of out gather over all blocks, which works only because MWD_NewPointMesh
        // inverts them before the first call. Starting from 0, values of 5 to 9 would give a
        // minimum of 0.
        out->min_extents[k] = std::min(out->min_extents[k], m->min_extents[k]);
        out->max_extents[k] = std::max(out->max_extents[k], m->max_extents[k]);
    }
    *ncomp = c;
    PMD *p = PMD_New();
    p->mesh = m;
    return p;
}

}  // namespace

MWD *MWD_NewPointMesh(const MWD *mwd)
{
    if (!mwd)
        return nullptr;
    MWD *out = MWD_New();
    // This is an upper limit on the blocks made, with negative counts taken as 0.
    int total = std::max(mwd->nqmesh, 0) + std::max(mwd->numesh, 0) + std::max(mwd->npmesh, 0);
    out->pmd = mwd_new_array<PMD *>(total > 0 ? total : 1);
    for (int e = 0; e < 3; e++) {
        out->min_extents[e] = MWD_HUGE;
        out->max_extents[e] = -MWD_HUGE;
    }
    int made = 0, c = 0;
    auto add = [&](PMD *p) {
        // Blocks that yield nothing are skipped without a gap, so the first made entries of
        // out->pmd are the ones filled.
        if (p)
            out->pmd[made++] = p;
    };
    // The order is quad, ucd, then point blocks. MWD_CreatePointVar walks its blocks in the same
    // order, which is what pairs variables with meshes.
    for (int b = 0; b < mwd->nqmesh; b++)
        add(point_block_of(mwd->qmd[b], out, &c));
    for (int b = 0; b < mwd->numesh; b++)
        add(point_block_of(mwd->umd[b], out, &c));
    for (int b = 0; b < mwd->npmesh; b++)
        add(point_block_of(mwd->pmd[b], out, &c));
    // c holds the component count of the last block that produced points. For 2 the third axis
    // would still have inverted extents, so it gets the range -1 to 1.
    if (c == 2) {
        out->min_extents[2] = -1;
        out->max_extents[2] = 1;
    }
    out->npmesh = made;
    if (made > 0)
        out->nspace = out->ndims = c;
    out->nblocks = mwd->nblocks;
    out->ngroups = mwd->ngroups;
    out->cycle = mwd->cycle;
    out->time = mwd->time;
    out->dtime = mwd->dtime;
    out->name = mwd_strdup(mwd->name);
    return out;
}

namespace {

template <typename Block>
const auto *first_var(const Block *b)
{
    return b && b->nvars > 0 && b->vars ? b->vars[0] : nullptr;
}

// Copies src into a new point variable and makes it the block's variable. Centering, mesh id and
// nspace are set after the copy because they must describe the point mesh, not the mesh src came
// from.
template <typename Var>
void give_point_var(PMD *p, const Var *src)
{
    DBmeshvar *v = mwd_checked(DBAllocMeshvar());
    mwd_copy_var_fields(v, src);
    mwd_copy_var_data(v, src);
    v->centering = DB_NODECENT;
    if (p->mesh) {
        v->meshid = p->mesh->id;
        v->nspace = p->mesh->ndims;
    }
    mwd_set_single_var(p, v, mwd_free_meshvar);
}

}  // namespace

int MWD_CreatePointVar(MWD *meshmwd, const MWD *varmwd)
{
    if (!meshmwd || !varmwd)
        return -1;
    int total = varmwd->nqmesh + varmwd->numesh + varmwd->npmesh;
    // Each variable block needs its own point block, so the totals must match before anything is
    // attached.
    if (total != meshmwd->npmesh) {
        ErrorMsg("MWD_CreatePointVar : there are different numbers of domains in the variable "
                 "than there are in the mesh.");
        return -1;
    }
    int placed = 0;
    auto place = [&](const auto *v) {
        // placed advances only when a variable is attached, so the point blocks are filled in
        // order by the variables actually found.
        if (v && placed < meshmwd->npmesh && meshmwd->pmd[placed])
            give_point_var(meshmwd->pmd[placed++], v);
    };
    for (int b = 0; b < varmwd->nqmesh; b++)
        place(first_var(varmwd->qmd[b]));
    for (int b = 0; b < varmwd->numesh; b++)
        place(first_var(varmwd->umd[b]));
    for (int b = 0; b < varmwd->npmesh; b++)
        place(first_var(varmwd->pmd[b]));
    // Fewer variables than blocks were attached. Point blocks already served keep their new
    // variables although -1 is returned.
    if (placed < total) {
        ErrorMsg("Internal error in MWD_CreatePointVar().");
        return -1;
    }
    return 0;
}

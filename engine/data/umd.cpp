// Ucd meshes and variables: conformity, re-centring between nodes and
// zones, deep copies of meshes and their zone, face and edge lists,
// extents, displacement, coordinate and constant variables.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/zone_walk.h"
#include "engine/shell/messages.h"

// ---------------------------------------------------------------------------
// Conformity and alignment

namespace {

// Two int arrays of n entries that differ (one absent counts as differing).
bool differ(const int *a, const int *b, int n)
{
    // A length of zero or less counts as equal before the pointers are looked at, so an empty
    // array matches an absent one.
    if (n <= 0)
        return false;
    // Here at least one pointer is null: two absent arrays compare equal, and one absent array
    // differs from a present one.
    if (!a || !b)
        return a != b;
    return std::memcmp(a, b, sizeof(int) * n) != 0;
}

}  // namespace

// Returns 0 for equivalent and -1 after a message. Node numbers and coordinates are not compared,
// so meshes with the same counts and shape tables pass even when their zones join different nodes.
int DBEquivUcdMesh(const DBucdmesh *a, const DBucdmesh *b)
{
    if (!a && !b)
        return 0;
    if (!a || !b) {
        ErrorMsg("UCD meshes not equivalent because one is empty");
        return -1;
    }
    if (a->ndims != b->ndims || a->nnodes != b->nnodes) {
        ErrorMsg("UCD meshes do not have the equivalent dimensions");
        return -1;
    }
    const DBzonelist *za = a->zones, *zb = b->zones;
    if (!za && !zb)
        return 0;
    // The shape counts are compared before the arrays because za->nshapes serves as the length of
    // both sides; the short-circuit keeps memcmp from running when the two lengths differ.
    if (!za || !zb || za->ndims != zb->ndims || za->nzones != zb->nzones ||
        za->nshapes != zb->nshapes || differ(za->shapecnt, zb->shapecnt, za->nshapes) ||
        differ(za->shapetype, zb->shapetype, za->nshapes) ||
        differ(za->shapesize, zb->shapesize, za->nshapes)) {
        ErrorMsg("UCD meshes do not have the equivalent zone lists");
        return -1;
    }
    return 0;
}

// Returns 0 when the two variables can be combined, -1 after a message otherwise. The decision
// rests on component counts, dimensions, lengths and centring; the mesh is not consulted.
int DBEquivUcdVar(const DBucdvar *a, const DBucdvar *b, const DBucdmesh *mesh)
{
    (void)mesh;
    if (!a && !b)
        return 0;
    if (!a || !b) {
        ErrorMsg("UCD vars not equivalent because one is empty");
        return -1;
    }
    // A variable with one component conforms with a variable of any component count. 1 against 3
    // passes, while 2 against 3 is refused.
    if (a->nvals >= 2 && b->nvals >= 2 && a->nvals != b->nvals) {
        ErrorMsg("UCD vars do not have conformable data arrays");
        return -1;
    }
    if (a->ndims != b->ndims) {
        ErrorMsg("UCD vars do not have the equivalent dimensions");
        return -1;
    }
    // Equal lengths settle the matter whatever the centrings are, so the tests below see differing
    // lengths only.
    if (a->nels == b->nels)
        return 0;
    bool ok;
    // Differing lengths are accepted for one nodal and one zonal variable, provided the nodal one
    // is the longer: 27 node values against 8 zone values pass, 8 node values against 27 zone
    // values do not.
    if (a->centering == DB_NODECENT && b->centering == DB_ZONECENT)
        ok = a->nels > b->nels;
    else if (a->centering == DB_ZONECENT && b->centering == DB_NODECENT)
        ok = a->nels < b->nels;
    else {
        ErrorMsg("UCD vars do not have conformable centering");
        return -1;
    }
    if (!ok) {
        ErrorMsg("UCD meshes do not have the equivalent dimensions");
        return -1;
    }
    return 0;
}

// Brings a mixed pair to zones by converting the nodal variable in place; the zonal one is left as
// it was. Callers that still need the node values must copy them first. A pair that is not one
// nodal and one zonal returns 0 unchanged.
int DBUV_align(DBucdvar *a, DBucdvar *b, DBucdmesh *mesh)
{
    if (!a || !b || !mesh) {
        ErrorMsg("(DBUV_align) Invalid alignment arguments");
        return -1;
    }
    if (a->centering == DB_ZONECENT && b->centering == DB_NODECENT)
        return UV_Center(b, mesh, DB_ZONECENT) == 0 ? 0 : -1;
    if (a->centering == DB_NODECENT && b->centering == DB_ZONECENT)
        return UV_Center(a, mesh, DB_ZONECENT) == 0 ? 0 : -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Re-centring

namespace {

// Replaces every component of a node-centred variable by the mean of its
// values at the nodes of each zone (or face) of the shape groups.
void nodes_to_zones(DBucdvar *var, const int *nodelist, int lnodelist, const int *shapecnt,
                    const int *shapesize, const int *shapetype, int nshapes, int nzones)
{
    // The input array is read whole before it is released, so each component needs its own output
    // array and cannot be averaged in place.
    for (int c = 0; c < var->nvals; c++) {
        const float *in = var->vals ? static_cast<const float *>(var->vals[c]) : nullptr;
        float *out = mwd_new_array<float>(nzones > 0 ? nzones : 1);
        if (in)
            mwd_for_each_zone(nodelist, lnodelist, shapecnt, shapesize, shapetype, nshapes,
                              [&](int zone, const int *nodes, int size) {
                                  // The shape groups may list more zones than nzones; without this
                                  // test the extra ones would be written past the end of out.
                                  if (zone >= nzones)
                                      return;
                                  float sum = 0;
                                  int used = 0;
                                  // Node numbers outside the variable are skipped and the divisor
                                  // counts only those used. Values 1, 2, 3 and 6 give 12 / 4 = 3;
                                  // if the node holding 6 is out of range, the result is 6 / 3 =
                                  // 2. A zone with no usable node gets 0.
                                  for (int n = 0; n < size; n++)
                                      if (nodes[n] >= 0 && nodes[n] < var->nels) {
                                          sum += in[nodes[n]];
                                          used++;
                                      }
                                  out[zone] = used ? sum / static_cast<float>(used) : 0.0f;
                              });
        // With no component table there is nowhere to store the result, so the new array is freed
        // here.
        if (var->vals) {
            mwd_release_values(var->vals[c]);
            var->vals[c] = out;
        } else {
            std::free(out);
        }
    }
    // The length changes only after the last component, because the range test above needs
    // var->nels to be the node count throughout.
    var->nels = nzones;
}

}  // namespace

// Converts var in place between nodes and zones, returning 0 on success and -1 when an argument is
// null or a centring is not supported. The mesh is not const because the face-list branch
// renumbers its zones.
int UV_Center(DBucdvar *var, DBucdmesh *mesh, int centering)
{
    if (!var) {
        ErrorMsg("(UV_Center) Cannot center a null UV");
        return -1;
    }
    if (!mesh)
        return -1;
    // This comes before the checks on supported centrings, so a request for the centring the
    // variable already has succeeds whatever its value.
    if (centering == var->centering)
        return 0;
    if (var->centering == DB_ZONECENT) {
        if (centering != DB_NODECENT) {
            mwd_error("(UV_Center) Unable to center UV to centering value %d", centering);
            return -1;
        }
        UV_ZoneToNode(var, mesh, DB_NODECENT);
        return 0;
    }
    if (var->centering != DB_NODECENT) {
        mwd_error("(UV_Center) Unable to center UV of centering value %d", var->centering);
        return -1;
    }
    if (centering != DB_ZONECENT) {
        mwd_error("(UV_Center) Unable to center UV to centering value %d", centering);
        return -1;
    }
    // The zone list takes precedence; faces stand in for zones only on a mesh without one.
    if (const DBzonelist *zl = mesh->zones) {
        nodes_to_zones(var, zl->nodelist, zl->lnodelist, zl->shapecnt, zl->shapesize,
                       zl->shapetype, zl->nshapes, zl->nzones);
    } else if (DBfacelist *fl = mesh->faces) {
        nodes_to_zones(var, fl->nodelist, fl->lnodelist, fl->shapecnt, fl->shapesize, nullptr,
                       fl->nshapes, fl->nfaces);
        // Every face is now its own zone.
        mwd_release_values(fl->zoneno);
        // UV_ZoneToNode looks up a face's value through zoneno. The variable now holds one value
        // per face, so the table must be the identity for face f to find value f on the way back.
        fl->zoneno = mwd_new_array<int>(fl->nfaces > 0 ? fl->nfaces : 1);
        for (int f = 0; f < fl->nfaces; f++)
            fl->zoneno[f] = f;
    } else {
        // With neither zones nor faces there is nothing to average over, so the variable becomes
        // zonal with no elements.
        var->nels = 0;
    }
    var->centering = DB_ZONECENT;
    return 0;
}

// Each node gets a mean of the values of the zones around it, computed by mwd_zone_to_node. A null
// argument, a variable already on nodes, or a mesh without usable connectivity leaves the variable
// untouched.
void UV_ZoneToNode(DBucdvar *var, const DBucdmesh *mesh, int centering)
{
    if (!var || !mesh || var->centering == DB_NODECENT)
        return;
    // Faces are used only when there is no zone list, and then zoneno is required, since it tells
    // which zone value belongs to a face.
    const DBzonelist *zl = mesh->zones;
    const DBfacelist *fl = zl ? nullptr : mesh->faces;
    if (!zl && !(fl && fl->zoneno))
        return;
    int nnodes = mesh->nnodes > 0 ? mesh->nnodes : 0;
    // One scratch array serves all components; the extra entry keeps it non-empty on a mesh
    // without nodes.
    std::vector<int> counts(static_cast<std::size_t>(nnodes) + 1);
    // A node takes the mean of the real zones around it, as the nodes of a
    // quad block's real range do; ghost zones hold no value of it.
    std::vector<int> real;
    // The table is indexed by zone and yields a position in the variable, so it is built only when
    // the variable has exactly one value per zone. When it stays empty, a null table is passed and
    // no zones are singled out.
    if (zl && UM_HasGhostZones(zl) && var->nels == zl->nzones) {
        long listed = zl->nzones;  // a list may hold more zones than it counts
        // The sum is an upper bound on any zone index the shape groups can produce. With nzones =
        // 10 and groups of 6 and 6 the table gets 22 entries, so indices 10 and 11 still fall
        // inside it.
        for (int g = 0; g < zl->nshapes && zl->shapecnt; g++)
            listed += std::max(zl->shapecnt[g], 0);
        // Entries start at -1 and only real zones get their own number. For 10 zones with
        // min_index 1 and max_index 8, entries 1 to 8 map to themselves while 0, 9 and everything
        // beyond stay -1.
        real.assign(static_cast<std::size_t>(listed), -1);
        for (int z = std::max(zl->min_index, 0); z <= zl->max_index && z < zl->nzones; z++)
            real[static_cast<std::size_t>(z)] = z;
    }
    for (int c = 0; c < var->nvals && var->vals; c++) {
        float *out = mwd_new_array<float>(nnodes > 0 ? nnodes : 1);
        const float *in = static_cast<const float *>(var->vals[c]);
        if (zl)
            mwd_zone_to_node(in, var->nels, real.empty() ? nullptr : real.data(), zl->nodelist, zl->lnodelist,
                             zl->shapecnt, zl->shapesize, zl->shapetype, zl->nshapes, nnodes, counts.data(),
                             out);
        else
            mwd_zone_to_node(in, var->nels, fl->zoneno, fl->nodelist, fl->lnodelist, fl->shapecnt,
                             fl->shapesize, nullptr, fl->nshapes, nnodes, counts.data(), out);
        mwd_release_values(var->vals[c]);
        var->vals[c] = out;
    }
    // Set after the loop, since each call above needs the old element count as the length of its
    // input.
    var->nels = nnodes;
    var->centering = centering;
}

// ---------------------------------------------------------------------------
// Copies

namespace {

int copy_failed(const char *who)
{
    mwd_error("(%s) Source/sink for copy is NULL", who);
    return -1;
}

}  // namespace

// The array pointers of dst are overwritten without being released, so dst should be a freshly
// allocated list, as UM_Copy passes.
int ZL_Copy(DBzonelist *dst, const DBzonelist *src)
{
    if (!dst || !src)
        return copy_failed("ZL_Copy");
    dst->ndims = src->ndims;
    dst->nzones = src->nzones;
    dst->nshapes = src->nshapes;
    dst->lnodelist = src->lnodelist;
    dst->origin = src->origin;
    dst->min_index = src->min_index;
    dst->max_index = src->max_index;
    // The shape tables are copied together or not at all; if one of the two is missing, dst keeps
    // the pointers it had.
    if (src->nshapes > 0 && src->shapecnt && src->shapesize) {
        dst->shapecnt = mwd_dup_array(src->shapecnt, src->nshapes);
        dst->shapesize = mwd_dup_array(src->shapesize, src->nshapes);
        dst->shapetype = mwd_dup_array(src->shapetype, src->nshapes);
    }
    dst->nodelist = mwd_dup_array(src->nodelist, src->lnodelist);
    dst->zoneno = mwd_dup_array(src->zoneno, src->nzones);
    dst->gzoneno = mwd_dup_array(src->gzoneno, src->nzones);
    return 0;
}

// As with ZL_Copy, dst should hold no arrays of its own yet. nodeno runs parallel to nodelist and
// so has lnodelist entries, not one per face.
int FL_Copy(DBfacelist *dst, const DBfacelist *src)
{
    if (!dst || !src)
        return copy_failed("FL_Copy");
    dst->ndims = src->ndims;
    dst->nfaces = src->nfaces;
    dst->origin = src->origin;
    dst->lnodelist = src->lnodelist;
    dst->nshapes = src->nshapes;
    dst->ntypes = src->ntypes;
    dst->nodelist = mwd_dup_array(src->nodelist, src->lnodelist);
    dst->nodeno = mwd_dup_array(src->nodeno, src->lnodelist);
    dst->shapecnt = mwd_dup_array(src->shapecnt, src->nshapes);
    dst->shapesize = mwd_dup_array(src->shapesize, src->nshapes);
    dst->typelist = mwd_dup_array(src->typelist, src->ntypes);
    // One type per face.
    dst->types = mwd_dup_array(src->types, src->nfaces);
    dst->zoneno = mwd_dup_array(src->zoneno, src->nfaces);
    return 0;
}

int EL_Copy(DBedgelist *dst, const DBedgelist *src)
{
    if (!dst || !src)
        return copy_failed("EL_Copy");
    dst->ndims = src->ndims;
    dst->nedges = src->nedges;
    dst->origin = src->origin;
    dst->edge_beg = mwd_dup_array(src->edge_beg, src->nedges);
    dst->edge_end = mwd_dup_array(src->edge_end, src->nedges);
    return 0;
}

// A deep copy: names, coordinates and lists are duplicated, so either mesh can change without the
// other. dst should be newly allocated, because its old pointers are overwritten. A null argument
// gives -1 without a message.
int UM_Copy(DBucdmesh *dst, const DBucdmesh *src)
{
    if (!dst || !src)
        return -1;
    dst->id = src->id;
    dst->block_no = src->block_no;
    dst->group_no = src->group_no;
    dst->cycle = src->cycle;
    dst->coord_sys = src->coord_sys;
    dst->datatype = src->datatype;
    dst->time = src->time;
    dst->dtime = src->dtime;
    dst->ndims = src->ndims;
    dst->nnodes = src->nnodes;
    dst->origin = src->origin;
    for (int d = 0; d < 3; d++) {
        dst->min_extents[d] = src->min_extents[d];
        dst->max_extents[d] = src->max_extents[d];
    }
    dst->name = mwd_strdup(src->name);
    for (int d = 0; d < 3; d++) {
        dst->units[d] = mwd_strdup(src->units[d]);
        dst->labels[d] = mwd_strdup(src->labels[d]);
        dst->coords[d] = mwd_dup_array(static_cast<const float *>(src->coords[d]), src->nnodes);
    }
    if (src->faces) {
        dst->faces = mwd_checked(DBAllocFacelist());
        if (FL_Copy(dst->faces, src->faces) != 0)
            return -1;
    }
    if (src->zones) {
        dst->zones = mwd_checked(DBAllocZonelist());
        if (ZL_Copy(dst->zones, src->zones) != 0)
            return -1;
    }
    if (src->edges) {
        dst->edges = mwd_checked(DBAllocEdgelist());
        if (EL_Copy(dst->edges, src->edges) != 0)
            return -1;
    }
    dst->node_data = mwd_dup_array(src->node_data, src->nnodes);
    dst->gnodeno = mwd_dup_array(src->gnodeno, src->nnodes);
    return 0;
}

void UV_CopyHeader(DBucdvar *dst, const DBucdvar *src)
{
    if (!dst || !src)
        return;
    mwd_copy_var_fields(dst, src);
    dst->centering = src->centering;
    dst->mixlen = src->mixlen;
    dst->use_specmf = src->use_specmf;
}

// A null argument is treated as nothing to copy and still returns 0, unlike UM_Copy.
int UV_Copy(DBucdvar *dst, const DBucdvar *src)
{
    if (!dst || !src)
        return 0;
    UV_CopyHeader(dst, src);
    mwd_copy_var_data(dst, src);
    return 0;
}

// ---------------------------------------------------------------------------
// Extents, comparison, displacement, coordinate and constant variables

bool UM_HasGhostZones(const DBzonelist *zl)
{
    // The real range is inclusive at both ends. With 10 zones, 0 to 9 means no ghosts, while 0 to
    // 8 makes zone 9 a ghost.
    return zl && zl->nzones > 0 && (zl->min_index > 0 || zl->max_index < zl->nzones - 1);
}

// Flags the nodes that touch at least one real zone. An empty result means that no filtering
// applies, not that no node is real, so callers must test empty() before indexing.
std::vector<char> UM_RealNodes(const DBucdmesh *mesh)
{
    std::vector<char> real;
    const DBzonelist *zl = mesh ? mesh->zones : nullptr;
    if (!UM_HasGhostZones(zl) || !zl->nodelist || mesh->nnodes <= 0)
        return real;
    real.assign(static_cast<std::size_t>(mesh->nnodes), 0);
    for_each_zone(ZoneWalk(zl), [&](long zone, const int *nodes, int size) {
        if (zone < zl->min_index || zone > zl->max_index)
            return;
        // Flags are only ever set, never cleared, so a node shared by a ghost zone and a real one
        // counts as real whichever is visited first.
        for (int c = 0; c < size; c++)
            if (nodes[c] >= 0 && nodes[c] < mesh->nnodes)
                real[static_cast<std::size_t>(nodes[c])] = 1;
    });
    return real;
}

// Ghost-only nodes are left out of the extents when the zone list has ghosts. An axis without
// coordinates keeps its old extents.
void UM_CalcExtents(DBucdmesh *mesh)
{
    if (!mesh || mesh->nnodes <= 0)
        return;
    const std::vector<char> real = UM_RealNodes(mesh);
    for (int d = 0; d < mesh->ndims && d < 3; d++) {
        const float *c = static_cast<const float *>(mesh->coords[d]);
        if (!c)
            continue;
        if (real.empty()) {
            auto mm = std::minmax_element(c, c + mesh->nnodes);
            mesh->min_extents[d] = *mm.first;
            mesh->max_extents[d] = *mm.second;
            continue;
        }
        // The first real node overwrites whatever extents were stored, so stale values cannot
        // survive. With old extents 0 to 1 and real coordinates 5 then 3, the result is 3 to 5. If
        // no node is real, the old extents remain.
        bool seen = false;
        for (int n = 0; n < mesh->nnodes; n++) {
            if (!real[static_cast<std::size_t>(n)])
                continue;
            if (!seen || c[n] < mesh->min_extents[d])
                mesh->min_extents[d] = c[n];
            if (!seen || c[n] > mesh->max_extents[d])
                mesh->max_extents[d] = c[n];
            seen = true;
        }
    }
}

// A much looser test than DBEquivUcdMesh: it looks at dimensions and node count alone and prints
// nothing. Two null meshes are the same.
int UM_Compare(const DBucdmesh *a, const DBucdmesh *b)
{
    if (!a || !b)
        return a == b ? 0 : 1;
    return a->ndims == b->ndims && a->nnodes == b->nnodes ? 0 : 1;
}

// Moves the mesh nodes by the first variable of disp, which must be nodal because its values are
// applied node by node. Returns 1 on failure, 0 on success.
int UMD_DispCoord(UMD *umd, const UMD *disp)
{
    if (!umd || !umd->mesh || !disp || disp->nvars < 1 || !disp->vars || !disp->vars[0])
        return 1;
    const DBucdvar *v = disp->vars[0];
    if (v->centering != DB_NODECENT) {
        ErrorMsg("(DISPCOORD) The second argument does not have node centered data.");
        return 1;
    }
    // The clamp to 0..3 keeps the axis count within the three coordinate pointers.
    DBucdmesh *m = umd->mesh;
    if (!mwd_displace(m->coords, std::max(std::min(m->ndims, 3), 0), m->nnodes, v->vals, v->nvals,
                      v->nels))
        return 1;
    // The stored extents describe the old positions until they are recomputed here.
    UM_CalcExtents(m);
    return 0;
}

// Replaces the variables of umd by one holding coordinate n, counted from 0. The values are
// copied, so later changes to the mesh coordinates do not reach the variable.
int UMD_CoordVar(UMD *umd, int n)
{
    if (!umd || !umd->mesh || n < 0 || n >= umd->mesh->ndims || n > 2)
        return 1;
    const DBucdmesh *m = umd->mesh;
    DBucdvar *v = mwd_coord_var(mwd_checked(DBAllocUcdvar()), m, n, m->nnodes);
    v->ndims = m->ndims;
    v->centering = DB_NODECENT;
    if (m->coords[n] && m->nnodes > 0)
        std::memcpy(v->vals[0], m->coords[n], sizeof(float) * m->nnodes);
    mwd_set_single_var(umd, v, mwd_free_ucdvar);
    return 0;
}

// A negative count is taken as 0, and a count above the mesh dimensions is refused with a message.
int UM_CreateConst(UMD *umd, int zonal, const float *values, int count)
{
    if (!umd || !umd->mesh)
        return 1;
    const DBucdmesh *m = umd->mesh;
    if (count > m->ndims) {
        ErrorMsg("(UM_CreateConst) The number of constant dimensions is greater than the "
                 "dimensions of the mesh.");
        return 1;
    }
    if (count < 0)
        count = 0;
    // A zonal constant on a mesh without a zone list gets no elements; the face list is not used
    // in its place.
    int nels = zonal ? (m->zones ? m->zones->nzones : 0) : m->nnodes;
    DBucdvar *v = mwd_const_var(mwd_checked(DBAllocUcdvar()), m, values, count, nels);
    v->ndims = m->ndims;
    v->centering = zonal ? DB_ZONECENT : DB_NODECENT;
    v->mixlen = 0;
    v->mixvals = nullptr;
    v->use_specmf = 1000;
    mwd_set_single_var(umd, v, mwd_free_ucdvar);
    return 0;
}

// Turns 1-based numbering into 0-based in place. Setting origin to 0 afterwards makes a second
// call harmless, where a repeated subtraction would shift every number again.
void UM_ZeroOrigin(DBucdmesh *mesh)
{
    if (!mesh)
        return;
    if (DBfacelist *fl = mesh->faces) {
        if (fl->origin == 1) {
            if (fl->nodelist)
                for (int i = 0; i < fl->lnodelist; i++)
                    fl->nodelist[i] -= 1;
            if (fl->zoneno)
                for (int i = 0; i < fl->nfaces; i++)
                    fl->zoneno[i] -= 1;
            fl->origin = 0;
        }
    }
    if (DBzonelist *zl = mesh->zones) {
        if (zl->origin == 1 && zl->nodelist) {
            // Node numbers only: a polyhedron's face and node counts stay.
            long end = 0;
            // The walk supplies the group boundaries, and end remembers where the last group
            // stopped so that the rest of the list can be handled after it.
            ZoneWalk walk(zl);
            for (ZoneGroup g; walk.next(&g); end = g.start + g.length) {
                long p = g.start;
                for (int z = 0; g.polyhedral && z < g.count; z++) {
                    // A polyhedron is stored as its face count, then for each face a node count
                    // and that many node numbers. A tetrahedron starting 4, 3, 1, 2, 3 becomes 4,
                    // 3, 0, 1, 2: the 4 and the 3 must survive, since they steer this very loop.
                    const int nfaces = zl->nodelist[p++];
                    for (int f = 0; f < nfaces; f++) {
                        const int k = zl->nodelist[p++];
                        for (int c = 0; c < k; c++)
                            zl->nodelist[p++] -= 1;
                    }
                }
                // In an ordinary group p still equals g.start, because the polyhedral loop did not
                // run, so every entry is shifted.
                for (long i = p; !g.polyhedral && i < g.start + g.length; i++)
                    zl->nodelist[i] -= 1;
            }
            // Entries behind the last group are shifted as plain node numbers. With 10 entries and
            // groups covering 8, these are entries 8 and 9; with no groups at all, it is the whole
            // list.
            for (long i = end; i < zl->lnodelist; i++)
                zl->nodelist[i] -= 1;
            zl->origin = 0;
        }
    }
}

// The segment operator: a seed zone and the layers of zones around it
// (layer L + 1: the zones not yet taken that share a node with layer L).
// Quad blocks are cut to an index box around the seed; a ucd block is
// replaced by a ucd block of exactly the region.
//
// The ucd region lives with the window's current frame, so that asking for
// one layer more or fewer on the same seed adds or removes only the
// outermost layer.  Its state (node-to-zone connectivity, marks, maps and
// the zones of each layer in the order they were added) is kept here, one
// record per frame cache; the cache's layer object points at it, and a
// reset cache (whose layer object is then none) rebuilds it.  Removing a
// layer truncates the maps, and growing again re-expands each layer in its
// original order, so a region reached by growing and shrinking equals one
// built directly.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/meshops.h"
#include "engine/operators/op_util.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/windows/segcache.h"
#include "engine/windows/dbstate.h"
#include "engine/data/mwd_ucd.h"

namespace {

constexpr int kShapes = 4;   // tetrahedron, pyramid, prism, hexahedron
const int kShapeSize[kShapes] = {4, 5, 6, 8};
const int kShapeType[kShapes] = {DB_ZONETYPE_TET, DB_ZONETYPE_PYRAMID, DB_ZONETYPE_PRISM, DB_ZONETYPE_HEX};

// The record keeps two things apart: connectivity, which depends only on the block, and the grown
// region, which depends on the seed and layers. While a region exists, mark and node_map are
// inverses: node_map[mark[n]] == n for every node n in it.
struct Region {
    std::string file;
    // Block number the connectivity was built for. -1 is a real value here (no block given), so
    // "not built yet" needs another one, -2; seed_block does the same.
    int block = -2;
    int nnodes = 0, nzones = 0, lnodelist = 0;
    std::vector<int> conn_start, conn_zones;   // per node, zones in decreasing order
    std::vector<long> zone_offset;             // per zone, first node-list entry
    std::vector<int> zone_size;
    int seed = -1, seed_block = -2, layers = -1;
    std::vector<std::vector<int>> layer_zones;   // per layer, in the order added
    std::vector<int> layer_node_start;           // region nodes before each layer
    // mark: source node to region node, -1 outside the region. node_layer: the layer whose zones
    // had this node expanded, -1 while its neighbours have not been gathered.
    std::vector<int> mark, node_layer;
    // Per zone, 1 once the zone belongs to some layer; this is what stops a zone from being added
    // twice through different nodes.
    std::vector<char> taken;
    std::vector<int> node_map;                   // region node -> source node
    bool bad = false;                            // a zone named a node outside the mesh
};

// One region per window; a frame's cache names it as its layer object.
std::map<int, std::unique_ptr<Region>> regions;

// Returns the window's record only while the frame cache still points at that same object. After a
// cache reset the pointers differ, so the caller gets nullptr and builds a new record.
Region *region_of(int slot)
{
    auto it = regions.find(slot);
    if (it == regions.end() || it->second.get() != GetSegmentLayerObject(slot))
        return nullptr;
    return it->second.get();
}

// Builds the node-to-zone table in two passes over the zone list: the first counts the zones of
// each node and checks every node number, the second fills the slots. Returns false if a solid
// names a node outside the mesh or the walk itself failed.
bool build_connectivity(Region &r, const DBucdmesh *m)
{
    const DBzonelist *zl = m->zones;
    r.nnodes = m->nnodes;
    r.nzones = zl->nzones;
    r.lnodelist = zl->lnodelist;
    // Zones that no group covers keep size 0, so every later loop over their nodes does nothing
    // and the offset of -1 is not used.
    r.zone_offset.assign(r.nzones, -1);
    r.zone_size.assign(r.nzones, 0);
    std::vector<int> count(r.nnodes + 1, 0);
    // Only solids of 4, 5, 6 and 8 nodes join regions; a polyhedron keeps
    // no nodes.
    std::vector<ZoneGroup> solids;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.polyhedral ? 0 : g.size;
        // A group is judged phony by its first zone. Its zones still get an offset and a size, but
        // they are not entered in conn_zones, so growth cannot reach them.
        const bool phony = g.first_zone < zl->min_index || g.first_zone > zl->max_index;
        for (int z = 0; z < g.count && g.first_zone + z < r.nzones; z++) {
            const long at = g.polyhedral ? g.start : g.start + static_cast<long>(z) * size;
            const long zone = g.first_zone + z;
            r.zone_offset[zone] = at;
            r.zone_size[zone] = size;
            if (phony || (size != 4 && size != 5 && size != 6 && size != 8))
                continue;
            for (int v = 0; v < size; v++) {
                int n = zl->nodelist[at + v];
                if (n < 0 || n >= r.nnodes)
                    return false;
                count[n]++;
            }
        }
        if (!phony && (size == 4 || size == 5 || size == 6 || size == 8))
            solids.push_back(g);
    }
    if (walk.bad())
        return false;
    // Running sums of the counts: nodes with 2, 0 and 3 zones get starts 0, 2, 2, 5, so the zones
    // of node n lie in conn_start[n] up to, not including, conn_start[n + 1].
    r.conn_start.assign(r.nnodes + 1, 0);
    for (int n = 0; n < r.nnodes; n++)
        r.conn_start[n + 1] = r.conn_start[n] + count[n];
    r.conn_zones.assign(r.conn_start[r.nnodes], 0);
    // Filled from each list's end while zones rise: decreasing order.
    std::vector<int> fill(r.conn_start.begin() + 1, r.conn_start.end());
    // With start 4 and three zones, a node's fill begins at 7 and the zones go into slots 6, 5 and
    // 4. The node numbers need no test here, as the first pass has checked the same entries.
    for (const ZoneGroup &g : solids)
        for (int z = 0; z < g.count && g.first_zone + z < r.nzones; z++) {
            const int *nd = g.zone_nodes(zl->nodelist, z);
            for (int v = 0; v < g.size; v++)
                r.conn_zones[--fill[nd[v]]] = static_cast<int>(g.first_zone) + z;
        }
    return true;
}

// Forgets the region but keeps the connectivity. layers == -1 tells ucd_segment that there is not
// even a seed layer, so it must start from the seed.
void reset_marks(Region &r)
{
    r.mark.assign(r.nnodes, -1);
    r.node_layer.assign(r.nnodes, -1);
    r.taken.assign(r.nzones, 0);
    r.node_map.clear();
    r.layer_zones.clear();
    r.layer_node_start.clear();
    r.layers = -1;
}

// The block is fetched anew for each evaluation while the connectivity is
// kept: every node number read from the zone list is checked again.
bool node_ok(Region &r, int n)
{
    if (n >= 0 && n < r.nnodes)
        return true;
    // Growth goes on without the node; the flag is looked at once, at the end of the growing in
    // ucd_segment, which then drops the whole record.
    r.bad = true;
    return false;
}

// Adds one zone to a layer and numbers its new nodes in the order they are first met. A seed
// hexahedron thus gets region nodes 0 to 7, and a neighbour sharing a face adds 8 to 11.
void add_zone(Region &r, const DBzonelist *zl, int z, int layer)
{
    for (int v = 0; v < r.zone_size[z]; v++) {
        int n = zl->nodelist[r.zone_offset[z] + v];
        if (!node_ok(r, n))
            continue;
        if (r.mark[n] == -1) {
            r.mark[n] = static_cast<int>(r.node_map.size());
            r.node_map.push_back(n);
        }
    }
    r.taken[z] = 1;
    r.layer_zones[layer].push_back(z);
}

// Expands the zones of layer - 1: each of their nodes not expanded before brings in all its zones
// that are not yet taken. The layer must be r.layers + 1 and at least 1. An empty previous layer
// gives an empty new one.
void add_layer(Region &r, const DBzonelist *zl, int layer)
{
    // Noted before any zone is added, because remove_layer cuts node_map back to exactly this
    // length.
    r.layer_node_start.push_back(static_cast<int>(r.node_map.size()));
    r.layer_zones.emplace_back();
    for (std::size_t q = 0; q < r.layer_zones[layer - 1].size(); q++) {
        int z = r.layer_zones[layer - 1][q];
        for (int v = 0; v < r.zone_size[z]; v++) {
            int n = zl->nodelist[r.zone_offset[z] + v];
            // An expanded node has all its zones taken already, so nodes shared with an inner
            // layer, or seen earlier in this one, are skipped without looking through their zones
            // again.
            if (!node_ok(r, n) || r.node_layer[n] != -1)
                continue;
            for (int c = r.conn_start[n]; c < r.conn_start[n + 1]; c++)
                if (!r.taken[r.conn_zones[c]])
                    add_zone(r, zl, r.conn_zones[c], layer);
            // Records which expansion used the node, so that remove_layer can undo this layer's
            // expansions and leave the earlier ones.
            r.node_layer[n] = layer - 1;
        }
    }
    r.layers = layer;
}

// Undoes the last add_layer. The layer removed must be at least 1, since the loop at the end reads
// the layer before it; the seed layer is replaced by reset_marks instead.
void remove_layer(Region &r, const DBzonelist *zl)
{
    int layer = r.layers;
    for (int z : r.layer_zones[layer])
        r.taken[z] = 0;
    int start = r.layer_node_start[layer];
    // The marks must be cleared before the resize, because the tail of node_map is the list of
    // nodes this layer brought in.
    for (std::size_t k = start; k < r.node_map.size(); k++)
        r.mark[r.node_map[k]] = -1;
    r.node_map.resize(start);
    r.layer_zones.pop_back();
    r.layer_node_start.pop_back();
    // The nodes expanded to make this layer belong to zones of the previous one. Left marked as
    // expanded, they would be skipped by the next add_layer, and the layer would come back without
    // its zones.
    for (int z : r.layer_zones[layer - 1])
        for (int v = 0; v < r.zone_size[z]; v++) {
            int n = zl->nodelist[r.zone_offset[z] + v];
            // Removing layer 3 clears the nodes of layer 2 whose value is 2; nodes shared with
            // layer 1 that were expanded earlier hold 1 and keep it.
            if (node_ok(r, n) && r.node_layer[n] == layer - 1)
                r.node_layer[n] = -1;
        }
    r.layers = layer - 1;
}

int shape_index(int size)
{
    for (int t = 0; t < kShapes; t++)
        if (kShapeSize[t] == size)
            return t;
    return -1;
}

// The region as a new ucd mesh; zone_map receives the source zone of
// each region zone.
DBucdmesh *region_mesh(const Region &r, const DBucdmesh *src, std::vector<int> &zone_map, float *extents)
{
    const DBzonelist *szl = src->zones;
    // The mesh stays with its owner until the release at the end, so an exception from an
    // allocation on the way frees what has been filled in.
    auto mesh = owned_record(DBAllocUcdmesh(), DBFreeUcdmesh);
    DBucdmesh *m = mesh.get();
    m->id = src->id;
    m->block_no = src->block_no;
    m->name = mwd_strdup(src->name);
    m->cycle = src->cycle;
    m->coord_sys = src->coord_sys;
    for (int c = 0; c < 3; c++) {
        m->units[c] = mwd_strdup(src->units[c]);
        m->labels[c] = mwd_strdup(src->labels[c]);
        // These are still the extents of the source block; those of the region go back to the
        // caller through extents.
        m->min_extents[c] = src->min_extents[c];
        m->max_extents[c] = src->max_extents[c];
    }
    m->datatype = DB_FLOAT;
    m->time = src->time;
    m->dtime = src->dtime;
    m->ndims = src->ndims;
    m->origin = src->origin;
    int nn = static_cast<int>(r.node_map.size());
    m->nnodes = nn;
    for (int c = 0; c < 3; c++) {
        float *x = mwd_new_array<float>(nn > 0 ? nn : 1);
        m->coords[c] = x;
        const float *sx = static_cast<const float *>(src->coords[c]);
        // The start values are reversed so that the first node sets both. The result is stored as
        // low and high per axis: x in 0 and 1, y in 2 and 3, z in 4 and 5. A region without nodes
        // leaves the range reversed.
        float lo = 3.4e38f, hi = -3.4e38f;
        for (int k = 0; k < nn; k++) {
            x[k] = sx ? sx[r.node_map[k]] : 0.0f;
            lo = x[k] < lo ? x[k] : lo;
            hi = x[k] > hi ? x[k] : hi;
        }
        extents[2 * c] = lo;
        extents[2 * c + 1] = hi;
    }
    std::vector<int> cnt, size, type, nodes;
    zone_map.clear();
    // Each layer writes one group per shape, even an empty one, so group layer * 4 + t holds shape
    // t of that layer: the hexahedra of layer 1 are group 7. Zones are therefore stored layer by
    // layer, and sorted by shape within a layer.
    for (const std::vector<int> &layer : r.layer_zones)
        for (int t = 0; t < kShapes; t++) {
            int n = 0;
            for (int z : layer) {
                // A zone of any other size, such as a polyhedral seed with size 0, matches no
                // shape and is left out of both the mesh and zone_map.
                if (shape_index(r.zone_size[z]) != t)
                    continue;
                for (int v = 0; v < r.zone_size[z]; v++) {
                    // This n is a source node and hides the outer n, which counts the zones of the
                    // group.
                    int n = szl->nodelist[r.zone_offset[z] + v];
                    nodes.push_back(n >= 0 && n < r.nnodes ? r.mark[n] : 0);
                }
                zone_map.push_back(z);
                n++;
            }
            cnt.push_back(n);
            size.push_back(kShapeSize[t]);
            type.push_back(kShapeType[t]);
        }
    DBzonelist *zl = owned_record(DBAllocZonelist(), DBFreeZonelist).release();
    // Attached at once, so that the mesh owns the zone list while its arrays are still being
    // allocated.
    m->zones = zl;
    zl->ndims = szl->ndims;
    zl->nzones = static_cast<int>(zone_map.size());
    zl->nshapes = static_cast<int>(cnt.size());
    zl->shapecnt = dup_array(cnt);
    zl->shapesize = dup_array(size);
    zl->shapetype = dup_array(type);
    zl->nodelist = dup_array(nodes);
    zl->lnodelist = static_cast<int>(nodes.size());
    zl->origin = 0;
    zl->min_index = 0;
    // Every region zone counts as a real one, since phony zones cannot enter a region.
    zl->max_index = zl->nzones - 1;
    // Source zone indices counted from 0, without the mesh origin that user zone numbers include.
    zl->zoneno = dup_array(zone_map);
    const NoMemoryWatch watch;
    // Computed from the region's own shapes, which must be in place by now, so that the faces laid
    // open by the cut are drawn as outside faces.
    m->faces = DBMakeExternalFacelist(zl->nodelist, nn, 0, zl->shapesize, zl->shapecnt, zl->nshapes, nullptr, 0);
    watch.check();
    // Lets a region node be traced back to its node in the source block.
    m->node_data = dup_array(r.node_map);
    return mesh.release();
}

// Bounded walk of a mixed chain.
template <typename F>
void each_mix(const DBmaterial *mat, int first, F f)
{
    int e = first;
    // mix_next counts from 1 and ends with 0, which becomes -1 here. The step limit stops a chain
    // that loops back on itself, as no proper chain is longer than mixlen.
    for (int steps = 0; e >= 0 && e < mat->mixlen && steps < mat->mixlen; steps++) {
        f(e);
        e = mat->mix_next ? mat->mix_next[e] - 1 : -1;
    }
}

DBmaterial *region_material(const DBmaterial *src, const std::vector<int> &zone_map, int src_zones)
{
    auto owned = owned_record(DBAllocMaterial(), DBFreeMaterial);
    DBmaterial *mat = owned.get();
    mat->id = src->id;
    mat->name = mwd_strdup(src->name);
    mat->ndims = 1;
    mat->nmat = src->nmat;
    mat->matnos = mwd_dup_array(src->matnos, src->nmat);
    mat->datatype = src->datatype;
    mat->dims[0] = static_cast<int>(zone_map.size());
    mat->dims[1] = mat->dims[2] = 1;
    mat->stride[0] = 1;
    std::vector<int> list, next, mixmat;
    std::vector<double> vf;
    // A negative matlist value -k names mix entry k - 1. The chains are copied into new, tightly
    // packed arrays, as the old entry numbers mean nothing in the region.
    for (int z : zone_map) {
        int m = z < src_zones && src->matlist ? src->matlist[z] : 0;
        if (m >= 0) {
            list.push_back(m);
            continue;
        }
        // Points at the entry about to be written: with 5 mix entries so far the zone gets -6,
        // that is entry 5.
        list.push_back(-static_cast<int>(next.size()) - 1);
        std::size_t first = next.size();
        each_mix(src, -m - 1, [&](int e) {
            mixmat.push_back(src->mix_mat ? src->mix_mat[e] : 0);
            vf.push_back(!src->mix_vf ? 0.0
                         : src->datatype == DB_DOUBLE ? static_cast<const double *>(src->mix_vf)[e]
                                                      : static_cast<const float *>(src->mix_vf)[e]);
            // Entry i links to entry i + 1, whose number counted from 1 is i + 2. A chain of three
            // from an empty list gives 2, 3, 4, and the last is then overwritten with 0 to end it.
            next.push_back(static_cast<int>(next.size()) + 2);
        });
        if (next.size() > first)
            next.back() = 0;
        else
            list.back() = 0;   // an empty chain: no material
    }
    mat->matlist = dup_array(list);
    mat->mixlen = static_cast<int>(next.size());
    if (!next.empty()) {
        mat->mix_next = dup_array(next);
        mat->mix_mat = dup_array(mixmat);
        if (src->datatype == DB_DOUBLE) {
            mat->mix_vf = dup_array(vf);
        } else {
            // Fractions were collected as doubles whatever the source type, and go back to the
            // type named in mat->datatype.
            std::vector<float> f(vf.begin(), vf.end());
            mat->mix_vf = dup_array(f);
        }
        mat->mix_zone = nullptr;
    }
    return owned.release();
}

// Species follow the region's material; counts come through matnos.
DBmatspecies *region_species(const DBmatspecies *src, const DBmaterial *smat, const DBmaterial *rmat,
                             const std::vector<int> &zone_map, int src_zones)
{
    auto owned = owned_record(DBAllocMatspecies(), DBFreeMatspecies);
    DBmatspecies *sp = owned.get();
    sp->id = src->id;
    sp->name = mwd_strdup(src->name);
    sp->matname = mwd_strdup(src->matname);
    sp->nmat = src->nmat;
    sp->nmatspec = mwd_dup_array(src->nmatspec, src->nmat);
    sp->ndims = 1;
    sp->major_order = src->major_order;
    sp->datatype = src->datatype;
    sp->dims[0] = static_cast<int>(zone_map.size());
    sp->dims[1] = sp->dims[2] = 1;
    sp->stride[0] = 1;
    // Number of species of a material: its position in matnos is also its position in nmatspec.
    // With matnos {1, 4} and nmatspec {3, 0}, material 1 has 3. An unlisted material has 0, which
    // makes copy return "none".
    auto count_of = [&](int m) {
        for (int j = 0; j < smat->nmat && j < src->nmat && smat->matnos && src->nmatspec; j++)
            if (smat->matnos[j] == m)
                return src->nmatspec[j];
        return 0;
    };
    std::vector<double> mf;
    // Appends the n mass fractions starting at s and returns where they went, both counted from 1;
    // 0 means none. With 7 values stored, copy(5, 3) reads source entries 4 to 6 and returns 8. A
    // run reaching past the source table is not copied at all.
    auto copy = [&](int s, int n) {
        if (s < 1 || n <= 0 || s - 1 + n > src->nspecies_mf || !src->species_mf)
            return 0;
        int at = static_cast<int>(mf.size()) + 1;
        for (int k = 0; k < n; k++)
            mf.push_back(src->datatype == DB_DOUBLE ? static_cast<const double *>(src->species_mf)[s - 1 + k]
                                                     : static_cast<const float *>(src->species_mf)[s - 1 + k]);
        return at;
    };
    std::vector<int> list, mixlist;
    for (std::size_t k = 0; k < zone_map.size(); k++) {
        int z = zone_map[k];
        // The sign of the source material decides how the zone is read: positive uses speclist
        // directly, negative goes through the mix chain, and 0 has no species.
        int m = z < src_zones && smat->matlist ? smat->matlist[z] : 0;
        if (m > 0) {
            list.push_back(src->speclist && z < src_zones ? copy(src->speclist[z], count_of(m)) : 0);
        } else if (m < 0) {
            list.push_back(-static_cast<int>(mixlist.size()) - 1);
            // Zones and chains are walked in the same order as in region_material, so entry k of
            // mix_speclist belongs to entry k of the region's mix_mat.
            each_mix(smat, -m - 1, [&](int e) {
                int s = src->mix_speclist && e < src->mixlen ? src->mix_speclist[e] : 0;
                mixlist.push_back(copy(s, count_of(smat->mix_mat ? smat->mix_mat[e] : 0)));
            });
        } else {
            list.push_back(0);
        }
    }
    (void)rmat;
    sp->speclist = dup_array(list);
    sp->mixlen = static_cast<int>(mixlist.size());
    sp->mix_speclist = mixlist.empty() ? nullptr : dup_array(mixlist);
    sp->nspecies_mf = static_cast<int>(mf.size());
    if (src->datatype == DB_DOUBLE) {
        sp->species_mf = dup_array(mf);
    } else {
        std::vector<float> f(mf.begin(), mf.end());
        sp->species_mf = dup_array(f);
    }
    return owned.release();
}

// Returns the position of the requested block among the meshes, or -1 after a message. Without a
// block number the answer is 0 even when there are no meshes, so the caller has to test the mesh
// counts itself.
int find_block(const MWD *mwd, int requested)
{
    if (requested == -1)
        return 0;
    // The lowest and highest block numbers serve only the message: with blocks 3, 1 and 7 a
    // request for 5 reports 1 to 7. Meshes numbered -1 have no block and are not counted.
    int lo = -1, hi = -1, found = -1;
    auto track = [&](int b) {
        if (b == -1)
            return;
        lo = lo == -1 || b < lo ? b : lo;
        hi = hi == -1 || b > hi ? b : hi;
    };
    for (int n = 0; n < mwd->nqmesh; n++) {
        int b = mwd->qmd[n]->mesh->block_no;
        track(b);
        if (b == requested && found < 0)
            found = n;
    }
    for (int n = 0; n < mwd->numesh; n++) {
        int b = mwd->umd[n]->mesh->block_no;
        track(b);
        // A matching ucd mesh is returned at once, ahead of a quad mesh with the same number, of
        // which only the first was remembered.
        if (b == requested)
            return n;
    }
    if (found >= 0)
        return found;
    if (lo == -1 && hi == -1)
        ErrorMsgf("You specified block %d, but this problem doesn't have blocks. Reissue the command without "
                  "specifying a block.", requested);
    else
        ErrorMsgf("You specified block %d, but that block doesn't exist.  Perhaps you have block selection on.\n"
                  " Valid blocks range from %d to %d", requested, lo, hi);
    return -1;
}

int quad_segment(int w, MWD *mwd, const int *s, int block, int index, int layers, bool by_zone)
{
    // The data range is put back after IndexSelect and marked as set, so that the cut block keeps
    // the range it had before.
    float dmin = mwd->data_min, dmax = mwd->data_max;
    int group = mwd->ngroups > 1 ? GetSegmentGroup(w) : -1;
    // Defaults for a grouped problem: a zone without a block, or indices without a group, refer to
    // the first block and group.
    if (mwd->ngroups > 1 && ((by_zone && block == -1) || (!by_zone && group == -1))) {
        block = mwd->blockorigin;
        group = mwd->grouporigin;
    }
    if (mwd->nblocks > 1) {
        if (by_zone && block == -1)
            block = mwd->blockorigin;
        else if (!by_zone && mwd->ngroups <= 1) {
            ErrorMsg("You can't give logical indices when your data file contains multiple blocks "
                     "but no groups.  You must specify by zone and block.");
            return -1;
        }
    }
    const DBquadmesh *m = mwd->qmd[index]->mesh;
    // Indices given for a problem with several blocks or groups are not tied to this block's size,
    // so their box goes to IndexSelect unclamped and unshifted.
    bool clamp = by_zone || (mwd->nblocks <= 1 && mwd->ngroups <= 1);
    int sel[9];
    for (int d = 0; d < 3; d++) {
        // A box wider than any index reaches no zone more: the ends stay
        // ints, and the selection's end + 1 one too.
        const long wide_lo = static_cast<long>(s[d]) - layers, wide_hi = static_cast<long>(s[d]) + layers;
        int lo = static_cast<int>(std::max(wide_lo, static_cast<long>(INT_MIN)));
        int hi = static_cast<int>(std::min(wide_hi, static_cast<long>(INT_MAX) - 1));
        // With 11 nodes along an axis the last zone is 9: seed 4 and 2 layers give 2 to 6, seed 9
        // gives 7 to 9. An axis the mesh doesn't have counts as one zone, 0.
        if (clamp) {
            // s is a 0-based zone index of the block; the box stays inside it.
            int top = (d < m->ndims ? m->dims[d] : 2) - 2;
            lo = lo < 0 ? 0 : lo > top ? top : lo;
            hi = hi < 0 ? 0 : hi > top ? top : hi;
            int shift = block >= 0 ? m->origin : m->base_index[d];
            lo += shift;
            hi += shift;
        }
        sel[d] = lo;
        sel[3 + d] = hi;
        sel[6 + d] = 1;
    }
    int result = IndexSelect(mwd, 1, sel, block, group);
    mwd->range_set = 1;
    mwd->data_min = dmin;
    mwd->data_max = dmax;
    return result;
}

// Ensures the region record of the window's frame holds the connectivity
// of the source block for the window's file; none after a message.
Region *connectivity(int w, const UMD *src, int block)
{
    DBfile *db = GetWindowDB(w);
    const char *path = GetWindowDBPath(w);
    if (!db) {
        ErrorMsg("Korvex can't find the file name, so it can't perform the segment.  Contact a Korvex developer.");
        return nullptr;
    }
    std::string file = path ? path : "";
    Region *r = region_of(w);
    // Must be worked out before SetSegmentCacheFile below, which overwrites the name compared
    // here.
    bool changed = !r || !GetSegmentCacheFile(w) || file != GetSegmentCacheFile(w);
    if (changed)
        SetSegmentCacheFile(w, file.c_str());
    // Each evaluation fetches the block anew: the file and the block name
    // the connectivity; the sizes guard against a block that changed.
    if (r && !changed && r->block == block && r->nnodes == src->mesh->nnodes &&
        r->nzones == src->mesh->zones->nzones && r->lnodelist == src->mesh->zones->lnodelist) {
        SetSegmentCachedBlock(w, block);
        return r;
    }
    // From here the old record is no longer named by the cache, so if the build fails the next
    // call cannot pick it up; on success the assignment to the map frees it.
    ResetSegmentCache(w);
    auto fresh = std::make_unique<Region>();
    fresh->file = file;
    fresh->block = block;
    if (!build_connectivity(*fresh, src->mesh)) {
        ErrorMsg("(Segment) -- The zone list names a node or zone outside the mesh.");
        return nullptr;
    }
    reset_marks(*fresh);
    // Taken before the move. The map owns the record, and the pointer holds until the window's
    // entry is replaced or erased.
    Region *made = fresh.get();
    regions[w] = std::move(fresh);
    // Makes the record the cache's layer object, which region_of looks for; -1 says that no layer
    // has been grown yet.
    SetSegmentLayers(w, made, -1);
    SetSegmentCachedBlock(w, block);
    return made;
}

int ucd_segment(int w, MWD *mwd, int seed, int block, int index, int layers)
{
    UMD *src = mwd->umd[index];
    DBucdmesh *sm = src->mesh;
    const DBzonelist *zl = sm ? sm->zones : nullptr;
    if (!zl || zl->nzones <= 0) {
        ErrorMsg("You can only apply the segment operator to 3D unstructured or structured plots.  Plots from "
                 "point meshes are not implemented.");
        return -1;
    }
    // The seed is a user zone number, counted from the mesh's origin.
    int o = sm->origin, z = seed - o;
    if (z < 0 || z >= zl->nzones) {
        ErrorMsgf("Error - Segment zone number %d is invalid.  Valid zones range from %d to %d.  If you're "
                  "plotting a problem with blocks, make sure you have specified the correct block number.",
                  seed, o, zl->nzones + o - 1);
        return -1;
    }
    // Phony zones lie outside min_index to max_index. With 100 zones, limits 10 and 89 and origin
    // 1, the user may name 11 to 90.
    if (z < zl->min_index || z > zl->max_index) {
        ErrorMsgf("Error - Segment zone number %d is invalid since it is a phony zone.  Valid zones range from "
                  "%d to %d.  If you're plotting a problem with blocks, also make sure you have specified the "
                  "correct block number.", seed, zl->min_index + o, zl->max_index + o);
        return -1;
    }
    Region *r = connectivity(w, src, block);
    if (!r)
        return -1;
    // Layer L takes a zone only when every layer before it took one, so it
    // needs L + 1 zones: layers from the block's zone count on are empty,
    // and none of them is made.  The bound is the block's own, so a region
    // grown to it equals one built at once.
    const int last = std::min(layers, std::max(r->nzones - 1, 0));
    auto grow = [&] {
        while (r->layers < last)
            add_layer(*r, zl, r->layers + 1);
    };
    try {
        // Same seed and block: only the difference is worked off. Going from 5 layers to 3, grow
        // does nothing and remove_layer runs twice; going back up, only grow acts.
        if (r->layers >= 0 && r->seed == z && r->seed_block == block) {
            grow();
            while (r->layers > last)
                remove_layer(*r, zl);
        } else {
            reset_marks(*r);
            r->seed = z;
            r->seed_block = block;
            SetSegmentSeedZone(w, seed);
            SetSegmentBlock(w, block);
            SetSegmentCachedZone(w, seed);
            // Layer 0 is set up by hand, because add_layer needs a previous layer to expand. It
            // starts at region node 0 and holds just the seed.
            r->layer_zones.emplace_back();
            r->layer_node_start.push_back(0);
            add_zone(*r, zl, z, 0);
            r->layers = 0;
            grow();
        }
    } catch (const std::bad_alloc &) {
        // A layer left half added is no region: it is built again next
        // time.
        ResetSegmentCache(w);
        regions.erase(w);
        throw;
    }
    if (r->bad) {
        ErrorMsg("(Segment) -- The zone list names a node or zone outside the mesh.");
        ResetSegmentCache(w);   // the region is built again next time
        regions.erase(w);
        return -1;
    }
    // Running totals: layers of 1, 26 and 98 zones store 1, 27 and 125, so each value is the end
    // of its layer and the start of the next.
    int start = 0;
    for (int k = 0; k <= r->layers; k++) {
        start += static_cast<int>(r->layer_zones[k].size());
        SetSegmentLayerStart(w, k, start);
    }
    SetSegmentLayers(w, r, r->layers);
    std::vector<int> zone_map;
    float extents[6];
    // Freed whole when the block runs out of memory on the way.
    std::unique_ptr<UMD, void (*)(UMD *)> region_block(UMD_New(), UMD_Free);
    UMD *out = region_block.get();
    // Has to come first, as it fills zone_map, which the variables, materials and species below
    // all use.
    out->mesh = region_mesh(*r, sm, zone_map, extents);
    SetSegmentExtents(w, extents);
    if (src->nvars > 0) {
        out->vars = mwd_new_array<DBucdvar *>(src->nvars);
        out->nvars = src->nvars;
        for (int v = 0; v < src->nvars; v++) {
            const DBucdvar *sv = src->vars[v];
            DBucdvar *nv = owned_record(DBAllocUcdvar(), DBFreeUcdvar).release();
            out->vars[v] = nv;
            UV_CopyHeader(nv, sv);
            // The strings replace whatever the header copy left, so that the new variable shares
            // none with the source block, which is freed below. Values of mixed zones are not
            // carried over.
            nv->name = mwd_strdup(sv->name);
            nv->units = mwd_strdup(sv->units);
            nv->label = mwd_strdup(sv->label);
            nv->mixvals = nullptr;
            nv->mixlen = 0;
            nv->datatype = DB_FLOAT;
            bool nodal = sv->centering == DB_NODECENT;
            const std::vector<int> &map = nodal ? r->node_map : zone_map;
            nv->nels = static_cast<int>(map.size());
            nv->vals = mwd_new_array<void *>(sv->nvals > 0 ? sv->nvals : 1);
            for (int c = 0; c < sv->nvals; c++) {
                std::vector<float> x(map.size());
                const float *a = static_cast<const float *>(sv->vals[c]);
                // Values past the end of the source variable become 0, so every variable has one
                // value for each region node or zone.
                for (std::size_t k = 0; k < map.size(); k++)
                    x[k] = map[k] < sv->nels ? a[map[k]] : 0.0f;
                nv->vals[c] = dup_array(x);
            }
        }
    }
    if (src->mat) {
        out->mat = region_material(src->mat, zone_map, zl->nzones);
        if (src->matspecies)
            out->matspecies = region_species(src->matspecies, src->mat, out->mat, zone_map, zl->nzones);
    }
    for (int c = 0; c < 6; c++)
        mwd->full_extents[c] = extents[c];
    mwd->full_extents_set = 1;
    // Only now, with everything copied, may the source blocks go: src, sm and zl all point into
    // one of them. The result is a single block, whatever the number before.
    for (int n = 0; n < mwd->numesh; n++)
        UMD_Free(mwd->umd[n]);
    mwd->umd[0] = region_block.release();
    mwd->numesh = 1;
    return 0;
}

}  // namespace

// Settles the seed and its block, checks that the plot can be segmented, and hands over to the
// quad or the ucd version. Failures return -1, and the window's data may have been unshared by
// then.
int MWD_Segment(int w, MWD *mwd, int layers)
{
    if (!mwd)
        return -1;
    // The blocks are cut in place: data kept between plots is copied first.
    MWD_Unshare(mwd);
    // Seed and block are taken from the same source, the stored seed or else the pick, so that a
    // zone is not paired with the block of another.
    int seed = GetSegmentSeedZone(w), block = GetSegmentBlock(w);
    if (seed == -1) {
        seed = GetSegmentPickZone(w);
        block = GetSegmentPickBlock(w);
    }
    if (seed == -1) {
        ErrorMsg("You have indicated that you wish to use the picked zone as the seed zone for your segment.  "
                 "However, you never picked a zone.  To fix the problem, go into pick mode, select your point, "
                 "and then reissue your segment command. ");
        return -1;
    }
    save_var_range(mwd, first_var_components(mwd));
    int index = find_block(mwd, block);
    if (index < 0)
        return -1;
    // Needed although find_block succeeded, since it answers 0 without looking when no block was
    // named.
    if (mwd->nqmesh <= 0 && mwd->numesh <= 0) {
        ErrorMsg("You can only apply the segment operator to 3D unstructured or structured plots.  Plots from "
                 "point meshes are not implemented.");
        return -1;
    }
    if (mwd->nspace != 3) {
        ErrorMsg("You can only apply the segment operator to a 3D plot.");
        return -1;
    }
    int s[3] = {0, 0, 0};
    bool by_zone = GetSegmentUseIndex(w) != 1;
    if (!by_zone) {
        if (mwd->nqmesh <= 0) {
            ErrorMsg("Indices can only be used to specify a seed zone when you're using a structured mesh.");
            return -1;
        }
        GetSegmentSeedIndex(w, &s[0], &s[1], &s[2]);
    } else if (mwd->nqmesh > 0) {
        if (index >= mwd->nqmesh)
            index = 0;
        const DBquadmesh *m = mwd->qmd[index]->mesh;
        int o = m->origin, a = m->dims[0] - 1, b = m->dims[1] - 1, c = m->dims[2] - 1;
        // Last valid user zone, multiplied as long because the product of three sizes can exceed
        // an int.
        long g = static_cast<long>(a) * b * c + o - 1;
        // The tests on a and b guard the divisions below. An axis c of no zones needs none: g is
        // then less than o, so every seed fails one of the first two.
        if (seed > g || seed < o || a < 1 || b < 1) {
            ErrorMsgf("Your specified index, %d, is too large. Zones in the problem range from %d to %ld", seed, o, g);
            return -1;
        }
        // Zones count fastest along the first axis. With 10 x 5 x 3 zones and origin 1, seed 73 is
        // offset 72, giving indices 2, 2 and 1: 2 + 2 * 10 + 1 * 50 = 72.
        s[0] = (seed - o) % a;
        s[1] = ((seed - o) / a) % b;
        s[2] = (seed - o) / (a * b);
    }
    // Both versions rely on this: a negative count would turn the quad box inside out and ask the
    // ucd region to remove its seed layer.
    if (layers < 0) {
        ErrorMsg("Your layer number must be 0 or greater.");
        return -1;
    }
    if (mwd->nqmesh > 0)
        return quad_segment(w, mwd, s, block, index, layers, by_zone);
    return ucd_segment(w, mwd, seed, block, index, layers);
}

int Segment(int window, MWD *mwd, int layers)
{
    return MWD_Segment(window, mwd, layers);
}

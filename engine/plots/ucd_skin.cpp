// The outer faces of 3-D ucd meshes that come without a face list, so that
// the plots that draw a mesh's skin have one to draw.
#include <new>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/plot.h"
#include "engine/shell/messages.h"

namespace {

// A group of the zone list: its type, zone count and where its nodes start.
struct Group {
    int type, size, count;
    long start;
};

// The groups with the node-list position of each; false when the list
// runs past its end, or, when nodes are checked, names a node the mesh does
// not have.
bool walk_groups(const DBzonelist *zl, int nnodes, bool check_nodes, std::vector<Group> *groups)
{
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        groups->push_back({g.type, g.size, g.count, g.start});
        if (!check_nodes)
            continue;
        ZoneNodes zones(zl->nodelist, g);
        const int *nd;
        int n;
        while (zones.next(&nd, &n))
            for (int k = 0; k < n; ++k)
                if (nd[k] < 0 || nd[k] >= nnodes)
                    return false;
    }
    return !walk.bad();
}

}  // namespace

int AddMissingFaceLists(MWD *data)
{
    for (int b = 0; data && b < data->numesh; ++b) {
        DBucdmesh *m = data->umd[b] ? data->umd[b]->mesh : nullptr;
        const DBzonelist *zl = m ? m->zones : nullptr;
        if (!m || m->faces || m->ndims != 3 || !zl || zl->nzones < 1 || !zl->nodelist)
            continue;
        // A zone list kept between plots was checked when its faces were
        // made and kept with it.
        std::vector<Group> groups;
        if (!walk_groups(zl, m->nnodes, !MWD_CacheShared(zl->nodelist), &groups)) {
            ErrorMsgf("The zone list of mesh %s does not fit its %d nodes; its faces cannot be "
                      "drawn.",
                      m->name ? m->name : "", m->nnodes);
            return -1;
        }
        // Only the real zones make the skin, so that their faces towards
        // ghost zones are kept.  Ghost zones lie in groups of their own.
        std::vector<int> types, sizes, counts;
        long start = -1;
        int zone = 0, first = 0;
        for (const Group &g : groups) {
            if (zone >= zl->min_index && zone <= zl->max_index) {
                if (start < 0)
                    start = g.start, first = zone;
                types.push_back(g.type);
                sizes.push_back(g.size);
                counts.push_back(g.count);
            }
            zone += g.count;
        }
        if (start < 0)
            continue;
        if (!zl->shapetype) {
            // Solid shapes known by their node counts alone.
            for (size_t g = 0; g < sizes.size(); ++g)
                types[g] = sizes[g] == 4   ? DB_ZONETYPE_TET
                           : sizes[g] == 5 ? DB_ZONETYPE_PYRAMID
                           : sizes[g] == 6 ? DB_ZONETYPE_PRISM
                           : sizes[g] == 8 ? DB_ZONETYPE_HEX
                                           : 0;
        }
        // The faces of a zone list kept between plots are kept with it, by
        // the zones they are the skin of.
        std::string zones;
        for (const std::vector<int> *v : {&types, &sizes, &counts})
            zones.append(reinterpret_cast<const char *>(v->data()), sizeof(int) * v->size()).push_back('|');
        if ((m->faces = mwd_cache_find_faces(zl->nodelist, start, first, m->nnodes, zones)))
            continue;
        groups.clear();
        if (MWD_CacheShared(zl->nodelist) && !walk_groups(zl, m->nnodes, true, &groups)) {
            ErrorMsgf("The zone list of mesh %s does not fit its %d nodes; its faces cannot be "
                      "drawn.",
                      m->name ? m->name : "", m->nnodes);
            return -1;
        }
        // Face zone numbers are indexes into the whole zone list.
        DBfacelist *fl = DBMakeExternalFacelist2(zl->nodelist + start, m->nnodes, 0, 0, first,
                                                 types.data(), sizes.data(), counts.data(),
                                                 static_cast<int>(types.size()), nullptr, 0);
        if (!fl)
            throw std::bad_alloc();
        fl->origin = 0;
        m->faces = mwd_cache_keep_faces(zl->nodelist, start, first, m->nnodes, zones, fl);
    }
    return 0;
}

// The outer faces of 3-D ucd meshes that come without a face list, so that
// the plots that draw a mesh's skin have one to draw.
#include <vector>

#include "brek/brek.h"
#include "engine/plots/plot.h"
#include "engine/shell/messages.h"

namespace {

// A group of the zone list: its type, zone count and where its nodes start.
struct Group {
    int type, size, count;
    long start;
};

// The groups with the node-list position of each, walking polyhedra face
// by face; false when the list runs past its end or names a node the mesh
// does not have.
bool walk_groups(const DBzonelist *zl, int nnodes, std::vector<Group> *groups)
{
    const int *nl = zl->nodelist;
    const long len = zl->lnodelist;
    auto node_ok = [&](long at) { return at < len && nl[at] >= 0 && nl[at] < nnodes; };
    long pos = 0;
    for (int g = 0; g < zl->nshapes; ++g) {
        const int type = zl->shapetype ? zl->shapetype[g] : 0;
        const int size = zl->shapesize[g], count = zl->shapecnt[g];
        if (size < 0 || count < 0)
            return false;
        groups->push_back({type, size, count, pos});
        if (type != DB_ZONETYPE_POLYHEDRON) {
            for (long k = 0; k < static_cast<long>(count) * size; ++k)
                if (!node_ok(pos + k))
                    return false;
            pos += static_cast<long>(count) * size;
            continue;
        }
        for (int z = 0; z < count; ++z) {
            if (pos >= len || nl[pos] < 0)
                return false;
            const int nfaces = nl[pos++];
            for (int f = 0; f < nfaces; ++f) {
                if (pos >= len || nl[pos] < 0)
                    return false;
                const int k = nl[pos++];
                for (int n = 0; n < k; ++n)
                    if (!node_ok(pos + n))
                        return false;
                pos += k;
            }
        }
    }
    return true;
}

}  // namespace

int AddMissingFaceLists(MWD *data)
{
    for (int b = 0; data && b < data->numesh; ++b) {
        DBucdmesh *m = data->umd[b] ? data->umd[b]->mesh : nullptr;
        const DBzonelist *zl = m ? m->zones : nullptr;
        if (!m || m->faces || m->ndims != 3 || !zl || zl->nzones < 1 || !zl->nodelist)
            continue;
        std::vector<Group> groups;
        if (!walk_groups(zl, m->nnodes, &groups)) {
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
        // Face zone numbers are indexes into the whole zone list.
        DBfacelist *fl = DBMakeExternalFacelist2(zl->nodelist + start, m->nnodes, 0, 0, first,
                                                 types.data(), sizes.data(), counts.data(),
                                                 static_cast<int>(types.size()), nullptr, 0);
        if (!fl)
            FatalMsg(MEMORY_FATAL);
        fl->origin = 0;
        m->faces = fl;
    }
    return 0;
}

// The seams between the blocks of a plot: the faces on the boundary of one
// block's real zones that lie on the boundary of another block's real
// zones too, found by the exact positions of their corners (blocks that
// meet share their nodes' coordinates).
#include <unordered_map>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/mir/mir_seams.h"
#include "engine/plots/shapes.h"

namespace {

using Key = MirSeams::Key;
using Hash = MirSeams::Hash;

// A triangle's fourth corner is all ones.
Key face_key(const float corner[][3], int n) { return corner_key<4>(corner, n); }

bool quad_has_ghosts(const DBquadmesh *m)
{
    for (int d = 0; d < 3; d++)
        if (m->min_index[d] > 0 || m->max_index[d] < m->dims[d] - 1) return true;
    return false;
}

// The faces of the six sides of a 3-D quad block's real node box.
void quad_boundary(const DBquadmesh *m, std::vector<Key> *out)
{
    int lo[3], hi[3];
    for (int d = 0; d < 3; d++) {
        lo[d] = m->min_index[d], hi[d] = m->max_index[d];
        if (lo[d] < 0 || hi[d] >= m->dims[d] || hi[d] <= lo[d]) return;
    }
    const float *c[3] = {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                         static_cast<const float *>(m->coords[2])};
    if (!c[0] || !c[1] || !c[2]) return;
    const bool rect = m->coordtype == DB_COLLINEAR;
    auto node = [&](const int idx[3], float p[3]) {
        const long n = idx[0] + static_cast<long>(m->dims[0]) * (idx[1] + static_cast<long>(m->dims[1]) * idx[2]);
        for (int a = 0; a < 3; a++) p[a] = rect ? c[a][idx[a]] : c[a][n];
    };
    for (int d = 0; d < 3; d++) {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int at : {lo[d], hi[d]})
            for (int a = lo[u]; a < hi[u]; a++)
                for (int b = lo[v]; b < hi[v]; b++) {
                    float p[4][3];
                    const int step[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (int e = 0; e < 4; e++) {
                        int idx[3];
                        idx[d] = at, idx[u] = a + step[e][0], idx[v] = b + step[e][1];
                        node(idx, p[e]);
                    }
                    out->push_back(face_key(p, 4));
                }
    }
}

// The faces of a 3-D ucd block's real zones that no other real zone of it
// shares.  Polyhedra and zones of other shapes are passed over.
void ucd_boundary(const DBucdmesh *m, std::vector<Key> *out)
{
    const DBzonelist *zl = m->zones;
    const float *c[3] = {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                         static_cast<const float *>(m->coords[2])};
    if (!zl || !zl->nodelist || !c[0] || !c[1] || !c[2]) return;
    std::unordered_map<Key, int, Hash> count;
    std::vector<Key> order;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const kvx_shapes::Shape *sh = g.polyhedral ? nullptr
                                      : zl->shapetype ? kvx_shapes::shape_of_type(g.type)
                                                      : kvx_shapes::shape_of_size(g.size);
        if (!sh || sh->ncorners != g.size) continue;
        for (int z = 0; z < g.count; z++) {
            const long zone = g.first_zone + z;
            if (zone < zl->min_index || zone > zl->max_index) continue;
            const int *nd = g.zone_nodes(zl->nodelist, z);
            bool ok = true;
            for (int k = 0; k < g.size; k++) ok = ok && nd[k] >= 0 && nd[k] < m->nnodes;
            if (!ok) continue;
            for (int f = 0; f < sh->nfaces; f++) {
                float p[4][3];
                for (int e = 0; e < sh->face_size[f]; e++)
                    for (int a = 0; a < 3; a++) p[e][a] = c[a][nd[sh->faces[f][e]]];
                const Key k = face_key(p, sh->face_size[f]);
                if (count[k]++ == 0) order.push_back(k);
            }
        }
    }
    for (const Key &k : order)
        if (count[k] == 1) out->push_back(k);
}

}  // namespace


MirSeams::MirSeams(const MWD *mwd)
{
    if (!mwd) return;
    bool ghosts = false;
    for (int b = 0; b < mwd->nqmesh; b++) {
        const DBquadmesh *m = mwd->qmd[b] ? mwd->qmd[b]->mesh : nullptr;
        ghosts = ghosts || (m && m->ndims == 3 && quad_has_ghosts(m));
    }
    for (int b = 0; b < mwd->numesh; b++) {
        const DBucdmesh *m = mwd->umd[b] ? mwd->umd[b]->mesh : nullptr;
        ghosts = ghosts || (m && m->ndims == 3 && UM_HasGhostZones(m->zones));
    }
    if (!ghosts || mwd->nqmesh + mwd->numesh < 2) return;
    // How many blocks have each face on the boundary of their real zones.
    std::unordered_map<Key, int, Hash> blocks;
    std::vector<Key> faces;
    auto count = [&] {
        for (const Key &k : faces) blocks[k]++;
        faces.clear();
    };
    for (int b = 0; b < mwd->nqmesh; b++) {
        const DBquadmesh *m = mwd->qmd[b] ? mwd->qmd[b]->mesh : nullptr;
        if (m && m->ndims == 3 && m->datatype == DB_FLOAT) quad_boundary(m, &faces);
        count();
    }
    for (int b = 0; b < mwd->numesh; b++) {
        const DBucdmesh *m = mwd->umd[b] ? mwd->umd[b]->mesh : nullptr;
        if (m && m->ndims == 3 && m->datatype == DB_FLOAT) ucd_boundary(m, &faces);
        count();
    }
    for (const auto &f : blocks)
        if (f.second > 1) faces_.insert(f.first);
}

bool MirSeams::has(const float corner[][3], int n) const
{
    return !faces_.empty() && faces_.count(face_key(corner, n)) > 0;
}

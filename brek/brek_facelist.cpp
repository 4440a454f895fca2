// External face list: the faces of a zone list that no other zone shares
// with the opposite orientation, grouped by node count.
//
// Faces are matched by their smallest node number.  The result lists the
// faces bucket by bucket, bucket (smallest node) modulo min(nnodes, 100003),
// each bucket newest face first; that order is kept here, but the matching
// itself keys on the exact smallest node, so that large meshes stay linear.

#include "brek/brek_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

enum { FACE_BUCKETS_MAX = 100003 };

// Faces of the solid shapes, as positions in the zone's part of the node list.
struct ShapeFaces {
    int type;
    int nnodes;                 // nodes a zone of this shape needs
    int nfaces;
    int size[6];
    int node[6][4];
};

const ShapeFaces solid_shapes[] = {
    {DB_ZONETYPE_TET, 4, 4, {3, 3, 3, 3}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}},
    {DB_ZONETYPE_PYRAMID, 5, 5, {4, 3, 3, 3, 3},
     {{0, 1, 2, 3}, {0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}}},
    {DB_ZONETYPE_PRISM, 6, 5, {4, 4, 4, 3, 3},
     {{0, 1, 2, 3}, {3, 2, 5, 4}, {4, 5, 1, 0}, {3, 4, 0}, {1, 5, 2}}},
    {DB_ZONETYPE_HEX, 8, 6, {4, 4, 4, 4, 4, 4},
     {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6}, {4, 0, 3, 7}, {0, 4, 5, 1}, {3, 2, 6, 7}}},
};

const ShapeFaces *solid_shape(int type)
{
    for (const ShapeFaces &s : solid_shapes)
        if (s.type == type)
            return &s;
    return nullptr;
}

// The faces seen so far and not yet matched.  Each face keeps its nodes
// rotated to start at its smallest node; faces with the same smallest node
// are chained newest first.  A matched face gives its slot back, so the
// table holds only the front of unmatched faces (the surface found so far
// and the faces waiting for their neighbour), not every face of every zone.
class FaceTable {
public:
    FaceTable(int nnodes, const int *matlist, int bnd_method)
        : matlist_(matlist), bnd_method_(bnd_method),
          dense_(static_cast<size_t>(std::max(nnodes, 0)) + 2, -1)
    {
    }

    void add(const int *nodes, int k, int zone);

    // Live faces in output order: bucket by bucket, newest first.
    std::vector<int> collect(int nbuckets) const;

    int size(int f) const { return faces_[f].k; }
    int zone(int f) const { return faces_[f].zone; }
    const int *nodes(int f) const
    {
        const Face &face = faces_[f];
        return face.k <= INLINE_NODES ? face.node : &wide_[static_cast<size_t>(face.node[0])];
    }

private:
    enum { INLINE_NODES = 4 };

    struct Face {
        int k;
        int zone;
        int first;       // smallest node number
        int next;        // next face of the same smallest node (or free slot), -1 at the end
        long long seq;   // order of addition
        int node[INLINE_NODES];  // the nodes; for more, node[0] is their offset in wide_
        bool live;
    };

    int &head(int m)
    {
        if (m >= 0 && static_cast<size_t>(m) < dense_.size())
            return dense_[m];
        return sparse_.emplace(m, -1).first->second;
    }

    const int *matlist_;
    int bnd_method_;
    std::vector<Face> faces_;
    int free_ = -1;                           // first free slot of faces_
    long long added_ = 0;
    std::vector<int> wide_;                   // nodes of faces of more than INLINE_NODES
    std::vector<int> dense_;                  // heads for node numbers 0..nnodes+1
    std::unordered_map<int, int> sparse_;     // heads for any other node number
};

void FaceTable::add(const int *nodes, int k, int zone)
{
    if (k < 1)
        return;
    int p = 0;
    for (int i = 1; i < k; i++)
        if (nodes[i] < nodes[p])
            p = i;
    int m = nodes[p];

    int &first = head(m);
    for (int *link = &first; *link >= 0; link = &faces_[*link].next) {
        const int slot = *link;
        Face &f = faces_[slot];
        if (f.k != k)
            continue;
        const int *stored = this->nodes(slot);
        bool same = true;
        for (int j = 1; j < k && same; j++)
            same = stored[j] == nodes[((p - j) % k + k) % k];
        if (!same)
            continue;
        if (bnd_method_ == 0 || !matlist_ || matlist_[f.zone] == matlist_[zone]) {
            f.live = false;
            *link = f.next;
            f.next = free_;
            free_ = slot;
            return;
        }
        break;  // a material boundary: keep both sides
    }

    Face face{k, zone, m, first, added_++, {0, 0, 0, 0}, true};
    if (k <= INLINE_NODES) {
        for (int j = 0; j < k; j++)
            face.node[j] = nodes[(p + j) % k];
    } else {
        face.node[0] = static_cast<int>(wide_.size());
        for (int j = 0; j < k; j++)
            wide_.push_back(nodes[(p + j) % k]);
    }
    int slot = free_;
    if (slot >= 0) {
        free_ = faces_[slot].next;
        faces_[slot] = face;
    } else {
        slot = static_cast<int>(faces_.size());
        faces_.push_back(face);
    }
    first = slot;
}

std::vector<int> FaceTable::collect(int nbuckets) const
{
    auto bucket = [nbuckets](int m) { return ((m % nbuckets) + nbuckets) % nbuckets; };
    std::vector<int> live;
    for (size_t f = 0; f < faces_.size(); f++)
        if (faces_[f].live)
            live.push_back(static_cast<int>(f));
    // Newest first, then a stable pass into the buckets.
    std::sort(live.begin(), live.end(), [this](int a, int b) { return faces_[a].seq > faces_[b].seq; });
    std::vector<int> start(static_cast<size_t>(nbuckets) + 1, 0);
    for (int f : live)
        start[bucket(faces_[f].first) + 1]++;
    for (int b = 0; b < nbuckets; b++)
        start[b + 1] += start[b];
    std::vector<int> order(live.size());
    for (int f : live)
        order[start[bucket(faces_[f].first)]++] = f;
    return order;
}

template <class T>
T *copy_out(const std::vector<T> &v)
{
    if (v.empty())
        return nullptr;
    T *a = static_cast<T *>(malloc(v.size() * sizeof(T)));
    if (a)
        memcpy(a, v.data(), v.size() * sizeof(T));
    return a;
}

}  // namespace

DBfacelist *DBMakeExternalFacelist2(const int *nodelist, int nnodes, int lo_offset,
                                    int hi_offset, int origin, const int *shapetype,
                                    const int *shapesize, const int *shapecnt, int nshapes,
                                    const int *matlist, int bnd_method)
{
    FaceTable table(nnodes, matlist, bnd_method);

    long pos = 0;
    int zone = 0;
    for (int g = 0; g < nshapes; g++) {
        int type = shapetype[g];
        int size = std::max(shapesize[g], 0);
        const ShapeFaces *solid = solid_shape(type);
        if (solid && size < solid->nnodes)
            solid = nullptr;  // too few nodes per zone for the shape
        bool whole = type == DB_ZONETYPE_BEAM || type == DB_ZONETYPE_POLYGON ||
                     type == DB_ZONETYPE_TRIANGLE || type == DB_ZONETYPE_QUAD;
        if (!solid && !whole && type != DB_ZONETYPE_POLYHEDRON) {
            zone += std::max(shapecnt[g], 0);
            pos += static_cast<long>(std::max(shapecnt[g], 0)) * size;
            continue;
        }
        for (int z = 0; z < shapecnt[g]; z++, zone++) {
            const int *zn = nodelist + pos;
            if (type == DB_ZONETYPE_POLYHEDRON) {
                int nfaces = std::max(zn[0], 0);
                long at = 1;
                for (int f = 0; f < nfaces; f++) {
                    int k = std::max(zn[at], 0);
                    table.add(zn + at + 1, k, zone);
                    at += 1 + k;
                }
                pos += at;
                continue;
            }
            if (whole) {
                table.add(zn, size, zone);
            } else {
                for (int f = 0; f < solid->nfaces; f++) {
                    int face[4];
                    for (int j = 0; j < solid->size[f]; j++)
                        face[j] = zn[solid->node[f][j]];
                    table.add(face, solid->size[f], zone);
                }
            }
            pos += size;
        }
    }

    // Collect, leaving out the ghost zones at either end.
    int nbuckets = std::min(std::max(nnodes, 1), static_cast<int>(FACE_BUCKETS_MAX));
    std::vector<int> chain;
    for (int f : table.collect(nbuckets))
        if (table.zone(f) >= lo_offset && table.zone(f) <= static_cast<long>(zone) - hi_offset - 1)
            chain.push_back(f);

    // Group by node count, groups in order of their first face in the chain.
    std::vector<int> sizes;
    std::unordered_map<int, size_t> group_of;
    for (int f : chain)
        if (group_of.emplace(table.size(f), sizes.size()).second)
            sizes.push_back(table.size(f));
    std::vector<std::vector<int>> groups(sizes.size());
    for (int f : chain)
        groups[group_of[table.size(f)]].push_back(f);

    std::vector<int> out_nodes, out_zones, out_cnt;
    for (const std::vector<int> &grp : groups) {
        for (int f : grp) {
            out_nodes.insert(out_nodes.end(), table.nodes(f), table.nodes(f) + table.size(f));
            out_zones.push_back(origin + table.zone(f));
        }
        out_cnt.push_back(static_cast<int>(grp.size()));
    }

    DBfacelist *fl = static_cast<DBfacelist *>(calloc(1, sizeof(DBfacelist)));
    if (!fl)
        return nullptr;
    fl->ndims = 3;
    fl->origin = origin;
    fl->nfaces = static_cast<int>(out_zones.size());
    fl->lnodelist = static_cast<int>(out_nodes.size());
    fl->nshapes = static_cast<int>(sizes.size());
    fl->nodelist = copy_out(out_nodes);
    fl->zoneno = copy_out(out_zones);
    fl->shapecnt = copy_out(out_cnt);
    fl->shapesize = copy_out(sizes);
    if ((fl->nfaces && (!fl->nodelist || !fl->zoneno || !fl->shapecnt || !fl->shapesize))) {
        DBFreeFacelist(fl);
        return nullptr;
    }
    return fl;
}

DBfacelist *DBMakeExternalFacelist(const int *nodelist, int nnodes, int origin,
                                   const int *shapesize, const int *shapecnt, int nshapes,
                                   const int *matlist, int bnd_method)
{
    std::vector<int> types(static_cast<size_t>(std::max(nshapes, 0)), 0);
    for (int g = 0; g < nshapes; g++) {
        switch (shapesize[g]) {
        case 4: types[g] = DB_ZONETYPE_TET; break;
        case 5: types[g] = DB_ZONETYPE_PYRAMID; break;
        case 6: types[g] = DB_ZONETYPE_PRISM; break;
        case 8: types[g] = DB_ZONETYPE_HEX; break;
        default: break;
        }
    }
    return DBMakeExternalFacelist2(nodelist, nnodes, 0, 0, origin, types.data(), shapesize,
                                   shapecnt, nshapes, matlist, bnd_method);
}

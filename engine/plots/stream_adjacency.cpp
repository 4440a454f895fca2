// Neighbours across the edges and faces of ucd zones, found by matching the
// edges or faces that two zones share.  A pending edge or face waits in the
// list of its smallest node until its partner comes; matched records go
// back to a free list, and the pool grows when more are pending at once.
#include <chrono>
#include <cstdio>

#include "engine/data/zone_walk.h"
#include "engine/plots/shapes.h"
#include "engine/plots/stream.h"
#include "engine/shell/messages.h"

namespace {

struct Pending {
    int n[4];   // nodes, smallest first; n[3] = -1 for edges and triangles
    int kind;   // corners: 2, 3 or 4
    int zone;
    int slot;
    int next;
};

// The pending table: a list head per node and a growing pool of records.
class PendingTable {
  public:
    explicit PendingTable(int nnodes, size_t reserve) : head_(nnodes, -1) { pool_.reserve(reserve); }

    // Matches key (smallest node first) against a pending record whose
    // nodes are the key's in the opposite turn (for edges: the same pair).
    // Found: the record's slot gets zone, and its zone is returned.  Not
    // found: the key waits, and -1 is returned.
    int match(const int key[4], int kind, int zone, int slot, std::vector<int> &neighbour)
    {
        int *link = &head_[key[0]];
        for (int r = *link; r >= 0; link = &pool_[r].next, r = *link) {
            const Pending &p = pool_[r];
            if (p.kind != kind) continue;
            bool same = kind == 2   ? p.n[1] == key[1]
                        : kind == 3 ? p.n[1] == key[2] && p.n[2] == key[1]
                                    : p.n[1] == key[3] && p.n[2] == key[2] && p.n[3] == key[1];
            if (!same) continue;
            neighbour[p.slot] = zone;
            int other = p.zone;
            *link = p.next;
            pool_[r].next = free_;
            free_ = r;
            live_--;
            return other;
        }
        int r;
        if (free_ >= 0) {
            r = free_;
            free_ = pool_[r].next;
        } else {
            r = static_cast<int>(pool_.size());
            pool_.push_back(Pending());
        }
        Pending &p = pool_[r];
        for (int k = 0; k < 4; k++) p.n[k] = key[k];
        p.kind = kind;
        p.zone = zone;
        p.slot = slot;
        p.next = head_[key[0]];
        head_[key[0]] = r;
        if (++live_ > peak_) peak_ = live_;
        return -1;
    }
    int peak() const { return peak_; }

  private:
    std::vector<int> head_;
    std::vector<Pending> pool_;
    int free_ = -1;
    int live_ = 0, peak_ = 0;
};

// Turns the cycle v[0..k-1] so that its smallest node comes first.
void smallest_first(const int *v, int k, int key[4])
{
    int m = 0;
    for (int a = 1; a < k; a++)
        if (v[a] < v[m]) m = a;
    for (int a = 0; a < k; a++) key[a] = v[(m + a) % k];
    for (int a = k; a < 4; a++) key[a] = -1;
}

// Checks the zone list against its node list and the node count.
bool zone_list_ok(int nshapes, const int *shapecnt, const int *shapesize, const int *shapetype,
                  const int *nodelist, long lnodelist, int nnodes, long *nzones)
{
    long zones = 0;
    ZoneWalk walk(nodelist, lnodelist, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        zones += g.count;
        if (zones > 0x7fffffff) return false;
        ZoneNodes zn(nodelist, g);
        const int *nd;
        int n;
        while (zn.next(&nd, &n))
            for (int k = 0; k < n; k++)
                if (nd[k] < 0 || nd[k] >= nnodes) return false;
    }
    *nzones = zones;
    return !walk.bad();
}

// Hexahedron face slots in the order the walks use, as faces of the shape
// table.
constexpr int HEX_SLOT_FACE[6] = {0, 2, 4, 1, 5, 3};

}  // namespace

int um3_face_corners(int n, int f, int corners[4])
{
    const kvx_shapes::Shape *sh = kvx_shapes::shape_of_size(n);
    if (!sh || f < 0 || f >= sh->nfaces) return 0;
    int face = n == 8 ? HEX_SLOT_FACE[f] : f;
    for (int k = 0; k < sh->face_size[face]; k++) corners[k] = sh->faces[face][k];
    return sh->face_size[face];
}

EdgeAdjacency *um2_adjacency(int nshapes, const int *shapecnt, const int *shapesize,
                             const int *nodelist, int lnodelist, int nnodes,
                             const int *shapetype)
{
    long nzones;
    if (nnodes < 0 || !zone_list_ok(nshapes, shapecnt, shapesize, shapetype, nodelist,
                                    lnodelist, nnodes, &nzones)) {
        ErrorMsg("The zone list does not fit its nodes");
        return nullptr;
    }
    EdgeAdjacency *adj = new EdgeAdjacency;
    adj->nzones = int(nzones);
    adj->offset.resize(nzones);
    adj->count.resize(nzones);
    // Edge slots are node-list entries; a polyhedron counts no edges.
    std::vector<ZoneGroup> groups;
    ZoneWalk walk(nodelist, lnodelist, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) groups.push_back(g);
    const long nedges = groups.empty() ? 0 : groups.back().start + groups.back().length;
    adj->neighbour.assign(nedges, -1);
    PendingTable table(nnodes, size_t(nedges / 2));
    int zone = 0;
    for (const ZoneGroup &g : groups) {
        const int n = g.polyhedral ? 0 : g.size;
        for (int z = 0, k = int(g.start); z < g.count; z++, zone++, k += n) {
            adj->offset[zone] = k;
            adj->count[zone] = n;
            for (int e = 0; e < n; e++) {
                int a = nodelist[k + e], b = nodelist[k + (e + 1) % n];
                int key[4] = {a < b ? a : b, a < b ? b : a, -1, -1};
                adj->neighbour[k + e] = table.match(key, 2, zone, k + e, adj->neighbour);
            }
        }
    }
    adj->pool_peak = table.peak();
    return adj;
}

void um2_adjacency_free(EdgeAdjacency *adj) { delete adj; }

ZoneAdjacency *um3_adjacency(const DBucdmesh *mesh, FILE *out)
{
    const DBzonelist *zl = mesh->zones;
    long nzones;
    if (!zl || !zone_list_ok(zl->nshapes, zl->shapecnt, zl->shapesize, zl->shapetype,
                             zl->nodelist, zl->lnodelist, mesh->nnodes, &nzones)) {
        ErrorMsg("The zone list does not fit its nodes");
        return nullptr;
    }
    auto start = std::chrono::steady_clock::now();
    // A polyhedron counts no nodes and no faces.
    long nfaces = 0;
    std::vector<ZoneGroup> groups;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        fprintf(out, "%d shapes of size %d\n", g.count, g.size);
        const kvx_shapes::Shape *sh = g.polyhedral ? nullptr : kvx_shapes::shape_of_size(g.size);
        if (sh) nfaces += long(g.count) * sh->nfaces;
        groups.push_back(g);
    }
    ZoneAdjacency *adj = new ZoneAdjacency;
    adj->offset.resize(nzones);
    adj->count.resize(nzones);
    adj->first_face.resize(nzones);
    adj->neighbour.assign(nfaces, -1);
    PendingTable table(mesh->nnodes, size_t(nfaces / 2));
    int zone = 0, slot = 0;
    for (const ZoneGroup &g : groups) {
        if (g.polyhedral) {
            // Recorded without faces: no walk enters them.  The walk above
            // has checked that the group's polyhedra fit its length.
            long k = g.start;
            for (int z = 0; z < g.count; z++, zone++) {
                adj->offset[zone] = int(k);
                adj->count[zone] = UM3_POLYHEDRON;
                adj->first_face[zone] = slot;
                k += polyhedra_length(zl->nodelist + k, g.start + g.length - k, 1);
            }
            continue;
        }
        const int n = g.size;
        const kvx_shapes::Shape *sh = kvx_shapes::shape_of_size(n);
        for (int z = 0, k = int(g.start); z < g.count; z++, zone++, k += n) {
            adj->offset[zone] = k;
            adj->count[zone] = n;
            adj->first_face[zone] = slot;
            if (!sh) continue;
            for (int f = 0; f < sh->nfaces; f++, slot++) {
                int c[4], v[4];
                int kind = um3_face_corners(n, f, c);
                for (int a = 0; a < kind; a++) v[a] = zl->nodelist[k + c[a]];
                int key[4];
                smallest_first(v, kind, key);
                adj->neighbour[slot] = table.match(key, kind, zone, slot, adj->neighbour);
            }
        }
    }
    adj->nzones = zone;
    adj->pool_peak = table.peak();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fprintf(out, "computed adjacency\n");
    fprintf(out, "there were %d zones\n", zone);
    fprintf(out, "adjacency computed in %f seconds, %f zones/sec\n", secs,
            secs > 0 ? zone / secs : 0.0);
    return adj;
}

void um3_adjacency_free(ZoneAdjacency *adj) { delete adj; }

// The walk through a zone list's shape groups and zones that every walker
// of a zone list shares.
//
// A group of solids, polygons or beams holds shapecnt zones of shapesize
// nodes each, one zone after another.  A polyhedral group (shape type 30)
// holds, per zone, its face count and then, per face, a node count and that
// many nodes; its shapesize is the whole group's node-list length.  The walk
// steps a polyhedral group by its own face and node counts alone: the next
// group starts where the group's last polyhedron ends, and the shapesize
// only bounds the polyhedra (the file reader refuses a group whose
// polyhedra do not fill it).  Never shapecnt x shapesize, which runs past
// the node list as soon as a group holds two polyhedra.  Without shape
// types (face lists, some zone lists) every group is plain.
#ifndef KVX_ENGINE_DATA_ZONE_WALK_H
#define KVX_ENGINE_DATA_ZONE_WALK_H

#include <vector>

#include "brek/brek.h"

// One shape group as the walk meets it.
struct ZoneGroup {
    int index;         // group number
    int type;          // shape type; 0 when the list gives none
    int size;          // shapesize
    int count;         // shapecnt
    long first_zone;   // number of the group's first zone
    long start;        // node-list position of its first zone
    long length;       // node-list entries the group holds
    bool polyhedral;   // zones given face by face

    // The nodes of zone k (0 <= k < count) of a plain group.
    const int *zone_nodes(const int *nodelist, int k) const
    {
        return nodelist + start + static_cast<long>(k) * size;
    }
};

// The groups of a zone list in order.  A group that does not fit (a
// negative count or size, nodes past lnodelist, polyhedra whose counts run
// past the group's own length) ends the walk: next() gives false and bad()
// true.
class ZoneWalk {
  public:
    // lnodelist below 0: the list's length is not known, and each group is
    // trusted to hold what its counts say (a polyhedral group no more than
    // its shapesize).  shapetype may be absent.
    ZoneWalk(const int *nodelist, long lnodelist, int nshapes, const int *shapecnt,
             const int *shapesize, const int *shapetype);
    explicit ZoneWalk(const DBzonelist *zl);

    bool next(ZoneGroup *g);
    bool bad() const { return bad_; }
    const int *nodelist() const { return nodelist_; }

  private:
    const int *nodelist_;
    long lnodelist_;
    int nshapes_;
    const int *shapecnt_, *shapesize_, *shapetype_;
    int group_ = 0;
    long zone_ = 0, pos_ = 0;
    bool bad_ = false;
};

// Node-list entries of n polyhedra from nodes[0] within limit entries, or
// -1 when they run past them or a count is negative.
long polyhedra_length(const int *nodes, long limit, int n);

// The zones of one group one at a time: a plain zone's nodes where they
// stand, a polyhedron's distinct nodes in the order its faces first name
// them.  The nodes stay valid until the next call.
class ZoneNodes {
  public:
    ZoneNodes(const int *nodelist, const ZoneGroup &g) : nodelist_(nodelist), g_(g), at_(g.start) {}
    // The next zone's nodes and their count; false after the group's last.
    bool next(const int **nodes, int *n);

  private:
    const int *nodelist_;
    ZoneGroup g_;
    long at_;
    int zone_ = 0;
    std::vector<int> gathered_;
};

// Calls fn(zone number, nodes, node count) for every zone of the walk's
// groups, as ZoneNodes gives them, and returns the number of zones visited;
// the visit stops where the walk does.
template <typename Fn>
long for_each_zone(ZoneWalk walk, Fn fn)
{
    long visited = 0;
    for (ZoneGroup g; walk.next(&g);) {
        ZoneNodes zones(walk.nodelist(), g);
        const int *nodes;
        int n;
        for (long z = g.first_zone; zones.next(&nodes, &n); z++, visited++)
            fn(z, nodes, n);
    }
    return visited;
}

#endif

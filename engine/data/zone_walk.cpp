// The shared walk through a zone list's groups and zones.
#include "engine/data/zone_walk.h"

#include <algorithm>

ZoneWalk::ZoneWalk(const int *nodelist, long lnodelist, int nshapes, const int *shapecnt,
                   const int *shapesize, const int *shapetype)
    : nodelist_(nodelist), lnodelist_(lnodelist), nshapes_(nshapes), shapecnt_(shapecnt),
      shapesize_(shapesize), shapetype_(shapetype)
{
    // Groups without a count or size array cannot be walked, so the list counts as empty: next()
    // gives false while bad() stays false.
    if (nshapes_ > 0 && (!shapecnt_ || !shapesize_)) nshapes_ = 0;
}

ZoneWalk::ZoneWalk(const DBzonelist *zl)
    : ZoneWalk(zl ? zl->nodelist : nullptr, zl ? zl->lnodelist : 0, zl ? zl->nshapes : 0,
               zl ? zl->shapecnt : nullptr, zl ? zl->shapesize : nullptr,
               zl ? zl->shapetype : nullptr)
{
}

// A tetrahedron given face by face takes 1 + 4 * (1 + 3) = 17 entries, so two of them give 34.
long polyhedra_length(const int *nodes, long limit, int n)
{
    long p = 0;
    for (int z = 0; z < n; z++) {
        if (p >= limit || nodes[p] < 0) return -1;
        const int nfaces = nodes[p++];
        for (int f = 0; f < nfaces; f++) {
            // The count occupies an entry itself, which leaves limit - p - 1 for its nodes;
            // testing this before p moves keeps every read inside limit.
            if (p >= limit || nodes[p] < 0 || nodes[p] > limit - p - 1) return -1;
            p += 1 + nodes[p];
        }
    }
    return p;
}

bool ZoneWalk::next(ZoneGroup *g)
{
    if (bad_ || group_ >= nshapes_) return false;
    const int count = shapecnt_[group_], size = shapesize_[group_];
    const int type = shapetype_ ? shapetype_[group_] : 0;
    const bool poly = type == DB_ZONETYPE_POLYHEDRON;
    // A room of -1 stands for a list of unknown length and switches the bounds tests below off.
    const long room = lnodelist_ < 0 ? -1 : lnodelist_ - pos_;
    long length;
    if (count < 0 || size < 0 || (count > 0 && !nodelist_)) {
        length = -1;
    } else if (poly) {
        length = polyhedra_length(nodelist_ + pos_, room < 0 ? size : std::min<long>(size, room),
                                  count);
    } else {
        // Widened before the product, which could overflow an int.
        length = static_cast<long>(count) * size;
        if (room >= 0 && length > room) length = -1;
    }
    // The failure is latched: *g and the position stay as they were, and later calls stop at the
    // first test.
    if (length < 0) {
        bad_ = true;
        return false;
    }
    *g = ZoneGroup{group_, type, size, count, zone_, pos_, length, poly};
    group_++;
    zone_ += count;
    pos_ += length;
    return true;
}

bool ZoneNodes::next(const int **nodes, int *n)
{
    if (zone_ >= g_.count) return false;
    zone_++;
    if (!g_.polyhedral) {
        *nodes = nodelist_ + at_;
        *n = g_.size;
        at_ += g_.size;
        return true;
    }
    // The group's counts were walked when the group was met.
    gathered_.clear();
    // Faces share nodes, so each is kept once: the tetrahedron's 12 face entries give 4 nodes. at_
    // ends on the next zone's face count.
    const int nfaces = nodelist_[at_++];
    for (int f = 0; f < nfaces; f++) {
        const int k = nodelist_[at_++];
        for (int c = 0; c < k; c++, at_++)
            if (std::find(gathered_.begin(), gathered_.end(), nodelist_[at_]) == gathered_.end())
                gathered_.push_back(nodelist_[at_]);
    }
    *nodes = gathered_.data();
    *n = static_cast<int>(gathered_.size());
    return true;
}

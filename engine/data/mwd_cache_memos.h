// What is worked out from a kept array of the data kept between plots and
// kept with it (mwd_cache.h, mwd_cache_memos.cpp): ranges and extremes of
// values, the outer faces and the edge list of a zone list.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_MEMOS_H
#define KVX_ENGINE_DATA_MWD_CACHE_MEMOS_H

#include <string>
#include <vector>

#include "engine/data/mwd_cache.h"

namespace mwd_cache_internal {

struct RangeMemo {
    MwdRangeKey key;
    float min, max;
    bool seen;
};

struct ExtremesMemo {
    int datatype, nels;
    MwdExtremes e;
};

struct FacesMemo {
    long start;
    int first, nnodes;
    std::string zones;
    DBfacelist *faces;   // kept: its arrays are kept arrays
};

struct EdgesMemo {
    int nnodes;
    std::string zones;
    int *start, *upper;  // owned
    int nedges;
};

// Everything worked out from one kept array.
struct Memos {
    std::vector<RangeMemo> ranges;
    std::vector<ExtremesMemo> extremes;
    std::vector<FacesMemo> faces;
    std::vector<EdgesMemo> edges;
};

// The lists of an array that nobody holds any more given back: the face
// lists' kept arrays let go, the edge lists freed.  Takes no memory.
void free_memos(Memos &m);

}  // namespace mwd_cache_internal

#endif

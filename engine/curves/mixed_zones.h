// The mixed-material entries of a zone, as picks and rectangle line-outs
// read them.
#ifndef KVX_ENGINE_CURVES_MIXED_ZONES_H
#define KVX_ENGINE_CURVES_MIXED_ZONES_H

#include <vector>

#include "brek/brek.h"

// The volume fraction of mixed entry k (0-based).
inline double mix_vf(const DBmaterial *m, int k) {
    if (!m->mix_vf) return 0;
    return m->datatype == DB_DOUBLE ? static_cast<const double *>(m->mix_vf)[k]
                                    : static_cast<const float *>(m->mix_vf)[k];
}

// The entries of a mixed zone's chain from entry first (0-based), stopping
// at the end of the mixed arrays and at a chain that loops.
inline std::vector<int> mix_chain(const DBmaterial *m, int first) {
    std::vector<int> chain;
    for (int k = first; k >= 0 && k < m->mixlen && static_cast<int>(chain.size()) <= m->mixlen;
         k = m->mix_next ? m->mix_next[k] - 1 : -1)
        chain.push_back(k);
    return chain;
}

#endif

// The zone list of the hexahedral ucd blocks of the operator benchmarks.
#ifndef KVX_BENCH_HEX_BLOCK_H
#define KVX_BENCH_HEX_BLOCK_H

#include <cstdlib>

#include "brek/brek.h"

// The (m - 1)^3 hexahedra of an m^3 node lattice (node i + m (j + m k)),
// one shape group, every zone real.
inline DBzonelist *hex_zone_list(int m)
{
    const int c = m - 1;
    DBzonelist *zl = DBAllocZonelist();
    zl->ndims = 3;
    zl->nzones = c * c * c;
    zl->nshapes = 1;
    zl->shapecnt = static_cast<int *>(std::malloc(sizeof(int)));
    zl->shapesize = static_cast<int *>(std::malloc(sizeof(int)));
    zl->shapetype = static_cast<int *>(std::malloc(sizeof(int)));
    zl->shapecnt[0] = zl->nzones;
    zl->shapesize[0] = 8;
    zl->shapetype[0] = DB_ZONETYPE_HEX;
    zl->lnodelist = 8 * zl->nzones;
    zl->nodelist = static_cast<int *>(std::malloc(sizeof(int) * zl->lnodelist));
    int *v = zl->nodelist;
    for (int k = 0; k < c; k++)
        for (int j = 0; j < c; j++)
            for (int i = 0; i < c; i++) {
                const int b = i + m * (j + m * k);
                const int corner[8] = {b, b + 1, b + 1 + m, b + m, b + m * m, b + 1 + m * m, b + 1 + m + m * m,
                                       b + m + m * m};
                for (int n = 0; n < 8; n++)
                    *v++ = corner[n];
            }
    zl->max_index = zl->nzones - 1;
    return zl;
}

#endif

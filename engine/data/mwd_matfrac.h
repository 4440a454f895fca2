// Material volume fractions and zone-to-node averages.
#ifndef KVX_ENGINE_DATA_MWD_MATFRAC_H
#define KVX_ENGINE_DATA_MWD_MATFRAC_H

#include "engine/data/mwd.h"

/* The volume fraction of a material in a zone follows the zone's chain of
 * mix entries; mixlen bounds the chain (an entry outside 0..mixlen-1, or a
 * chain longer than mixlen, ends it). */
/* out[z] = volume fraction of material in zone z (z < nzones). */
void ExtractG3Mat(float *out, int nzones, int material, const int *matlist,
                  const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen);
/* Mean of the zone values at each node (0 where no zone touches); counts
 * is scratch of nnodes ints.  shapetype: the zone list's shape types, by
 * which polyhedral groups are walked (none: no polyhedra). */
void UcdZoneToNode(const float *zone_values, const int *nodelist, const int *shapecnt,
                   const int *shapesize, int nshapes, int nnodes, int *counts, float *out,
                   const int *shapetype = nullptr);
/* The same, zone z taking zone_values[index[z]] (faces with zoneno). */
void UcdZoneToNodeIndexed(const float *zone_values, const int *index, const int *nodelist,
                          const int *shapecnt, const int *shapesize, int nshapes, int nnodes,
                          int *counts, float *out);
/* The zonal fraction of a rectilinear block padded by two ghost layers
 * (N = max_index - min_index + 4 per axis; out is i + N0*j + N0*N1*k). */
void ExtractR3Mat(float *out, int n0, int n1, int n2, int material, const int *matlist,
                  const int *strides, const int *mix_next, const int *mix_mat,
                  const float *mix_vf, int mixlen, const int *min_index);
void ReplicateR3Ghosts(float *field, int n0, int n1, int n2);
/* The nodal fraction of a curvilinear block (node counts n0, n1, n2): the
 * mean of the zones around each node.  An axis of one node layer is flat:
 * its zones are the layer itself. */
void ExtractC3Mat(float *out, int n0, int n1, int n2, int material, const int *matlist,
                  const int *strides, const int *mix_next, const int *mix_mat,
                  const float *mix_vf, int mixlen, const int *min_index);

#endif

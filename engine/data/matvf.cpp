// Volume fractions of one material as a field on zones or nodes, and the
// averaging of zone values to the nodes of ucd connectivity.
#include <climits>
#include <cstring>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_matfrac.h"
#include "engine/data/mwd_util.h"

// Each extractor loops over zones and gets one zone's fraction from mwd_volume_fraction, which
// reads a matlist entry and, for a negative one, walks the linked list held in the mix arrays.
// ExtractG3Mat and ExtractR3Mat store one value per zone, while ExtractC3Mat spreads each zone's
// value to its corner nodes and divides by the number of contributions. The Ucd functions do that
// same averaging over a zone list through mwd_zone_to_node. ExtractR3Mat leaves a two-layer border
// at zero, which ReplicateR3Ghosts can fill afterwards. Callers own every output array.
float mwd_volume_fraction(int material, int zone_entry, const int *mix_next, const int *mix_mat,
                          const float *mix_vf, int mixlen, bool *mixed)
{
    *mixed = zone_entry < 0;
    if (zone_entry >= 0)
        return zone_entry == material ? 1.0f : 0.0f;
    // The zone still counts as mixed here, since the flag was set before this test.
    if (!mix_next || !mix_mat || !mix_vf)
        return 0.0f;
    // A negative entry is a one-based position in the mix arrays: -5 gives k = 4. Widening before
    // the negation keeps INT_MIN from overflowing where long is wider than int.
    long k = -static_cast<long>(zone_entry) - 1;
    // Links are one-based too, so a link of 0 makes k = -1 and ends the walk. The step limit stops
    // a list that loops back on itself.
    for (int steps = 0; k >= 0 && k < mixlen && steps < mixlen; steps++) {
        if (mix_mat[k] == material)
            return mix_vf[k];
        k = mix_next[k] - 1;
    }
    return 0.0f;
}

void ExtractG3Mat(float *out, int nzones, int material, const int *matlist,
                  const int *mix_next, const int *mix_mat, const float *mix_vf, int mixlen)
{
    if (!out || !matlist || nzones <= 0)
        return;
    for (int z = 0; z < nzones; z++) {
        bool mixed;
        float vf = mwd_volume_fraction(material, matlist[z], mix_next, mix_mat, mix_vf, mixlen,
                                       &mixed);
        // A fraction outside 0 to 1 is stored unchanged; the messages below only report it.
        out[z] = vf;
        if (!mixed)
            continue;
        if (vf < 0.0f)
            mwd_error("(ExtractG3Mat) - Volume fraction for material at zone %d is less than 0.0\n", z);
        else if (vf > 1.0f)
            mwd_error("(ExtractG3Mat) - Volume fraction for material at zone %d is greater than 1.0\n",
                      z);
    }
}

void mwd_zone_to_node(const float *zone_values, long nvalues, const int *index,
                      const int *nodelist, long lnodelist, const int *shapecnt,
                      const int *shapesize, const int *shapetype, int nshapes, int nnodes,
                      int *counts, float *out)
{
    if (!out || nnodes <= 0)
        return;
    std::vector<int> own;
    if (!counts) {
        own.assign(static_cast<std::size_t>(nnodes), 0);
        counts = own.data();
    }
    // Cleared before the test of zone_values, so missing input yields zeros rather than old
    // contents.
    std::memset(out, 0, sizeof(float) * nnodes);
    std::memset(counts, 0, sizeof(int) * nnodes);
    if (!zone_values)
        return;
    int lnodes = lnodelist > INT_MAX ? INT_MAX : static_cast<int>(lnodelist);
    mwd_for_each_zone(nodelist, lnodes, shapecnt, shapesize, shapetype, nshapes,
                      [&](int zone, const int *nodes, int size) {
                          long at = index ? index[zone] : zone;
                          // A zone without a value adds neither to the sum nor to the count, so it
                          // does not pull its nodes toward zero.
                          if (at < 0 || at >= nvalues)
                              return;
                          float v = zone_values[at];
                          for (int n = 0; n < size; n++) {
                              int node = nodes[n];
                              if (node < 0 || node >= nnodes)
                                  continue;
                              out[node] += v;
                              counts[node]++;
                          }
                      });
    // Nodes that received nothing keep 0 and avoid a division by zero.
    for (int n = 0; n < nnodes; n++)
        if (counts[n])
            out[n] /= static_cast<float>(counts[n]);
}

void UcdZoneToNode(const float *zone_values, const int *nodelist, const int *shapecnt,
                   const int *shapesize, int nshapes, int nnodes, int *counts, float *out,
                   const int *shapetype)
{
    // LONG_MAX as the value count leaves no useful upper bound, so zone_values must cover every
    // zone visited.
    mwd_zone_to_node(zone_values, LONG_MAX, nullptr, nodelist, LONG_MAX, shapecnt, shapesize,
                     shapetype, nshapes, nnodes, counts, out);
}

void UcdZoneToNodeIndexed(const float *zone_values, const int *index, const int *nodelist,
                          const int *shapecnt, const int *shapesize, int nshapes, int nnodes,
                          int *counts, float *out)
{
    // Passing a null index on would mean zones in their own order, so this returns early and
    // leaves out and counts untouched.
    if (!index)
        return;
    mwd_zone_to_node(zone_values, LONG_MAX, index, nodelist, LONG_MAX, shapecnt, shapesize,
                     nullptr, nshapes, nnodes, counts, out);
}

void ExtractR3Mat(float *out, int n0, int n1, int n2, int material, const int *matlist,
                  const int *strides, const int *mix_next, const int *mix_mat,
                  const float *mix_vf, int mixlen, const int *min_index)
{
    if (!out || n0 <= 0 || n1 <= 0 || n2 <= 0)
        return;
    // Border layers stay 0, and so does the whole array when an axis has fewer than 5 entries.
    std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(n0) * n1 * n2);
    if (!matlist || !strides || !min_index)
        return;
    // Two layers are skipped at each end: with n2 = 6, k runs over 2 and 3.
    for (int k = 2; k <= n2 - 3; k++)
        for (int j = 2; j <= n1 - 3; j++)
            for (int i = 2; i <= n0 - 3; i++) {
                // Entry 2 on each axis maps to min_index, and strides address the full matlist,
                // which may be larger than the extracted block.
                long zone = static_cast<long>(i - 2 + min_index[0]) * strides[0] +
                            static_cast<long>(j - 2 + min_index[1]) * strides[1] +
                            static_cast<long>(k - 2 + min_index[2]) * strides[2];
                bool mixed;
                out[i + static_cast<long>(n0) * (j + static_cast<long>(n1) * k)] =
                    mwd_volume_fraction(material, matlist[zone], mix_next, mix_mat, mix_vf, mixlen,
                                        &mixed);
            }
}

void ReplicateR3Ghosts(float *field, int n0, int n1, int n2)
{
    // Below 5 entries an axis has no interior layer to copy from.
    if (!field || n0 < 5 || n1 < 5 || n2 < 5)
        return;
    auto at = [&](int i, int j, int k) -> float & {
        return field[i + static_cast<long>(n0) * (j + static_cast<long>(n1) * k)];
    };
    // Each pass spans the full extent of the other two axes, so later passes carry earlier copies
    // into edges and corners: (0,0,0) takes (2,0,0), which came from (2,2,0), and that from
    // (2,2,2).
    for (int j = 0; j < n1; j++)
        for (int i = 0; i < n0; i++) {
            at(i, j, 0) = at(i, j, 1) = at(i, j, 2);
            at(i, j, n2 - 2) = at(i, j, n2 - 1) = at(i, j, n2 - 3);
        }
    for (int k = 0; k < n2; k++)
        for (int i = 0; i < n0; i++) {
            at(i, 0, k) = at(i, 1, k) = at(i, 2, k);
            at(i, n1 - 2, k) = at(i, n1 - 1, k) = at(i, n1 - 3, k);
        }
    for (int k = 0; k < n2; k++)
        for (int j = 0; j < n1; j++) {
            at(0, j, k) = at(1, j, k) = at(2, j, k);
            at(n0 - 2, j, k) = at(n0 - 1, j, k) = at(n0 - 3, j, k);
        }
}

// The sizes here count nodes, not zones. With sizes 3, 1, 1 there are two zones along the first
// axis, and fractions 1 and 0 give nodes 1, 0.5 and 0.
void ExtractC3Mat(float *out, int n0, int n1, int n2, int material, const int *matlist,
                  const int *strides, const int *mix_next, const int *mix_mat,
                  const float *mix_vf, int mixlen, const int *min_index)
{
    if (!out || n0 <= 0 || n1 <= 0 || n2 <= 0)
        return;
    std::size_t total = static_cast<std::size_t>(n0) * n1 * n2;
    std::memset(out, 0, sizeof(float) * total);
    if (!matlist || !strides || !min_index)
        return;
    int n[3] = {n0, n1, n2};
    int zones[3], step[3];
    for (int d = 0; d < 3; d++) {
        zones[d] = n[d] > 1 ? n[d] - 1 : 1;  // a flat axis has its layer as zones
        step[d] = n[d] > 1 ? 1 : 0;
    }
    // A byte is enough, as at most eight zones meet at a node.
    std::vector<unsigned char> counts(total, 0);
    for (int k = 0; k < zones[2]; k++)
        for (int j = 0; j < zones[1]; j++)
            for (int i = 0; i < zones[0]; i++) {
                long zone = static_cast<long>(i + min_index[0]) * strides[0] +
                            static_cast<long>(j + min_index[1]) * strides[1] +
                            static_cast<long>(k + min_index[2]) * strides[2];
                bool mixed;
                float vf = mwd_volume_fraction(material, matlist[zone], mix_next, mix_mat, mix_vf,
                                               mixlen, &mixed);
                // On a flat axis step is 0, so the zone adds to its single node layer once and
                // never writes beyond it.
                for (int dk = 0; dk <= step[2]; dk++)
                    for (int dj = 0; dj <= step[1]; dj++)
                        for (int di = 0; di <= step[0]; di++) {
                            long node = (i + di) + static_cast<long>(n0) *
                                                       ((j + dj) + static_cast<long>(n1) * (k + dk));
                            out[node] += vf;
                            counts[node]++;
                        }
            }
    for (std::size_t node = 0; node < total; node++)
        if (counts[node])
            out[node] /= static_cast<float>(counts[node]);
}

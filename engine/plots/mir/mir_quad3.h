// The structured block of the 3-D material surfaces as its passes and its
// clean zones' faces see it (engine/plots/mir/mir_quad3.cpp,
// engine/plots/mir/mir_quad3_clean.cpp).
#ifndef KVX_PLOTS_MIR_QUAD3_H
#define KVX_PLOTS_MIR_QUAD3_H

#include <cstring>
#include <utility>
#include <vector>

#include "engine/plots/mir/mir3d.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_seams.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_tets.h"

class MirZoneSet;

namespace mir_quad3 {

// Ring corners of the six zone faces, counter-clockwise seen from outside.
inline constexpr int kFaceRing[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
inline constexpr int kFaceStep[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// The block as every thread of its passes sees it.
struct Quad3Block {
    const float *x, *y, *z;
    int nx, ny, nz;  // node dimensions
    int zx, zy, zz;  // zone dimensions
    int lo[3], hi[3];
    int closed, curvilinear, level;
    const MirSeams *seams;  // none: every ghost layer is an outer one
    ZoneFractions *zf;
    MaterialSurface *s;
    long nface, nedge;
    // Zone z's indices.
    void indices(long z, int *i, int *j, int *k) const
    {
        *i = static_cast<int>(z % zx);
        *j = static_cast<int>((z / zx) % zy);
        *k = static_cast<int>(z / (static_cast<long>(zx) * zy));
    }
    // Whether zone z is in the real range (and so cut when it is mixed).
    bool decomposed(long z) const
    {
        int a, b, c;
        indices(z, &a, &b, &c);
        return real(a, b, c);
    }

    // Whether zone (i, j, k) is in the real range.
    bool real(int i, int j, int k) const
    {
        return i >= lo[0] && i < hi[0] && j >= lo[1] && j < hi[1] && k >= lo[2] && k < hi[2];
    }

    long zid(int i, int j, int k) const { return i + static_cast<long>(zx) * (j + static_cast<long>(zy) * k); }
    long nid(int i, int j, int k) const { return i + static_cast<long>(nx) * (j + static_cast<long>(ny) * k); }
    bool inside(int i, int j, int k) const
    {
        return i >= 0 && i < zx && j >= 0 && j < zy && k >= 0 && k < zz;
    }
    void corner_pos(int i, int j, int k, float p[3]) const
    {
        if (curvilinear) {
            const long n = nid(i, j, k);
            p[0] = x[n];
            p[1] = y[n];
            p[2] = z[n];
        } else {
            p[0] = x[i];
            p[1] = y[j];
            p[2] = z[k];
        }
    }
};

struct Quad3 : Quad3Block {
    MirLargeArray<float> face, edge;  // [material][item], all written by average
    MirLargeArray<int> zones;  // mixed zones decomposed, in order
    long nzones_cut = 0;
    // Scratch per zone.
    std::vector<int> absent_buf;  // 8 face records' absence flags
    std::vector<float> level_buf;
    std::vector<float> corner_buf;
    std::vector<float> around_buf;  // 27 zones x nuse
    MirZoneTies ties;  // the final pass's zones with ties
    std::vector<float> across_buf;
    std::vector<float> tie_buf;  // nuse
    std::vector<float> node_buf;  // nuse
    // Room in the scratch for a zone of nuse materials: the final pass of a
    // zone allocates nothing more.
    void make_scratch(int nuse)
    {
        absent_buf.assign(7 * (nuse + 1), 0);
        level_buf.assign(6 * (nuse + 1), 0.0f);
        corner_buf.assign(8 * (nuse + 1), 0.0f);
        around_buf.assign(27 * (nuse + 1) + 3, 0.0f);
        tie_buf.assign(nuse + 1, 0.0f);
        node_buf.assign(nuse + 1, 0.0f);
        across_buf.reserve(4 * static_cast<size_t>(nuse + 1));
        ties.reserve(nuse, 48);  // (the most tetrahedra of a zone)
    }
};

inline int clampi(int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

// Corner c of zone (i, j, k) (engine/plots/mir/mir_quad3_block.cpp).
void corner_pos_of(const Quad3 &q, int i, int j, int k, int c, float p[3]);
// The same corner in the surface's frame, where the zone is carved.
void corner_in_frame(const Quad3 &q, int i, int j, int k, int c, float p[3]);
// The node, face and edge values of every material from the working
// fractions.
void average(Quad3 &q);
// Grid face of zone (i, j, k) on side f (index into the face values).
long grid_face(const Quad3 &q, int i, int j, int k, int f);
// Grid edge from corner c0 to corner c1 of zone (i, j, k).
long grid_edge(const Quad3 &q, int i, int j, int k, int c0, int c1);
// The 27-zone neighbourhood inside the block, di slowest and dk fastest.
int neighbourhood(const Quad3 &q, int i, int j, int k, int out[27]);
// The zone across face f of real zone (i, j, k), or -1 on the mesh's
// boundary.
long zone_across(const Quad3 &q, int i, int j, int k, int f);
// Bit f: face f of real zone (i, j, k) lies on the mesh's boundary.
unsigned boundary_sides(const Quad3 &q, int i, int j, int k);

// Zones are visited with i slowest and k fastest.  Found in memory order
// (k slowest), each with its key i * zy + j, they are put in that order by
// a stable counting sort on the keys.  (The lists are large blocks, kept
// for the next surface.)
struct PassOrder {
    MirLargeArray<int> zones, keys;
    long count = 0, cap = 0;
    void add(const Quad3 &q, int i, int j, int k)
    {
        if (count == cap) {
            const long fresh = cap ? 2 * cap : 4096;
            for (MirLargeArray<int> *a : {&zones, &keys}) {
                MirLargeArray<int> more;
                more.allocate(static_cast<size_t>(fresh));
                if (count) std::memcpy(more.data(), a->data(), sizeof(int) * count);
                std::swap(a->items, more.items);
            }
            cap = fresh;
        }
        zones[count] = static_cast<int>(q.zid(i, j, k));
        keys[count++] = i * q.zy + j;
    }
    void sort(const Quad3 &q, MirLargeArray<int> *out, long *nout)
    {
        const long nkeys = static_cast<long>(q.zx) * q.zy;
        MirLargeArray<int> start;
        start.allocate(static_cast<size_t>(nkeys + 1));
        std::memset(start.data(), 0, sizeof(int) * (nkeys + 1));
        for (long n = 0; n < count; n++) start[keys[n] + 1]++;
        for (long b = 1; b <= nkeys; b++) start[b] += start[b - 1];
        out->allocate(static_cast<size_t>(count ? count : 1));
        for (long n = 0; n < count; n++) (*out)[start[keys[n]]++] = zones[n];
        *nout = count;
    }
};

// Faces of the clean zones towards other materials (and, closed, on the
// block boundary), two triangles each; towards the null material both
// windings (one in a picture's surface).  The zones with faces are found
// when made, in the order of the passes; their faces are added after the
// cut zones' triangles.
class CleanFaces {
public:
    explicit CleanFaces(Quad3 &q);
    long count() const { return nzones_; }
    int zone(long e) const { return zones_[static_cast<size_t>(e)]; }
    // Every zone's faces, with helper threads for a large block.
    void add();
    // The faces of zone e of the list; on a helper (helper), whose
    // triangles go to the thread's log, 1 for a zone left to the engine's
    // thread before anything of it was done, else 0.
    int add_zone(long e, bool helper) const;

private:
    // The material of a zone filled here, or -1.
    int clean_material(long z) const;
    // The first material that fills a zone, -2 for none.
    int full(long z) const;
    // Face f of zone z, filled by m, is emitted on the block's sides when
    // closed, and towards a zone filled by another material; n is the
    // material across (-2 none).
    bool face_wanted(long z, unsigned side, int f, int m, int *n, bool *boundary) const;

    Quad3 &q_;
    const ZoneFractions &zf_;
    long step_[6];
    MirLargeArray<int> zones_;
    long nzones_ = 0;
};

// The zones of a filled picture's surface whose triangles between two
// drawn materials need not be kept (adds is left holding them); their
// count.
long hidden_zones(const Quad3 &q, const CleanFaces &clean, bool all, MirZoneSet *adds);

}  // namespace mir_quad3

#endif

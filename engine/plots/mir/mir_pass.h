// The passes of the 3-D material interfaces: the working fractions of a
// block's zones and the iterations that carve every zone and correct the
// fractions until the pieces' volumes follow them.
#ifndef KVX_PLOTS_MIR_PASS_H
#define KVX_PLOTS_MIR_PASS_H

#include <cstddef>

struct MaterialSurface;

// Working fractions of the zones of a 3-D block.  A zone whose material
// list entry is a material (not a mix chain) is filled by that material's
// index, read through the list itself; only the other zones keep
// fractions of their own, side by side in the order of the zones.
struct ZoneFractions {
    int *table;  // n + 1 material numbers, the last 0
    int n;       // selected materials
    int nuse;    // materials in use (n or n + 1)
    int nzones;
    const int *matlist;  // the block's material list (the caller's)
    int *index_of;       // [material number < nindex]: its index, n when not selected
    int nindex;
    struct RankWord {
        unsigned long long bits;  // zones with fractions of their own among 64
        unsigned before;          // such zones before these 64
    };
    RankWord *rank;  // per 64 zones
    long nown;       // zones with fractions of their own
    // [material][own zone]: working fractions; targets and next fractions when iterating.
    float *work, *target, *next;
    unsigned char *present;  // per own zone: materials present (at most 255 counted)
    bool unfilled;
};
// The bits set in x.  (Counted in line: without the processor's own
// instruction the compiler's count is a call.)
inline int zf_bits(unsigned long long x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
// The place of zone z among the zones with fractions of their own, or -1.
inline long zf_own(const ZoneFractions *zf, long z)
{
    const ZoneFractions::RankWord &w = zf->rank[z >> 6];
    if (!((w.bits >> (z & 63)) & 1)) return -1;
    const unsigned long long below = w.bits & ((1ULL << (z & 63)) - 1);
    return static_cast<long>(w.before) + zf_bits(below);
}
// The index of the material filling zone z, which has no fractions of its own.
inline int zf_filler(const ZoneFractions *zf, long z)
{
    const int e = zf->matlist[z];
    if (e < zf->nindex) return zf->index_of[e];
    for (int s = 0; s < zf->n; s++)
        if (zf->table[s] == e) return s;
    return zf->n;
}
// Material m's fraction in zone z from one of work, target or next.
inline float zf_fraction(const ZoneFractions *zf, const float *of, int m, long z)
{
    const long at = zf_own(zf, z);
    if (at < 0) return zf_filler(zf, z) == m ? 1.0f : 0.0f;
    return of[m * zf->nown + at];
}
// Every material's fraction in zone z, out[m].
inline void zf_fractions(const ZoneFractions *zf, const float *of, long z, float *out)
{
    const long at = zf_own(zf, z);
    if (at < 0) {
        const int l = zf_filler(zf, z);
        for (int m = 0; m < zf->nuse; m++) out[m] = l == m ? 1.0f : 0.0f;
        return;
    }
    for (int m = 0; m < zf->nuse; m++) out[m] = of[m * zf->nown + at];
}
// Materials present in zone z.
inline int zf_present(const ZoneFractions *zf, long z)
{
    const long at = zf_own(zf, z);
    return at < 0 ? 1 : zf->present[at];
}

int build_zone_fractions(ZoneFractions *zf, const int *matlist, const int *mix_mat,
                         const int *mix_next, const float *mix_vf, int mixlen, int nzones,
                         const int *sel, int nsel, int iter);
void free_zone_fractions(ZoneFractions *zf);

// The front end's side of the passes.
struct PassHooks {
    void *data;
    int (*zone_count)(void *data);
    int (*zone_at)(void *data, int k);  // k-th zone decomposed
    // Calls decompose for each tetrahedron of the zone (fraction, totals,
    // mode given: 0, 1 or MIR_CARVE_HOLD, engine/plots/mir/mir_tets.h) and
    // returns the zone volume (any value not negative in the final pass),
    // or -1 after an overflow.
    double (*decompose_zone)(void *data, int zone, const float *fraction, double *total,
                             int mode);
    void (*recompute)(void *data);
    // The final pass on other threads as well (none: on the engine's
    // alone): a view of the block for one thread, its end, and the final
    // pass of one zone on that thread, whose triangles go to the thread's
    // log (mir_log_triangles): 0, -1 after an overflow, or 1 for a zone
    // left to the engine's thread before anything of it was done.  A view
    // allocates nothing once made.
    void *(*open_worker)(void *data);
    void (*close_worker)(void *worker);
    int (*final_zone)(void *worker, int zone, const float *fraction);
};
// How many threads beside the engine's help the final pass of a block of
// that many cut zones (mir_pass_helpers): none below min_zones, else
// helpers (-1: from the machine's cores), given batches of that many
// zones.  Without a setting: from the cores, from 16384 zones on, in
// batches of 256.
void mir_set_pass_helpers(int helpers, long min_zones, int batch_zones);
int mir_pass_helpers(long zones);
long mir_pass_batch();
// Zones whose pieces do not fit the list are left out of the surface,
// with one message that counts them.  Returns 0.  The correcting passes
// (run_correcting_passes of the one block), then the final pass.
int run_interface_passes(MaterialSurface *s, ZoneFractions *zf, int iter, const PassHooks *h);

// The passes of several blocks run together, where the ghost zones of a
// block stand for real zones of blocks (its own or others).
struct MirPassBlock {
    MaterialSurface *s;
    ZoneFractions *zf;  // none: a block without passes
    const PassHooks *hooks;
};
// Ghost zone ghost_zone of blocks[ghost] stands for zone source_zone of
// blocks[source].
struct MirPassLink {
    int ghost;
    long ghost_zone;
    int source;
    long source_zone;
};
// Up to iter correcting passes over every block; a pass whose largest
// change over all the blocks is below 0.001 ends them.  After each pass
// the ghost zones' fractions are those of the zones they stand for, before
// any block averages them again, so that each pass sees across a seam
// what one block would.
void run_correcting_passes(const MirPassBlock *blocks, int nblocks, const MirPassLink *links,
                           size_t nlinks, int iter);
// The final pass of a block (iter: the iterations its fractions were
// made for).  Returns 0.
int run_final_pass(const MirPassBlock &b, int iter);

#endif

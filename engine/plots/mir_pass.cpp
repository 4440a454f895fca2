// The zone fractions and the correction passes shared by the 3-D material
// surfaces of quad and ucd blocks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/plots/mir.h"
#include "engine/plots/plots_internal.h"

// Builds per-material zone fractions, then nudges the working ones until the volumes cut from
// mixed zones come close to the targets or the passes run out. The tables are built first, used by
// the passes through the caller's hooks, and freed last. Work, target and next share one layout, m
// * nzones + z.
int build_zone_fractions(ZoneFractions *zf, const int *matlist, const int *mix_mat,
                         const int *mix_next, const float *mix_vf, int mixlen, int nzones,
                         const int *sel, int nsel, int iter)
{
    // Cleared before the checks, so rejected input leaves null pointers and zero counts.
    std::memset(zf, 0, sizeof *zf);
    if (!matlist || nzones < 0 || (nsel > 0 && !sel)) return -1;
    MirFractions mf;
    mir_fractions_init(&mf, matlist, nzones, mix_mat, mix_next, mix_vf, mixlen, sel,
                       nsel > 0 ? nsel : 0, iter > 0, false);
    zf->table = mf.mats;
    // The unfilled part counts as one extra material: nuse includes it, n does not.
    zf->n = mf.null_used ? mf.nmat - 1 : mf.nmat;
    zf->nuse = mf.nmat;
    zf->nzones = nzones;
    // The arrays are handed over, not copied; free_zone_fractions releases them.
    zf->work = mf.f;
    zf->target = mf.r;
    zf->next = mf.n;
    zf->present = mf.c;
    zf->unfilled = mf.null_used;
    return 0;
}

void free_zone_fractions(ZoneFractions *zf)
{
    std::free(zf->table);
    mir_free_large(zf->work);
    mir_free_large(zf->target);
    mir_free_large(zf->next);
    mir_free_large(zf->present);
    std::memset(zf, 0, sizeof *zf);
}

int run_interface_passes(MaterialSurface *, ZoneFractions *zf, int iter, const PassHooks *h)
{
    const bool iterating = iter > 0;
    const int nuse = zf->nuse;
    const long nz = zf->nzones;
    float *fraction = static_cast<float *>(plots_alloc(sizeof(float) * (nuse ? nuse : 1)));
    double *total = static_cast<double *>(plots_alloc(sizeof(double) * (nuse ? nuse : 1)));
    int rc = 0;
    // With iter 3, p runs 3, 2, 1 as correcting passes, then 0 as the final one.
    for (int p = iterating ? iter : 0; p >= 0 && rc == 0; p--) {
        float largest = 0;
        const int final_pass = p == 0;
        const int count = h->zone_count(h->data);
        for (int k = 0; k < count; k++) {
            const int z = h->zone_at(h->data, k);
            const float *src = iterating ? zf->target : zf->work;
            for (int m = 0; m < nuse; m++) {
                total[m] = 0;
                fraction[m] = src[m * nz + z];
            }
            const double volume = h->decompose_zone(h->data, z, fraction, total, final_pass);
            if (volume < 0) {
                rc = -1;
                break;
            }
            // Zones with one material have nothing to correct, and zero volume would divide by
            // zero.
            if (final_pass || zf->present[z] <= 1 || volume == 0) continue;
            for (int m = 0; m < nuse; m++) total[m] /= volume;
            if (!iterating) continue;
            for (int m = 0; m < nuse; m++) {
                const float d = static_cast<float>(fraction[m] - total[m]);
                if (std::fabs(d) > largest) largest = std::fabs(d);
                if (std::fabs(d) > 0.00001f)
                    zf->next[m * nz + z] = zf->work[m * nz + z] + static_cast<float>(0.3f * d);
            }
        }
        if (rc == 0 && iterating && p > 0) {
            if (largest < 0.001f) {
                // The loop's decrement turns this into 0, going straight to the final pass.
                p = 1;
            } else {
                std::memcpy(zf->work, zf->next, sizeof(float) * nuse * nz);
                if (h->recompute) h->recompute(h->data);
            }
        }
    }
    std::free(fraction);
    std::free(total);
    return rc;
}

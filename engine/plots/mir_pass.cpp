// The zone fractions and the correction passes shared by the 3-D material
// surfaces of quad and ucd blocks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/data/expr.h"
#include "engine/data/mwd_internal.h"
#include "engine/plots/mir.h"
#include "engine/plots/plots_internal.h"

int build_zone_fractions(ZoneFractions *zf, const int *matlist, const int *mix_mat,
                         const int *mix_next, const float *mix_vf, int mixlen, int nzones,
                         const int *sel, int nsel, int iter)
{
    std::memset(zf, 0, sizeof *zf);
    if (!matlist || nzones < 0 || (nsel > 0 && !sel)) return -1;
    zf->table = static_cast<int *>(plots_alloc(sizeof(int) * (nsel > 0 ? nsel + 1 : 1)));
    int n = 0;
    for (int k = 0; k < nsel; k++)
        if (sel[k] != 0) zf->table[n++] = sel[k];
    zf->table[n] = 0;
    zf->n = n;
    zf->nzones = nzones;
    const long slots = static_cast<long>(n + 1) * nzones;
    zf->work = static_cast<float *>(plots_alloc(sizeof(float) * (slots ? slots : 1)));
    zf->present = static_cast<int *>(plots_alloc(sizeof(int) * (nzones ? nzones : 1)));
    const bool chains = mix_mat && mix_next && mix_vf && mixlen > 0;
    for (int z = 0; z < nzones; z++) {
        const int e = matlist[z];
        int present = 0;
        double sum = 0;
        for (int m = 0; m < n; m++) {
            const int k = zf->table[m];
            float f = 0;
            if (e > 0) {
                if (e == k) {
                    f = 1;
                    present = 1;
                }
            } else if (chains && MixHasMat(&k, 1, mix_mat, mix_next, -e - 1, mixlen) == 0) {
                bool mixed;
                f = mwd_volume_fraction(k, e, mix_next, mix_mat, mix_vf, mixlen, &mixed);
                present++;
            }
            zf->work[static_cast<long>(m) * nzones + z] = f;
            sum += f;
        }
        float nullf = 0;
        if (sum < 0.999999) {
            zf->unfilled = true;
            present++;
            nullf = static_cast<float>(1 - sum);
        }
        zf->work[static_cast<long>(n) * nzones + z] = nullf;
        zf->present[z] = present;
    }
    zf->nuse = zf->unfilled ? n + 1 : n;
    if (iter > 0) {
        const long used = static_cast<long>(zf->nuse) * nzones;
        zf->target = static_cast<float *>(plots_alloc(sizeof(float) * (used ? used : 1)));
        zf->next = static_cast<float *>(plots_alloc(sizeof(float) * (used ? used : 1)));
        std::memcpy(zf->target, zf->work, sizeof(float) * used);
        std::memcpy(zf->next, zf->work, sizeof(float) * used);
    }
    return 0;
}

void free_zone_fractions(ZoneFractions *zf)
{
    std::free(zf->table);
    std::free(zf->work);
    std::free(zf->target);
    std::free(zf->next);
    std::free(zf->present);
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

// The selected materials and a zone's fractions from its material-list
// entry.
#include "engine/plots/mir/mir_entry.h"

#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/plots/plots_internal.h"

// Packs a selection into a 0-ended list and reads how much of each listed material a zone holds:
// an unmixed entry gives 1 to the material equal to it, a mixed one is looked up in the chains.
int *mir_selected_materials(const int *sel, int nsel, int *n)
{
    if (nsel < 0) nsel = 0;
    // One place more than the selection, so the ending 0 fits even when nothing is left out.
    int *mats = static_cast<int *>(plots_alloc(sizeof(int) * (nsel + 1)));
    int k = 0;
    for (int i = 0; i < nsel; i++)
        if (sel[i] != 0) mats[k++] = sel[i];
    mats[k] = 0;
    *n = k;
    return mats;
}

double mir_entry_fractions(int e, const int *mats, int n, bool chains, const int *mix_mat,
                           const int *mix_next, const float *mix_vf, int mixlen, float *f,
                           long stride, int *count)
{
    int c = 0;
    double sum = 0;
    for (int s = 0; s < n; s++) {
        const int m = mats[s];
        float v = 0;
        if (e < 0) {
            bool mixed;
            // Entry -1 starts at chain index 0, entry -5 at index 4. A result of 0 is taken as
            // found.
            if (chains && MixHasMat(&m, 1, mix_mat, mix_next, -e - 1, mixlen) == 0) {
                v = mwd_volume_fraction(m, e, mix_next, mix_mat, mix_vf, mixlen, &mixed);
                c++;
            }
        } else if (e == m) {
            v = 1;
            c = 1;
        }
        // Absent materials are written too, as 0, so the table needs no clearing beforehand.
        f[s * stride] = v;
        sum += v;
    }
    *count = c;
    return sum;
}

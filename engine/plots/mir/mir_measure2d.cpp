// The measuring passes of 2-D material interfaces over several blocks at
// once: a ghost zone that stands for a real zone (MirGhosts' links) takes
// that zone's corrected fractions after every pass, so that the zones
// beside it see across the seam what one block would.
#include <algorithm>

#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_ghosts.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"

namespace {

// The index in `to`'s table of material index s of `from`'s: the selected
// materials come in the same order in every block, the null material
// last where a block has it in use.  -1 when `to` does not have it.
int same_material(const MirFractions &from, int s, const MirFractions &to)
{
    const int from_selected = from.nmat - (from.null_used ? 1 : 0);
    const int to_selected = to.nmat - (to.null_used ? 1 : 0);
    if (s < from_selected) return s < to_selected ? s : -1;
    return to.null_used ? to.nmat - 1 : -1;
}

// One link's blocks, when both are measured here.
struct Ends {
    MirFractions *ghost = nullptr, *source = nullptr;
    MirQuad2 *ghost_quad = nullptr, *source_quad = nullptr;
    MirUcd2 *ghost_ucd = nullptr, *source_ucd = nullptr;
};

bool ends_of(const MirGhosts::Link &l, MirQuad2 *const *quads, int nq, MirUcd2 *const *ucds, int nu, Ends *e)
{
    auto quad = [&](int b) { return b >= 0 && b < nq ? quads[b] : nullptr; };
    auto ucd = [&](int b) { return b >= 0 && b < nu ? ucds[b] : nullptr; };
    if (l.quad) e->ghost_quad = quad(l.block);
    else e->ghost_ucd = ucd(l.block);
    if (l.source_quad) e->source_quad = quad(l.source_block);
    else e->source_ucd = ucd(l.source_block);
    e->ghost = e->ghost_quad ? &e->ghost_quad->fractions() : e->ghost_ucd ? &e->ghost_ucd->fractions() : nullptr;
    e->source = e->source_quad ? &e->source_quad->fractions()
                : e->source_ucd ? &e->source_ucd->fractions()
                                : nullptr;
    return e->ghost && e->source && l.zone >= 0 && l.zone < e->ghost->nzones && l.source_zone >= 0 &&
           l.source_zone < e->source->nzones;
}

}  // namespace

void mir_measure_2d(MirQuad2 *const *quads, int nq, MirUcd2 *const *ucds, int nu,
                    const MirGhosts::Link *links, size_t nlinks, int iter)
{
    if (iter <= 0) return;
    // A ucd ghost zone takes its zone's adjustments, measured there.
    for (size_t k = 0; k < nlinks; k++) {
        Ends e;
        if (ends_of(links[k], quads, nq, ucds, nu, &e) && e.ghost_ucd) e.ghost_ucd->measured(links[k].zone, false);
    }
    for (int p = iter; p > 0; p--) {
        float maxdiff = 0;
        for (int b = 0; b < nq; b++)
            if (quads[b]) maxdiff = std::max(maxdiff, quads[b]->pass(0));
        for (int b = 0; b < nu; b++)
            if (ucds[b]) maxdiff = std::max(maxdiff, ucds[b]->pass(0));
        if (maxdiff < 0.01f) return;
        for (size_t k = 0; k < nlinks; k++) {
            const MirGhosts::Link &l = links[k];
            Ends e;
            if (!ends_of(l, quads, nq, ucds, nu, &e) || !e.ghost_ucd) continue;
            const MirFractions &g = *e.ghost, &src = *e.source;
            float *adj = e.ghost_ucd->adjustments();
            for (int s = 0; s < g.nmat; s++) {
                const int t = same_material(g, s, src);
                float &a = adj[s * g.nzones + l.zone];
                if (e.source_ucd)
                    a = t < 0 ? 0.0f : e.source_ucd->adjustments()[t * src.nzones + l.source_zone];
                else
                    a = (t < 0 ? 0.0f : src.n[t * src.nzones + l.source_zone]) - g.f[s * g.nzones + l.zone];
            }
        }
        for (int b = 0; b < nq; b++)
            if (quads[b]) quads[b]->take();
        for (int b = 0; b < nu; b++)
            if (ucds[b]) ucds[b]->take();
        for (size_t k = 0; k < nlinks; k++) {
            const MirGhosts::Link &l = links[k];
            Ends e;
            if (!ends_of(l, quads, nq, ucds, nu, &e)) continue;
            MirFractions &g = *e.ghost;
            const MirFractions &src = *e.source;
            for (int s = 0; s < g.nmat; s++) {
                const int t = same_material(g, s, src);
                const float v = t < 0 ? 0.0f : src.f[t * src.nzones + l.source_zone];
                g.f[s * g.nzones + l.zone] = v;
                if (e.ghost_quad) g.n[s * g.nzones + l.zone] = v;
            }
        }
    }
}

void mir_draw_2d(const MirFractions &mf, int fill, int per_material, const int *colors, int ncolors,
                 const std::function<void()> &pass, const std::function<void(int, int)> &edges)
{
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(1);
    pass();
    if (fill) return;
    for (int s = 0; s < mf.nmat; s++) {
        const int N = mf.mats[s];
        if (N == 0) continue;
        if (per_material) PSetLineColorIndex(GetDefaultColorIndex(MaterialColorItem(N), colors, ncolors, -1));
        edges(s, N);
    }
}

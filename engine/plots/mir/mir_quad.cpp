// Material pictures of 2-D quad blocks: clean zones filled material by
// material, mixed zones split into four sub-zones each and divided among
// the materials by levels averaged from the neighbouring zones.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/plots/kernels.h"
#include "engine/plots/mir/mir_poly.h"
#include "engine/plots/mir/mir2d.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_entry.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"
#include "engine/windows/color.h"
#include "ruv/ruv.h"

// Fills f as one row of nzones per material, so material s of zone z lies at f[s * nzones + z],
// and c with the number of materials in a zone. Room is taken for one row more than the selection,
// the last being the null material's, and nmat counts that row only if some zone needed it.
void mir_fractions_init(MirFractions *mf, const int *matlist, long nzones, const int *mix_mat,
                        const int *mix_next, const float *mix_vf, int mixlen, const int *sel,
                        int nsel, bool iterating, bool lone_mixed_unfilled)
{
    std::memset(mf, 0, sizeof *mf);
    int n;
    mf->mats = mir_selected_materials(sel, nsel, &n);
    mf->nzones = nzones;
    const long slots = static_cast<long>(n + 1) * nzones;
    mf->f = static_cast<float *>(mir_alloc_large(sizeof(float) * slots));
    mf->c = static_cast<unsigned char *>(mir_alloc_large(static_cast<size_t>(nzones)));
    float *null_f = mf->f + static_cast<long>(n) * nzones;
    const bool chains = mix_mat && mix_next && mix_vf && mixlen > 0;
    for (long z = 0; z < nzones; z++) {
        const int e = matlist[z];
        int c;
        const double sum = mir_entry_fractions(e, mf->mats, n, chains, mix_mat, mix_next, mix_vf,
                                               mixlen, mf->f + z, nzones, &c);
        // (The null material's fractions are written from its first zone
        // on: a selection that fills every zone leaves its pages untouched.)
        if (sum < 0.999999 || (lone_mixed_unfilled && e < 1 && c == 1)) {
            c++;
            // On first use the row is cleared for the zones already passed: if zone 5 is the first
            // that falls short, entries 0 to 4 are zeroed here, and from then on the loop writes
            // an entry for each zone itself.
            if (!mf->null_used) std::memset(null_f, 0, sizeof(float) * z);
            null_f[z] = static_cast<float>(1 - sum);
            mf->null_used = true;
        } else if (mf->null_used) {
            null_f[z] = 0;
        }
        // The count is capped because a cast of 256 would wrap to 0, and the passes would then
        // skip the zone as one with nothing to divide.
        mf->c[z] = static_cast<unsigned char>(c < 255 ? c : 255);
    }
    mf->nmat = mf->null_used ? n + 1 : n;
    if (iterating) {
        // The copies cover the rows in use, without the null row when it is not needed. An empty
        // selection or block still asks for one float, never for a size of 0.
        const long used = static_cast<long>(mf->nmat) * nzones;
        mf->r = static_cast<float *>(mir_alloc_large(sizeof(float) * (used ? used : 1)));
        mf->n = static_cast<float *>(mir_alloc_large(sizeof(float) * (used ? used : 1)));
        // r keeps the fractions as given and is the goal the passes compare areas with; n gathers
        // the values for the next pass. Both are taken before any correction of f, and r is not
        // changed by it later.
        std::memcpy(mf->r, mf->f, sizeof(float) * used);
        std::memcpy(mf->n, mf->f, sizeof(float) * used);
    }
}

// The material list goes back to std::free and the fraction arrays to mir_free_large, matching
// mir_alloc_large. r and n are null here unless the block was iterating. Clearing the struct
// afterwards leaves no stale pointer or count behind.
void mir_fractions_free(MirFractions *mf)
{
    std::free(mf->mats);
    mir_free_large(mf->f);
    mir_free_large(mf->r);
    mir_free_large(mf->n);
    mir_free_large(mf->c);
    std::memset(mf, 0, sizeof *mf);
}

namespace {

// Fill area sets of up to 64 quads.
struct QuadBatch {
    // Room for 64 quads of 4 corners, quad k starting at 4 * k.
    float x[256], y[256];
    int count = 0;
    void flush()
    {
        // An area set is described by the index of the last corner of each of its areas: 3, 7, 11
        // and so on up to 255. The table is the same for all batches, so it is built once.
        static const int *ends = [] {
            static int e[64];
            for (int k = 0; k < 64; k++) e[k] = 4 * k + 3;
            return e;
        }();
        if (count) PFillAreaSet(count, ends, x, y);
        count = 0;
    }
    void add(const float *qx, const float *qy)
    {
        std::memcpy(x + 4 * count, qx, 4 * sizeof(float));
        std::memcpy(y + 4 * count, qy, 4 * sizeof(float));
        // A full batch is sent at once, so the next add has room. A part-filled one stays until
        // flush is called, as nothing sends it when the batch goes out of scope.
        if (++count == 64) flush();
    }
};

// Zones are bucketed by material in one walk (i outer, j inner), so that
// each listed material draws its zones in walk order without another walk.
template <class Corner, class Zone>
void fill_clean_quads(const int *mats, int nmats, const int *colors, int ncolors, int i0, int i1,
                      int j0, int j1, Corner corner, Zone zone_material)
{
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(1);
    std::unordered_map<int, int> slot;
    for (int k = 0; k < nmats; k++)
        if (mats[k] != 0) slot.emplace(mats[k], static_cast<int>(slot.size()));
    if (slot.empty() || i1 <= i0 || j1 <= j0) return;
    const long rows = j1 - j0, zones = static_cast<long>(i1 - i0) * rows;
    std::vector<int> which(zones);
    std::vector<long> start(slot.size() + 1, 0);
    int last_m = 0, last_s = -1;  // the last lookup: neighbours often share a material
    bool cached = false;
    for (long q = 0; q < zones; q++) {
        const int m = zone_material(i0 + static_cast<int>(q / rows), j0 + static_cast<int>(q % rows));
        if (!cached || m != last_m) {
            auto it = slot.find(m);
            last_m = m;
            last_s = it == slot.end() ? -1 : it->second;
            cached = true;
        }
        which[q] = last_s;
        // Counts go one place up so that the running sum below turns them into starts: counts of
        // 2, 0 and 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5, slot s owning the range from
        // start[s] to start[s + 1].
        if (last_s >= 0) start[last_s + 1]++;
    }
    for (size_t s = 1; s < start.size(); s++) start[s] += start[s - 1];
    std::vector<long> order(start.back()), fill_at(start.begin(), start.end() - 1);
    // fill_at is a moving copy of the starts, so start itself stays intact for the drawing loop.
    // Zones of materials not listed have slot -1 and are left out.
    for (long q = 0; q < zones; q++)
        if (which[q] >= 0) order[fill_at[which[q]]++] = q;
    QuadBatch batch;
    for (int k = 0; k < nmats; k++) {
        const int m = mats[k];
        if (m == 0) continue;
        PSetInteriorColorIndex(GetDefaultColorIndex(MaterialColorItem(m), colors, ncolors, -1));
        const int s = slot[m];
        for (long o = start[s]; o < start[s + 1]; o++) {
            const int i = i0 + static_cast<int>(order[o] / rows);
            const int j = j0 + static_cast<int>(order[o] % rows);
            float qx[4], qy[4];
            corner(i, j, qx, qy);
            // The corners go round the quad, the upper right one before the upper left. The passes
            // over mixed zones keep their corners in another order, with the upper left third.
            corner(i + 1, j, qx + 1, qy + 1);
            corner(i + 1, j + 1, qx + 2, qy + 2);
            corner(i, j + 1, qx + 3, qy + 3);
            batch.add(qx, qy);
        }
        // The batch must be emptied before the next material sets its colour, or the quads left in
        // it would be filled in that colour.
        batch.flush();
    }
}

}  // namespace

// Node (i, j) takes its x from i and its y from j alone, so x must reach index i1 and y index j1.
// The strides let the material array run along either axis first.
void FillCleanZonesRect(const float *x, const float *y, const int *matlist, const int *strides,
                        const int *mats, int nmats, const int *colors, int ncolors, int i0,
                        int i1, int j0, int j1)
{
    fill_clean_quads(
        mats, nmats, colors, ncolors, i0, i1, j0, j1,
        [&](int i, int j, float *px, float *py) {
            *px = x[i];
            *py = y[j];
        },
        [&](int i, int j) { return matlist[i * strides[0] + j * strides[1]]; });
}

// Coordinates are stored with i fastest, nx nodes to a row, while the materials have rows of nzx
// zones. The products are formed as long so that large blocks do not overflow an int.
void FillCleanZonesCurv(const float *x, const float *y, int nx, int i0, int i1, int j0, int j1,
                        const int *matlist, int nzx, const int *mats, int nmats,
                        const int *colors, int ncolors)
{
    fill_clean_quads(
        mats, nmats, colors, ncolors, i0, i1, j0, j1,
        [&](int i, int j, float *px, float *py) {
            *px = x[i + static_cast<long>(j) * nx];
            *py = y[i + static_cast<long>(j) * nx];
        },
        [&](int i, int j) { return matlist[i + static_cast<long>(j) * nzx]; });
}

namespace {

void clean_edge(float xa, float ya, float xb, float yb, int number)
{
    const float ex[2] = {xa, xb}, ey[2] = {ya, yb};
    PPolyline(2, ex, ey);
    // While boundaries are being collected the edge is also recorded, and the material number is
    // set first so that the segment is filed under it.
    if (bnd_print && bnd_collecting) {
        set_bnd_material(number);
        add_bnd_segments(ex, ey, 2);
    }
}

}  // namespace

// Checks the block, makes its fractions, corrects those of mixed zones, chooses the frame and
// sizes the scratch that pass uses. It returns false with a message before anything is allocated,
// and must have returned true before pass, take or draw is called.
bool MirQuad2::start(const float *x, const float *y, int nx, int i0, int i1, int j0, int j1,
                     const int *matlist, int nzx, int nzy, const int *mix_mat, const int *mix_next,
                     const float *mix_vf, int mixlen, const int *mats, int nmats, const int *colors,
                     int ncolors, int per_material, int fill, int iter, int curvilinear,
                     const int *cover_lo, const int *cover_hi, const MirFrame *frame)
{
    if (!x || !y || !matlist || nzx <= 0 || nzy <= 0 || (nmats > 0 && !mats)) {
        ErrorMsg("Material interfaces: the block has no mesh or material data");
        return false;
    }
    // A reversed range becomes an empty one, which is accepted and draws nothing. In a curvilinear
    // block the zones up to i1 need i1 + 1 nodes in a row, hence the test on nx.
    if (i1 < i0) i1 = i0;
    if (j1 < j0) j1 = j0;
    if (i0 < 0 || j0 < 0 || i1 > nzx || j1 > nzy || (curvilinear && i1 > i0 && nx < i1 + 1)) {
        ErrorMsg("Material interfaces: the zone range does not fit the material data");
        return false;
    }
    // The pointers are kept, not the data, so the mesh, the material list and the colours must
    // outlive this object.
    x_ = x, y_ = y, nx_ = nx, curvilinear_ = curvilinear;
    i0_ = i0, i1_ = i1, j0_ = j0, j1_ = j1, nzx_ = nzx, matlist_ = matlist;
    colors_ = colors, ncolors_ = ncolors, per_material_ = per_material, fill_ = fill;
    // The zones inside the mesh: the real range and the ghost layers
    // beyond its sides that other blocks hold as real zones.  Only a side
    // with no such layer beyond it is the border, where the neighbours are
    // mirrored.
    ci0_ = i0, ci1_ = i1, cj0_ = j0, cj1_ = j1;
    if (cover_lo && cover_hi && i1 > i0 && j1 > j0) {
        // The covered range is widened to hold at least the drawn zones and cut to the arrays.
        // With nzx 10, drawn zones 1 to 8 (i0 1, i1 9) and a cover of 0 to 10, zone 1 reads its
        // left neighbour from ghost zone 0; without a cover it would be mirrored as a border zone.
        ci0_ = std::max(0, std::min(cover_lo[0], i0));
        ci1_ = std::min(nzx, std::max(cover_hi[0], i1));
        cj0_ = std::max(0, std::min(cover_lo[1], j0));
        cj1_ = std::min(nzy, std::max(cover_hi[1], j1));
    }
    nz_ = static_cast<long>(nzx) * nzy;
    iterating_ = iter > 0;
    mir_fractions_init(&mf_, matlist, nz_, mix_mat, mix_next, mix_vf, mixlen, mats,
                       nmats > 0 ? nmats : 0, iterating_, true);
    // Set only once the fractions exist, since the destructor frees them on this sign alone.
    started_ = true;
    const int nt = mf_.nmat;
    float *f = mf_.f;
    // A ghost zone at a seam is corrected as the zone it stands for is in
    // its own block, so that both blocks see the same neighbour there.
    for (int i = ci0_; i < ci1_; i++)
        for (int j = cj0_; j < cj1_; j++) {
            const long z = zid(i, j);
            if (mf_.c[z] <= 1) continue;
            for (int s = 0; s < nt; s++) {
                float &v = f[s * nz_ + z];
                // Values of exactly 0 and 1 are left alone because pass tests for them to tell an
                // absent material from a full one.
                if (v > 0 && v < 1) v = mir_correct_fraction(v);
            }
        }
    // n has to start from the corrected values: pass adds its changes to n, and take copies n over
    // f for the drawn zones, so the uncorrected copy would undo the correction.
    if (iterating_) std::memcpy(mf_.n, f, sizeof(float) * nt * nz_);
    // The frame the mixed zones are divided in: the data's, or the one of
    // the nodes of the zones drawn (mir_block_frame).
    MirFrame own;
    if (frame) {
        own = *frame;
    } else {
        float lo[3] = {HUGE_VALF, HUGE_VALF, 0}, hi[3] = {-HUGE_VALF, -HUGE_VALF, 0};
        if (i1 > i0 && j1 > j0 && !curvilinear) {
            mir_span(x + i0, i1 - i0 + 1, &lo[0], &hi[0]);
            mir_span(y + j0, j1 - j0 + 1, &lo[1], &hi[1]);
        } else if (i1 > i0 && j1 > j0) {
            // The rows are measured one by one, as the drawn nodes may be only part of each row
            // and nodes outside the range must not widen the frame.
            for (int j = j0; j <= j1; j++) {
                float a, b;
                mir_span(x + i0 + static_cast<long>(j) * nx, i1 - i0 + 1, &a, &b);
                lo[0] = std::fmin(lo[0], a), hi[0] = std::fmax(hi[0], b);
                mir_span(y + i0 + static_cast<long>(j) * nx, i1 - i0 + 1, &a, &b);
                lo[1] = std::fmin(lo[1], a), hi[1] = std::fmax(hi[1], b);
            }
        }
        own = mir_block_frame(lo, hi);
    }
    at_[0] = own.origin[0];
    at_[1] = own.origin[1];
    // The scratch is sized here for all passes: per material 9 levels (4 corners, 4 side
    // midpoints, the centre), 4 areas, 4 outer and 3 inner flags.
    lev_.assign(9 * nt, 0.0f);
    area_.assign(4 * nt, 0.0f);
    presence_.assign(nt, 0.0f);
    outer_.assign(4 * nt, 0);
    inner_.assign(3 * nt, 0);
    return true;
}

MirQuad2::~MirQuad2()
{
    if (started_) mir_fractions_free(&mf_);
}

void MirQuad2::node(int i, int j, float *px, float *py) const
{
    if (curvilinear_) {
        *px = x_[i + static_cast<long>(j) * nx_];
        *py = y_[i + static_cast<long>(j) * nx_];
    } else {
        *px = x_[i];
        *py = y_[j];
    }
}

// Divides each mixed zone into four sub-zones, has them carved by material and, when iterating,
// returns the largest gap between a wanted fraction and the area obtained. Without iterating it
// returns 0. It reads f and writes changes to n, so the order of the zones does not affect the
// result; f changes when take is called.
float MirQuad2::pass(int draw)
{
    const int nt = mf_.nmat;
    const long nz = nz_;
    const float *f = mf_.f;
    const float *orig = iterating_ ? mf_.r : mf_.f;
    const unsigned char *c = mf_.c;
    // Per-material scratch: node levels (9), outer side flags (4), inner
    // flags (3), areas (4), presence.
    float *lc0 = &lev_[0], *lc1 = &lev_[nt], *lc2 = &lev_[2 * nt], *lc3 = &lev_[3 * nt];
    float *lbm = &lev_[4 * nt], *ltm = &lev_[5 * nt], *llm = &lev_[6 * nt], *lrm = &lev_[7 * nt];
    float *lce = &lev_[8 * nt];
    int *F1 = &inner_[0], *F2 = &inner_[nt], *F3 = &inner_[2 * nt];
    float maxdiff = 0;
    for (int i = i0_; i < i1_; i++)
        for (int j = j0_; j < j1_; j++) {
            const long Z = zid(i, j);
            if (c[Z] <= 1) continue;
            float px[4], py[4];
            node(i, j, &px[0], &py[0]);
            node(i + 1, j, &px[1], &py[1]);
            node(i, j + 1, &px[2], &py[2]);
            node(i + 1, j + 1, &px[3], &py[3]);
            // The origin comes off before any midpoint is formed, so the averages are taken of
            // small numbers. This c hides the array of material counts within the loop.
            for (int c = 0; c < 4; c++) {
                px[c] -= at_[0];
                py[c] -= at_[1];
            }
            const float bx = (px[0] + px[1]) / 2, by = (py[0] + py[1]) / 2;
            const float tx = (px[2] + px[3]) / 2, ty = (py[2] + py[3]) / 2;
            const float lx = (px[0] + px[2]) / 2, ly = (py[0] + py[2]) / 2;
            const float rx = (px[1] + px[3]) / 2, ry = (py[1] + py[3]) / 2;
            const float cx = (px[0] + px[1] + px[2] + px[3]) / 4;
            const float cy = (py[0] + py[1] + py[2] + py[3]) / 4;
            // The corners are stored row by row, so the last two are swapped to go round the zone;
            // in stored order the outline would cross itself and its halves would cancel in the
            // area.
            const float ox[4] = {px[0], px[1], px[3], px[2]};
            const float oy[4] = {py[0], py[1], py[3], py[2]};
            const float zarea = polygon_area2(4, ox, oy);
            // A material holds a sub-zone's inner side when it has more
            // than a sliver of the sub-zone.
            const float sliver = static_cast<float>(MIR_SLIVER_PART * zarea);

            const bool lb = i == ci0_, rb = i == ci1_ - 1, bb = j == cj0_, tb = j == cj1_ - 1;
            int il = i - 1, ir = i + 1, jb = j - 1, jt = j + 1;
            // In a block one zone wide both neighbours become the zone itself, so that mirroring
            // reads inside the array. Otherwise an index beyond the border may be formed below,
            // but the tests on lb, rb, bb and tb keep it from being read.
            if (lb && rb) il = ir = i;
            if (bb && tb) jb = jt = j;
            const long L = zid(il, j), R = zid(ir, j), B = zid(i, jb), T = zid(i, jt);
            const long BL = zid(il, jb), BR = zid(ir, jb), TL = zid(il, jt), TR = zid(ir, jt);
            for (int s = 0; s < nt; s++) {
                const float *cur = f + s * nz;
                const float *org = orig + s * nz;
                const float vz = cur[Z];
                // Gives the level beyond a border by carrying on the slope from the opposite
                // neighbour X: with 0.4 here and 0.7 at X it is 0.1. A neighbour full of the
                // material gives 0 and one without it gives 1. The test uses the wanted fractions,
                // as iterating moves the working ones; the result may lie outside 0 to 1.
                auto edge_mirror = [&](long X) {
                    if (org[X] == 1) return 0.0f;
                    if (org[X] == 0) return 1.0f;
                    return 2 * vz - cur[X];
                };
                // The same for a diagonal neighbour, with X reflected through zone Q whose level
                // is q. The fixed 0 and 1 apply only where Q differs from X: if both are full, 2 *
                // 1 - 1 gives 1 and the full region simply goes on past the border.
                auto diag_mirror = [&](long X, long Q, float q) {
                    if (org[X] == 1 && org[Q] < 1) return 0.0f;
                    if (org[X] == 0 && org[Q] > 0) return 1.0f;
                    return 2 * q - cur[X];
                };
                const float vb = bb ? edge_mirror(T) : cur[B];
                const float vt = tb ? edge_mirror(B) : cur[T];
                const float vl = lb ? edge_mirror(R) : cur[L];
                const float vr = rb ? edge_mirror(L) : cur[R];
                float vbl, vbr, vtl, vtr;
                // In a corner of the block the opposite diagonal is reflected through this zone.
                // Along one side the reflection goes through the real neighbour on that side,
                // which is why the four side levels are found first.
                if (bb && lb) vbl = diag_mirror(TR, Z, vz);
                else if (bb) vbl = diag_mirror(TL, L, vl);
                else if (lb) vbl = diag_mirror(BR, B, vb);
                else vbl = cur[BL];
                if (bb && rb) vbr = diag_mirror(TL, Z, vz);
                else if (bb) vbr = diag_mirror(TR, R, vr);
                else if (rb) vbr = diag_mirror(BL, B, vb);
                else vbr = cur[BR];
                if (tb && lb) vtl = diag_mirror(BR, Z, vz);
                else if (tb) vtl = diag_mirror(BL, L, vl);
                else if (lb) vtl = diag_mirror(TR, T, vt);
                else vtl = cur[TL];
                if (tb && rb) vtr = diag_mirror(BL, Z, vz);
                else if (tb) vtr = diag_mirror(BR, R, vr);
                else if (rb) vtr = diag_mirror(TL, T, vt);
                else vtr = cur[TR];
                lce[s] = vz;
                lbm[s] = (vb + vz) / 2;
                ltm[s] = (vt + vz) / 2;
                llm[s] = (vl + vz) / 2;
                lrm[s] = (vr + vz) / 2;
                // A corner's level is the mean of the four zones around it, summed lower left,
                // lower right, upper left, upper right. Inside the covered range all four zones so
                // reach the very same rounded value; another order in one of them could differ in
                // the last bit, and interfaces would not meet.
                lc0[s] = (vbl + vb + vl + vz) / 4;
                lc1[s] = (vb + vbr + vz + vr) / 4;
                lc2[s] = (vl + vz + vtl + vt) / 4;
                lc3[s] = (vz + vr + vt + vtr) / 4;
                // A non-zero flag keeps a side from being drawn: on the border, or where the
                // neighbour holds the material too. The border test comes first because the
                // neighbour's index may lie outside the array.
                outer_[s] = bb || org[B] > 0;           // bottom
                outer_[nt + s] = rb || org[R] > 0;      // right
                outer_[2 * nt + s] = tb || org[T] > 0;  // top
                outer_[3 * nt + s] = lb || org[L] > 0;  // left
                // Presence comes from the wanted fraction, so a material whose working value has
                // been pushed to 0 or below is still carved.
                presence_[s] = org[Z];
            }
            const int *ob = &outer_[0], *orr = &outer_[nt], *ot = &outer_[2 * nt], *ol = &outer_[3 * nt];
            // partition_subzone2 adds to the areas it is given, so they start from 0 for each
            // zone.
            std::fill(area_.begin(), area_.end(), 0.0f);
            float *A1 = &area_[0], *A2 = &area_[nt], *A3 = &area_[2 * nt], *A4 = &area_[3 * nt];
            auto sub = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3, const float *l0, const float *l1, const float *l2,
                           const float *l3, const SideFlags &sf, float *a) {
                const float sx[4] = {x0, x1, x2, x3}, sy[4] = {y0, y1, y2, y3};
                const float *const sl[4] = {l0, l1, l2, l3};
                partition_subzone2(nt, mf_.mats, colors_, ncolors_, sx, sy, sl, per_material_, fill_,
                                   &sf, presence_.data(), a, draw, at_);
            };
            // Flags are listed bottom, right, top, left. Inner sides are left to the later of the
            // two sub-zones that meet there, so this first one draws none of its own.
            const SideFlags s1 = {{ob, nullptr, nullptr, ol}};
            sub(px[0], py[0], bx, by, lx, ly, cx, cy, lc0, lbm, llm, lce, s1, A1);
            // F1 must be filled between the first sub-zone and the next two: it is the left side
            // of the second and the bottom of the third. F2 and F3 serve the fourth in the same
            // way, so the four calls cannot be reordered.
            for (int s = 0; s < nt; s++) F1[s] = A1[s] > sliver;
            const SideFlags s2 = {{ob, orr, nullptr, F1}};
            sub(bx, by, px[1], py[1], cx, cy, rx, ry, lbm, lc1, lce, lrm, s2, A2);
            const SideFlags s3 = {{F1, nullptr, ot, ol}};
            sub(lx, ly, cx, cy, px[2], py[2], tx, ty, llm, lce, lc2, ltm, s3, A3);
            for (int s = 0; s < nt; s++) {
                F2[s] = A2[s] > sliver;
                F3[s] = A3[s] > sliver;
            }
            const SideFlags s4 = {{F2, orr, ot, F3}};
            sub(cx, cy, rx, ry, tx, ty, px[3], py[3], lce, lrm, ltm, lc3, s4, A4);
            // Written as a negated comparison so that an area that is not a number is skipped
            // together with zero and negative ones, before the division below.
            if (!iterating_ || !(zarea > 0)) continue;
            for (int s = 0; s < nt; s++) {
                const float o = orig[s * nz + Z];
                if (!(o > 0)) continue;
                const float a = (A1[s] + A2[s] + A3[s] + A4[s]) / zarea;
                const float d = o - a;
                maxdiff = std::fmax(maxdiff, std::fabs(d));
                // Two fifths of the gap is added for the next pass: a wanted 0.30 with 0.25
                // obtained raises n by 0.02. Gaps up to 0.00001 count for the returned maximum but
                // change nothing.
                if (std::fabs(d) > 0.00001f) mf_.n[s * nz + Z] += 0.4f * d;
            }
        }
    return maxdiff;
}

MirFractions &MirQuad2::fractions() { return mf_; }

long MirQuad2::zid(int i, int j) const { return i + static_cast<long>(j) * nzx_; }

// Makes the values gathered by pass the working ones, for the drawn zones alone; ghost zones keep
// theirs. It needs a block started with iter above 0, as n is not allocated otherwise.
void MirQuad2::take()
{
    for (int s = 0; s < mf_.nmat; s++)
        for (int i = i0_; i < i1_; i++)
            for (int j = j0_; j < j1_; j++) mf_.f[s * nz_ + zid(i, j)] = mf_.n[s * nz_ + zid(i, j)];
}

// Gives mir_draw_2d two callbacks: one carves and draws the mixed zones with pass, the other
// outlines the clean zones of the material in row s, whose number is N.
void MirQuad2::draw()
{
    const float *f = mf_.f;
    const unsigned char *c = mf_.c;
    // The null material, if used, is the last row; without it no zone can be clean null, and the
    // left and bottom edges below are not drawn.
    const float *nullf = mf_.null_used ? f + static_cast<long>(mf_.nmat - 1) * nz_ : nullptr;
    mir_draw_2d(mf_, fill_, per_material_, colors_, ncolors_, [this] { pass(1); }, [&](int s, int N) {
        for (int i = i0_; i < i1_; i++)
            for (int j = j0_; j < j1_; j++) {
                const long z = zid(i, j);
                if (c[z] != 1 || f[s * nz_ + z] != 1) continue;
                float ax, ay, bx, by, cx, cy, dx, dy;
                node(i, j, &ax, &ay);
                node(i + 1, j, &bx, &by);
                node(i, j + 1, &cx, &cy);
                node(i + 1, j + 1, &dx, &dy);
                const long L = zid(i - 1, j), R = zid(i + 1, j), B = zid(i, j - 1), T = zid(i, j + 1);
                // An edge at a seam is drawn by the block whose zone would
                // draw it in one block: the left or lower one for its own
                // material, the other against the null material.
                if (i > ci0_ && nullf && c[L] == 1 && nullf[L] == 1) clean_edge(ax, ay, cx, cy, N);
                // With clean zones of materials 1 and 2 side by side, the left zone draws the
                // common edge as its right side, and the right zone does not repeat it. A mixed
                // neighbour has a count above 1, so the edge towards it is left out here. The
                // range test must precede the reads at R.
                if (i < ci1_ - 1 && c[R] == 1 && matlist_[R] != N) clean_edge(bx, by, dx, dy, N);
                if (j > cj0_ && nullf && c[B] == 1 && nullf[B] == 1) clean_edge(ax, ay, bx, by, N);
                if (j < cj1_ - 1 && c[T] == 1 && matlist_[T] != N) clean_edge(cx, cy, dx, dy, N);
            }
    });
}

// Runs one block alone through the steps: start, measuring with iter, then drawing. Returns -1 if
// start refuses the data and 0 otherwise; the fractions are freed when q goes out of scope.
int DrawMaterialInterfacesQuad(const float *x, const float *y, int nx, int i0, int i1, int j0,
                               int j1, const int *matlist, int nzx, int nzy, const int *mix_mat,
                               const int *mix_next, const float *mix_vf, int mixlen,
                               const int *mats, int nmats, const int *colors, int ncolors,
                               int per_material, int fill, int iter, int curvilinear,
                               const int *cover_lo, const int *cover_hi, const MirFrame *frame)
{
    MirQuad2 q;
    if (!q.start(x, y, nx, i0, i1, j0, j1, matlist, nzx, nzy, mix_mat, mix_next, mix_vf, mixlen,
                 mats, nmats, colors, ncolors, per_material, fill, iter, curvilinear, cover_lo,
                 cover_hi, frame))
        return -1;
    MirQuad2 *blocks[1] = {&q};
    mir_measure_2d(blocks, 1, nullptr, 0, nullptr, 0, iter);
    q.draw();
    return 0;
}

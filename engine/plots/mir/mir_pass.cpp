// The zone fractions, the correction passes and the final pass shared by
// the 3-D material surfaces of quad and ucd blocks (the final pass of a
// large block with helper threads).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sched.h>

#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_pass.h"
#include "engine/plots/mir/mir_tets.h"
#include "engine/plots/mir/mir_entry.h"
#include "engine/plots/mir/mir_zone_threads.h"
#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"

int build_zone_fractions(ZoneFractions *zf, const int *matlist, const int *mix_mat,
                         const int *mix_next, const float *mix_vf, int mixlen, int nzones,
                         const int *sel, int nsel, int iter)
{
    std::memset(zf, 0, sizeof *zf);
    if (!matlist || nzones < 0 || (nsel > 0 && !sel)) return -1;
    int n;
    zf->table = mir_selected_materials(sel, nsel, &n);
    zf->n = n;
    zf->nzones = nzones;
    const bool chains = mix_mat && mix_next && mix_vf && mixlen > 0;
    zf->matlist = matlist;
    // Material numbers up to a few thousand are looked up directly.
    int top = -1;
    for (int s = 0; s < n; s++)
        if (zf->table[s] > top && zf->table[s] < 4096) top = zf->table[s];
    zf->nindex = top + 1;
    zf->index_of = static_cast<int *>(plots_alloc(sizeof(int) * (zf->nindex + 1)));
    for (int e = 0; e < zf->nindex; e++) zf->index_of[e] = n;
    for (int s = n - 1; s >= 0; s--)
        if (zf->table[s] >= 0 && zf->table[s] < zf->nindex) zf->index_of[zf->table[s]] = s;
    const long nwords = (static_cast<long>(nzones) + 63) / 64;
    zf->rank = static_cast<ZoneFractions::RankWord *>(
        mir_alloc_large(sizeof(ZoneFractions::RankWord) * (nwords ? nwords : 1)));
    for (long w = 0; w < nwords; w++) zf->rank[w] = {0, 0};
    // How often each material number looked up directly is selected: a
    // zone of a material selected once or not at all takes the material
    // or the null material whole, and has no fractions of its own.
    std::vector<int> times_of(zf->nindex, 0);
    for (int s = 0; s < n; s++)
        if (zf->table[s] >= 0 && zf->table[s] < zf->nindex) times_of[zf->table[s]]++;
    // The zones with fractions of their own, zone by zone (n + 1 each), in
    // pieces of whole words of zones, one thread each for a large block.
    struct Piece {
        std::vector<float> own;
        std::vector<unsigned char> present;
        bool null_used = false;
    };
    const int npieces = 1 + mir_pass_helpers(nzones);
    std::vector<Piece> pieces(static_cast<size_t>(npieces));
    mir_in_pieces(npieces, [&](int p) {
        Piece &piece = pieces[static_cast<size_t>(p)];
        std::vector<float> f(n + 1);
        const long end = mir_piece_begin(nzones, npieces, p + 1, 64);
        for (long z = mir_piece_begin(nzones, npieces, p, 64); z < end; z++) {
            const int e = matlist[z];
            if (e >= 0 && e < zf->nindex && times_of[e] <= 1) {
                piece.null_used = piece.null_used || times_of[e] == 0;
                continue;
            }
            int c;
            const double sum = mir_entry_fractions(e, zf->table, n, chains, mix_mat, mix_next,
                                                   mix_vf, mixlen, f.data(), 1, &c);
            f[n] = 0;
            if (sum < 0.999999) {
                c++;
                f[n] = static_cast<float>(1 - sum);
                piece.null_used = true;
            }
            // A material number filling the zone once among the selection is
            // looked up again when needed.
            if (e >= 0) {
                int times = 0;
                for (int s = 0; s < n; s++) times += zf->table[s] == e;
                if (times <= 1) continue;
            }
            zf->rank[z >> 6].bits |= 1ULL << (z & 63);
            piece.own.insert(piece.own.end(), f.begin(), f.end());
            piece.present.push_back(static_cast<unsigned char>(c < 255 ? c : 255));
        }
    });
    unsigned before = 0;
    for (long w = 0; w < nwords; w++) {
        zf->rank[w].before = before;
        before += static_cast<unsigned>(__builtin_popcountll(zf->rank[w].bits));
    }
    bool null_used = false;
    long nown = 0;
    for (const Piece &piece : pieces) {
        null_used = null_used || piece.null_used;
        nown += static_cast<long>(piece.present.size());
    }
    zf->nuse = null_used ? n + 1 : n;
    zf->unfilled = null_used;
    zf->nown = nown;
    const long slots = static_cast<long>(zf->nuse) * nown;
    zf->work = static_cast<float *>(mir_alloc_large(sizeof(float) * (slots ? slots : 1)));
    zf->present = static_cast<unsigned char *>(mir_alloc_large(nown ? nown : 1));
    long first = 0;
    for (const Piece &piece : pieces) {
        const long count = static_cast<long>(piece.present.size());
        if (count) std::memcpy(zf->present + first, piece.present.data(), count);
        for (long a = 0; a < count; a++)
            for (int m = 0; m < zf->nuse; m++) zf->work[m * nown + first + a] = piece.own[a * (n + 1) + m];
        first += count;
    }
    if (iter > 0) {
        zf->target = static_cast<float *>(mir_alloc_large(sizeof(float) * (slots ? slots : 1)));
        zf->next = static_cast<float *>(mir_alloc_large(sizeof(float) * (slots ? slots : 1)));
        std::memcpy(zf->target, zf->work, sizeof(float) * slots);
        std::memcpy(zf->next, zf->work, sizeof(float) * slots);
    }
    return 0;
}

void free_zone_fractions(ZoneFractions *zf)
{
    std::free(zf->table);
    std::free(zf->index_of);
    mir_free_large(zf->rank);
    mir_free_large(zf->work);
    mir_free_large(zf->target);
    mir_free_large(zf->next);
    mir_free_large(zf->present);
    std::memset(zf, 0, sizeof *zf);
}

namespace {

// Each material carved into a piece splits it into at most six, so the
// pieces of this many materials always fit the list.
constexpr int SAFE_MATERIALS = 5;
static_assert(6 * 6 * 6 * 6 + 6 <= MIR_MAX_TETS, "five materials fit the piece list");

// Whether a zone of these fractions is carved whole, its pieces held,
// before any of it goes into the surface: it has many materials.
bool carved_whole(const float *fraction, int nuse)
{
    int n = 0;
    for (int m = 0; m < nuse; m++) n += fraction[m] != 0;
    return n > SAFE_MATERIALS;
}

// The helpers of the final pass (mir_set_pass_helpers).
int pass_helpers = -1;  // -1: from the machine
long pass_min_zones = 16384;
long pass_batch = 256;

// One zone of the final pass on the engine's thread (its fractions taken
// from source).
void final_zone(const MirPassBlock &b, const float *source, int z, float *fraction, double *total,
                long *left_out)
{
    ZoneFractions *zf = b.zf;
    const PassHooks *h = b.hooks;
    zf_fractions(zf, source, z, fraction);
    for (int m = 0; m < zf->nuse; m++) total[m] = 0;
    // The surface keeps nothing of a zone carved whole that is left out.
    if (carved_whole(fraction, zf->nuse)) {
        if (h->decompose_zone(h->data, z, fraction, total, MIR_CARVE_HOLD) < 0) {
            mir_hold_drop();
            (*left_out)++;
        } else {
            mir_hold_emit(b.s);
        }
        return;
    }
    if (h->decompose_zone(h->data, z, fraction, total, 1) < 0) (*left_out)++;
}

// The final pass's zones as helper threads work them: a zone with many
// materials, or one the block's view leaves (final_zone gives 1), is left
// to the engine's thread.
class FinalPassWork : public MirZoneWork {
public:
    FinalPassWork(const MirPassBlock &b, const float *source, float *fraction, double *total, long *left_out)
        : b_(b), source_(source), fraction_(fraction), total_(total), left_out_(left_out)
    {
    }
    void *open_helper() override
    {
        auto *h = new Helper;
        h->worker = b_.hooks->open_worker(b_.hooks->data);
        h->fraction.resize(static_cast<size_t>(b_.zf->nuse ? b_.zf->nuse : 1));
        return h;
    }
    void close_helper(void *helper) override
    {
        auto *h = static_cast<Helper *>(helper);
        b_.hooks->close_worker(h->worker);
        delete h;
    }
    int helper_zone(void *helper, long k) override
    {
        auto *h = static_cast<Helper *>(helper);
        const PassHooks *hk = b_.hooks;
        const int z = hk->zone_at(hk->data, static_cast<int>(k));
        zf_fractions(b_.zf, source_, z, h->fraction.data());
        return carved_whole(h->fraction.data(), b_.zf->nuse) ? 1 : hk->final_zone(h->worker, z, h->fraction.data());
    }
    void engine_zone(long k) override
    {
        final_zone(b_, source_, b_.hooks->zone_at(b_.hooks->data, static_cast<int>(k)), fraction_, total_, left_out_);
    }
    void overflowed(long) override { (*left_out_)++; }

private:
    struct Helper {
        void *worker;
        std::vector<float> fraction;
    };
    const MirPassBlock &b_;
    const float *source_;
    float *fraction_;
    double *total_;
    long *left_out_;
};

// The final pass of a block: every zone's triangles in the order of the
// zones.
void final_pass(const MirPassBlock &b, bool iterating, long *left_out)
{
    ZoneFractions *zf = b.zf;
    const PassHooks *h = b.hooks;
    const int nuse = zf->nuse;
    std::vector<float> fraction(nuse ? nuse : 1);
    std::vector<double> total(nuse ? nuse : 1);
    const float *source = iterating ? zf->target : zf->work;
    const int count = h->zone_count(h->data);
    const int helpers = h->final_zone ? mir_pass_helpers(count) : 0;
    if (helpers > 0) {
        FinalPassWork work(b, source, fraction.data(), total.data(), left_out);
        if (mir_run_zone_threads(b.s, work, count, pass_batch, helpers)) return;
    }
    for (int k = 0; k < count; k++)
        final_zone(b, source, h->zone_at(h->data, k), fraction.data(), total.data(), left_out);
}

// One correcting pass over a block's zones; its largest change.
float interface_pass(const MirPassBlock &b)
{
    ZoneFractions *zf = b.zf;
    const PassHooks *h = b.hooks;
    const int nuse = zf->nuse;
    const long nown = zf->nown;
    std::vector<float> fraction(nuse ? nuse : 1);
    std::vector<double> total(nuse ? nuse : 1);
    float largest = 0;
    const int count = h->zone_count(h->data);
    for (int k = 0; k < count; k++) {
        const int z = h->zone_at(h->data, k);
        zf_fractions(zf, zf->target, z, fraction.data());
        for (int m = 0; m < nuse; m++) total[m] = 0;
        const double volume = h->decompose_zone(h->data, z, fraction.data(), total.data(), 0);
        // Such a zone is left as it is by the correcting passes.
        if (volume < 0) continue;
        const long at = zf_own(zf, z);
        if (at < 0 || zf->present[at] <= 1 || volume == 0) continue;
        for (int m = 0; m < nuse; m++) total[m] /= volume;
        for (int m = 0; m < nuse; m++) {
            const float d = static_cast<float>(fraction[m] - total[m]);
            if (std::fabs(d) > largest) largest = std::fabs(d);
            if (std::fabs(d) > 0.00001f)
                zf->next[m * nown + at] = zf->work[m * nown + at] + static_cast<float>(0.3f * d);
        }
    }
    return largest;
}

}  // namespace

void run_correcting_passes(const MirPassBlock *blocks, int nblocks, const MirPassLink *links,
                           size_t nlinks, int iter)
{
    for (int p = iter; p > 0; p--) {
        float largest = 0;
        for (int b = 0; b < nblocks; b++)
            if (blocks[b].zf) largest = std::max(largest, interface_pass(blocks[b]));
        if (largest < 0.001f) return;
        // A ghost zone's next fractions are those of the zone it stands
        // for, taken with them.
        for (size_t l = 0; l < nlinks; l++) {
            const MirPassLink &k = links[l];
            const ZoneFractions *from = blocks[k.source].zf;
            ZoneFractions *to = blocks[k.ghost].zf;
            if (!from || !to || !to->next || !from->next) continue;
            const long at = zf_own(to, k.ghost_zone), src = zf_own(from, k.source_zone);
            if (at < 0 || src < 0) continue;
            const int common = std::min(to->nuse, from->nuse);
            for (int m = 0; m < common; m++) to->next[m * to->nown + at] = from->next[m * from->nown + src];
        }
        for (int b = 0; b < nblocks; b++) {
            ZoneFractions *zf = blocks[b].zf;
            if (!zf) continue;
            std::memcpy(zf->work, zf->next, sizeof(float) * zf->nuse * zf->nown);
        }
        for (int b = 0; b < nblocks; b++)
            if (blocks[b].zf && blocks[b].hooks->recompute) blocks[b].hooks->recompute(blocks[b].hooks->data);
    }
}

int run_final_pass(const MirPassBlock &b, int iter)
{
    long left_out = 0;
    final_pass(b, iter > 0, &left_out);
    if (left_out > 0)
        ErrorMsgf("Error in boundnew3 : number of tetrahedrons is greater than the maximum of %d "
                  "in %ld zone%s, left out of the surface",
                  MIR_MAX_TETS, left_out, left_out == 1 ? "" : "s");
    return 0;
}

int run_interface_passes(MaterialSurface *s, ZoneFractions *zf, int iter, const PassHooks *h)
{
    const MirPassBlock b = {s, zf, h};
    run_correcting_passes(&b, 1, nullptr, 0, iter);
    return run_final_pass(b, iter);
}

void mir_set_pass_helpers(int helpers, long min_zones, int batch_zones)
{
    pass_helpers = helpers;
    pass_min_zones = min_zones;
    pass_batch = batch_zones > 0 ? batch_zones : 1;
}

long mir_pass_batch() { return pass_batch; }

int mir_pass_helpers(long zones)
{
    if (zones < pass_min_zones) return 0;
    if (pass_helpers >= 0) return pass_helpers;
    // Two keep ahead of the thread that adds their triangles, given the
    // CPUs this process may run on.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return cpus > 2 ? 2 : cpus - 1;
}

// Sets of a block's zones, and the zones linked to none that show.
#include "engine/plots/mir/mir_hidden.h"

#include <algorithm>

// Stores a block's zones as a packed bit set and removes those that connect, through chains of the
// set's own zones, to a zone of a second set. Zones run fastest along i, so a stretch of a row is
// a stretch of bits, read and cleared across word boundaries by shared helpers. The flood fill
// reads both sets first, spreads over working copies and clears the linked zones at the end; both
// sets must have the same grid dimensions. The extra word lets those helpers touch the word after
// the last zone's.
MirZoneSet::MirZoneSet(int zx, int zy, int zz)
    : zx_(zx), zy_(zy), zz_(zz),
      w_(static_cast<size_t>((static_cast<long>(zx) * zy * zz + 63) / 64 + 1), 0)
{
}

bool MirZoneSet::empty() const
{
    return std::all_of(w_.begin(), w_.end(), [](unsigned long long w) { return w == 0; });
}

unsigned MirZoneSet::run(long z, int n) const
{
    const size_t q = static_cast<size_t>(z >> 6);
    const int o = static_cast<int>(z & 63);
    unsigned long long v = w_[q] >> o;
    // The bound of 32 on n means this branch needs o above 32, so the shift stays below 64.
    if (o + n > 64) v |= w_[q + 1] << (64 - o);
    return static_cast<unsigned>(v & ((1ULL << n) - 1));
}

bool MirZoneSet::near(long z, int r) const
{
    const long plane = static_cast<long>(zx_) * zy_;
    const int i = static_cast<int>(z % zx_), j = static_cast<int>((z / zx_) % zy_),
              k = static_cast<int>(z / plane);
    // Clamping keeps the run inside its row: with zx_ 10, i 1 and r 2 it covers zones 0 to 3. The
    // run may not exceed 32 bits, so r can be at most 15.
    const int i0 = std::max(i - r, 0), i1 = std::min(i + r, zx_ - 1);
    for (int c = std::max(k - r, 0); c <= std::min(k + r, zz_ - 1); c++)
        for (int b = std::max(j - r, 0); b <= std::min(j + r, zy_ - 1); b++)
            if (run(i0 + zx_ * (b + static_cast<long>(zy_) * c), i1 - i0 + 1)) return true;
    return false;
}

unsigned long long MirZoneSet::bits(long z, int n) const
{
    const size_t q = static_cast<size_t>(z >> 6);
    const int o = static_cast<int>(z & 63);
    unsigned long long v = w_[q] >> o;
    if (o && o + n > 64) v |= w_[q + 1] << (64 - o);
    // Shifting by 64 is undefined, so a full word skips the mask.
    return n == 64 ? v : v & ((1ULL << n) - 1);
}

void MirZoneSet::clear(long z, unsigned long long b)
{
    const size_t q = static_cast<size_t>(z >> 6);
    const int o = static_cast<int>(z & 63);
    w_[q] &= ~(b << o);
    if (o) w_[q + 1] &= ~(b >> (64 - o));
}

// Worked a row segment at a time: each row of the grid (j, k) in segments
// of 64 zones along i, a segment's zones newly linked gathered until it is
// taken, and the zones within two of them on every axis found for all of
// them at once.
long MirZoneSet::keep_unlinked(const MirZoneSet &shows)
{
    const long nseg = (zx_ + 63) / 64, rows = static_cast<long>(zy_) * zz_;
    const size_t nall = static_cast<size_t>(rows * nseg);
    std::vector<unsigned long long> adds(nall), linked(nall), fresh(nall);
    std::vector<long> todo;
    for (long r = 0; r < rows; r++)
        for (long g = 0; g < nseg; g++) {
            // Segments start at their row, not at a word boundary: with zx_ 100, row 1's second
            // segment starts at zone 164 and holds 36 zones.
            const long z = r * zx_ + 64 * g;
            const int n = static_cast<int>(std::min<long>(64, zx_ - 64 * g));
            const size_t at = static_cast<size_t>(r * nseg + g);
            adds[at] = bits(z, n);
            linked[at] = adds[at] & shows.bits(z, n);
            if (linked[at]) {
                fresh[at] = linked[at];
                todo.push_back(static_cast<long>(at));
            }
        }
    while (!todo.empty()) {
        const long at = todo.back();
        todo.pop_back();
        const unsigned long long f = fresh[static_cast<size_t>(at)];
        // Emptied before spreading, so that zones found in this same segment queue it again.
        fresh[static_cast<size_t>(at)] = 0;
        const long r = at / nseg, g = at % nseg;
        const int j = static_cast<int>(r % zy_), k = static_cast<int>(r / zy_);
        // The zones within two along i: in this segment, the one before
        // and the one after.
        const unsigned long long reach[3] = {f << 62 | f << 63, f | f << 1 | f << 2 | f >> 1 | f >> 2,
                                             f >> 62 | f >> 63};
        for (int c = std::max(k - 2, 0); c <= std::min(k + 2, zz_ - 1); c++)
            for (int b = std::max(j - 2, 0); b <= std::min(j + 2, zy_ - 1); b++) {
                const long row = b + static_cast<long>(zy_) * c;
                for (int d = 0; d < 3; d++) {
                    const long h = g - 1 + d;
                    if (h < 0 || h >= nseg || !reach[d]) continue;
                    const size_t to = static_cast<size_t>(row * nseg + h);
                    // Masking with adds also drops bits shifted past the row's end; excluding
                    // linked zones lets each zone spread once, which ends the loop.
                    const unsigned long long more = reach[d] & adds[to] & ~linked[to];
                    if (!more) continue;
                    linked[to] |= more;
                    // A nonzero fresh word means the segment is already queued, so it is never
                    // queued twice.
                    if (!fresh[to]) todo.push_back(static_cast<long>(to));
                    fresh[to] |= more;
                }
            }
    }
    for (long r = 0; r < rows; r++)
        for (long g = 0; g < nseg; g++) clear(r * zx_ + 64 * g, linked[static_cast<size_t>(r * nseg + g)]);
    long count = 0;
    for (unsigned long long w : w_) count += __builtin_popcountll(w);
    return count;
}

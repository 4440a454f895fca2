// Sets of the zones of a block's grid (zone i + zx (j + zy k)), one bit a
// zone, and the zones of a filled picture's surface that it cannot show.
#ifndef KVX_PLOTS_MIR_HIDDEN_H
#define KVX_PLOTS_MIR_HIDDEN_H

#include <cstddef>
#include <vector>

class MirZoneSet {
public:
    MirZoneSet(int zx, int zy, int zz);
    void add(long z) { w_[static_cast<std::size_t>(z >> 6)] |= 1ULL << (z & 63); }
    bool has(long z) const { return (w_[static_cast<std::size_t>(z >> 6)] >> (z & 63)) & 1; }
    bool empty() const;
    // Whether the set holds a zone within r zones of zone z on every axis.
    bool near(long z, int r) const;

    // The zones of this set that no chain of its zones, each within two
    // zones of the next on every axis, links to a zone of shows; the rest
    // are taken out.  Their count.
    long keep_unlinked(const MirZoneSet &shows);

private:
    // n <= 32 bits of the set from zone z on, the first lowest.
    unsigned run(long z, int n) const;
    // The same for n <= 64, and zones taken out from zone z on (bit i:
    // zone z + i).
    unsigned long long bits(long z, int n) const;
    void clear(long z, unsigned long long b);

    int zx_, zy_, zz_;
    std::vector<unsigned long long> w_;  // a word beyond the last zone's
};

#endif

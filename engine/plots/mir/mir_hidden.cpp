// Sets of a block's zones, and the zones linked to none that show.
#include "engine/plots/mir/mir_hidden.h"

#include <algorithm>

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
    if (o + n > 64) v |= w_[q + 1] << (64 - o);
    return static_cast<unsigned>(v & ((1ULL << n) - 1));
}

bool MirZoneSet::near(long z, int r) const
{
    const long plane = static_cast<long>(zx_) * zy_;
    const int i = static_cast<int>(z % zx_), j = static_cast<int>((z / zx_) % zy_),
              k = static_cast<int>(z / plane);
    const int i0 = std::max(i - r, 0), i1 = std::min(i + r, zx_ - 1);
    for (int c = std::max(k - r, 0); c <= std::min(k + r, zz_ - 1); c++)
        for (int b = std::max(j - r, 0); b <= std::min(j + r, zy_ - 1); b++)
            if (run(i0 + zx_ * (b + static_cast<long>(zy_) * c), i1 - i0 + 1)) return true;
    return false;
}

long MirZoneSet::keep_unlinked(const MirZoneSet &shows)
{
    MirZoneSet linked(zx_, zy_, zz_);
    std::vector<long> todo;
    for (size_t q = 0; q < w_.size(); q++)
        for (unsigned long long b = w_[q] & shows.w_[q]; b; b &= b - 1) {
            const long z = static_cast<long>(q) * 64 + __builtin_ctzll(b);
            linked.add(z);
            todo.push_back(z);
        }
    const long plane = static_cast<long>(zx_) * zy_;
    while (!todo.empty()) {
        const long z = todo.back();
        todo.pop_back();
        const int i = static_cast<int>(z % zx_), j = static_cast<int>((z / zx_) % zy_),
                  k = static_cast<int>(z / plane);
        const int i0 = std::max(i - 2, 0), n = std::min(i + 2, zx_ - 1) - i0 + 1;
        for (int c = std::max(k - 2, 0); c <= std::min(k + 2, zz_ - 1); c++)
            for (int b = std::max(j - 2, 0); b <= std::min(j + 2, zy_ - 1); b++) {
                const long row = i0 + zx_ * (b + static_cast<long>(zy_) * c);
                for (unsigned fresh = run(row, n) & ~linked.run(row, n); fresh; fresh &= fresh - 1) {
                    const long y = row + __builtin_ctz(fresh);
                    linked.add(y);
                    todo.push_back(y);
                }
            }
    }
    long count = 0;
    for (size_t q = 0; q < w_.size(); q++) {
        w_[q] &= ~linked.w_[q];
        count += __builtin_popcountll(w_[q]);
    }
    return count;
}

/*
 * Sorting the solid builder's keys by their bits, in time in proportion to
 * their number.
 */
#ifndef KVX_RUV_DRIVERS_STL_SORT_H
#define KVX_RUV_DRIVERS_STL_SORT_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ruv/drivers/stl_solid.h"
#include "ruv/drivers/stl_threads.h"

namespace stl_build {

/* The keys in ascending order of their bits [from, to), keys of equal
 * such bits left in their order (std::sort's order where the bits below
 * `from` already ascend among them and those from `to` on are 0): 16 bits
 * a pass from the least, skipping a pass whose digit every key shares;
 * scratch is room of the keys' size. */
template <class V> void sort_keys(V &a, V &scratch, int from, int to)
{
    const std::size_t n = a.size();
    if (n < 2048) {
        std::sort(a.begin(), a.end());
        return;
    }
    scratch.resize(n);
    std::vector<uint32_t> count(65536);
    for (int shift = from; shift < to; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (uint64_t k : a) count[(k >> shift) & 0xffff]++;
        if (count[(a[0] >> shift) & 0xffff] == n)
            continue;
        uint32_t at = 0;
        for (uint32_t &c : count) {
            const uint32_t k = c;
            c = at;
            at += k;
        }
        for (uint64_t k : a) scratch[count[(k >> shift) & 0xffff]++] = k;
        a.swap(scratch);
    }
}

/* Pairs of numbers from 0 to 2^31 - 1 in ascending order, sorted as keys
 * in keys and scratch. */
inline void sort_pairs(StlArray<std::pair<int, int>> &pairs, StlArray<uint64_t> &keys, StlArray<uint64_t> &scratch)
{
    keys.resize(pairs.size());
    uint64_t most = 0;
    for (std::size_t x = 0; x < pairs.size(); x++) {
        keys[x] = static_cast<uint64_t>(static_cast<uint32_t>(pairs[x].first)) << 32 |
                  static_cast<uint32_t>(pairs[x].second);
        most |= keys[x];
    }
    int bits = 0;
    while (bits < 64 && most >> bits) bits++;
    sort_keys(keys, scratch, 0, bits);
    for (std::size_t x = 0; x < pairs.size(); x++)
        pairs[x] = {static_cast<int>(keys[x] >> 32), static_cast<int>(static_cast<uint32_t>(keys[x]))};
}

/* Items 0 .. n - 1 in order by (major(i), minor(i), i), and of each item
 * the first in that order of those of its major and minor keys: counted
 * into buckets by major where its values span few more than there are
 * items, the buckets sorted by minor at once on the helper threads, else
 * compared. */
template <class Major, class Minor>
void sort_by(std::size_t n, Major major, Minor minor, StlArray<int> &order, StlArray<int> &count,
             StlArray<int> &first_of)
{
    order.resize(n);
    first_of.resize(n);
    if (n == 0)
        return;
    int lo = major(0), hi = lo;
    for (std::size_t i = 1; i < n; i++) {
        const int m = major(static_cast<int>(i));
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
    const std::size_t range = static_cast<std::size_t>(static_cast<long long>(hi) - lo) + 1;
    if (range > 4 * n + 1024) {
        auto less = [&](int a, int b) {
            const int ma = major(a), mb = major(b);
            if (ma != mb) return ma < mb;
            const auto na = minor(a), nb = minor(b);
            return na != nb ? na < nb : a < b;
        };
        for (std::size_t i = 0; i < n; i++) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), less);
        for (std::size_t x = 0; x < n; x++) {
            const int i = order[x], p = x > 0 ? order[x - 1] : -1;
            first_of[i] = p >= 0 && major(p) == major(i) && minor(p) == minor(i) ? first_of[p] : i;
        }
        return;
    }
    count.assign(range + 1, 0);
    for (std::size_t i = 0; i < n; i++) count[major(static_cast<int>(i)) - lo + 1]++;
    for (std::size_t b = 0; b < range; b++) count[b + 1] += count[b];
    for (std::size_t i = 0; i < n; i++) order[count[major(static_cast<int>(i)) - lo]++] = static_cast<int>(i);
    /* count[b] is now the end of bucket b.  A bucket is sorted by its
     * minor keys, each worked out once; the buckets go in parts of about
     * as many items each. */
    const int parts = n < 65536 ? 1 : stl_helpers() + 1;
    std::vector<std::size_t> first_bucket(static_cast<std::size_t>(parts) + 1, range);
    first_bucket[0] = 0;
    for (int k = 1; k < parts; k++) {
        const int target = static_cast<int>(n / parts * k);
        first_bucket[k] = std::min(range, static_cast<std::size_t>(std::lower_bound(count.begin(), count.begin() +
                                                                                        static_cast<std::ptrdiff_t>(range),
                                                                                    target) -
                                                                   count.begin()) +
                                              1);
        first_bucket[k] = std::max(first_bucket[k], first_bucket[k - 1]);
    }
    stl_run_parts(parts, [&](int k, int) {
        std::vector<std::pair<decltype(minor(0)), int>> keyed;
        const std::size_t last = first_bucket[static_cast<std::size_t>(k) + 1];
        for (std::size_t b = first_bucket[k]; b < last; b++) {
            const std::size_t begin = b > 0 ? static_cast<std::size_t>(count[b - 1]) : 0,
                              end = static_cast<std::size_t>(count[b]);
            if (end - begin < 2) {
                if (end > begin)
                    first_of[order[begin]] = order[begin];
                continue;
            }
            keyed.clear();
            for (std::size_t x = begin; x < end; x++)
                keyed.push_back({minor(order[x]), order[x]});
            std::sort(keyed.begin(), keyed.end());
            for (std::size_t x = begin; x < end; x++) {
                const std::size_t y = x - begin;
                order[x] = keyed[y].second;
                first_of[order[x]] = y > 0 && keyed[y].first == keyed[y - 1].first ? first_of[order[x - 1]] : order[x];
            }
        }
    });
}

}  // namespace stl_build

#endif

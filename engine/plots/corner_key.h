// Zones and faces known by the exact positions of their corners, as blocks
// that meet share their nodes' coordinates: each corner's coordinates as
// bits (+0 for -0), the corners in sorted order, so that the same zone or
// face has the same key whichever block lists it and in whichever order.
#ifndef KVX_PLOTS_CORNER_KEY_H
#define KVX_PLOTS_CORNER_KEY_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// The key of at most N corners; missing corners are all ones.
template <int N>
using CornerKey = std::array<std::uint32_t, 3 * N>;

template <int N>
CornerKey<N> corner_key(const float corner[][3], int n)
{
    std::array<std::array<std::uint32_t, 3>, N> c;
    for (int e = 0; e < N; e++)
        for (int a = 0; a < 3; a++) {
            if (e >= n) {
                c[e][a] = 0xffffffffu;
                continue;
            }
            const float v = corner[e][a] + 0.0f;
            std::memcpy(&c[e][a], &v, sizeof v);
        }
    for (int a = 1; a < n && a < N; a++)
        for (int b = a; b > 0 && c[b] < c[b - 1]; b--) std::swap(c[b], c[b - 1]);
    CornerKey<N> k;
    for (int e = 0; e < N; e++)
        for (int a = 0; a < 3; a++) k[3 * e + a] = c[e][a];
    return k;
}

struct CornerKeyHash {
    template <std::size_t M>
    std::size_t operator()(const std::array<std::uint32_t, M> &k) const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (std::uint32_t v : k) h = (h ^ v) * 0x100000001b3ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

#endif

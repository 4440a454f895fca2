// BLAKE2b, as its authors define it: twelve rounds of the G mixing function
// over a 128-byte block and a 64-byte chained state; and four messages of
// one length digested side by side, each word of the state a vector of the
// four messages' words.
#include "common/digest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t IV[8] = {
    0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
    0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull,
};

// The order the message words enter each round.
constexpr unsigned char SIGMA[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// The little-endian word at p, whatever the host's order.
inline uint64_t load64(const unsigned char *p) {
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}

inline void mix(uint64_t *v, int a, int b, int c, int d, uint64_t x, uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
}

void compress(Digest *d, const unsigned char *block, bool last) {
    uint64_t v[16], m[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = d->h[i];
        v[i + 8] = IV[i];
    }
    v[12] ^= d->t[0];
    v[13] ^= d->t[1];
    if (last) v[14] = ~v[14];
    for (int i = 0; i < 16; ++i) m[i] = load64(block + 8 * i);
    // Unrolled, the state stays in registers: about a third faster.
#pragma GCC unroll 12
    for (const unsigned char *s : SIGMA) {
        mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (int i = 0; i < 8; ++i) d->h[i] ^= v[i] ^ v[i + 8];
}

void count(Digest *d, uint64_t n) {
    d->t[0] += n;
    if (d->t[0] < n) ++d->t[1];
}

}  // namespace

void digest_init(Digest *d, std::size_t outlen) {
    outlen = std::min(std::max<std::size_t>(outlen, 1), DIGEST_MAX);
    std::copy(IV, IV + 8, d->h);
    d->h[0] ^= 0x01010000ull ^ outlen;  // no key; fan-out and depth 1
    d->t[0] = d->t[1] = 0;
    d->c = 0;
    d->outlen = outlen;
    std::memset(d->b, 0, sizeof d->b);
}

void digest_update(Digest *d, const void *data, std::size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // A full block is compressed only once more bytes follow it: the last
    // one is compressed by digest_final, marked as the last.
    if (d->c > 0 && n > 0) {
        std::size_t take = std::min(sizeof d->b - d->c, n);
        std::memcpy(d->b + d->c, p, take);
        d->c += take;
        p += take;
        n -= take;
        if (n == 0) return;
        count(d, sizeof d->b);
        compress(d, d->b, false);
        d->c = 0;
    }
    while (n > sizeof d->b) {
        count(d, sizeof d->b);
        compress(d, p, false);
        p += sizeof d->b;
        n -= sizeof d->b;
    }
    std::memcpy(d->b, p, n);
    d->c = n;
}

void digest_final(Digest *d, void *out) {
    count(d, d->c);
    std::memset(d->b + d->c, 0, sizeof d->b - d->c);
    compress(d, d->b, true);
    unsigned char bytes[DIGEST_MAX];
    for (std::size_t i = 0; i < DIGEST_MAX; ++i) bytes[i] = static_cast<unsigned char>(d->h[i / 8] >> (8 * (i % 8)));
    std::memcpy(out, bytes, d->outlen);
}

void digest_of(const void *data, std::size_t n, unsigned char *out) {
    Digest d;
    digest_init(&d);
    digest_update(&d, data, n);
    digest_final(&d, out);
}

namespace {

// Four 64-bit words, one of each message.
typedef uint64_t Four __attribute__((vector_size(32)));

typedef unsigned char FourBytes __attribute__((vector_size(32)));

// Byte j of each word of x rotated right by K bytes takes byte (j + K) % 8.
#define KVX_WORD_BYTES(w, K)                                                                                 \
    8 * (w) + (0 + (K)) % 8, 8 * (w) + (1 + (K)) % 8, 8 * (w) + (2 + (K)) % 8, 8 * (w) + (3 + (K)) % 8,     \
        8 * (w) + (4 + (K)) % 8, 8 * (w) + (5 + (K)) % 8, 8 * (w) + (6 + (K)) % 8, 8 * (w) + (7 + (K)) % 8
#define KVX_ROTATE_BYTES(x, K)                                                                               \
    __builtin_shufflevector(x, x, KVX_WORD_BYTES(0, K), KVX_WORD_BYTES(1, K), KVX_WORD_BYTES(2, K),        \
                            KVX_WORD_BYTES(3, K))

// Vectors go by reference: passed by value, their width would depend on
// the instructions a function is built for.  A rotation by whole bytes is
// a shuffle of each word's bytes (one instruction where two shifts and an
// or would be three).
template <int N>
__attribute__((always_inline)) inline void xor_rotr4(Four &x, const Four &y) {
    x ^= y;
    if constexpr (N % 8 == 0) {
        const FourBytes bytes = reinterpret_cast<FourBytes>(x);
        x = reinterpret_cast<Four>(KVX_ROTATE_BYTES(bytes, N / 8));
    } else {
        x = (x >> N) | (x << (64 - N));
    }
}

#undef KVX_ROTATE_BYTES
#undef KVX_WORD_BYTES

__attribute__((always_inline)) inline void mix4(Four *v, int a, int b, int c, int d, const Four &x, const Four &y) {
    v[a] = v[a] + v[b] + x;
    xor_rotr4<32>(v[d], v[a]);
    v[c] = v[c] + v[d];
    xor_rotr4<24>(v[b], v[c]);
    v[a] = v[a] + v[b] + y;
    xor_rotr4<16>(v[d], v[a]);
    v[c] = v[c] + v[d];
    xor_rotr4<63>(v[b], v[c]);
}

// The four digests, each chained state compressed with its message's
// blocks in turn (the last one marked so), all of one length: as
// digest_update and digest_final do for one.  Built for the vector
// instructions the machine has.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void four_digests(const unsigned char *const data[4], std::size_t n, unsigned char *const out[4]) {
    Four iv[8];
    for (int i = 0; i < 8; ++i) iv[i] = Four{IV[i], IV[i], IV[i], IV[i]};
    Four h[8] = {iv[0], iv[1], iv[2], iv[3], iv[4], iv[5], iv[6], iv[7]};
    const uint64_t param = 0x01010000ull ^ DIGEST_SIZE;
    h[0] ^= Four{param, param, param, param};
    for (std::size_t at = 0; at < n; at += DIGEST_LANE_BYTES) {
        Four m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = Four{load64(data[0] + at + 8 * i), load64(data[1] + at + 8 * i), load64(data[2] + at + 8 * i),
                        load64(data[3] + at + 8 * i)};
        const uint64_t taken = at + DIGEST_LANE_BYTES;  // below 2^64: the count's high word stays 0
        const uint64_t last = at + DIGEST_LANE_BYTES == n ? ~0ull : 0;
        Four v[16] = {h[0],  h[1],  h[2],  h[3],  h[4],  h[5],  h[6],  h[7],
                      iv[0], iv[1], iv[2], iv[3], iv[4] ^ Four{taken, taken, taken, taken},
                      iv[5], iv[6] ^ Four{last, last, last, last}, iv[7]};
        for (const unsigned char *s : SIGMA) {
            mix4(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
            mix4(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
            mix4(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
            mix4(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
            mix4(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
            mix4(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
            mix4(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
            mix4(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
        }
        for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
    }
    for (int k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < DIGEST_SIZE; ++i) out[k][i] = static_cast<unsigned char>(h[i / 8][k] >> (8 * (i % 8)));
}

}  // namespace

void digest_of_four(const unsigned char *const data[4], std::size_t n, unsigned char *const out[4]) {
    four_digests(data, n, out);
}

// BLAKE2b digests (unkeyed, of 1 to 64 bytes): a strong hash of any bytes,
// fast on 64-bit machines without any special instruction.
#ifndef KVX_COMMON_DIGEST_H
#define KVX_COMMON_DIGEST_H

#include <cstddef>
#include <cstdint>

constexpr std::size_t DIGEST_SIZE = 32;  // the length of the digests the writers keep
constexpr std::size_t DIGEST_MAX = 64;

struct Digest {
    uint64_t h[8];             // the chained state
    uint64_t t[2];             // bytes taken in so far, a 128-bit count
    unsigned char b[128];      // the block being filled
    std::size_t c;             // bytes of it filled
    std::size_t outlen;        // the digest's length
};

// Starts a digest of outlen bytes (1 to DIGEST_MAX).
void digest_init(Digest *d, std::size_t outlen = DIGEST_SIZE);

// Takes in n more bytes.
void digest_update(Digest *d, const void *data, std::size_t n);

// Writes the digest's outlen bytes to out.
void digest_final(Digest *d, void *out);

// The DIGEST_SIZE-byte digest of n bytes, into out.
void digest_of(const void *data, std::size_t n, unsigned char *out);

// The DIGEST_SIZE-byte digests of four messages of n bytes each (n a
// positive multiple of DIGEST_LANE_BYTES), as digest_of gives them, into
// out[0] to out[3]: the four computed side by side, several times faster
// than one after the other.
constexpr std::size_t DIGEST_LANE_BYTES = 128;
void digest_of_four(const unsigned char *const data[4], std::size_t n, unsigned char *const out[4]);

#endif

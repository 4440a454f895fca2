/* Data conversion between the machine standard of a file and the host's:
 * integers change size and byte order, floating-point values are re-encoded
 * field by field from their bit-level formats, structures member by member
 * under each side's layout, and pointers become "present" markers. */
#include "hxf/hxf_int.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace hxf;

namespace {

// The eight slots are total bits, exponent width, mantissa width, then the bit positions of sign,
// exponent and mantissa, a flag for a stored leading mantissa bit, and the exponent bias.
// Positions count from the most significant bit, so a single has its sign at 0, its exponent at 1
// and its mantissa at 9.
const long kIeeeSingle[8] = {32, 8, 23, 0, 1, 9, 0, 127};
const long kIeeeDouble[8] = {64, 11, 52, 0, 1, 12, 0, 1023};

// Compares eight longs outright, so both arguments must point to complete format arrays.
bool same8(const long *a, const long *b) { return std::memcmp(a, b, 8 * sizeof(long)) == 0; }

/* 0: most significant byte stored first, 1: least first, -1: another order. */
int order_kind(const int *t, int n) {
    // t[i] is the rank of the byte stored at place i, with 1 the most significant. For n = 4,
    // {1,2,3,4} gives 0, {4,3,2,1} gives 1 and {2,1,4,3} gives -1. A single byte passes both tests
    // and counts as 0.
    bool be = true, le = true;
    for (int i = 0; i < n; i++) {
        if (t[i] != i + 1) be = false;
        if (t[i] != n - i) le = false;
    }
    return be ? 0 : le ? 1 : -1;
}

/* Reverses the bytes of n items of size 2, 4 or 8. */
void swap_items(unsigned char *out, const unsigned char *in, long n, long size) {
    // Sizes other than 2 and 4 take the eight-byte branch, so callers must pass 2, 4 or 8. Going
    // through memcpy lets in and out lie at unaligned addresses.
    for (long i = 0; i < n; i++) {
        if (size == 2) {
            uint16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            v = __builtin_bswap16(v);
            std::memcpy(out + 2 * i, &v, 2);
        } else if (size == 4) {
            uint32_t v;
            std::memcpy(&v, in + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(out + 4 * i, &v, 4);
        } else {
            uint64_t v;
            std::memcpy(&v, in + 8 * i, 8);
            v = __builtin_bswap64(v);
            std::memcpy(out + 8 * i, &v, 8);
        }
    }
}

// The unconditional swap gives the right value where the host stores the least significant byte
// first, which is also what g_host_double_order states. The little-endian loaders therefore copy
// without swapping.
inline uint64_t load_be64(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline uint64_t load_le64(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t load_be32(const unsigned char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline uint32_t load_le32(const unsigned char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// kind takes the codes of order_kind. float_convert turns -1 away before calling this, so a value
// other than 0 means least significant byte first.
inline void store32(unsigned char *p, uint32_t v, int kind) {
    if (kind == 0) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void store64(unsigned char *p, uint64_t v, int kind) {
    if (kind == 0) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

/* IEEE double to IEEE single by truncation: the exponent is rebiased, values
 * below the single range become +0, values above it infinity; NaN stays NaN. */
inline uint32_t d2f_bits(uint64_t d) {
    uint32_t sign = static_cast<uint32_t>(d >> 63) << 31;
    long e = static_cast<long>((d >> 52) & 0x7FF);
    uint64_t mant = d & ((1ULL << 52) - 1);
    // The quiet bit is forced on because a payload held only in the low 29 bits would shift out to
    // zero and leave the pattern of infinity.
    if (e == 0x7FF && mant != 0) return sign | 0x7F800000u | 0x400000u | static_cast<uint32_t>(mant >> 29);
    // Rebiasing subtracts 896: 1.0 has exponent 1023, which becomes 127 and gives 0x3F800000. A
    // zero exponent is left alone so that a signed zero keeps its sign and does not fall into the
    // branch below.
    if (e != 0) e -= 1023 - 127;
    if (e < 0) return 0;
    // Infinity arrives here as well: its exponent of 2047 has become 1151.
    if (e >= 255) return sign | 0x7F800000u;
    return sign | static_cast<uint32_t>(e) << 23 | static_cast<uint32_t>(mant >> 29);
}

inline uint64_t f2d_bits(uint32_t f) {
    uint64_t sign = static_cast<uint64_t>(f >> 31) << 63;
    long e = (f >> 23) & 0xFF;
    uint64_t mant = f & 0x7FFFFF;
    // Infinity keeps its zero mantissa, while a NaN has its payload moved up 29 places and the
    // quiet bit set.
    if (e == 0xFF) return sign | 0x7FF0000000000000ULL | (mant << 29) | (mant ? 1ULL << 51 : 0);
    // Adds 896, so 127 becomes 1023. A zero exponent stays as it is, or zero would turn into a
    // small number.
    if (e != 0) e += 1023 - 127;
    return sign | static_cast<uint64_t>(e) << 52 | mant << 29;
}

/* ---- bit fields of an item in most-significant-first byte order ---- */

uint64_t get_bits(const unsigned char *c, long pos, int n) {
    // Bit 0 is the top bit of c[0]. If c starts with 0x3F 0xF0, pos 1 and n 11 give 0x3FF, the
    // exponent of 1.0 as a double. n may be at most 64, or the first bits fall off the top of v.
    uint64_t v = 0;
    for (int i = 0; i < n; i++) {
        long b = pos + i;
        v = (v << 1) | ((c[b >> 3] >> (7 - (b & 7))) & 1u);
    }
    return v;
}

void set_bits(unsigned char *c, long pos, int n, uint64_t v) {
    // Bits are turned on here but not cleared, so the target range must be zero beforehand;
    // float_generic clears co for each item for this reason.
    for (int i = 0; i < n; i++) {
        long b = pos + i;
        if ((v >> (n - 1 - i)) & 1u) c[b >> 3] |= static_cast<unsigned char>(0x80u >> (b & 7));
    }
}

bool float_generic(unsigned char *out, const unsigned char *in, long n, const defstr *I, const defstr *O,
                   bool onescmp) {
    // Each item is brought into most-significant-first order in ci, its sign, exponent and
    // mantissa are moved as bit fields into co, and co is then spread out in the target's byte
    // order. Both formats must have passed valid_float, which keeps the positions inside the
    // sixteen-byte buffers.
    const long *f1 = I->format, *f2 = O->format;
    const int *t1 = I->order, *t2 = O->order;
    long nb1 = (f1[0] + 7) / 8, nb2 = (f2[0] + 7) / 8;
    int e1 = static_cast<int>(f1[1]), p1 = static_cast<int>(f1[2]);
    int e2 = static_cast<int>(f2[1]), p2 = static_cast<int>(f2[2]);
    long s1 = f1[3], x1 = f1[4], q1 = f1[5], h1 = f1[6], k1 = f1[7];
    long s2 = f2[3], x2 = f2[4], q2 = f2[5], h2 = f2[6], k2 = f2[7];
    unsigned char ci[16], co[16];
    std::memset(out, 0, static_cast<size_t>(n * nb2));
    for (long i = 0; i < n; i++) {
        const unsigned char *src = in + i * nb1;
        unsigned char *dst = out + i * nb2;
        std::memset(ci, 0, sizeof ci);
        std::memset(co, 0, sizeof co);
        // The order entry names the place a byte goes to: with {4,3,2,1}, src[0] lands in ci[3].
        // The last loop over the item uses the target's order the other way round.
        for (long j = 0; j < nb1; j++) ci[t1[j] - 1] = src[j];
        long E = static_cast<long>(get_bits(ci, x1, e1));
        bool neg = get_bits(ci, s1, 1) != 0;
        // The largest exponent codes of the two sides, for instance 2047 for a double and 255 for
        // a single.
        long all1 = (1L << e1) - 1, M = (1L << e2) - 1;
        if (onescmp) {
            // A negative ones complement value is stored with its bits inverted, exponent
            // included, so the field is flipped back before it is tested.
            if (neg)
                E = (~E) & all1;
            else if (E < (1L << (e2 - 1)))
                E++;
        }
        if (E == all1) {
            /* The largest exponent holds infinity and NaN in every format
             * (overflow is written that way too): infinity stays infinity,
             * NaN stays NaN.  A stored leading bit is not part of the NaN
             * payload. */
            long payload = p1 - h1;
            bool nan = payload > 0 && get_bits(ci, q1 + h1, payload > 64 ? 64 : static_cast<int>(payload)) != 0;
            set_bits(co, x2, e2, static_cast<uint64_t>(M));
            if (neg) set_bits(co, s2, 1, 1);
            if (h2) set_bits(co, q2, 1, 1);
            // One bit is enough to mark a NaN; the rest of the source's payload is not carried
            // over.
            if (nan) set_bits(co, q2 + h2, 1, 1);
        } else {
            // The bias in effect is k plus h, so a format with a stored leading bit lists a bias
            // one lower for the same exponent code. Double to single gives 1023 + 0 + 127 - 1023 -
            // 0 = 127. Zero is exempt, since its exponent code must stay 0.
            if (E != 0) E = E + h2 + k2 - k1 - h1;
            if (E < 0) {
                /* underflow: all zero */
            } else if (E >= M) {
                set_bits(co, x2, e2, static_cast<uint64_t>(M));
                if (neg) set_bits(co, s2, 1, 1);
            } else {
                set_bits(co, x2, e2, static_cast<uint64_t>(E));
                if (neg) set_bits(co, s2, 1, 1);
                long ip = q1, op = q2;
                long ib = p1, ob = p2;
                // If only the target stores the leading mantissa bit, it is written as 1 and uses
                // up one of the target's places: a 64-bit mantissa then has 63 left for the
                // source's fraction.
                if (h2 > h1) {
                    set_bits(co, q2, 1, 1);
                    op++;
                    ob--;
                } else if (h2 < h1) {
                    // The source's stored leading bit is passed over, because the target implies
                    // it.
                    ip++;
                    ib--;
                }
                // Copies the shorter of the two lengths from the top down. Extra source bits are
                // cut without rounding, and missing ones stay zero in co. Double to single copies
                // 23 of 52.
                long nbits = ib < ob ? ib : ob;
                while (nbits > 0) {
                    // Chunks of at most 32 bits keep the shift in the mask below defined; a shift
                    // by 64 would not be.
                    int chunk = nbits > 32 ? 32 : static_cast<int>(nbits);
                    uint64_t v = get_bits(ci, ip, chunk);
                    if (onescmp && neg) v = ~v & ((1ULL << chunk) - 1);
                    set_bits(co, op, chunk, v);
                    ip += chunk;
                    op += chunk;
                    nbits -= chunk;
                }
                if (h2) {
                    /* a converted zero: only the stored leading bit is set */
                    bool only = true;
                    // Looks for a result with nothing but that bit, for instance 0x80 in byte 2
                    // when q2 is 16. A sign, exponent or fraction bit makes a byte differ, and the
                    // item is kept.
                    for (long b = 0; b < nb2 && only; b++) {
                        unsigned char expect = 0;
                        if (b == (q2 >> 3)) expect = static_cast<unsigned char>(0x80u >> (q2 & 7));
                        if (co[b] != expect) only = false;
                    }
                    if (only) std::memset(co, 0, sizeof co);
                }
            }
        }
        for (long j = 0; j < nb2; j++) dst[j] = co[t2[j] - 1];
    }
    return true;
}

// Tries the cheapest route first: plain copy, byte reversal, byte permutation, the two IEEE
// shortcuts, and last float_generic. Returns false, before out is touched, when a size, order or
// format does not pass the checks.
bool float_convert(unsigned char *out, const unsigned char *in, long n, const defstr *I, const defstr *O) {
    long nb1 = I->size, nb2 = O->size;
    // Sixteen bytes is the room in ci, co and perm.
    if (!I->order || !O->order || nb1 <= 0 || nb2 <= 0 || nb1 > 16 || nb2 > 16) return false;
    if (!valid_float(I->format, I->order, static_cast<int>(nb1)) ||
        !valid_float(O->format, O->order, static_cast<int>(nb2)))
        return false;
    int k1 = order_kind(I->order, static_cast<int>(nb1)), k2 = order_kind(O->order, static_cast<int>(nb2));
    if (same8(I->format, O->format) && nb1 == nb2) {
        if (std::memcmp(I->order, O->order, static_cast<size_t>(nb1) * sizeof(int)) == 0) {
            std::memcpy(out, in, static_cast<size_t>(n * nb1));
            return true;
        }
        // Equal orders were copied above, so two known orders that get here must be opposites, and
        // reversing the bytes is enough.
        if (k1 >= 0 && k2 >= 0 && (nb1 == 8 || nb1 == 4)) {
            swap_items(out, in, n, nb1);
            return true;
        }
        /* any other byte permutation */
        int perm[16];
        // perm[i] is the input place of the byte with the same rank as output byte i. From
        // {1,2,3,4} to {2,1,4,3} it becomes {1,0,3,2}. valid_order has made sure that each rank
        // occurs once, so no entry is left unset.
        for (int i = 0; i < nb2; i++)
            for (int j = 0; j < nb1; j++)
                if (I->order[j] == O->order[i]) perm[i] = j;
        for (long i = 0; i < n; i++)
            for (long j = 0; j < nb2; j++) out[i * nb2 + j] = in[i * nb1 + perm[j]];
        return true;
    }
    // Both byte orders must be plain ones, since the loaders and stores know no others; a mixed
    // order goes on to float_generic.
    if (k1 >= 0 && k2 >= 0 && nb1 == 8 && nb2 == 4 && same8(I->format, kIeeeDouble) &&
        same8(O->format, kIeeeSingle)) {
        for (long i = 0; i < n; i++) {
            uint64_t d = k1 == 0 ? load_be64(in + 8 * i) : load_le64(in + 8 * i);
            store32(out + 4 * i, d2f_bits(d), k2);
        }
        return true;
    }
    if (k1 >= 0 && k2 >= 0 && nb1 == 4 && nb2 == 8 && same8(I->format, kIeeeSingle) &&
        same8(O->format, kIeeeDouble)) {
        for (long i = 0; i < n; i++) {
            uint32_t f = k1 == 0 ? load_be32(in + 4 * i) : load_le32(in + 4 * i);
            store64(out + 8 * i, f2d_bits(f), k2);
        }
        return true;
    }
    return float_generic(out, in, n, I, O, I->onescmp != 0);
}

// An order_flag of 2 means least significant byte first; other values are handled as most
// significant first. Returns false for sizes outside 1 to 16, the room in msb and res.
bool int_convert(unsigned char *out, const unsigned char *in, long n, const defstr *I, const defstr *O) {
    long ni = I->size, no = O->size;
    int a = I->order_flag, b = O->order_flag;
    if (ni <= 0 || no <= 0 || ni > 16 || no > 16) return false;
    // Ones complement input cannot take either shortcut, since its negative values need one added.
    if (ni == no && a == b && !I->onescmp) {
        std::memcpy(out, in, static_cast<size_t>(n * ni));
        return true;
    }
    // With equal sizes and the copy above not taken, the flags must differ, so a reversal does it.
    // Sizes such as 3 go through the loop below.
    if (ni == no && !I->onescmp && (ni == 2 || ni == 4 || ni == 8)) {
        swap_items(out, in, n, ni);
        return true;
    }
    unsigned char msb[16], res[16];
    for (long i = 0; i < n; i++) {
        const unsigned char *src = in + i * ni;
        for (long j = 0; j < ni; j++) msb[j] = a == 2 ? src[ni - 1 - j] : src[j];
        bool negative = (msb[0] & 0x80) != 0;
        // Widening repeats the sign: FF FE becomes FF FF FF FE. Narrowing keeps the low-order
        // bytes, so 00 01 00 02 becomes 00 02.
        if (no > ni) {
            long pad = no - ni;
            std::memset(res, negative ? 0xFF : 0x00, static_cast<size_t>(pad));
            std::memcpy(res + pad, msb, static_cast<size_t>(ni));
        } else {
            std::memcpy(res, msb + (ni - no), static_cast<size_t>(no));
        }
        // The carry runs towards the most significant byte until one does not wrap to zero. In one
        // byte, -1 is FE and becomes FF, and negative zero is FF and becomes 00.
        if (I->onescmp && negative) {
            /* ones complement to twos complement: add one */
            for (long j = no - 1; j >= 0; j--)
                if (++res[j] != 0) break;
        }
        unsigned char *dst = out + i * no;
        for (long j = 0; j < no; j++) dst[j] = b == 2 ? res[no - 1 - j] : res[j];
    }
    return true;
}

bool bits_convert(unsigned char *out, const unsigned char *in, long n, const defstr *I, const defstr *O,
                  long boffs) {
    // Unpacks fields of 1 to 32 bits, packed without gaps and most significant bit first, into
    // items of 1, 2 or 4 bytes. boffs is the bit position of the first field.
    long no = O->size, bits = I->size_bits;
    if ((no != 1 && no != 2 && no != 4) || bits <= 0 || bits > 32) return false;
    bool is_char = std::strcmp(I->type, "char") == 0;
    for (long i = 0; i < n; i++) {
        long pos = boffs + i * bits;
        uint64_t v = 0;
        for (long k = 0; k < bits; k++) {
            long b = pos + k;
            v = (v << 1) | ((in[b >> 3] >> (7 - (b & 7))) & 1u);
        }
        if (is_char) {
            // Code 0 gives 32, a space. Code 33 gives 65, and setting the 32 bit makes it 97, the
            // letter a, so letters come out in lower case.
            v = (v + 32) | 32;
        } else if (!I->unsgned && (v >> (bits - 1)) & 1u) {
            // Extends the sign of a signed field: the three bits 101 become ...11101, which is -3.
            v |= ~0ULL << bits;
        }
        unsigned char *dst = out + i * no;
        for (long j = 0; j < no; j++) {
            long shift = O->order_flag == 1 ? 8 * (no - 1 - j) : 8 * j;
            dst[j] = static_cast<unsigned char>(v >> shift);
        }
    }
    return true;
}

/* This machine's double, the meeting point of integer and floating values. */
int g_host_double_order[8] = {8, 7, 6, 5, 4, 3, 2, 1};
// Holds the same numbers as kIeeeDouble, so same8 matches and conversions to or from an IEEE
// single take the shortcut.
long g_host_double_format[8] = {64, 11, 52, 0, 1, 12, 0, 1023};
defstr g_host_double = {const_cast<char *>("double"), 0, 8, 8, 0, 0, 0, 0, -1, g_host_double_order,
                        g_host_double_format, nullptr};

// Eight bytes is the most that the int64_t in numeric_convert holds. An order_flag of -1 is
// accepted for single bytes alone, where order has no meaning.
bool integer_like(const defstr *d) {
    return !d->format && !d->size_bits && d->size >= 1 && d->size <= 8 && (d->order_flag != -1 || d->size == 1);
}

/* Integers to and from floating values by value (a plain byte copy would
 * be meaningless). */
bool numeric_convert(unsigned char *out, const unsigned char *in, long n, const defstr *I, const defstr *O) {
    // Both directions pass through one double per item, so integers larger than 2^53 may be
    // rounded.
    std::vector<double> v(static_cast<size_t>(n));
    auto *vb = reinterpret_cast<unsigned char *>(v.data());
    if (I->format) {
        if (!float_convert(vb, in, n, I, &g_host_double)) return false;
    } else {
        for (long k = 0; k < n; k++) {
            const unsigned char *src = in + k * I->size;
            int64_t x = 0;
            for (long j = 0; j < I->size; j++) {
                unsigned char b = I->order_flag == 2 ? src[I->size - 1 - j] : src[j];
                x = static_cast<int64_t>(static_cast<uint64_t>(x) << 8 | b);
            }
            // Moves the sign bit up to bit 63 and back down to extend it. For two bytes the shift
            // is 48, and 0xFFFE becomes -2.
            int shift = static_cast<int>(64 - 8 * I->size);
            if (shift > 0) x = static_cast<int64_t>(static_cast<uint64_t>(x) << shift) >> shift;
            v[static_cast<size_t>(k)] = static_cast<double>(x);
        }
    }
    if (O->format) return float_convert(out, vb, n, &g_host_double, O);
    int bits = static_cast<int>(8 * O->size);
    double lo = -std::ldexp(1.0, bits - 1), hi = std::ldexp(1.0, bits - 1) - 1;
    for (long k = 0; k < n; k++) {
        double d = v[static_cast<size_t>(k)];
        // NaN is tested first because its comparisons are false and it would reach the plain cast.
        // For a two-byte target lo is -32768 and hi is 32767, so 40000.0 becomes 32767; values in
        // between are cut toward zero.
        int64_t x = d != d ? 0 : d <= lo ? static_cast<int64_t>(lo) : d >= hi ? static_cast<int64_t>(hi) : static_cast<int64_t>(d);
        unsigned char *dst = out + k * O->size;
        for (long j = 0; j < O->size; j++) {
            auto b = static_cast<unsigned char>(static_cast<uint64_t>(x) >> (8 * j));
            if (O->order_flag == 2 || O->order_flag == -1)
                dst[j] = b;
            else
                dst[O->size - 1 - j] = b;
        }
    }
    return true;
}

// Picks the route by what the two types carry. The floating-point tests have to come before the
// byte-copy and integer routes, which would move the bits without re-encoding them. Pointers are
// refused, and run turns that into a failure.
bool prim_convert(char *out, const char *in, long n, const defstr *I, const defstr *O, long boffs) {
    auto *o = reinterpret_cast<unsigned char *>(out);
    auto *i = reinterpret_cast<const unsigned char *>(in);
    if (std::strchr(I->type, '*') || std::strchr(O->type, '*')) return false;
    if (I->format && O->format) return float_convert(o, i, n, I, O);
    if ((I->format && integer_like(O)) || (O->format && integer_like(I))) return numeric_convert(o, i, n, I, O);
    if (!I->size_bits) {
        // A type without a byte order is moved as raw bytes. When the sizes differ, the leading
        // bytes are kept: 4 into 8 copies four and zeroes four, 8 into 4 drops the last four.
        if (I->order_flag == -1 || O->order_flag == -1) {
            if (I->size == O->size) {
                std::memcpy(o, i, static_cast<size_t>(n * I->size));
            } else {
                long c = I->size < O->size ? I->size : O->size;
                for (long k = 0; k < n; k++) {
                    std::memcpy(o + k * O->size, i + k * I->size, static_cast<size_t>(c));
                    std::memset(o + k * O->size + c, 0, static_cast<size_t>(O->size - c));
                }
            }
            return true;
        }
        return int_convert(o, i, n, I, O);
    }
    return bits_convert(o, i, n, I, O, boffs);
}

struct Conv {
    const ConvSide &from, &to;
    bool to_host;
    int group;
    int depth = 0;

    void run(char *out, const char *in, const char *intype, const char *outtype, long n, long boffs) {
        // Data made of pointers is left to the caller, and out keeps what it held.
        if (is_pointer_type(outtype)) return;
        defstr *I = lookup_type(from.chart, intype);
        if (!I) raise(group, "BAD TYPE IN_CHART - HX_CONVERT");
        defstr *O = lookup_type(to.chart, outtype);
        if (!O) raise(group, "BAD TYPE OUT_CHART - HX_CONVERT");
        if (O->members) {
            if (n <= 0 || !I->members) return;
            // Ends the recursion for a structure that contains itself through its members.
            if (++depth > 64) raise(group, "STRUCT CONVERSION FAILED - HX_CONVERT");
            long isize = from.std->ptr_bytes, osize = to.std->ptr_bytes;
            for (long k = 0; k < n; k++) {
                const char *ib = in + k * I->size;
                char *ob = out + k * O->size;
                const memdes *im = I->members;
                // Members are matched by position and not by name, and the walk stops at the
                // shorter list, so both definitions must list them in the same order.
                for (const memdes *om = O->members; om && im; om = om->next, im = im->next) {
                    const char *ip = ib + im->member_offs;
                    char *op = ob + om->member_offs;
                    if (is_pointer_type(om->type)) {
                        for (long j = 0; j < om->number; j++) {
                            bool present = false;
                            // A pointer is present if one of its bytes, at the input side's width,
                            // is non-zero. Otherwise, and whenever the target is the host, the
                            // output stays null.
                            for (long b = 0; b < isize; b++)
                                if (ip[j * isize + b]) present = true;
                            std::memset(op + j * osize, 0, static_cast<size_t>(osize));
                            if (present && !to_host) op[j * osize] = 1;
                        }
                        continue;
                    }
                    defstr *md = lookup_type(from.chart, im->base_type);
                    if (md && !md->members) {
                        defstr *mo = lookup_type(to.chart, om->base_type);
                        if (!mo) raise(group, "BAD OUT TYPE IN STRUCT - HX_CONVERT");
                        if (!prim_convert(op, ip, om->number, md, mo, 0))
                            raise(group, "STRUCT CONVERSION FAILED - HX_CONVERT");
                    } else if (md) {
                        // The count comes from the output member and serves for both sides.
                        run(op, ip, im->base_type, om->base_type, om->number, 0);
                    } else {
                        raise(group, "BAD IN TYPE IN STRUCT - HX_CONVERT");
                    }
                }
            }
            depth--;
            return;
        }
        if (!prim_convert(out, in, n, I, O, boffs)) raise(group, "PRIMITIVE CONVERSION FAILED - HX_CONVERT");
    }
};

}  // namespace

bool hxf::valid_order(const int *order, int nbytes) {
    if (!order || nbytes <= 0 || nbytes > 16) return false;
    // Bit r of seen records rank r, so a repeated rank fails and the entries form a permutation of
    // 1 to nbytes. {1,1} is refused at its second entry.
    unsigned seen = 0;
    for (int i = 0; i < nbytes; i++) {
        if (order[i] < 1 || order[i] > nbytes || (seen >> order[i]) & 1u) return false;
        seen |= 1u << order[i];
    }
    return true;
}

bool hxf::valid_float(const long *f, const int *order, int nbytes) {
    if (!f || !valid_order(order, nbytes)) return false;
    long bits = f[0], e = f[1], p = f[2], s = f[3], x = f[4], q = f[5], h = f[6];
    // The bytes must be just enough for the bits: an 80-bit format needs nbytes of 10, not 12 or
    // 16.
    if (bits <= 0 || bits > 8L * nbytes || (bits + 7) / 8 != nbytes) return false;
    // The limit of 30 keeps the shifts by the exponent width in float_generic in range.
    if (e < 1 || e > 30 || p < 1 || p > bits || (h != 0 && h != 1)) return false;
    if (s < 0 || s >= bits || x < 0 || x + e > bits || q < 0 || q + p > bits) return false;
    return f[7] >= 0 && f[7] < (1L << 31);
}

void hxf::convert(char *out, const char *in, const char *intype, const char *outtype, long n, const ConvSide &from,
                  const ConvSide &to, bool to_host, int group, long boffs) {
    Conv c{from, to, to_host, group};
    c.run(out, in, intype, outtype, n, boffs);
}

int HX_convert(char **out, char **in, const char *intype, const char *outtype, long n, format_standard *istd,
               format_standard *ostd, format_standard * /*hstd*/, long *inoffs, long *outoffs, HASHTAB *ichart,
               HASHTAB *ochart, int boffs, int error) {
    // On success *in and *out move past the data and the offsets grow by the same amounts, so
    // calls can follow one another through a buffer. On failure the result is 0 and neither
    // pointer moves, though part of the output may have been written.
    clear_err();
    if (!out || !in || !*out || !*in || !istd || !ostd) return 0;
    ConvSide from{istd, ichart}, to{ostd, ochart};
    defstr *I = lookup_type(ichart, intype), *O = lookup_type(ochart, outtype);
    // to_host is false, so structure pointers become presence markers here whatever the target
    // standard is.
    Conv c{from, to, false, error};
    try {
        c.run(*out, *in, intype, outtype, n, boffs);
    } catch (const Failure &) {
        return 0;
    } catch (const std::bad_alloc &) {
        no_memory();
        return 0;
    }
    // Ten items of four bytes advance by 40; a type missing from its chart advances by nothing.
    long ib = I ? I->size * n : 0, ob = O ? O->size * n : 0;
    *in += ib;
    *out += ob;
    if (inoffs) *inoffs += ib;
    if (outoffs) *outoffs += ob;
    return 1;
}

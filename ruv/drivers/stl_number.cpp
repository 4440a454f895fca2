/*
 * Numbers as the file shows them: printf's "%f" without printf, to the
 * same bytes.
 */
#include "ruv/drivers/stl_solid.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ruv/drivers/stl_builder.h"

namespace {

/* |v| 10^6 rounded to nearest, ties to even, for |v| below 1e12. */
uint64_t millionths(double v)
{
    const uint64_t bits = stl_build::bits_of(v);
    const int e = static_cast<int>(bits >> 52) & 0x7ff;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    /* |v| = m 2^-s, with s at least 12 below 1e12. */
    int s;
    if (e == 0) {
        s = 1074;
    } else {
        m |= uint64_t(1) << 52;
        s = 1075 - e;
    }
    uint64_t q = 0;
    if (s < 128) {
        typedef unsigned __int128 Wide;
        const Wide x = static_cast<Wide>(m) * 1000000u, whole = x >> s, rest = x - (whole << s),
                   half = static_cast<Wide>(1) << (s - 1);
        q = static_cast<uint64_t>(whole);
        if (rest > half || (rest == half && (q & 1)))
            q++;
    }
    return q;
}

/* The text of q millionths, after a sign when negative. */
char *put_millionths(char *p, uint64_t q, bool negative)
{
    if (negative)
        *p++ = '-';
    static const char PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint64_t whole = q / 1000000;
    unsigned frac = static_cast<unsigned>(q - whole * 1000000);
    char digits[24], *d = digits + sizeof digits;
    while (whole >= 100) {
        const unsigned two = static_cast<unsigned>(whole % 100);
        whole /= 100;
        d -= 2;
        std::memcpy(d, PAIRS + 2 * two, 2);
    }
    if (whole >= 10) {
        d -= 2;
        std::memcpy(d, PAIRS + 2 * whole, 2);
    } else {
        *--d = static_cast<char>('0' + whole);
    }
    const std::size_t n = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(p, d, n);
    p += n;
    *p++ = '.';
    for (int k = 4; k >= 0; k -= 2) {
        std::memcpy(p + k, PAIRS + 2 * (frac % 100), 2);
        frac /= 100;
    }
    return p + 6;
}

}  // namespace

char *stl_put_number(char *p, double v)
{
    if (!(std::fabs(v) < 1e12))
        return p + std::snprintf(p, STL_NUMBER_MAX, "%f", v);
    return put_millionths(p, millionths(v), std::signbit(v));
}

uint32_t stl_pack_unit(double v)
{
    /* Normals are unit or 0; anything else is held at the limit of 2. */
    const uint64_t q = std::fabs(v) <= 2 ? millionths(v) : 2000000;
    return static_cast<uint32_t>(q << 1) | (std::signbit(v) ? 1u : 0u);
}

char *stl_put_unit(char *p, uint32_t packed)
{
    return put_millionths(p, packed >> 1, (packed & 1) != 0);
}

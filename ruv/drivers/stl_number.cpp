/*
 * Numbers as the file shows them: printf's "%f" without printf, to the
 * same bytes; vertices in "%.9g" where "%f" would not read back as the
 * same float.
 */
#include "ruv/drivers/stl_solid.h"

#include <algorithm>
#include <charconv>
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

/* Whether the text of q millionths, within half a millionth of the float
 * f, reads back as f: whether it lies inside the interval that rounds to
 * f, half a step of a float either side (a quarter below a power of two,
 * where the floats below are twice as dense).  Told by the distance where
 * it is clear, else by reading the text. */
bool reads_back(float f, uint64_t q, const char *text, const char *end)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const int exponent = static_cast<int>(bits >> 23 & 0xff);
    /* From 16 on, floats lie more than a millionth apart. */
    if (exponent >= 127 + 4)
        return true;
    /* The distance and the half step in millionths; the step of the floats
     * at f is 2^(exponent - 150) (2^-149 below the normal ones), made as a
     * double's bits. */
    const double d = static_cast<double>(q) - std::fabs(static_cast<double>(f)) * 1e6;
    const uint64_t step_bits = static_cast<uint64_t>(std::max(exponent, 1) - 150 + 1023) << 52;
    double step;
    std::memcpy(&step, &step_bits, sizeof step);
    const bool power_of_two = (bits & 0x7fffff) == 0 && exponent > 1;
    const double half = (d < 0 && power_of_two ? step / 4 : step / 2) * 1e6;
    /* The distance holds the rounding of f 1e6, a part in 1e16 of it, far
     * below a millionth of the half step wherever the two are near. */
    if (std::fabs(d) < half * (1 - 1e-6))
        return true;
    if (std::fabs(d) > half * (1 + 1e-6))
        return false;
    float back;
    const std::from_chars_result r = std::from_chars(text, end, back);
    return r.ec == std::errc() && r.ptr == end && back == f;
}

}  // namespace

char *stl_put_number(char *p, double v)
{
    if (!(std::fabs(v) < 1e12))
        return p + std::snprintf(p, STL_NUMBER_MAX, "%f", v);
    return put_millionths(p, millionths(v), std::signbit(v));
}

char *stl_put_vertex(char *p, double v)
{
    const float f = static_cast<float>(v);
    if (!std::isfinite(f))
        return stl_put_number(p, v);
    if (std::fabs(f) < 1e12f) {
        const uint64_t q = millionths(f);
        char *e = put_millionths(p, q, std::signbit(f));
        if (reads_back(f, q, p, e))
            return e;
    } else {
        return stl_put_number(p, f);  /* whole numbers: every float reads back */
    }
    return std::to_chars(p, p + STL_NUMBER_MAX, static_cast<double>(f), std::chars_format::general, 9).ptr;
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

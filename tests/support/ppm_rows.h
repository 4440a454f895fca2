// The counts of tests/support/ppm_pixels.h (a region's pixels by colour,
// the pixels where two pictures differ exactly, the pixels one draws and
// the other leaves white, the pixels drawn) taken a row at a time over the
// samples themselves: rows two pictures hold alike are passed over whole,
// and runs of one colour are counted once.  The test programs are built
// without optimisation, where a call a pixel and a map lookup a pixel take
// seconds over a few 1024 x 1024 pictures; these take milliseconds and
// give the same numbers.
#ifndef KVX_TESTS_SUPPORT_PPM_ROWS_H
#define KVX_TESTS_SUPPORT_PPM_ROWS_H

#include <cstring>
#include <map>

#include "tests/support/ppm_pixels.h"

namespace ppm_rows {

// The region clipped to the picture: columns x0 to x1, rows y0 to y1
// (ends excluded).
struct Clip {
    int x0, x1, y0, y1;
};
inline Clip clip(const ppm::Picture &p, const ppm::Region &r)
{
    Clip c{r.x < 0 ? 0 : r.x, r.x + r.w < p.width ? r.x + r.w : p.width, r.y < 0 ? 0 : r.y,
           r.y + r.h < p.height ? r.y + r.h : p.height};
    if (c.x1 < c.x0) c.x1 = c.x0;
    if (c.y1 < c.y0) c.y1 = c.y0;
    return c;
}

inline const unsigned char *row(const ppm::Picture &p, int x, int y)
{
    return p.rgb.data() + 3 * (static_cast<size_t>(y) * p.width + x);
}

// Pixels of each colour (0xRRGGBB) in the region.
inline std::map<unsigned, long> colours(const ppm::Picture &p, const ppm::Region &r = ppm::kWhole)
{
    std::map<unsigned, long> out;
    const Clip c = clip(p, r);
    for (int y = c.y0; y < c.y1; y++) {
        const unsigned char *s = row(p, c.x0, y), *end = s + 3 * (c.x1 - c.x0);
        while (s < end) {
            const unsigned char *run = s + 3;
            while (run < end && run[0] == s[0] && run[1] == s[1] && run[2] == s[2]) run += 3;
            out[static_cast<unsigned>(s[0]) << 16 | static_cast<unsigned>(s[1]) << 8 | s[2]] += (run - s) / 3;
            s = run;
        }
    }
    return out;
}

// The pixels of the region where a and b differ in any sample; -1 when
// the pictures' sizes differ.
inline long differing(const ppm::Picture &a, const ppm::Picture &b, const ppm::Region &r = ppm::kWhole)
{
    if (!a.ok() || a.width != b.width || a.height != b.height) return -1;
    const Clip c = clip(a, r);
    const size_t bytes = 3 * static_cast<size_t>(c.x1 - c.x0);
    long n = 0;
    for (int y = c.y0; y < c.y1; y++) {
        const unsigned char *u = row(a, c.x0, y), *v = row(b, c.x0, y);
        if (std::memcmp(u, v, bytes) == 0) continue;
        for (size_t k = 0; k < bytes; k += 3) n += u[k] != v[k] || u[k + 1] != v[k + 1] || u[k + 2] != v[k + 2];
    }
    return n;
}

// The pixels of the region that one picture draws (anything but white)
// and the other leaves white; -1 when the sizes differ.
inline long differing_coverage(const ppm::Picture &a, const ppm::Picture &b, const ppm::Region &r = ppm::kWhole)
{
    if (!a.ok() || a.width != b.width || a.height != b.height) return -1;
    const Clip c = clip(a, r);
    const size_t bytes = 3 * static_cast<size_t>(c.x1 - c.x0);
    long n = 0;
    for (int y = c.y0; y < c.y1; y++) {
        const unsigned char *u = row(a, c.x0, y), *v = row(b, c.x0, y);
        if (std::memcmp(u, v, bytes) == 0) continue;
        for (size_t k = 0; k < bytes; k += 3) {
            const bool wu = u[k] == 255 && u[k + 1] == 255 && u[k + 2] == 255;
            const bool wv = v[k] == 255 && v[k + 1] == 255 && v[k + 2] == 255;
            n += wu != wv;
        }
    }
    return n;
}

// The pixels of the region drawn in anything but white.
inline long drawn(const ppm::Picture &p, const ppm::Region &r = ppm::kWhole)
{
    const Clip c = clip(p, r);
    const size_t bytes = 3 * static_cast<size_t>(c.x1 - c.x0);
    long n = 0;
    for (int y = c.y0; y < c.y1; y++) {
        const unsigned char *s = row(p, c.x0, y);
        for (size_t k = 0; k < bytes; k += 3) n += (s[k] & s[k + 1] & s[k + 2]) != 255;
    }
    return n;
}

}  // namespace ppm_rows

#endif

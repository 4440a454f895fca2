// Pictures the engine saves as PPM (binary P6, 8 bits a sample), read and
// compared in the test's own process: a region's pixels by colour, the
// pixels where two pictures differ (exactly, or by more than a fuzz in
// some sample), and the pixels one picture draws and the other leaves as
// background.  The counts are those of ImageMagick's "-format %c
// histogram:info:" and "compare -metric AE [-fuzz]" on the same crops,
// without a process each.
#ifndef KVX_TESTS_SUPPORT_PPM_PIXELS_H
#define KVX_TESTS_SUPPORT_PPM_PIXELS_H

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ppm {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
    bool ok() const { return width > 0 && height > 0 && rgb.size() == 3ul * width * height; }
    // 0xRRGGBB of pixel (x, y).
    unsigned at(int x, int y) const
    {
        const unsigned char *c = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return static_cast<unsigned>(c[0]) << 16 | static_cast<unsigned>(c[1]) << 8 | c[2];
    }
};

// An empty picture when the file is not a P6 picture of 8-bit samples.
inline Picture read(const std::string &path)
{
    Picture p;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return p;
    int maxval = 0;
    if (std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &maxval) == 3 && maxval == 255 && p.width > 0 &&
        p.height > 0 && std::fgetc(f) != EOF) {
        p.rgb.resize(3ul * p.width * p.height);
        if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p.rgb.clear();
    }
    std::fclose(f);
    if (!p.ok()) p = Picture();
    return p;
}

// A rectangle of pixels, clipped to the picture it is applied to (an
// ImageMagick crop WxH+X+Y).
struct Region {
    int x = 0, y = 0, w = 1 << 30, h = 1 << 30;
};
inline const Region kWhole{};

// The region clipped to the picture: columns x0 to x1, rows y0 to y1
// (ends excluded).
struct Clip {
    int x0, x1, y0, y1;
};
inline Clip clip(const Picture &p, const Region &r)
{
    Clip c{r.x < 0 ? 0 : r.x, r.x + r.w < p.width ? r.x + r.w : p.width, r.y < 0 ? 0 : r.y,
           r.y + r.h < p.height ? r.y + r.h : p.height};
    if (c.x1 < c.x0) c.x1 = c.x0;
    if (c.y1 < c.y0) c.y1 = c.y0;
    return c;
}

inline const unsigned char *row(const Picture &p, int x, int y)
{
    return p.rgb.data() + 3 * (static_cast<size_t>(y) * p.width + x);
}

// The counts below go a row at a time over the samples themselves: rows
// two pictures hold alike are passed over whole, and runs of one colour
// are counted once.  The test programs are built without optimisation,
// where a call and a map lookup a pixel take seconds over a few
// 1024 x 1024 pictures.

// Pixels of each colour (0xRRGGBB) in the region.
inline std::map<unsigned, long> colours(const Picture &p, const Region &r = kWhole)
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

// The pixels of the region where a and b differ: in any sample, or, with a
// fuzz (a part of the full range), where some sample differs by more than
// it.  -1 when the pictures' sizes differ.
inline long differing(const Picture &a, const Picture &b, const Region &r = kWhole, double fuzz = 0)
{
    if (!a.ok() || a.width != b.width || a.height != b.height) return -1;
    const double limit = fuzz * 255;
    const Clip c = clip(a, r);
    const size_t bytes = 3 * static_cast<size_t>(c.x1 - c.x0);
    long n = 0;
    for (int y = c.y0; y < c.y1; y++) {
        const unsigned char *u = row(a, c.x0, y), *v = row(b, c.x0, y);
        if (std::memcmp(u, v, bytes) == 0) continue;
        for (size_t k = 0; k < bytes; k += 3) {
            bool differs = false;
            for (size_t s = k; s < k + 3; s++) {
                const double d = static_cast<double>(u[s]) - static_cast<double>(v[s]);
                differs = differs || d > limit || -d > limit;
            }
            n += differs;
        }
    }
    return n;
}

// The pixels of the region that one picture draws (anything but white)
// and the other leaves white.  -1 when the sizes differ.
inline long differing_coverage(const Picture &a, const Picture &b, const Region &r = kWhole)
{
    if (!a.ok() || a.width != b.width || a.height != b.height) return -1;
    const Clip c = clip(a, r);
    const size_t bytes = 3 * static_cast<size_t>(c.x1 - c.x0);
    long n = 0;
    for (int y = c.y0; y < c.y1; y++) {
        const unsigned char *u = row(a, c.x0, y), *v = row(b, c.x0, y);
        if (std::memcmp(u, v, bytes) == 0) continue;
        for (size_t k = 0; k < bytes; k += 3)
            n += ((u[k] & u[k + 1] & u[k + 2]) == 255) != ((v[k] & v[k + 1] & v[k + 2]) == 255);
    }
    return n;
}

// The pixels of the region drawn in anything but white.
inline long drawn(const Picture &p, const Region &r = kWhole)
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

}  // namespace ppm

#endif

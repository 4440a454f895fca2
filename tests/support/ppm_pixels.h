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

template <class Each> void for_each_pixel(const Picture &p, const Region &r, Each each)
{
    const int x1 = r.x + r.w < p.width ? r.x + r.w : p.width, y1 = r.y + r.h < p.height ? r.y + r.h : p.height;
    for (int y = r.y < 0 ? 0 : r.y; y < y1; y++)
        for (int x = r.x < 0 ? 0 : r.x; x < x1; x++) each(x, y);
}

// Pixels of each colour (0xRRGGBB) in the region.
inline std::map<unsigned, long> colours(const Picture &p, const Region &r = kWhole)
{
    std::map<unsigned, long> out;
    for_each_pixel(p, r, [&](int x, int y) { out[p.at(x, y)]++; });
    return out;
}

// The pixels of the region where a and b differ: in any sample, or, with a
// fuzz (a part of the full range), where some sample differs by more than
// it.  -1 when the pictures' sizes differ.
inline long differing(const Picture &a, const Picture &b, const Region &r = kWhole, double fuzz = 0)
{
    if (!a.ok() || a.width != b.width || a.height != b.height) return -1;
    const double limit = fuzz * 255;
    long n = 0;
    for_each_pixel(a, r, [&](int x, int y) {
        const unsigned u = a.at(x, y), v = b.at(x, y);
        if (u == v) return;
        bool differs = false;
        for (int s = 0; s < 24; s += 8) {
            const double d = static_cast<double>((u >> s) & 255) - static_cast<double>((v >> s) & 255);
            differs = differs || d > limit || -d > limit;
        }
        n += differs;
    });
    return n;
}

// The pixels of the region that one picture draws (anything but white)
// and the other leaves white.  -1 when the sizes differ.
inline long differing_coverage(const Picture &a, const Picture &b, const Region &r = kWhole)
{
    if (!a.ok() || a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for_each_pixel(a, r, [&](int x, int y) { n += (a.at(x, y) == 0xffffff) != (b.at(x, y) == 0xffffff); });
    return n;
}

// The pixels of the region drawn in anything but white.
inline long drawn(const Picture &p, const Region &r = kWhole)
{
    long n = 0;
    for_each_pixel(p, r, [&](int x, int y) { n += p.at(x, y) != 0xffffff; });
    return n;
}

}  // namespace ppm

#endif

// Writes the sample images that check_images.py hands to outside readers:
// every writer on every pixel layout, LZW edge cases, RGBA pictures,
// joined tiles and converted files.  For each picture NAME it writes the
// expected colours as NAME.truth (R G B, top row first) and a line
// "NAME WIDTH HEIGHT FORMATS" in manifest.txt.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "ruv/ruv_image.h"

namespace {

std::string out_dir;
FILE *manifest;

std::string path(const std::string &name) { return out_dir + "/" + name; }

void record(const std::string &name, int w, int h, const std::vector<unsigned char> &truth,
            const char *formats) {
    write_file(path(name + ".truth"), truth);
    std::fprintf(manifest, "%s %d %d %s\n", name.c_str(), w, h, formats);
}

void check(int rc, const std::string &what) {
    if (rc != 0) {
        std::fprintf(stderr, "image_samples: %s gave %d\n", what.c_str(), rc);
        std::exit(1);
    }
}

void write_all(const std::string &name, const TestImage &t, const char *formats = "tif,ps,ppm,rgb") {
    std::string fs = formats;
    for (const char *f : {"tif", "ps", "ppm", "rgb"}) {
        if (fs.find(f) == std::string::npos) continue;
        check(ruv_write_image(f, path(name).c_str(), "", t.pixels.data(), t.bottom_up, &t.info,
                              t.colormap()),
              name + "." + f);
    }
    record(name, t.info.width, t.info.height, t.truth, formats);
}

uint32_t smooth(int x, int y, void *) {
    return (uint32_t)(x * 5 & 0xff) << 16 | (uint32_t)(y * 9 & 0xff) << 8 | (uint32_t)((x + y) * 3 & 0xff);
}

uint32_t noise(int x, int y, void *) {
    uint32_t s = (uint32_t)(x * 7919 + y * 104729);
    test_random(&s);
    return test_random(&s) & 0xffffff;
}

uint32_t index_noise(int x, int y, void *) { return noise(x, y, nullptr) & 0xff; }

uint32_t from_vector(int x, int y, void *ctx) {
    auto *v = static_cast<std::pair<int, std::vector<uint32_t>> *>(ctx);
    return v->second[(size_t)y * v->first + x];
}

// Quadrants: top left red, top right green, bottom left blue, bottom right yellow.
uint32_t quadrants(int x, int y, void *ctx) {
    const int *size = static_cast<const int *>(ctx);
    bool right = x >= size[0] / 2, bottom = y >= size[1] / 2;
    static const uint32_t colours[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    return colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
}

// A row of n indices whose consecutive pairs are all different: every byte
// after the first makes a new LZW table entry.
std::vector<uint32_t> distinct_pairs(int n) {
    // The k-th visit of a byte steps k bytes on, so no pair comes twice
    // while no byte is visited 256 times.
    std::vector<uint32_t> v{0}, visits(256, 0);
    while ((int)v.size() < n) {
        uint32_t a = v.back();
        v.push_back((a + ++visits[a]) & 0xff);
    }
    return v;
}

void lzw_cases() {
    // The last code is the one after which the decoder widens to 10 bits.
    std::pair<int, std::vector<uint32_t>> d254{254, {}};
    for (uint32_t i = 0; i < 254; i++) d254.second.push_back(i);
    write_all("lzw_width_at_end", make_image(Layout::Mapped8, 254, 1, 0, from_vector, &d254), "tif");
    // The last code fills the table.
    std::pair<int, std::vector<uint32_t>> full{3836, distinct_pairs(3836)};
    write_all("lzw_table_full_at_end", make_image(Layout::Mapped8, 3836, 1, 0, from_vector, &full), "tif");
    std::pair<int, std::vector<uint32_t>> past{1000, distinct_pairs(5000)};
    write_all("lzw_clear_inside", make_image(Layout::Mapped8, 1000, 5, 0, from_vector, &past), "tif");
    uint32_t three = 3;
    write_all("lzw_uniform", make_image(Layout::Mapped8, 600, 600, 0,
                                        [](int, int, void *c) { return *(uint32_t *)c; }, &three),
              "tif");
}

void rgba_cases() {
    // PWriteImage: R, G, B, A bytes, bottom row first.
    const int w = 37, h = 19;
    std::vector<unsigned char> rgba((size_t)w * h * 4), truth((size_t)w * h * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint32_t c = smooth(x * 3, y * 5, nullptr);
            unsigned char *p = &rgba[((size_t)(h - 1 - y) * w + x) * 4];
            p[0] = (unsigned char)(c >> 16), p[1] = (unsigned char)(c >> 8), p[2] = (unsigned char)c;
            p[3] = 0x33;
            unsigned char *t = &truth[((size_t)y * w + x) * 3];
            t[0] = p[0], t[1] = p[1], t[2] = p[2];
        }
    }
    for (const char *f : {"tif", "ps", "ppm", "rgb"})
        check(PWriteImage(rgba.data(), w, h, path("rgba").c_str(), f, ""), std::string("rgba.") + f);
    record("rgba", w, h, truth, "tif,ps,ppm,rgb");
}

void tile_cases() {
    const int tw = 100, th = 50;
    std::vector<unsigned char> truth((size_t)4 * tw * 2 * th * 3);
    for (int i = 0; i < 8; i++) {
        std::pair<int, std::vector<uint32_t>> px{tw, std::vector<uint32_t>((size_t)tw * th)};
        for (int y = 0; y < th; y++)
            for (int x = 0; x < tw; x++)
                px.second[(size_t)y * tw + x] = (uint32_t)(i * 30) << 16 | (uint32_t)(x * 2) << 8 | (uint32_t)(y * 5);
        TestImage t = make_image(Layout::X32Lsb, tw, th, 0, from_vector, &px);
        char name[32];
        std::snprintf(name, sizeof name, "joined_tile%04d", i);
        check(rgb_write_image(path(name).c_str(), t.pixels.data(), 0, &t.info, nullptr), name);
        for (int y = 0; y < th; y++) {
            int row = (i / 4) * th + y;
            std::copy(t.truth.begin() + (size_t)y * tw * 3, t.truth.begin() + (size_t)(y + 1) * tw * 3,
                      truth.begin() + ((size_t)row * 4 * tw + (i % 4) * tw) * 3);
        }
    }
    check(rgb_join_tiles(path("joined").c_str(), 8, tw, th, 10, 20, 30), "joined");
    for (const char *f : {"tif", "ps", "ppm"})
        check(PConvertImageFile(path("joined").c_str(), f, "Joined"), std::string("convert ") + f);
    record("joined", 4 * tw, 2 * th, truth, "tif,ps,ppm,rgb");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_samples DIR\n");
        return 2;
    }
    out_dir = argv[1];
    manifest = std::fopen(path("manifest.txt").c_str(), "w");
    if (!manifest) return 1;

    write_all("mapped8", make_image(Layout::Mapped8, 37, 23, 0, index_noise));
    write_all("mapped8_bottom_up", make_image(Layout::Mapped8, 37, 23, 1, index_noise));
    write_all("rgb565", make_image(Layout::Rgb565Lsb, 41, 17, 0, smooth));
    write_all("rgb565_msb", make_image(Layout::Rgb565Msb, 41, 17, 1, smooth));
    write_all("rgb444", make_image(Layout::Rgb444, 29, 31, 0, smooth));
    write_all("gl32_bottom_up", make_image(Layout::Gl32, 53, 29, 1, smooth));
    write_all("x32_lsb", make_image(Layout::X32Lsb, 53, 29, 0, smooth));
    write_all("x32_msb", make_image(Layout::X32Msb, 53, 29, 0, noise));
    write_all("noise", make_image(Layout::X32Lsb, 300, 200, 1, noise), "tif,ppm,rgb");
    int wide[2] = {64, 32}, tall[2] = {32, 64};
    write_all("wide", make_image(Layout::X32Lsb, 64, 32, 0, quadrants, wide), "ps");
    write_all("tall", make_image(Layout::Gl32, 32, 64, 1, quadrants, tall), "ps");
    TestImage b = make_image(Layout::X32Lsb, 64, 32, 0, quadrants, wide);
    check(ps_write_image(path("banner").c_str(), "Run (3) \\ done", b.pixels.data(), 0, &b.info,
                         nullptr),
          "banner");
    record("banner", 64, 32, b.truth, "ps");
    lzw_cases();
    rgba_cases();
    tile_cases();
    return std::fclose(manifest) == 0 ? 0 : 1;
}

/*
 * Builds synthetic images together with the colours they should show, and handles the temporary
 * files and directories that the image tests use. make_image asks a callback for each pixel's
 * colour, cuts it to what the layout can hold, stores it through put_pixel and puts the same cut
 * colour in truth, so pixels read back can be compared exactly. Depth 8 colours come from
 * test_palette, which scrambles the index through test_random, so repeated runs see the same data.
 * InDirectory changes the working directory of the whole process, so relative paths change meaning
 * while one is alive.
 */
#include "image_test_util.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchDir::ScratchDir() {
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, hence the writable,
    // NUL-terminated copy in buf.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-rimg.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

// rmdir removes only an empty directory, so the entries are unlinked first. unlink takes away a
// symbolic link itself and leaves its target alone.
ScratchDir::~ScratchDir() {
    if (DIR *d = opendir(path.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            unlink(file(e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool file_exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

InDirectory::InDirectory(const std::string &dir) {
    char *cwd = getcwd(nullptr, 0);
    old_ = cwd ? cwd : "";
    std::free(cwd);
    if (chdir(dir.c_str()) != 0) std::abort();
}

// An empty old_ means the starting directory could not be read, and then nothing is restored.
InDirectory::~InDirectory() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::abort();
}

// Hidden files count too. A directory that cannot be opened gives 0, the same as an empty one.
int file_count(const std::string &dir) {
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) n++;
        closedir(d);
    }
    return n;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

std::string read_text(const std::string &path) {
    std::vector<unsigned char> b = read_file(path);
    return std::string(b.begin(), b.end());
}

void write_file(const std::string &path, const std::vector<unsigned char> &data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

// The state wraps modulo 2^32. Its low 8 bits, the least random ones in this kind of generator,
// are dropped, which leaves a 24-bit result.
uint32_t test_random(uint32_t *state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

uint32_t test_palette(int i) {
    uint32_t s = 0x9e3779b9u ^ (uint32_t)i * 2654435761u;
    return test_random(&s) & 0xffffff;
}

// For v = 0xf800 in 2 bytes this stores 00 f8, or f8 00 with msb set.
static void put_pixel(unsigned char *p, int bytes, bool msb, uint32_t v) {
    for (int b = 0; b < bytes; b++) {
        int shift = msb ? 8 * (bytes - 1 - b) : 8 * b;
        p[b] = (unsigned char)(v >> shift);
    }
}

TestImage make_image(Layout layout, int width, int height, int bottom_up,
                     uint32_t (*colour)(int x, int y, void *ctx), void *ctx) {
    TestImage t;
    RuvImageInfo &info = t.info;
    info = RuvImageInfo{};
    info.width = width;
    info.height = height;
    info.bitmap_unit = 32;
    info.bitmap_bit_order = 1;
    info.bitmap_pad = 32;
    t.bottom_up = bottom_up;
    int bytes = 4;
    bool msb = false;
    switch (layout) {
    case Layout::Mapped8:
        info.depth = 8;
        bytes = 1;
        break;
    case Layout::Rgb565Lsb:
    case Layout::Rgb565Msb:
        info.depth = 16;
        bytes = 2;
        msb = layout == Layout::Rgb565Msb;
        info.red_mask = 0xf800;
        info.green_mask = 0x07e0;
        info.blue_mask = 0x001f;
        break;
    case Layout::Rgb444:
        info.depth = 12;
        bytes = 2;
        info.red_mask = 0xf00;
        info.green_mask = 0x0f0;
        info.blue_mask = 0x00f;
        break;
    case Layout::Gl32:
        info.depth = 24;
        msb = true;
        info.red_mask = 0xff000000UL;
        info.green_mask = 0xff0000;
        info.blue_mask = 0xff00;
        break;
    case Layout::X32Lsb:
    case Layout::X32Msb:
        info.depth = 24;
        msb = layout == Layout::X32Msb;
        info.red_mask = 0xff0000;
        info.green_mask = 0xff00;
        info.blue_mask = 0xff;
        break;
    }
    info.byte_order = msb ? 1 : 0;
    info.bits_per_pixel = 8 * bytes;
    // Rows padded to 32 bits, with a few spare bytes that must be ignored.
    info.bytes_per_line = (width * bytes + 3) / 4 * 4 + 4;
    t.pixels.assign((size_t)info.bytes_per_line * height, 0xa5);
    t.truth.resize((size_t)width * height * 3);
    if (layout == Layout::Mapped8) {
        t.cmap.resize(RUV_COLORMAP_SIZE);
        for (int i = 0; i < RUV_COLORMAP_SIZE; i++) {
            uint32_t c = test_palette(i);
            t.cmap[i].pixel = (unsigned long)i;
            // Times 257 repeats the byte in both halves of the 16-bit component: 0x12 becomes
            // 0x1212 and 0xff becomes 0xffff.
            t.cmap[i].red = (unsigned short)(((c >> 16) & 0xff) * 257);
            t.cmap[i].green = (unsigned short)(((c >> 8) & 0xff) * 257);
            t.cmap[i].blue = (unsigned short)((c & 0xff) * 257);
        }
    }
    for (int y = 0; y < height; y++) {
        // Only the stored row is flipped; truth below is indexed by y and stays top row first.
        int stored = bottom_up ? height - 1 - y : y;
        unsigned char *row = &t.pixels[(size_t)stored * info.bytes_per_line];
        for (int x = 0; x < width; x++) {
            uint32_t c = colour(x, y, ctx);
            uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
            uint32_t v = 0;
            switch (layout) {
            case Layout::Mapped8:
                v = c & 0xff;
                c = test_palette((int)v);
                r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                break;
            case Layout::Rgb565Lsb:
            case Layout::Rgb565Msb:
                // The dropped low bits are cleared in r, g and b as well, because these go into
                // truth. White becomes f8 fc f8 and is stored as 0xffff.
                r &= 0xf8, g &= 0xfc, b &= 0xf8;
                v = r << 8 | g << 3 | b >> 3;
                break;
            case Layout::Rgb444:
                r &= 0xf0, g &= 0xf0, b &= 0xf0;
                v = r << 4 | g | b >> 4;
                break;
            case Layout::Gl32:
                // The fourth byte lies outside the masks and is not zero, so a reader that mixes
                // it into a colour gives a visible mismatch.
                v = r << 24 | g << 16 | b << 8 | 0x7f;
                break;
            case Layout::X32Lsb:
            case Layout::X32Msb:
                v = 0x5a000000u | r << 16 | g << 8 | b;
                break;
            }
            put_pixel(row + (size_t)x * bytes, bytes, msb, v);
            unsigned char *o = &t.truth[((size_t)y * width + x) * 3];
            o[0] = (unsigned char)r;
            o[1] = (unsigned char)g;
            o[2] = (unsigned char)b;
        }
    }
    return t;
}

// Fuzzes the SGI RGB reader: the bytes become a file that is opened, read
// row by row and read as a whole picture.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ruv/ruv_image.h"

namespace {

std::string scratch_dir;

void remove_scratch() {
    unlink((scratch_dir + "/in.rgb").c_str());
    rmdir(scratch_dir.c_str());
}

const std::string &base_name() {
    static std::string base;
    if (base.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-fuzz-rgb.XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) abort();
        scratch_dir = buf.data();
        atexit(remove_scratch);
        base = scratch_dir + "/in";
    }
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &base = base_name();
    const std::string path = base + ".rgb";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);

    int x = 0, y = 0, z = 0;
    if (RuvRgbFile *r = rgb_open(path.c_str(), "r", 0, 0, 0)) {
        rgb_size(r, &x, &y, &z);
        std::vector<unsigned char> row((size_t)x);
        for (int yy = 0; yy < y && yy < 64; yy++)
            for (int zz = 0; zz < z && zz < 4; zz++) rgb_get_row(r, row.data(), yy, zz);
        rgb_get_row(r, row.data(), y, 0);   // out of range
        rgb_get_row(r, row.data(), 0, z);
        rgb_close(r);
    }
    // Whole pictures only while they are small, to keep each input quick.
    if ((uint64_t)x * (uint64_t)y <= (1u << 16)) {
        int w, h;
        std::vector<unsigned char> pixels = rgb_read_image(base.c_str(), &w, &h);
        if (!pixels.empty() && pixels.size() != (size_t)w * h * 4) abort();
    }
    return 0;
}

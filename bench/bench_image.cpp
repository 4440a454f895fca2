// Image writers on a 4096 x 4096 picture: TIFF, raster PostScript and SGI
// RGB.  The TIFF writer runs next to libtiff's own LZW encoder in the same
// process, on the same pixels, with the same layout (one strip, 8-bit RGB,
// horizontal differencing), each writing its file; the result is our time
// over libtiff's.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "ruv/ruv_image.h"

namespace {

const int kSize = 4096;

// A rendered-looking picture: smooth shading, a few hard edges, a little
// noise; bytes R, G, B, A from the bottom row up, as read back from OpenGL.
const std::vector<unsigned char> &picture() {
    static std::vector<unsigned char> px;
    if (px.empty()) {
        px.resize((size_t)kSize * kSize * 4);
        uint32_t seed = 1;
        for (int y = 0; y < kSize; y++) {
            for (int x = 0; x < kSize; x++) {
                seed = seed * 1664525u + 1013904223u;
                unsigned char *p = &px[((size_t)y * kSize + x) * 4];
                bool inside = ((x / 512) + (y / 512)) % 3 == 0;
                p[0] = (unsigned char)(inside ? x >> 4 : 40);
                p[1] = (unsigned char)((y >> 4) + ((seed >> 28) & 1));
                p[2] = (unsigned char)(inside ? 200 : (x + y) >> 5);
                p[3] = 255;
            }
        }
    }
    return px;
}

struct BenchDir {
    std::string path;
    BenchDir() {
        char t[] = "/tmp/kvx-bench-image.XXXXXX";
        if (!mkdtemp(t)) abort();
        path = t;
    }
    ~BenchDir() {
        for (const char *f : {"/out.tif", "/out.ps", "/out.rgb", "/libtiff.tif"})
            unlink((path + f).c_str());
        rmdir(path.c_str());
    }
};

void write_format(benchmark::State &state, const char *format) {
    const std::vector<unsigned char> &px = picture();
    BenchDir dir;
    std::string name = dir.path + "/out";
    for (auto _ : state) {
        int rc = PWriteImage(px.data(), kSize, kSize, name.c_str(), format, "");
        if (rc != 0) state.SkipWithError("writer failed");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kSize * kSize);
}

void BM_WritePostScript4096(benchmark::State &state) { write_format(state, "ps"); }
void BM_WriteSgiRgb4096(benchmark::State &state) { write_format(state, "rgb"); }

// libtiff writing the same picture as our TIFF writer does: the rows of the
// bottom-up RGBA buffer from the top, as 8-bit RGB, LZW with horizontal
// differencing, the whole picture in one strip.  false when libtiff
// failed.
bool libtiff_write(const std::string &path, const std::vector<unsigned char> &px) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)kSize);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)kSize);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, (uint32_t)kSize);
    std::vector<unsigned char> row((size_t)kSize * 3);
    bool ok = true;
    for (int y = 0; y < kSize && ok; y++) {
        const unsigned char *src = &px[(size_t)(kSize - 1 - y) * kSize * 4];
        for (int x = 0; x < kSize; x++)
            for (int c = 0; c < 3; c++) row[3 * (size_t)x + c] = src[4 * (size_t)x + c];
        ok = TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

long long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

void BM_WriteTiff4096VsLibtiff(benchmark::State &state) {
    const std::vector<unsigned char> &px = picture();
    BenchDir dir;
    std::string ours = dir.path + "/out", peer = dir.path + "/libtiff.tif";
    bool failed = false;
    kvx_vs_peer(
        state, PageCache::None,
        [&] { failed |= PWriteImage(px.data(), kSize, kSize, ours.c_str(), "tif", "") != 0; },
        [&] { failed |= !libtiff_write(peer, px); });
    if (failed) state.SkipWithError("a writer failed");
    // The two LZW streams should be about the same size.
    long long a = file_size(ours + ".tif"), b = file_size(peer);
    if (a > 0 && b > 0) state.counters["bytes/peer bytes"] = (double)a / (double)b;
    state.SetItemsProcessed(state.iterations() * (int64_t)kSize * kSize);
}

}  // namespace

BENCHMARK(BM_WriteTiff4096VsLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePostScript4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSgiRgb4096)->Unit(benchmark::kMillisecond)->UseRealTime();

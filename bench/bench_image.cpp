// Image writers on a 4096 x 4096 picture: TIFF, raster PostScript and SGI
// RGB, and ImageMagick writing the same pixels as LZW TIFF with the same
// predictor for comparison with the TIFF writer.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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
        for (const char *f : {"/out.tif", "/out.ps", "/out.rgb", "/in.raw", "/magick.tif"})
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

void BM_WriteTiff4096(benchmark::State &state) { write_format(state, "tif"); }
void BM_WritePostScript4096(benchmark::State &state) { write_format(state, "ps"); }
void BM_WriteSgiRgb4096(benchmark::State &state) { write_format(state, "rgb"); }

// ImageMagick converting the same pixels (as raw RGB, top row first) to
// LZW TIFF with horizontal differencing.
void BM_ImageMagickTiffLzw4096(benchmark::State &state) {
    if (access("/usr/bin/convert", X_OK) != 0) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    const std::vector<unsigned char> &px = picture();
    BenchDir dir;
    std::string raw = dir.path + "/in.raw", out = dir.path + "/magick.tif";
    {
        std::vector<unsigned char> rgb((size_t)kSize * kSize * 3);
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                for (int c = 0; c < 3; c++)
                    rgb[((size_t)y * kSize + x) * 3 + c] = px[((size_t)(kSize - 1 - y) * kSize + x) * 4 + c];
        FILE *f = std::fopen(raw.c_str(), "wb");
        if (!f || std::fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size()) abort();
        std::fclose(f);
    }
    std::string size = std::to_string(kSize) + "x" + std::to_string(kSize);
    std::string in = "rgb:" + raw;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            execl("/usr/bin/convert", "convert", "-size", size.c_str(), "-depth", "8", in.c_str(),
                  "-define", "tiff:predictor=2", "-compress", "lzw", out.c_str(), (char *)nullptr);
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) state.SkipWithError("convert failed");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kSize * kSize);
}

}  // namespace

BENCHMARK(BM_WriteTiff4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickTiffLzw4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePostScript4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSgiRgb4096)->Unit(benchmark::kMillisecond)->UseRealTime();

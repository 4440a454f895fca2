// Image writers on a 4096 x 4096 picture: TIFF, raster PostScript and SGI
// RGB.  The TIFF writer runs next to libtiff's own LZW encoder in the same
// process, on the same pixels, with the same layout (one strip, 8-bit RGB,
// horizontal differencing), each writing its file; the result is our time
// over libtiff's.  SGI RGB runs next to ImageMagick's convert writing the
// same pixels (given it as raw RGBA) in the same format, PostScript next to
// netpbm's pnmtops writing the same pixels (given it as a PPM file) as a hex
// colour image, as ours does (ImageMagick's security policy refuses to
// write PostScript here); each peer is timed alternately with ours as a
// whole process.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        for (const char *f : {"/out.tif", "/out.ps", "/out.rgb", "/libtiff.tif", "/pixels.rgba", "/pixels.ppm",
                              "/pnmtops.ps", "/magick.sgi"})
            unlink((path + f).c_str());
        rmdir(path.c_str());
    }
};

// Runs argv, its output into the file `out` when one is named, and waits;
// true when it exited with 0.
bool run_program(const std::vector<std::string> &argv, const std::string &out = "") {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (!out.empty()) {
            FILE *f = std::fopen(out.c_str(), "wb");
            if (!f || dup2(fileno(f), 1) < 0) _exit(126);
        }
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The picture as a file for a peer: raw RGBA rows bottom up, or a PPM
// image top down; false when it could not be written.
bool write_pixels(const std::string &path, bool ppm) {
    const std::vector<unsigned char> &px = picture();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    if (!ppm) {
        ok = std::fwrite(px.data(), 1, px.size(), f) == px.size();
    } else {
        ok = std::fprintf(f, "P6\n%d %d\n255\n", kSize, kSize) > 0;
        std::vector<unsigned char> row((size_t)kSize * 3);
        for (int y = kSize - 1; y >= 0 && ok; y--) {
            const unsigned char *src = &px[(size_t)y * kSize * 4];
            for (int x = 0; x < kSize; x++)
                for (int c = 0; c < 3; c++) row[3 * (size_t)x + c] = src[4 * (size_t)x + c];
            ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
        }
    }
    return std::fclose(f) == 0 && ok;
}

// Our writer of `format` against a peer program writing the same pixels,
// its output into `peer_out` when that is named.
void write_format(benchmark::State &state, const char *format, const char *peer_name,
                  const std::vector<std::string> &peer, const std::string &peer_out, const BenchDir &dir) {
    const std::vector<unsigned char> &px = picture();
    std::string name = dir.path + "/out";
    bool failed = false;
    kvx_vs_peer(
        state, PageCache::Warm,
        [&] { failed |= PWriteImage(px.data(), kSize, kSize, name.c_str(), format, "") != 0; },
        [&] { failed |= !run_program(peer, peer_out); }, peer_name);
    if (failed) state.SkipWithError("a writer failed");
    state.SetItemsProcessed(state.iterations() * (int64_t)kSize * kSize);
}

void BM_WritePostScript4096(benchmark::State &state) {
    BenchDir dir;
    const std::string ppm = dir.path + "/pixels.ppm";
    if (!write_pixels(ppm, true)) {
        state.SkipWithError("cannot write the pixels for pnmtops");
        return;
    }
    write_format(state, "ps", "netpbm pnmtops", {"/usr/bin/pnmtops", "-nocenter", "-noturn", "-quiet", ppm},
                 dir.path + "/pnmtops.ps", dir);
}

void BM_WriteSgiRgb4096(benchmark::State &state) {
    BenchDir dir;
    const std::string raw = dir.path + "/pixels.rgba", size = std::to_string(kSize) + "x" + std::to_string(kSize);
    if (!write_pixels(raw, false)) {
        state.SkipWithError("cannot write the raw pixels");
        return;
    }
    write_format(state, "rgb", "ImageMagick convert",
                 {"/usr/bin/convert", "-size", size, "-depth", "8", "rgba:" + raw, "-flip", "-alpha", "off",
                  "sgi:" + dir.path + "/magick.sgi"},
                 "", dir);
}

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
        [&] { failed |= !libtiff_write(peer, px); }, "libtiff");
    if (failed) state.SkipWithError("a writer failed");
    // The two LZW streams should be about the same size.
    long long a = file_size(ours + ".tif"), b = file_size(peer);
    if (a > 0 && b > 0) state.counters["bytes/peer bytes"] = (double)a / (double)b;
    state.SetItemsProcessed(state.iterations() * (int64_t)kSize * kSize);
}

}  // namespace

BENCHMARK(BM_WriteTiff4096VsLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePostScript4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteSgiRgb4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Triangulates points decoded from the input and checks the answer.
// The first byte chooses the decoding:
// - even: 4 bytes a point, x and y as 16-bit integers, narrowed to a few
//   bits when bit 1 is set (ties, collinear and repeated points abound), y
//   narrowed to 2 bits when bit 4 is set (thin strips), then scaled by
//   2^-600, 1 or 2^600 (bits 2-3); the answer is checked exactly against
//   the integer points;
// - odd: 16 bytes a point, x and y as raw doubles (NaN, infinities,
//   subnormals, huge values); the answer must name finite samples only.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data/delaunay.h"
#include "tests/operators/delaunay_check.h"

namespace {

constexpr size_t kMaxPoints = 200;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_delaunay: %s\n", what);
    std::abort();
}

std::vector<delaunay_check::Triangle> run(const std::vector<double> &xy) {
    DelaunayProblem *pb = delaunay_newProblem();
    for (size_t i = 0; i < xy.size() / 2; i++) delaunay_addSample(pb, (int)i, xy[2 * i], xy[2 * i + 1]);
    if (delaunay_triangulate(pb) != pb) fail("triangulation failed");
    std::vector<delaunay_check::Triangle> tris;
    int a, b, c;
    for (const DelaunayFacet *f = nullptr; (f = delaunay_nextTriangle(pb, f, &a, &b, &c));)
        tris.push_back({a, b, c});
    if (delaunay_status(pb) != DELAUNAY_OK && !tris.empty()) fail("triangles with a failure status");
    if ((delaunay_status(pb) == DELAUNAY_OK) == (delaunay_message(pb) != nullptr)) fail("message out of step");
    if (delaunay_status(pb) == DELAUNAY_FAILED) fail(delaunay_message(pb));
    int left = delaunay_duplicateCount(pb) + delaunay_mergedCount(pb) + delaunay_nonFiniteCount(pb), points = 0;
    for (const DelaunayPoint *p = nullptr; (p = delaunay_nextPoint(pb, p, nullptr, nullptr, nullptr));) points++;
    if (points + left != (int)(xy.size() / 2)) fail("samples lost");
    delaunay_freeProblem(pb);
    return tris;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    data++, size--;
    std::vector<double> xy;
    if ((mode & 1) == 0) {
        static const int kScale[4] = {0, -600, 600, 0};
        std::vector<delaunay_check::IPoint> pts;
        for (size_t i = 0; i + 4 <= size && pts.size() < kMaxPoints; i += 4) {
            int16_t x, y;
            std::memcpy(&x, data + i, 2);
            std::memcpy(&y, data + i + 2, 2);
            if (mode & 2) x >>= 12, y >>= 12;
            if (mode & 16) y >>= 14;
            pts.push_back({x, y});
            xy.push_back(std::ldexp((double)x, kScale[(mode >> 2) & 3]));
            xy.push_back(std::ldexp((double)y, kScale[(mode >> 2) & 3]));
        }
        std::string fault = delaunay_check::check(pts, run(xy));
        if (!fault.empty()) fail(fault.c_str());
    } else {
        for (size_t i = 0; i + 16 <= size && xy.size() < 2 * kMaxPoints; i += 16) {
            double p[2];
            std::memcpy(p, data + i, 16);
            xy.insert(xy.end(), p, p + 2);
        }
        for (const auto &t : run(xy))
            for (int k = 0; k < 3; k++) {
                int v = t[k];
                if (v < 0 || 2 * (size_t)v >= xy.size()) fail("corner index out of range");
                if (!std::isfinite(xy[2 * v]) || !std::isfinite(xy[2 * v + 1])) fail("corner not finite");
                if (v == t[(k + 1) % 3]) fail("corner repeated");
            }
    }
    return 0;
}

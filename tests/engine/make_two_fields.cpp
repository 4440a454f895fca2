// kvx_make_two_fields PATH writes the block of the memory-limit tests'
// iso-surfaces (test_memory_limits.cpp): a 256^3 rectilinear block with two
// node fields, "p0" a gyroid whose iso-surfaces fill the block (sixteen
// periods along each axis) and "p1" the distance from the centre, in node
// units.  The build writes it once, since its 128 MB cost each case of the
// tests as much as a good part of what they check.
#include <cmath>
#include <cstdio>
#include <vector>

#include "brek/brek.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    constexpr int N = 256;
    constexpr double PERIOD = 16;
    std::vector<float> axis(N);
    std::vector<double> s(N), c(N);
    for (int i = 0; i < N; ++i) {
        axis[i] = float(i);
        s[i] = std::sin(2 * M_PI * i / PERIOD);
        c[i] = std::cos(2 * M_PI * i / PERIOD);
    }
    const double mid = (N - 1) / 2.0;
    std::vector<float> p0(static_cast<size_t>(N) * N * N), p1(p0.size());
    size_t at = 0;
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i, ++at) {
                p0[at] = static_cast<float>(s[i] * c[j] + s[j] * c[k] + s[k] * c[i]);
                p1[at] = static_cast<float>(std::sqrt((i - mid) * (i - mid) + (j - mid) * (j - mid) + (k - mid) * (k - mid)));
            }
    int dims[3] = {N, N, N};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    DBForceSingle(1);
    DBfile *f = DBCreate(argv[1], DB_CLOBBER, 0, "two fields", DB_HXF);
    if (!f) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[1]);
        return 1;
    }
    int failed = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
    failed |= DBPutQuadvar1(f, "p0", "mesh", p0.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    failed |= DBPutQuadvar1(f, "p1", "mesh", p1.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    if ((DBClose(f) | failed) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}

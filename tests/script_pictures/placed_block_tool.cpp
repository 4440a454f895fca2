// Writes the blocks of the STL placement checks: placed_block_tool OUT.brek
// X0 H.
//
// "mesh": 8 x 6 x 4 zones of side H, the low corner at (X0, -X0 / 2,
// X0 / 4) (each node the float nearest its place, worked out in double),
// with a node variable alike at every placement and scale, since it
// depends on the node's indices only: "inner", 1 at the nodes off the
// block's sides and 0 on them, whose surface at 0.5 is closed and crosses
// every edge it meets at its middle.
//
// "noisemesh": 20^3 nodes of unit spacing from 0, with "noise", seeded
// values in (-1, 1) among which some nodes hold +-2e-5 and their
// neighbours -+0.9: the surface at 0 is a small bubble around each, whose
// corners lie a few float steps apart but are not one point.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brek/brek.h"

namespace {

bool put_block(DBfile *f, double x0, double h)
{
    constexpr int NX = 9, NY = 7, NZ = 5;
    const double origin[3] = {x0, -x0 / 2, x0 / 4};
    const int dims[3] = {NX, NY, NZ};
    std::vector<float> axes[3];
    for (int a = 0; a < 3; a++)
        for (int i = 0; i < dims[a]; i++) axes[a].push_back(static_cast<float>(origin[a] + h * i));
    std::vector<float> inner;
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                const bool off = i > 0 && i < NX - 1 && j > 0 && j < NY - 1 && k > 0 && k < NZ - 1;
                inner.push_back(off ? 1.0f : 0.0f);
            }
    const void *coords[3] = {axes[0].data(), axes[1].data(), axes[2].data()};
    return DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr) == 0 &&
           DBPutQuadvar1(f, "inner", "mesh", inner.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT,
                         nullptr) == 0;
}

bool put_noise(DBfile *f)
{
    constexpr int N = 20;
    std::vector<float> axis, noise;
    for (int i = 0; i < N; i++) axis.push_back(static_cast<float>(i));
    uint64_t state = 20261217;
    for (int n = 0; n < N * N * N; n++) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        noise.push_back(static_cast<float>(2 * u - 1));
    }
    // Nodes off the sides at +-2e-5 among neighbours of -+0.9: a bubble
    // of the surface around each, its corners 2.2e-5 from the node.
    for (int n = 7; n < N * N * N; n += 613) {
        const int i = n % N, j = n / N % N, k = n / (N * N);
        if (i == 0 || j == 0 || k == 0 || i == N - 1 || j == N - 1 || k == N - 1)
            continue;
        const float sign = n % 2 ? 1.0f : -1.0f;
        noise[n] = 2e-5f * sign;
        for (int d : {1, N, N * N}) noise[n - d] = noise[n + d] = -0.9f * sign;
    }
    const int dims[3] = {N, N, N};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    return DBPutQuadmesh(f, "noisemesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr) == 0 &&
           DBPutQuadvar1(f, "noise", "noisemesh", noise.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT,
                         nullptr) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: placed_block_tool OUT.brek X0 H\n");
        return 2;
    }
    DBfile *f = DBCreate(argv[1], DB_CLOBBER, 0, "placed block", DB_HXF);
    if (!f)
        return 1;
    const bool ok = put_block(f, std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr)) && put_noise(f);
    return DBClose(f) == 0 && ok ? 0 : 1;
}

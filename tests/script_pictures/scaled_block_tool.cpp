// Writes the 3-D rectilinear block of the STL scale checks at a scale:
// scaled_block_tool OUT.brek SCALE.  Nodes at SCALE (0.25 i, 0.3 j, 0.35 k)
// for i to 8, j to 7 and k to 6 (floats of the products), and two node
// variables in units of SCALE: "ball", the distance from (1.1, 1.0, 1.05),
// whose surfaces below 0.9 are closed, and "sheet", z less a wave in x and
// y, whose surfaces cross the block and end at its sides.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brek/brek.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scaled_block_tool OUT.brek SCALE\n");
        return 2;
    }
    const double s = std::atof(argv[2]);
    constexpr int NX = 9, NY = 8, NZ = 7;
    std::vector<float> x(NX), y(NY), z(NZ), ball, sheet;
    for (int i = 0; i < NX; i++) x[i] = static_cast<float>(s * 0.25 * i);
    for (int j = 0; j < NY; j++) y[j] = static_cast<float>(s * 0.3 * j);
    for (int k = 0; k < NZ; k++) z[k] = static_cast<float>(s * 0.35 * k);
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                const double u = x[i] / s, v = y[j] / s, w = z[k] / s;
                ball.push_back(static_cast<float>(std::sqrt((u - 1.1) * (u - 1.1) + (v - 1.0) * (v - 1.0) +
                                                            (w - 1.05) * (w - 1.05))));
                sheet.push_back(static_cast<float>(w - 0.3 * std::sin(2 * u) * std::cos(1.5 * v)));
            }
    DBfile *f = DBCreate(argv[1], DB_CLOBBER, 0, "scaled block", DB_HXF);
    if (!f)
        return 1;
    const int dims[3] = {NX, NY, NZ};
    const void *coords[3] = {x.data(), y.data(), z.data()};
    const bool ok =
        DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr) == 0 &&
        DBPutQuadvar1(f, "ball", "mesh", ball.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr) == 0 &&
        DBPutQuadvar1(f, "sheet", "mesh", sheet.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr) == 0;
    return DBClose(f) == 0 && ok ? 0 : 1;
}

// Writes the 2-D rectilinear grid of the line-out checks at a scale:
// scaled_grid_tool OUT.brek SCALE.  Nodes at SCALE (0.2 i, 0.25 j) for i
// to 10 and j to 8 (floats of the products), the node variable "nd" (the
// distance of a node from (SCALE, SCALE) in units of SCALE) and the zone
// variable "zn" (2 x + 3 y + 1 at the zone's centre, in units of SCALE).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brek/brek.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scaled_grid_tool OUT.brek SCALE\n");
        return 2;
    }
    const double s = std::atof(argv[2]);
    constexpr int NX = 11, NY = 9;
    std::vector<float> x(NX), y(NY), nd, zn;
    for (int i = 0; i < NX; i++) x[i] = static_cast<float>(s * 0.2 * i);
    for (int j = 0; j < NY; j++) y[j] = static_cast<float>(s * 0.25 * j);
    for (int j = 0; j < NY; j++)
        for (int i = 0; i < NX; i++)
            nd.push_back(static_cast<float>(std::hypot(x[i] / s - 1, y[j] / s - 1)));
    for (int j = 0; j + 1 < NY; j++)
        for (int i = 0; i + 1 < NX; i++) {
            const double cx = (double(x[i]) + x[i + 1]) / 2 / s, cy = (double(y[j]) + y[j + 1]) / 2 / s;
            zn.push_back(static_cast<float>(2 * cx + 3 * cy + 1));
        }
    DBfile *f = DBCreate(argv[1], DB_CLOBBER, 0, "scaled grid", DB_HXF);
    if (!f)
        return 1;
    const int dims[2] = {NX, NY}, zdims[2] = {NX - 1, NY - 1};
    const void *coords[2] = {x.data(), y.data()};
    const bool ok = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr) == 0 &&
                    DBPutQuadvar1(f, "nd", "mesh", nd.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr) == 0 &&
                    DBPutQuadvar1(f, "zn", "mesh", zn.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr) == 0;
    return DBClose(f) == 0 && ok ? 0 : 1;
}

// The blocks of the weld rows of the placement-and-scale checks, at the
// placement and scale of the others (a node at unit coordinates u lies at
// OFFSET + SCALE u on every axis).
//
//   t3    rectilinear, 4 x 4 x 2 unit zones whose first layer along z is
//         2^-17 thick (at 0 a few float steps of the block's floats, at
//         4e6 none): t3_z (zone) and t3_mat, materials 1 and 2 in the
//         halves along x, every zone clean.
//   s3    rectilinear, 8 x 6 x 5 unit zones of three nested materials (a
//         ball of 1 in a shell of 2, in 3, which fills the block's sides),
//         mixed zones by subsampling: s3_mat.
//   s3s   the same zones as two blocks split across y at its middle, each
//         with a ghost layer holding the other's first layer: s3s_mat.
#include "tests/placement/placed_welds.h"
#include "tests/support/material_list.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Place {
    double offset, scale;
    float world(double u) const { return static_cast<float>(offset + scale * u); }
};

bool put(int rc, const char *what)
{
    if (rc != 0)
        std::fprintf(stderr, "placed_blocks_tool: %s failed\n", what);
    return rc == 0;
}

bool put_thin(DBfile *f, const Place &p)
{
    const int zdims[3] = {4, 4, 2}, dims[3] = {5, 5, 3};
    std::vector<float> axes[3];
    for (int i = 0; i < 5; i++) {
        axes[0].push_back(p.world(i));
        axes[1].push_back(p.world(i));
    }
    for (double z : {0.0, 0x1p-17, 1 + 0x1p-17}) axes[2].push_back(p.world(z));
    const void *coords[3] = {axes[0].data(), axes[1].data(), axes[2].data()};
    std::vector<float> zv;
    MaterialList mats;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                zv.push_back(static_cast<float>(1 + i + 0.5 * j + 0.25 * k));
                int count[3] = {0, 0, 0};
                count[i < 2 ? 0 : 1] = 1;
                mats.add(count, 1);
            }
    return put(DBPutQuadmesh(f, "t3", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr), "t3") &&
           put(DBPutQuadvar1(f, "t3_z", "t3", zv.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr),
               "t3_z") &&
           put(mats.put(f, "t3_mat", "t3", zdims, 3), "t3_mat");
}

constexpr int NESTED[3] = {8, 6, 5};

// The nested materials' samples in zone (i, j, k) of the whole grid.
void nested(int i, int j, int k, int count[3], int *total)
{
    constexpr int S = 4;
    count[0] = count[1] = count[2] = 0;
    for (int w = 0; w < S; w++)
        for (int v = 0; v < S; v++)
            for (int u = 0; u < S; u++) {
                const double x = i + (u + 0.5) / S - 4, y = j + (v + 0.5) / S - 3, z = k + (w + 0.5) / S - 2.5;
                const double r = std::sqrt(x * x + y * y + 1.3 * z * z);
                count[r < 1.3 ? 0 : r < 2.2 ? 1 : 2]++;
            }
    *total = S * S * S;
}

// Zones first[a] .. last[a] - 1 of the nested grid as block `mesh`, those
// below lo and from last - hi on ghosts.
bool put_nested(DBfile *f, const Place &p, const char *mesh, const char *mat, const int *first, const int *last,
                const int *lo, const int *hi)
{
    std::vector<float> axes[3];
    int zdims[3], dims[3];
    for (int a = 0; a < 3; a++) {
        zdims[a] = last[a] - first[a];
        dims[a] = zdims[a] + 1;
        for (int i = first[a]; i <= last[a]; i++) axes[a].push_back(p.world(i));
    }
    DBoptlist *opts = DBMakeOptlist(4);
    int lo_off[3] = {lo[0], lo[1], lo[2]}, hi_off[3] = {hi[0], hi[1], hi[2]};
    DBAddOption(opts, OPT_LO_OFFSET, lo_off);
    DBAddOption(opts, OPT_HI_OFFSET, hi_off);
    const void *coords[3] = {axes[0].data(), axes[1].data(), axes[2].data()};
    const bool ok = put(DBPutQuadmesh(f, mesh, nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, opts), mesh);
    DBFreeOptlist(opts);
    MaterialList mats;
    for (int k = first[2]; k < last[2]; k++)
        for (int j = first[1]; j < last[1]; j++)
            for (int i = first[0]; i < last[0]; i++) {
                int count[3], total;
                nested(i, j, k, count, &total);
                mats.add(count, total);
            }
    return ok && put(mats.put(f, mat, mesh, zdims, 3), mat);
}

bool put_seam_pair(DBfile *f, const Place &p)
{
    const int origin[3] = {0, 0, 0}, none[3] = {0, 0, 0};
    bool ok = put_nested(f, p, "s3", "s3_mat", origin, NESTED, none, none);
    const char *meshes[2] = {"/s3s_0/mesh", "/s3s_1/mesh"}, *mats[2] = {"/s3s_0/mat", "/s3s_1/mat"};
    for (int b = 0; b < 2 && ok; b++) {
        const std::string dir = "/s3s_" + std::to_string(b);
        const int half = NESTED[1] / 2;
        const int first[3] = {0, b == 0 ? 0 : half - 1, 0}, last[3] = {NESTED[0], b == 0 ? half + 1 : NESTED[1],
                                                                       NESTED[2]};
        const int lo[3] = {0, b == 1, 0}, hi[3] = {0, b == 0, 0};
        ok = put(DBMkDir(f, dir.c_str()), "directory") && put(DBSetDir(f, dir.c_str()), "directory") &&
             put_nested(f, p, "mesh", "mat", first, last, lo, hi) && put(DBSetDir(f, "/"), "directory");
    }
    if (!ok)
        return false;
    int types[2] = {DB_QUADMESH, DB_QUADMESH}, matnos[3] = {1, 2, 3}, nmatnos = 3;
    DBoptlist *opts = DBMakeOptlist(2);
    DBAddOption(opts, OPT_MATNOS, matnos);
    DBAddOption(opts, OPT_NMATNOS, &nmatnos);
    ok = put(DBPutMultimesh(f, "s3s", 2, meshes, types, nullptr), "s3s") &&
         put(DBPutMultimat(f, "s3s_mat", 2, mats, opts), "s3s_mat");
    DBFreeOptlist(opts);
    return ok;
}

}  // namespace

bool write_weld_blocks(DBfile *f, double offset, double scale)
{
    const Place p = {offset, scale};
    return put_thin(f, p) && put_seam_pair(f, p);
}

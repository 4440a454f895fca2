// Writes the blocks of the STL weld and seam checks.
//
//   stl_cases_tool OUT.brek box NX NY NZ X0 HX HY HZ [FIRST]
//     "mesh": NX x NY x NZ zones of sides HX, HY, HZ from the corner
//     (X0, X0, X0), each node the float nearest its place (worked out in
//     double); FIRST, when given, is the thickness of the first layer of
//     zones along z.  "zv" (zone), "nv" (node) and "mat": material 1 in the
//     zones of the first half along x, 2 in the rest, every zone clean.
//
//   stl_cases_tool OUT.brek nested N SPLIT X0
//     "mesh": N^3 unit zones from (X0, X0, X0) holding three nested
//     materials (a ball of 1 in a shell of 2, in 3, which fills every zone
//     on the block's sides), mixed zones by subsampling; as one block
//     (SPLIT 0) or as two blocks split across y in halves, each with a
//     ghost layer at the seam holding the other's zones (SPLIT 1).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/support/material_list.h"

namespace {

bool g_ok = true;

void must(int rc, const char *what)
{
    if (rc != 0) {
        std::fprintf(stderr, "stl_cases_tool: %s failed\n", what);
        g_ok = false;
    }
}

void put_vars(DBfile *f, const std::vector<float> *axes, const int *zdims, DBoptlist *opts)
{
    const int dims[3] = {zdims[0] + 1, zdims[1] + 1, zdims[2] + 1};
    std::vector<float> zv, nv;
    for (int k = 0; k < zdims[2]; k++)
        for (int j = 0; j < zdims[1]; j++)
            for (int i = 0; i < zdims[0]; i++) zv.push_back(static_cast<float>(1 + i + 0.5 * j + 0.25 * k));
    for (int k = 0; k < dims[2]; k++)
        for (int j = 0; j < dims[1]; j++)
            for (int i = 0; i < dims[0]; i++) nv.push_back(static_cast<float>(i + j + k));
    const void *coords[3] = {axes[0].data(), axes[1].data(), axes[2].data()};
    must(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, opts), "mesh");
    must(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zdims, 3, nullptr, 0, DB_FLOAT, DB_ZONECENT, opts), "zv");
    must(DBPutQuadvar1(f, "nv", "mesh", nv.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, opts), "nv");
}

void put_box(DBfile *f, const int *zdims, double x0, const double *h, double first)
{
    std::vector<float> axes[3];
    for (int a = 0; a < 3; a++) {
        double at = x0;
        for (int i = 0; i <= zdims[a]; i++) {
            axes[a].push_back(static_cast<float>(at));
            at += a == 2 && i == 0 && first > 0 ? first : h[a];
        }
    }
    put_vars(f, axes, zdims, nullptr);
    MaterialList mats;
    for (int k = 0; k < zdims[2]; k++)
        for (int j = 0; j < zdims[1]; j++)
            for (int i = 0; i < zdims[0]; i++) {
                int count[3] = {0, 0, 0};
                count[2 * i < zdims[0] ? 0 : 1] = 1;
                mats.add(count, 1);
            }
    must(mats.put(f, "mat", "mesh", zdims, 3), "mat");
}

// Samples of the nested materials in global zone (i, j, k) of an n^3 grid.
void nested_zone(int n, int i, int j, int k, int count[3], int *total)
{
    constexpr int S = 4;
    const double c = n / 2.0;
    count[0] = count[1] = count[2] = 0;
    for (int w = 0; w < S; w++)
        for (int v = 0; v < S; v++)
            for (int u = 0; u < S; u++) {
                const double x = i + (u + 0.5) / S - c, y = j + (v + 0.5) / S - c, z = k + (w + 0.5) / S - c;
                const double r = std::sqrt(x * x + 0.8 * y * y + 1.2 * z * z);
                count[r < 0.22 * n ? 0 : r < 0.38 * n ? 1 : 2]++;
            }
    *total = S * S * S;
}

// The nested grid's zones first[a] .. last[a] - 1, those below lo and from
// last - hi on as ghost zones.
void put_nested_block(DBfile *f, int n, double x0, const int *first, const int *last, const int *lo, const int *hi)
{
    std::vector<float> axes[3];
    int zdims[3];
    for (int a = 0; a < 3; a++) {
        zdims[a] = last[a] - first[a];
        for (int i = first[a]; i <= last[a]; i++) axes[a].push_back(static_cast<float>(x0 + i));
    }
    DBoptlist *opts = DBMakeOptlist(4);
    int lo_off[3] = {lo[0], lo[1], lo[2]}, hi_off[3] = {hi[0], hi[1], hi[2]};
    DBAddOption(opts, OPT_LO_OFFSET, lo_off);
    DBAddOption(opts, OPT_HI_OFFSET, hi_off);
    put_vars(f, axes, zdims, opts);
    DBFreeOptlist(opts);
    MaterialList mats;
    for (int k = first[2]; k < last[2]; k++)
        for (int j = first[1]; j < last[1]; j++)
            for (int i = first[0]; i < last[0]; i++) {
                int count[3], total;
                nested_zone(n, i, j, k, count, &total);
                mats.add(count, total);
            }
    must(mats.put(f, "mat", "mesh", zdims, 3), "mat");
}

void put_nested(DBfile *f, int n, bool split, double x0)
{
    if (!split) {
        const int first[3] = {0, 0, 0}, last[3] = {n, n, n}, none[3] = {0, 0, 0};
        put_nested_block(f, n, x0, first, last, none, none);
        return;
    }
    const char *meshes[2] = {"/block0/mesh", "/block1/mesh"}, *vars[2] = {"/block0/zv", "/block1/zv"},
               *nvars[2] = {"/block0/nv", "/block1/nv"}, *mats[2] = {"/block0/mat", "/block1/mat"};
    for (int b = 0; b < 2; b++) {
        const std::string dir = "/block" + std::to_string(b);
        must(DBMkDir(f, dir.c_str()), "directory");
        must(DBSetDir(f, dir.c_str()), "directory");
        // Halves across y, each with the other's first layer as ghosts.
        const int first[3] = {0, b == 0 ? 0 : n / 2 - 1, 0}, last[3] = {n, b == 0 ? n / 2 + 1 : n, n};
        const int lo[3] = {0, b == 1, 0}, hi[3] = {0, b == 0, 0};
        put_nested_block(f, n, x0, first, last, lo, hi);
        must(DBSetDir(f, "/"), "directory");
    }
    int types[2] = {DB_QUADMESH, DB_QUADMESH}, var_types[2] = {DB_QUADVAR, DB_QUADVAR};
    must(DBPutMultimesh(f, "mesh", 2, meshes, types, nullptr), "multimesh");
    must(DBPutMultivar(f, "zv", 2, vars, var_types, nullptr), "multivar");
    must(DBPutMultivar(f, "nv", 2, nvars, var_types, nullptr), "multivar");
    int matnos[3] = {1, 2, 3}, nmatnos = 3;
    DBoptlist *opts = DBMakeOptlist(2);
    DBAddOption(opts, OPT_MATNOS, matnos);
    DBAddOption(opts, OPT_NMATNOS, &nmatnos);
    must(DBPutMultimat(f, "mat", 2, mats, opts), "multimat");
    DBFreeOptlist(opts);
}

int usage()
{
    std::fprintf(stderr, "usage: stl_cases_tool OUT.brek box NX NY NZ X0 HX HY HZ [FIRST]\n"
                         "       stl_cases_tool OUT.brek nested N SPLIT X0\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string kind = argv[2];
    if (!((kind == "box" && (argc == 10 || argc == 11)) || (kind == "nested" && argc == 6)))
        return usage();
    DBfile *f = DBCreate(argv[1], DB_CLOBBER, 0, "stl cases", DB_HXF);
    if (!f)
        return 1;
    if (kind == "box") {
        const int zdims[3] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
        const double h[3] = {std::strtod(argv[7], nullptr), std::strtod(argv[8], nullptr),
                             std::strtod(argv[9], nullptr)};
        put_box(f, zdims, std::strtod(argv[6], nullptr), h, argc == 11 ? std::strtod(argv[10], nullptr) : 0);
    } else {
        put_nested(f, std::atoi(argv[3]), std::atoi(argv[4]) != 0, std::strtod(argv[5], nullptr));
    }
    return DBClose(f) == 0 && g_ok ? 0 : 1;
}

/*
 * Writes one grid either whole or cut into blocks with ghost layers, with a mesh, a material and a
 * zone variable. write works out each block's range of global zones, widens it by the ghost layers
 * and hands it to write_block, then ties several blocks together with multi-block objects.
 * Coordinates, samples and values are all computed from global indices. A ghost zone therefore
 * carries the same data as the real zone it repeats in the neighbouring block, and this must stay
 * so for the blocks to agree at their seams.
 */
#include "tests/mir/seam_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "brek/brek.h"
#include "tests/support/material_list.h"

namespace seam_grid {

// The step from node i to i + 1 grows with i: on axis 0 it is 0.254, then 0.262. Index -1, used by
// ghost layers outside the grid, gives -0.246 there and so still lies before node 0.
float coord(int axis, int i)
{
    const float t = static_cast<float>(i);
    return 0.25f * t + (axis == 0 ? 0.004f : axis == 1 ? 0.006f : 0.005f) * t * t;
}

namespace {

// Material at a point: 3 beyond the tilted plane, else 1 in the disc or
// ball, else 2.
int material_at(int ndims, const double p[3])
{
    const double z = ndims == 3 ? p[2] : 0;
    // Tested before the ball, so the plane cuts off whatever part of the ball reaches past it.
    if (p[0] + 0.6 * p[1] + 0.3 * z > 2.6) return 3;
    const double dx = p[0] - 1.6, dy = p[1] - 1.05, dz = ndims == 3 ? z - 0.8 : 0;
    return dx * dx + dy * dy + dz * dz < 0.55 * 0.55 ? 1 : 2;
}

using Fractions = std::array<int, 3>;  // samples of materials 1 to 3

// The samples of each material in global zone g (any index, ghost zones
// beyond the grid included).
Fractions sample(int ndims, const int g[3], int *total)
{
    // Gives 144 samples per zone in 2-D and 216 in 3-D.
    const int s = ndims == 3 ? 6 : 12;
    Fractions f = {0, 0, 0};
    for (int c = 0; c < (ndims == 3 ? s : 1); c++)
        for (int b = 0; b < s; b++)
            for (int a = 0; a < s; a++) {
                const int at[3] = {a, b, c};
                double p[3] = {0, 0, 0};
                for (int axis = 0; axis < ndims; axis++) {
                    const double u = (at[axis] + 0.5) / s;
                    // The axes are independent here, so interpolating between two nodes per axis
                    // is enough to place a point.
                    p[axis] = (1 - u) * coord(axis, g[axis]) + u * coord(axis, g[axis] + 1);
                }
                f[material_at(ndims, p) - 1]++;
            }
    *total = ndims == 3 ? s * s * s : s * s;
    return f;
}

// The zone variable "zv" at global zone g.
float zone_value(int ndims, const int g[3])
{
    float v = 0;
    // Half the sum of two nodes is the zone's centre, so the value is x + 2y + 3z there. Zone (0,
    // 0) in 2-D gives 0.127 + 2 * 0.128 = 0.383.
    for (int axis = 0; axis < ndims; axis++) v += (axis + 1) * 0.5f * (coord(axis, g[axis]) + coord(axis, g[axis] + 1));
    return v;
}

// The zone of global position g added to a material list by its samples.
void add_sampled(MaterialList &mats, int ndims, const int g[3])
{
    int total;
    const Fractions f = sample(ndims, g, &total);
    // No zone index is passed, so callers must add zones in the order in which the mesh lists
    // them.
    mats.add(f.data(), total);
}

// Block (a, c) of the layout (global zones first..last - 1 per axis,
// ghost layers lo and hi) into the file's current directory.
void write_block(DBfile *f, const Layout &l, const int first[3], const int last[3], const int lo[3],
                 const int hi[3])
{
    const int nd = l.ndims;
    int n[3] = {1, 1, 1}, zn[3] = {1, 1, 1};
    for (int axis = 0; axis < nd; axis++) zn[axis] = last[axis] - first[axis], n[axis] = zn[axis] + 1;
    // True for zones outside the ghost layers: with 5 zones and one layer at either end, local 1
    // to 3 are real.
    auto real = [&](const int local[3]) {
        for (int axis = 0; axis < nd; axis++)
            if (local[axis] < lo[axis] || local[axis] >= zn[axis] - hi[axis]) return false;
        return true;
    };
    MaterialList mats;
    if (l.storage == Storage::RECT) {
        std::vector<float> axes[3];
        const void *coords[3] = {nullptr, nullptr, nullptr};
        for (int axis = 0; axis < nd; axis++) {
            for (int i = 0; i < n[axis]; i++) axes[axis].push_back(coord(axis, first[axis] + i));
            coords[axis] = axes[axis].data();
        }
        DBoptlist *opts = DBMakeOptlist(4);
        // The options are given the addresses of these arrays, which stay in scope until both puts
        // that use the list are done.
        int lo_off[3] = {lo[0], lo[1], lo[2]}, hi_off[3] = {hi[0], hi[1], hi[2]};
        DBAddOption(opts, OPT_LO_OFFSET, lo_off);
        DBAddOption(opts, OPT_HI_OFFSET, hi_off);
        ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, n, nd, DB_FLOAT, DB_COLLINEAR, opts), 0);
        std::vector<float> zv;
        for (int k = 0; k < zn[2]; k++)
            for (int j = 0; j < zn[1]; j++)
                for (int i = 0; i < zn[0]; i++) {
                    const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                    add_sampled(mats, nd, g);
                    zv.push_back(zone_value(nd, g));
                }
        ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zn, nd, nullptr, 0, DB_FLOAT, DB_ZONECENT, opts), 0);
        DBFreeOptlist(opts);
        ASSERT_EQ(mats.put(f, "mat", "mesh", zn, nd), 0);
        return;
    }
    // Ucd quads or hexahedra over the node box, the ghost zones split
    // between the front and the back of the zone list.
    std::vector<float> cx[3];
    // Nodes are stored i fastest, then j, then k; the corner numbers below rely on this.
    for (int k = 0; k < n[2]; k++)
        for (int j = 0; j < n[1]; j++)
            for (int i = 0; i < n[0]; i++) {
                const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                for (int axis = 0; axis < nd; axis++) cx[axis].push_back(coord(axis, g[axis]));
            }
    std::vector<int> inside, ghost;
    for (int k = 0; k < zn[2]; k++)
        for (int j = 0; j < zn[1]; j++)
            for (int i = 0; i < zn[0]; i++) {
                const int local[3] = {i, j, k};
                (real(local) ? inside : ghost).push_back(i + zn[0] * (j + zn[1] * k));
            }
    // The zone list can mark ghosts only as a count at its front and one at its back, so the real
    // zones must stay together in the middle. Of 5 ghosts, 2 go in front and 3 behind.
    const int front = static_cast<int>(ghost.size() / 2);
    std::vector<int> order(ghost.begin(), ghost.begin() + front);
    order.insert(order.end(), inside.begin(), inside.end());
    order.insert(order.end(), ghost.begin() + front, ghost.end());
    std::vector<int> nodelist;
    std::vector<float> zv;
    for (int z : order) {
        // Undoes i + zn[0] * (j + zn[1] * k): in a block of 4 x 3 zones, z = 7 is i = 3, j = 1, k
        // = 0.
        const int i = z % zn[0], j = z / zn[0] % zn[1], k = z / zn[0] / zn[1];
        for (int layer = 0; layer < (nd == 3 ? 2 : 1); layer++) {
            const int o = n[0] * n[1] * (k + layer);
            for (int corner : {i + n[0] * j, i + 1 + n[0] * j, i + 1 + n[0] * (j + 1), i + n[0] * (j + 1)})
                nodelist.push_back(o + corner);
        }
        const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
        // Material and variable are filled in this same reordered sequence, so entry m of each
        // belongs to zone m of the list.
        add_sampled(mats, nd, g);
        zv.push_back(zone_value(nd, g));
    }
    const int nzones = static_cast<int>(order.size());
    const int type = nd == 3 ? DB_ZONETYPE_HEX : DB_ZONETYPE_QUAD, size = nd == 3 ? 8 : 4;
    ASSERT_EQ(DBPutZonelist2(f, "zl", nzones, nd, nodelist.data(), static_cast<int>(nodelist.size()), 0, front,
                             static_cast<int>(ghost.size()) - front, &type, &size, &nzones, 1, nullptr),
              0);
    const void *coords[3] = {cx[0].data(), cx[1].data(), nd == 3 ? cx[2].data() : nullptr};
    const int nnodes = static_cast<int>(cx[0].size());
    ASSERT_EQ(DBPutUcdmesh(f, "mesh", nd, nullptr, coords, nnodes, nzones, "zl", nullptr, DB_FLOAT, nullptr), 0);
    ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", zv.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(mats.put(f, "mat", "mesh", &nzones, 1), 0);
}

}  // namespace

void write(const std::string &path, const Layout &l, bool split)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "seam grid", DB_HXF);
    ASSERT_NE(f, nullptr);
    // Unsplit, the grid is one block without ghosts, whatever bx and by say.
    const int bx = split ? l.bx : 1, by = split ? l.by : 1, blocks = bx * by;
    std::vector<std::string> meshes, vars, mats;
    for (int b = 0; b < blocks; b++) {
        // Blocks are numbered along x first: with bx = 2, block 3 is part (1, 1).
        const int part[2] = {b % bx, b / bx}, parts[2] = {bx, by};
        int first[3] = {0, 0, 0}, last[3] = {1, 1, 1}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (int axis = 0; axis < l.ndims; axis++) {
            const int p = axis < 2 ? part[axis] : 0, np = axis < 2 ? parts[axis] : 1;
            // Multiplying before dividing makes one part's end the next one's start, even when the
            // count does not divide evenly. Ten zones in three parts would give 0-3, 3-6 and 6-10.
            // The z axis is never cut.
            first[axis] = ZONES[axis] * p / np, last[axis] = ZONES[axis] * (p + 1) / np;
            if (split) {
                // The bool becomes a layer count of 0 or 1. Without every_side only sides facing
                // another block get a layer; with it the outer sides do too, and indices run one
                // zone past the grid.
                lo[axis] = l.every_side || p > 0;
                hi[axis] = l.every_side || p < np - 1;
            }
            first[axis] -= lo[axis], last[axis] += hi[axis];
        }
        // A single block goes straight into the root, under the names that the multi-block objects
        // would otherwise take.
        if (blocks > 1) {
            const std::string dir = "/block" + std::to_string(b);
            ASSERT_EQ(DBMkDir(f, dir.c_str()), 0);
            ASSERT_EQ(DBSetDir(f, dir.c_str()), 0);
            meshes.push_back(dir + "/mesh");
            vars.push_back(dir + "/zv");
            mats.push_back(dir + "/mat");
        }
        write_block(f, l, first, last, lo, hi);
        if (blocks > 1) {
            // Back to the root, so that the multi-block objects are written there.
            ASSERT_EQ(DBSetDir(f, "/"), 0);
        }
    }
    if (blocks > 1) {
        std::vector<const char *> mesh_names, var_names, mat_names;
        // The string vectors no longer grow at this point, so the pointers from c_str() stay valid
        // through the puts.
        for (const std::string &s : meshes) mesh_names.push_back(s.c_str());
        for (const std::string &s : vars) var_names.push_back(s.c_str());
        for (const std::string &s : mats) mat_names.push_back(s.c_str());
        const bool ucd = l.storage == Storage::UCD;
        std::vector<int> types(static_cast<size_t>(blocks), ucd ? DB_UCDMESH : DB_QUADMESH);
        std::vector<int> var_types(static_cast<size_t>(blocks), ucd ? DB_UCDVAR : DB_QUADVAR);
        ASSERT_EQ(DBPutMultimesh(f, "mesh", blocks, mesh_names.data(), types.data(), nullptr), 0);
        ASSERT_EQ(DBPutMultivar(f, "zv", blocks, var_names.data(), var_types.data(), nullptr), 0);
        int matnos[3] = {1, 2, 3}, nmatnos = 3;
        DBoptlist *opts = DBMakeOptlist(2);
        // Lists every number material_at can return, whether or not a given block contains it.
        DBAddOption(opts, OPT_MATNOS, matnos);
        DBAddOption(opts, OPT_NMATNOS, &nmatnos);
        ASSERT_EQ(DBPutMultimat(f, "mat", blocks, mat_names.data(), opts), 0);
        DBFreeOptlist(opts);
    }
    DBClose(f);
}

}  // namespace seam_grid

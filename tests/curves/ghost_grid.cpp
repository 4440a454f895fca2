/*
 * Writes the same analytic grid with and without ghost layers, and offers helpers to run a script
 * on it and search the output. write_twins calls write_grid once per twin, and write_grid calls
 * write_block for each block, adding multi-block objects when there are several. Coordinates,
 * values and materials are computed from global indices, so a real node or zone comes out the same
 * however the grid is split. Entries outside a block's real range get ghost_value instead.
 */
#include "tests/curves/ghost_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <vector>

#include "brek/brek.h"

namespace ghost_grid {

// The quadratic term makes the spacing uneven. Along x, nodes -1 to 2 lie at -0.9, 0, 1.1 and 2.4;
// the slopes remain positive at index -1 on the three axes, so an outer ghost node keeps the
// order.
float coord(int axis, int i)
{
    const float t = static_cast<float>(i);
    return axis == 0 ? t + 0.1f * t * t : axis == 1 ? 0.5f * t + 0.05f * t * t : 0.3f * t + 0.05f * t * t;
}
// Largest at the far corner (9.6, 2.8, 1.35), where it is about 56, well under GHOST.
float node_value(const float p[3]) { return 2 * p[0] + 3 * p[1] + p[0] * p[1] + p[2] * p[2]; }
float zone_value(const float p[3]) { return p[0] * p[0] + 10 * p[1] + 5 * p[2]; }

namespace {

// Indices 0, 1 and 2 give 1000, -1001 and 1002, so ghosts would widen a range at both ends. The
// index counts real entries as well, which makes each magnitude tell its place in the stored
// array.
float ghost_value(size_t index)
{
    const float v = GHOST + static_cast<float>(index);
    return index % 2 ? -v : v;
}

// The first and last global node of part p of `parts` along an axis.
void span(int axis, int parts, int p, int *first, int *last)
{
    // Neighbouring parts share their boundary node. The 6 zones along x in two parts give nodes 0
    // to 3 and 3 to 6.
    const int zones = N[axis] - 1;
    *first = zones * p / parts;
    *last = zones * (p + 1) / parts;
}

// Option lists whose values live as long as the list.
struct Options {
    DBoptlist *list = DBMakeOptlist(8);
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, base[3] = {1, 1, 1};
    ~Options() { DBFreeOptlist(list); }
};

// The material list of zones given by their global column, clamped into
// the grid, with two entries for each mixed zone.
struct Materials {
    // One matlist entry per zone, in the order of the add calls. A positive entry is a material
    // number; a negative one, -(k + 1), leads to entry k of the four parallel mix arrays.
    std::vector<int> matlist, mix_next, mix_mat, mix_zone;
    std::vector<float> mix_vf;
    // other: a clean zone of a material the real zone does not hold.
    void add(int column, bool other = false)
    {
        // A ghost column outside the grid takes the nearest real one: -1 becomes 0 and 6 becomes
        // 5.
        const int c = std::clamp(column, 0, N[0] - 2);
        const int zone = static_cast<int>(matlist.size());
        if (other) {
            // Columns 0 to 2 hold only materials 1 and 2, so 3 is foreign to them; columns 3 to 5
            // hold only 2 and 3, so 1 is.
            matlist.push_back(c <= 2 ? 3 : 1);
            return;
        }
        if (c != 2 && c != 4) {
            matlist.push_back(c < 2 ? 1 : c == 3 ? 2 : 3);
            return;
        }
        // k must be read before the two entries are pushed. The first mixed zone has k = 0 and
        // stores -1, with links 2 and 0; the second has k = 2 and stores -3, with links 4 and 0.
        // Links count from 1 and 0 ends the chain.
        const int k = static_cast<int>(mix_mat.size());
        matlist.push_back(-(k + 1));
        // Column 2 is 0.6 of material 1 and 0.4 of material 2; column 4 is 0.3 of material 2 and
        // 0.7 of material 3.
        const int first = c == 2 ? 1 : 2;
        const float vf = c == 2 ? 0.6f : 0.3f;
        for (int e = 0; e < 2; ++e) {
            mix_mat.push_back(first + e);
            mix_vf.push_back(e ? 1 - vf : vf);
            mix_next.push_back(e ? 0 : k + 2);
            mix_zone.push_back(zone);
        }
    }
    // The product of dims has to equal the number of add calls, and the zones must have been added
    // in the order the mesh stores them.
    void put(DBfile *f, const char *mesh, const int *dims, int ndims) const
    {
        static const int matnos[3] = {1, 2, 3};
        ASSERT_EQ(DBPutMaterial(f, "mat", mesh, 3, matnos, matlist.data(), dims, ndims, mix_next.data(),
                                mix_mat.data(), mix_zone.data(), mix_vf.data(), static_cast<int>(mix_mat.size()),
                                DB_FLOAT, nullptr),
                  0);
    }
};

// Block (a, c) of the layout into the file's current directory as "mesh",
// node variable "nv", zone variable "zv" and, when asked for, material
// "mat".
void write_block(DBfile *f, const Layout &l, int a, int c, Ghosts ghosts)
{
    const int nd = l.ndims;
    // first and last bound the stored nodes, real_first and real_last the real ones, all as global
    // indices. Axes beyond ndims keep one node and one zone, so the triple loops below serve 2-D
    // as well.
    int first[3] = {0, 0, 0}, last[3] = {0, 0, 0}, real_first[3] = {0, 0, 0}, real_last[3] = {0, 0, 0};
    int n[3] = {1, 1, 1}, zn[3] = {1, 1, 1}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int axis = 0; axis < nd; ++axis) {
        if (axis == 0)
            span(0, l.bx, a, &real_first[0], &real_last[0]);
        else if (axis == 1)
            span(1, l.by, c, &real_first[1], &real_last[1]);
        else
            span(2, 1, 0, &real_first[2], &real_last[2]);
        if (ghosts == Ghosts::EVERY_SIDE) {
            lo[axis] = hi[axis] = 1;
        } else if (ghosts == Ghosts::SEAMS && axis < 2) {
            const int part = axis == 0 ? a : c, parts = axis == 0 ? l.bx : l.by;
            // A layer only where there is a neighbour, so a block on the outer edge has none on
            // that side. The z axis is never split and has no seams.
            lo[axis] = part > 0, hi[axis] = part < parts - 1;
        }
        // The left of two blocks has real nodes 0 to 3. With ghosts on every side it stores -1 to
        // 4, which is 6 nodes and 5 zones; with seams only, 0 to 4.
        first[axis] = real_first[axis] - lo[axis], last[axis] = real_last[axis] + hi[axis];
        n[axis] = last[axis] - first[axis] + 1, zn[axis] = n[axis] - 1;
    }
    auto real_node = [&](const int g[3]) {
        for (int axis = 0; axis < nd; ++axis)
            if (g[axis] < real_first[axis] || g[axis] > real_last[axis]) return false;
        return true;
    };
    // Zone g lies between nodes g and g + 1, so the last real node starts no real zone. A seam
    // node, by contrast, is real in both blocks.
    auto real_zone = [&](const int g[3]) {
        for (int axis = 0; axis < nd; ++axis)
            if (g[axis] < real_first[axis] || g[axis] >= real_last[axis]) return false;
        return true;
    };
    // With half set this is the zone centre, for example x = (0 + 1.1) / 2 = 0.55 in column 0.
    // Otherwise a coordinate is averaged with itself and comes out unchanged.
    auto point = [&](const int g[3], bool half, float p[3]) {
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = axis < nd ? (coord(axis, g[axis]) + (half ? coord(axis, g[axis] + 1) : coord(axis, g[axis]))) / 2
                                : 0.0f;
    };
    std::vector<float> nv, zv;
    std::vector<float> cx[3];
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) {
                const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                float p[3];
                point(g, false, p);
                for (int axis = 0; axis < nd; ++axis) cx[axis].push_back(p[axis]);
                // The size is read before the push, so it is the index this entry is about to get.
                nv.push_back(real_node(g) ? node_value(p) : ghost_value(nv.size()));
            }
    for (int k = 0; k < zn[2]; ++k)
        for (int j = 0; j < zn[1]; ++j)
            for (int i = 0; i < zn[0]; ++i) {
                const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                float p[3];
                point(g, true, p);
                zv.push_back(real_zone(g) ? zone_value(p) : ghost_value(zv.size()));
            }
    Options o;
    // The base counts from 1: a block whose first stored node is global node 3 has base 4, and one
    // with a ghost layer at -1 has base 0.
    for (int axis = 0; axis < nd; ++axis) o.lo[axis] = lo[axis], o.hi[axis] = hi[axis], o.base[axis] = 1 + first[axis];
    // The twin without ghosts carries no offset options at all, rather than offsets of 0.
    if (ghosts != Ghosts::NONE) {
        DBAddOption(o.list, OPT_LO_OFFSET, o.lo);
        DBAddOption(o.list, OPT_HI_OFFSET, o.hi);
    }
    Materials mats;
    const bool other_mats = l.ghost_mats == GhostMats::OTHER;
    if (l.storage == Storage::POINT) {
        // The nodes as points, the ghost ones split between the front and
        // the back of the list.
        std::vector<long> real, ghost;
        for (int k = 0; k < n[2]; ++k)
            for (int j = 0; j < n[1]; ++j)
                for (int i = 0; i < n[0]; ++i) {
                    const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                    (real_node(g) ? real : ghost).push_back(i + n[0] * (j + static_cast<long>(n[1]) * k));
                }
        // An odd ghost count leaves the extra point at the back. A 7 x 5 grid with a layer on
        // every side stores 63 points, 28 of them ghosts, 14 at each end.
        const long front = static_cast<long>(ghost.size() / 2);
        std::vector<long> order(ghost.begin(), ghost.begin() + front);
        order.insert(order.end(), real.begin(), real.end());
        order.insert(order.end(), ghost.begin() + front, ghost.end());
        std::vector<float> px[3], values;
        // Coordinates and values go through the same order, so each point keeps its own value.
        for (long p : order) {
            for (int axis = 0; axis < nd; ++axis) px[axis].push_back(cx[axis][static_cast<size_t>(p)]);
            values.push_back(nv[static_cast<size_t>(p)]);
        }
        int lo_points = static_cast<int>(front), hi_points = static_cast<int>(ghost.size()) - lo_points;
        // A separate list, because the offsets here are numbers of points, while o holds layers
        // per axis.
        Options po;
        if (ghosts != Ghosts::NONE) {
            DBAddOption(po.list, OPT_LO_OFFSET, &lo_points);
            DBAddOption(po.list, OPT_HI_OFFSET, &hi_points);
        }
        const void *coords[3] = {px[0].data(), px[1].data(), px[2].data()};
        const int npoints = static_cast<int>(order.size());
        ASSERT_EQ(DBPutPointmesh(f, "mesh", nd, coords, npoints, DB_FLOAT, po.list), 0);
        const void *vals[1] = {values.data()};
        ASSERT_EQ(DBPutPointvar(f, "nv", "mesh", 1, vals, npoints, DB_FLOAT, nullptr), 0);
        return;
    }
    if (l.storage == Storage::UCD) {
        // Quads or hexahedra, the ghost zones split between the front and
        // the back of the zone list.
        std::vector<int> real, ghost;
        for (int k = 0; k < zn[2]; ++k)
            for (int j = 0; j < zn[1]; ++j)
                for (int i = 0; i < zn[0]; ++i) {
                    const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                    (real_zone(g) ? real : ghost).push_back(i + zn[0] * (j + zn[1] * k));
                }
        // Only the zones are reordered. The nodes keep their grid order, so the node lists can be
        // computed from i, j and k.
        const int front = static_cast<int>(ghost.size() / 2);
        std::vector<int> order(ghost.begin(), ghost.begin() + front);
        order.insert(order.end(), real.begin(), real.end());
        order.insert(order.end(), ghost.begin() + front, ghost.end());
        std::vector<int> nodelist;
        std::vector<float> zone_values;
        for (int z : order) {
            // Undoes the numbering i + zn[0] * (j + zn[1] * k) used to collect the zones.
            const int i = z % zn[0], j = z / zn[0] % zn[1], k = z / zn[0] / zn[1];
            // A quad has one ring of four corners and a hexahedron a second one above it. With 5
            // nodes along x, zone 0 has the ring 0, 1, 6, 5.
            for (int layer = 0; layer < (nd == 3 ? 2 : 1); ++layer) {
                // Node number where this layer starts; inside this loop the name hides the option
                // list o.
                const int o = n[0] * n[1] * (k + layer);
                for (int corner : {i + n[0] * j, i + 1 + n[0] * j, i + 1 + n[0] * (j + 1), i + n[0] * (j + 1)})
                    nodelist.push_back(o + corner);
            }
            zone_values.push_back(zv[static_cast<size_t>(z)]);
            const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
            // Called in the reordered sequence, so the material list lines up with the zone list
            // and zone_values.
            mats.add(first[0] + i, other_mats && !real_zone(g));
        }
        const int nzones = static_cast<int>(order.size());
        const int type = nd == 3 ? DB_ZONETYPE_HEX : DB_ZONETYPE_QUAD, size = nd == 3 ? 8 : 4;
        // The ghost counts at the front and back are given to the zone list, and the mesh itself
        // gets no options. A real zone has only real nodes as corners, so ghost node values belong
        // to nodes used by ghost zones alone.
        ASSERT_EQ(DBPutZonelist2(f, "zl", nzones, nd, nodelist.data(), static_cast<int>(nodelist.size()), 0, front,
                                 static_cast<int>(ghost.size()) - front, &type, &size, &nzones, 1, nullptr),
                  0);
        const void *coords[3] = {cx[0].data(), cx[1].data(), cx[2].data()};
        const int nnodes = static_cast<int>(nv.size());
        ASSERT_EQ(DBPutUcdmesh(f, "mesh", nd, nullptr, coords, nnodes, nzones, "zl", nullptr, DB_FLOAT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "nv", "mesh", nv.data(), nnodes, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
        ASSERT_EQ(DBPutUcdvar1(f, "zv", "mesh", zone_values.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                               nullptr),
                  0);
        if (l.materials) mats.put(f, "mesh", &nzones, 1);
        return;
    }
    DBAddOption(o.list, OPT_BASEINDEX, o.base);
    // Declared outside the branch because coords points into these arrays until the mesh is
    // written.
    std::vector<float> axes[3];
    const void *coords[3];
    if (l.storage == Storage::RECT) {
        for (int axis = 0; axis < nd; ++axis) {
            for (int i = 0; i < n[axis]; ++i) axes[axis].push_back(coord(axis, first[axis] + i));
            coords[axis] = axes[axis].data();
        }
    } else {
        for (int axis = 0; axis < nd; ++axis) coords[axis] = cx[axis].data();
    }
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, n, nd, DB_FLOAT,
                            l.storage == Storage::RECT ? DB_COLLINEAR : DB_NONCOLLINEAR, o.list),
              0);
    ASSERT_EQ(DBPutQuadvar1(f, "nv", "mesh", nv.data(), n, nd, nullptr, 0, DB_FLOAT, DB_NODECENT, o.list), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "zv", "mesh", zv.data(), zn, nd, nullptr, 0, DB_FLOAT, DB_ZONECENT, o.list), 0);
    if (!l.materials) return;
    // The same order as the loop that filled zv, so materials and zone values agree zone by zone.
    for (int k = 0; k < zn[2]; ++k)
        for (int j = 0; j < zn[1]; ++j)
            for (int i = 0; i < zn[0]; ++i) {
                const int g[3] = {first[0] + i, first[1] + j, first[2] + k};
                mats.add(first[0] + i, other_mats && !real_zone(g));
            }
    mats.put(f, "mesh", zn, nd);
}

}  // namespace

void write_grid(const std::string &path, const Layout &l, Ghosts ghosts)
{
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "ghost layers", DB_HXF);
    ASSERT_NE(f, nullptr);
    const int blocks = l.bx * l.by;
    // A single block is the mesh itself, so no directories or multi-block objects are written.
    if (blocks == 1) {
        write_block(f, l, 0, 0, ghosts);
        DBClose(f);
        return;
    }
    const char *objects[4] = {"mesh", "nv", "zv", "mat"};
    std::vector<std::string> names[4];
    for (int b = 0; b < blocks; ++b) {
        const std::string dir = "/block" + std::to_string(b);
        ASSERT_EQ(DBMkDir(f, dir.c_str()), 0);
        ASSERT_EQ(DBSetDir(f, dir.c_str()), 0);
        // Blocks are numbered along x first: in a 2 x 2 layout block 2 is (0, 1) and block 3 is
        // (1, 1).
        write_block(f, l, b % l.bx, b / l.bx, ghosts);
        ASSERT_EQ(DBSetDir(f, "/"), 0);
        for (int o = 0; o < 4; ++o) names[o].push_back(dir + "/" + objects[o]);
    }
    // Pointers are taken only once the name lists are complete, since a growing vector may move
    // its strings and leave earlier pointers dangling.
    std::vector<const char *> ptrs[4];
    for (int o = 0; o < 4; ++o)
        for (const std::string &s : names[o]) ptrs[o].push_back(s.c_str());
    const bool ucd = l.storage == Storage::UCD, points = l.storage == Storage::POINT;
    std::vector<int> mesh_types(static_cast<size_t>(blocks), points ? DB_POINTMESH : ucd ? DB_UCDMESH : DB_QUADMESH);
    std::vector<int> var_types(static_cast<size_t>(blocks), points ? DB_POINTVAR : ucd ? DB_UCDVAR : DB_QUADVAR);
    ASSERT_EQ(DBPutMultimesh(f, "mesh", blocks, ptrs[0].data(), mesh_types.data(), nullptr), 0);
    ASSERT_EQ(DBPutMultivar(f, "nv", blocks, ptrs[1].data(), var_types.data(), nullptr), 0);
    if (!points) {
        ASSERT_EQ(DBPutMultivar(f, "zv", blocks, ptrs[2].data(), var_types.data(), nullptr), 0);
    }
    if (l.materials) {
        int matnos[3] = {1, 2, 3}, nmatnos = 3;
        DBoptlist *opts = DBMakeOptlist(2);
        DBAddOption(opts, OPT_MATNOS, matnos);
        DBAddOption(opts, OPT_NMATNOS, &nmatnos);
        ASSERT_EQ(DBPutMultimat(f, "mat", blocks, ptrs[3].data(), opts), 0);
        DBFreeOptlist(opts);
    }
    DBClose(f);
}

Twins write_twins(const kvxtest::TempDir &dir, const Layout &l, bool whole)
{
    // write_grid replaces these empty files, as it creates its file with DB_CLOBBER.
    dir.write("plain/grid.brek", ""), dir.write("ghosted/grid.brek", "");
    Twins t{dir.file("plain"), dir.file("ghosted")};
    Layout plain = l;
    // Only the block counts change, so the plain grid still covers the same real zones.
    if (whole) plain.bx = plain.by = 1;
    write_grid(t.plain + "/grid.brek", plain, Ghosts::NONE);
    write_grid(t.ghosted + "/grid.brek", l, l.ghosts);
    return t;
}

kvxtest::RunResult run(const std::string &dir, const std::string &script)
{
    return kvxtest::run_headless(dir, script);
}

// Signs are dropped, so a ghost of -1001 counts as 1001. Digits inside words count too, and an
// exponent is recognised only with its sign: 1e5 is read as 1 and then 5.
double largest_number(const std::string &text)
{
    static const std::regex number(R"(-?\d+(\.\d+)?(e[-+]\d+)?)");
    double most = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
        most = std::max(most, std::fabs(std::atof(it->str().c_str())));
    return most;
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace ghost_grid

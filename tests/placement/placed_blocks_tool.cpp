// Writes the blocks of the placement-and-scale checks:
// placed_blocks_tool OUT.brek OFFSET SCALE.
//
// Six meshes, each with a zone variable, a node variable, a node vector
// and a material of three materials with mixed zones.  A node at unit
// coordinates u lies at OFFSET + SCALE u on every axis; the unit
// coordinates are multiples of 1/4 below 16, so that 4e6 + u and
// 2^-20 u, 2^-30 u are floats exactly and every placement and scale
// holds the same mesh.  The values do not depend on the placement.
//
//   r2, c2, u2   2-D rectilinear, curvilinear (sheared, zig-zag) and
//                unstructured (quads, the first row of zones as triangles),
//                9 x 7 nodes
//   r3, c3, u3   3-D rectilinear, curvilinear (sheared) and unstructured
//                (hexahedra, the first layer of zones as prisms),
//                7 x 6 x 5 nodes
//
// Variables of mesh M: M_z (zone), M_n (node: the distance from the
// block's centre in unit coordinates), M_v (node vector M_vx, M_vy[, M_vz]:
// a turn about the centre) and M_mat (materials 1, 2, 3 across the
// slanted plane s = ux + uy/2 (+ uz/4); zones the planes s = 2.6 and
// s = 5.3 cross are mixed, their volume fractions counted on a grid of
// points inside each zone).
//
// The 3-D meshes are written again, each alone in a folder of its name
// (/r3, /c3, /u3), where a material selection finds its material: the
// material of a mesh is the first one of the mesh's folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "tests/support/material_list.h"
#include "tests/placement/placed_welds.h"

namespace {

double g_offset = 0, g_scale = 1;

struct U3 {
    double x, y, z;
};

// What a writer call returned is checked once for all.
bool g_ok = true;
void must(int rc, const std::string &what)
{
    if (rc != 0) {
        std::fprintf(stderr, "placed_blocks_tool: %s failed\n", what.c_str());
        g_ok = false;
    }
}

float world(double u)
{
    return static_cast<float>(g_offset + g_scale * u);
}

int material_of(double s)
{
    return s < 2.6 ? 1 : s < 5.3 ? 2 : 3;
}

double slant(const U3 &p, int ndims)
{
    return p.x + p.y / 2 + (ndims == 3 ? p.z / 4 : 0);
}

// One block's zones as the unit points that fill them: a zone is sampled
// by a function that maps (a, b, c) in [0, 1]^3 into it.
struct Materials : MaterialList {
    template <class Map> void add_zone(int ndims, Map map)
    {
        constexpr int N = 8;
        int count[3] = {0, 0, 0}, all = 0;
        for (int c = 0; c < (ndims == 3 ? N : 1); c++)
            for (int b = 0; b < N; b++)
                for (int a = 0; a < N; a++) {
                    const U3 p = map((a + 0.5) / N, (b + 0.5) / N, ndims == 3 ? (c + 0.5) / N : 0.0);
                    count[material_of(slant(p, ndims)) - 1]++;
                    all++;
                }
        add(count, all);
    }
};

// The node values shared by every mesh kind: distance from the centre C
// and the turn about it.
struct NodeValues {
    std::vector<float> n, vx, vy, vz;
    void add(const U3 &p, const U3 &c, int ndims)
    {
        const double dz = ndims == 3 ? p.z - c.z : 0;
        n.push_back(static_cast<float>(std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + dz * dz)));
        vx.push_back(static_cast<float>(-(p.y - c.y)));
        vy.push_back(static_cast<float>(p.x - c.x));
        vz.push_back(static_cast<float>(0.3 + 0.1 * dz));
    }
};

float zone_value(const U3 &c, int ndims)
{
    return static_cast<float>(1 + 0.5 * c.x + 0.3 * c.y + (ndims == 3 ? 0.2 * c.z : 0));
}

void put_node_vars(DBfile *f, const std::string &m, const NodeValues &v, const int *dims, int ndims, int nnodes,
                   bool quad)
{
    const std::string n = m + "_n", vx = m + "_vx", vy = m + "_vy", vz = m + "_vz", vec = m + "_v";
    const char *names[3] = {vx.c_str(), vy.c_str(), vz.c_str()};
    const void *comps[3] = {v.vx.data(), v.vy.data(), v.vz.data()};
    if (quad) {
        must(DBPutQuadvar1(f, n.c_str(), m.c_str(), v.n.data(), dims, ndims, nullptr, 0, DB_FLOAT, DB_NODECENT,
                           nullptr),
             n);
        must(DBPutQuadvar(f, vec.c_str(), m.c_str(), ndims, names, comps, dims, ndims, nullptr, 0, DB_FLOAT,
                          DB_NODECENT, nullptr),
             vec);
    } else {
        must(DBPutUcdvar1(f, n.c_str(), m.c_str(), v.n.data(), nnodes, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), n);
        must(DBPutUcdvar(f, vec.c_str(), m.c_str(), ndims, names, comps, nnodes, nullptr, 0, DB_FLOAT, DB_NODECENT,
                         nullptr),
             vec);
    }
}

// The unit coordinates of node (i, j, k) of each kind.
U3 node_at(char kind, int i, int j, int k, int ndims)
{
    if (kind != 'c')
        return {double(i), double(j), double(k)};
    if (ndims == 2)
        return {i + 0.25 * j, j + 0.25 * (i % 2), 0};
    return {i + 0.25 * j, j + 0.25 * k, k + 0.25 * i};
}

// Bilinear / trilinear map of the zone whose first node is (i, j, k).
U3 inside(char kind, int i, int j, int k, int ndims, double a, double b, double c)
{
    U3 p = {0, 0, 0};
    for (int dk = 0; dk < (ndims == 3 ? 2 : 1); dk++)
        for (int dj = 0; dj < 2; dj++)
            for (int di = 0; di < 2; di++) {
                const double w = (di ? a : 1 - a) * (dj ? b : 1 - b) * (ndims == 3 ? (dk ? c : 1 - c) : 1.0);
                const U3 q = node_at(kind, i + di, j + dj, k + dk, ndims);
                p.x += w * q.x;
                p.y += w * q.y;
                p.z += w * q.z;
            }
    return p;
}

void write_quad(DBfile *f, char kind, int ndims)
{
    const std::string m = std::string(1, kind) + std::to_string(ndims);
    const int NX = ndims == 2 ? 9 : 7, NY = ndims == 2 ? 7 : 6, NZ = ndims == 2 ? 1 : 5;
    const int dims[3] = {NX, NY, NZ}, zdims[3] = {NX - 1, NY - 1, NZ - 1};
    const U3 centre = {(NX - 1) / 2.0, (NY - 1) / 2.0, (NZ - 1) / 2.0};
    std::vector<float> x, y, z;
    NodeValues nv;
    if (kind == 'r') {
        for (int i = 0; i < NX; i++) x.push_back(world(i));
        for (int j = 0; j < NY; j++) y.push_back(world(j));
        for (int k = 0; k < NZ; k++) z.push_back(world(k));
    }
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                const U3 p = node_at(kind, i, j, k, ndims);
                nv.add(p, centre, ndims);
                if (kind == 'c') {
                    x.push_back(world(p.x));
                    y.push_back(world(p.y));
                    z.push_back(world(p.z));
                }
            }
    const void *coords[3] = {x.data(), y.data(), z.data()};
    must(DBPutQuadmesh(f, m.c_str(), nullptr, coords, dims, ndims, DB_FLOAT, kind == 'r' ? DB_COLLINEAR : DB_NONCOLLINEAR,
                       nullptr),
         m);
    std::vector<float> zv;
    Materials mat;
    for (int k = 0; k < std::max(NZ - 1, 1); k++)
        for (int j = 0; j < NY - 1; j++)
            for (int i = 0; i < NX - 1; i++) {
                zv.push_back(zone_value(inside(kind, i, j, k, ndims, 0.5, 0.5, 0.5), ndims));
                mat.add_zone(ndims, [&](double a, double b, double c) { return inside(kind, i, j, k, ndims, a, b, c); });
            }
    const std::string zn = m + "_z";
    must(DBPutQuadvar1(f, zn.c_str(), m.c_str(), zv.data(), zdims, ndims, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr),
         zn);
    put_node_vars(f, m, nv, dims, ndims, NX * NY * NZ, true);
    must(mat.put(f, (m + "_mat").c_str(), m.c_str(), zdims, ndims), m + "_mat");
}

void write_ucd(DBfile *f, int ndims)
{
    const std::string m = "u" + std::to_string(ndims);
    const int NX = ndims == 2 ? 9 : 7, NY = ndims == 2 ? 7 : 6, NZ = ndims == 2 ? 1 : 5;
    auto n = [&](int i, int j, int k) { return i + NX * (j + NY * k); };
    const U3 centre = {(NX - 1) / 2.0, (NY - 1) / 2.0, (NZ - 1) / 2.0};
    std::vector<float> x, y, z;
    NodeValues nv;
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                x.push_back(world(i));
                y.push_back(world(j));
                z.push_back(world(k));
                nv.add({double(i), double(j), double(k)}, centre, ndims);
            }
    // Zones in shape order: the split first row (layer), then the rest.
    std::vector<int> nodelist;
    std::vector<float> zv;
    Materials mat;
    int zone = 0, split = 0, whole = 0;
    auto centre_of = [&](const std::vector<int> &nodes) {
        U3 c = {0, 0, 0};
        for (int q : nodes) {
            c.x += q % NX;
            c.y += (q / NX) % NY;
            c.z += q / (NX * NY);
        }
        return U3{c.x / nodes.size(), c.y / nodes.size(), c.z / nodes.size()};
    };
    // A simplex's points: barycentric mixes of its corners.
    auto add = [&](const std::vector<int> &nodes, bool simplex_half, int i, int j, int k, int half) {
        nodelist.insert(nodelist.end(), nodes.begin(), nodes.end());
        zv.push_back(zone_value(centre_of(nodes), ndims));
        zone++;
        mat.add_zone(ndims, [&](double a, double b, double c) {
            // A point of the cell, folded into the zone's half of it: in
            // 2-D the halves of the cell's diagonal a + b = 1, in 3-D
            // those of the plane a = c.
            if (simplex_half && ndims == 2 && (half == 0 ? a + b > 1 : a + b < 1))
                return U3{i + 1 - b, j + 1 - a, double(k)};
            if (simplex_half && ndims == 3 && (half == 0 ? a < c : a > c))
                return U3{i + c, j + b, k + a};
            return U3{i + a, j + b, k + c};
        });
    };
    if (ndims == 2) {
        for (int i = 0; i < NX - 1; i++) {
            add({n(i, 0, 0), n(i + 1, 0, 0), n(i, 1, 0)}, true, i, 0, 0, 0);
            add({n(i + 1, 0, 0), n(i + 1, 1, 0), n(i, 1, 0)}, true, i, 0, 0, 1);
            split += 2;
        }
        for (int j = 1; j < NY - 1; j++)
            for (int i = 0; i < NX - 1; i++, whole++)
                add({n(i, j, 0), n(i + 1, j, 0), n(i + 1, j + 1, 0), n(i, j + 1, 0)}, false, i, j, 0, 0);
        int shapesize[2] = {3, 4}, shapecnt[2] = {split, whole};
        must(DBPutZonelist(f, (m + "_zl").c_str(), zone, 2, nodelist.data(), static_cast<int>(nodelist.size()), 0,
                           shapesize, shapecnt, 2),
             m + "_zl");
    } else {
        for (int j = 0; j < NY - 1; j++)
            for (int i = 0; i < NX - 1; i++) {
                // Two prisms of the bottom layer's cell, split by the plane
                // through the diagonal of its y faces (x - i = z), so that
                // their triangles lie on y faces, against the same
                // triangles of the next cell, and every face towards the
                // hexahedra above is whole.  Each is the wedge of a
                // triangle p0 p1 p2 at y = j, counter-clockwise seen from
                // its twin p3 p4 p5 at y = j + 1, in the engine's order
                // p1 p4 p5 p2 p0 p3.
                auto wedge = [&](int a0, int c0, int a1, int c1, int a2, int c2) {
                    return std::vector<int>{n(a1, j, c1), n(a1, j + 1, c1), n(a2, j + 1, c2),
                                            n(a2, j, c2),  n(a0, j, c0),     n(a0, j + 1, c0)};
                };
                add(wedge(i, 0, i + 1, 1, i + 1, 0), true, i, j, 0, 0);
                add(wedge(i, 0, i, 1, i + 1, 1), true, i, j, 0, 1);
                split += 2;
            }
        for (int k = 1; k < NZ - 1; k++)
            for (int j = 0; j < NY - 1; j++)
                for (int i = 0; i < NX - 1; i++, whole++)
                    add({n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k), n(i, j, k + 1),
                         n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1), n(i, j + 1, k + 1)},
                        false, i, j, k, 0);
        int shapetype[2] = {DB_ZONETYPE_PRISM, DB_ZONETYPE_HEX}, shapesize[2] = {6, 8}, shapecnt[2] = {split, whole};
        must(DBPutZonelist2(f, (m + "_zl").c_str(), zone, 3, nodelist.data(), static_cast<int>(nodelist.size()), 0, 0, 0,
                            shapetype, shapesize, shapecnt, 2, nullptr),
             m + "_zl");
    }
    const int nnodes = NX * NY * NZ;
    const void *coords[3] = {x.data(), y.data(), z.data()};
    must(DBPutUcdmesh(f, m.c_str(), ndims, nullptr, coords, nnodes, zone, (m + "_zl").c_str(), nullptr, DB_FLOAT,
                      nullptr),
         m);
    const std::string zn = m + "_z";
    must(DBPutUcdvar1(f, zn.c_str(), m.c_str(), zv.data(), zone, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), zn);
    put_node_vars(f, m, nv, nullptr, ndims, nnodes, false);
    const int zdims[1] = {zone};
    must(mat.put(f, (m + "_mat").c_str(), m.c_str(), zdims, 1), m + "_mat");
}

// Each 3-D mesh with its variables and material in a folder of its own.
void write_mesh_folders(DBfile *f)
{
    for (char kind : {'r', 'c', 'u'}) {
        const std::string dir = std::string("/") + kind + "3";
        must(DBMkDir(f, dir.c_str()) == 0 && DBSetDir(f, dir.c_str()) == 0 ? 0 : -1, dir);
        if (kind == 'u')
            write_ucd(f, 3);
        else
            write_quad(f, kind, 3);
        must(DBSetDir(f, "/"), "/");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: placed_blocks_tool OUT.brek OFFSET SCALE\n");
        return 2;
    }
    g_offset = std::strtod(argv[2], nullptr);
    g_scale = std::strtod(argv[3], nullptr);
    DBfile *f = DBCreate(argv[1], DB_CLOBBER, 0, "placed blocks", DB_HXF);
    if (!f)
        return 1;
    for (int ndims : {2, 3}) {
        write_quad(f, 'r', ndims);
        write_quad(f, 'c', ndims);
        write_ucd(f, ndims);
    }
    write_mesh_folders(f);
    g_ok = write_weld_blocks(f, g_offset, g_scale) && g_ok;
    return DBClose(f) == 0 && g_ok ? 0 : 1;
}

// write_house [DIR]
//
// Writes a 3-D unstructured mesh for Korvex into DIR (the current directory
// by default):
//
//   house.brek   the mesh "mesh": a house of NX unit cubes in a row along x
//                (hexahedra), a pyramid of roof on each, and a tetrahedron
//                in each valley between two pyramids, so that the roof is
//                one hip roof over [0, NX] x [0, 1] rising to z = 1.5, and
//                a ramp (a prism) against the end wall at x = NX, down to
//                the ground at x = NX + 1; the node variable
//                "temperature", the zone variable "volume" and the
//                material "mat" (1 wall: the cubes and the ramp, 2 roof:
//                the pyramids and tetrahedra; the middle cube and the
//                tetrahedra are mixed), at cycle 10, time 0.5.
//
// A hexahedron's faces are quadrilaterals and a tetrahedron's triangles, so
// the two cannot share a face; pyramids, a quadrilateral below and
// triangles above, join them.  The file holds no face list: the engine
// makes the outer faces from the zone list.
//
// It uses the Brek library's public header alone (brek/brek.h) and links
// the build's Brek and HXF libraries.  examples/house.kvx draws it.

#include "brek/brek.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int NX = 4;  // cubes

// A Brek call that failed: its message, and the program ends.
void check(int status, const char *what)
{
    if (status != 0) {
        std::fprintf(stderr, "write_house: %s: %s\n", what, DBErrorText());
        std::exit(1);
    }
}

struct Point {
    float x, y, z;
};

// Six times the volume of tetrahedron a, b, c, d: positive when a, b, c
// run counter-clockwise seen from d, the order Korvex expects.
double tet_volume6(const Point &a, const Point &b, const Point &c, const Point &d)
{
    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z},
                 w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Whether the nodes q0 .. q5 of a prism run in the order Korvex expects
// (q0 .. q3 a quadrilateral face, counter-clockwise seen from the ridge
// q4 - q5, q4 over the edge q0 - q3): then the three tetrahedra the prism
// splits into all have positive volumes.  A wedge p0 .. p5 in the usual
// order (p0, p1, p2 counter-clockwise seen from p3, p4, p5, which lie over
// them) is q = {p1, p4, p5, p2, p0, p3}; given as it is, it fails.
bool prism_in_order(const Point q[6])
{
    return tet_volume6(q[4], q[0], q[3], q[5]) > 0 && tet_volume6(q[0], q[3], q[5], q[1]) > 0 &&
           tet_volume6(q[3], q[5], q[1], q[2]) > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    const std::string path = dir + "/house.brek";
    // An HXF file in this machine's own data layout (target 0), replacing
    // one of the same name.
    DBfile *file = DBCreate(path.c_str(), DB_CLOBBER, 0, "A house", DB_HXF);
    if (!file) {
        std::fprintf(stderr, "write_house: cannot create %s: %s\n", path.c_str(), DBErrorText());
        return 1;
    }

    // Nodes, numbered from 0: the corners of the cubes, node (i, j, k) at
    // x = i, y = j, z = k, then the apex of each pyramid.
    std::vector<Point> nodes;
    auto corner = [](int i, int j, int k) { return i + (NX + 1) * (j + 2 * k); };
    for (int k = 0; k <= 1; k++)
        for (int j = 0; j <= 1; j++)
            for (int i = 0; i <= NX; i++)
                nodes.push_back({float(i), float(j), float(k)});
    const int first_apex = static_cast<int>(nodes.size());
    for (int i = 0; i < NX; i++)
        nodes.push_back({i + 0.5f, 0.5f, 1.5f});
    const int ramp_foot = static_cast<int>(nodes.size());  // (NX + 1, j, 0) for j = 0, 1
    nodes.push_back({NX + 1.0f, 0, 0});
    nodes.push_back({NX + 1.0f, 1, 0});
    const int nnodes = static_cast<int>(nodes.size());

    // Zones, one shape after another, each zone's nodes in its shape's
    // order (the README's table): every face then winds the same way.
    std::vector<int> nodelist;
    for (int i = 0; i < NX; i++)  // hexahedra: the bottom face, then the top
        nodelist.insert(nodelist.end(), {corner(i, 0, 0), corner(i + 1, 0, 0), corner(i + 1, 1, 0),
                                         corner(i, 1, 0), corner(i, 0, 1), corner(i + 1, 0, 1),
                                         corner(i + 1, 1, 1), corner(i, 1, 1)});
    for (int i = 0; i < NX; i++)  // pyramids: the base, then the apex
        nodelist.insert(nodelist.end(), {corner(i, 0, 1), corner(i + 1, 0, 1), corner(i + 1, 1, 1),
                                         corner(i, 1, 1), first_apex + i});
    for (int i = 0; i + 1 < NX; i++) {  // tetrahedra: the ridge between two apexes
        const int tet[4] = {corner(i + 1, 0, 1), corner(i + 1, 1, 1), first_apex + i, first_apex + i + 1};
        if (tet_volume6(nodes[tet[0]], nodes[tet[1]], nodes[tet[2]], nodes[tet[3]]) <= 0) {
            std::fprintf(stderr, "write_house: tetrahedron %d is inside out\n", i);
            return 1;
        }
        nodelist.insert(nodelist.end(), tet, tet + 4);
    }
    {  // the ramp: a wedge whose triangles stand at y = 0 and y = 1
        const int p[6] = {corner(NX, 0, 0), corner(NX, 0, 1), ramp_foot,           // at y = 0
                          corner(NX, 1, 0), corner(NX, 1, 1), ramp_foot + 1};      // over them
        const int q[6] = {p[1], p[4], p[5], p[2], p[0], p[3]};
        const Point at[6] = {nodes[q[0]], nodes[q[1]], nodes[q[2]], nodes[q[3]], nodes[q[4]], nodes[q[5]]};
        if (!prism_in_order(at)) {
            std::fprintf(stderr, "write_house: the ramp's nodes are out of order\n");
            return 1;
        }
        nodelist.insert(nodelist.end(), q, q + 6);
    }
    int shapetype[4] = {DB_ZONETYPE_HEX, DB_ZONETYPE_PYRAMID, DB_ZONETYPE_TET, DB_ZONETYPE_PRISM};
    int shapesize[4] = {8, 5, 4, 6};
    int shapecnt[4] = {NX, NX, NX - 1, 1};
    const int nzones = NX + NX + NX - 1 + 1;
    check(DBPutZonelist2(file, "zones", nzones, 3, nodelist.data(), static_cast<int>(nodelist.size()), 0, 0, 0,
                         shapetype, shapesize, shapecnt, 4, nullptr),
          "zones");

    // Cycle and time go with every object as options.  The list keeps the
    // addresses of the values, which must last until the last call that
    // is given the list.
    int cycle = 10;
    float time = 0.5f;
    double dtime = 0.5;
    DBoptlist *options = DBMakeOptlist(3);
    DBAddOption(options, OPT_CYCLE, &cycle);
    DBAddOption(options, OPT_TIME, &time);
    DBAddOption(options, OPT_DTIME, &dtime);

    // The mesh: one coordinate array per axis, and the zone list by name.
    // No face list (nullptr): the engine makes one.
    std::vector<float> x, y, z;
    for (const Point &p : nodes) {
        x.push_back(p.x);
        y.push_back(p.y);
        z.push_back(p.z);
    }
    const void *coords[3] = {x.data(), y.data(), z.data()};
    check(DBPutUcdmesh(file, "mesh", 3, nullptr, coords, nnodes, nzones, "zones", nullptr, DB_FLOAT, options),
          "mesh");

    // A node variable, one value per node, with its units on a list of its
    // own.
    std::vector<float> temperature;
    for (const Point &p : nodes)
        temperature.push_back(20 + 10 * p.x - 8 * p.z);
    char units[] = "C";
    DBoptlist *temperature_options = DBMakeOptlist(4);
    DBAddOption(temperature_options, OPT_CYCLE, &cycle);
    DBAddOption(temperature_options, OPT_TIME, &time);
    DBAddOption(temperature_options, OPT_DTIME, &dtime);
    DBAddOption(temperature_options, OPT_UNITS, units);
    check(DBPutUcdvar1(file, "temperature", "mesh", temperature.data(), nnodes, nullptr, 0, DB_FLOAT,
                       DB_NODECENT, temperature_options),
          "temperature");
    DBFreeOptlist(temperature_options);

    // A zone variable, one value per zone in zone-list order.
    std::vector<float> volume;
    for (int i = 0; i < NX; i++)
        volume.push_back(1.0f);  // a unit cube
    for (int i = 0; i < NX; i++)
        volume.push_back(1.0f / 6);  // base 1, height 0.5
    for (int i = 0; i + 1 < NX; i++)
        volume.push_back(1.0f / 12);
    volume.push_back(0.5f);  // the ramp
    check(DBPutUcdvar1(file, "volume", "mesh", volume.data(), nzones, nullptr, 0, DB_FLOAT, DB_ZONECENT,
                       options),
          "volume");

    // The material: each zone's material number, or for a mixed zone
    // -(k + 1), k the first of its entries in the mix arrays (counted from
    // 0); an entry names its material, volume fraction and zone, and the
    // next entry of its zone (counted from 1, 0 for the last).
    const int WALL = 1, ROOF = 2;
    int matnos[2] = {WALL, ROOF};
    std::vector<int> matlist, mix_mat, mix_next, mix_zone;
    std::vector<float> mix_vf;
    auto mixed = [&](int zone, float wall) {
        const int k = static_cast<int>(mix_mat.size());
        matlist.push_back(-(k + 1));
        mix_mat.insert(mix_mat.end(), {WALL, ROOF});
        mix_vf.insert(mix_vf.end(), {wall, 1 - wall});
        mix_next.insert(mix_next.end(), {k + 2, 0});
        mix_zone.insert(mix_zone.end(), {zone, zone});
    };
    for (int zone = 0; zone < nzones; zone++) {
        if (zone == NX / 2)
            mixed(zone, 0.6f);  // a cube that holds some roof
        else if (zone >= 2 * NX && zone < 3 * NX - 1)
            mixed(zone, 0.2f);  // the tetrahedra
        else
            matlist.push_back(zone < NX || zone == nzones - 1 ? WALL : ROOF);
    }
    int zdims[1] = {nzones};
    check(DBPutMaterial(file, "mat", "mesh", 2, matnos, matlist.data(), zdims, 1, mix_next.data(), mix_mat.data(),
                        mix_zone.data(), mix_vf.data(), static_cast<int>(mix_mat.size()), DB_FLOAT, options),
          "mat");

    DBFreeOptlist(options);
    check(DBClose(file), "close");
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

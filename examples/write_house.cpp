// write_house [DIR]
//
// Writes a 3-D unstructured mesh for Korvex into DIR (the current directory
// by default):
//
//   house.brek   the mesh "mesh": a house of NX unit cubes in a row along x
//                (hexahedra), a pyramid of roof on each, and a tetrahedron
//                in each valley between two pyramids, so that the roof is
//                one hip roof over [0, NX] x [0, 1] rising to z = 1.5; the
//                node variable "temperature", the zone variable "volume"
//                and the material "mat" (1 wall: the cubes, 2 roof: the
//                pyramids and tetrahedra; the middle cube and the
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
    int shapetype[3] = {DB_ZONETYPE_HEX, DB_ZONETYPE_PYRAMID, DB_ZONETYPE_TET};
    int shapesize[3] = {8, 5, 4};
    int shapecnt[3] = {NX, NX, NX - 1};
    const int nzones = NX + NX + NX - 1;
    check(DBPutZonelist2(file, "zones", nzones, 3, nodelist.data(), static_cast<int>(nodelist.size()), 0, 0, 0,
                         shapetype, shapesize, shapecnt, 3, nullptr),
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
        else if (zone >= 2 * NX)
            mixed(zone, 0.2f);  // the tetrahedra
        else
            matlist.push_back(zone < NX ? WALL : ROOF);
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

// 3-D material samples for the surface tests: an n^3 grid on [0, 1]^3 with
// the same nodes as rectilinear axes, curvilinear node arrays and ucd
// zone lists (hexahedra, conforming tetrahedra, prisms, or pyramids round
// a centre node per cell), fractions by subsampling each cell, cells the
// interface crosses always mixed.
#ifndef KVX_TESTS_MIR3D_SAMPLES3D_H
#define KVX_TESTS_MIR3D_SAMPLES3D_H

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/mir/mir_fixtures.h"

using Fractions = std::vector<std::pair<int, float>>;
using MaterialAt = std::function<int(double, double, double)>;

struct Grid3 {
    int n;
    std::vector<float> axis;     // n + 1 coordinates, the same on every axis
    std::vector<float> x, y, z;  // node arrays, i fastest (ucd nodes start the same)
    std::vector<Fractions> cell;  // per cell, i fastest
    double cell_volume() const;
};

// Fractions of each cell by s^3 samples; a cell whose corners or centre see
// two materials while the samples saw one is made mixed (0.98 / 0.02).
Grid3 make_grid3(int n, const MaterialAt &mat, int s);
// Exact fractions of a slab of material 1 (x < a) in material 2.
Grid3 make_slab(int n, double a);

// MIXED: the four kinds in turn from cell to cell, a group for each.
enum class UcdKind { HEX, TET, PRISM, PYRAMID, MIXED };
struct Ucd3Sample {
    std::vector<float> x, y, z;
    std::vector<int> nodelist, shapecnt, shapesize, shapetype;
    int nzones = 0;
    MatArrays mat;
};
// The cells of the grid as ucd zones of one kind; every zone takes its
// cell's fractions.
Ucd3Sample make_ucd3(const Grid3 &g, UcdKind kind);
MatArrays quad_material(const Grid3 &g);
// The outer faces of a hexahedral sample (4 nodes each, counter-clockwise
// seen from inside) with their zones.
struct FaceList3 {
    std::vector<int> nodelist, zoneno;
    int nfaces = 0;
};
FaceList3 outer_faces(const Grid3 &g, const Ucd3Sample &hex);

// A malloc'd copy (the data library frees its records' arrays with free).
template <class T>
T *copy_of(const std::vector<T> &v)
{
    T *p = static_cast<T *>(std::malloc(sizeof(T) * (v.empty() ? 1 : v.size())));
    if (!v.empty()) std::memcpy(p, v.data(), sizeof(T) * v.size());
    return p;
}

int sphere_material(double x, double y, double z);
int nested_material(double x, double y, double z);

#endif

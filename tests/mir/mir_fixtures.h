// Material samples for the interface tests: volume fractions by fine
// subsampling of a disc (and of three sectors meeting at a point) on
// rectilinear, curvilinear and quad/triangle ucd meshes.
#ifndef KVX_TESTS_MIR_FIXTURES_H
#define KVX_TESTS_MIR_FIXTURES_H

#include <functional>
#include <utility>
#include <vector>

// A block's material arrays (mix_next 1-based, 0 ending a chain).
struct MatArrays {
    std::vector<int> matlist, mix_mat, mix_next;
    std::vector<float> mix_vf;
    int mixlen() const { return static_cast<int>(mix_mat.size()); }
};
// zones[z]: (material, fraction) pairs; one pair of fraction 1 is a clean
// zone, no pair an unfilled zone (matlist 0).
MatArrays make_material(const std::vector<std::vector<std::pair<int, float>>> &zones);

// Material at a point: 1 inside the disc, 2 outside; or three sectors.
int disc_material(double x, double y);
int sectors_material(double x, double y);

// A mesh of n x n zones on [0, 1]^2, sheared by shear (x += shear * y).
struct Grid {
    int n;
    float shear;
    std::vector<float> x, y;      // node arrays (curvilinear order i + j * (n + 1))
    std::vector<float> ax, ay;    // axis arrays (rectilinear, shear 0)
    // Zone containing the point, or -1 (quad numbering i + j * n).
    int locate(double px, double py) const;
};
Grid make_grid(int n, float shear);

// Fractions of each quad zone of the grid by s x s samples.
MatArrays sample_quads(const Grid &g, const std::function<int(double, double)> &mat, int s);

// Ucd zones over the grid: quads (4 nodes), or each square cut into the
// triangles (i,j)(i+1,j)(i+1,j+1) and (i,j)(i+1,j+1)(i,j+1).
struct Ucd {
    std::vector<int> nodelist, shapecnt, shapesize;
    int nzones;
    std::vector<double> area;  // per zone
    int locate(const Grid &g, double px, double py) const;
    bool triangles;
};
Ucd make_ucd(const Grid &g, bool triangles);
MatArrays sample_ucd(const Grid &g, const Ucd &u, const std::function<int(double, double)> &mat,
                     int s);

#endif

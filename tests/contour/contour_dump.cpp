// Writes the contour segment end points of one field on rectilinear,
// curvilinear, triangle and quadrilateral copies of one grid, one "x y"
// line per point, for the comparison with VTK (contour_vs_vtk.py).
//   kvx_contour_dump <kind> <out file>     kind: rect curv tri quad
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fixtures.h"
#include "engine/program/layers.h"

namespace {

constexpr int NX = 31, NY = 23;

// The quadratic term widens the steps, from 0.102 at the first cell to 0.218 at the last, so x
// runs from 0 to 4.8.
float gx(int i) { return static_cast<float>(i * 0.1 + 0.002 * i * i); }
float gy(int j) { return static_cast<float>(-1 + j * 0.09); }
float field(float x, float y) { return std::sin(3 * x) * std::cos(2 * y) + 0.4f * x * y; }
// The curvilinear copy is sheared.
float shear(float x, float y) { return x + 0.3f * y; }

// Builds the grid in the form kind asks for. A kind other than rect, curv or tri ends up as
// quadrilateral zones.
MWD *block(const char *kind)
{
    int dims[2] = {NX, NY};
    std::vector<float> ax, ay, x, y, v;
    for (int i = 0; i < NX; ++i) ax.push_back(gx(i));
    for (int j = 0; j < NY; ++j) ay.push_back(gy(j));
    bool curv = std::strcmp(kind, "curv") == 0;
    for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i) {
            x.push_back(curv ? shear(ax[i], ay[j]) : ax[i]);
            y.push_back(ay[j]);
            // The field is sampled at the unsheared position, so node (i, j) has the same value in
            // each copy and only the node positions differ.
            v.push_back(field(ax[i], ay[j]));
        }
    if (std::strcmp(kind, "rect") == 0)
        return quad_block(DB_COLLINEAR, dims, 2, ax, ay, {}, v);
    if (curv)
        return quad_block(DB_NONCOLLINEAR, dims, 2, x, y, {}, v);
    bool tri = std::strcmp(kind, "tri") == 0;
    std::vector<int> nodes;
    for (int j = 0; j + 1 < NY; ++j)
        for (int i = 0; i + 1 < NX; ++i) {
            // The corners go round the cell: cell (0, 0) is nodes 0, 1, 32, 31. Triangles split it
            // along a-c, into 0 1 32 and 0 32 31.
            int a = j * NX + i, b = a + 1, c = a + NX + 1, d = a + NX;
            if (tri)
                nodes.insert(nodes.end(), {a, b, c, a, c, d});
            else
                nodes.insert(nodes.end(), {a, b, c, d});
        }
    return ucd_block(2, x, y, {}, tri ? 3 : 4, tri ? DB_ZONETYPE_TRIANGLE : DB_ZONETYPE_QUAD,
                     nodes, v);
}

}  // namespace

int main(int argc, char **argv)
{
    InstallLayers();
    if (argc != 3)
        return 2;
    MWD *d = block(argv[1]);
    IsoOptions o = default_iso();
    o.color = 3;
    o.level_mode = 1;
    const float levels[] = {-0.61f, -0.2345f, 0.1234f, 0.517f, 0.9013f};
    o.nlevels = 5;
    for (int i = 0; i < 5; ++i) o.levels[i] = levels[i];
    // Has to come before draw_plot, which draws into the open structure and closes it.
    elems_begin();
    std::vector<Elem> el;
    // d is freed in here even when the plot fails, so it must not be used afterwards.
    int r = draw_plot(Contour2D, d, &o, &el);
    if (r != 0)
        return 1;
    FILE *f = std::fopen(argv[2], "w");
    if (!f)
        return 1;
    for (const Elem &e : of_type(el, RUV_EL_DISJOINT_POLYLINE))
        for (int p = 0; p < e.points; ++p)
            std::fprintf(f, "%.9g %.9g\n", e.coords[p], e.coords[e.points + p]);
    std::fclose(f);
    return 0;
}

// Small blocks built in memory for the contour plots, and the elements
// they draw, read back from the Ruv structure store.
#ifndef KVX_TESTS_CONTOUR_FIXTURES_H
#define KVX_TESTS_CONTOUR_FIXTURES_H

#include <vector>

#include "engine/plots/plot_iso.h"
#include "ruv/ruv.h"

struct Elem {
    int type;
    int value;                  // int elements (colours, styles)
    int points;                 // disjoint polylines: 2 x segments
    std::vector<float> coords;  // x[] then y[] (then z[])
    int ntris, nverts;          // triangle meshes
    std::vector<int> tris;
    std::vector<float> verts;   // 6 floats per vertex
};

// Opens Ruv with the recording drivers and structure 1.
void elems_begin();
// Closes it and returns its elements; Ruv is reset.
std::vector<Elem> elems_end();
std::vector<Elem> of_type(const std::vector<Elem> &all, int type);

// A 2-D or 3-D quad block over axis coordinates (collinear) or node
// coordinates (any other coordtype: one value per node in x, y, z).
MWD *quad_block(int coordtype, const int *dims, int ndims, const std::vector<float> &x,
                const std::vector<float> &y, const std::vector<float> &z,
                const std::vector<float> &values);
// A ucd block of one shape group.
MWD *ucd_block(int ndims, const std::vector<float> &x, const std::vector<float> &y,
               const std::vector<float> &z, int shapesize, int shapetype,
               const std::vector<int> &nodelist, const std::vector<float> &values);
// Appends the blocks of more to into (more is freed).
void add_blocks(MWD *into, MWD *more);
// A face list for a ucd block: groups of one face size.
void add_faces(MWD *d, int facesize, const std::vector<int> &nodelist);

IsoOptions default_iso();

// Draws d (then freed) with plot (Contour2D or Contour) and options o into
// the structure elems_begin opened; the plot's result, the elements in out.
int draw_plot(int (*plot)(PlotData *), MWD *d, IsoOptions *o, std::vector<Elem> *out);

#endif

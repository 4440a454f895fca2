/*
 * Builds one-block plot input in memory, with coordinates that count up from 0, and filters
 * recorded elements by type. A constructor sizes the arrays, and link() then wires pointers and
 * extents into the chain from PlotData through MWD to the mesh and variable. A test fills values
 * or adjusts records around link(), then hands pd or an inner record to a driver.
 */
#include "tests/vecsurf/blocks.h"

namespace blocks {

std::vector<RuvElement *> of_type(const std::vector<RuvElement *> &els, int type)
{
    std::vector<RuvElement *> out;
    for (RuvElement *e : els)
        if (e->type == type)
            out.push_back(e);
    return out;
}

Quad::Quad(int nx, int ny, int ncomp)
    : x(nx), y(ny), comps(ncomp, std::vector<float>(static_cast<size_t>(nx) * ny, 0.0f))
{
    for (int i = 0; i < nx; ++i)
        x[i] = static_cast<float>(i);
    for (int j = 0; j < ny; ++j)
        y[j] = static_cast<float>(j);
    mesh.coordtype = DB_COLLINEAR;
    mesh.ndims = mesh.nspace = 2;
    mesh.dims[0] = nx, mesh.dims[1] = ny, mesh.dims[2] = 1;
    mesh.max_index[0] = nx - 1, mesh.max_index[1] = ny - 1;
    mesh.nnodes = nx * ny;
    var.datatype = DB_FLOAT;
    var.nels = nx * ny;
    var.nvals = ncomp;
    var.ndims = 2;
    var.dims[0] = nx, var.dims[1] = ny, var.dims[2] = 1;
    // Node (i, j) is at i + nx * j, so x runs fastest: 3 x 2 nodes have the strides 1, 3 and 6.
    var.stride[0] = 1, var.stride[1] = nx, var.stride[2] = nx * ny;
    var.max_index[0] = nx - 1, var.max_index[1] = ny - 1;
}

// The records take addresses within this object, so it must stay in place, and resizing a vector
// calls for another link().
void Quad::link(void *options)
{
    coords[0] = x.data(), coords[1] = y.data();
    mesh.coords[0] = coords[0], mesh.coords[1] = coords[1];
    vals.clear();
    for (auto &c : comps)
        vals.push_back(c.data());
    var.vals = vals.data();
    qmd.mesh = &mesh;
    qmd.vars = &varp;
    qmd.nvars = 1;
    mwd.nqmesh = 1;
    mwd.qmd = &qmdp;
    mwd.nspace = 2;
    // The end values serve as the limits, which holds for ascending coordinates; a later shift of
    // x or y leaves these extents as they were.
    mwd.min_extents[0] = x.front(), mwd.max_extents[0] = x.back();
    mwd.min_extents[1] = y.front(), mwd.max_extents[1] = y.back();
    pd.data = &mwd;
    pd.atts = options;
}

Ucd::Ucd(int n, int ncomp)
    : x(n), y(n, 0.0f), z(n, 0.0f), comps(ncomp, std::vector<float>(n, 1.0f))
{
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(i);
    // n = 4 gives 0 1 1 2 2 3: three two-node zones.
    for (int i = 0; i + 1 < n; ++i)
        nodes.push_back(i), nodes.push_back(i + 1);
    shapecnt = n - 1;
}

void Ucd::link(void *options)
{
    zones.nzones = shapecnt;
    zones.nshapes = 1;
    zones.shapecnt = &shapecnt;
    zones.shapesize = &shapesize;
    zones.nodelist = nodes.data();
    zones.lnodelist = static_cast<int>(nodes.size());
    zones.max_index = shapecnt - 1;
    mesh.coords[0] = x.data(), mesh.coords[1] = y.data(), mesh.coords[2] = z.data();
    mesh.nnodes = static_cast<int>(x.size());
    mesh.ndims = 3;
    mesh.zones = &zones;
    vals.clear();
    for (auto &c : comps)
        vals.push_back(c.data());
    var.vals = vals.data();
    var.nvals = static_cast<int>(comps.size());
    var.nels = static_cast<int>(x.size());
    var.centering = MWD_NODECENT;
    var.datatype = DB_FLOAT;
    umd.mesh = &mesh;
    umd.vars = &varp;
    umd.nvars = 1;
    mwd.numesh = 1;
    mwd.umd = &umdp;
    mwd.nspace = 3;
    mwd.min_extents[0] = x.front(), mwd.max_extents[0] = x.back();
    pd.data = &mwd;
    pd.atts = options;
}

}  // namespace blocks

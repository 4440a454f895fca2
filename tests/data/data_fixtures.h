// Blocks built in memory with Brek's allocators from analytic fields, for
// the tests of the multi-block data layer.
#ifndef KVX_TESTS_DATA_FIXTURES_H
#define KVX_TESTS_DATA_FIXTURES_H

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/mwd.h"

namespace fx {

using Point = std::array<float, 3>;
// A field over node or zone indices (i, j, k); component c.
using Field = std::function<float(int c, int i, int j, int k)>;

// Rectilinear mesh with the given coordinates per axis (ndims = nspace =
// number of axes), every node real, extents computed.
DBquadmesh *rect_mesh(const std::vector<std::vector<float>> &axes);
// Curvilinear mesh of node dims (1 beyond ndims) with node positions from
// at(i, j, k).
DBquadmesh *curv_mesh(int ndims, const std::array<int, 3> &dims,
                      const std::function<Point(int, int, int)> &at);
// Uniform axis of n nodes from lo with step h.
std::vector<float> axis(int n, float lo, float h);

// Quad variable of dims (1 beyond ndims), first index fastest, real range
// the whole array, align 0.5 when zonal; values f(c, i, j, k).
DBquadvar *quad_var(const char *name, int ndims, const std::array<int, 3> &dims, bool zonal,
                    int nvals, const Field &f);
// The node dims of a mesh less one on each of its axes.
std::array<int, 3> zone_dims(const DBquadmesh *m);
std::array<int, 3> node_dims(const DBquadmesh *m);

QMD *qmd(DBquadmesh *mesh, std::vector<DBquadvar *> vars = {});

// 2-D ucd mesh of quads (or, split, triangles) over an nx x ny node grid
// whose node (i, j) sits at at(i, j); zones are numbered row by row.
DBucdmesh *ucd_grid(int nx, int ny, bool triangles,
                    const std::function<Point(int, int)> &at);
// Ucd mesh from nodes and one group of zones of `size` nodes each.
DBucdmesh *ucd_mesh(int ndims, const std::vector<Point> &nodes, int shapetype, int size,
                    const std::vector<int> &nodelist);
// Appends one shape group to a mesh's zone list.
void add_zone_group(DBucdmesh *m, int shapetype, int size, const std::vector<int> &nodelist);
DBucdvar *ucd_var(const char *name, int centering, int nels, int nvals,
                  const std::function<float(int c, int n)> &f);
UMD *umd(DBucdmesh *mesh, std::vector<DBucdvar *> vars = {});

DBpointmesh *point_mesh(int ndims, const std::vector<Point> &pts);
DBmeshvar *point_var(const char *name, int nels, int nvals,
                     const std::function<float(int c, int n)> &f);
PMD *pmd(DBpointmesh *mesh, std::vector<DBmeshvar *> vars = {});

// A material over zone dims: clean zones take matlist as given, mixed
// entries are (zone list entry -(k+1)) chains given as (mat, vf, next).
struct Mix {
    int mat;
    float vf;
    int next;   // next entry + 1, 0 ends
};
DBmaterial *material(int ndims, const std::array<int, 3> &dims, const std::vector<int> &matlist,
                     const std::vector<Mix> &mix = {});
DBmatspecies *species(int ndims, const std::array<int, 3> &dims);

// An MWD holding the blocks given (extents computed).
MWD *mwd(std::vector<QMD *> q, std::vector<UMD *> u = {}, std::vector<PMD *> p = {});

const float *vals(const DBquadvar *v, int c = 0);
const float *vals(const DBucdvar *v, int c = 0);
const float *vals(const DBmeshvar *v, int c = 0);

// What f writes on standard output or standard error.
std::string out_of(const std::function<void()> &f);
std::string err_of(const std::function<void()> &f);

std::string golden(const char *name);

}  // namespace fx

#endif

/*
 * Builds small meshes, variables, materials and species in memory as the engine's own structures,
 * from plain vectors and functions of the index. A test makes a mesh and its variables, joins them
 * with qmd, umd or pmd, and hands those blocks to mwd, which works out the extents of the whole.
 * Arrays and names come from calloc, realloc and strdup, and the float arrays go with a datatype
 * of DB_FLOAT. Axes a mesh lacks get a dimension of 1 in the quad and material structures, so that
 * products and loops over three axes hold for 1-D and 2-D data too. The last functions collect
 * what a call prints and read expected text.
 */
#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fx {

namespace {

char *dup(const char *s) { return s ? strdup(s) : nullptr; }

// Zeroed, and at least one element long even for n of 0, so that an empty mesh still asks for a
// real array.
float *floats(long n) { return static_cast<float *>(calloc(n > 0 ? n : 1, sizeof(float))); }

int *ints(const std::vector<int> &v)
{
    int *a = static_cast<int *>(calloc(v.empty() ? 1 : v.size(), sizeof(int)));
    std::copy(v.begin(), v.end(), a);
    return a;
}

// Only the first n entries are written, and n may be at most 3, the length of the two tables.
void label_axes(char **labels, char **units, int n)
{
    static const char *const L[3] = {"X", "Y", "Z"};
    static const char *const U[3] = {"cm", "mm", "km"};
    for (int d = 0; d < n; d++) {
        labels[d] = dup(L[d]);
        units[d] = dup(U[d]);
    }
}

// A ucd or point variable of nvals components of nels values f(c, n).
template <typename Var>
Var *flat_var(Var *v, const char *name, int nels, int nvals, const std::function<float(int, int)> &f)
{
    v->name = dup(name);
    v->datatype = DB_FLOAT;
    v->nels = nels;
    v->nvals = nvals;
    // One pointer for each component; every component then has its own array of nels floats,
    // rather than one interleaved array.
    v->vals = static_cast<void **>(calloc(nvals, sizeof(void *)));
    for (int c = 0; c < nvals; c++) {
        float *a = floats(nels);
        for (int n = 0; n < nels; n++)
            a[n] = f(c, n);
        v->vals[c] = a;
    }
    return v;
}

}  // namespace

// Each value is worked out from its index and not by repeated adding, so rounding does not build
// up: axis(3, 1, 0.5) gives 1, 1.5, 2.
std::vector<float> axis(int n, float lo, float h)
{
    std::vector<float> a(n);
    for (int i = 0; i < n; i++)
        a[i] = lo + h * i;
    return a;
}

// The mesh is collinear: each axis keeps just its own dims[d] coordinates, while nnodes is their
// product. Axes of 3 and 2 values give dims 3, 2, 1, max_index 2, 1, 0 and 6 nodes from 5 stored
// coordinates. At most three axes fit.
DBquadmesh *rect_mesh(const std::vector<std::vector<float>> &ax)
{
    DBquadmesh *m = DBAllocQuadmesh();
    int nd = static_cast<int>(ax.size());
    m->name = dup("quadmesh");
    m->ndims = m->nspace = nd;
    m->coordtype = DB_COLLINEAR;
    m->datatype = DB_FLOAT;
    m->nnodes = 1;
    for (int d = 0; d < 3; d++) {
        m->dims[d] = d < nd ? static_cast<int>(ax[d].size()) : 1;
        m->max_index[d] = d < nd ? m->dims[d] - 1 : 0;
        m->size_index[d] = m->dims[d];
    }
    for (int d = 0; d < nd; d++) {
        m->coords[d] = floats(m->dims[d]);
        std::copy(ax[d].begin(), ax[d].end(), static_cast<float *>(m->coords[d]));
        m->nnodes *= m->dims[d];
    }
    label_axes(m->labels, m->units, nd);
    m->cycle = 12;
    m->time = 1.5f;
    m->dtime = 1.5;
    // Strides and extents come last, once the dimensions and coordinates they are derived from are
    // filled in.
    QM_SetStrides(m);
    QM_CalcExtents(m);
    return m;
}

// Unlike rect_mesh, every node stores its full position, so each coordinate array is nnodes long.
// The index i runs fastest: with dims 3, 2 the node (1, 1, 0) is number 1 + 3 * 1 = 4.
DBquadmesh *curv_mesh(int nd, const std::array<int, 3> &dims,
                      const std::function<Point(int, int, int)> &at)
{
    DBquadmesh *m = DBAllocQuadmesh();
    m->name = dup("curvmesh");
    m->ndims = m->nspace = nd;
    m->coordtype = DB_NONCOLLINEAR;
    m->datatype = DB_FLOAT;
    m->nnodes = 1;
    for (int d = 0; d < 3; d++) {
        m->dims[d] = d < nd ? dims[d] : 1;
        m->max_index[d] = m->dims[d] - 1;
        m->nnodes *= m->dims[d];
    }
    for (int d = 0; d < nd; d++)
        m->coords[d] = floats(m->nnodes);
    long n = 0;
    for (int k = 0; k < m->dims[2]; k++)
        for (int j = 0; j < m->dims[1]; j++)
            for (int i = 0; i < m->dims[0]; i++, n++) {
                Point p = at(i, j, k);
                for (int d = 0; d < nd; d++)
                    static_cast<float *>(m->coords[d])[n] = p[d];
            }
    label_axes(m->labels, m->units, nd);
    QM_SetStrides(m);
    QM_CalcExtents(m);
    return m;
}

// The dims count the values themselves, so zonal data takes those of zone_dims and nodal data
// those of node_dims. On a mesh of 3 by 2 nodes a zonal variable has dims 2, 1, 1 and so 2 values
// for each component.
DBquadvar *quad_var(const char *name, int nd, const std::array<int, 3> &dims, bool zonal,
                    int nvals, const Field &f)
{
    DBquadvar *v = DBAllocQuadvar();
    v->name = dup(name);
    v->units = dup("g");
    v->datatype = DB_FLOAT;
    v->ndims = nd;
    v->nvals = nvals;
    v->nels = 1;
    for (int d = 0; d < 3; d++) {
        v->dims[d] = d < nd ? dims[d] : 1;
        v->max_index[d] = d < nd ? v->dims[d] - 1 : 0;
        // Half a cell along the axes in use marks values at zone centres; 0 marks values at nodes.
        v->align[d] = zonal && d < nd ? 0.5f : 0.0f;
        v->nels *= v->dims[d];
    }
    QV_SetStrides(v);
    v->vals = static_cast<void **>(calloc(nvals, sizeof(void *)));
    for (int c = 0; c < nvals; c++) {
        float *a = floats(v->nels);
        long n = 0;
        // The same order as the nodes of curv_mesh, i fastest, so that values and nodes line up.
        for (int k = 0; k < v->dims[2]; k++)
            for (int j = 0; j < v->dims[1]; j++)
                for (int i = 0; i < v->dims[0]; i++)
                    a[n++] = f(c, i, j, k);
        v->vals[c] = a;
    }
    return v;
}

std::array<int, 3> node_dims(const DBquadmesh *m) { return {m->dims[0], m->dims[1], m->dims[2]}; }

// An axis the mesh lacks counts 1 and not 0, which keeps the product equal to the number of zones:
// 3 by 2 nodes give 2, 1, 1.
std::array<int, 3> zone_dims(const DBquadmesh *m)
{
    std::array<int, 3> z;
    for (int d = 0; d < 3; d++)
        z[d] = d < m->ndims ? m->dims[d] - 1 : 1;
    return z;
}

// Serves all three block types, since they share the field names. The mesh and variables are
// stored as the pointers given, not copied; only the array of pointers is new.
template <typename Block, typename Mesh, typename Var>
Block *block(Block *b, Mesh *mesh, const std::vector<Var *> &vars)
{
    b->mesh = mesh;
    b->nvars = static_cast<int>(vars.size());
    if (!vars.empty()) {
        b->vars = static_cast<Var **>(calloc(vars.size(), sizeof(Var *)));
        std::copy(vars.begin(), vars.end(), b->vars);
    }
    return b;
}

QMD *qmd(DBquadmesh *mesh, std::vector<DBquadvar *> vars) { return block(QMD_New(), mesh, vars); }
UMD *umd(DBucdmesh *mesh, std::vector<DBucdvar *> vars) { return block(UMD_New(), mesh, vars); }
PMD *pmd(DBpointmesh *mesh, std::vector<DBmeshvar *> vars) { return block(PMD_New(), mesh, vars); }

DBucdmesh *ucd_mesh(int nd, const std::vector<Point> &nodes, int shapetype, int size,
                    const std::vector<int> &nodelist)
{
    DBucdmesh *m = DBAllocUcdmesh();
    m->name = dup("ucdmesh");
    m->ndims = nd;
    m->datatype = DB_FLOAT;
    m->nnodes = static_cast<int>(nodes.size());
    for (int d = 0; d < nd; d++) {
        float *c = floats(m->nnodes);
        for (int n = 0; n < m->nnodes; n++)
            c[n] = nodes[n][d];
        m->coords[d] = c;
    }
    label_axes(m->labels, m->units, nd);
    m->zones = DBAllocZonelist();
    m->zones->ndims = nd;
    // No zones yet: max_index is kept at nzones - 1, and add_zone_group raises both.
    m->zones->max_index = -1;
    add_zone_group(m, shapetype, size, nodelist);
    UM_CalcExtents(m);
    return m;
}

// Appends one group of zones of the same shape to the mesh's list. The nodelist must hold whole
// zones, size nodes each, numbered from 0 in the mesh's nodes. Adding two triangles after one quad
// takes lnodelist from 4 to 10, nzones from 1 to 3 and max_index to 2.
void add_zone_group(DBucdmesh *m, int shapetype, int size, const std::vector<int> &nodelist)
{
    DBzonelist *z = m->zones;
    int count = static_cast<int>(nodelist.size()) / size;
    int g = z->nshapes++;
    z->shapecnt = static_cast<int *>(realloc(z->shapecnt, sizeof(int) * z->nshapes));
    z->shapesize = static_cast<int *>(realloc(z->shapesize, sizeof(int) * z->nshapes));
    z->shapetype = static_cast<int *>(realloc(z->shapetype, sizeof(int) * z->nshapes));
    z->shapecnt[g] = count;
    z->shapesize[g] = size;
    z->shapetype[g] = shapetype;
    z->nodelist = static_cast<int *>(realloc(z->nodelist, sizeof(int) * (z->lnodelist + nodelist.size())));
    // lnodelist is still the old length here, which is where the new nodes start; it may be raised
    // only after the copy.
    std::copy(nodelist.begin(), nodelist.end(), z->nodelist + z->lnodelist);
    z->lnodelist += static_cast<int>(nodelist.size());
    z->nzones += count;
    z->max_index = z->nzones - 1;
}

DBucdmesh *ucd_grid(int nx, int ny, bool triangles, const std::function<Point(int, int)> &at)
{
    std::vector<Point> nodes;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++)
            nodes.push_back(at(i, j));
    std::vector<int> list;
    for (int j = 0; j + 1 < ny; j++)
        for (int i = 0; i + 1 < nx; i++) {
            // The corners in order around the cell; triangles share the diagonal from a to c. With
            // nx = 3, cell (1, 0) has a, b, c, d = 1, 2, 5, 4 and splits into 1 2 5 and 1 5 4.
            int a = j * nx + i, b = a + 1, c = a + nx + 1, d = a + nx;
            if (triangles)
                list.insert(list.end(), {a, b, c, a, c, d});
            else
                list.insert(list.end(), {a, b, c, d});
        }
    return triangles ? ucd_mesh(2, nodes, DB_ZONETYPE_TRIANGLE, 3, list)
                     : ucd_mesh(2, nodes, DB_ZONETYPE_QUAD, 4, list);
}

DBucdvar *ucd_var(const char *name, int centering, int nels, int nvals,
                  const std::function<float(int, int)> &f)
{
    DBucdvar *v = flat_var(DBAllocUcdvar(), name, nels, nvals, f);
    v->centering = centering;
    v->ndims = 2;
    return v;
}

DBpointmesh *point_mesh(int nd, const std::vector<Point> &pts)
{
    DBpointmesh *m = DBAllocPointmesh();
    m->name = dup("pointmesh");
    m->ndims = nd;
    m->datatype = DB_FLOAT;
    m->nels = static_cast<int>(pts.size());
    for (int d = 0; d < nd; d++) {
        float *c = floats(m->nels);
        for (int n = 0; n < m->nels; n++)
            c[n] = pts[n][d];
        m->coords[d] = c;
    }
    label_axes(m->labels, m->units, nd);
    // PM_CalcExtents takes a block, not a mesh, so a temporary one without variables wraps m; it
    // holds only the pointer, and m outlives it.
    PMD tmp = {m, nullptr, 0};
    PM_CalcExtents(&tmp);
    return m;
}

DBmeshvar *point_var(const char *name, int nels, int nvals, const std::function<float(int, int)> &f)
{
    DBmeshvar *v = flat_var(DBAllocMeshvar(), name, nels, nvals, f);
    v->centering = DB_NODECENT;
    v->ndims = 1;
    return v;
}

// Two materials, numbered 1 and 2. A positive matlist entry is the zone's material; a mixed zone
// holds minus the 1-based position of its first mix entry, and next leads on, also 1-based, until
// 0. So -1 with entries {1, next 2} and {2, next 0} is a mix of both.
DBmaterial *material(int nd, const std::array<int, 3> &dims, const std::vector<int> &matlist,
                     const std::vector<Mix> &mix)
{
    DBmaterial *m = DBAllocMaterial();
    m->name = dup("mat");
    m->ndims = nd;
    for (int d = 0; d < 3; d++)
        m->dims[d] = d < nd ? dims[d] : 1;
    calc_strides(m->stride, m->dims, nd, 0);
    m->nmat = 2;
    m->matnos = ints({1, 2});
    m->matlist = ints(matlist);
    m->datatype = DB_FLOAT;
    m->mixlen = static_cast<int>(mix.size());
    if (!mix.empty()) {
        std::vector<int> mat, next, zone;
        m->mix_vf = floats(m->mixlen);
        for (size_t e = 0; e < mix.size(); e++) {
            mat.push_back(mix[e].mat);
            next.push_back(mix[e].next);
            zone.push_back(static_cast<int>(e));
            static_cast<float *>(m->mix_vf)[e] = mix[e].vf;
        }
        m->mix_mat = ints(mat);
        m->mix_next = ints(next);
        m->mix_zone = ints(zone);
    }
    return m;
}

DBmatspecies *species(int nd, const std::array<int, 3> &dims)
{
    DBmatspecies *s = DBAllocMatspecies();
    s->name = dup("spec");
    // Matches the name that material() gives, which ties the two together.
    s->matname = dup("mat");
    s->ndims = nd;
    long n = 1;
    for (int d = 0; d < 3; d++) {
        s->dims[d] = d < nd ? dims[d] : 1;
        n *= s->dims[d];
    }
    calc_strides(s->stride, s->dims, nd, 0);
    s->speclist = ints(std::vector<int>(n, 1));
    return s;
}

MWD *mwd(std::vector<QMD *> q, std::vector<UMD *> u, std::vector<PMD *> p)
{
    MWD *m = MWD_New();
    m->nqmesh = static_cast<int>(q.size());
    m->numesh = static_cast<int>(u.size());
    m->npmesh = static_cast<int>(p.size());
    if (!q.empty()) {
        m->qmd = static_cast<QMD **>(calloc(q.size(), sizeof(QMD *)));
        std::copy(q.begin(), q.end(), m->qmd);
    }
    if (!u.empty()) {
        m->umd = static_cast<UMD **>(calloc(u.size(), sizeof(UMD *)));
        std::copy(u.begin(), u.end(), m->umd);
    }
    if (!p.empty()) {
        m->pmd = static_cast<PMD **>(calloc(p.size(), sizeof(PMD *)));
        std::copy(p.begin(), p.end(), m->pmd);
    }
    m->name = dup("data");
    // Needs the counts and block arrays set above.
    MWD_CalcExtents(m);
    return m;
}

// The cast holds for variables built here, whose components are float arrays; c must be below
// nvals.
const float *vals(const DBquadvar *v, int c) { return static_cast<const float *>(v->vals[c]); }
const float *vals(const DBucdvar *v, int c) { return static_cast<const float *>(v->vals[c]); }
const float *vals(const DBmeshvar *v, int c) { return static_cast<const float *>(v->vals[c]); }

std::string out_of(const std::function<void()> &f)
{
    // Text still buffered from before would otherwise land in the capture; the flush after f()
    // pushes its own output in before the capture is read.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string err_of(const std::function<void()> &f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// A file that cannot be opened gives an empty string rather than an error, so a wrong name shows
// up only in the caller's comparison.
std::string golden(const char *name)
{
    std::ifstream in(std::string(KVX_SOURCE_DIR) + "/tests/data/golden/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace fx

#include "stream_blocks.h"

#include <algorithm>

std::vector<float> axis(double lo, double hi, int n)
{
    std::vector<float> a(n);
    for (int k = 0; k < n; k++) a[k] = float(lo + (hi - lo) * k / (n - 1));
    return a;
}

namespace {

void extents(const std::vector<float> *coord, int nd, float *lo, float *hi)
{
    for (int a = 0; a < 3; a++) {
        lo[a] = hi[a] = 0;
        if (a < nd && !coord[a].empty()) {
            lo[a] = *std::min_element(coord[a].begin(), coord[a].end());
            hi[a] = *std::max_element(coord[a].begin(), coord[a].end());
        }
    }
}

void finish_quad(QuadBlock *q, int nd, const int *dims, int coordtype, int ncomp)
{
    DBquadmesh &m = q->mesh;
    m.ndims = nd;
    m.coordtype = coordtype;
    m.datatype = DB_FLOAT;
    long n = 1, st = 1;
    for (int a = 0; a < 3; a++) {
        m.dims[a] = a < nd ? dims[a] : 1;
        m.stride[a] = int(st);
        st *= m.dims[a];
        m.min_index[a] = 0;
        m.max_index[a] = m.dims[a] - 1;
        m.coords[a] = a < nd ? q->coord[a].data() : nullptr;
        if (a < nd) n *= dims[a];
    }
    m.nnodes = int(n);
    extents(q->coord, nd, m.min_extents, m.max_extents);
    for (int c = 0; c < ncomp; c++) q->valp[c] = q->vals[c].data();
    q->var.vals = q->valp;
    q->var.nvals = ncomp;
    q->var.nels = int(n);
    q->var.datatype = DB_FLOAT;
    q->var.ndims = nd;
    q->qmd.mesh = &q->mesh;
    q->qmd.vars = &q->varp;
    q->qmd.nvars = 1;
}

void put_values(std::vector<float> *vals, int ncomp, const VecField &f, double x, double y,
                double z)
{
    double v[4] = {0, 0, 0, 0};
    f(x, y, z, v);
    for (int c = 0; c < ncomp; c++) vals[c].push_back(float(v[c]));
}

}  // namespace

std::unique_ptr<QuadBlock> rect_block(const std::vector<std::vector<float>> &axes,
                                      const VecField &f, int ncomp)
{
    auto q = std::make_unique<QuadBlock>();
    int nd = int(axes.size()), dims[3] = {1, 1, 1};
    for (int a = 0; a < nd; a++) {
        q->coord[a] = axes[a];
        dims[a] = int(axes[a].size());
    }
    for (int k = 0; k < dims[2]; k++)
        for (int j = 0; j < dims[1]; j++)
            for (int i = 0; i < dims[0]; i++)
                put_values(q->vals, ncomp, f, axes[0][i], axes[1][j], nd == 3 ? axes[2][k] : 0);
    finish_quad(q.get(), nd, dims, DB_COLLINEAR, ncomp);
    return q;
}

std::unique_ptr<QuadBlock> curv_block(const std::vector<float> &a, const std::vector<float> &b,
                                      const std::function<void(double, double, double *)> &map,
                                      const VecField &f, int ncomp)
{
    auto q = std::make_unique<QuadBlock>();
    int dims[3] = {int(a.size()), int(b.size()), 1};
    for (int j = 0; j < dims[1]; j++)
        for (int i = 0; i < dims[0]; i++) {
            double p[2];
            map(a[i], b[j], p);
            q->coord[0].push_back(float(p[0]));
            q->coord[1].push_back(float(p[1]));
            put_values(q->vals, ncomp, f, float(p[0]), float(p[1]), 0);
        }
    finish_quad(q.get(), 2, dims, DB_NONCOLLINEAR, ncomp);
    return q;
}

void ucd_finish(UcdBlock *u, int ndims, int ncomp)
{
    DBzonelist &zl = u->zl;
    zl.ndims = ndims;
    zl.nshapes = int(u->shapecnt.size());
    zl.shapecnt = u->shapecnt.data();
    zl.shapesize = u->shapesize.data();
    zl.shapetype = u->shapetype.data();
    zl.nodelist = u->nodelist.data();
    zl.lnodelist = int(u->nodelist.size());
    zl.nzones = 0;
    for (int c : u->shapecnt) zl.nzones += c;
    zl.max_index = zl.nzones - 1;
    DBucdmesh &m = u->mesh;
    m.ndims = ndims;
    m.datatype = DB_FLOAT;
    m.nnodes = int(u->coord[0].size());
    for (int a = 0; a < 3; a++) m.coords[a] = a < ndims ? u->coord[a].data() : nullptr;
    extents(u->coord, ndims, m.min_extents, m.max_extents);
    m.zones = &zl;
    for (int c = 0; c < ncomp; c++) u->valp[c] = u->vals[c].data();
    u->var.vals = u->valp;
    u->var.nvals = ncomp;
    u->var.nels = m.nnodes;
    u->var.datatype = DB_FLOAT;
    u->var.ndims = ndims;
    u->var.centering = DB_NODECENT;
    u->umd.mesh = &m;
    u->umd.vars = &u->varp;
    u->umd.nvars = 1;
}

std::unique_ptr<UcdBlock> ucd2_block(const std::vector<float> &a, const std::vector<float> &b,
                                     const VecField &f, int ncomp, bool triangles)
{
    auto u = std::make_unique<UcdBlock>();
    const int ni = int(a.size()), nj = int(b.size());
    for (int j = 0; j < nj; j++)
        for (int i = 0; i < ni; i++) {
            u->coord[0].push_back(a[i]);
            u->coord[1].push_back(b[j]);
            put_values(u->vals, ncomp, f, a[i], b[j], 0);
        }
    auto n = [&](int i, int j) { return i + j * ni; };
    for (int i = 0; i + 1 < ni; i++)
        for (int j = 0; j + 1 < nj; j++) {
            int q[4] = {n(i, j), n(i, j + 1), n(i + 1, j + 1), n(i + 1, j)};
            if (triangles)
                u->nodelist.insert(u->nodelist.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            else
                u->nodelist.insert(u->nodelist.end(), q, q + 4);
        }
    int zones = (ni - 1) * (nj - 1);
    u->shapecnt = {triangles ? 2 * zones : zones};
    u->shapesize = {triangles ? 3 : 4};
    u->shapetype = {triangles ? int(DB_ZONETYPE_TRIANGLE) : int(DB_ZONETYPE_QUAD)};
    ucd_finish(u.get(), 2, ncomp);
    return u;
}

std::unique_ptr<UcdBlock> ucd3_block(const std::vector<float> &a, const std::vector<float> &b,
                                     const std::vector<float> &c, const VecField &f, int ncomp)
{
    auto u = std::make_unique<UcdBlock>();
    const int ni = int(a.size()), nj = int(b.size()), nk = int(c.size());
    for (int k = 0; k < nk; k++)
        for (int j = 0; j < nj; j++)
            for (int i = 0; i < ni; i++) {
                u->coord[0].push_back(a[i]);
                u->coord[1].push_back(b[j]);
                u->coord[2].push_back(c[k]);
                put_values(u->vals, ncomp, f, a[i], b[j], c[k]);
            }
    auto n = [&](int i, int j, int k) { return i + ni * (j + nj * k); };
    for (int k = 0; k + 1 < nk; k++)
        for (int j = 0; j + 1 < nj; j++)
            for (int i = 0; i + 1 < ni; i++)
                u->nodelist.insert(u->nodelist.end(),
                                   {n(i, j, k), n(i + 1, j, k), n(i + 1, j + 1, k), n(i, j + 1, k),
                                    n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1),
                                    n(i, j + 1, k + 1)});
    u->shapecnt = {(ni - 1) * (nj - 1) * (nk - 1)};
    u->shapesize = {8};
    u->shapetype = {int(DB_ZONETYPE_HEX)};
    ucd_finish(u.get(), 3, ncomp);
    return u;
}

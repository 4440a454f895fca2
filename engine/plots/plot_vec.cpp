// The vector plot: an arrow for a sample of a block's nodes or zones, along
// a 2- or 3-component variable and as long as its magnitude allows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/surf_draw.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_ucd.h"

namespace {

// Draws arrow glyphs for a vector variable in two stages: sampled positions and components of a
// block are gathered into a VecPoints, and its arrays then go to draw_arrows2 or draw_arrows3. The
// plot entry points check the component count, then have vec_setup settle the magnitude limits,
// the sampling density and the length factor. One VecPoints serves block after block: each
// gatherer empties it first and returns its point count, so a block that yields nothing is
// skipped. Quad blocks are thinned along each axis by the per-axis count, ucd and point blocks
// over the whole block by numvec, and vec_step turns either into a stride.
const float *coord(void *const *coords, int axis) { return static_cast<const float *>(coords[axis]); }

// The count is tested before the index, so asking for the third component of a 2-component
// variable gives null instead of reading past the array. Callers test only the components they
// need.
const float *component(void **vals, int nvals, int c)
{
    return vals && c < nvals ? static_cast<const float *>(vals[c]) : nullptr;
}

// The first block of a kind speaks for the data, with quad before ucd before point blocks. The 0
// for data without a variable matches neither 2 nor 3, so such a plot ends with the component
// message.
int components(const MWD *d)
{
    if (d->nqmesh > 0 && d->qmd[0]->nvars > 0)
        return d->qmd[0]->vars[0]->nvals;
    if (d->numesh > 0 && d->umd[0]->nvars > 0)
        return d->umd[0]->vars[0]->nvals;
    if (d->npmesh > 0 && d->pmd[0]->nvars > 0)
        return d->pmd[0]->vars[0]->nvals;
    return 0;
}

struct VecSetup {
    int per_axis;     // arrows wanted along each axis of a quad block
    float factor;     // length factor handed to the glyphs
    bool draw;        // false when the upper magnitude limit is 0
};

// The magnitude limits (written back into the options), the arrows per
// axis and the length factor.
VecSetup vec_setup(PlotData *pd, int dims)
{
    VecOptions &o = *static_cast<VecOptions *>(pd->atts);
    MWD *d = pd->data;
    float lo = 0, hi = 0;
    if (d->range_set == 1)
        lo = d->data_min, hi = d->data_max;
    else
        MWD_VarMagRange(d, 0, &lo, &hi);
    // A limit set in the options wins over the data's own, each end independently.
    if (o.min != OPTION_UNSET)
        lo = o.min;
    if (o.max != OPTION_UNSET)
        hi = o.max;
    o.min = lo, o.max = hi;
    // An upper limit of 0 clears the draw flag, which also guards the division by hi below.
    VecSetup s{1, 0.0f, hi != 0};
    double wanted = std::fabs(static_cast<double>(o.numvec));
    // numvec is a total, so its square or cube root gives the arrows per axis, truncated: 400
    // gives 20 in 2-D, and 500 gives 7 in 3-D. The absolute value keeps the root defined for a
    // negative count.
    int n = static_cast<int>(dims == 2 ? std::sqrt(wanted) : std::pow(wanted, 0.33333));
    // At least 1, because the length factor divides by it.
    s.per_axis = n < 1 ? 1 : n;
    double diag = 0;
    for (int a = 0; a < dims; ++a) {
        double e = d->max_extents[a] - d->min_extents[a];
        diag += e * e;
    }
    // The factor shrinks as arrows get denser or the top magnitude grows. With extents 3 by 4 the
    // diagonal is 5; an option factor of 1, 10 arrows per axis and an upper limit of 2 then give 1
    // * 2 / 10 * 5 / 2 = 0.5.
    if (s.draw)
        s.factor = static_cast<float>(o.factor * 2.0 / s.per_axis * std::sqrt(diag) / hi);
    return s;
}

bool check_components(const MWD *d, int want, const char *message)
{
    if (components(d) == want)
        return true;
    ErrorMsg(message);
    return false;
}

// Arrow position of quad index (i, j, k): the node, or for a zone-centred
// variable the centre of the cell whose low corner is that node.  False
// when the position lies outside the mesh's arrays.
bool quad_position(const DBquadmesh *m, int dims, bool zonal, const int *idx, float *p)
{
    // A cell also needs the node one further along each axis, so the bound is one tighter: 5 nodes
    // allow node indices 0 to 4 but cell indices 0 to 3.
    int corner = zonal ? 1 : 0;
    for (int a = 0; a < dims; ++a)
        if (idx[a] < 0 || idx[a] + corner >= m->dims[a])
            return false;
    // Collinear meshes hold one coordinate array per axis, so each axis is averaged on its own
    // from two entries.
    if (m->coordtype == DB_COLLINEAR) {
        for (int a = 0; a < dims; ++a) {
            const float *c = coord(m->coords, a);
            p[a] = zonal ? 0.5f * (c[idx[a]] + c[idx[a] + 1]) : c[idx[a]];
        }
        return true;
    }
    // Other meshes hold a coordinate per node, with i varying fastest, so the mesh's own node
    // counts serve as strides here, not those of the variable.
    long nx = m->dims[0], ny = dims > 2 ? m->dims[1] : (m->ndims > 1 ? m->dims[1] : 1);
    int corners = zonal ? (dims == 3 ? 8 : 4) : 1;
    for (int a = 0; a < dims; ++a) {
        const float *c = coord(m->coords, a);
        double sum = 0;
        for (int q = 0; q < corners; ++q) {
            // The bits of q pick the corner: bit 0 moves i, bit 1 moves j and bit 2 moves k, so q
            // = 5 is (i+1, j, k+1). A nodal position has the single corner q = 0, the node itself.
            long i = idx[0] + (q & 1), j = idx[1] + ((q >> 1) & 1), k = dims == 3 ? idx[2] + ((q >> 2) & 1) : 0;
            sum += c[i + nx * j + nx * ny * k];
        }
        p[a] = static_cast<float>(sum / corners);
    }
    return true;
}

int quad_points(const QMD *q, int dims, int wanted, VecPoints *out)
{
    *out = VecPoints();
    if (q->nvars < 1)
        return 0;
    const DBquadmesh *m = q->mesh;
    const DBquadvar *v = q->vars[0];
    const float *c[3] = {component(v->vals, v->nvals, 0), component(v->vals, v->nvals, 1),
                         component(v->vals, v->nvals, 2)};
    for (int a = 0; a < dims; ++a)
        if (!c[a])
            return 0;
    if (m->ndims < dims)
        return 0;
    int step[3] = {1, 1, 1}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int a = 0; a < dims; ++a) {
        // The stride comes from the highest index, not from the span lo..hi. A maximum of 99 with
        // 20 wanted gives 5, so a range starting at 0 visits 0, 5, ... 95.
        step[a] = vec_step(v->max_index[a], wanted);
        lo[a] = v->min_index[a], hi[a] = v->max_index[a];
    }
    bool zonal = v->align[0] != 0;
    int idx[3] = {0, 0, 0};
    // In 2-D the third axis keeps lo = hi = 0, so this loop runs once.
    for (idx[2] = lo[2]; idx[2] <= hi[2]; idx[2] += step[2])
        for (idx[1] = lo[1]; idx[1] <= hi[1]; idx[1] += step[1])
            for (idx[0] = lo[0]; idx[0] <= hi[0]; idx[0] += step[0]) {
                long at = 0;
                for (int a = 0; a < dims; ++a)
                    at += static_cast<long>(idx[a]) * v->stride[a];
                float p[3] = {0, 0, 0};
                // The offset test guards the value arrays and quad_position the coordinate arrays.
                // A failing index is skipped and the sweep goes on.
                if (at < 0 || at >= v->nels || !quad_position(m, dims, zonal, idx, p))
                    continue;
                out->x.push_back(p[0]), out->y.push_back(p[1]);
                out->u.push_back(c[0][at]), out->v.push_back(c[1][at]);
                if (dims == 3)
                    out->z.push_back(p[2]), out->w.push_back(c[2][at]);
            }
    return out->count();
}

int ucd_points(const UMD *u, int dims, int wanted, VecPoints *out)
{
    *out = VecPoints();
    if (u->nvars < 1)
        return 0;
    const DBucdmesh *m = u->mesh;
    const DBucdvar *var = u->vars[0];
    const float *c[3] = {component(var->vals, var->nvals, 0), component(var->vals, var->nvals, 1),
                         component(var->vals, var->nvals, 2)};
    const float *xyz[3] = {coord(m->coords, 0), coord(m->coords, 1),
                           dims == 3 ? coord(m->coords, 2) : nullptr};
    for (int a = 0; a < dims; ++a)
        if (!c[a] || !xyz[a])
            return 0;
    // z and w are filled only in 3-D, so in 2-D they stay empty.
    auto add = [&](const float *p, int at) {
        out->x.push_back(p[0]), out->y.push_back(p[1]);
        out->u.push_back(c[0][at]), out->v.push_back(c[1][at]);
        if (dims == 3)
            out->z.push_back(p[2]), out->w.push_back(c[2][at]);
    };
    const DBzonelist *zl = m->zones;
    if (var->centering == MWD_NODECENT) {
        // Every step-th of the nodes that real zones use (of every node
        // when the block has no ghost zones).
        const std::vector<char> real = UM_RealNodes(m);
        // The smaller count keeps n inside both the values and the coordinates.
        const int n_nodes = var->nels < m->nnodes ? var->nels : m->nnodes;
        // Counted beforehand so that the stride reflects the usable nodes rather than the whole
        // array.
        long count = 0;
        for (int n = 0; n < n_nodes; n++)
            count += real.empty() || real[static_cast<size_t>(n)];
        const int step = vec_step(static_cast<double>(count), wanted);
        for (long n = 0, k = 0; n < n_nodes; n++) {
            if (!real.empty() && !real[static_cast<size_t>(n)])
                continue;
            // k advances only on nodes that passed the test above, so the stride runs over real
            // nodes and ghost nodes leave no gaps in the sampling.
            if (k++ % step != 0)
                continue;
            float p[3] = {xyz[0][n], xyz[1][n], dims == 3 ? xyz[2][n] : 0.0f};
            add(p, static_cast<int>(n));
        }
        return out->count();
    }
    if (!zl)
        return 0;
    // Every step-th real zone, at the mean of its (a polyhedron's distinct)
    // nodes.
    const long first = zl->min_index > 0 ? zl->min_index : 0;
    // Also cut to the values present. If that leaves no zones, the stride becomes 1 and the range
    // test below rejects every zone.
    const long last = std::min<long>(zl->max_index, static_cast<long>(var->nels) - 1);
    const int step = vec_step(static_cast<double>(last - first + 1), wanted);
    for_each_zone(ZoneWalk(zl), [&](long zone, const int *nodes, int size) {
        // Counting from first gives the first real zone an arrow, and the size test prevents a
        // division by zero.
        if (zone < first || zone > last || (zone - first) % step != 0 || size < 1)
            return;
        double sum[3] = {0, 0, 0};
        for (int k = 0; k < size; ++k) {
            // One node index out of range drops the whole zone; the return leaves only this
            // callback, not the walk.
            if (nodes[k] < 0 || nodes[k] >= m->nnodes)
                return;
            for (int a = 0; a < dims; ++a)
                sum[a] += xyz[a][nodes[k]];
        }
        float p[3];
        // Runs over three axes even in 2-D, where sum[2] is still 0.
        for (int a = 0; a < 3; ++a)
            p[a] = static_cast<float>(sum[a] / size);
        add(p, static_cast<int>(zone));
    });
    return out->count();
}

}  // namespace

// Rounds count / wanted to the nearest stride, so the number drawn is only close to the wanted
// one: 1000 items with 300 wanted give stride 3 and 334 arrows, while 10 items give stride 1 and
// all 10.
int vec_step(double count, double wanted)
{
    // Written as a negation so that a NaN also takes this branch; zero and negative requests keep
    // every item.
    if (!(wanted > 0))
        return 1;
    double s = std::floor(count / wanted + 0.5);
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    return s < 1 ? 1 : s > 2147483647.0 ? 2147483647 : static_cast<int>(s);
}

int vec_points_quad2(const QMD *q, int wanted, VecPoints *out) { return quad_points(q, 2, wanted, out); }
int vec_points_quad3(const QMD *q, int wanted, VecPoints *out) { return quad_points(q, 3, wanted, out); }
int vec_points_ucd2(const UMD *u, int wanted, VecPoints *out) { return ucd_points(u, 2, wanted, out); }
int vec_points_ucd3(const UMD *u, int wanted, VecPoints *out) { return ucd_points(u, 3, wanted, out); }

int vec_points_point2(const PMD *p, int wanted, VecPoints *out)
{
    *out = VecPoints();
    if (p->nvars < 1)
        return 0;
    const DBpointmesh *m = p->mesh;
    const DBmeshvar *var = p->vars[0];
    const float *u = component(var->vals, var->nvals, 0), *v = component(var->vals, var->nvals, 1);
    const float *x = coord(m->coords, 0), *y = coord(m->coords, 1);
    if (!u || !v || !x || !y)
        return 0;
    // The real points alone.
    const PointRange r = PM_RealPoints(m);
    // The end is cut to the values present; an empty range leaves the loop without a pass.
    const int end = std::min(r.first + r.count, var->nels);
    const int step = vec_step(end - r.first, wanted);
    for (int n = r.first; n < end; n += step) {
        out->x.push_back(x[n]), out->y.push_back(y[n]);
        out->u.push_back(u[n]), out->v.push_back(v[n]);
    }
    return out->count();
}

int PlotVector2(PlotData *pd)
{
    const MWD *d = pd->data;
    if (!check_components(d, 2, "(PlotVector2) -- Vector does not have 2 components."))
        return -1;
    VecSetup s = vec_setup(pd, 2);
    const VecOptions &o = *static_cast<VecOptions *>(pd->atts);
    // A zero upper limit counts as success: nothing is drawn and no drawing attribute is changed.
    if (!s.draw)
        return 0;
    PSetLineColorIndex(o.color);
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    VecPoints pts;
    auto draw = [&] {
        draw_arrows2(pts.x.data(), pts.y.data(), pts.u.data(), pts.v.data(), pts.count(), 30,
                     o.headsize, 0, s.factor);
    };
    for (int b = 0; b < d->nqmesh; ++b)
        if (vec_points_quad2(d->qmd[b], s.per_axis, &pts) > 0)
            draw();
    for (int b = 0; b < d->numesh; ++b)
        if (vec_points_ucd2(d->umd[b], o.numvec, &pts) > 0)
            draw();
    for (int b = 0; b < d->npmesh; ++b)
        if (vec_points_point2(d->pmd[b], o.numvec, &pts) > 0)
            draw();
    return 0;
}

int PlotVector3(PlotData *pd)
{
    const MWD *d = pd->data;
    if (!check_components(d, 3, "(PlotVector3) -- Vector does not have 3 components."))
        return -1;
    VecSetup s = vec_setup(pd, 3);
    const VecOptions &o = *static_cast<VecOptions *>(pd->atts);
    if (!s.draw)
        return 0;
    PSetLineStyle(o.style);
    PSetLineWidth(o.thick);
    PSetInteriorStyle(1);
    PSetInteriorShadingMethod(2);
    // Colour comes from a material here, not a line colour: indices above 1 map to index - 2, so 5
    // selects material 3, and the rest use material 8.
    SetMaterialAttrs(GetActiveDisplay(), o.color > 1 ? o.color - 2 : 8, nullptr, 0, -1);
    VecPoints pts;
    auto draw = [&] {
        draw_arrows3(pts.x.data(), pts.y.data(), pts.z.data(), pts.u.data(), pts.v.data(),
                     pts.w.data(), pts.count(), 20, o.headsize, 0, s.factor);
    };
    for (int b = 0; b < d->nqmesh; ++b)
        if (vec_points_quad3(d->qmd[b], s.per_axis, &pts) > 0)
            draw();
    for (int b = 0; b < d->numesh; ++b)
        if (vec_points_ucd3(d->umd[b], o.numvec, &pts) > 0)
            draw();
    return 0;
}

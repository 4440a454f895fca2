// Rectangle line-outs: for every x column of cells inside a rectangle of a
// 2-D window, the sum of the variable's values over the rows inside it (or
// one of the flux quantities of a single material), as a curve of the rect
// options' output window; the rectangle's outline is drawn into the input
// window's curve plot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/curves/curve_plot.h"
#include "engine/curves/curves.h"
#include "engine/curves/lineout.h"
#include "engine/curves/mixed_zones.h"
#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_locate.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// Cell indices along one axis of count nodes holding lo and hi.
void cell_range(const float *c, int count, double lo, double hi, int *first, int *last) {
    *first = 0;
    *last = count - 2;
    for (int i = 0; i + 1 < count; ++i)
        if (c[i] <= lo && lo < c[i + 1]) {
            *first = i;
            break;
        }
    for (int i = 0; i + 1 < count; ++i)
        if (c[i] < hi && hi <= c[i + 1]) {
            *last = i;
            break;
        }
}

// The cells of a rectangle in the rising view of the mesh, clamped into
// the variable's index limits: columns i0..i1, rows j0..j1.  False after
// the message when the rectangle misses the mesh.
bool rect_cells(const RisingAxis &ax, const RisingAxis &ay, const DBquadvar *var, double xmin, double xmax,
                double ymin, double ymax, int *i0, int *i1, int *j0, int *j1) {
    const float *X = ax.c, *Y = ay.c;
    const int nx = ax.n, ny = ay.n;
    if (nx < 2 || ny < 2 || xmax < X[0] || xmin > X[nx - 1] || ymax < Y[0] || ymin > Y[ny - 1]) {
        ErrorMsg("(RectLine) -- The limits were outside of the mesh.");
        return false;
    }
    cell_range(X, nx, xmin, xmax, i0, i1);
    cell_range(Y, ny, ymin, ymax, j0, j1);
    const bool zonal = var->align[0] != 0.0f;
    int lo, hi;
    ax.range(var->min_index[0], var->max_index[0], zonal, &lo, &hi);
    *i0 = std::max(*i0, lo), *i1 = std::min(*i1, hi);
    ay.range(var->min_index[1], var->max_index[1], zonal, &lo, &hi);
    *j0 = std::max(*j0, lo), *j1 = std::min(*j1, hi);
    return true;
}

// The rising view of a rectilinear mesh's first two axes.
struct RisingMesh {
    RisingAxis x, y;
    explicit RisingMesh(const DBquadmesh *m)
        : x(static_cast<const float *>(m->coords[0]), m->dims[0], QM_AxisFalls(m, 0)),
          y(static_cast<const float *>(m->coords[1]), m->dims[1], QM_AxisFalls(m, 1)) {}
};

// The columns and rows of cells are those of a rectilinear mesh, whose
// coordinates are one array per axis.  A curvilinear mesh holds one value
// per node: read as axes, its values would stand for other cells.  False
// after the message (refusal) otherwise.
bool rectilinear(const DBquadmesh *m, const char *refusal) {
    if (m && m->coordtype == DB_COLLINEAR) return true;
    ErrorMsg(refusal);
    return false;
}

struct MwdHolder {
    MWD *mwd = nullptr;
    ~MwdHolder() { MWD_Free(mwd); }
};

int rect_line_sum(DBfile *db, const char *name, double xmin, double xmax, double ymin, double ymax,
                  std::vector<double> *x, std::vector<double> *y) {
    MwdHolder h;
    const char *names[1] = {name};
    int status = MWD_Get(db, names, 1, &h.mwd);
    if (status == -1) return -1;
    if (status == -2) {
        ErrorMsg("(RectLine) No blocks selected in mesh.\n");
        return -1;
    }
    const MWD *d = h.mwd;
    if (!d) return -1;
    if (d->nspace != 2) {
        ErrorMsg("(RectLine) -- Variable must be 2d.");
        return -1;
    }
    if (d->nqmesh <= 0 || d->numesh > 0 || d->npmesh > 0 || d->qmd[0]->nvars != 1 || !d->qmd[0]->vars[0] ||
        d->qmd[0]->vars[0]->nvals != 1) {
        ErrorMsg("(RectLine) -- Variable must be a quad mesh.");
        return -1;
    }
    const DBquadmesh *m = d->qmd[0]->mesh;
    const DBquadvar *var = d->qmd[0]->vars[0];
    if (!rectilinear(m, "(RectLine) -- Variable must be on a rectilinear mesh, not a curvilinear one.")) return -1;
    // The rectangle is the world's; a far slice's coordinates are those from
    // its origin, and the curve's x values the world's again.
    const double ox = d->origin2d_set ? d->origin2d[0] : 0, oy = d->origin2d_set ? d->origin2d[1] : 0;
    xmin -= ox, xmax -= ox, ymin -= oy, ymax -= oy;
    const RisingMesh view(m);
    const float *X = view.x.c;
    const float *vals = static_cast<const float *>(var->vals[0]);
    const int nx = m->dims[0], ny = m->dims[1];
    const bool nodal = var->align[0] == 0.0f;
    int i0, i1, j0, j1;
    if (!rect_cells(view.x, view.y, var, xmin, xmax, ymin, ymax, &i0, &i1, &j0, &j1)) return -1;
    if (nodal) ++i1, ++j1;
    i1 = std::min(i1, var->dims[0] - 1), j1 = std::min(j1, var->dims[1] - 1);
    if (!(i0 < nx && i1 >= 0 && j0 < ny && j1 >= 0) || i0 > i1 || j0 > j1) {
        ErrorMsg("(RectLine) -- The limits were outside of the mesh.");
        return -1;
    }
    for (int i = i0; i <= i1; ++i) {
        x->push_back((nodal ? X[i] : (static_cast<double>(X[i]) + X[i + 1]) / 2) + ox);
        double sum = 0;
        for (int j = j0; j <= j1; ++j)
            sum += vals[static_cast<long>(view.y.at(j, !nodal)) * var->dims[0] + view.x.at(i, !nodal)];
        y->push_back(sum);
    }
    return 0;
}

// The hydrodynamic quantities integrated over one material in cylindrical
// geometry (x axial, y the radius).
const char *const FLUX_QUANTITIES[] = {"mass", "masstuft", "summass", "mom",    "summom", "uvel",
                                       "avgu", "ke",       "sumke",   "sumtke", "radius"};
enum Flux { MASS, MASSTUFT, SUMMASS, MOM, SUMMOM, UVEL, AVGU, KE, SUMKE, SUMTKE, RADIUS };

int flux_quantity(const char *name) {
    for (int q = 0; q < 11; ++q)
        if (std::strcmp(name, FLUX_QUANTITIES[q]) == 0) return q;
    return -1;
}

// The Brek objects of a flux line-out, freed together.
struct FluxObjects {
    DBquadmesh *mesh = nullptr;
    DBquadvar *d = nullptr, *u = nullptr, *v = nullptr;
    DBmaterial *mat = nullptr;
    ~FluxObjects() {
        DBFreeQuadmesh(mesh);
        DBFreeQuadvar(d);
        DBFreeQuadvar(u);
        DBFreeQuadvar(v);
        DBFreeMaterial(mat);
    }
};

bool align_is(const DBquadvar *q, float a, float b) { return q->align[0] == a && q->align[1] == b; }

int rect_line_flux(int window, DBfile *db, int q, double xmin, double xmax, double ymin, double ymax,
                   std::vector<double> *xs, std::vector<double> *ys) {
    DBSelection *sel = SnapshotDBSelection(window, nullptr);
    int material = sel && !sel->allmats && sel->mats.size() == 1 ? sel->mats[0] : -1;
    FreeDBSelection(sel);
    if (material < 0) {
        ErrorMsg("(RectLine) -- A single material must be selected.");
        return -1;
    }
    FluxObjects o;
    // The library answers a request refused for memory with a failure, or
    // with an object missing what it could not get: memory that ran out,
    // never an unreadable object.
    const NoMemoryWatch watch;
    if (!(o.mesh = DBGetQuadmesh(db, "hydro_mesh"))) {
        watch.check();
        ErrorMsg("(RectLine) -- Error reading hydro_mesh.");
        return -1;
    }
    if (!(o.d = DBGetQuadvar(db, "d"))) {
        watch.check();
        ErrorMsg("(RectLine) -- Error reading d.");
        return -1;
    }
    if (!(o.u = DBGetQuadvar(db, "u"))) {
        watch.check();
        ErrorMsg("(RectLine) -- Error reading u.");
        return -1;
    }
    if (!(o.v = DBGetQuadvar(db, "v"))) {
        watch.check();
        ErrorMsg("(RectLine) -- Error reading v.");
        return -1;
    }
    if (!(o.mat = DBGetMaterial(db, "material"))) {
        watch.check();
        ErrorMsg("(RectLine) -- Error reading material.");
        return -1;
    }
    watch.check();
    long listed = o.mat->matlist && o.mat->ndims > 0 ? 1 : 0, zones = 1;
    for (int a = 0; a < o.mat->ndims && a < 3; ++a) listed *= std::max(o.mat->dims[a], 0);
    for (int a = 0; a < o.mesh->ndims && a < 3; ++a) zones *= std::max(o.mesh->dims[a] - 1, 0);
    if (listed < zones) {
        ErrorMsgf("(RectLine) -- Length of material data (%ld) is inconsistent with number of zones (%ld).", listed,
                  zones);
        return -1;
    }
    const bool face = align_is(o.u, 0, 0.5f) && align_is(o.v, 0.5f, 0);
    const bool node = align_is(o.u, 0, 0) && align_is(o.v, 0, 0);
    if (!face && !node) {
        ErrorMsg("(RectLine) -- The velocities must be either face or node centered.");
        return -1;
    }
    const DBquadmesh *m = o.mesh;
    if (!rectilinear(m, "(RectLine) -- hydro_mesh must be a rectilinear mesh, not a curvilinear one.")) return -1;
    const RisingMesh view(m);
    const RisingAxis &ax = view.x, &ay = view.y;
    const float *X = ax.c, *Y = ay.c;
    const int nx = m->dims[0], ny = m->dims[1];
    const DBquadvar *d = o.d;
    int i0, i1, j0, j1;
    if (!rect_cells(ax, ay, d, xmin, xmax, ymin, ymax, &i0, &i1, &j0, &j1)) return -1;
    if (q == RADIUS) --j1;
    const int I = o.u->dims[0];
    // Every value the sums read must be there: the last node and the last
    // zone of the view's columns and rows, as the block stores them.
    bool inside = i0 < nx && i1 >= 0 && j0 < ny && j1 >= 0 && i0 <= i1 && j0 <= j1 && i0 >= 0 && j0 >= 0 &&
                  i1 + 1 < nx && j1 + 1 < ny;
    if (inside) {
        const long need_uv = static_cast<long>(ay.last(j0, j1 + 1, false)) * I + ax.last(i0, i1 + 1, false);
        const long zrow = ay.last(j0, j1, true), zcol = ax.last(i0, i1, true);
        inside = need_uv < o.u->nels && need_uv < o.v->nels && zrow * d->dims[0] + zcol < d->nels &&
                 zrow * o.mat->dims[0] + zcol < static_cast<long>(o.mat->dims[0]) * o.mat->dims[1];
    }
    if (!inside) {
        ErrorMsg("(RectLine) -- The limits were outside of the mesh.");
        return -1;
    }
    const float *dv = static_cast<const float *>(d->vals[0]);
    const float *dmix = d->mixvals && d->mixvals[0] ? static_cast<const float *>(d->mixvals[0]) : nullptr;
    const float *u = static_cast<const float *>(o.u->vals[0]), *v = static_cast<const float *>(o.v->vals[0]);
    const DBmaterial *mat = o.mat;
    const double pi = M_PI;
    for (int i = i0; i <= i1; ++i) {
        const float dx = X[i + 1] - X[i];
        double M = 0, Pa = 0, Pr = 0, Ua = 0, R2 = 0, E = 0;
        for (int j = j0; j <= j1; ++j) {
            const float dr = Y[j + 1] - Y[j], rm = (Y[j] + Y[j + 1]) / 2, rl = (Y[j] + rm) / 2, ru = (rm + Y[j + 1]) / 2;
            const double V = 2 * pi * rm * dr * dx;
            double rho = 0, f = 0;
            const long zi = ax.zone(i), zj = ay.zone(j);
            const long zone = zj * mat->dims[0] + zi;
            const int mm = mat->matlist[zone];
            if (mm == material) {
                rho = dv[zj * d->dims[0] + zi], f = 1;
            } else if (mm < 0) {
                for (int k : mix_chain(mat, -mm - 1))
                    if (mat->mix_mat[k] == material) {
                        // Without mixed densities the zone's density stands in.
                        rho = dmix && k < d->mixlen ? dmix[k] : dv[zj * d->dims[0] + zi];
                        f = mix_vf(mat, k);
                        break;
                    }
            }
            // The velocities around the zone, as the block stores them: u at
            // the zone's low and high x, v at its low and high radius (face
            // centred), or both at its four corners.
            auto at = [I](long col, long row) { return row * I + col; };
            const long n0 = ax.node(i), n1 = ax.node(i + 1), r0 = ay.node(j), r1 = ay.node(j + 1);
            double ua, vr, K;
            auto sq = [&](long n) { return static_cast<double>(u[n]) * u[n] + static_cast<double>(v[n]) * v[n]; };
            if (face) {
                const long ul = at(n0, zj), uh = at(n1, zj), vl = at(zi, r0), vh = at(zi, r1);
                ua = (u[ul] + u[uh]) / 2.0, vr = (v[vl] + v[vh]) / 2.0;
                K = pi * rho * dx * (dr / 2.0) *
                    (static_cast<double>(v[vl]) * v[vl] * rl + (static_cast<double>(u[ul]) * u[ul] + static_cast<double>(u[uh]) * u[uh]) * rm +
                     static_cast<double>(v[vh]) * v[vh] * ru);
            } else {
                const long a = at(n0, r0), a1 = at(n1, r0), b = at(n0, r1), b1 = at(n1, r1);
                ua = (u[a] + u[a1] + u[b] + u[b1]) / 4.0, vr = (v[a] + v[a1] + v[b] + v[b1]) / 4.0;
                K = pi * rho * dx * (dr / 4.0) * ((sq(a) + sq(a1)) * rl + (sq(b) + sq(b1)) * ru);
            }
            M += V * rho, Pa += V * rho * ua, Pr += V * rho * vr, Ua += ua;
            R2 += f * (static_cast<double>(Y[j + 1]) * Y[j + 1] - static_cast<double>(Y[j]) * Y[j]);
            E += K;
        }
        double value = 0;
        switch (q) {
        case MASS: case SUMMASS: value = M; break;
        case MASSTUFT: value = M / dx; break;
        case MOM: value = Pa / dx; break;
        case SUMMOM: value = Pa; break;
        case UVEL: value = Ua / (j1 - j0 + 1); break;
        case AVGU: value = M != 0 ? Pa / M : 0; break;
        case KE: value = E / dx; break;
        case SUMKE: value = E; break;
        case SUMTKE: value = M != 0 ? M / 2 * ((Pa / M) * (Pa / M) + (Pr / M) * (Pr / M)) : 0; break;
        case RADIUS: value = std::sqrt(R2); break;
        }
        xs->push_back((static_cast<double>(X[i]) + X[i + 1]) / 2);
        ys->push_back(value);
    }
    if (q == SUMMASS || q == SUMMOM || q == SUMKE || q == SUMTKE)
        for (size_t k = 1; k < ys->size(); ++k) (*ys)[k] += (*ys)[k - 1];
    return 0;
}

// The outline of the world rectangle c1..c2, into a plot that places what
// it draws from its origin.
void draw_rect_outline(const PlotNode *plot, int color, int style, double width, const double c1[2],
                       const double c2[2]) {
    const double *o = plot->origin2d;
    const float x1 = static_cast<float>(c1[0] - o[0]), x2 = static_cast<float>(c2[0] - o[0]);
    const float y1 = static_cast<float>(c1[1] - o[1]), y2 = static_cast<float>(c2[1] - o[1]);
    POpenStruct(plot->geometry);
    PSetLineColorIndex(color);
    PSetLineStyle(style);
    PSetLineWidth(width);
    float x[5] = {x1, x2, x2, x1, x1}, y[5] = {y1, y1, y2, y2, y1};
    PPolyline(5, x, y);
    PCloseStruct();
}

}  // namespace

int RectLine(int window, const double corner1[2], const double corner2[2]) {
    const RectOptions *o = static_cast<const RectOptions *>(GetPlotOptions(window, PLOT_RECT));
    const double xmin = std::min(corner1[0], corner2[0]), xmax = std::max(corner1[0], corner2[0]);
    const double ymin = std::min(corner1[1], corner2[1]), ymax = std::max(corner1[1], corner2[1]);
    if (xmin == xmax || ymin == ymax) {
        ErrorMsg("(RectLine) -- Rectangular region has no area.");
        return -1;
    }
    if (!o || !DisplayExists(window)) {
        ErrorMsg("(RectLine) -- Illegal input display.");
        return -1;
    }
    const RectOptions rect = *o;
    const int out = rect.outwin - 1;
    if (out < 0 || out >= MAX_WINDOWS || !DisplayExists(out)) {
        ErrorMsg("(RectLine) -- Illegal output display.");
        return -1;
    }
    std::vector<double> x, y;
    DBfile *db = GetWindowDB(window);
    if (!db) {
        ErrorMsg("(RectLine) -- Cannot plot until a database is opened.");
        ErrorMsg("(RectLine) -- Error obtaining rectline data.");
        return -1;
    }
    const int q = flux_quantity(rect.var);
    if ((q >= 0 ? rect_line_flux(window, db, q, xmin, xmax, ymin, ymax, &x, &y)
                : rect_line_sum(db, rect.var, xmin, xmax, ymin, ymax, &x, &y)) != 0) {
        ErrorMsg("(RectLine) -- Error obtaining rectline data.");
        return -1;
    }
    PlotNode *plot = FindPlot(window, PLOT_CURVE, 1);
    if (!plot) {
        if (ActivateDisplay(window) != 0) {
            ErrorMsg("(RectLine) -- Internal error.");
            return -1;
        }
        plot = FindOrMakeCurvePlot(window, 1);
        if (!plot) {
            ErrorMsg("(RectLine) -- Internal error.");
            return -1;
        }
        POpenStruct(plot->geometry);
        int view = 1;
        GetViewIndex(window, &view);
        PSetViewIndex(view);
        PCloseStruct();
    }
    if (x.empty()) {
        ErrorMsg("(RectLine) -- Rectangular region contains no data.");
        return -1;
    }
    if (ActivateDisplay(out) != 0) {
        ErrorMsg("(RectLine) -- Internal error.");
        return -1;
    }
    std::string name = std::string("rectline - ") + rect.var;
    int curve = create_curve(static_cast<int>(x.size()), x.data(), y.data(), name.c_str(), 1, 0);
    if (curve >= 0) {
        if (rect.color != -1) set_curve_color(curve, rect.color);
        set_curve_style(curve, rect.style);
        set_curve_width(curve, static_cast<int>(rect.thick + 0.5f));
        int color = get_curve_color(curve);
        draw_rect_outline(plot, color == -1 ? 1 : color, rect.style, rect.thick, corner1, corner2);
    }
    if (ActivateDisplay(window) != 0) {
        ErrorMsg("(RectLine) -- Internal error.");
        return -1;
    }
    if (out != window) UpdateDisplay(window);
    return curve;
}

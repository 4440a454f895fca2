// Line-out sampling.  A node-centred variable gives, for every zone the
// line crosses, the points where the line enters and leaves the zone with
// values interpolated along the crossed edges; a zone-centred variable one
// point per crossed zone at the middle of its chord.  Distances are
// measured along the line from its first end point.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/curves/lineout.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_locate.h"
#include "engine/data/zone_walk.h"

namespace {

constexpr int COLLINEAR = DB_COLLINEAR;
// Crossings of a zone's two edges closer than this fraction of the zone are
// one crossing at their node: the line's ends and the mesh are floats, and
// a line through a node misses it by their rounding.
constexpr double CORNER = 1e-6;

// The line A (x - x1) + B (y - y1) = 0 through p1 and p2, its length and
// the distance along it.  Every term is measured from p1: products of
// coordinates (y1 x2 - y2 x1) would cancel for a line far from 0 for its
// length, and put the line somewhere else.
struct Line {
    double x1, y1, x2, y2;
    double A, B;
    double L;
    Line(const double p1[2], const double p2[2])
        : x1(p1[0]), y1(p1[1]), x2(p2[0]), y2(p2[1]), A(y2 - y1), B(-(x2 - x1)),
          L(static_cast<float>(std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)))) {}
    double side_value(double x, double y) const { return A * (x - x1) + B * (y - y1); }
    bool side(double x, double y) const { return side_value(x, y) >= 0; }
    double dist(double x, double y) const { return ((x2 - x1) * (x - x1) + (y2 - y1) * (y - y1)) / L; }
    double y_at(double x) const { return y1 - A * (x - x1) / B; }
    double x_at(double y) const { return x1 - B * (y - y1) / A; }
};

// One crossing of a zone edge: its distance and its node-centred value;
// for a polygonal zone's, the distance along the line within which its
// zone's corners cannot be told from the line (the floats of the mesh).
struct Crossing {
    double s, v;
    double eps = 0;
};

double lerp(double a, double b, double t) { return a + t * (b - a); }

// The crossing of edge a-b (on different sides of the line).
Crossing edge_crossing(const Line &ln, double xa, double ya, double va, double xb, double yb, double vb) {
    double den = ln.A * (xb - xa) + ln.B * (yb - ya);
    double t = den != 0 ? -ln.side_value(xa, ya) / den : 0;
    return {ln.dist(xa + t * (xb - xa), ya + t * (yb - ya)), lerp(va, vb, t)};
}

// Samples of the crossing pairs of node-centred data, clipped to 0..L.  A
// crossing within its zone's tolerance of an end counts as beyond it.
void nodal_pairs(const std::vector<Crossing> &c, double L, LineSamples *out) {
    auto cls = [L](const Crossing &k) { return k.s < k.eps ? 1 : k.s > L - k.eps ? 2 : 0; };
    auto at = [](const Crossing &a, const Crossing &b, double t) {
        double w = b.s != a.s ? (t - a.s) / (b.s - a.s) : 0;
        return lerp(a.v, b.v, w);
    };
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
        const Crossing &a = c[k], &b = c[k + 1];
        double sa = a.s, va = a.v, sb = b.s, vb = b.v;
        switch (4 * cls(a) + cls(b)) {
        case 0: break;
        case 1: sb = 0, vb = at(a, b, 0); break;
        case 2: sb = L, vb = at(a, b, L); break;
        case 4: sa = 0, va = at(a, b, 0); break;
        case 8: sa = L, va = at(a, b, L); break;
        case 6:
        case 9: sa = 0, va = at(a, b, 0), sb = L, vb = at(a, b, L); break;
        default: continue;
        }
        out->s.push_back(sa), out->v.push_back(va);
        out->s.push_back(sb), out->v.push_back(vb);
    }
}

// Samples of the crossed zones of zone-centred data: one per chord that
// reaches into 0..L, at its middle clamped into 0..L, ordered by distance;
// the number kept.  A single kept zone gives a flat curve from 0 to L when
// its block is the data's only one (alone): with several blocks that is
// for the line as a whole to tell.
size_t zonal_chords(const std::vector<Crossing> &c, const std::vector<double> &values, double L, bool alone,
                    LineSamples *out) {
    if (c.size() < 2 || L < 0) return 0;
    std::vector<std::pair<double, double>> kept;
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
        // A chord that reaches the segment by no more than its zone's
        // tolerance (a line that starts on the zone's edge) does not.
        double b = c[k].s, d = c[k + 1].s, e = c[k].eps;
        bool in = (e < b && b < L - e) || (e < d && d < L - e) || (b < e && d > L - e) || (d < e && b > L - e);
        if (!in) continue;
        kept.emplace_back(std::clamp((b + d) / 2, 0.0, L), values[k / 2]);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (kept.size() == 1 && alone) {
        out->s.push_back(0), out->v.push_back(kept[0].second);
        out->s.push_back(L), out->v.push_back(kept[0].second);
        return 1;
    }
    for (const auto &k : kept) out->s.push_back(k.first), out->v.push_back(k.second);
    return kept.size();
}

// The crossings of one polygonal zone, paired into chords: sorted along the
// line, consecutive crossings bound one chord, so that a zone the line
// enters twice (not convex) gives two chords.  A chord of no length
// (relative to the zone: the line through one of its corners, which the
// floats of the mesh put a rounding either side of the line) touches no
// zone, as on rectilinear blocks.
void zone_chords(const Line &ln, const double *x, const double *y, const double *v, const char *side, int n,
                 std::vector<Crossing> *chords, int *count) {
    std::vector<Crossing> c;
    double lo[2] = {x[0], y[0]}, hi[2] = {x[0], y[0]}, far = 0;
    for (int a = 0; a < n; ++a) {
        int b = (a + 1) % n;
        if (side[a] != side[b]) c.push_back(edge_crossing(ln, x[a], y[a], v[a], x[b], y[b], v[b]));
        lo[0] = std::min(lo[0], x[a]), hi[0] = std::max(hi[0], x[a]);
        lo[1] = std::min(lo[1], y[a]), hi[1] = std::max(hi[1], y[a]);
        far = std::max({far, std::fabs(x[a]), std::fabs(y[a])});
    }
    std::stable_sort(c.begin(), c.end(), [](const Crossing &p, const Crossing &q) { return p.s < q.s; });
    // The zone's tolerance: a small part of it, and never less than a few
    // float steps of its coordinates.
    const double eps = std::max(CORNER * std::hypot(hi[0] - lo[0], hi[1] - lo[1]), 4 * FLT_EPSILON * far);
    for (Crossing &k : c) k.eps = eps;
    *count = 0;
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
        if (c[k + 1].s - c[k].s <= eps) continue;
        chords->push_back(c[k]), chords->push_back(c[k + 1]);
        ++*count;
    }
}

// ---------------------------------------------------------- rectilinear

void clip_to_segment(LineSamples *in, double lo, double hi, bool interpolate, LineSamples *out) {
    std::vector<double> &s = in->s, &v = in->v;
    size_t n = s.size();
    if (n == 0) return;
    if (n > 1 && s[1] < s[0]) {
        std::reverse(s.begin(), s.end());
        std::reverse(v.begin(), v.end());
    }
    if (hi < s[0] || lo > s[n - 1]) return;
    auto at = [&](size_t a, size_t b, double t) {
        double w = s[b] != s[a] ? (t - s[a]) / (s[b] - s[a]) : 0;
        return lerp(v[a], v[b], w);
    };
    size_t k = 0;
    while (k < n && s[k] < lo) ++k;
    if (interpolate && k > 0 && k < n) out->s.push_back(lo), out->v.push_back(at(k - 1, k, lo));
    for (; k < n && s[k] <= hi; ++k) out->s.push_back(s[k]), out->v.push_back(v[k]);
    if (interpolate && k < n && k > 0) out->s.push_back(hi), out->v.push_back(at(k - 1, k, hi));
}

// The real nodes of a rectilinear block (its ghost layers left out), seen
// with both axes rising: node k of the view along an axis is node
// first + node(k) of the block, zone k zone first + zone(k), whose value
// is read from the variable's own first real index.
struct RectBlock {
    int first[2];   // the first real node of each axis
    RisingAxis ax, ay;
    const float *X, *Y, *vals;
    int nx, ny;     // real nodes
    int var_first[2];
    int stride[2];
    bool zonal;
    RectBlock(const DBquadmesh *m, const DBquadvar *var)
        : first{real_first(m, 0), real_first(m, 1)},
          ax(static_cast<const float *>(m->coords[0]) + first[0], real_count(m, 0), QM_AxisFalls(m, 0)),
          ay(static_cast<const float *>(m->coords[1]) + first[1], real_count(m, 1), QM_AxisFalls(m, 1)), X(ax.c),
          Y(ay.c), vals(static_cast<const float *>(var->vals[0])), nx(ax.n), ny(ay.n),
          var_first{value_first(m, var, 0), value_first(m, var, 1)}, stride{var->stride[0], var->stride[1]},
          zonal(var->align[0] != 0.0f) {}
    static int real_first(const DBquadmesh *m, int axis) { return std::max(m->min_index[axis], 0); }
    static int real_count(const DBquadmesh *m, int axis) {
        return std::min(m->max_index[axis], m->dims[axis] - 1) - real_first(m, axis) + 1;
    }
    // The variable's first real value along an axis, as the plots read it;
    // the mesh's where the variable's own range would not fit its values.
    static int value_first(const DBquadmesh *m, const DBquadvar *var, int axis) {
        const int count = real_count(m, axis) - (var->align[0] != 0.0f ? 1 : 0);
        const int own = var->min_index[axis];
        return own >= 0 && own + count <= var->dims[axis] ? own : real_first(m, axis);
    }
    double value(int i, int j) const {
        return vals[static_cast<long>(var_first[0] + ax.at(i, zonal)) * stride[0] +
                    static_cast<long>(var_first[1] + ay.at(j, zonal)) * stride[1]];
    }
};

// The largest index in 0..last with c[index] < t (0 when none).
int last_below(const float *c, int last, double t) {
    int j = 0;
    for (int k = 0; k <= last; ++k)
        if (c[k] < t) j = k;
    return j;
}

// The crossings of a sloped line with the grid lines, in increasing x,
// the exit crossing included.  zones: the zone entered at each crossing
// (-1 at the exit).
void diagonal_walk(const Line &ln, const RectBlock &b, std::vector<Crossing> *c, std::vector<double> *zones) {
    const float *X = b.X, *Y = b.Y;
    const int nx = b.nx, ny = b.ny;
    const bool rising = -ln.A / ln.B > 0;
    // Orient the walk by increasing x.
    int i = 0, j = 0;
    double x, y;
    enum { VERTICAL, HORIZONTAL } edge;
    double yl = ln.y_at(X[0]);
    if (rising ? (Y[0] <= yl && yl < Y[ny - 1]) : (Y[0] < yl && yl <= Y[ny - 1])) {
        x = X[0], y = yl, edge = VERTICAL;
        // The row holding y: Y[j] <= y < Y[j+1] rising, Y[j] < y <= Y[j+1] falling.
        for (int k = 0; k <= ny - 2; ++k)
            if (rising ? Y[k] <= y : Y[k] < y) j = k;
    } else {
        y = rising ? Y[0] : Y[ny - 1];
        x = ln.x_at(y);
        if (!(X[0] <= x && x < X[nx - 1])) return;
        edge = HORIZONTAL;
        for (int k = 0; k <= nx - 2; ++k)
            if (X[k] <= x) i = k;
        j = rising ? 0 : ny - 2;
    }
    // The edge the current crossing lies on: a vertical edge at column ec
    // between rows er and er + 1, or a horizontal one at row er between
    // columns ec and ec + 1.
    int ec = edge == VERTICAL ? 0 : i, er = edge == VERTICAL ? j : (rising ? 0 : ny - 1);
    auto crossing_value = [&]() {
        if (b.zonal) return 0.0;
        if (edge == VERTICAL) {
            double t = Y[er + 1] != Y[er] ? (y - Y[er]) / (Y[er + 1] - Y[er]) : 0;
            return lerp(b.value(ec, er), b.value(ec, er + 1), t);
        }
        double t = X[ec + 1] != X[ec] ? (x - X[ec]) / (X[ec + 1] - X[ec]) : 0;
        return lerp(b.value(ec, er), b.value(ec + 1, er), t);
    };
    bool at_node = false;
    for (;;) {
        bool inside = i >= 0 && i < nx - 1 && j >= 0 && j < ny - 1;
        c->push_back({ln.dist(x, y), crossing_value()});
        zones->push_back(inside && b.zonal ? b.value(i, j) : 0);
        if (!inside) break;
        double xv = X[i + 1], yv = ln.y_at(xv);
        if (at_node) {
            // The vertical edge through the node just crossed, at the node.
            x = xv, edge = VERTICAL, ec = i + 1, er = j;
            ++i;
            at_node = false;
            continue;
        }
        double yh = rising ? Y[j + 1] : Y[j], xh = ln.x_at(yh);
        // A line through a node meets both of its edges there, the
        // horizontal one first: the two crossings, worked out apart, differ
        // by rounding alone (relative to the zone), and are taken as the
        // node both times.
        at_node = xh != xv && std::fabs(xh - xv) <= CORNER * std::fabs(X[i + 1] - X[i]);
        if (at_node)
            xh = xv;
        if (xh <= xv) {
            x = xh, y = yh, edge = HORIZONTAL, ec = i, er = rising ? j + 1 : j;
            j += rising ? 1 : -1;
        } else {
            x = xv, y = yv, edge = VERTICAL, ec = i + 1, er = j;
            ++i;
        }
    }
}

int rect_line_samples(const QMD *q, const Line &ln, bool multi_block, LineSamples *out) {
    const DBquadmesh *m = q->mesh;
    const DBquadvar *var = q->vars[0];
    if (RectBlock::real_count(m, 0) < 2 || RectBlock::real_count(m, 1) < 2) return 0;
    const RectBlock b(m, var);
    // The real range of each axis, from its rising view.
    auto outside = [&b](int axis, double t) {
        const float *c = axis == 0 ? b.X : b.Y;
        return t < c[0] || t > c[(axis == 0 ? b.nx : b.ny) - 1];
    };
    if (ln.A == 0 && outside(1, ln.y1)) return 0;
    if (ln.B == 0 && outside(0, ln.x1)) return 0;
    const float *X = b.X, *Y = b.Y;

    LineSamples walk;
    if (ln.A == 0 || ln.B == 0) {
        // Along a grid axis: one sample per node or zone column.
        const bool horizontal = ln.A == 0;
        const float *along = horizontal ? X : Y, *across = horizontal ? Y : X;
        const int na = horizontal ? b.nx : b.ny, nc = horizontal ? b.ny : b.nx;
        const double at = horizontal ? ln.y1 : ln.x1;
        int r = std::min(last_below(across, nc - 1, at), nc - 2);
        auto value = [&](int a, int c) { return horizontal ? b.value(a, c) : b.value(c, a); };
        for (int a = 0; a < (b.zonal ? na - 1 : na); ++a) {
            double pos = b.zonal ? (along[a] + along[a + 1]) / 2.0 : along[a];
            double s = horizontal ? ln.dist(pos, at) : ln.dist(at, pos);
            double val;
            if (b.zonal) {
                val = value(a, r);
            } else {
                double t = across[r + 1] != across[r] ? (at - across[r]) / (across[r + 1] - across[r]) : 0;
                val = lerp(value(a, r), value(a, r + 1), t);
            }
            walk.s.push_back(s), walk.v.push_back(val);
        }
    } else {
        std::vector<Crossing> c;
        std::vector<double> zone_values;
        diagonal_walk(ln, b, &c, &zone_values);
        if (!b.zonal) {
            for (const Crossing &k : c) walk.s.push_back(k.s), walk.v.push_back(k.v);
        } else {
            // Midpoints of consecutive crossings; a chord of no length (the
            // line through a grid corner) touches no zone.
            for (size_t k = 0; k + 1 < c.size(); ++k) {
                if (c[k + 1].s == c[k].s) continue;
                walk.s.push_back((c[k].s + c[k + 1].s) / 2), walk.v.push_back(zone_values[k]);
            }
        }
    }
    size_t first = out->s.size();
    clip_to_segment(&walk, 0, ln.L, !b.zonal, out);
    if (b.zonal && !multi_block && out->s.size() > first) {
        // The zones holding the end points, when their values differ from
        // the nearest samples.
        auto zone_value = [&](double px, double py) {
            int i = 0, j = 0, k = 0;
            QM_LocateRect(m, px, py, 0, &i, &j, &k);
            i = std::clamp(i - 1, var->min_index[0], var->max_index[0]);
            j = std::clamp(j - 1, var->min_index[1], var->max_index[1]);
            return static_cast<double>(b.vals[static_cast<long>(i) * b.stride[0] + static_cast<long>(j) * b.stride[1]]);
        };
        double v0 = zone_value(ln.x1, ln.y1);
        if (v0 != out->v[first]) {
            out->s.insert(out->s.begin() + static_cast<long>(first), 0.0);
            out->v.insert(out->v.begin() + static_cast<long>(first), v0);
        }
        double v1 = zone_value(ln.x2, ln.y2);
        if (v1 != out->v.back()) out->s.push_back(ln.L), out->v.push_back(v1);
    }
    return static_cast<int>(out->s.size() - first);
}

// ---------------------------------------------- curvilinear and ucd

// Zones as polygons: the crossings of each crossed zone, paired into
// chords, and the zone's value for zone-centred data.
struct PolygonCrossings {
    std::vector<Crossing> chords;
    std::vector<double> zone_values;
};

// The samples of a block's crossed zones; zonal_kept counts the zones
// that zone-centred data keeps.
void polygon_samples(const PolygonCrossings &p, bool zonal, double L, bool alone, LineSamples *out,
                     size_t *zonal_kept) {
    if (zonal)
        *zonal_kept += zonal_chords(p.chords, p.zone_values, L, alone, out);
    else
        nodal_pairs(p.chords, L, out);
}

int curv_line_samples(const QMD *q, const Line &ln, bool alone, LineSamples *out, size_t *zonal_kept) {
    const DBquadmesh *m = q->mesh;
    const DBquadvar *var = q->vars[0];
    const float *X = static_cast<const float *>(m->coords[0]), *Y = static_cast<const float *>(m->coords[1]);
    const float *vals = static_cast<const float *>(var->vals[0]);
    const bool zonal = var->align[0] != 0.0f;
    const int nx = m->dims[0];
    PolygonCrossings p;
    for (int j = m->min_index[1]; j < m->max_index[1]; ++j) {
        for (int i = m->min_index[0]; i < m->max_index[0]; ++i) {
            const int nodes[4] = {i + j * nx, i + (j + 1) * nx, i + 1 + (j + 1) * nx, i + 1 + j * nx};
            const int idx[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            double x[4], y[4], v[4];
            char side[4];
            for (int c = 0; c < 4; ++c) {
                x[c] = X[nodes[c]], y[c] = Y[nodes[c]];
                v[c] = zonal ? 0 : vals[idx[c][0] * var->stride[0] + idx[c][1] * var->stride[1]];
                side[c] = ln.side(x[c], y[c]);
            }
            int chords = 0;
            zone_chords(ln, x, y, v, side, 4, &p.chords, &chords);
            for (int c = 0; c < chords; ++c)
                p.zone_values.push_back(zonal ? vals[i * var->stride[0] + j * var->stride[1]] : 0);
        }
    }
    size_t first = out->s.size();
    polygon_samples(p, zonal, ln.L, alone, out, zonal_kept);
    return static_cast<int>(out->s.size() - first);
}

int ucd_line_samples(const UMD *u, const Line &ln, bool alone, LineSamples *out, size_t *zonal_kept) {
    const DBucdmesh *m = u->mesh;
    const DBzonelist *zl = m->zones;
    const DBucdvar *var = u->vars[0];
    if (!zl || !m->coords[0] || !m->coords[1]) return 0;
    const float *X = static_cast<const float *>(m->coords[0]), *Y = static_cast<const float *>(m->coords[1]);
    const float *vals = static_cast<const float *>(var->vals[0]);
    const bool zonal = var->centering == DB_ZONECENT;
    std::vector<char> sides(static_cast<size_t>(std::max(m->nnodes, 0)));
    for (int n = 0; n < m->nnodes; ++n) sides[static_cast<size_t>(n)] = ln.side(X[n], Y[n]);
    PolygonCrossings p;
    std::vector<double> x, y, v;
    std::vector<char> side;
    // Real polygons only: a polyhedron has no outline in the plane, and
    // ghost zones (before min_index or after max_index) are not the block's.
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.size;
        for (int z = 0; !g.polyhedral && z < g.count; ++z) {
            const long zone = g.first_zone + z;
            if (size < 2 || zone < zl->min_index || zone > zl->max_index) continue;
            const int *nodes = g.zone_nodes(zl->nodelist, z);
            x.resize(static_cast<size_t>(size)), y.resize(x.size()), v.resize(x.size()), side.resize(x.size());
            bool ok = true;
            for (int c = 0; c < size; ++c) {
                int node = nodes[c];
                if (node < 0 || node >= m->nnodes) {
                    ok = false;
                    break;
                }
                x[static_cast<size_t>(c)] = X[node], y[static_cast<size_t>(c)] = Y[node];
                v[static_cast<size_t>(c)] = !zonal && node < var->nels ? vals[node] : 0;
                side[static_cast<size_t>(c)] = sides[static_cast<size_t>(node)];
            }
            if (!ok) continue;
            int chords = 0;
            zone_chords(ln, x.data(), y.data(), v.data(), side.data(), size, &p.chords, &chords);
            for (int c = 0; c < chords; ++c) p.zone_values.push_back(zonal && zone < var->nels ? vals[zone] : 0);
        }
    }
    size_t first = out->s.size();
    polygon_samples(p, zonal, ln.L, alone, out, zonal_kept);
    return static_cast<int>(out->s.size() - first);
}

}  // namespace

void build_reference_curve(const MWD *data, const double p1[2], const double p2[2], LineSamples *out) {
    out->s.clear();
    out->v.clear();
    Line ln(p1, p2);
    if (!data || !(ln.L > 0)) return;
    const bool multi = data->nqmesh + data->numesh > 1;
    size_t zonal_kept = 0;  // zones of curvilinear and ucd blocks kept by zone-centred data
    for (int b = 0; b < data->nqmesh; ++b) {
        const QMD *q = data->qmd[b];
        if (!q || !q->mesh || q->nvars < 1 || !q->vars[0] || q->mesh->ndims < 2) continue;
        if (q->mesh->coordtype == COLLINEAR)
            rect_line_samples(q, ln, multi, out);
        else
            curv_line_samples(q, ln, !multi, out, &zonal_kept);
    }
    for (int b = 0; b < data->numesh; ++b) {
        const UMD *u = data->umd[b];
        if (u && u->mesh && u->nvars >= 1 && u->vars[0]) ucd_line_samples(u, ln, !multi, out, &zonal_kept);
    }
    // A line that crosses a single zone of all the blocks' gives a flat
    // curve from 0 to L, as it does on a block of its own.
    if (multi && zonal_kept == 1 && out->s.size() == 1) {
        const double v = out->v[0];
        out->s = {0.0, ln.L};
        out->v = {v, v};
    }
}

int LogicalCurve(const MWD *data, int ix1, int iy1, int ix2, int iy2, LineSamples *out) {
    out->s.clear();
    out->v.clear();
    if (!data || data->nqmesh < 1 || !data->qmd[0] || !data->qmd[0]->mesh || data->qmd[0]->nvars < 1) return -1;
    const DBquadmesh *m = data->qmd[0]->mesh;
    const DBquadvar *var = data->qmd[0]->vars[0];
    const float *vals = static_cast<const float *>(var->vals[0]);
    const int o = m->origin;
    auto add = [&](int x, int i, int j) {
        if (i < 0 || j < 0 || i >= var->dims[0] || j >= var->dims[1]) return;
        out->s.push_back(x);
        out->v.push_back(vals[i * var->stride[0] + j * var->stride[1]]);
    };
    if (ix1 == ix2)
        for (int j = iy1; j <= iy2; ++j) add(j, ix1 - o, j - o);
    else
        for (int i = ix1; i <= ix2; ++i) add(i, i - o, iy1 - o);
    return 0;
}

void sort_samples(LineSamples *samples) {
    std::vector<size_t> order(samples->s.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const std::vector<double> &s = samples->s;
    std::stable_sort(order.begin(), order.end(), [&s](size_t a, size_t b) { return s[a] < s[b]; });
    LineSamples sorted;
    sorted.s.reserve(order.size());
    sorted.v.reserve(order.size());
    for (size_t k : order) sorted.s.push_back(samples->s[k]), sorted.v.push_back(samples->v[k]);
    *samples = std::move(sorted);
}

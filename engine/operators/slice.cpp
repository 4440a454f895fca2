// Plane slices: the cut of structured and ucd blocks by a plane, and the
// assembly of the cut into ucd blocks of polygons.
//
// Points are shared between the zones around a cut edge.  Structured
// blocks number them layer by layer as they are made (edge tables of two
// node layers at a time); ucd blocks make one point per polygon vertex and
// merge the points of one edge through the block's edge list.
#include "engine/operators/slice.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/meshops.h"
#include "engine/data/mwd_util.h"
#include "engine/operators/op_util.h"
#include "engine/operators/slice_cases.h"
#include "engine/plots/kernels.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/windows/window_hooks.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/data/mwd_ucd.h"

namespace {

constexpr int kMaxPoly = 7;          // largest polygon of a cut zone
constexpr int kGroups = kMaxPoly - 2;  // sizes 3..7

template <typename T>
T *dup_raw(const T *src, int n)
{
    if (!src || n <= 0)
        return nullptr;
    T *p = static_cast<T *>(std::malloc(sizeof(T) * n));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, src, sizeof(T) * n);
    return p;
}

// One component array to carry onto the cut.
struct Component {
    const float *vals;
    int nels;
    bool zonal;
};

// Where a point lies on its edge: its position and the clamped edge
// parameter that its values are interpolated by.
struct CutPoint {
    double p[3];
    float t;
};

// The polygons of a cut, by size group, and the points on the cut edges.
// One Cut serves every cut (the_cut): its lists keep their room from one
// cut to the next, so that a cut made again neither grows them nor touches
// fresh memory, up to CUT_KEPT_BYTES of room.
struct Cut {
    int ngroups = 0;                        // size groups (sizes 3.. in order)
    std::vector<std::vector<int>> verts;    // per group: point numbers
    std::vector<std::vector<int>> zones;    // per group: zone of each polygon
    std::vector<int> A, B;                  // edge ends of each point
    std::vector<CutPoint> at;               // every point's place, when the cutter knew it
    void init(int groups)
    {
        ngroups = groups;
        if (verts.size() < static_cast<std::size_t>(groups)) {
            verts.resize(groups);
            zones.resize(groups);
        }
        for (int g = 0; g < groups; g++) {
            verts[g].clear();
            zones[g].clear();
        }
        A.clear();
        B.clear();
        at.clear();
    }
    std::size_t room() const
    {
        std::size_t bytes = sizeof(int) * (A.capacity() + B.capacity()) + sizeof(CutPoint) * at.capacity();
        for (std::size_t g = 0; g < verts.size(); g++)
            bytes += sizeof(int) * (verts[g].capacity() + zones[g].capacity());
        return bytes;
    }
};

constexpr std::size_t CUT_KEPT_BYTES = std::size_t(256) << 20;

// What the cuts keep: the cut's lists, the edge parameter of every point
// and the edge tables of structured blocks.  They are in use while a cut
// runs (running), and given back whole between cuts when memory runs out
// (ReleaseSliceLists).
struct CutKeep {
    Cut cut;
    std::vector<float> t;
    std::vector<int> tables;
    int running = 0;
};

CutKeep &cut_keep()
{
    static CutKeep *keep = new CutKeep;
    return *keep;
}

// A cut under way: the keep is not given back meanwhile.
struct CutRunning {
    CutRunning() { cut_keep().running++; }
    ~CutRunning() { cut_keep().running--; }
    CutRunning(const CutRunning &) = delete;
    CutRunning &operator=(const CutRunning &) = delete;
};

// The cut's lists, emptied, and whatever room they kept beyond
// CUT_KEPT_BYTES given back.
Cut &the_cut(int groups)
{
    Cut &cut = cut_keep().cut;
    if (cut.room() > CUT_KEPT_BYTES)
        cut = Cut();
    cut.init(groups);
    return cut;
}

// A malloc'ed array for a Brek record to take over (take), made at its
// final size; freed when no record took it.
template <typename T>
class OutArray {
public:
    OutArray() = default;
    OutArray(const OutArray &) = delete;
    OutArray &operator=(const OutArray &) = delete;
    OutArray(OutArray &&o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
    ~OutArray() { std::free(p_); }
    T *make(std::size_t n)
    {
        std::free(p_);
        p_ = static_cast<T *>(std::malloc(sizeof(T) * (n > 0 ? n : 1)));
        if (!p_)
            throw std::bad_alloc();
        n_ = n;
        return p_;
    }
    T *take()
    {
        T *p = p_;
        p_ = nullptr;
        n_ = 0;
        return p;
    }
    T *data() { return p_; }
    std::size_t size() const { return n_; }

private:
    T *p_ = nullptr;
    std::size_t n_ = 0;
};

// Coordinates, node values and zone values of a finished cut, each array
// made once at its size for the records to take.
struct CutData {
    OutArray<int> nodelist, zoneno, counts;
    OutArray<float> coord[3];
    std::vector<OutArray<float>> values;   // per component
    OutArray<int> matlist;
};

// A slice in double precision: the plane a x + b y + c z + d = 0 (a point
// is on its positive side where the sum is >= 0), and the map of world
// points to the plane frame, p -> p . axis[c] + shift[c].
struct SliceMap {
    double plane[4];
    double axis[3][3];
    double shift[3];
};

// From a window's plane and world-to-plane matrix (its floats, or the
// double-precision copy the cut made).
template <typename T>
SliceMap map_of(const T *M, const T *plane)
{
    SliceMap m;
    for (int c = 0; c < 4; c++)
        m.plane[c] = plane[c];
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++)
            m.axis[c][r] = M[4 * r + c];
        m.shift[c] = M[12 + c];
    }
    return m;
}

bool finite3(const double *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The frame of three points: X along R - O, Y along the part of U - O
// across X, Z = X x Y; zero axes where the points give none.  Also the
// cosine of the angle between R - O and U - O.
SliceFrame frame_of_points(const float *points, double *cosine = nullptr)
{
    const float *U = points, *O = points + 3, *R = points + 6;
    SliceFrame f;
    double w[3], wl = 0, dot = 0;
    f.width = 0;
    for (int c = 0; c < 3; c++) {
        f.origin[c] = O[c];
        f.x[c] = double(R[c]) - O[c];
        w[c] = double(U[c]) - O[c];
        f.width += f.x[c] * f.x[c];
        wl += w[c] * w[c];
    }
    f.width = std::sqrt(f.width);
    wl = std::sqrt(wl);
    for (int c = 0; c < 3; c++) {
        f.x[c] = f.width > 0 ? f.x[c] / f.width : 0;
        dot += w[c] * f.x[c];
    }
    if (cosine)
        *cosine = wl > 0 ? dot / wl : 0;
    f.height = 0;
    for (int c = 0; c < 3; c++) {
        f.y[c] = w[c] - dot * f.x[c];
        f.height += f.y[c] * f.y[c];
    }
    f.height = std::sqrt(f.height);
    for (int c = 0; c < 3; c++)
        f.y[c] = f.height > 0 ? f.y[c] / f.height : 0;
    f.z[0] = f.x[1] * f.y[2] - f.x[2] * f.y[1];
    f.z[1] = f.x[2] * f.y[0] - f.x[0] * f.y[2];
    f.z[2] = f.x[0] * f.y[1] - f.x[1] * f.y[0];
    return f;
}

// From a frame: the plane through its origin across its normal.
SliceMap map_of(const SliceFrame &f)
{
    SliceMap m;
    const double *axes[3] = {f.x, f.y, f.z};
    for (int c = 0; c < 3; c++) {
        m.plane[c] = f.z[c];
        for (int r = 0; r < 3; r++)
            m.axis[c][r] = axes[c][r];
        m.shift[c] = -(f.origin[0] * axes[c][0] + f.origin[1] * axes[c][1] + f.origin[2] * axes[c][2]);
    }
    m.plane[3] = -(f.z[0] * f.origin[0] + f.z[1] * f.origin[1] + f.z[2] * f.origin[2]);
    return m;
}

// The point where the plane crosses the edge from a to b.
inline CutPoint place_on_edge(const double *a, const double *b, const double *plane)
{
    const double fa = plane[0] * a[0] + plane[1] * a[1] + plane[2] * a[2] + plane[3];
    const double fb = plane[0] * b[0] + plane[1] * b[1] + plane[2] * b[2] + plane[3];
    const double t = fb != fa ? -fa / (fb - fa) : 0.0;
    CutPoint at;
    for (int c = 0; c < 3; c++)
        at.p[c] = a[c] + t * (b[c] - a[c]);
    const double den = plane[0] * (b[0] - a[0]) + plane[1] * (b[1] - a[1]) + plane[2] * (b[2] - a[2]);
    const double tn = den != 0 ? -fa / den : 0.0;
    at.t = tn < 0.001 ? 0.0f : tn > 0.999 ? 1.0f : static_cast<float>(tn);
    return at;
}

// The positions of the two ends a and b of a cut edge.
using EdgeFn = void (*)(const void *ctx, int a, int b, double *pa, double *pb);

// Plane-frame or world coordinates of every point, node values with the
// clamped edge parameter, zone values, material.
void finish_cut(const Cut &cut, const void *ctx, EdgeFn ends, const SliceMap &map, int dims,
                const std::vector<Component> &comps, const int *matlist, CutData *out)
{
    std::size_t nvert = 0, nzone = 0;
    for (int g = 0; g < cut.ngroups; g++) {
        nvert += cut.verts[g].size();
        nzone += cut.zones[g].size();
    }
    int *counts = out->counts.make(cut.ngroups);
    int *nodes = out->nodelist.make(nvert);
    int *zoneno = out->zoneno.make(nzone);
    for (int g = 0; g < cut.ngroups; g++) {
        counts[g] = static_cast<int>(cut.zones[g].size());
        nodes = std::copy(cut.verts[g].begin(), cut.verts[g].end(), nodes);
        zoneno = std::copy(cut.zones[g].begin(), cut.zones[g].end(), zoneno);
    }
    zoneno = out->zoneno.data();
    const std::size_t np = cut.A.size();
    float *coord[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < 3 && c < dims; c++)
        coord[c] = out->coord[c].make(np);
    // The edge parameter of every point, kept with its room for the next
    // cut.
    std::vector<float> &tv = cut_keep().t;
    if (tv.capacity() > CUT_KEPT_BYTES / sizeof(float))
        std::vector<float>().swap(tv);
    tv.resize(np);
    const bool known = cut.at.size() == np;
    for (std::size_t n = 0; n < np; n++) {
        CutPoint at;
        if (known) {
            at = cut.at[n];
        } else {
            double a[3], b[3];
            ends(ctx, cut.A[n], cut.B[n], a, b);
            at = place_on_edge(a, b, map.plane);
        }
        const double *p = at.p;
        if (dims == 3) {
            for (int c = 0; c < 3; c++)
                coord[c][n] = static_cast<float>(p[c]);
        } else {
            for (int c = 0; c < 2; c++)
                coord[c][n] = static_cast<float>(p[0] * map.axis[c][0] + p[1] * map.axis[c][1] +
                                                 p[2] * map.axis[c][2] + map.shift[c]);
        }
        tv[n] = at.t;
    }
    for (const Component &c : comps) {
        OutArray<float> v;
        if (c.zonal) {
            float *z = v.make(nzone);
            for (std::size_t k = 0; k < nzone; k++)
                z[k] = zoneno[k] < c.nels ? c.vals[zoneno[k]] : 0.0f;
        } else {
            float *f = v.make(np);
            for (std::size_t n = 0; n < np; n++) {
                float va = cut.A[n] < c.nels ? c.vals[cut.A[n]] : 0.0f;
                float vb = cut.B[n] < c.nels ? c.vals[cut.B[n]] : 0.0f;
                f[n] = va + tv[n] * (vb - va);
            }
        }
        out->values.push_back(std::move(v));
    }
    if (matlist) {
        int *m = out->matlist.make(nzone);
        for (std::size_t k = 0; k < nzone; k++)
            m[k] = matlist[zoneno[k]];
    }
}

// ---------------------------------------------------------------------------
// Structured blocks.

struct Structured {
    int nx, ny, nz;
    const float *x[3];
    bool rect;
};

// The positions of the ends of a cut edge of a curvilinear block (a
// rectilinear block's cut places its points as it finds them).
void structured_ends(const void *ctx, int a, int b, double *pa, double *pb)
{
    const Structured *s = static_cast<const Structured *>(ctx);
    for (int c = 0; c < 3; c++) {
        pa[c] = s->x[c][a];
        pb[c] = s->x[c][b];
    }
}

void add_polygon(Cut &cut, const int *pts, int n, int zone, int max_size);

// Splits a polygon of more vertices than the groups hold into a quad and
// the rest (a plane cut of a rectilinear zone is at most a hexagon, but
// rounding in the sign test can give any case).
void split_polygon(Cut &cut, const int *pts, int n, int zone, int max_size)
{
    int quad[4] = {pts[0], pts[1], pts[2], pts[3]};
    add_polygon(cut, quad, 4, zone, max_size);
    int rest[kMaxPoly];
    rest[0] = pts[0];
    for (int v = 3; v < n; v++)
        rest[v - 2] = pts[v];
    add_polygon(cut, rest, n - 2, zone, max_size);
}

inline void add_polygon(Cut &cut, const int *pts, int n, int zone, int max_size)
{
    if (n > max_size) {
        split_polygon(cut, pts, n, zone, max_size);
        return;
    }
    std::vector<int> &g = cut.verts[n - 3];
    for (int v = 0; v < n; v++)
        g.push_back(pts[v]);
    cut.zones[n - 3].push_back(zone);
}

// Signs of one node row of a layer (1 for a plane value >= 0): s_lo at
// every i <= a, s_hi at every i >= b, and sign[i] in between (sign[a] and
// sign[b] hold s_lo and s_hi).  A row of one sign has a = hi + 1 and
// b = lo - 1.
struct RowSign {
    int a, b;
    unsigned char s_lo, s_hi;
};

// One node layer of a structured block: a row of signs per j.
struct LayerSigns {
    std::unique_ptr<unsigned char[]> sign;  // ny * nx
    std::vector<RowSign> rows;              // ny
    int nx;
    bool at(int j, int i) const
    {
        const RowSign &r = rows[j];
        return i < r.a ? r.s_lo : i > r.b ? r.s_hi : sign[static_cast<long>(j) * nx + i];
    }
};

// The plane's value at the nodes of a structured block, as
// ((a x + b y) + c z) + d in doubles.  A rectilinear block keeps the three
// products per axis; when each x product runs one way along its axis, a
// row's sign changes at most once and is found by bisection.
class PlaneField {
public:
    PlaneField(const Structured &s, const double *plane) : s_(s), d_(plane[3])
    {
        for (int c = 0; c < 3; c++)
            plane_[c] = plane[c];
        if (!s.rect)
            return;
        const int n[3] = {s.nx, s.ny, s.nz};
        for (int c = 0; c < 3; c++) {
            prod_[c].resize(n[c]);
            for (int i = 0; i < n[c]; i++)
                prod_[c][i] = plane[c] * static_cast<double>(s.x[c][i]);
        }
        bool up = true, down = true;
        for (int i = 1; i < s.nx; i++) {
            up = up && prod_[0][i] >= prod_[0][i - 1];
            down = down && prod_[0][i] <= prod_[0][i - 1];
        }
        monotone_ = up || down;
    }

    // Signs of layer k over i in [lo0, hi0] and j in [lo1, hi1].
    void layer(int k, const int *lo, const int *hi, LayerSigns &out) const
    {
        int hint = (lo[0] + hi[0]) / 2;
        for (int j = lo[1]; j <= hi[1]; j++) {
            unsigned char *row = out.sign.get() + static_cast<long>(j) * s_.nx;
            RowSign &r = out.rows[j];
            if (monotone_) {
                const bool first = positive(lo[0], j, k), last = positive(hi[0], j, k);
                r.s_lo = first;
                r.s_hi = last;
                if (first == last) {
                    r.a = hi[0] + 1;
                    r.b = lo[0] - 1;
                    continue;
                }
                // sign(below) = first, sign(above) = last.  The change lies
                // near the last row's, so the bracket gallops out from there
                // before it is halved.
                int below = lo[0], above = hi[0];
                const int h = std::min(std::max(hint, lo[0]), hi[0] - 1);
                if (positive(h, j, k) == first) {
                    below = h;
                    for (int step = 1; below + step < above; step *= 2) {
                        if (positive(below + step, j, k) != first) {
                            above = below + step;
                            break;
                        }
                        below += step;
                    }
                } else {
                    above = h;
                    for (int step = 1; above - step > below; step *= 2) {
                        if (positive(above - step, j, k) == first) {
                            below = above - step;
                            break;
                        }
                        above -= step;
                    }
                }
                while (above - below > 1) {
                    const int mid = below + (above - below) / 2;
                    (positive(mid, j, k) == first ? below : above) = mid;
                }
                r.a = below;
                r.b = above;
                hint = below;
                row[below] = first;
                row[above] = last;
                continue;
            }
            const long base = (static_cast<long>(k) * s_.ny + j) * s_.nx;
            int a = -1, b = -1;
            for (int i = lo[0]; i <= hi[0]; i++) {
                row[i] = s_.rect ? positive(i, j, k) : positive(base + i);
                if (i > lo[0] && row[i] != row[i - 1]) {
                    if (a < 0)
                        a = i - 1;
                    b = i;
                }
            }
            r.s_lo = row[lo[0]];
            r.s_hi = row[hi[0]];
            r.a = a < 0 ? hi[0] + 1 : a;
            r.b = a < 0 ? lo[0] - 1 : b;
        }
    }

private:
    bool positive(int i, int j, int k) const { return ((prod_[0][i] + prod_[1][j]) + prod_[2][k]) + d_ >= 0; }
    bool positive(long n) const
    {
        return plane_[0] * static_cast<double>(s_.x[0][n]) + plane_[1] * static_cast<double>(s_.x[1][n]) +
                   plane_[2] * static_cast<double>(s_.x[2][n]) + d_ >= 0;
    }

    const Structured &s_;
    double plane_[3];
    double d_;
    std::vector<double> prod_[3];
    bool monotone_ = false;
};

// The i range [from, to] outside of which the rows keep one sign each and
// all agree: node positions for edges between two rows, cell positions
// (cell i between nodes i and i + 1) for the rows of a cell.
template <int n>
inline void changing_span(const RowSign *const *rows, bool cells, int lo, int hi, int &from, int &to)
{
    bool same_lo = true, same_hi = true;
    int a = hi + 1, b = lo - 1;
    for (int r = 0; r < n; r++) {
        same_lo = same_lo && rows[r]->s_lo == rows[0]->s_lo;
        same_hi = same_hi && rows[r]->s_hi == rows[0]->s_hi;
        a = std::min(a, rows[r]->a);
        b = std::max(b, rows[r]->b);
    }
    const int last = cells ? hi - 1 : hi;
    from = same_lo ? a : lo;
    to = same_hi ? b - (cells ? 1 : 0) : last;
    from = std::max(from, lo);
    to = std::min(to, last);
}

// The cut of the zones lo..hi of a structured block into cut (made ready
// for its groups).  Only two node layers of signs are held at a time, and
// rows of one sign cost no more than their ends.
void structured_cut(const Structured &s, const int *lo, const int *hi, const double *plane, Cut &cut)
{
    const int nx = s.nx, ny = s.ny, max_size = cut.ngroups + 2;
    const long layer = static_cast<long>(nx) * ny;
    const PlaneField field(s, plane);
    LayerSigns signs[2];
    for (LayerSigns &l : signs) {
        l.sign.reset(new unsigned char[layer]);
        l.rows.resize(ny);
        l.nx = nx;
    }
    // Point numbers of the cut edges along x and y of two layers and along
    // z between them; an entry is read only for an edge cut in its layer.
    // The tables keep their room for the next cut.
    std::vector<int> &tables = cut_keep().tables;
    if (tables.capacity() > CUT_KEPT_BYTES / sizeof(int))
        std::vector<int>().swap(tables);
    tables.assign(5 * layer, -1);
    int *xe[2] = {tables.data(), tables.data() + layer}, *ye[2] = {tables.data() + 2 * layer, tables.data() + 3 * layer};
    int *ze = tables.data() + 4 * layer;
    // The point on the edge from node (i, j, k) one node on along axis; a
    // rectilinear block places it at once, from its axes.
    const long step[3] = {1, nx, layer};
    auto point = [&](int i, int j, int k, int axis) {
        const long a = k * layer + static_cast<long>(j) * nx + i;
        cut.A.push_back(static_cast<int>(a));
        cut.B.push_back(static_cast<int>(a + step[axis]));
        if (s.rect) {
            const int at[3] = {i, j, k};
            double pa[3], pb[3];
            for (int c = 0; c < 3; c++)
                pa[c] = pb[c] = s.x[c][at[c]];
            pb[axis] = s.x[axis][at[axis] + 1];
            cut.at.push_back(place_on_edge(pa, pb, plane));
        }
        return static_cast<int>(cut.A.size()) - 1;
    };
    auto layer_edges = [&](int k, int slot) {
        const LayerSigns &L = signs[slot];
        field.layer(k, lo, hi, signs[slot]);
        for (int j = lo[1]; j <= hi[1]; j++) {
            const RowSign *row = &L.rows[j];
            int from, to;
            changing_span<1>(&row, true, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++)
                if (L.at(j, i) != L.at(j, i + 1))
                    xe[slot][j * nx + i] = point(i, j, k, 0);
        }
        for (int j = lo[1]; j < hi[1]; j++) {
            const RowSign *rows[2] = {&L.rows[j], &L.rows[j + 1]};
            int from, to;
            changing_span<2>(rows, false, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++)
                if (L.at(j, i) != L.at(j + 1, i))
                    ye[slot][j * nx + i] = point(i, j, k, 1);
        }
    };
    const SliceCase *cases = SliceHexCases();
    int cur = 0;
    layer_edges(lo[2], cur);
    for (int k = lo[2]; k < hi[2]; k++) {
        const int next = 1 - cur;
        layer_edges(k + 1, next);
        const LayerSigns &L0 = signs[cur], &L1 = signs[next];
        for (int j = lo[1]; j <= hi[1]; j++) {
            const RowSign *rows[2] = {&L0.rows[j], &L1.rows[j]};
            int from, to;
            changing_span<2>(rows, false, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++)
                if (L0.at(j, i) != L1.at(j, i))
                    ze[j * nx + i] = point(i, j, k, 2);
        }
        for (int j = lo[1]; j < hi[1]; j++) {
            const RowSign *rows[4] = {&L0.rows[j], &L0.rows[j + 1], &L1.rows[j], &L1.rows[j + 1]};
            int from, to;
            changing_span<4>(rows, true, lo[0], hi[0], from, to);
            for (int i = from; i <= to; i++) {
                const int code = L0.at(j, i) | L0.at(j, i + 1) << 1 | L0.at(j + 1, i + 1) << 2 |
                                 L0.at(j + 1, i) << 3 | L1.at(j, i) << 4 | L1.at(j, i + 1) << 5 |
                                 L1.at(j + 1, i + 1) << 6 | L1.at(j + 1, i) << 7;
                const SliceCase &sc = cases[code];
                if (sc.npolys == 0)
                    continue;
                const int at = j * nx + i;
                const int edge_point[13] = {-1,
                                            xe[cur][at], ye[cur][at + 1], xe[cur][at + nx], ye[cur][at],
                                            xe[next][at], ye[next][at + 1], xe[next][at + nx], ye[next][at],
                                            ze[at], ze[at + 1], ze[at + nx], ze[at + nx + 1]};
                const int zone = i + j * (nx - 1) + k * (nx - 1) * (ny - 1);
                for (int p = 0; p < sc.npolys; p++) {
                    int pts[SLICE_MAX_VERTS];
                    for (int v = 0; v < sc.nverts[p]; v++)
                        pts[v] = edge_point[sc.edges[p][v]];
                    add_polygon(cut, pts, sc.nverts[p], zone, max_size);
                }
            }
        }
        cur = next;
    }
}

// ---------------------------------------------------------------------------
// Ucd blocks.

struct UcdPos {
    const float *x[3];
};

void ucd_pos(const void *ctx, int node, double *p)
{
    const UcdPos *u = static_cast<const UcdPos *>(ctx);
    for (int c = 0; c < 3; c++)
        p[c] = u->x[c] ? u->x[c][node] : 0.0;
}

void ucd_ends(const void *ctx, int a, int b, double *pa, double *pb)
{
    ucd_pos(ctx, a, pa);
    ucd_pos(ctx, b, pb);
}

int shape_of(int type, int size)
{
    switch (type) {
    case DB_ZONETYPE_TET: return size == 4 ? SLICE_TET : -1;
    case DB_ZONETYPE_PYRAMID: return size == 5 ? SLICE_PYRAMID : -1;
    case DB_ZONETYPE_PRISM: return size == 6 ? SLICE_PRISM : -1;
    case DB_ZONETYPE_HEX: return size == 8 ? SLICE_HEX : -1;
    default: return -1;
    }
}

// Point numbers of cut edges, keyed by their two ends in either order: an
// open-addressing table sized once for the vertices to merge.
class EdgePoints {
public:
    explicit EdgePoints(std::size_t nverts)
    {
        std::size_t cap = 16;
        while (cap < 2 * nverts)
            cap *= 2;
        keys_.assign(cap, kEmpty);
        points_.resize(cap);
        mask_ = cap - 1;
    }
    // The point of edge (a, b), or the slot to store one in.
    int *find(int a, int b)
    {
        const std::uint64_t lo = static_cast<std::uint32_t>(a < b ? a : b), hi = static_cast<std::uint32_t>(a < b ? b : a);
        const std::uint64_t key = lo << 32 | hi;
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
        while (keys_[h] != kEmpty && keys_[h] != key)
            h = (h + 1) & mask_;
        if (keys_[h] == kEmpty) {
            keys_[h] = key;
            points_[h] = -1;
        }
        return &points_[h];
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
    std::vector<std::uint64_t> keys_;
    std::vector<int> points_;
    std::size_t mask_;
};

// Cuts the zones of a ucd block; false when the zone list does not fit the
// node count.  ghosts: polygons cut from ghost groups (first of the ten
// groups).
bool ucd_cut(const DBucdmesh *m, const double *plane, bool with_ghosts, Cut &cut, int *ghosts)
{
    const DBzonelist *zl = m->zones;
    cut.init(2 * kGroups);
    *ghosts = 0;
    if (!zl || m->nnodes <= 0)
        return true;
    if (zl->nshapes < 0)
        return false;
    for (int g = 0; g < zl->nshapes; g++)
        if (zl->shapecnt[g] < 0 || zl->shapesize[g] < 0) {
            ErrorMsgf("gen_edge_list: bad shape count %d or size %d", zl->shapecnt[g], zl->shapesize[g]);
            return false;
        }
    const unsigned nnodes = static_cast<unsigned>(m->nnodes);
    UcdPos up{{static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
               static_cast<const float *>(m->coords[2])}};
    std::vector<unsigned char> sign(m->nnodes);
    for (int n = 0; n < m->nnodes; n++) {
        double p[3];
        ucd_pos(&up, n, p);
        sign[n] = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] >= 0;
    }
    // Vertices carry their edge ends until the points are merged.
    std::vector<std::vector<int>> va(cut.ngroups), vb(cut.ngroups);
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int size = g.size;
        const bool ghost = g.first_zone < zl->min_index || g.first_zone > zl->max_index;
        const int shape = g.polyhedral ? -1
                          : zl->shapetype ? shape_of(g.type, size)
                                          : shape_of(size == 4 ? DB_ZONETYPE_TET : size == 5 ? DB_ZONETYPE_PYRAMID
                                                     : size == 6 ? DB_ZONETYPE_PRISM : DB_ZONETYPE_HEX, size);
        const bool sliced = shape >= 0 && (!ghost || with_ghosts);
        const SliceShapeInfo *info = shape >= 0 ? &slice_shape(static_cast<SliceShape>(shape)) : nullptr;
        ZoneNodes zones(zl->nodelist, g);
        const int *nd;
        int nn;
        for (int zone = static_cast<int>(g.first_zone); zones.next(&nd, &nn); zone++) {
            int code = 0;
            for (int c = 0; c < nn; c++) {
                if (static_cast<unsigned>(nd[c]) >= nnodes) {
                    ErrorMsgf("gen_edge_list: node %d out of range", nd[c]);
                    *ghosts = 0;
                    return false;
                }
                if (sliced)
                    code |= sign[nd[c]] << c;
            }
            if (!sliced)
                continue;
            const SliceCase &sc = info->cases[code];
            for (int p = 0; p < sc.npolys; p++) {
                const int n = sc.nverts[p];
                if (n > kMaxPoly)
                    continue;
                const int grp = (ghost ? 0 : kGroups) + n - 3;
                for (int v = 0; v < n; v++) {
                    const int e = sc.edges[p][v] - 1;
                    va[grp].push_back(nd[info->edge[e][0]]);
                    vb[grp].push_back(nd[info->edge[e][1]]);
                }
                cut.zones[grp].push_back(zone);
                if (ghost)
                    (*ghosts)++;
            }
        }
    }
    if (walk.bad()) {
        ErrorMsg("gen_edge_list: the zone list runs past its node list");
        *ghosts = 0;
        return false;
    }
    // Merge the points of each edge, numbered in vertex order.
    std::size_t nverts = 0;
    for (int g = 0; g < cut.ngroups; g++)
        nverts += va[g].size();
    EdgePoints table(nverts);
    for (int g = 0; g < cut.ngroups; g++) {
        cut.verts[g].resize(va[g].size());
        for (std::size_t v = 0; v < va[g].size(); v++) {
            const int a = va[g][v], b = vb[g][v];
            int *known = a != b ? table.find(a, b) : nullptr;
            if (known && *known >= 0) {
                cut.verts[g][v] = *known;
                continue;
            }
            cut.A.push_back(a);
            cut.B.push_back(b);
            cut.verts[g][v] = static_cast<int>(cut.A.size()) - 1;
            if (known)
                *known = cut.verts[g][v];
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Assembly.

void fill_umd(UMD *out, CutData &cd, int dims, int zl_ndims, int origin, int min_index,
              const int *sizes, const int *types, int ngroups)
{
    DBucdmesh *m = out->mesh;
    m->ndims = dims;
    m->nnodes = static_cast<int>(cd.coord[0].size());
    m->datatype = DB_FLOAT;
    for (int c = 0; c < dims; c++)
        m->coords[c] = cd.coord[c].take();
    DBzonelist *zl = owned_record(DBAllocZonelist(), DBFreeZonelist).release();
    m->zones = zl;
    zl->ndims = zl_ndims;
    zl->nzones = static_cast<int>(cd.zoneno.size());
    zl->lnodelist = static_cast<int>(cd.nodelist.size());
    zl->origin = origin;
    zl->nshapes = ngroups;
    zl->shapecnt = cd.counts.take();
    zl->shapesize = dup_raw(sizes, ngroups);
    zl->shapetype = dup_raw(types, ngroups);
    zl->nodelist = cd.nodelist.take();
    zl->min_index = min_index;
    zl->max_index = zl->nzones - 1;
    zl->zoneno = cd.zoneno.take();
}

void copy_material(const DBmaterial *src, CutData &cd, UMD *out)
{
    if (!src)
        return;
    DBmaterial *mat = owned_record(DBAllocMaterial(), DBFreeMaterial).release();
    out->mat = mat;
    mat->id = src->id;
    mat->name = mwd_strdup(src->name);
    mat->ndims = 1;
    mat->dims[0] = static_cast<int>(cd.zoneno.size());
    mat->dims[1] = mat->dims[2] = 1;
    mat->stride[0] = 1;
    mat->nmat = src->nmat;
    mat->matnos = dup_raw(src->matnos, src->nmat);
    mat->matlist = cd.matlist.take();
    mat->mixlen = src->mixlen;
    mat->datatype = src->datatype;
    if (src->mixlen > 0) {
        std::size_t vf = src->datatype == DB_DOUBLE ? sizeof(double) : sizeof(float);
        mat->mix_vf = mwd_calloc(src->mixlen, vf);
        if (src->mix_vf)
            std::memcpy(mat->mix_vf, src->mix_vf, vf * src->mixlen);
        mat->mix_next = dup_raw(src->mix_next, src->mixlen);
        mat->mix_mat = dup_raw(src->mix_mat, src->mixlen);
    }
}

void new_mesh_header(UMD *out, int id, int block_no, const char *name, int cycle, float time, double dtime,
                     int coord_sys, int origin, char *const *units, char *const *labels, int ncopy)
{
    DBucdmesh *m = owned_record(DBAllocUcdmesh(), DBFreeUcdmesh).release();
    out->mesh = m;
    m->id = id;
    m->block_no = block_no;
    m->group_no = -1;
    m->name = mwd_strdup(name);
    m->cycle = cycle;
    m->time = time;
    m->dtime = dtime;
    m->coord_sys = coord_sys;
    m->origin = origin;
    for (int c = 0; c < ncopy; c++) {
        m->units[c] = mwd_strdup(units[c]);
        m->labels[c] = mwd_strdup(labels[c]);
    }
}

// The block's variables on the cut (made only when they have a component
// at all): the source's header, the cut values in component order.
template <typename Var, typename Centering>
void cut_vars(Var *const *vars, int nvars, int ndims, Centering centering, CutData &cd, UMD *out)
{
    int ncomp = 0;
    for (int v = 0; v < nvars; v++)
        ncomp += vars[v]->nvals;
    if (ncomp <= 0)
        return;
    out->vars = mwd_new_array<DBucdvar *>(nvars);
    out->nvars = nvars;
    int k = 0;
    for (int v = 0; v < nvars; v++) {
        const Var *src = vars[v];
        DBucdvar *uv = owned_record(DBAllocUcdvar(), DBFreeUcdvar).release();
        out->vars[v] = uv;
        uv->id = src->id;
        uv->name = mwd_strdup(src->name);
        uv->cycle = src->cycle;
        uv->units = mwd_strdup(src->units);
        uv->label = mwd_strdup(src->label);
        uv->time = src->time;
        uv->dtime = src->dtime;
        uv->meshid = src->meshid;
        uv->datatype = DB_FLOAT;
        uv->nvals = src->nvals;
        uv->ndims = ndims;
        uv->centering = centering(src);
        uv->nels = uv->centering == DB_ZONECENT ? out->mesh->zones->nzones : out->mesh->nnodes;
        uv->vals = mwd_new_array<void *>(src->nvals > 0 ? src->nvals : 1);
        for (int c = 0; c < src->nvals; c++)
            uv->vals[c] = cd.values[k++].take();
    }
}

int quad_slice(const QMD *q, int dims, const SliceMap &map, UMD *out, bool rect)
{
    const DBquadmesh *m = q->mesh;
    Structured s{m->dims[0], m->dims[1], m->dims[2],
                 {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                  static_cast<const float *>(m->coords[2])},
                 rect};
    int max_size = rect ? 6 : 7;
    const CutRunning running;
    Cut &cut = the_cut(max_size - 2);
    if (m->ndims == 3 && s.x[0] && s.x[1] && s.x[2])
        structured_cut(s, m->min_index, m->max_index, map.plane, cut);
    std::vector<Component> comps;
    for (int v = 0; v < q->nvars; v++)
        for (int c = 0; c < q->vars[v]->nvals; c++)
            comps.push_back({static_cast<const float *>(q->vars[v]->vals[c]), q->vars[v]->nels,
                             q->vars[v]->align[0] != 0});
    CutData cd;
    finish_cut(cut, &s, structured_ends, map, dims, comps, q->mat ? q->mat->matlist : nullptr, &cd);
    new_mesh_header(out, m->id, m->block_no, m->name, m->cycle, m->time, m->dtime, m->coord_sys, m->origin,
                    m->units, m->labels, dims == 3 ? 3 : 2);
    const int sizes[5] = {3, 4, 5, 6, 7};
    const int types[5] = {DB_ZONETYPE_TRIANGLE, DB_ZONETYPE_QUAD, DB_ZONETYPE_POLYGON, DB_ZONETYPE_POLYGON,
                          DB_ZONETYPE_POLYGON};
    fill_umd(out, cd, dims, 2, m->origin, 0, sizes, types, max_size - 2);
    cut_vars(q->vars, q->nvars, 2, [](const DBquadvar *v) { return v->align[0] != 0 ? DB_ZONECENT : DB_NODECENT; },
             cd, out);
    copy_material(q->mat, cd, out);
    return 0;
}

void plane_extents(UMD *u, int dims, const SliceFrame &f, const float *src_min, const float *src_max)
{
    if (dims == 3) {
        u->mesh->faces = SliceFacelist(u);
        for (int c = 0; c < 3; c++) {
            u->mesh->min_extents[c] = src_min[c];
            u->mesh->max_extents[c] = src_max[c];
        }
        return;
    }
    u->mesh->min_extents[2] = u->mesh->max_extents[2] = 0;
    // The cut reaches to either side of the origin: its extents are those
    // of the points of its real polygons.
    if (u->mesh->nnodes > 0 && u->mesh->coords[0] && u->mesh->coords[1]) {
        UM_CalcExtents(u->mesh);
        return;
    }
    u->mesh->min_extents[0] = u->mesh->min_extents[1] = 0;
    u->mesh->max_extents[0] = static_cast<float>(f.width);
    u->mesh->max_extents[1] = static_cast<float>(f.height);
}

// Range of the first variable saved for the contour plots; -1 for a
// component count other than 0, 1 or 3.
int save_range(MWD *mwd, const char *who)
{
    int n = first_var_components(mwd);
    if (n != 0 && n != 1 && n != 3) {
        ErrorMsgf("(%s) -- Vector must have 3 components.", who);
        return -1;
    }
    save_var_range(mwd, n);
    return n;
}

}  // namespace

namespace {

// The slices cut so far in double precision, the one cut or used last
// first.  A window is given a slice's floats by the cut, and again by the
// value kept between plots that the cut made (in any window, after the
// window was emptied); the floats find the double-precision slice they
// were rounded from here.  Entries are small: many are kept, so that a
// kept slice finds its own however many others were cut since.
constexpr std::size_t SLICES_KEPT = 256;

std::vector<SliceTransformExact> &slices_kept()
{
    // Its room is taken once: keeping a slice never asks for memory.
    static std::vector<SliceTransformExact> *kept = [] {
        auto *v = new std::vector<SliceTransformExact>;
        v->reserve(SLICES_KEPT);
        return v;
    }();
    return *kept;
}

bool same_floats(const SliceTransformExact &e, const float *plane, const float *to_plane, const float *to_world)
{
    return std::memcmp(e.plane_f, plane, sizeof e.plane_f) == 0 &&
           std::memcmp(e.to_plane_f, to_plane, sizeof e.to_plane_f) == 0 &&
           std::memcmp(e.to_world_f, to_world, sizeof e.to_world_f) == 0;
}

// The entry whose floats these are, moved to the front; none without one.
SliceTransformExact *find_kept(const float *plane, const float *to_plane, const float *to_world)
{
    std::vector<SliceTransformExact> &kept = slices_kept();
    for (std::size_t k = 0; k < kept.size(); k++)
        if (same_floats(kept[k], plane, to_plane, to_world)) {
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                        kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            return &kept.front();
        }
    return nullptr;
}

// The window takes the slice's floats, the slice is kept in double
// precision, and the picks made on the old slice go.
void store_transform(const SliceTransformExact &e)
{
    const int slot = GetActiveDisplay();
    SetSliceTransform(slot, e.plane_f, e.to_plane_f, e.to_world_f);
    if (SliceTransformExact *same = find_kept(e.plane_f, e.to_plane_f, e.to_world_f)) {
        *same = e;
    } else {
        std::vector<SliceTransformExact> &kept = slices_kept();
        if (kept.size() >= SLICES_KEPT)
            kept.pop_back();
        kept.insert(kept.begin(), e);
    }
    window_hooks().free_pick_data(slot);
}

}  // namespace

int GetWindowSliceExact(int window, SliceTransformExact *e)
{
    if (!e || GetSliceTransform(window, e->plane_f, e->to_plane_f, e->to_world_f) != 0)
        return -1;
    if (const SliceTransformExact *kept = find_kept(e->plane_f, e->to_plane_f, e->to_world_f)) {
        *e = *kept;
        return 0;
    }
    std::copy(e->plane_f, e->plane_f + 4, e->plane);
    std::copy(e->to_plane_f, e->to_plane_f + 16, e->to_plane);
    std::copy(e->to_world_f, e->to_world_f + 16, e->to_world);
    return 0;
}

void StoreSliceTransform(const float *points)
{
    // The cut by points is made with these floats (map_of_points).
    SliceTransformExact e;
    CalcSlicePlane(points, points + 3, points + 6, e.plane_f);
    CalcSliceMatrices(points, points + 3, points + 6, e.to_plane_f, e.to_world_f);
    std::copy(e.plane_f, e.plane_f + 4, e.plane);
    std::copy(e.to_plane_f, e.to_plane_f + 16, e.to_plane);
    std::copy(e.to_world_f, e.to_world_f + 16, e.to_world);
    store_transform(e);
}

namespace {

bool empty_umd(const UMD *u)
{
    return !u->mesh || u->mesh->nnodes <= 0 || !u->mesh->zones || u->mesh->zones->nzones <= 0;
}

}  // namespace

// ---------------------------------------------------------------------------

int CalcSlicePlane(const float *U, const float *O, const float *R, float *plane)
{
    double r[3], u[3];
    for (int c = 0; c < 3; c++) {
        r[c] = R[c] - O[c];
        u[c] = U[c] - O[c];
    }
    double n[3] = {r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2], r[0] * u[1] - r[1] * u[0]};
    for (int c = 0; c < 3; c++)
        plane[c] = static_cast<float>(n[c]);
    plane[3] = static_cast<float>(-(n[0] * O[0] + n[1] * O[1] + n[2] * O[2]));
    return 0;
}

void CalcSliceMatrices(const float *U, const float *O, const float *R, float *to_plane, float *to_world)
{
    double X[3], Y[3], Z[3], w[3], xl = 0, yl = 0, dot = 0;
    for (int c = 0; c < 3; c++) {
        X[c] = R[c] - O[c];
        xl += X[c] * X[c];
    }
    xl = std::sqrt(xl);
    for (int c = 0; c < 3; c++) {
        X[c] = xl > 0 ? X[c] / xl : 0;
        w[c] = U[c] - O[c];
        dot += w[c] * X[c];
    }
    for (int c = 0; c < 3; c++) {
        Y[c] = w[c] - dot * X[c];
        yl += Y[c] * Y[c];
    }
    yl = std::sqrt(yl);
    for (int c = 0; c < 3; c++)
        Y[c] = yl > 0 ? Y[c] / yl : 0;
    Z[0] = X[1] * Y[2] - X[2] * Y[1];
    Z[1] = X[2] * Y[0] - X[0] * Y[2];
    Z[2] = X[0] * Y[1] - X[1] * Y[0];
    const double *axes[3] = {X, Y, Z};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            to_plane[4 * r + c] = static_cast<float>(axes[c][r]);
            to_world[4 * r + c] = static_cast<float>(axes[r][c]);
        }
    for (int r = 0; r < 3; r++) {
        to_plane[4 * r + 3] = 0;
        to_world[4 * r + 3] = 0;
    }
    for (int c = 0; c < 3; c++) {
        to_plane[12 + c] = static_cast<float>(-(O[0] * axes[c][0] + O[1] * axes[c][1] + O[2] * axes[c][2]));
        to_world[12 + c] = O[c];
    }
    to_plane[15] = to_world[15] = 1;
}

void SliceTransformPoint(float x, float y, const float *M, float *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = x * M[i] + y * M[4 + i] + M[12 + i];
}

void SliceTransformPoint(double x, double y, const double *M, double *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = x * M[i] + y * M[4 + i] + M[12 + i];
}

int CalcSliceFrame(const float *origin, const float *normal, const float *up, int dims,
                   const float *min_extents, const float *max_extents, SliceFrame *f)
{
    const double o[3] = {origin[0], origin[1], origin[2]}, n[3] = {normal[0], normal[1], normal[2]},
                 u[3] = {up[0], up[1], up[2]};
    return CalcSliceFrame(o, n, u, dims, min_extents, max_extents, f);
}

int CalcSliceFrame(const double *origin, const double *normal, const double *up, int dims,
                   const float *min_extents, const float *max_extents, SliceFrame *f)
{
    double n[3], u[3], nl = 0, ul = 0;
    for (int c = 0; c < 3; c++) {
        nl += normal[c] * normal[c];
        ul += up[c] * up[c];
        f->origin[c] = origin[c];
    }
    nl = std::sqrt(nl);
    ul = std::sqrt(ul);
    if (!finite3(f->origin)) {
        ErrorMsg("(CalcSlicePoints) -- The origin of the slice is not a finite point.");
        return -1;
    }
    if (!(nl > 0) || !std::isfinite(nl)) {
        ErrorMsg("(CalcSlicePoints) -- The normal has no direction: it must have a finite, non-zero length for "
                 "the slice to proceed.");
        return -1;
    }
    for (int c = 0; c < 3; c++) {
        n[c] = normal[c] / nl;
        u[c] = ul > 0 && std::isfinite(ul) ? up[c] / ul : 0;
    }
    // An up vector along the normal, either way, leaves no in-plane
    // direction; so does one of no length.
    bool same = true, opposite = true;
    for (int c = 0; c < 3; c++) {
        same = same && (u[c] - n[c]) * (u[c] - n[c]) < 1e-6;
        opposite = opposite && (u[c] + n[c]) * (u[c] + n[c]) < 1e-6;
    }
    const bool none = !(ul > 0) || !std::isfinite(ul);
    if (same || opposite || none) {
        if (dims != 3) {
            ErrorMsg(none ? "(CalcSlicePoints) -- Your up vector has no direction.  It must have a finite, "
                            "non-zero length for the slice to proceed."
                          : "(CalcSlicePoints) -- Your up vector and your normal are the same vector.  They must "
                            "be different for the slice to proceed.");
            return -1;
        }
        bool z_normal = n[0] == 0 && n[1] == 0 && std::fabs(n[2]) == 1;
        u[0] = z_normal ? 1 : 0;
        u[1] = 0;
        u[2] = z_normal ? 0 : 1;
        if (!z_normal && n[0] == 0 && n[1] == 0)
            u[0] = 1, u[2] = 0;
        // An up vector along a normal close to z.
        if ((u[0] - n[0]) * (u[0] - n[0]) + (u[1] - n[1]) * (u[1] - n[1]) + (u[2] - n[2]) * (u[2] - n[2]) < 1e-6 ||
            (u[0] + n[0]) * (u[0] + n[0]) + (u[1] + n[1]) * (u[1] + n[1]) + (u[2] + n[2]) * (u[2] + n[2]) < 1e-6)
            u[0] = 1, u[2] = 0;
    }
    // X = u x n (to the right), Z = n, Y = Z x X (the up vector across
    // the normal): perpendicular and of unit length, in double precision.
    double a[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
    const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(al > 0)) {
        ErrorMsg("(CalcSlicePoints) -- Your up vector and your normal are the same vector.  They must be "
                 "different for the slice to proceed.");
        return -1;
    }
    for (int c = 0; c < 3; c++) {
        f->x[c] = a[c] / al;
        f->z[c] = n[c];
    }
    f->y[0] = f->z[1] * f->x[2] - f->z[2] * f->x[1];
    f->y[1] = f->z[2] * f->x[0] - f->z[0] * f->x[2];
    f->y[2] = f->z[0] * f->x[1] - f->z[1] * f->x[0];
    double L = 0;
    for (int c = 0; c < 3; c++) {
        double d = double(max_extents[c]) - min_extents[c];
        L += d * d;
    }
    L = std::sqrt(L);
    if (!(L > 0) || !std::isfinite(L))
        L = 1;
    f->width = f->height = L;
    return 0;
}

int CalcSlicePoints(const float *origin, const float *normal, const float *up, int dims,
                    const float *min_extents, const float *max_extents, float *points)
{
    SliceFrame f;
    if (CalcSliceFrame(origin, normal, up, dims, min_extents, max_extents, &f) != 0)
        return -1;
    for (int c = 0; c < 3; c++) {
        points[c] = static_cast<float>(f.origin[c] + f.height * f.y[c]);
        points[3 + c] = origin[c];
        points[6 + c] = static_cast<float>(f.origin[c] + f.width * f.x[c]);
    }
    return 0;
}

int SliceRectBlock(const QMD *qmd, int dims, const float *M, const float *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, true);
}

int SliceCurvBlock(const QMD *qmd, int dims, const float *M, const float *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, false);
}

int SliceRectBlock(const QMD *qmd, int dims, const double *M, const double *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, true);
}

int SliceCurvBlock(const QMD *qmd, int dims, const double *M, const double *plane, UMD *out)
{
    return quad_slice(qmd, dims, map_of(M, plane), out, false);
}

namespace {

int ucd_slice(const UMD *umd, int dims, const SliceMap &map, UMD *out)
{
    const DBucdmesh *m = umd->mesh;
    std::vector<Component> comps;
    bool covered = true;
    for (int v = 0; v < umd->nvars; v++) {
        const DBucdvar *var = umd->vars[v];
        bool zonal = var->centering == DB_ZONECENT;
        if (!zonal && var->nels < m->nnodes)
            covered = false;
        for (int c = 0; c < var->nvals; c++)
            comps.push_back({static_cast<const float *>(var->vals[c]), var->nels, zonal});
    }
    const CutRunning running;
    Cut &cut = the_cut(2 * kGroups);
    int ghosts = 0;
    if (!ucd_cut(m, map.plane, covered, cut, &ghosts))
        cut.init(2 * kGroups);
    UcdPos up{{static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
               static_cast<const float *>(m->coords[2])}};
    CutData cd;
    finish_cut(cut, &up, ucd_ends, map, dims, comps, umd->mat ? umd->mat->matlist : nullptr, &cd);
    // Values and materials were taken by zone index; the polygons then
    // carry the source zone list's own numbers when it has them.
    const DBzonelist *szl = m->zones;
    if (szl && szl->zoneno)
        for (std::size_t k = 0; k < cd.zoneno.size(); k++) {
            int &z = cd.zoneno.data()[k];
            z = z < szl->nzones ? szl->zoneno[z] : z;
        }
    new_mesh_header(out, m->id, m->block_no, m->name, m->cycle, m->time, m->dtime, m->coord_sys, m->origin,
                    m->units, m->labels, 3);
    const int sizes[10] = {3, 4, 5, 6, 7, 3, 4, 5, 6, 7};
    const int types[10] = {DB_ZONETYPE_TRIANGLE, DB_ZONETYPE_QUAD, DB_ZONETYPE_POLYGON, DB_ZONETYPE_POLYGON,
                           DB_ZONETYPE_POLYGON, DB_ZONETYPE_TRIANGLE, DB_ZONETYPE_QUAD, DB_ZONETYPE_POLYGON,
                           DB_ZONETYPE_POLYGON, DB_ZONETYPE_POLYGON};
    fill_umd(out, cd, dims, dims, m->origin, ghosts, sizes, types, 10);
    if (szl && szl->gzoneno) {
        std::vector<int> g;
        for (int g0 = 0, z = 0; g0 < cut.ngroups; g0++)
            for (int zone : cut.zones[g0]) {
                g.push_back(zone < szl->nzones ? szl->gzoneno[zone] : 0);
                z++;
            }
        out->mesh->zones->gzoneno = dup_array(g);
    }
    cut_vars(umd->vars, umd->nvars, dims, [](const DBucdvar *v) { return v->centering; }, cd, out);
    copy_material(umd->mat, cd, out);
    return 0;
}

}  // namespace

int SliceUcdBlock(const UMD *umd, int dims, const float *M, const float *plane, UMD *out)
{
    return ucd_slice(umd, dims, map_of(M, plane), out);
}

int SliceUcdBlock(const UMD *umd, int dims, const double *M, const double *plane, UMD *out)
{
    return ucd_slice(umd, dims, map_of(M, plane), out);
}

std::size_t ReleaseSliceLists(void)
{
    CutKeep &keep = cut_keep();
    if (keep.running)
        return 0;
    const std::size_t bytes = keep.cut.room() + sizeof(float) * keep.t.capacity() + sizeof(int) * keep.tables.capacity();
    keep.cut = Cut();
    std::vector<float>().swap(keep.t);
    std::vector<int>().swap(keep.tables);
    return bytes;
}

DBfacelist *SliceFacelist(const UMD *umd)
{
    if (!umd || !umd->mesh)
        return nullptr;
    const DBzonelist *zl = umd->mesh->zones;
    if (!zl)
        return owned_record(DBAllocFacelist(), DBFreeFacelist).release();
    std::vector<int> sizes, counts;
    // Polygons of the real zones; the walk steps over the other groups.
    std::vector<ZoneGroup> groups;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int t = zl->shapetype ? g.type : DB_ZONETYPE_POLYGON;
        if (g.first_zone >= zl->min_index && g.first_zone <= zl->max_index && g.count > 0 &&
            g.size > 2 &&
            (t == DB_ZONETYPE_POLYGON || t == DB_ZONETYPE_TRIANGLE || t == DB_ZONETYPE_QUAD))
            groups.push_back(g);
    }
    for (const ZoneGroup &g : groups) {
        std::size_t s = 0;
        while (s < sizes.size() && sizes[s] != g.size)
            s++;
        if (s == sizes.size()) {
            sizes.push_back(g.size);
            counts.push_back(0);
        }
        counts[s] += g.count;
    }
    if (sizes.empty())
        return nullptr;
    std::size_t nnodes = 0, nfaces = 0;
    for (std::size_t s = 0; s < sizes.size(); s++) {
        nnodes += static_cast<std::size_t>(counts[s]) * static_cast<std::size_t>(sizes[s]);
        nfaces += static_cast<std::size_t>(counts[s]);
    }
    OutArray<int> nodes, zones;
    int *n = nodes.make(nnodes), *f = zones.make(nfaces);
    for (int size : sizes)
        for (const ZoneGroup &g : groups)
            if (g.size == size) {
                n = std::copy(g.zone_nodes(zl->nodelist, 0), g.zone_nodes(zl->nodelist, g.count), n);
                for (int z = 0; z < g.count; z++)
                    *f++ = static_cast<int>(g.first_zone) + z;
            }
    auto owned = owned_record(DBAllocFacelist(), DBFreeFacelist);
    DBfacelist *fl = owned.get();
    fl->ndims = umd->mesh->ndims;
    fl->origin = umd->mesh->origin;
    fl->nshapes = static_cast<int>(sizes.size());
    fl->shapecnt = dup_array(counts);
    fl->shapesize = dup_array(sizes);
    fl->nfaces = static_cast<int>(nfaces);
    fl->lnodelist = static_cast<int>(nnodes);
    fl->nodelist = nodes.take();
    fl->zoneno = zones.take();
    return owned.release();
}

namespace {

// The block sliced by the map into a new UMD and its extents set (those
// of a flattened slice without points the frame's).
template <typename Block, typename Slicer>
UMD *slice_with(const Block *block, int dims, const SliceMap &map, const SliceFrame &f, Slicer slicer)
{
    std::unique_ptr<UMD, void (*)(UMD *)> u(UMD_New(), UMD_Free);
    slicer(block, dims, map, u.get());
    plane_extents(u.get(), dims, f, block->mesh->min_extents, block->mesh->max_extents);
    return u.release();
}

// Three points' plane and matrices, in floats as the window keeps them.
SliceMap map_of_points(const float *points)
{
    float plane[4], M[16], W[16];
    CalcSlicePlane(points, points + 3, points + 6, plane);
    CalcSliceMatrices(points, points + 3, points + 6, M, W);
    return map_of(M, plane);
}

int rect_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out) { return quad_slice(q, dims, map, out, true); }
int curv_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out) { return quad_slice(q, dims, map, out, false); }

// The window keeps the slice's plane and matrices in floats, made from
// the frame in double precision: the plane (a, b, c) = (R - O) x (U - O)
// with R = O + width X and U = O + height Y.
// The double-precision copy is the map the cut was made by (map_of(f)),
// so that the picks cut the same polygons.
void store_frame(const SliceFrame &f)
{
    SliceTransformExact e;
    const SliceMap map = map_of(f);
    const double *axes[3] = {f.x, f.y, f.z};
    for (int c = 0; c < 4; c++)
        e.plane[c] = map.plane[c];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            e.to_plane[4 * r + c] = map.axis[c][r];
            e.to_world[4 * r + c] = axes[r][c];
        }
    for (int r = 0; r < 3; r++)
        e.to_plane[4 * r + 3] = e.to_world[4 * r + 3] = 0;
    for (int c = 0; c < 3; c++) {
        e.to_plane[12 + c] = map.shift[c];
        e.to_world[12 + c] = f.origin[c];
    }
    e.to_plane[15] = e.to_world[15] = 1;
    const double scale = f.width * f.height;
    for (int c = 0; c < 4; c++)
        e.plane_f[c] = static_cast<float>(scale * e.plane[c]);
    for (int k = 0; k < 16; k++) {
        e.to_plane_f[k] = static_cast<float>(e.to_plane[k]);
        e.to_world_f[k] = static_cast<float>(e.to_world[k]);
    }
    store_transform(e);
}

// The slice of every block by a map (and the frame it came from, whose
// axes were checked); points: the points it came from, or none.
int slice_blocks(MWD *mwd, int dims, const SliceMap &map, const SliceFrame &f, const float *points)
{
    if (save_range(mwd, "ArbitrarySlice") < 0)
        return -1;
    // The blocks are let go only once every slice is made: a slice that
    // runs out of memory leaves the data as it was, and the slices made
    // before it are freed.
    struct Slices {
        std::vector<UMD *> blocks;
        ~Slices()
        {
            for (UMD *u : blocks)
                UMD_Free(u);
        }
    } kept;
    auto keep = [&](UMD *u) {
        std::unique_ptr<UMD, void (*)(UMD *)> slice(u, UMD_Free);
        if (!empty_umd(u)) {
            kept.blocks.push_back(u);
            slice.release();
        }
    };
    for (int n = 0; n < mwd->nqmesh; n++) {
        QMD *q = mwd->qmd[n];
        keep(q->mesh->coordtype == DB_COLLINEAR ? slice_with(q, dims, map, f, rect_slicer)
                                                : slice_with(q, dims, map, f, curv_slicer));
    }
    for (int n = 0; n < mwd->numesh; n++)
        keep(slice_with(mwd->umd[n], dims, map, f, ucd_slice));
    UMD **sliced = kept.blocks.empty() ? nullptr : dup_array(kept.blocks);
    if (points)
        StoreSliceTransform(points);
    else
        store_frame(f);
    for (int n = 0; n < mwd->nqmesh; n++)
        QMD_Free(mwd->qmd[n]);
    for (int n = 0; n < mwd->numesh; n++)
        UMD_Free(mwd->umd[n]);
    std::free(mwd->qmd);
    std::free(mwd->umd);
    mwd->qmd = nullptr;
    mwd->nqmesh = 0;
    mwd->numesh = static_cast<int>(kept.blocks.size());
    mwd->umd = sliced;
    kept.blocks.clear();
    if (dims == 2) {
        MWD_CalcExtents(mwd);
        mwd->nspace--;
    }
    mwd->ndims--;
    return 0;
}

}  // namespace

UMD *ArbSliceRect(const QMD *qmd, int dims, const float *points)
{
    return slice_with(qmd, dims, map_of_points(points), frame_of_points(points), rect_slicer);
}

UMD *ArbSliceCurv(const QMD *qmd, int dims, const float *points)
{
    return slice_with(qmd, dims, map_of_points(points), frame_of_points(points), curv_slicer);
}

UMD *ArbSliceUcd(const UMD *umd, int dims, const float *points)
{
    return slice_with(umd, dims, map_of_points(points), frame_of_points(points), ucd_slice);
}

UMD *ArbSliceCurvFrame(const QMD *qmd, int dims, const SliceFrame *f)
{
    return slice_with(qmd, dims, map_of(*f), *f, curv_slicer);
}

UMD *ArbSliceUcdFrame(const UMD *umd, int dims, const SliceFrame *f)
{
    return slice_with(umd, dims, map_of(*f), *f, ucd_slice);
}

void StoreSliceFrame(const SliceFrame *f)
{
    store_frame(*f);
}

int ArbitrarySlice(MWD *mwd, int dims, const float *points)
{
    if (!mwd || !points)
        return -1;
    if (mwd->ndims != 3) {
        ErrorMsg("(ArbitrarySlice) -- Only implemented for 3D meshes.");
        return -1;
    }
    // The directions of the points span the plane when they are
    // perpendicular, whatever their lengths.
    double cosine = 0;
    const SliceFrame f = frame_of_points(points, &cosine);
    if (!(f.width > 0 && f.height > 0) || !finite3(f.origin) || !finite3(f.x) || !finite3(f.y)) {
        ErrorMsg("(ArbitrarySlice) -- The slice's three points do not span a plane.");
        return -1;
    }
    if (std::fabs(cosine) > SLICE_PERPENDICULAR) {
        ErrorMsgf("(ArbitrarySlice) -- The slice's directions are not perpendicular: the cosine of their angle is "
                  "%g.",
                  cosine);
        return -1;
    }
    return slice_blocks(mwd, dims, map_of_points(points), f, points);
}

int ArbitrarySliceFrame(MWD *mwd, int dims, const SliceFrame *f)
{
    if (!mwd || !f)
        return -1;
    if (mwd->ndims != 3) {
        ErrorMsg("(ArbitrarySlice) -- Only implemented for 3D meshes.");
        return -1;
    }
    const double *axes[3] = {f->x, f->y, f->z};
    bool unit = finite3(f->origin) && f->width > 0 && f->height > 0;
    double worst = 0;
    for (int a = 0; a < 3 && unit; a++) {
        unit = finite3(axes[a]) &&
               std::fabs(axes[a][0] * axes[a][0] + axes[a][1] * axes[a][1] + axes[a][2] * axes[a][2] - 1) < 1e-9;
        const double *b = axes[(a + 1) % 3];
        worst = std::max(worst, std::fabs(axes[a][0] * b[0] + axes[a][1] * b[1] + axes[a][2] * b[2]));
    }
    if (!unit) {
        ErrorMsg("(ArbitrarySlice) -- The slice's origin or axes are not finite, or its axes are not of unit "
                 "length.");
        return -1;
    }
    if (worst > 1e-9) {
        ErrorMsgf("(ArbitrarySlice) -- The slice's axes are not perpendicular: the cosine of an angle between "
                  "them is %g.",
                  worst);
        return -1;
    }
    return slice_blocks(mwd, dims, map_of(*f), *f, nullptr);
}

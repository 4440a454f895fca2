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
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/zone_shapes.h"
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
    double tol = 0;                         // the block's on-plane tolerance
    void init(int groups)
    {
        // Each grown on its own: a resize that runs out of memory leaves
        // the two lists of different lengths until the next cut.
        if (verts.size() < static_cast<std::size_t>(groups))
            verts.resize(groups);
        if (zones.size() < static_cast<std::size_t>(groups))
            zones.resize(groups);
        ngroups = groups;
        tol = 0;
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
        for (const std::vector<int> &v : verts)
            bytes += sizeof(int) * v.capacity();
        for (const std::vector<int> &z : zones)
            bytes += sizeof(int) * z.capacity();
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

// Nodes nearer the plane than this fraction of their block's size lie on
// it: a few times what the rounding of float coordinates (and of a plane
// given in floats) moves a node of a block at the origin off a plane
// through it, and the same fraction wherever the block lies and whatever
// its units.  A node on the plane counts on its positive side, and the
// points of the edges it ends lie on it exactly.
constexpr double ON_PLANE = 0x1p-20;

// The tolerance of a block whose nodes span the box lo..hi, in the units of
// the plane's values (which carry the length of its normal).
double on_plane_tolerance(const double *plane, const double *lo, const double *hi)
{
    double diag = 0;
    for (int c = 0; c < 3; c++)
        if (hi[c] > lo[c])
            diag += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    const double normal = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    const double tol = ON_PLANE * normal * std::sqrt(diag);
    return std::isfinite(tol) ? tol : 0.0;
}

// The plane's value at p, nought for a point on the plane.
inline double plane_value(const double *plane, const double *p, double tol)
{
    const double f = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    return std::fabs(f) <= tol ? 0.0 : f;
}

// The point where the plane crosses the edge from a to b (a node-point,
// a == b, lies at its node).
inline CutPoint place_on_edge(const double *a, const double *b, const double *plane, double tol)
{
    const double fa = plane_value(plane, a, tol);
    const double fb = plane_value(plane, b, tol);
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
            at = place_on_edge(a, b, map.plane, cut.tol);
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
// Faces lying in the plane.
//
// A zone with a whole face on the plane and its other corners on one side
// of it cuts nothing.  Its cut case gives the face when the zone lies on
// the negative side (the face's corners count as positive); a zone on the
// positive side gives it only when no zone lies across the face on the
// other side: in its block (a ghost zone there belongs to another block,
// which gives the face) or in another block (SeamFaces).  So every face in
// the plane is given once, whichever way the normal points.

// A face named by where its corners lie, sorted (unused corners +inf), so
// that the faces of zones of two blocks, or of nodes given twice, meet.
using FaceKey = std::array<float, 12>;

FaceKey face_key(const double (*p)[3], int n)
{
    std::array<std::array<float, 3>, 4> corners;
    for (int v = 0; v < 4; v++)
        for (int c = 0; c < 3; c++)
            corners[v][c] = v < n ? static_cast<float>(p[v][c]) : HUGE_VALF;
    std::sort(corners.begin(), corners.end());
    FaceKey key;
    for (int v = 0; v < 4; v++)
        for (int c = 0; c < 3; c++)
            key[3 * v + c] = corners[v][c];
    return key;
}

// What the slice of one block of several is told, and tells, of the faces
// on its outside that lie in the plane.
struct SeamFaces {
    std::set<FaceKey> given;                       // out: faces it gave from the positive side
    const std::set<FaceKey> *withheld = nullptr;   // in: faces another block gives
};

// A face of a zone on the positive side, to be given when nothing lies
// across it: its corner nodes in order, their places, its zone.
struct PlaneFace {
    int node[4];
    double at[4][3];
    int n;
    int zone;
    bool ghost;
};

// The corners of a face in the order whose right-hand normal points to
// the plane's positive side, as every polygon of the cut runs.
void orient_face(PlaneFace &f, const double *plane)
{
    double normal[3] = {0, 0, 0};
    for (int v = 0; v < f.n; v++) {
        const double *p = f.at[v], *q = f.at[(v + 1) % f.n];
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    if (normal[0] * plane[0] + normal[1] * plane[1] + normal[2] * plane[2] >= 0)
        return;
    for (int v = 1; v < f.n - v; v++) {
        std::swap(f.node[v], f.node[f.n - v]);
        for (int c = 0; c < 3; c++)
            std::swap(f.at[v][c], f.at[f.n - v][c]);
    }
}

// The faces of a block's zones on the positive side to give: those that
// no zone of the block on the negative side lies against (own: the keys
// of such faces among them) and that no other block gives.
template <typename Give>
void give_plane_faces(std::vector<PlaneFace> &faces, const std::set<FaceKey> &own, SeamFaces *seams, Give give)
{
    for (PlaneFace &f : faces) {
        const FaceKey key = face_key(f.at, f.n);
        if (own.count(key) || (seams && seams->withheld && seams->withheld->count(key)))
            continue;
        if (seams)
            seams->given.insert(key);
        give(f);
    }
}

// Whether the corners of a zone in mask hold one of its faces whole.
bool holds_face(const kvx_shapes::ZoneShape &sh, unsigned mask)
{
    for (int fi = 0; fi < sh.nfaces; fi++) {
        bool all = true;
        for (int v = 0; v < sh.face_size[fi] && all; v++)
            all = (mask >> sh.faces[fi][v]) & 1;
        if (all)
            return true;
    }
    return false;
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
    unsigned char on;   // ROW_ON_*: nodes of the row on the plane, where known
};
// A row has nodes on the plane; its first; its last.  A row whose nodes
// were not all looked at has all three.
constexpr unsigned char ROW_ON_ANY = 1, ROW_ON_FIRST = 2, ROW_ON_LAST = 4, ROW_ON_UNKNOWN = 7;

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
    PlaneField(const Structured &s, const double *plane, double tol) : s_(s), d_(plane[3]), tol_(tol)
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
        // Whether the plane can hold a zone's face along an axis: its
        // values at two neighbouring nodes along it differ by no more than
        // twice the tolerance (and the rounding of their sums).
        for (int c = 0; c < 3; c++)
            for (int i = 1; i < n[c] && !level_[c]; i++)
                level_[c] = std::fabs(prod_[c][i] - prod_[c][i - 1]) <= 4 * tol;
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
                r.on = ROW_ON_UNKNOWN;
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
            // Nodes on the plane at the row's ends, and anywhere in a row
            // on a side of the range.
            r.on = static_cast<unsigned char>((value(lo[0], j, k) == 0 ? ROW_ON_FIRST | ROW_ON_ANY : 0) |
                                              (value(hi[0], j, k) == 0 ? ROW_ON_LAST | ROW_ON_ANY : 0));
            if (!r.on && (j == lo[1] || j == hi[1] || k == lo[2] || k == hi[2]))
                for (int i = lo[0] + 1; i < hi[0] && !r.on; i++)
                    r.on = value(i, j, k) == 0 ? ROW_ON_ANY : 0;
            r.s_lo = row[lo[0]];
            r.s_hi = row[hi[0]];
            r.a = a < 0 ? hi[0] + 1 : a;
            r.b = a < 0 ? lo[0] - 1 : b;
        }
    }

    // Whether the plane may hold a face of a zone across axis a (one on a
    // rectilinear block's side across it).
    bool may_hold_side(int a) const { return !s_.rect || (level_[(a + 1) % 3] && level_[(a + 2) % 3]); }

    // The plane's value at node (i, j, k), nought on the plane.
    double value(int i, int j, int k) const
    {
        const double f = s_.rect ? raw(i, j, k) : raw(i + static_cast<long>(s_.nx) * (j + static_cast<long>(s_.ny) * k));
        return std::fabs(f) <= tol_ ? 0.0 : f;
    }

private:
    double raw(int i, int j, int k) const { return ((prod_[0][i] + prod_[1][j]) + prod_[2][k]) + d_; }
    double raw(long n) const
    {
        return plane_[0] * static_cast<double>(s_.x[0][n]) + plane_[1] * static_cast<double>(s_.x[1][n]) +
               plane_[2] * static_cast<double>(s_.x[2][n]) + d_;
    }
    // On the plane or beyond it on its positive side.
    bool positive(int i, int j, int k) const { return raw(i, j, k) >= -tol_; }
    bool positive(long n) const { return raw(n) >= -tol_; }

    const Structured &s_;
    double plane_[3];
    double d_;
    double tol_;
    std::vector<double> prod_[3];
    bool level_[3] = {false, false, false};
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

// Where node (i, j, k) of a structured block lies.
void structured_node(const Structured &s, int i, int j, int k, double *p)
{
    if (s.rect) {
        p[0] = s.x[0][i];
        p[1] = s.x[1][j];
        p[2] = s.x[2][k];
        return;
    }
    const long n = i + static_cast<long>(s.nx) * (j + static_cast<long>(s.ny) * k);
    for (int c = 0; c < 3; c++)
        p[c] = s.x[c][n];
}

// Widens the box lo..hi to hold p.
inline void widen(double *lo, double *hi, const double *p)
{
    for (int c = 0; c < 3; c++) {
        lo[c] = p[c] < lo[c] ? p[c] : lo[c];
        hi[c] = p[c] > hi[c] ? p[c] : hi[c];
    }
}

// The size of a structured block, for its on-plane tolerance: the box of
// its axes, or of some sixty nodes along each of the twelve edges of a
// curvilinear block's index range, their ends included (a measure of its
// size that costs no pass over every node).
void structured_box(const Structured &s, double *lo, double *hi)
{
    for (int c = 0; c < 3; c++) {
        lo[c] = HUGE_VAL;
        hi[c] = -HUGE_VAL;
    }
    const int n[3] = {s.nx, s.ny, s.nz};
    if (s.rect) {
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < n[c]; k++) {
                const double v = s.x[c][k];
                lo[c] = v < lo[c] ? v : lo[c];
                hi[c] = v > hi[c] ? v : hi[c];
            }
        return;
    }
    for (int a = 0; a < 3; a++) {
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        const int step = n[a] > 64 ? n[a] / 64 : 1;
        for (int e = 0; e < 4 && n[a] > 0; e++)
            for (int t = 0;; t = std::min(t + step, n[a] - 1)) {
                int ijk[3];
                ijk[a] = t;
                ijk[u] = e & 1 ? n[u] - 1 : 0;
                ijk[v] = e & 2 ? n[v] - 1 : 0;
                double p[3];
                structured_node(s, ijk[0], ijk[1], ijk[2], p);
                widen(lo, hi, p);
                if (t == n[a] - 1)
                    break;
            }
    }
}

// Calls face(f) for every face on the sides of a structured block's real
// range that lies in the plane, of a real zone whose other corners lie on
// the positive side (positive) or the negative side.  open_only: only the
// sides of the block's nodes (beyond another side lies a ghost zone, whose
// block gives what lies against it).  sides: bit 2 a + end for the side
// at the low (end 0) or high end of axis a that may hold nodes on the
// plane.
template <typename F>
void structured_plane_faces(const Structured &s, const PlaneField &field, const int *lo, const int *hi,
                            bool positive, bool open_only, F face, unsigned sides = 63)
{
    const int n[3] = {s.nx, s.ny, s.nz};
    for (int a = 0; a < 3; a++)
        if (hi[a] <= lo[a])
            return;
    // Per node of a side: -1, 0, 1 below, on, above the plane; 2 for a
    // node of no value.
    auto state = [&](const int *ijk) -> signed char {
        const double f = field.value(ijk[0], ijk[1], ijk[2]);
        return f == 0 ? 0 : f > 0 ? 1 : f < 0 ? -1 : 2;
    };
    const signed char beyond = positive ? 1 : -1;
    std::vector<signed char> side, inner;
    for (int a = 0; a < 3; a++) {
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        const int nu = hi[u] - lo[u] + 1, nv = hi[v] - lo[v] + 1;
        if (!field.may_hold_side(a))
            continue;
        for (int end = 0; end < 2; end++) {
            if (open_only && (end ? hi[a] != n[a] - 1 : lo[a] != 0))
                continue;
            if (!((sides >> (2 * a + end)) & 1))
                continue;
            const int layer[2] = {end ? hi[a] : lo[a], end ? hi[a] - 1 : lo[a] + 1};
            auto node = [&](int l, int iu, int iv, int *ijk) {
                ijk[a] = layer[l];
                ijk[u] = lo[u] + iu;
                ijk[v] = lo[v] + iv;
            };
            side.assign(static_cast<std::size_t>(nu) * nv, 2);
            bool any = false;
            for (int iv = 0; iv < nv; iv++)
                for (int iu = 0; iu < nu; iu++) {
                    int ijk[3];
                    node(0, iu, iv, ijk);
                    side[iu + static_cast<std::size_t>(nu) * iv] = state(ijk);
                    any = any || side[iu + static_cast<std::size_t>(nu) * iv] == 0;
                }
            if (!any)
                continue;
            inner.assign(static_cast<std::size_t>(nu) * nv, 2);
            for (int iv = 0; iv < nv; iv++)
                for (int iu = 0; iu < nu; iu++) {
                    int ijk[3];
                    node(1, iu, iv, ijk);
                    inner[iu + static_cast<std::size_t>(nu) * iv] = state(ijk);
                }
            const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int zv = 0; zv + 1 < nv; zv++)
                for (int zu = 0; zu + 1 < nu; zu++) {
                    bool on = true, away = false, across = false;
                    for (const auto &c : corner) {
                        const std::size_t at = zu + c[0] + static_cast<std::size_t>(nu) * (zv + c[1]);
                        on = on && side[at] == 0;
                        away = away || inner[at] == beyond;
                        across = across || (inner[at] != 0 && inner[at] != beyond);
                    }
                    if (!on || !away || across)
                        continue;
                    PlaneFace f;
                    f.n = 4;
                    f.ghost = false;
                    for (int q = 0; q < 4; q++) {
                        int ijk[3];
                        node(0, zu + corner[q][0], zv + corner[q][1], ijk);
                        f.node[q] = static_cast<int>(ijk[0] + static_cast<long>(s.nx) * (ijk[1] + static_cast<long>(s.ny) * ijk[2]));
                        structured_node(s, ijk[0], ijk[1], ijk[2], f.at[q]);
                    }
                    int z[3];
                    z[a] = end ? hi[a] - 1 : lo[a];
                    z[u] = lo[u] + zu;
                    z[v] = lo[v] + zv;
                    f.zone = z[0] + z[1] * (s.nx - 1) + z[2] * (s.nx - 1) * (s.ny - 1);
                    face(f);
                }
        }
    }
}

// The cut of the zones lo..hi of a structured block into cut (made ready
// for its groups).  Only two node layers of signs are held at a time, and
// rows of one sign cost no more than their ends.
void structured_cut(const Structured &s, const int *lo, const int *hi, const double *plane, SeamFaces *seams,
                    Cut &cut)
{
    const int nx = s.nx, ny = s.ny, max_size = cut.ngroups + 2;
    const long layer = static_cast<long>(nx) * ny;
    double box_lo[3], box_hi[3];
    structured_box(s, box_lo, box_hi);
    cut.tol = on_plane_tolerance(plane, box_lo, box_hi);
    const double tol = cut.tol;
    const PlaneField field(s, plane, tol);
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
            cut.at.push_back(place_on_edge(pa, pb, plane, tol));
        }
        return static_cast<int>(cut.A.size()) - 1;
    };
    // The sides of the real range that have nodes on the plane.
    unsigned sides_on = 0;
    auto layer_edges = [&](int k, int slot) {
        const LayerSigns &L = signs[slot];
        field.layer(k, lo, hi, signs[slot]);
        for (int j = lo[1]; j <= hi[1]; j++) {
            const unsigned on = L.rows[j].on;
            sides_on |= (on & ROW_ON_FIRST ? 1u : 0u) | (on & ROW_ON_LAST ? 2u : 0u);
            if (on & ROW_ON_ANY)
                sides_on |= (j == lo[1] ? 4u : 0u) | (j == hi[1] ? 8u : 0u) | (k == lo[2] ? 16u : 0u) |
                            (k == hi[2] ? 32u : 0u);
        }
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
    // A zone whose positive corners all lie on the plane touches it: its
    // case gives the face it holds there, and nothing of worth when they
    // hold no whole face (only an edge or a node, a polygon of no area).
    const kvx_shapes::ZoneShape &hex = kvx_shapes::ZONE_HEX;
    auto touches_only = [&](int code, int i, int j, int k) {
        for (int c = 0; c < 8; c++)
            if ((code >> c) & 1) {
                const double f = field.value(i + (hex.corner[c][0] > 0), j + (hex.corner[c][1] > 0),
                                             k + (hex.corner[c][2] > 0));
                if (f != 0)
                    return false;
            }
        return !holds_face(hex, static_cast<unsigned>(code));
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
                if (sc.npolys == 0 || touches_only(code, i, j, k))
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
    // Faces on the block's open sides that lie in the plane, of zones on
    // its positive side; a node-point (both ends the node) at each corner.
    std::vector<PlaneFace> faces;
    structured_plane_faces(s, field, lo, hi, true, true, [&](const PlaneFace &f) { faces.push_back(f); }, sides_on);
    if (faces.empty())
        return;
    std::set<FaceKey> keys, own;
    for (const PlaneFace &f : faces)
        keys.insert(face_key(f.at, f.n));
    structured_plane_faces(s, field, lo, hi, false, false, [&](const PlaneFace &f) {
        const FaceKey key = face_key(f.at, f.n);
        if (keys.count(key))
            own.insert(key);
    });
    std::unordered_map<int, int> node_points;
    give_plane_faces(faces, own, seams, [&](PlaneFace &f) {
        orient_face(f, plane);
        int pts[4];
        for (int v = 0; v < f.n; v++) {
            auto known = node_points.find(f.node[v]);
            if (known != node_points.end()) {
                pts[v] = known->second;
                continue;
            }
            cut.A.push_back(f.node[v]);
            cut.B.push_back(f.node[v]);
            if (s.rect)
                cut.at.push_back(place_on_edge(f.at[v], f.at[v], plane, tol));
            pts[v] = node_points[f.node[v]] = static_cast<int>(cut.A.size()) - 1;
        }
        add_polygon(cut, pts, f.n, f.zone, max_size);
    });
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

// The size of a ucd block, for its on-plane tolerance: the box of some
// five hundred of its nodes, evenly spread through the list, the last
// included.
void ucd_box(const UcdPos &up, int nnodes, double *lo, double *hi)
{
    for (int c = 0; c < 3; c++) {
        lo[c] = HUGE_VAL;
        hi[c] = -HUGE_VAL;
    }
    const int step = nnodes > 512 ? nnodes / 512 : 1;
    for (int n = 0; n < nnodes; n += step) {
        double p[3];
        ucd_pos(&up, n, p);
        widen(lo, hi, p);
    }
    if (nnodes > 0) {
        double p[3];
        ucd_pos(&up, nnodes - 1, p);
        widen(lo, hi, p);
    }
}

// Per node of a ucd block: bit 0 on the plane or beyond it on its positive
// side (the node's sign), bit 8 on the plane.  Shifted by a corner's number
// and or'ed over a zone's corners, they give its case code in the low byte
// and its corners on the plane in the high one.
using NodeState = std::uint16_t;
constexpr unsigned NODE_SIGN = 1, NODE_ON = 1u << 8;

void ucd_node_states(const UcdPos &up, int nnodes, const double *plane, double tol, std::vector<NodeState> &state)
{
    state.resize(nnodes);
    const float *x = up.x[0], *y = up.x[1], *z = up.x[2];
    for (int n = 0; n < nnodes; n++) {
        const double f = plane[0] * (x ? x[n] : 0.0) + plane[1] * (y ? y[n] : 0.0) + plane[2] * (z ? z[n] : 0.0) +
                         plane[3];
        const unsigned above = f >= -tol, below = f <= tol;
        state[n] = static_cast<NodeState>(above * NODE_SIGN | (above & below) * NODE_ON);
    }
}

int popcount(unsigned v)
{
    int n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

// The faces of a zone of a known shape (nd its nodes, code its signs,
// on_mask the corners on the plane) that lie in the plane, when its other
// corners lie on the positive side (positive) or the negative side.
template <typename F>
void zone_plane_faces(const UcdPos &up, int shape, const int *nd, unsigned code, unsigned on_mask, bool positive,
                      F face)
{
    const kvx_shapes::ZoneShape &sh = *kvx_shapes::ZONE_SHAPES[shape];
    const unsigned all = (1u << sh.ncorners) - 1;
    // Positive side: every corner on or beyond, some beyond; negative side:
    // the corners on are the only positive ones, some lie beyond the
    // other way.
    if (popcount(on_mask) < 3 || on_mask == all || (positive ? code != all : code != on_mask))
        return;
    for (int fi = 0; fi < sh.nfaces; fi++) {
        PlaneFace f;
        f.n = sh.face_size[fi];
        bool on = true;
        for (int v = 0; v < f.n && on; v++)
            on = (on_mask >> sh.faces[fi][v]) & 1;
        if (!on)
            continue;
        for (int v = 0; v < f.n; v++) {
            f.node[v] = nd[sh.faces[fi][v]];
            ucd_pos(&up, f.node[v], f.at[v]);
        }
        face(f);
    }
}

// The shape of a zone group (-1: not cut).
int group_shape(const DBzonelist *zl, const ZoneGroup &g)
{
    if (g.polyhedral)
        return -1;
    const int size = g.size;
    return zl->shapetype ? shape_of(g.type, size)
                         : shape_of(size == 4 ? DB_ZONETYPE_TET : size == 5 ? DB_ZONETYPE_PYRAMID
                                    : size == 6 ? DB_ZONETYPE_PRISM : DB_ZONETYPE_HEX, size);
}

// Calls face(f) for every face in the plane of a zone of the block on the
// negative side of it, ghost zones and zones left uncut included.
template <typename F>
void ucd_negative_faces(const DBzonelist *zl, const UcdPos &up, unsigned nnodes, const std::vector<NodeState> &state,
                        F face)
{
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const int shape = group_shape(zl, g);
        if (shape < 0)
            continue;
        ZoneNodes zones(zl->nodelist, g);
        const int *nd;
        int nn;
        for (int zone = static_cast<int>(g.first_zone); zones.next(&nd, &nn); zone++) {
            unsigned acc = 0;
            bool inside = nn <= 8;
            for (int c = 0; c < nn && inside; c++) {
                inside = static_cast<unsigned>(nd[c]) < nnodes;
                if (inside)
                    acc |= static_cast<unsigned>(state[nd[c]]) << c;
            }
            if (inside)
                zone_plane_faces(up, shape, nd, acc & 0xff, acc >> 8, false, [&](PlaneFace &f) {
                    f.zone = zone;
                    face(f);
                });
        }
    }
}

// Cuts the zones of a ucd block; false when the zone list does not fit the
// node count.  ghosts: polygons cut from ghost zones (first of the ten
// groups).
bool ucd_cut(const DBucdmesh *m, const double *plane, bool with_ghosts, SeamFaces *seams, Cut &cut, int *ghosts)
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
    double box_lo[3], box_hi[3];
    ucd_box(up, m->nnodes, box_lo, box_hi);
    cut.tol = on_plane_tolerance(plane, box_lo, box_hi);
    std::vector<NodeState> state;
    ucd_node_states(up, m->nnodes, plane, cut.tol, state);
    // Vertices carry their edge ends until the points are merged; a
    // node-point has both ends at its node.
    std::vector<std::vector<int>> va(cut.ngroups), vb(cut.ngroups);
    // Faces in the plane of zones on its positive side.
    std::vector<PlaneFace> faces;
    ZoneWalk walk(zl);
    for (ZoneGroup g; walk.next(&g);) {
        const bool ghost = g.first_zone < zl->min_index || g.first_zone > zl->max_index;
        const int shape = group_shape(zl, g);
        const bool sliced = shape >= 0 && (!ghost || with_ghosts);
        const SliceShapeInfo *info = shape >= 0 ? &slice_shape(static_cast<SliceShape>(shape)) : nullptr;
        const unsigned all = info ? (1u << info->ncorners) - 1 : 0;
        ZoneNodes zones(zl->nodelist, g);
        const int *nd;
        int nn;
        for (int zone = static_cast<int>(g.first_zone); zones.next(&nd, &nn); zone++) {
            unsigned acc = 0;
            for (int c = 0; c < nn; c++) {
                if (static_cast<unsigned>(nd[c]) >= nnodes) {
                    ErrorMsgf("gen_edge_list: node %d out of range", nd[c]);
                    *ghosts = 0;
                    return false;
                }
                if (sliced)
                    acc |= static_cast<unsigned>(state[nd[c]]) << c;
            }
            if (!sliced)
                continue;
            const unsigned code = acc & 0xff, on_mask = acc >> 8;
            if (code == all && on_mask)
                zone_plane_faces(up, shape, nd, code, on_mask, true, [&](PlaneFace &f) {
                    f.zone = zone;
                    f.ghost = ghost;
                    faces.push_back(f);
                });
            // Touching the plane with an edge or a node alone (see
            // structured_cut).
            if (code && code == on_mask && !holds_face(*kvx_shapes::ZONE_SHAPES[shape], on_mask))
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
    // The faces no zone of the block on the negative side lies against
    // (nor another block's), each once, running as the cut's polygons run.
    if (!faces.empty()) {
        std::set<FaceKey> keys, own;
        for (const PlaneFace &f : faces)
            keys.insert(face_key(f.at, f.n));
        ucd_negative_faces(zl, up, nnodes, state, [&](const PlaneFace &f) {
            const FaceKey key = face_key(f.at, f.n);
            if (keys.count(key))
                own.insert(key);
        });
        give_plane_faces(faces, own, seams, [&](PlaneFace &f) {
            orient_face(f, plane);
            const int grp = (f.ghost ? 0 : kGroups) + f.n - 3;
            for (int v = 0; v < f.n; v++) {
                va[grp].push_back(f.node[v]);
                vb[grp].push_back(f.node[v]);
            }
            cut.zones[grp].push_back(f.zone);
            if (f.ghost)
                (*ghosts)++;
        });
    }
    // Merge the points of each edge (and of each node), numbered in vertex
    // order.
    std::size_t nverts = 0;
    for (int g = 0; g < cut.ngroups; g++)
        nverts += va[g].size();
    EdgePoints table(nverts);
    for (int g = 0; g < cut.ngroups; g++) {
        cut.verts[g].resize(va[g].size());
        for (std::size_t v = 0; v < va[g].size(); v++) {
            const int a = va[g][v], b = vb[g][v];
            int *known = table.find(a, b);
            if (*known >= 0) {
                cut.verts[g][v] = *known;
                continue;
            }
            cut.A.push_back(a);
            cut.B.push_back(b);
            cut.verts[g][v] = *known = static_cast<int>(cut.A.size()) - 1;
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

int quad_slice(const QMD *q, int dims, const SliceMap &map, UMD *out, bool rect, SeamFaces *seams = nullptr)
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
        structured_cut(s, m->min_index, m->max_index, map.plane, seams, cut);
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

// The window takes the slice's floats and its 2-D origin (none but an
// orthogonal slice's), the slice is kept in double precision, and the
// picks made on the old slice go.
void store_transform(const SliceTransformExact &e, const double *origin2d)
{
    const int slot = GetActiveDisplay();
    SetSliceTransform(slot, e.plane_f, e.to_plane_f, e.to_world_f);
    SetSliceOrigin(slot, origin2d);
    mwd_cache_note_slice();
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
    store_transform(e, nullptr);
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

int ucd_slice(const UMD *umd, int dims, const SliceMap &map, UMD *out, SeamFaces *seams = nullptr)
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
    if (!ucd_cut(m, map.plane, covered, seams, cut, &ghosts))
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
UMD *slice_with(const Block *block, int dims, const SliceMap &map, const SliceFrame &f, Slicer slicer,
                SeamFaces *seams = nullptr)
{
    std::unique_ptr<UMD, void (*)(UMD *)> u(UMD_New(), UMD_Free);
    slicer(block, dims, map, u.get(), seams);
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

int rect_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    return quad_slice(q, dims, map, out, true, seams);
}
int curv_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    return quad_slice(q, dims, map, out, false, seams);
}
int quad_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams)
{
    return quad_slice(q, dims, map, out, q->mesh->coordtype == DB_COLLINEAR, seams);
}

// The faces in the plane, among keys, of zones of a block on the plane's
// negative side (found); of zones on either side (both).
void negative_faces_of(const QMD *q, const SliceMap &map, const std::set<FaceKey> &keys, std::set<FaceKey> *found,
                       bool both = false)
{
    const DBquadmesh *m = q->mesh;
    const Structured s{m->dims[0], m->dims[1], m->dims[2],
                       {static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                        static_cast<const float *>(m->coords[2])},
                       m->coordtype == DB_COLLINEAR};
    if (m->ndims != 3 || !s.x[0] || !s.x[1] || !s.x[2])
        return;
    double lo[3], hi[3];
    structured_box(s, lo, hi);
    const PlaneField field(s, map.plane, on_plane_tolerance(map.plane, lo, hi));
    auto note = [&](const PlaneFace &f) {
        const FaceKey key = face_key(f.at, f.n);
        if (keys.count(key))
            found->insert(key);
    };
    structured_plane_faces(s, field, m->min_index, m->max_index, false, false, note);
    if (both)
        structured_plane_faces(s, field, m->min_index, m->max_index, true, false, note);
}

void negative_faces_of(const UMD *u, const SliceMap &map, const std::set<FaceKey> &keys, std::set<FaceKey> *found)
{
    const DBucdmesh *m = u->mesh;
    if (!m->zones || m->nnodes <= 0)
        return;
    const UcdPos up{{static_cast<const float *>(m->coords[0]), static_cast<const float *>(m->coords[1]),
                     static_cast<const float *>(m->coords[2])}};
    double lo[3], hi[3];
    ucd_box(up, m->nnodes, lo, hi);
    std::vector<NodeState> state;
    ucd_node_states(up, m->nnodes, map.plane, on_plane_tolerance(map.plane, lo, hi), state);
    ucd_negative_faces(m->zones, up, static_cast<unsigned>(m->nnodes), state, [&](const PlaneFace &f) {
        const FaceKey key = face_key(f.at, f.n);
        if (keys.count(key))
            found->insert(key);
    });
}

// Every block of an MWD cut by a map into a new UMD, quad blocks first,
// with its extents set by the frame (none: as cut).  A face in the plane
// on the outside of a block, of a zone on the positive side, is given by
// that block only when no block's zone lies against it on the negative
// side: that zone's cut gives it.  So faces on the seams between blocks
// are given once, as inside a block.  not_rect: rectilinear blocks are
// left to the caller (no UMD), whose cut of them gives their faces in the
// plane from either side.
std::vector<UMD *> slice_each(const MWD *mwd, int dims, const SliceMap &map, const SliceFrame *f,
                              bool not_rect = false)
{
    const int nq = mwd->nqmesh, nb = nq + mwd->numesh;
    std::vector<UMD *> out(nb, nullptr);
    std::vector<SeamFaces> seams(nb);
    auto left = [&](int b) { return not_rect && b < nq && mwd->qmd[b]->mesh->coordtype == DB_COLLINEAR; };
    auto slice = [&](int b) {
        UMD_Free(out[b]);
        out[b] = nullptr;
        if (left(b))
            return;
        if (b < nq) {
            const QMD *q = mwd->qmd[b];
            out[b] = f ? slice_with(q, dims, map, *f, quad_slicer, &seams[b]) : UMD_New();
            if (!f)
                quad_slicer(q, dims, map, out[b], &seams[b]);
        } else {
            const UMD *u = mwd->umd[b - nq];
            out[b] = f ? slice_with(u, dims, map, *f, ucd_slice, &seams[b]) : UMD_New();
            if (!f)
                ucd_slice(u, dims, map, out[b], &seams[b]);
        }
    };
    try {
        for (int b = 0; b < nb; b++)
            slice(b);
        std::set<FaceKey> given;
        for (const SeamFaces &sf : seams)
            given.insert(sf.given.begin(), sf.given.end());
        if (nb < 2 || given.empty())
            return out;
        std::vector<std::set<FaceKey>> withheld(nb);
        for (int c = 0; c < nb; c++) {
            std::set<FaceKey> found;
            if (c < nq)
                negative_faces_of(mwd->qmd[c], map, given, &found, left(c));
            else
                negative_faces_of(mwd->umd[c - nq], map, given, &found);
            for (const FaceKey &key : found)
                for (int b = 0; b < nb; b++)
                    if (b != c && seams[b].given.count(key))
                        withheld[b].insert(key);
        }
        for (int b = 0; b < nb; b++)
            if (!withheld[b].empty()) {
                seams[b] = SeamFaces();
                seams[b].withheld = &withheld[b];
                slice(b);
            }
    } catch (...) {
        for (UMD *u : out)
            UMD_Free(u);
        throw;
    }
    return out;
}

// The window keeps the slice's plane and matrices in floats, made from
// the frame in double precision: the plane (a, b, c) = (R - O) x (U - O)
// with R = O + width X and U = O + height Y.
// The double-precision copy is the map the cut was made by (map_of(f)),
// so that the picks cut the same polygons.
void store_frame(const SliceFrame &f, const double *origin2d)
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
    store_transform(e, origin2d);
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
    {
        Slices all;
        all.blocks = slice_each(mwd, dims, map, &f);
        for (UMD *&u : all.blocks) {
            if (!empty_umd(u))
                continue;
            UMD_Free(u);
            u = nullptr;
        }
        kept.blocks.reserve(all.blocks.size());
        for (UMD *&u : all.blocks)
            if (u)
                kept.blocks.push_back(std::exchange(u, nullptr));
    }
    UMD **sliced = kept.blocks.empty() ? nullptr : dup_array(kept.blocks);
    if (points)
        StoreSliceTransform(points);
    else
        store_frame(f, nullptr);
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

std::vector<UMD *> SliceBlocks(const MWD *mwd, int dims, const double *M, const double *plane)
{
    return slice_each(mwd, dims, map_of(M, plane), nullptr);
}

std::vector<UMD *> ArbSliceBlocksFrame(const MWD *mwd, int dims, const SliceFrame *f, bool not_rect)
{
    return slice_each(mwd, dims, map_of(*f), f, not_rect);
}

void StoreSliceFrame(const SliceFrame *f, const double *origin2d)
{
    store_frame(*f, origin2d);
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

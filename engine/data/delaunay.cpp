// Incremental Delaunay triangulation (Bowyer-Watson) with exact predicates.
//
// The working mesh is an array of triangles, each with its corners in
// counter-clockwise order and its three neighbours (neighbour i lies across
// the edge opposite corner i). The outside of the convex hull is covered by
// ghost triangles that join each hull edge to one extra vertex at infinity,
// so every triangle has three neighbours and a point outside the hull is
// inserted like any other: the triangles in conflict with the new point
// (whose circumcircle holds it; for a ghost, whose hull edge sees it from
// outside) form a star-shaped cavity around it, which is removed and filled
// with a fan of triangles from the new point to the cavity's rim.
//
// Points are inserted in random rounds of doubling size, each round along a
// Hilbert curve, and each is located by a walk that starts at the last
// point inserted or at a point of the round before that is near it on the
// curve (a point outside the hull is first looked for among the hull edges
// there), so walks are short and no ordering of the input costs quadratic
// time.
// Orientation and in-circle tests are exact (a floating-point filter, then
// expansion arithmetic when the filter cannot decide), so ties and near-ties
// never leave the mesh inconsistent, and only points exactly on one line are
// refused. A broken invariant of the mesh means a fault in this file, not in
// the data: it fails the triangulation with a message, and the caller goes
// on.
#include "engine/data/delaunay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

struct DelaunaySample {
    int index;  // the caller's
    double x, y;
};

struct DelaunayPoint {
    int index;  // the caller's index of the sample that made the point
    double x, y;
};

struct DelaunayFacet {
    int a, b, c;  // sample indexes, counter-clockwise
};

struct DelaunayProblem {
    std::deque<DelaunaySample> samples;  // a deque keeps returned samples in place
    bool lostSample = false;             // an addSample ran out of memory
    DelaunayStatus status = DELAUNAY_NOT_TRIANGULATED;
    int duplicates = 0;
    int merged = 0;
    int nonFinite = 0;
    std::string message;             // empty: nothing to say
    std::vector<std::string> notes;  // samples left out
    std::vector<DelaunayPoint> points;
    std::vector<DelaunayFacet> facets;
};

namespace {

// Scaled coordinates below this magnitude count as 0 (keeps every product of
// the exact tests clear of underflow).
const double kSnap = std::ldexp(1.0, -150);
// Limit on distinct points, so that triangle numbers fit an int.
constexpr int kMaxPoints = INT_MAX / 4;
// Resolution of the Hilbert curve per axis (bits).
constexpr int kHilbertBits = 16;
// Hull edges tried on each side of a walk's start before the walk.
constexpr int kHullSteps = 8;
// Largest mesh whose links are all checked after the triangulation.
constexpr int kFullCheck = 1 << 12;
// Size below which the first round of insertion is not split further.
constexpr size_t kFirstRound = 64;
// Fixed, so that a set of points always gives the same triangles.
constexpr uint64_t kShuffleSeed = 0x2545f4914f6cdd1dull;

// A broken invariant of the working mesh: the triangulation fails with
// what went wrong.
struct DelaunayFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void delaunay_fatal(const char *fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    throw DelaunayFault(buf);
}

// ---------------------------------------------------------------------------
// Exact arithmetic on expansions: a value held as a sum of doubles, in
// increasing magnitude and nonoverlapping, so that the sign of the sum is
// the sign of the last component. Zero components are dropped, except that
// the value 0 is one component 0.

constexpr double kEpsilon = 0x1p-53;  // half an ulp of 1
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr int kMaxFactor = 16;  // longest factor of expProduct

inline void twoSum(double a, double b, double &s, double &e) {
    s = a + b;
    double bv = s - a;
    double av = s - bv;
    e = (a - av) + (b - bv);
}

// Needs |a| >= |b|.
inline void fastTwoSum(double a, double b, double &s, double &e) {
    s = a + b;
    e = b - (s - a);
}

inline void twoDiff(double a, double b, double &d, double &e) {
    d = a - b;
    double bv = a - d;
    double av = d + bv;
    e = (a - av) + (bv - b);
}

#ifdef FP_FAST_FMA
inline void twoProd(double a, double b, double &p, double &e) {
    p = a * b;
    e = std::fma(a, b, -p);
}
#else
// Without a fused multiply-add in hardware, std::fma is a slow library call:
// split each factor into two halves of 26 bits (Dekker), whose products are
// exact. Scaled coordinates keep every factor far from overflow.
inline void splitHalves(double a, double &hi, double &lo) {
    double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

inline void twoProd(double a, double b, double &p, double &e) {
    p = a * b;
    double ahi, alo, bhi, blo;
    splitHalves(a, ahi, alo);
    splitHalves(b, bhi, blo);
    e = alo * blo - (((p - ahi * bhi) - alo * bhi) - ahi * blo);
}
#endif

// h = e * b; h holds up to 2 * en components.
int expScale(const double *e, int en, double b, double *h) {
    int hn = 0;
    double q, hh;
    twoProd(e[0], b, q, hh);
    if (hh != 0) h[hn++] = hh;
    for (int i = 1; i < en; i++) {
        double p1, p0, sum;
        twoProd(e[i], b, p1, p0);
        twoSum(q, p0, sum, hh);
        if (hh != 0) h[hn++] = hh;
        fastTwoSum(p1, sum, q, hh);
        if (hh != 0) h[hn++] = hh;
    }
    if (q != 0 || hn == 0) h[hn++] = q;
    return hn;
}

// h = e + f; h holds up to en + fn components.
int expSum(const double *e, int en, const double *f, int fn, double *h) {
    int i = 0, j = 0, hn = 0;
    auto next = [&]() {
        if (j >= fn || (i < en && std::fabs(e[i]) <= std::fabs(f[j]))) return e[i++];
        return f[j++];
    };
    double q = next();
    while (i < en || j < fn) {
        double s, hh;
        twoSum(q, next(), s, hh);
        q = s;
        if (hh != 0) h[hn++] = hh;
    }
    if (q != 0 || hn == 0) h[hn++] = q;
    return hn;
}

// h = e * f; en, fn <= kMaxFactor; h holds up to 2 * en * fn components.
// The partial sums alternate between two buffers so that the last one
// lands in h.
int expProduct(const double *e, int en, const double *f, int fn, double *h) {
    double part[2 * kMaxFactor];
    double other[2 * kMaxFactor * kMaxFactor];
    double *buf[2] = {h, other};
    int cur = (fn - 1) % 2;  // the buffer of the first partial sum
    int an = expScale(e, en, f[0], buf[cur]);
    for (int j = 1; j < fn; j++) {
        int pn = expScale(e, en, f[j], part);
        an = expSum(buf[cur], an, part, pn, buf[1 - cur]);
        cur = 1 - cur;
    }
    return an;
}

void expNegate(double *e, int en) {
    for (int i = 0; i < en; i++) e[i] = -e[i];
}

int expSign(const double *e, int en) {
    return (e[en - 1] > 0) - (e[en - 1] < 0);
}

inline int signOf(double v) {
    return (v > 0) - (v < 0);
}

// ---------------------------------------------------------------------------
// Geometric predicates.

struct XY {
    double x, y;
};

// a - b exactly as an expansion of one or two components (one when the
// difference is exact, as it mostly is); returns the length.
inline int exactDiff(double a, double b, double *h) {
    double d, e;
    twoDiff(a, b, d, e);
    if (e == 0) {
        h[0] = d;
        return 1;
    }
    h[0] = e;
    h[1] = d;
    return 2;
}

// An expansion of at most two components.
struct Exp2 {
    double c[2];
    int n;
    Exp2(double a, double b) : n(exactDiff(a, b, c)) {}
};

// x1 * y2 - y1 * x2 exactly; h holds 16.
int exactCross(const Exp2 &x1, const Exp2 &y2, const Exp2 &y1, const Exp2 &x2, double *h) {
    double l[8], r[8];
    int ln = expProduct(x1.c, x1.n, y2.c, y2.n, l);
    int rn = expProduct(y1.c, y1.n, x2.c, x2.n, r);
    expNegate(r, rn);
    return expSum(l, ln, r, rn, h);
}

int geom_orientExact(const XY &a, const XY &b, const XY &c) {
    double det[16];
    return expSign(det, exactCross(Exp2(a.x, c.x), Exp2(b.y, c.y), Exp2(a.y, c.y), Exp2(b.x, c.x), det));
}

// +1 when c lies left of the line from a to b (a, b, c counter-clockwise),
// -1 when right, 0 when on it.
int geom_orient(const XY &a, const XY &b, const XY &c) {
    double left = (a.x - c.x) * (b.y - c.y);
    double right = (a.y - c.y) * (b.x - c.x);
    double det = left - right;
    double sum;
    if (left > 0) {
        if (right <= 0) return signOf(det);
        sum = left + right;
    } else if (left < 0) {
        if (right >= 0) return signOf(det);
        sum = -left - right;
    } else {
        return signOf(det);
    }
    if (std::fabs(det) > kOrientBound * sum) return signOf(det);
    return geom_orientExact(a, b, c);
}

// Squared length of a vector exactly; h holds 16.
int exactLift(const Exp2 &dx, const Exp2 &dy, double *h) {
    double xx[8], yy[8];
    int xn = expProduct(dx.c, dx.n, dx.c, dx.n, xx);
    int yn = expProduct(dy.c, dy.n, dy.c, dy.n, yy);
    return expSum(xx, xn, yy, yn, h);
}

// lift(u) * cross(v, w) exactly, the lift of one vector times the cross
// product of two others; h holds 512.
int exactLiftCross(const Exp2 &ux, const Exp2 &uy, const Exp2 &vx, const Exp2 &vy, const Exp2 &wx,
                   const Exp2 &wy, double *h) {
    double lift[16], cross[16];
    int ln = exactLift(ux, uy, lift);
    int cn = exactCross(vx, wy, vy, wx, cross);
    return expProduct(lift, ln, cross, cn, h);
}

int geom_inCircleExact(const XY &a, const XY &b, const XY &c, const XY &d) {
    const Exp2 adx(a.x, d.x), ady(a.y, d.y), bdx(b.x, d.x), bdy(b.y, d.y), cdx(c.x, d.x), cdy(c.y, d.y);
    double at[512], bt[512], ct[512], ab[1024], det[1536];
    int an = exactLiftCross(adx, ady, bdx, bdy, cdx, cdy, at);
    int bn = exactLiftCross(bdx, bdy, cdx, cdy, adx, ady, bt);
    int cn = exactLiftCross(cdx, cdy, adx, ady, bdx, bdy, ct);
    int abn = expSum(at, an, bt, bn, ab);
    return expSign(det, expSum(ab, abn, ct, cn, det));
}

// 2^-digits of T: half an ulp of 1.
template <class T>
constexpr T halfUlp() {
    T e = 1;
    for (int i = 0; i < std::numeric_limits<T>::digits; i++) e /= 2;
    return e;
}

constexpr int kUndecided = 2;

// The in-circle determinant evaluated in T, with the error bound of that
// evaluation: its sign, or kUndecided when rounding could have changed it.
template <class T>
int inCircleFilter(const XY &a, const XY &b, const XY &c, const XY &d) {
    constexpr T eps = halfUlp<T>();
    T adx = T(a.x) - T(d.x), ady = T(a.y) - T(d.y);
    T bdx = T(b.x) - T(d.x), bdy = T(b.y) - T(d.y);
    T cdx = T(c.x) - T(d.x), cdy = T(c.y) - T(d.y);
    T bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    T cdxady = cdx * ady, adxcdy = adx * cdy;
    T adxbdy = adx * bdy, bdxady = bdx * ady;
    T alift = adx * adx + ady * ady;
    T blift = bdx * bdx + bdy * bdy;
    T clift = cdx * cdx + cdy * cdy;
    T det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    T permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift + (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                  (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    if (std::fabs(det) > (10 + 96 * eps) * eps * permanent) return (det > 0) - (det < 0);
    return kUndecided;
}

// +1 when d lies strictly inside the circle through a, b, c
// (counter-clockwise), -1 when outside, 0 when on it.
int geom_inCircle(const XY &a, const XY &b, const XY &c, const XY &d) {
    int sign = inCircleFilter<double>(a, b, c, d);
    // A wider type, where there is one, settles most near-ties of inexact
    // grids before the exact test.
    if (sign == kUndecided && std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits)
        sign = inCircleFilter<long double>(a, b, c, d);
    return sign != kUndecided ? sign : geom_inCircleExact(a, b, c, d);
}

// Whether p, known to lie on the line through u and v, lies strictly
// between them.
bool geom_between(const XY &u, const XY &v, const XY &p) {
    if (u.x != v.x) return (u.x < p.x && p.x < v.x) || (v.x < p.x && p.x < u.x);
    return (u.y < p.y && p.y < v.y) || (v.y < p.y && p.y < u.y);
}

// ---------------------------------------------------------------------------
// The working mesh.

struct Tri {
    int v[3];  // corners, counter-clockwise; v[0] < 0 marks a free slot
    int n[3];  // n[i]: the triangle across the edge v[i+1] -> v[i+2]
};

inline int next3(int i) {
    return i == 2 ? 0 : i + 1;
}

inline int prev3(int i) {
    return i == 0 ? 2 : i - 1;
}

class Mesh {
public:
    // pts: distinct positions, in insertion order.
    // key: each point's place on the curve; hint: for each point a point
    // inserted before it and near it on the curve (or -1).
    Mesh(std::vector<XY> pts, std::vector<uint32_t> key, std::vector<int> hint)
        : p_(std::move(pts)), ghost_((int)p_.size()), key_(std::move(key)), hint_(std::move(hint)) {}

    // Builds the triangulation; false when every point lies on one line.
    bool build();

    // Appends every real triangle, its corners named by sample[point].
    void facets(const std::vector<int> &sample, std::vector<DelaunayFacet> &out) const {
        for (const Tri &t : tri_)
            if (t.v[0] >= 0 && !isGhost(t)) out.push_back(DelaunayFacet{sample[t.v[0]], sample[t.v[1]], sample[t.v[2]]});
    }

private:
    struct Rim {
        int e0, e1;   // an edge of the cavity's rim, counter-clockwise
        int out;      // the triangle outside it
        int outSlot;  // the slot of out's neighbour array that points in
    };

    bool isGhost(const Tri &t) const { return t.v[0] == ghost_ || t.v[1] == ghost_ || t.v[2] == ghost_; }
    // The corner of a ghost that is the vertex at infinity.
    int ghostSlot(const Tri &t) const { return t.v[0] == ghost_ ? 0 : t.v[1] == ghost_ ? 1 : 2; }
    bool inConflict(int t, const XY &q) const;
    int locate(int ip);
    void insert(int ip);
    int newTri(int a, int b, int c);
    void check() const;
    std::string text(int t) const;
    uint32_t random3();

    std::vector<XY> p_;
    int ghost_;  // the vertex at infinity (one past the last point)
    std::vector<Tri> tri_;
    std::vector<int> free_;
    std::vector<uint32_t> mark_;  // per triangle: 2*epoch in the cavity, 2*epoch+1 tested outside
    std::vector<int> rimFrom_;    // per vertex: the new triangle whose rim edge starts there
    std::vector<uint32_t> rimEpoch_;
    uint32_t epoch_ = 0;
    int last_ = 0;  // a real triangle near the last point inserted
    // Per point on the hull, the ghost of one of its hull edges (it may be
    // stale once the point is inside).
    uint64_t rng_ = 0x9e3779b97f4a7c15ull;
    std::vector<int> stack_, cavity_, made_;
    // A walk to a point starts at the last point inserted or at its hint,
    // whichever is nearer on the curve, so that the jumps of the insertion
    // order (from one end of a round to the other, or far along a curve of
    // points) cost no long walk. corner_: per point, a triangle that has
    // it as a corner.
    std::vector<uint32_t> key_;
    std::vector<int> hint_;
    std::vector<int> corner_;
    std::vector<int> hullGhost_;
    int lastPoint_ = -1;
    std::vector<Rim> rim_;
};

uint32_t Mesh::random3() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return (uint32_t)(rng_ >> 32) % 3;
}

std::string Mesh::text(int t) const {
    char buf[96];
    const Tri &r = tri_[t];
    std::snprintf(buf, sizeof buf, "[facet %d:%d.%d.%d]", t, r.v[0], r.v[1], r.v[2]);
    return buf;
}

int Mesh::newTri(int a, int b, int c) {
    int t;
    if (!free_.empty()) {
        t = free_.back();
        free_.pop_back();
    } else {
        t = (int)tri_.size();
        tri_.push_back(Tri());
        mark_.push_back(0);
    }
    tri_[t] = Tri{{a, b, c}, {-1, -1, -1}};
    return t;
}

bool Mesh::inConflict(int t, const XY &q) const {
    const Tri &r = tri_[t];
    int u, v;
    if (r.v[0] == ghost_) {
        u = r.v[1], v = r.v[2];
    } else if (r.v[1] == ghost_) {
        u = r.v[2], v = r.v[0];
    } else if (r.v[2] == ghost_) {
        u = r.v[0], v = r.v[1];
    } else {
        return geom_inCircle(p_[r.v[0]], p_[r.v[1]], p_[r.v[2]], q) > 0;
    }
    // The hull edge runs v -> u in the real triangle next to it, so the
    // outside lies left of u -> v. A point on the edge itself is inside the
    // real triangle's circumcircle, and so in this ghost's too.
    int side = geom_orient(p_[u], p_[v], q);
    return side > 0 || (side == 0 && geom_between(p_[u], p_[v], q));
}

// A triangle in conflict with q: the real triangle that holds q, or the
// ghost of a hull edge that sees q from outside.
int Mesh::locate(int ip) {
    const XY &q = p_[ip];
    int s = lastPoint_, hint = hint_[ip];
    auto apart = [&](int v) { return key_[v] > key_[ip] ? key_[v] - key_[ip] : key_[ip] - key_[v]; };
    if (hint >= 0 && (s < 0 || apart(hint) < apart(s))) s = hint;
    int t = last_, from = -1;
    if (s >= 0) {
        // A point outside the hull is most often seen by a hull edge at s or
        // a few edges away along the hull.
        int g = hullGhost_[s];
        const Tri &r = tri_[g < 0 ? 0 : g];
        if (g >= 0 && r.v[0] >= 0 && isGhost(r) && (r.v[0] == s || r.v[1] == s || r.v[2] == s)) {
            if (inConflict(g, q)) return g;
            int gi = ghostSlot(r);
            for (int side : {next3(gi), prev3(gi)})
                for (int prev = g, at = r.n[side], k = 0; k < kHullSteps; k++) {
                    if (inConflict(at, q)) return at;
                    const Tri &a = tri_[at];
                    int ai = ghostSlot(a);
                    int next = a.n[next3(ai)] != prev ? a.n[next3(ai)] : a.n[prev3(ai)];
                    prev = at;
                    at = next;
                }
        }
        t = corner_[s];
        if (isGhost(tri_[t])) t = tri_[t].n[ghostSlot(tri_[t])];  // across its hull edge
    }
    // Random choice of the first edge to test keeps the walk from cycling;
    // the bound only guards against a fault.
    for (size_t steps = 0, cap = 2 * tri_.size() + 64; steps < cap; steps++) {
        const Tri &r = tri_[t];
        if (isGhost(r)) break;
        int first = (int)random3(), to = -1;
        for (int k = 0; k < 3; k++) {
            int i = (first + k) % 3;
            if (r.n[i] == from) continue;
            if (geom_orient(p_[r.v[next3(i)]], p_[r.v[prev3(i)]], q) < 0) {
                to = r.n[i];
                break;
            }
        }
        if (to < 0) break;
        from = t;
        t = to;
    }
    if (inConflict(t, q)) return t;
    for (int s = 0; s < (int)tri_.size(); s++)
        if (tri_[s].v[0] >= 0 && inConflict(s, q)) return s;
    delaunay_fatal("no facet holds (%g, %g)", q.x, q.y);
}

void Mesh::insert(int ip) {
    const XY q = p_[ip];
    int seed = locate(ip);
    ++epoch_;
    const uint32_t in = 2 * epoch_, out = in + 1;
    cavity_.clear();
    rim_.clear();
    stack_.assign(1, seed);
    mark_[seed] = in;
    while (!stack_.empty()) {
        int t = stack_.back();
        stack_.pop_back();
        cavity_.push_back(t);
        for (int i = 0; i < 3; i++) {
            int nb = tri_[t].n[i];
            if (mark_[nb] == in) continue;
            if (mark_[nb] != out && inConflict(nb, q)) {
                mark_[nb] = in;
                stack_.push_back(nb);
                continue;
            }
            mark_[nb] = out;
            const Tri &o = tri_[nb];
            int slot = o.n[0] == t ? 0 : o.n[1] == t ? 1 : o.n[2] == t ? 2 : -1;
            if (slot < 0) delaunay_fatal("%s is not a neighbour of %s", text(t).c_str(), text(nb).c_str());
            rim_.push_back(Rim{tri_[t].v[next3(i)], tri_[t].v[prev3(i)], nb, slot});
        }
    }
    for (int t : cavity_) {
        tri_[t].v[0] = -1;
        free_.push_back(t);
    }
    // Fill the cavity with the fan (ip, e0, e1). Neighbours in the fan:
    // across (e1, ip) lies the triangle whose rim edge starts at e1.
    made_.clear();
    for (const Rim &r : rim_) {
        if (rimEpoch_[r.e0] == epoch_)
            delaunay_fatal("cavity of [pt %d] meets [pt %d] twice", ip, r.e0);
        int t = newTri(ip, r.e0, r.e1);
        corner_[r.e0] = t;
        tri_[t].n[0] = r.out;
        tri_[r.out].n[r.outSlot] = t;
        rimFrom_[r.e0] = t;
        rimEpoch_[r.e0] = epoch_;
        made_.push_back(t);
    }
    for (int t : made_) {
        int e1 = tri_[t].v[2];
        if (rimEpoch_[e1] != epoch_) delaunay_fatal("cavity of [pt %d] is open at [pt %d]", ip, e1);
        int m = rimFrom_[e1];
        tri_[t].n[1] = m;
        tri_[m].n[2] = t;
        const Tri &r = tri_[t];
        if (!isGhost(r)) {
            last_ = t;
        } else {
            hullGhost_[ip] = t;
            hullGhost_[r.v[1] == ghost_ ? r.v[2] : r.v[1]] = t;
        }
    }
    corner_[ip] = last_;
    lastPoint_ = ip;
}

bool Mesh::build() {
    const int n = ghost_;
    // First triangle: the first two points and the first point after them
    // off their line. Every other point is inserted afterwards.
    int c = 2;
    while (c < n && geom_orient(p_[0], p_[1], p_[c]) == 0) c++;
    if (c >= n) return false;
    int a = 0, b = 1;
    if (geom_orient(p_[a], p_[b], p_[c]) < 0) std::swap(b, c);
    rimFrom_.assign(n + 1, -1);
    corner_.assign(n + 1, -1);
    hullGhost_.assign(n + 1, -1);
    rimEpoch_.assign(n + 1, 0);
    tri_.reserve(2 * (size_t)n + 8);
    mark_.reserve(2 * (size_t)n + 8);
    int t0 = newTri(a, b, c);
    int gab = newTri(b, a, ghost_);  // the ghost across a -> b
    int gbc = newTri(c, b, ghost_);
    int gca = newTri(a, c, ghost_);
    tri_[t0].n[0] = gbc, tri_[t0].n[1] = gca, tri_[t0].n[2] = gab;
    tri_[gab].n[0] = gca, tri_[gab].n[1] = gbc, tri_[gab].n[2] = t0;
    tri_[gbc].n[0] = gab, tri_[gbc].n[1] = gca, tri_[gbc].n[2] = t0;
    tri_[gca].n[0] = gbc, tri_[gca].n[1] = gab, tri_[gca].n[2] = t0;
    last_ = t0;
    for (int v : {a, b, c}) corner_[v] = t0;
    hullGhost_[a] = gab, hullGhost_[b] = gbc, hullGhost_[c] = gca;
    for (int i = 0; i < n; i++)
        if (i != a && i != b && i != c) insert(i);
    check();
    return true;
}

// The counts obey Euler's formula (real triangles = 2 points - 2 - hull
// edges), so every point is used; on meshes of up to kFullCheck points (the
// links cost a tenth of the time on large ones) also every neighbour link is
// mutual across the same edge and every real triangle runs counter-clockwise.
void Mesh::check() const {
    size_t real = 0, hull = 0;
    const bool full = ghost_ <= kFullCheck;
    for (int t = 0; t < (int)tri_.size(); t++) {
        const Tri &r = tri_[t];
        if (r.v[0] < 0) continue;
        for (int i = 0; i < 3 && full; i++) {
            int nb = r.n[i];
            if (nb < 0 || nb >= (int)tri_.size() || tri_[nb].v[0] < 0)
                delaunay_fatal("%s has no neighbour across its edge %d", text(t).c_str(), i);
            const Tri &o = tri_[nb];
            int j = o.n[0] == t ? 0 : o.n[1] == t ? 1 : o.n[2] == t ? 2 : -1;
            if (j < 0 || o.v[next3(j)] != r.v[prev3(i)] || o.v[prev3(j)] != r.v[next3(i)])
                delaunay_fatal("%s and %s disagree on their edge", text(t).c_str(), text(nb).c_str());
        }
        if (isGhost(r)) {
            hull++;
        } else {
            real++;
            if (full && geom_orient(p_[r.v[0]], p_[r.v[1]], p_[r.v[2]]) <= 0)
                delaunay_fatal("%s does not run counter-clockwise", text(t).c_str());
        }
    }
    if (real + hull + 2 != 2 * (size_t)ghost_)
        delaunay_fatal("%zu facets and %zu hull edges for %d points", real, hull, ghost_);
}

// ---------------------------------------------------------------------------
// Preparing the samples.

// Position on a Hilbert curve of 2^16 x 2^16 cells, read from a table four
// levels at a time. The curve's orientation in a cell is one of four
// states (bit 0: x and y swapped; bit 1: both reversed); for each state and
// each 4-bit digit of x and of y the table gives the 8 bits of position and
// the state in the quarter entered.
class HilbertCurve {
public:
    HilbertCurve() {
        for (int state = 0; state < 4; state++)
            for (int xy = 0; xy < 256; xy++) {
                int swapped = state & 1, reversed = state >> 1;
                unsigned d = 0;
                for (int b = 3; b >= 0; b--) {
                    int bx = (xy >> (4 + b)) & 1, by = (xy >> b) & 1;
                    int rx = (swapped ? by : bx) ^ reversed, ry = (swapped ? bx : by) ^ reversed;
                    d = d << 2 | (unsigned)((3 * rx) ^ ry);
                    if (ry == 0) {
                        reversed ^= rx;
                        swapped ^= 1;
                    }
                }
                digits_[state][xy] = (uint8_t)d;
                next_[state][xy] = (uint8_t)(swapped | reversed << 1);
            }
    }
    // x, y below 2^16.
    uint32_t key(uint32_t x, uint32_t y) const {
        uint32_t d = 0, state = 0;
        for (int shift = 12; shift >= 0; shift -= 4) {
            uint32_t xy = ((x >> shift) & 15) << 4 | ((y >> shift) & 15);
            d = d << 8 | digits_[state][xy];
            state = next_[state][xy];
        }
        return d;
    }

private:
    uint8_t digits_[4][256];
    uint8_t next_[4][256];
};

// Sorts n values by their high 32 bits (a curve key; the low bits name a
// point), keeping the order of equal keys: a radix sort, in two passes of
// 16 bits when n is large, else four of 8 bits (std::sort below 256, where
// the order of equal keys is that of the low bits).
void sortByKey(uint64_t *a, size_t n, std::vector<uint64_t> &scratch) {
    if (n < 256) {
        std::sort(a, a + n);
        return;
    }
    const int bits = n >= (1u << 16) ? 16 : 8;
    const uint32_t mask = (1u << bits) - 1;
    scratch.resize(n);
    std::vector<uint32_t> start(mask + 1);
    uint64_t *src = a, *dst = scratch.data();
    for (int shift = 32; shift < 64; shift += bits) {
        std::fill(start.begin(), start.end(), 0);
        for (size_t i = 0; i < n; i++) start[(src[i] >> shift) & mask]++;
        uint32_t sum = 0;
        for (uint32_t &s : start) {
            uint32_t count = s;
            s = sum;
            sum += count;
        }
        for (size_t i = 0; i < n; i++) dst[start[(src[i] >> shift) & mask]++] = src[i];
        std::swap(src, dst);
    }
}

// Sets the status and its message (fault: what broke, for DELAUNAY_FAILED),
// and the notes on the samples left out.
void setStatus(DelaunayProblem *pb, DelaunayStatus status, const char *fault = "") {
    pb->status = status;
    pb->message.clear();
    char buf[400];
    switch (status) {
    case DELAUNAY_TOO_FEW: pb->message = DELAUNAY_MSG_TOO_FEW; break;
    case DELAUNAY_COLLINEAR: pb->message = DELAUNAY_MSG_COLLINEAR; break;
    case DELAUNAY_NO_MEMORY: pb->message = DELAUNAY_MSG_NO_MEMORY; break;
    case DELAUNAY_FAILED:
        std::snprintf(buf, sizeof buf, DELAUNAY_MSG_FAILED, fault);
        pb->message = buf;
        break;
    case DELAUNAY_OK:
    case DELAUNAY_NOT_TRIANGULATED: break;
    }
    pb->notes.clear();
    const struct {
        int count;
        const char *format;
    } notes[] = {{pb->nonFinite, DELAUNAY_MSG_NONFINITE},
                 {pb->duplicates, DELAUNAY_MSG_DUPLICATES},
                 {pb->merged, DELAUNAY_MSG_MERGED}};
    if (status != DELAUNAY_NO_MEMORY && status != DELAUNAY_NOT_TRIANGULATED)
        for (const auto &n : notes)
            if (n.count > 0) {
                std::snprintf(buf, sizeof buf, n.format, n.count, n.count == 1 ? "" : "s");
                pb->notes.push_back(buf);
            }
}

void triangulate(DelaunayProblem *pb) {
    pb->points.clear();
    pb->facets.clear();
    pb->duplicates = 0;
    pb->merged = 0;
    pb->nonFinite = 0;

    // The finite samples (sample[j] is the j-th one's place in the list),
    // scaled by a power of two so that the largest magnitude lies in
    // [0.5, 1).
    std::vector<size_t> sample;
    std::vector<XY> at;
    sample.reserve(pb->samples.size());
    at.reserve(pb->samples.size());
    double big = 0;
    size_t place = 0;
    for (const DelaunaySample &s : pb->samples) {
        if (std::isfinite(s.x) && std::isfinite(s.y)) {
            big = std::max(big, std::max(std::fabs(s.x), std::fabs(s.y)));
            sample.push_back(place);
            at.push_back(XY{s.x, s.y});
        } else {
            pb->nonFinite++;
        }
        place++;
    }
    const size_t n = at.size();
    if (n > (size_t)kMaxPoints) throw std::bad_alloc();
    int shift = big > 0 ? -(std::ilogb(big) + 1) : 0;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (XY &p : at) {
        double *c[2] = {&p.x, &p.y};
        for (int k = 0; k < 2; k++) {
            double v = std::ldexp(*c[k], shift);
            if (std::fabs(v) < kSnap) v = 0;  // also turns -0 into 0
            *c[k] = v;
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
    }

    // Keys on a Hilbert curve over the bounding box, each with its point's
    // number in the low bits. Sorted, equal positions come together (they
    // have equal keys), the first added first.
    static const HilbertCurve curve;
    double span = n == 0 ? 0 : std::max(hi[0] - lo[0], hi[1] - lo[1]);
    double cells = span > 0 ? ((1u << kHilbertBits) - 1) / span : 0;
    auto cell = [&](double v, double origin) {
        return (uint32_t)std::min<double>((v - origin) * cells, (1u << kHilbertBits) - 1);
    };
    std::vector<uint64_t> keys(n), scratch;
    for (size_t j = 0; j < n; j++)
        keys[j] = (uint64_t)curve.key(cell(at[j].x, lo[0]), cell(at[j].y, lo[1])) << 32 | j;
    sortByKey(keys.data(), n, scratch);

    // Within a run of equal keys, a point at the position of an earlier
    // one is left out: a duplicate when it was added there, merged when
    // only the snap of tiny coordinates put it there.
    auto number = [](uint64_t key) { return (size_t)(key & 0xffffffffu); };
    auto samePlace = [&](uint64_t l, uint64_t r) { return at[number(l)].x == at[number(r)].x && at[number(l)].y == at[number(r)].y; };
    auto byPlace = [&](uint64_t l, uint64_t r) {
        const XY &a = at[number(l)], &b = at[number(r)];
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : number(l) < number(r);
    };
    std::vector<char> kept(n, 0);
    for (size_t run = 0, end; run < n; run = end) {
        end = run + 1;
        while (end < n && keys[end] >> 32 == keys[run] >> 32) end++;
        // A long run (many points in one cell) is sorted by place instead
        // of compared pair by pair.
        bool sorted = end - run > 8;
        if (sorted) std::sort(keys.begin() + run, keys.begin() + end, byPlace);
        size_t group = run;  // sorted: the first point of the current place
        for (size_t i = run; i < end; i++) {
            size_t keeper = i;
            if (sorted) {
                if (i > run && samePlace(keys[i - 1], keys[i]))
                    keeper = group;
                else
                    group = i;
            } else {
                for (size_t k = run; k < i && keeper == i; k++)
                    if (kept[number(keys[k])] && samePlace(keys[k], keys[i])) keeper = k;
            }
            if (keeper == i) {
                kept[number(keys[i])] = 1;
                continue;
            }
            const DelaunaySample &s = pb->samples[sample[number(keys[i])]];
            const DelaunaySample &k = pb->samples[sample[number(keys[keeper])]];
            (s.x == k.x && s.y == k.y ? pb->duplicates : pb->merged)++;
        }
    }
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](uint64_t key) { return !kept[number(key)]; }), keys.end());
    const size_t m = keys.size();
    pb->points.reserve(m);
    for (size_t j = 0; j < n; j++)
        if (kept[j]) {
            const DelaunaySample &s = pb->samples[sample[j]];
            pb->points.push_back(DelaunayPoint{s.index, s.x, s.y});
        }
    std::vector<char>().swap(kept);

    // Insertion order: random rounds, each twice the size of the one before
    // and sorted along the curve. The curve keeps walks short; the rounds
    // keep sorted input (points on a parabola, say) from costing quadratic
    // time.
    std::mt19937_64 rng(kShuffleSeed);
    std::shuffle(keys.begin(), keys.end(), rng);
    std::vector<size_t> rounds;  // where each round begins, first round first
    for (size_t end = m; end > 0; end /= 2) {
        size_t begin = end / 2 < kFirstRound ? 0 : end / 2;
        sortByKey(keys.data() + begin, end - begin, scratch);
        rounds.insert(rounds.begin(), begin);
        if (begin == 0) break;
    }
    std::vector<uint64_t>().swap(scratch);
    // Each point's hint: of the points of the round before its own, the
    // last before it or the first after it on the curve, the nearer.
    std::vector<XY> pts(m);
    std::vector<int> index(m);  // the caller's index of each point
    std::vector<uint32_t> curveKey(m);
    std::vector<int> hint(m, -1);
    for (size_t i = 0; i < m; i++) {
        size_t j = number(keys[i]);
        pts[i] = at[j];
        index[i] = pb->samples[sample[j]].index;
        curveKey[i] = (uint32_t)(keys[i] >> 32);
    }
    for (size_t r = 0; r + 1 < rounds.size(); r++) {
        size_t before = rounds[r], begin = rounds[r + 1], end = r + 2 < rounds.size() ? rounds[r + 2] : m, k = before;
        for (size_t i = begin; i < end; i++) {
            while (k + 1 < begin && curveKey[k + 1] <= curveKey[i]) k++;
            bool after = k + 1 < begin && curveKey[k] <= curveKey[i] &&
                         curveKey[k + 1] - curveKey[i] < curveKey[i] - curveKey[k];
            hint[i] = (int)(after ? k + 1 : k);
        }
    }
    std::vector<uint64_t>().swap(keys);
    std::vector<XY>().swap(at);

    if (m < 3) return setStatus(pb, DELAUNAY_TOO_FEW);
    Mesh mesh(std::move(pts), std::move(curveKey), std::move(hint));
    if (!mesh.build()) return setStatus(pb, DELAUNAY_COLLINEAR);
    pb->facets.reserve(2 * m);
    mesh.facets(index, pb->facets);
    setStatus(pb, DELAUNAY_OK);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public interface.

DelaunayProblem *delaunay_newProblem() {
    return new (std::nothrow) DelaunayProblem();
}

DelaunaySample *delaunay_addSample(DelaunayProblem *pb, int index, double x, double y) {
    if (!pb) return nullptr;
    try {
        pb->samples.push_back(DelaunaySample{index, x, y});
        return &pb->samples.back();
    } catch (const std::bad_alloc &) {
        pb->lostSample = true;
        return nullptr;
    }
}

DelaunayProblem *delaunay_triangulate(DelaunayProblem *pb) {
    if (!pb) return nullptr;
    if (!pb->lostSample) {
        try {
            triangulate(pb);
            return pb;
        } catch (const std::bad_alloc &) {
        } catch (const DelaunayFault &fault) {
            std::vector<DelaunayFacet>().swap(pb->facets);
            setStatus(pb, DELAUNAY_FAILED, fault.what());
            return pb;
        }
    }
    std::vector<DelaunayPoint>().swap(pb->points);
    std::vector<DelaunayFacet>().swap(pb->facets);
    setStatus(pb, DELAUNAY_NO_MEMORY);
    return nullptr;
}

DelaunayStatus delaunay_status(const DelaunayProblem *pb) {
    return pb ? pb->status : DELAUNAY_NOT_TRIANGULATED;
}

const char *delaunay_message(const DelaunayProblem *pb) {
    return pb && !pb->message.empty() ? pb->message.c_str() : nullptr;
}

int delaunay_duplicateCount(const DelaunayProblem *pb) {
    return pb ? pb->duplicates : 0;
}

int delaunay_mergedCount(const DelaunayProblem *pb) {
    return pb ? pb->merged : 0;
}

int delaunay_nonFiniteCount(const DelaunayProblem *pb) {
    return pb ? pb->nonFinite : 0;
}

const char *delaunay_note(const DelaunayProblem *pb, int i) {
    if (!pb || i < 0 || (size_t)i >= pb->notes.size()) return nullptr;
    return pb->notes[(size_t)i].c_str();
}

namespace {

// The element after item in v (the first for null); null at the end or when
// item is not an element of v.
template <class T>
const T *nextIn(const std::vector<T> &v, const T *item) {
    if (v.empty()) return nullptr;
    const T *first = v.data(), *end = first + v.size();
    if (!item) return first;
    std::less<const T *> before;
    if (before(item, first) || !before(item, end)) return nullptr;
    return item + 1 < end ? item + 1 : nullptr;
}

}  // namespace

const DelaunayFacet *delaunay_nextTriangle(const DelaunayProblem *pb, const DelaunayFacet *f,
                                           int *a, int *b, int *c) {
    if (!pb) return nullptr;
    const DelaunayFacet *n = nextIn(pb->facets, f);
    if (n) {
        if (a) *a = n->a;
        if (b) *b = n->b;
        if (c) *c = n->c;
    }
    return n;
}

const DelaunayPoint *delaunay_nextPoint(const DelaunayProblem *pb, const DelaunayPoint *p,
                                        int *index, double *x, double *y) {
    if (!pb) return nullptr;
    const DelaunayPoint *n = nextIn(pb->points, p);
    if (n) {
        if (index) *index = n->index;
        if (x) *x = n->x;
        if (y) *y = n->y;
    }
    return n;
}

void delaunay_freeProblem(DelaunayProblem *pb) {
    delete pb;
}

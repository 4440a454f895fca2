// The records every part of the plane slice works on: the cut's lists
// (kept from one cut to the next), the arrays a finished cut is made
// into, the slice's map in double precision and where a point lies
// against the plane.
#ifndef KVX_ENGINE_OPERATORS_SLICE_CUT_H
#define KVX_ENGINE_OPERATORS_SLICE_CUT_H

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/operators/slice.h"

namespace slice_internal {

constexpr int kMaxPoly = 7;          // largest polygon of a cut zone
constexpr int kGroups = kMaxPoly - 2;  // sizes 3..7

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
        ngroups = groups;
        tol = 0;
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
CutKeep &cut_keep();

// A cut under way: the keep is not given back meanwhile.
struct CutRunning {
    CutRunning() { cut_keep().running++; }
    ~CutRunning() { cut_keep().running--; }
    CutRunning(const CutRunning &) = delete;
    CutRunning &operator=(const CutRunning &) = delete;
};

// The cut's lists, emptied, and whatever room they kept beyond
// CUT_KEPT_BYTES given back.
Cut &the_cut(int groups);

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

inline bool finite3(const double *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The frame of three points: X along R - O, Y along the part of U - O
// across X, Z = X x Y; zero axes where the points give none.  Also the
// cosine of the angle between R - O and U - O.
SliceFrame frame_of_points(const float *points, double *cosine = nullptr);

// From a frame: the plane through its origin across its normal.
SliceMap map_of(const SliceFrame &f);
// Three points' plane and matrices, in floats as the window keeps them.
SliceMap map_of_points(const float *points);

// The tolerance of a block whose nodes span the box lo..hi, in the units of
// the plane's values (which carry the length of its normal).
double on_plane_tolerance(const double *plane, const double *lo, const double *hi);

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
                const std::vector<Component> &comps, const int *matlist, CutData *out);

}  // namespace slice_internal

#endif

// What the parts of the plane slice share beyond the cut's records
// (slice_cut.h): faces lying in the plane and the seams between blocks
// (slice_faces.cpp), where nodes lie against the plane (slice_plane.cpp),
// the cutters of structured and ucd blocks (slice_structured.cpp,
// slice_ucd.cpp), the ucd block a cut is made into (slice_cut.cpp) and
// the slice's frame and the window's copy of it (slice_frame.cpp).  The
// operator itself is slice.cpp.
#ifndef KVX_ENGINE_OPERATORS_SLICE_INTERNAL_H
#define KVX_ENGINE_OPERATORS_SLICE_INTERNAL_H

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/zone_shapes.h"
#include "engine/operators/slice_cut.h"

namespace slice_internal {

// ---------------------------------------------------------------------------
// Faces lying in the plane.
//
// A zone with a whole face on the plane and its other corners on one side
// of it cuts nothing.  Its cut case gives the face when the zone lies on
// the negative side (the face's corners count as positive); a zone on the
// positive side gives it only when no real zone lies across the face on
// the other side: in its block or in another block (SeamFaces).  A ghost
// zone across it hides nothing: the block it stands for, when it is there,
// gives the face from its side and the seams withhold ours; when it is
// not, the face is the real domain's and ours to give.  So every face in
// the plane is given once, whichever way the normal points.

// A face named by where its corners lie, sorted (unused corners +inf), so
// that the faces of zones of two blocks, or of nodes given twice, meet.
using FaceKey = std::array<float, 12>;

FaceKey face_key(const double (*p)[3], int n);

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
void orient_face(PlaneFace &f, const double *plane);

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
bool holds_face(const kvx_shapes::ZoneShape &sh, unsigned mask);

// ---------------------------------------------------------------------------
// Structured blocks.

struct Structured {
    int nx, ny, nz;
    const float *x[3];
    bool rect;
};

// The positions of the ends of a cut edge of a curvilinear block (a
// rectilinear block's cut places its points as it finds them).
void structured_ends(const void *ctx, int a, int b, double *pa, double *pb);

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
    PlaneField(const Structured &s, const double *plane, double tol);

    // Signs of layer k over i in [lo0, hi0] and j in [lo1, hi1].
    void layer(int k, const int *lo, const int *hi, LayerSigns &out) const;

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

// Where node (i, j, k) of a structured block lies.
void structured_node(const Structured &s, int i, int j, int k, double *p);
// The size of a structured block, for its on-plane tolerance: the box of
// its axes, or of some sixty nodes along each of the twelve edges of a
// curvilinear block's index range, their ends included (a measure of its
// size that costs no pass over every node).
void structured_box(const Structured &s, double *lo, double *hi);

// The cut of the zones lo..hi of a structured block into cut (made ready
// for its groups).  Only two node layers of signs are held at a time, and
// rows of one sign cost no more than their ends.
void structured_cut(const Structured &s, const int *lo, const int *hi, const double *plane, SeamFaces *seams,
                    Cut &cut);

// ---------------------------------------------------------------------------
// Ucd blocks.

struct UcdPos {
    const float *x[3];
};

inline void ucd_pos(const void *ctx, int node, double *p)
{
    const UcdPos *u = static_cast<const UcdPos *>(ctx);
    for (int c = 0; c < 3; c++)
        p[c] = u->x[c] ? u->x[c][node] : 0.0;
}

void ucd_ends(const void *ctx, int a, int b, double *pa, double *pb);

// The size of a ucd block, for its on-plane tolerance: the box of some
// five hundred of its nodes, evenly spread through the list, the last
// included.
void ucd_box(const UcdPos &up, int nnodes, double *lo, double *hi);

// Per node of a ucd block: bit 0 on the plane or beyond it on its positive
// side (the node's sign), bit 8 on the plane.  Shifted by a corner's number
// and or'ed over a zone's corners, they give its case code in the low byte
// and its corners on the plane in the high one.
using NodeState = std::uint16_t;
constexpr unsigned NODE_SIGN = 1, NODE_ON = 1u << 8;

void ucd_node_states(const UcdPos &up, int nnodes, const double *plane, double tol, std::vector<NodeState> &state);

// Cuts the zones of a ucd block; false when the zone list does not fit the
// node count.  ghosts: polygons cut from ghost zones (first of the ten
// groups).
bool ucd_cut(const DBucdmesh *m, const double *plane, bool with_ghosts, SeamFaces *seams, Cut &cut, int *ghosts);

// The faces in the plane, among keys, of zones of a block on the plane's
// negative side (found); of zones on either side (both).
void negative_faces_of(const QMD *q, const SliceMap &map, const std::set<FaceKey> &keys, std::set<FaceKey> *found,
                       bool both = false);
void negative_faces_of(const UMD *u, const SliceMap &map, const std::set<FaceKey> &keys, std::set<FaceKey> *found);

// ---------------------------------------------------------------------------
// A block's cut made into a ucd block of polygons.

// The cut of a structured block (rect: a rectilinear one) and of a ucd
// block into out.
int quad_slice(const QMD *q, int dims, const SliceMap &map, UMD *out, bool rect, SeamFaces *seams = nullptr);
int ucd_slice(const UMD *umd, int dims, const SliceMap &map, UMD *out, SeamFaces *seams = nullptr);
// The structured block's slicers as a rectilinear block, as a curvilinear
// one, and as its coordinates say.
int rect_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams);
int curv_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams);
int quad_slicer(const QMD *q, int dims, const SliceMap &map, UMD *out, SeamFaces *seams);
// The sliced block's extents: the source's in space, the cut's points'
// when flattened (the frame's without any).
void plane_extents(UMD *u, int dims, const SliceFrame &f, const float *src_min, const float *src_max);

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

// Every block of an MWD cut by a map into a new UMD, quad blocks first,
// with its extents set by the frame (none: as cut).  A face in the plane
// on the outside of a block, of a zone on the positive side, is given by
// that block only when no block's zone lies against it on the negative
// side: that zone's cut gives it.  So faces on the seams between blocks
// are given once, as inside a block.  not_rect: rectilinear blocks are
// left to the caller (no UMD), whose cut of them gives their faces in the
// plane from either side.
std::vector<UMD *> slice_each(const MWD *mwd, int dims, const SliceMap &map, const SliceFrame *f,
                              bool not_rect = false);

// The window keeps the slice's plane and matrices in floats, made from
// the frame in double precision: the plane (a, b, c) = (R - O) x (U - O)
// with R = O + width X and U = O + height Y.
// The double-precision copy is the map the cut was made by (map_of(f)),
// so that the picks cut the same polygons.
void store_frame(const SliceFrame &f, const double *origin2d);

}  // namespace slice_internal

#endif

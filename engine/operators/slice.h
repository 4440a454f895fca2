// Plane slices of 3-D blocks: every zone the plane cuts gives a polygon
// through the points where the plane crosses the zone's edges; the blocks
// become ucd blocks of those polygons, flattened into the plane frame
// (dimension 2) or left in space (dimension 3).
//
// Three points U, O, R define a slice: O the origin of the plane frame,
// X along R - O, Y along the part of U - O perpendicular to X, Z = X x Y.
// Matrices are 4 x 4 floats, row by row, applied to row vectors (x, y, z, 1).
#ifndef KVX_ENGINE_OPERATORS_SLICE_H
#define KVX_ENGINE_OPERATORS_SLICE_H

#include <cstddef>
#include <vector>

#include "engine/data/mwd.h"

struct OrthoSliceRequest;   // engine/data/expr.h
struct SliceTransformExact; // engine/data/window_db.h

// A slice plane in double precision: its origin O and the plane frame's
// axes, of unit length and perpendicular to one another (Z the normal);
// the points R = O + width X and U = O + height Y.
struct SliceFrame {
    double origin[3];
    double x[3], y[3], z[3];
    double width, height;
};
// The frame of the plane through origin with the given normal, up giving
// the direction of Y, built in double precision; width and height the
// diagonal of the extents.  dims 2 refuses an up vector along the normal
// or of no length (3 takes another); a normal of no length, or values that
// are not finite, are refused with a message.
int CalcSliceFrame(const float *origin, const float *normal, const float *up, int dims,
                   const float *min_extents, const float *max_extents, SliceFrame *frame);
// The same for a plane the engine works out itself (gslice), whose origin
// and directions stay double.
int CalcSliceFrame(const double *origin, const double *normal, const double *up, int dims,
                   const float *min_extents, const float *max_extents, SliceFrame *frame);
// Three points of that frame, U, O, R.
int CalcSlicePoints(const float *origin, const float *normal, const float *up, int dims,
                    const float *min_extents, const float *max_extents, float *points);
// Every block becomes a sliced ucd block, cut and flattened in double
// precision.  A frame whose axes are not perpendicular unit vectors, or
// points whose directions R - O and U - O span no plane or meet at an
// angle whose cosine exceeds SLICE_PERPENDICULAR, are refused, saying why.
constexpr double SLICE_PERPENDICULAR = 0.001;
int ArbitrarySliceFrame(MWD *mwd, int dims, const SliceFrame *frame);
// points: U, O, R (nine floats).
int ArbitrarySlice(MWD *mwd, int dims, const float *points);
// A plane perpendicular to one axis; the MWD drops to two dimensions.
int OrthogonalSlice(MWD *mwd, const OrthoSliceRequest *request);

// plane: a, b, c, d with (a, b, c) = (R - O) x (U - O).
int CalcSlicePlane(const float *U, const float *O, const float *R, float *plane);
void CalcSliceMatrices(const float *U, const float *O, const float *R, float *to_plane,
                       float *to_world);
// Stores the slice's plane and matrices in the active window, keeps the
// double-precision copy the cut was made by, and drops the window's cached
// pick data.
void StoreSliceTransform(const float *points);
// The window's slice in double precision: the copy kept of the slice its
// floats were rounded from (the last few hundred slices cut are kept, in
// whichever window they were cut), else those floats.  -1 for a bad window.
int GetWindowSliceExact(int window, SliceTransformExact *exact);
// (x, y, 0, 1) times the plane-to-world matrix.
void SliceTransformPoint(float x, float y, const float *to_world, float *out);
void SliceTransformPoint(double x, double y, const double *to_world, double *out);

// One block each; the source is left as it is.  The result may hold no zones.
UMD *ArbSliceRect(const QMD *qmd, int dims, const float *points);
UMD *ArbSliceCurv(const QMD *qmd, int dims, const float *points);
UMD *ArbSliceUcd(const UMD *umd, int dims, const float *points);
// The same by a frame in double precision: a flattened block's points are
// placed relative to the frame's origin, worked out in double.
UMD *ArbSliceCurvFrame(const QMD *qmd, int dims, const SliceFrame *frame);
UMD *ArbSliceUcdFrame(const UMD *umd, int dims, const SliceFrame *frame);
// Every block of an MWD cut by a frame, one new UMD a block, quad blocks
// first, as ArbSliceCurvFrame and ArbSliceUcdFrame cut them, but a face in
// the plane on a seam between blocks is given by one block alone.
// not_rect: rectilinear blocks are left to the caller (their entries
// null), whose own cut gives their faces in the plane from either side.
std::vector<UMD *> ArbSliceBlocksFrame(const MWD *mwd, int dims, const SliceFrame *frame, bool not_rect);
// Stores a frame's plane and matrices in the active window as a slice by
// the frame stores them (its double-precision copy kept), and drops the
// window's cached pick data.  origin2d: the world coordinates of the 2-D
// point (0, 0) of an orthogonal slice far from 0, whose flattened
// coordinates are world coordinates from it (the sliced data's
// MWD::origin2d), kept with the copy; none for any other slice.
void StoreSliceFrame(const SliceFrame *frame, const double *origin2d);
// The block slicers with a given world-to-plane matrix and plane: a
// window's floats, or the double-precision copy of its slice
// (GetWindowSliceExact), which cuts what the slice's plot cut.
int SliceRectBlock(const QMD *qmd, int dims, const float *to_plane, const float *plane, UMD *out);
int SliceCurvBlock(const QMD *qmd, int dims, const float *to_plane, const float *plane, UMD *out);
int SliceUcdBlock(const UMD *umd, int dims, const float *to_plane, const float *plane, UMD *out);
int SliceRectBlock(const QMD *qmd, int dims, const double *to_plane, const double *plane, UMD *out);
int SliceCurvBlock(const QMD *qmd, int dims, const double *to_plane, const double *plane, UMD *out);
int SliceUcdBlock(const UMD *umd, int dims, const double *to_plane, const double *plane, UMD *out);
// Every block of an MWD cut by a window's plane and world-to-plane matrix
// into a new UMD, one a block, quad blocks first, as the slice's plot cut
// them: a face in the plane on a seam between blocks is given by one block.
std::vector<UMD *> SliceBlocks(const MWD *mwd, int dims, const double *to_plane, const double *plane);
// Faces of the real polygons of a sliced block (none without any).
DBfacelist *SliceFacelist(const UMD *umd);
// Gives back the lists the cuts keep for the next one (none while a cut
// runs); the bytes given back.
std::size_t ReleaseSliceLists(void);

#endif

// Plane slices: the cut of structured and ucd blocks by a plane, and the
// assembly of the cut into ucd blocks of polygons.  This file is the
// operator on a whole MWD; its parts are listed in slice_internal.h.
//
// Points are shared between the zones around a cut edge.  Structured
// blocks number them layer by layer as they are made (edge tables of two
// node layers at a time); ucd blocks make one point per polygon vertex and
// merge the points of one edge through the block's edge list.
#include "engine/operators/slice.h"
#include "engine/operators/slice_internal.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/operators/op_util.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"

using namespace slice_internal;

namespace {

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

bool empty_umd(const UMD *u)
{
    return !u->mesh || u->mesh->nnodes <= 0 || !u->mesh->zones || u->mesh->zones->nzones <= 0;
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

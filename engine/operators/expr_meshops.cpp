// The mesh operators of expressions: a slice, reflect, index selection,
// segment or material node of a defined variable applied to its data.
#include <cmath>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/window_db.h"
#include "engine/operators/meshops.h"
#include "engine/operators/slice.h"
#include "engine/shell/messages.h"

namespace {
// Direction from which a gslice's up vector is worked out, kept from one call to the next so that
// a normal with no x and z part can reuse the last one.
double stored_u[3] = {0, 1, 0};
bool stored_u_set = false;

MWD *apply_meshop(int type, MWD *mwd, const ExpLeaf *leaf)
{
    // A case that fails leaves through here: the data is freed and null returned, so nothing may
    // touch mwd afterwards.
    auto fail = [&]() {
        MWD_Free(mwd);
        return static_cast<MWD *>(nullptr);
    };
    // The slices build new arrays from the data's; the other operators
    // change it in place, and data kept between plots is not theirs to
    // change.
    if (type != EXP_OSLICE && type != EXP_ASLICE && type != EXP_GSLICE && type != EXP_MATSEL)
        MWD_Unshare(mwd);
    switch (type) {
    case EXP_INSEL: {
        const int *v = leaf_ints(leaf);
        int len = leaf->len;
        // The leaf holds block, group, then first, last and step for each axis. A missing block or
        // group counts as -1, which puts no restriction on the blocks.
        int block = len > 0 ? v[0] : -1, group = len > 1 ? v[1] : -1;
        if (mwd->nblocks <= 1) {
            if (mwd->ngroups <= 1 && (block >= 0 || group >= 0)) {
                ErrorMsg("(IndexSelect) -- cannot specify a block or group in a single-block mesh.");
                return fail();
            }
        } else if (mwd->ngroups <= 1 && group >= 0) {
            ErrorMsg("(IndexSelect) -- cannot specify a group for this mesh.");
            return fail();
        } else if (mwd->ngroups > 1 && block >= 0 && group >= 0) {
            ErrorMsg("(IndexSelect) -- cannot specify both a block and group for this mesh.");
            return fail();
        }
        // Grouped as IndexSelect reads them: three firsts, three lasts, three steps. The second
        // axis, v[5], v[6] and v[7], lands in ranges[1], ranges[4] and ranges[7].
        int ranges[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
        for (int axis = 0; axis < 3 && 2 + 3 * axis + 2 < len; axis++) {
            ranges[axis] = v[2 + 3 * axis];
            ranges[3 + axis] = v[3 + 3 * axis];
            ranges[6 + axis] = v[4 + 3 * axis];
        }
        // With two integers ahead of the triples, a mesh of three dimensions needs at least 9: two
        // axes give 8 and are refused, three give 11 and pass.
        if (len < 3 * mwd->nspace) {
            ErrorMsg("(IndexSelect) -- Number of selection dimensions less than the number of data dimensions.");
            return fail();
        }
        if (IndexSelect(mwd, 0, ranges, block, group) == -1)
            return fail();
        return mwd;
    }
    case EXP_OSLICE: {
        OrthoSliceRequest req{};
        int id = leaf->id;
        // The arithmetic below needs the ids from LEAF_IX to LEAF_PZ to be consecutive, three axes
        // for each kind: LEAF_IX + 5 gives kind 1 (coordinate) and axis 2.
        if (id < LEAF_IX || id > LEAF_PZ)
            return fail();
        req.kind = (id - LEAF_IX) / 3;
        req.axis = (id - LEAF_IX) % 3;
        req.block = req.group = -1;
        if (req.kind == 0) {
            const int *v = leaf_ints(leaf);
            req.block = leaf->len > 0 ? v[0] : -1;
            req.group = leaf->len > 1 ? v[1] : -1;
            // Four or more integers give a range, with a step of 1 unless a fifth is present;
            // three or fewer give one index, 0 when it is left out.
            if (leaf->len > 3) {
                req.range = 1;
                req.beg = v[2];
                req.end = leaf->len > 3 ? v[3] : v[2];
                req.skip = leaf->len > 4 ? v[4] : 1;
            } else {
                req.index = leaf->len > 2 ? v[2] : 0;
            }
        } else if (req.kind == 1) {
            req.coord = leaf_double(leaf, 0);   // the coordinate as typed
        } else {
            req.percent = leaf_double(leaf, 0);
        }
        if (OrthogonalSlice(mwd, &req) == -1)
            return fail();
        return mwd;
    }
    case EXP_ASLICE: case EXP_GSLICE: {
        // An aslice's plane is the numbers the user typed, kept as typed
        // (leaf_double); a gslice's is worked out here.  Either way its
        // origin and directions stay double.
        auto f = [leaf](int k) { return leaf_double(leaf, k); };
        double origin[3], normal[3], up[3];
        int mode = 3;
        if (type == EXP_ASLICE) {
            // Three numbers each for origin, normal and up, then the mode: f(9) is read, so ten
            // must be there.
            if (leaf->len < 10)
                return fail();
            for (int k = 0; k < 3; k++) {
                origin[k] = f(k);
                normal[k] = f(3 + k);
                up[k] = f(6 + k);
            }
            mode = static_cast<int>(f(9));
        } else {
            if (leaf->len < 3)
                return fail();
            double pi = std::atan2(0.0, -1.0);
            double lon = pi * f(0) / 180, lat = pi * f(1) / 180;
            double M[3], h = 0;
            for (int k = 0; k < 3; k++) {
                M[k] = (static_cast<double>(mwd->min_extents[k]) + mwd->max_extents[k]) / 2;
                // h gathers the squared half-widths, so its root is half the box's diagonal. A box
                // of 2 by 4 by 4 gives 1 + 4 + 4 = 9, and an f(2) of 0.5 moves the plane 1.5 from
                // the centre along the normal.
                h += (M[k] - mwd->min_extents[k]) * (M[k] - mwd->min_extents[k]);
            }
            double d = f(2) * std::sqrt(h);
            double n[3] = {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
            if (n[0] != 0 || n[2] != 0) {
                // A direction with no y part, perpendicular to the normal. For longitude and
                // latitude 0 the normal is (0, 0, 1), stored_u becomes (1, 0, 0), and the cross
                // product below gives (0, 1, 0) as up.
                stored_u[0] = n[2];
                stored_u[1] = 0;
                stored_u[2] = -n[0];
                stored_u_set = true;
            } else if (!stored_u_set) {
                stored_u[0] = 0;
                stored_u[1] = 1;
                stored_u[2] = 0;
                stored_u_set = true;
            }
            const double *U = stored_u;
            double upv[3] = {n[1] * U[2] - n[2] * U[1], n[2] * U[0] - n[0] * U[2], n[0] * U[1] - n[1] * U[0]};
            for (int k = 0; k < 3; k++) {
                origin[k] = M[k] + d * n[k];
                normal[k] = n[k];
                up[k] = upv[k];
            }
        }
        // The plane's axes in double precision from the normal and the up
        // vector, whatever the size of the coordinates.
        SliceFrame frame;
        if (CalcSliceFrame(origin, normal, up, mode, mwd->min_extents, mwd->max_extents, &frame) == -1)
            return fail();
        if (ArbitrarySliceFrame(mwd, mode, &frame) == -1)
            return fail();
        return mwd;
    }
    case EXP_REFLECT: {
        float extents[6] = {mwd->min_extents[0], mwd->max_extents[0], mwd->min_extents[1],
                            mwd->max_extents[1], mwd->min_extents[2], mwd->max_extents[2]};
        int flags[6] = {0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 6 && k < leaf->len; k++)
            flags[k] = leaf_ints(leaf)[k];
        if (Reflect(mwd, extents, flags) == -1)
            return fail();
        return mwd;
    }
    case EXP_MATSEL:
        return mwd;   // the selection happens when the plot's data are selected
    case EXP_SPECMF: case EXP_SPECMF_TRUE: case EXP_SPECMF_FALSE: {
        const int *v = leaf_ints(leaf);
        if (leaf->len < 6)
            return fail();
        int flag = type == EXP_SPECMF ? 0 : type == EXP_SPECMF_TRUE ? 1 : -1;
        if (SpecMF(mwd, v[0], v[1], v[2], v[3], v[4], v[5], flag) == -1)
            return fail();
        return mwd;
    }
    case EXP_MATVF: {
        const int *v = leaf_ints(leaf);
        std::vector<int> list;
        // Triples of first, last and step: 2, 7, 2 adds 2, 4 and 6. A first of -1 adds a single
        // -1, whatever the other two hold.
        for (int i = 0; i + 2 < leaf->len; i += 3) {
            if (v[i] == -1) {
                list.push_back(-1);
                continue;
            }
            // A step below 1 would keep the loop from ending. The loop also stops adding once the
            // list holds EXPR_MAX_MATERIALS entries.
            int skip = v[i + 2] >= 1 ? v[i + 2] : 1;
            for (int m = v[i]; m <= v[i + 1] && static_cast<int>(list.size()) < EXPR_MAX_MATERIALS; m += skip)
                list.push_back(m);
        }
        if (MWD_MatVF(mwd, list.data(), static_cast<int>(list.size())) == -1)
            return fail();
        return mwd;
    }
    case EXP_SEGMENT: {
        if (Segment(MWD_ActiveWindow(), mwd, leaf_ints(leaf)[0]) == -1)
            return fail();
        return mwd;
    }
    case EXP_ADDVF: {
        const float *f = leaf_floats(leaf);
        if (leaf->len < 2 || AddVF(mwd, static_cast<int>(f[0]), f[1]) == -1)
            return fail();
        return mwd;
    }
    default:
        return nullptr;
    }
}

}  // namespace

// On success the result is the very pointer passed in, its contents changed. After null or an
// exception the caller must not use mwd again.
MWD *ApplyExprMeshop(int type, MWD *mwd, const ExpLeaf *leaf)
{
    // The operator takes the data, however it ends: one that runs out of
    // memory throws std::bad_alloc after the data, whole, is freed.
    try {
        return apply_meshop(type, mwd, leaf);
    } catch (...) {
        // fail() returns as soon as it has freed the data, so an operator's exception arrives here
        // with mwd not yet freed.
        MWD_Free(mwd);
        throw;
    }
}

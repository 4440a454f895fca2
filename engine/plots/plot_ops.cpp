// Plot operators applied when a plot is executed: clip planes, mirror
// copies and octant symmetry.  They never change the plot's geometry
// structure; they execute it under clip planes, global transforms and
// front-face modes, and report the extents the copies cover.
#include <cmath>
#include <cstdio>

#include "engine/plots/plot.h"
#include "engine/shell/messages.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "ruv/ruv.h"

namespace {

void identity(float m[16])
{
    // Entries 0, 5, 10 and 15, the multiples of five, are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Row-vector matrices: the translation sits in the last row.
void mirror(float m[16], int axis, float c)
{
    identity(m);
    // Together with the last row this maps a coordinate p to 2c - p: with the plane at 3, the
    // point 5 goes to 1 and 3 stays where it is.
    m[axis * 5] = -1.0f;
    m[12 + axis] = 2.0f * c;
}

void translation(float m[16], const float t[3])
{
    identity(m);
    m[12] = t[0], m[13] = t[1], m[14] = t[2];
}

// The drawing functions turn a false into type -1, which matches no operator and so ends in their
// error branch.
bool valid_entry(const PlotOp &op) { return op.option == POP_OPTION && op.type == POP_VALUE_NODE && op.node; }

// The first value of leaf j of a plot operation: a plane as the user
// typed it, a code; v holds it as plot_op_leaf read it.
double leaf_value(const ExpNode *op, int j, const float *v)
{
    // The double matters for planes far from zero, because reflect_plane subtracts the origin from
    // it. With an origin of 1000000, a plane typed as 1000000.03 lies at 0.03, but a float would
    // already have rounded it to 1000000. Other leaves, such as integer codes, fall back to v[0].
    const ExpLeaf *l = op->leaves[j];
    return l && l->type == EXPR_LEAF_FLOAT && l->len >= 1 ? leaf_double(l, 0) : v[0];
}

// The axis and plane of a reflect leaf whose first value is v, in the
// plot's own coordinates (a plane given is the world's, as typed; origin:
// the world point of the plot's own 0); false for an unknown code.
bool reflect_plane(int option, double v, const float *min, const float *max, const double *origin, int *axis,
                   float *c)
{
    // Codes run in pairs per axis, odd for the low side and even for the high one: code 4 gives
    // axis (4 - 1) / 2 = 1 and its maximum. The extents are already in the plot's coordinates, so
    // no origin is subtracted.
    if (option == POP_LEAF_BOUNDARY) {
        int code = static_cast<int>(v);
        if (code < 1 || code > 6)
            return false;
        *axis = (code - 1) / 2;
        *c = code % 2 ? min[*axis] : max[*axis];
        return true;
    }
    // The axis comes from the distance to POP_LEAF_PLANE_X, so the three plane options must stay
    // consecutive and in the order X, Y, Z.
    if (option >= POP_LEAF_PLANE_X && option <= POP_LEAF_PLANE_Z) {
        *axis = option - POP_LEAF_PLANE_X;
        *c = static_cast<float>(v - origin[*axis]);
        return true;
    }
    return false;
}

// The global transform m, then the plot's shift to where the window
// shows it (m maps points affinely: its last column is 0, 0, 0, 1).
void set_transform(const PlotExtents *ext, const float m[16])
{
    float out[16];
    for (int k = 0; k < 16; ++k)
        out[k] = m[k];
    // Adding to the last row applies the shift after m, so mirror planes can be given in the
    // plot's own coordinates.
    for (int a = 0; a < 3; ++a)
        out[12 + a] += ext->shift[a];
    PSetGlobalTransform3(out);
}

// An odd number of mirrorings reverses the winding of the faces, so the front-face mode is
// switched for that copy and then put back. The transform is not put back; every copy sets its
// own.
void execute_mirrored(const PlotExtents *ext, int geometry, const float m[16], bool odd)
{
    if (odd)
        PSetFrontFaceMode(0);
    set_transform(ext, m);
    PExecuteStruct(geometry);
    if (odd)
        PSetFrontFaceMode(1);
}

// The window data extents that clip planes are placed against.
const float *window_extents()
{
    // Without a display state the result is null, and do_clip_plot_op then places its planes about
    // the origin.
    DisplayState *ds = GetDisplayState(GetActiveDisplay());
    return ds ? ds->view.extents : nullptr;
}

// The plane of a clip leaf (longitude and latitude in degrees, radius
// fraction): its unit normal and the plane through the point at that
// fraction of half the box diagonal from the box centre.
void clip_plane(const float *v, const float *center, float diagonal, float nrm[3], float plane[4])
{
    double a = v[0] * DEG_TO_RAD, b = v[1] * DEG_TO_RAD;
    // Both angles at 0 give the normal (0, 0, 1); a longitude of 90 gives (1, 0, 0) whatever the
    // latitude. The length is 1 for any pair, which the distance arithmetic relies on.
    nrm[0] = static_cast<float>(std::sin(a));
    nrm[1] = static_cast<float>(std::cos(a) * std::sin(b));
    nrm[2] = static_cast<float>(std::cos(a) * std::cos(b));
    float r = 0.5f * diagonal * v[2];
    float q[3] = {center[0] + r * nrm[0], center[1] + r * nrm[1], center[2] + r * nrm[2]};
    plane[0] = nrm[0], plane[1] = nrm[1], plane[2] = nrm[2];
    // The plane is the set of points p with n.p + d = 0. For normal (0, 0, 1), centre z 5,
    // diagonal 10 and fraction 0.4, r is 2, the plane passes through z = 7 and d is -7.
    plane[3] = -(nrm[0] * q[0] + nrm[1] * q[1] + nrm[2] * q[2]);
}

}  // namespace

int plot_op_type(const ExpNode *node) { return node ? node->type : -1; }

int plot_op_nleaves(const ExpNode *node)
{
    if (!node)
        return 0;
    // The count is held to the size of the leaves array, so that loops over it stay inside.
    return node->nleaves < 0 ? 0 : node->nleaves > EXPR_MAX_LEAVES ? EXPR_MAX_LEAVES : node->nleaves;
}

// Returns how many values were read, at most three, or -1 for a missing leaf or an unknown type.
// Entries of values beyond that count keep what the caller put there, which is why callers zero
// the array first.
int plot_op_leaf(const ExpNode *node, int i, int *option, float values[3])
{
    if (i < 0 || i >= plot_op_nleaves(node) || !node->leaves[i])
        return -1;
    const ExpLeaf *l = node->leaves[i];
    *option = l->id;
    int n = l->len < 1 ? 0 : l->len > 3 ? 3 : l->len;
    for (int k = 0; k < n; ++k) {
        // A single value sits in the leaf itself; two or more are reached through its pointer.
        if (l->type == EXPR_LEAF_INT)
            values[k] = static_cast<float>(l->len == 1 ? l->value.i : static_cast<const int *>(l->value.ptr)[k]);
        else if (l->type == EXPR_LEAF_FLOAT)
            values[k] = l->len == 1 ? l->value.f : static_cast<const float *>(l->value.ptr)[k];
        else
            return -1;
    }
    return n;
}

// With n leaves the plot appears 2^n times: the geometry itself, and one copy for every non-empty
// choice of the reflections. All leaves used are resolved to an axis and a plane before the first
// mirrored copy is drawn.
int do_reflect_plot_op(const PlotExtents *ext, const ExpNode *op, int geometry)
{
    PExecuteStruct(geometry);
    int n = plot_op_nleaves(op);
    if (n > MAX_PLOT_OPS * 6)
        n = MAX_PLOT_OPS * 6;
    int axes[32];
    float planes[32];
    for (int j = 0; j < n && j < 32; ++j) {
        int option;
        float v[3] = {0, 0, 0};
        plot_op_leaf(op, j, &option, v);
        if (!reflect_plane(option, leaf_value(op, j, v), ext->min, ext->max, ext->origin, &axes[j], &planes[j])) {
            ErrorMsg("(do_reflect_plot_op) -- Invalid reflect option");
            return -1;
        }
    }
    if (n > 16)
        n = 16;   // 2^16 copies is already far beyond any use
    // Bit j of the mask stands for leaf j. Two leaves give masks 1, 2 and 3: the first reflection,
    // the second, and both. Mask 0 is the plain copy already executed above.
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        float m[16];
        identity(m);
        int count = 0;
        for (int j = 0; j < n; ++j) {
            if (!(mask & (1u << j)))
                continue;
            float r[16], out[16];
            mirror(r, axes[j], planes[j]);
            int err = 0;
            // Leaf order: the earlier reflection applies first.
            PComposeMatrix3(r, m, &err, out);
            // The product is built in out and copied back, so that m is not overwritten while it
            // is still an input.
            for (int k = 0; k < 16; ++k)
                m[k] = out[k];
            ++count;
        }
        // Two mirrorings cancel in their effect on winding, so the parity of the count decides the
        // front-face mode.
        execute_mirrored(ext, geometry, m, count % 2 == 1);
    }
    return 0;
}

// Each leaf draws one copy, and the plain geometry appears just where a leaf's code is 0. This
// differs from reflection, which draws it first in every case.
int do_symmetry_plot_op(const PlotExtents *ext, const ExpNode *op, int geometry)
{
    int n = plot_op_nleaves(op);
    for (int j = 0; j < n; ++j) {
        int option;
        float v[3] = {0, 0, 0};
        plot_op_leaf(op, j, &option, v);
        // Bits 1, 2 and 4 mirror x, y and z, so code 5 mirrors x and z.
        int code = static_cast<int>(v[0]) & 7;
        if (ext->nspace == 2 && (code & 4)) {
            WarningMsg("(do_symmetry_plot_op) symmetry about the XY plane is ignored for a 2d plot");
            // Code 6 becomes 2, and code 4 becomes 0, a plain copy.
            code &= 3;
        }
        float m[16];
        identity(m);
        int count = 0;
        for (int axis = 0; axis < 3; ++axis)
            if (code & (1 << axis)) {
                // Mirrors about different axes touch separate entries of the matrix, so they can
                // be written into one without composing. The plane is the low side of the extents:
                // with a minimum of 1, the coordinate 4 goes to -2.
                m[axis * 5] = -1.0f;
                m[12 + axis] = 2.0f * ext->min[axis];
                ++count;
            }
        execute_mirrored(ext, geometry, m, count % 2 == 1);
    }
    return 0;
}

// Runs the reflect and symmetry operators, each of which executes the structure itself. Clip
// entries are passed over, being the business of do_clip_ops, which calls this function in turn.
int do_plot_ops(const PlotExtents *ext, int geometry, PlotNode *node)
{
    int count = 0;
    PlotOps *ops = GetPlotOps(ext->type, &count, node);
    if (!ops || count == 0) {
        PExecuteStruct(geometry);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const PlotOp &op = ops->ops[i];
        int t = valid_entry(op) ? plot_op_type(op.node) : -1;
        if (t == POP_REFLECT) {
            if (do_reflect_plot_op(ext, op.node, geometry) != 0)
                return -1;
        } else if (t == POP_SYMMETRY) {
            do_symmetry_plot_op(ext, op.node, geometry);
        } else if (t != POP_CLIP) {
            ErrorMsg("(do_plot_ops) -- Unknown plot operation");
            return -1;
        }
    }
    return 0;
}

// Draws the geometry for each plane and, given a distance, once more moved away along the mean
// normal. nplanes is the next free plane number and carries over from one clip operator to the
// next.
int do_clip_plot_op(const PlotExtents *ext, const ExpNode *op, int geometry, int *nplanes,
                    PlotNode *node)
{
    int n = plot_op_nleaves(op);
    if (n <= 0)
        return -1;
    const float *box = window_extents();
    float center[3] = {0, 0, 0}, diagonal = 0;
    if (box) {
        // The window's extents are where it shows the plot: the planes are
        // placed in the plot's own coordinates.
        for (int a = 0; a < 3; ++a) {
            // The extents hold a low and a high value per axis. A window range of 0 to 10 with a
            // shift of 4 gives the centre 5 - 4 = 1. The diagonal is made of differences, so the
            // shift does not enter it.
            center[a] = 0.5f * (box[2 * a] + box[2 * a + 1]) - ext->shift[a];
            float w = box[2 * a + 1] - box[2 * a];
            diagonal += w * w;
        }
        diagonal = std::sqrt(diagonal);
    }
    float sum[3] = {0, 0, 0}, dist = 0;
    for (int j = 0; j < n; ++j) {
        int option;
        float v[3] = {0, 0, 0};
        plot_op_leaf(op, j, &option, v);
        if (option == POP_LEAF_CLIP_PLANE) {
            // Planes beyond the limit are passed over without a message, and their normals do not
            // count towards the mean direction.
            if (*nplanes >= MAX_CLIP_PLANES)
                continue;
            float nrm[3], plane[4];
            clip_plane(v, center, diagonal, nrm, plane);
            // The plane is set with a last argument of 0 while the geometry is executed and with 1
            // before the next leaf, so the order of the leaves matters.
            PSetClipPlane(*nplanes, plane, 0);
            PExecuteStruct(geometry);
            do_plot_ops(ext, geometry, node);
            PSetClipPlane(*nplanes, plane, 1);
            for (int k = 0; k < 3; ++k)
                sum[k] += nrm[k];
            ++*nplanes;
        } else if (option == POP_LEAF_CLIP_DIST) {
            // The distance takes effect after all planes are drawn, wherever its leaf stands; of
            // several, the last one counts.
            dist = v[0];
        } else {
            std::fputs("do_clip_plot_op: unknown clip option\n", stderr);
            return -1;
        }
    }
    if (dist == 0)
        return 0;
    float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    float mean[3] = {0, 0, 0};
    // Opposite normals can add up to nothing. The mean then stays zero, which avoids a division by
    // zero and leaves the extra piece unmoved.
    if (len > 0)
        for (int k = 0; k < 3; ++k)
            mean[k] = sum[k] / len;
    float t[3] = {dist * mean[0], dist * mean[1], dist * mean[2]}, m[16];
    translation(m, t);
    set_transform(ext, m);
    *nplanes = 0;
    for (int j = 0; j < n; ++j) {
        int option;
        float v[3] = {0, 0, 0};
        plot_op_leaf(op, j, &option, v);
        if (option != POP_LEAF_CLIP_PLANE || *nplanes >= MAX_CLIP_PLANES)
            continue;
        float nrm[3], plane[4];
        clip_plane(v, center, diagonal, nrm, plane);
        // The planes must travel with the moved piece: shifting by t changes d to d - n.t. The
        // plane z = 7, with d = -7, moved by 2 along its normal gets d = -9 and lies at z = 9.
        plane[3] -= dist * (nrm[0] * mean[0] + nrm[1] * mean[1] + nrm[2] * mean[2]);
        PSetClipPlane((*nplanes)++, plane, 1);
    }
    PExecuteStruct(geometry);
    do_plot_ops(ext, geometry, node);
    float back[3] = {-t[0], -t[1], -t[2]};
    translation(m, back);
    set_transform(ext, m);
    return 0;
}

// The entry point for all operators. Reflect and symmetry entries are just checked in the loop,
// since they are drawn either inside each clip or by the last call.
int do_clip_ops(const PlotExtents *ext, int geometry, PlotNode *node)
{
    int count = 0;
    PlotOps *ops = GetPlotOps(ext->type, &count, node);
    if (!ops || count == 0) {
        PExecuteStruct(geometry);
        return 0;
    }
    int nplanes = 0;
    for (int i = 0; i < count; ++i) {
        const PlotOp &op = ops->ops[i];
        if (op.option == POP_OPTION && op.type != POP_VALUE_NODE) {
            ErrorMsg("(do_clip_ops) -- Unknown plot operation");
            return -1;
        }
        int t = valid_entry(op) ? plot_op_type(op.node) : -1;
        if (t == POP_CLIP) {
            if (do_clip_plot_op(ext, op.node, geometry, &nplanes, node) != 0)
                return -1;
        } else if (t != POP_REFLECT && t != POP_SYMMETRY) {
            ErrorMsg("(do_clip_ops) -- Unknown clip operation");
            return -1;
        }
    }
    if (nplanes > 0) {
        // Planes left set would also clip whatever is drawn next. The copies were already drawn
        // along with the clips, so do_plot_ops is not called again.
        PClearClipPlane(-1);
        return 0;
    }
    return do_plot_ops(ext, geometry, node);
}

int get_reflect_plot_op_limits(const ExpNode *op, const float *in_min, const float *in_max, const double *origin,
                               float *out_min, float *out_max)
{
    for (int a = 0; a < 3; ++a)
        out_min[a] = in_min[a], out_max[a] = in_max[a];
    int n = plot_op_nleaves(op);
    for (int j = 0; j < n; ++j) {
        int option, axis;
        float v[3] = {0, 0, 0}, c;
        plot_op_leaf(op, j, &option, v);
        if (!reflect_plane(option, leaf_value(op, j, v), in_min, in_max, origin, &axis, &c)) {
            ErrorMsg("(do_reflect_plot_op) -- Invalid reflect option");
            return -1;
        }
        // The box grows to take in its mirror image. For 0 to 10 and a plane at 2, below the
        // middle, the low side becomes 4 - 10 = -6; for a plane at 10 the high side becomes 20. A
        // plane exactly in the middle changes nothing.
        if (c < 0.5f * (out_min[axis] + out_max[axis]))
            out_min[axis] = 2 * c - out_max[axis];
        else
            out_max[axis] = 2 * c - out_min[axis];
    }
    return 0;
}

int get_symmetry_plot_op_limits(const ExpNode *op, const float *in_min, const float *in_max,
                                float *out_min, float *out_max)
{
    int n = plot_op_nleaves(op);
    for (int a = 0; a < 3; ++a) {
        out_min[a] = in_min[a];
        // With leaves present the box starts flat at the low side, because perhaps no copy covers
        // the original range. Without leaves it stays as it came.
        out_max[a] = n > 0 ? in_min[a] : in_max[a];
    }
    for (int j = 0; j < n; ++j) {
        int option;
        float v[3] = {0, 0, 0};
        plot_op_leaf(op, j, &option, v);
        if (option != POP_LEAF_OCTANT)
            return -1;
        int code = static_cast<int>(v[0]);
        for (int a = 0; a < 3; ++a) {
            // A set bit adds the mirrored range below the minimum, a clear one the original range.
            // For 0 to 10, code 1 alone gives x from -10 to 0; a second leaf with code 0 widens
            // that to -10 to 10.
            if (code & (1 << a))
                out_min[a] = in_min[a] - (in_max[a] - in_min[a]);
            else
                out_max[a] = in_max[a];
        }
    }
    return 0;
}

// Begins with the plot's own extents, zero on axes it does not have, and passes the box through
// the operators in turn, each starting from the last one's result. Clips leave it unchanged.
int get_plot_ops_limits(const PlotExtents *ext, float *min, float *max, PlotNode *node)
{
    for (int a = 0; a < 3; ++a) {
        min[a] = a < ext->nspace ? ext->min[a] : 0;
        max[a] = a < ext->nspace ? ext->max[a] : 0;
    }
    int count = 0;
    PlotOps *ops = GetPlotOps(ext->type, &count, node);
    if (!ops || count == 0)
        return 0;
    double origin[3] = {0, 0, 0};
    if (node)
        for (int a = 0; a < 3; ++a)
            origin[a] = node->origin[a];
    for (int i = 0; i < count; ++i) {
        const PlotOp &op = ops->ops[i];
        if (!valid_entry(op)) {
            ErrorMsg("(do_plot_ops) -- Unknown plot operation");
            return -1;
        }
        // min and max are both the input and the output of an operator, so the input is copied
        // first.
        float in_min[3] = {min[0], min[1], min[2]}, in_max[3] = {max[0], max[1], max[2]};
        int t = plot_op_type(op.node);
        if (t == POP_REFLECT) {
            if (get_reflect_plot_op_limits(op.node, in_min, in_max, origin, min, max) != 0)
                return -1;
        } else if (t == POP_SYMMETRY) {
            if (get_symmetry_plot_op_limits(op.node, in_min, in_max, min, max) != 0)
                return -1;
        } else if (t != POP_CLIP) {
            ErrorMsg("(do_plot_ops) -- Unknown plot operation");
            return -1;
        }
    }
    return 0;
}

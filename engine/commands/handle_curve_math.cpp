// The curve commands that compute: functions of x or y in place, the
// binary operators, append and average, and the transforms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/commands/handle_curve.h"
#include "engine/commands/handle_frame.h"
#include "engine/curves/curve_math.h"
#include "engine/curves/curves.h"
#include "engine/data/matrix.h"
#include "engine/lang/argtype.h"
#include "engine/shell/messages.h"

namespace {

// Computes with curves in two ways. Some commands rewrite the arrays of a table entry in place and
// must then bring its stored extents up to date; others work on CurvePoints copies and pass the
// outcome to make_curve as a new table entry. The t001 to t007 handlers take the function to apply
// from the symbol entry, so one handler can serve several commands. The operators, the average and
// append first put their operands in ascending x, because in-place changes of x and the swap of
// axes can leave a curve unsorted.
PtCell *pos(int n_named, PtCell **args, int i) { return handle_positional(n_named, args, i); }

// The points are copied out of the table, so a computation neither changes the source curve nor
// depends on the table staying put while a new curve is made.
CurvePoints points_of(int index) {
    const Curve &c = dataset[index];
    CurvePoints p;
    p.x.assign(c.xp, c.xp + c.npts);
    p.y.assign(c.yp, c.yp + c.npts);
    return p;
}

// A new curve from the points, copied and announced; -1 after a report.
int make_curve(const CurvePoints &p, const std::string &name) {
    return create_curve(p.size(), const_cast<double *>(p.x.data()), const_cast<double *>(p.y.data()), name.c_str(),
                        1, 1);
}

// Text beyond 511 characters is cut off. A format may use fewer than three %s, since printf
// ignores arguments left over, but it must hold no other conversion.
std::string format_name(const char *format, const char *a, const char *b = "", const char *c = "") {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

const char *label_of(int index) { return curve_mark_text(dataset[index].mark); }

// Applies op to every curve named by argument k (a range of at most 255
// curves); false after a report.  last receives the last curve changed.
template <class Op>
bool each_curve_of(const char *invoked_as, int n_named, PtCell **args, int k, int &last, Op op) {
    int list[CURVE_INPLACE_ROOM];
    const char *reason = nullptr;
    // The whole argument is read before any curve is changed, so a bad range leaves all curves of
    // that argument untouched.
    int n = parse_curve_range(pos(n_named, args, k), list, CURVE_INPLACE_ROOM, &reason);
    if (n == 0 && reason) {
        handle_arg_problem(k + 1, invoked_as, reason);
        return false;
    }
    // A count of 256 fills the room and could stand for a range that was cut short, so it is
    // refused; 255 is the most accepted.
    if (n > CURVE_INPLACE_ROOM - 1) {
        handle_arg_problem(k + 1, invoked_as, "is too large a curve range");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // A curve that the range names twice is changed twice.
        op(dataset[list[i]]);
        last = list[i];
    }
    return true;
}

// The in-place families: v = f(v) on y (on_x false) or x.
template <class F>
PtCell *apply_in_place(const char *invoked_as, int n_named, int first, int count, PtCell **args, bool on_x, F f) {
    // Shared by all arguments through the reference, so it ends as the last curve changed by any
    // of them, or stays -1 when none was.
    int last = -1;
    for (int k = first; k < count; ++k) {
        // Arguments are handled one after the other. When a later one fails, the curves of the
        // earlier ones keep their new values, though no cell is returned.
        bool ok = each_curve_of(invoked_as, n_named, args, k, last, [&](Curve &c) {
            double *v = on_x ? c.xp : c.yp;
            for (int i = 0; i < c.npts; ++i) v[i] = f(v[i]);
            // Only the coordinate just rewritten needs new extents. Changing x does not sort the
            // points again, so x may now descend or jump; sorted_operands deals with that when a
            // merge needs order.
            if (on_x)
                value_range(c.xp, c.npts, &c.xmin, &c.xmax);
            else
                value_range(c.yp, c.npts, &c.ymin, &c.ymax);
        });
        if (!ok) return nullptr;
    }
    return last >= 0 ? curve_cell(last) : nullptr;
}

// The families whose last argument is a number (integer when integer):
// true when every argument has its type.
bool check_number_families(const char *invoked_as, int n_named, int n_pos, PtCell **args, bool integer,
                           int curve_type) {
    for (int k = 0; k < n_pos; ++k) {
        PtCell *cell = pos(n_named, args, k);
        // Only the last argument is the number. With three arguments, 0 and 1 are checked as
        // curves and 2 as a number.
        int type = k == n_pos - 1 ? (integer ? ARGTYPE_INTEGER : ARGTYPE_NUMBER) : curve_type;
        const char *fragment = nullptr;
        if (!pt_assert_type(cell, type, &fragment)) {
            // The check may fail without giving a text of its own, and the general wording then
            // takes its place.
            handle_arg_error(k + 1, arg_text(cell), invoked_as, fragment ? fragment : "is of the wrong type");
            return false;
        }
    }
    return true;
}

PtCell *number_family(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args,
                      bool on_x) {
    // The kernel is read from a union, so the symbol entry must have been set up with the
    // two-argument form for the commands that come here.
    if (!entry->u.f2) FatalMsg("a curve command has no kernel");
    // All arguments are checked before the first curve changes, so a wrong type in the last one
    // cannot leave the work half done.
    if (!check_number_families(invoked_as, n_named, n_pos, args, false, ARGTYPE_CURVES)) return nullptr;
    PtCell *number = pos(n_named, args, n_pos - 1);
    double b = arg_num(number);
    // The division command is known by its kernel's address. A zero number is refused here once,
    // before any point is divided; the other kernels take zero as an ordinary value.
    if (entry->u.f2 == curve_divide && b == 0) {
        handle_arg_error(n_pos, arg_text(number), invoked_as, "is a zero divisor");
        return nullptr;
    }
    double (*f)(double, double) = entry->u.f2;
    // The count stops at n_pos - 1 to keep the closing number from being read as a curve. The
    // curve's value is the first operand and the number the second, which matters for subtraction
    // and division.
    return apply_in_place(invoked_as, n_named, 0, n_pos - 1, args, on_x, [&](double v) { return f(v, b); });
}

PtCell *bessel_family(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args,
                      bool on_x) {
    if (!entry->u.f3) FatalMsg("a curve command has no kernel");
    // On x an argument must pass as a single curve, while on y it may name several.
    if (!check_number_families(invoked_as, n_named, n_pos, args, true, on_x ? ARGTYPE_CURVE : ARGTYPE_CURVES))
        return nullptr;
    // A negative order is measured by its size, so -3 counts as 3. The value is widened to long
    // long first, since the absolute value of the smallest int, 2147483648, does not fit in an
    // int.
    int order = arg_int(pos(n_named, args, n_pos - 1));
    // The functions' recurrences take a step per order.
    if (!handle_count_within(invoked_as, "N", std::llabs(static_cast<long long>(order)), CURVE_ORDER_MAX))
        return nullptr;
    double (*f)(double, int) = entry->u.f3;
    return apply_in_place(invoked_as, n_named, 0, n_pos - 1, args, on_x, [&](double v) { return f(v, order); });
}

// Every operand in ascending x, as the merges need.
std::vector<CurvePoints> sorted_operands(const std::vector<int> &list) {
    std::vector<CurvePoints> operands;
    for (int index : list) {
        // The sort is given the arrays of the table entry and must come before the copy, so that
        // the copy holds the points in order. The operand in the table may therefore be reordered
        // too.
        sort_curve_if_unsorted(dataset[index].xp, dataset[index].npts, index);
        operands.push_back(points_of(index));
    }
    return operands;
}

// The binary operators: the merged curve of the gathered curves, made and
// announced; -1 after a report.  count receives the number of curves.
int combine_curves(const char *invoked_as, double (*f)(double, double), int n_named, int n_pos, PtCell **args,
                   int *count) {
    std::vector<int> list;
    // Asking for at least two curves is what makes operands[0] here and list[1] in the name below
    // valid.
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 2, list)) return -1;
    std::vector<CurvePoints> operands = sorted_operands(list);
    CurvePoints result = operands[0], next;
    // Drops any count left by earlier work, so that the second call after the loop tells only of
    // the divisions made here.
    curve_take_zero_divisions();
    // The operands are folded from the left: for curves A, B and C the result is f(f(A, B), C).
    // Order therefore matters for subtraction and division, and the x range can only be shared by
    // all of them if each step finds an overlap.
    for (size_t k = 1; k < operands.size(); ++k) {
        if (!curve_merge(result, operands[k], f, next)) {
            ErrorMsgf("no overlap for arg-%d `%s' of function `%s'", static_cast<int>(k) + 1,
                      arg_text(pos(n_named, args, static_cast<int>(k))), invoked_as);
            return -1;
        }
        // The merged points become the left operand of the next step. Swapping hands over the
        // buffers without copying the points.
        std::swap(result, next);
    }
    if (curve_take_zero_divisions() > 0)
        WarningMsg(format_name("division by zero in function `%s': the quotient there is 1e30 with the dividend's sign",
                               invoked_as)
                       .c_str());
    *count = static_cast<int>(list.size());
    // The name starts with the function's name and one space, and carries the labels of the first
    // two curves only, however many were merged. The average command relies on this form when it
    // renames its curve.
    return make_curve(result, format_name("%s %s %s", invoked_as, label_of(list[0]), label_of(list[1])));
}

// The one curve of argument 0 (type 28), with at least `least` points and
// a non-zero x range when ranged; -1 after a report.
int single_curve(const char *invoked_as, int n_named, PtCell **args, int k, int least, bool ranged) {
    // The argument looked at is number k, counted from 0; reports count from 1.
    PtCell *cell = pos(n_named, args, k);
    int index = arg_int(cell);
    if (!curve_exists(index)) return -1;
    if (dataset[index].npts < least) {
        handle_arg_error(k + 1, arg_text(cell), invoked_as,
                         least == 2 ? "has fewer than 2 points" : "has too few points");
        return -1;
    }
    // Written as a negated comparison so that extents that are not numbers are refused along with
    // equal ones.
    if (ranged && !(dataset[index].xmax > dataset[index].xmin)) {
        handle_arg_error(k + 1, arg_text(cell), invoked_as, "has no x range");
        return -1;
    }
    return index;
}

// Makes the real and imaginary curves of a transform; the result is the
// real one, or none (and nothing left made) when either cannot be made.
PtCell *make_transform_pair(const char *invoked_as, const CurvePoints &re, const CurvePoints &im) {
    int r = make_curve(re, format_name("%s real part", invoked_as));
    if (r < 0) return nullptr;
    // The pair is made as a whole or not at all: if the imaginary part fails, the real part that
    // already stands in the table is freed.
    if (make_curve(im, format_name("%s imaginary part", invoked_as)) < 0) {
        free_curve(r);
        return nullptr;
    }
    return curve_cell(r);
}

// Smooths the curves with a window of n points; a curve shorter than the
// window is refused, and so are the later ones.
PtCell *smooth_curves(const char *invoked_as, const std::vector<int> &list, int n) {
    // An even window is widened by one so that it has a middle point: 4 becomes 5, and 5 stays 5.
    int window = n % 2 == 0 ? n + 1 : n;
    int last = -1;
    for (int index : list) {
        Curve &c = dataset[index];
        // Tested against the widened window, so a curve of 4 points is refused for a window given
        // as 4.
        if (c.npts < window) {
            ErrorMsgf("curve %s has fewer points than the %d of the smoothing window of function `%s'",
                      label_of(index), window, invoked_as);
            return nullptr;
        }
        // The smoothing works on a copy that is written back into the curve's own arrays. These
        // are not reallocated, so curve_smooth must not return more points than it was given;
        // fewer are allowed for by taking the count from the copy.
        CurvePoints p = points_of(index);
        curve_smooth(p, window);
        c.npts = p.size();
        std::memcpy(c.xp, p.x.data(), sizeof(double) * p.x.size());
        std::memcpy(c.yp, p.y.data(), sizeof(double) * p.y.size());
        curve_extents(c.xp, c.yp, c.npts, &c.xmin, &c.xmax, &c.ymin, &c.ymax);
        last = index;
    }
    return last >= 0 ? curve_cell(last) : nullptr;
}

// Evaluates A c and makes the fitted curve on the target's x.
// Whether the first n points of a curve (all of them for n < 0) are
// finite; false after a message.  A fit of values that are not would have
// no solution.
bool all_finite(int index, const char *invoked_as, int n = -1) {
    const Curve &c = dataset[index];
    // The count is capped by the curve's own length, so asking for more points than there are
    // reads none beyond the end.
    const int count = n < 0 ? c.npts : std::min(n, c.npts);
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(c.xp[i]) || !std::isfinite(c.yp[i])) {
            ErrorMsgf("curve %s holds values that are not finite for function `%s'", label_of(index), invoked_as);
            return false;
        }
    return true;
}

int fitted_curve(int target, const Matrix *a, const Matrix *c, const std::string &name) {
    // The matrix has one row per target point and one column per basis curve, and the coefficients
    // form a column. The product is thus one y value for each x of the target.
    Matrix *f = matrix_times(a, c);
    CurvePoints p;
    p.x.assign(dataset[target].xp, dataset[target].xp + dataset[target].npts);
    // The values are copied out before the matrix that holds them is freed.
    p.y.assign(f->array, f->array + f->nrow);
    matrix_free(f);
    return make_curve(p, name);
}

}  // namespace

KVX_CURVE_HANDLER(handle_curve_t001) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (!entry->u.f1) FatalMsg("a curve command has no kernel");
    // Starting at 0 and running to n_pos treats every argument as curves, as this family has no
    // closing number. The false selects y; the t002 handler passes true and changes x.
    return apply_in_place(invoked_as, n_named, 0, n_pos, args, false, entry->u.f1);
}

KVX_CURVE_HANDLER(handle_curve_t002) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (!entry->u.f1) FatalMsg("a curve command has no kernel");
    return apply_in_place(invoked_as, n_named, 0, n_pos, args, true, entry->u.f1);
}

KVX_CURVE_HANDLER(handle_curve_t003) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return number_family(invoked_as, entry, n_named, n_pos, args, false);
}

KVX_CURVE_HANDLER(handle_curve_t004) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return number_family(invoked_as, entry, n_named, n_pos, args, true);
}

KVX_CURVE_HANDLER(handle_curve_t005) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return bessel_family(invoked_as, entry, n_named, n_pos, args, false);
}

KVX_CURVE_HANDLER(handle_curve_t006) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return bessel_family(invoked_as, entry, n_named, n_pos, args, true);
}

KVX_CURVE_HANDLER(handle_curve_t007) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (!entry->u.f2) FatalMsg("a curve command has no kernel");
    int count = 0;
    int index = combine_curves(invoked_as, entry->u.f2, n_named, n_pos, args, &count);
    return index >= 0 ? curve_cell(index) : nullptr;
}

KVX_CURVE_HANDLER(handle_curve_mean) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The sum of the curves over their shared x range, divided by the
    // number of curves (a range of curves counts each of its curves).
    int count = 0;
    // Passing "sum" in place of the command's own name gives the merged curve a name that starts
    // with those three letters and a space, which the renaming below depends on.
    int index = combine_curves("sum", curve_sum, n_named, n_pos, args, &count);
    if (index < 0) return nullptr;
    Curve &c = dataset[index];
    // The divisor is the number of curves gathered, not of arguments: one range of three curves
    // gives 3. A point where the sum is 18 becomes 6.
    for (int i = 0; i < c.npts; ++i) c.yp[i] /= count;
    value_range(c.yp, c.npts, &c.ymin, &c.ymax);
    // Skips the four characters of the leading "sum ", so that "sum A B" turns into "average A B".
    // The length test keeps the pointer inside a shorter name.
    std::string name = format_name("average %s", std::strlen(c.name) > 4 ? c.name + 4 : "");
    // The copy is made before the old name is freed, so the curve keeps a valid name if memory
    // runs out.
    char *copy = strdup(name.c_str());
    if (!copy) throw std::bad_alloc();
    std::free(c.name);
    c.name = copy;
    return curve_cell(index);
}

KVX_CURVE_HANDLER(handle_curve_append) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 2, list)) return nullptr;
    std::vector<CurvePoints> operands = sorted_operands(list);
    // These pointers lead into operands, so they are collected only once that vector is complete.
    // Adding to it later could move its elements and leave the pointers dangling.
    std::vector<const CurvePoints *> refs;
    for (const CurvePoints &p : operands) refs.push_back(&p);
    int index = make_curve(curve_append(refs), invoked_as);
    return index >= 0 ? curve_cell(index) : nullptr;
}

KVX_CURVE_HANDLER(handle_curve_deriv) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    int last = -1;
    for (int index : list) {
        last = make_curve(curve_derivative(points_of(index)), format_name("Derivative %s", label_of(index)));
        // A failure ends the loop, but the derivatives made before it stay in the table. After a
        // full run last is a valid index, since the gathered list has at least one curve.
        if (last < 0) return nullptr;
    }
    return curve_cell(last);
}

KVX_CURVE_HANDLER(handle_curve_integ) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int index = arg_int(pos(n_named, args, 0));
    if (!curve_exists(index)) return nullptr;
    const Curve &c = dataset[index];
    double lo = arg_num(pos(n_named, args, 1)), hi = arg_num(pos(n_named, args, 2));
    // Limits that only touch an end of the curve are refused too. For a curve from 0 to 10, a
    // lower limit of 10 or an upper limit of 0 leaves nothing to integrate.
    if (hi <= c.xmin || lo >= c.xmax) {
        ErrorMsg("curve does not exist in specified range");
        return nullptr;
    }
    int made = make_curve(curve_integrate(points_of(index), c.xmin, c.xmax, lo, hi),
                          format_name("Integrate %s", label_of(index)));
    return made >= 0 ? curve_cell(made) : nullptr;
}

KVX_CURVE_HANDLER(handle_curve_fft) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The transform is given the curve's x extents, so it needs at least two points and an x range
    // that is not zero.
    int index = single_curve(invoked_as, n_named, args, 0, 2, true);
    if (index < 0) return nullptr;
    CurvePoints re, im;
    curve_fft(points_of(index), dataset[index].xmin, dataset[index].xmax, re, im);
    return make_transform_pair(invoked_as, re, im);
}

KVX_CURVE_HANDLER(handle_curve_ifft) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int real = single_curve(invoked_as, n_named, args, 0, 2, true);
    if (real < 0) return nullptr;
    // No x range is asked of the imaginary curve, because the extents passed to the inverse
    // transform are those of the real one.
    int imag = single_curve(invoked_as, n_named, args, 1, 2, false);
    if (imag < 0) return nullptr;
    CurvePoints re, im;
    curve_ifft(points_of(real), points_of(imag), dataset[real].xmin, dataset[real].xmax, re, im);
    return make_transform_pair(invoked_as, re, im);
}

KVX_CURVE_HANDLER(handle_curve_fit) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int index = arg_int(pos(n_named, args, 0));
    if (!curve_exists(index)) return nullptr;
    PtCell *order_cell = pos(n_named, args, 1);
    int order = arg_int(order_cell);
    // Refused on its own first, as the count check below is about the upper bound: with 5 points
    // the highest order is 4, unless the fixed maximum is lower.
    if (order < 0) {
        handle_arg_error(2, arg_text(order_cell), invoked_as, "is a negative order");
        return nullptr;
    }
    const Curve &c = dataset[index];
    // npts points fix a polynomial of order npts - 1 at most; beyond that
    // the system is singular.
    if (!handle_count_within(invoked_as, "N", order, std::min(c.npts - 1, CURVE_FIT_ORDER_MAX))) return nullptr;
    if (!all_finite(index, invoked_as)) return nullptr;
    PolyFit fit;
    int made = -1;
    // When no fit is found, made stays -1 and the command returns no curve.
    if (curve_polyfit(c.xp, c.yp, c.npts, order, &fit)) {
        std::printf("Curve %s\n", label_of(index));
        // Coefficients are printed from the lowest power up, so order 2 gives the lines for x^0,
        // x^1 and x^2.
        for (int j = 0; j <= order; ++j) std::printf("%15.4g *x^%d\n", fit.raw[static_cast<size_t>(j)], j);
        std::fflush(stdout);
        char name[64];
        std::snprintf(name, sizeof name, "fit %s %d", label_of(index), order);
        CurvePoints p;
        p.x.assign(c.xp, c.xp + c.npts);
        // The polynomial is evaluated at the curve's own x values, so the fitted curve has as many
        // points as the original.
        p.y = curve_polyval(c.xp, c.npts, fit);
        made = make_curve(p, name);
    }
    return made >= 0 ? curve_cell(made) : nullptr;
}

KVX_CURVE_HANDLER(handle_curve_fitc) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int target = arg_int(pos(n_named, args, 0));
    if (!curve_exists(target)) return nullptr;
    std::vector<int> basis;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 1, 1, basis)) return nullptr;
    const Curve &t = dataset[target];
    // Points are matched by their place in the arrays and not by x, so a basis curve needs at
    // least as many points as the target. Points beyond that count are not used.
    for (int b : basis) {
        if (dataset[b].npts < t.npts) {
            ErrorMsgf("curve %s has fewer points than curve %s for function `%s'", label_of(b), label_of(target),
                      invoked_as);
            return nullptr;
        }
    }
    if (!all_finite(target, invoked_as)) return nullptr;
    // Only the points that enter the matrix are tested, so a value that is not finite further
    // along a longer basis curve does no harm.
    for (int b : basis)
        if (!all_finite(b, invoked_as, t.npts)) return nullptr;
    std::printf("\n    %s\n", invoked_as);
    int nb = static_cast<int>(basis.size());
    Matrix *a = matrix_create(t.npts, nb);
    Matrix *y = matrix_create(t.npts, 1);
    for (int i = 0; i < t.npts; ++i) {
        // The matrix is stored row by row, one row per point and one column per basis curve. With
        // 3 basis curves, point 2 of curve 1 lands at 2 * 3 + 1 = 7.
        for (int j = 0; j < nb; ++j) a->array[i * nb + j] = dataset[basis[static_cast<size_t>(j)]].yp[i];
        y->array[i] = t.yp[i];
    }
    std::fflush(stdout);
    Matrix *coef = least_squares(a, y);
    int made = -1;
    // Without a solution nothing is made, and made stays -1 while the matrices are still released
    // below.
    if (coef) {
        std::printf("Curve fit to %s\n", label_of(target));
        for (int j = 0; j < nb; ++j)
            std::printf("%15.4g * curve %s\n", coef->array[j], label_of(basis[static_cast<size_t>(j)]));
        std::fflush(stdout);
        // Needs both the matrix and the coefficients, so it has to run before they are freed.
        made = fitted_curve(target, a, coef, "fitcurve");
    }
    matrix_free(a);
    matrix_free(y);
    matrix_free(coef);
    return made >= 0 ? curve_cell(made) : nullptr;
}

KVX_CURVE_HANDLER(handle_curve_smooth) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    return smooth_curves(invoked_as, list, 3);
}

KVX_CURVE_HANDLER(handle_curve_smooth5) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    return smooth_curves(invoked_as, list, 5);
}

KVX_CURVE_HANDLER(handle_curve_smo) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // A first pass over the types alone: the last argument is the window and the ones before it
    // are curves. No curve is smoothed until every argument has been read and accepted.
    for (int k = 0; k < n_pos; ++k) {
        const char *fragment = nullptr;
        if (!pt_assert_type(pos(n_named, args, k), k == n_pos - 1 ? ARGTYPE_INTEGER : ARGTYPE_CURVES, &fragment)) {
            handle_arg_problem(k + 1, invoked_as, fragment ? fragment : "is of the wrong type");
            return nullptr;
        }
    }
    std::vector<int> list;
    std::vector<int> room(CURVE_GATHER_LIMIT);
    // Each argument is read into the same room and then added to the list. The limit therefore
    // applies to one argument at a time, unlike in gather_curves, where it covers all of them
    // together.
    for (int k = 0; k + 1 < n_pos; ++k) {
        const char *reason = nullptr;
        int n = parse_curve_range(pos(n_named, args, k), room.data(), CURVE_GATHER_LIMIT, &reason);
        if (n == 0 && reason) {
            handle_arg_problem(k + 1, invoked_as, reason);
            return nullptr;
        }
        if (n >= CURVE_GATHER_LIMIT) {
            handle_arg_problem(k + 1, invoked_as, "is too many curves");
            return nullptr;
        }
        // Curves keep the order in which they were named, and a curve named twice is smoothed
        // twice.
        list.insert(list.end(), room.begin(), room.begin() + n);
    }
    int window = arg_int(pos(n_named, args, n_pos - 1));
    if (window < 1) {
        handle_arg_problem(n_pos, invoked_as, "is not an integer greater than zero");
        return nullptr;
    }
    return smooth_curves(invoked_as, list, window);
}

KVX_CURVE_HANDLER(handle_curve_sort) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    for (int index : list) sort_curve_by_x(index);
    return curve_cell(list.back());
}

KVX_CURVE_HANDLER(handle_curve_rev) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    for (int index : list) {
        Curve &c = dataset[index];
        // Only the two array pointers change places, so no points are copied, and the extents are
        // swapped with them to stay true. Naming a curve twice in one call turns it back to what
        // it was. The new x need not be in ascending order.
        std::swap(c.xp, c.yp);
        std::swap(c.xmin, c.ymin);
        std::swap(c.xmax, c.ymax);
    }
    return curve_cell(list.back());
}

KVX_CURVE_HANDLER(handle_curve_dupx) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    int last = -1;
    for (int index : list) {
        CurvePoints p = points_of(index);
        // Both coordinates of the new curve are the source's x values, and the source curve is
        // left alone.
        p.y = p.x;
        last = make_curve(p, format_name("dupx %s", label_of(index)));
        if (last < 0) return nullptr;
    }
    return curve_cell(last);
}

KVX_CURVE_HANDLER(handle_curve_span) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    constexpr int SPAN_DEFAULT_POINTS = 100;
    double lo = arg_num(pos(n_named, args, 0)), hi = arg_num(pos(n_named, args, 1));
    int n = n_pos > 2 ? arg_int(pos(n_named, args, 2)) : SPAN_DEFAULT_POINTS;
    if (n < 1) {
        // Argument 3 can be named with certainty here, since the default count of 100 passes the
        // test.
        handle_arg_error(3, arg_text(pos(n_named, args, 2)), invoked_as, "is not an integer greater than zero");
        return nullptr;
    }
    // The upper bound is checked before memory for the points is reserved.
    if (!handle_count_within(invoked_as, "NPTS", n, CURVE_POINTS_MAX)) return nullptr;
    CurvePoints p;
    // Limits near the ends of the doubles give a width beyond them: the
    // points are then taken as weighted means of the limits.
    const double width = hi - lo;
    // One point has no step, and the test keeps the division from being by zero; that point lies
    // at lo. From 0 to 10 with 5 points the step is 2.5, giving 0, 2.5, 5, 7.5 and 10.
    const double step = n > 1 ? width / (n - 1) : 0;
    // Made at its size: grown a point at a time, a span of millions of
    // points copied its points a few times over and held half as much
    // again at its peak.
    p.x.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The weight t runs from 0 at the first point to 1 at the last. From -1e308 to 1e308 the
        // width overflows to infinity, but with 3 points the middle weight of 0.5 still gives 0.
        const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0;
        p.x.push_back(std::isfinite(width) ? lo + i * step : lo * (1 - t) + hi * t);
    }
    p.y = p.x;
    int made = make_curve(p, "straight line");
    return made >= 0 ? curve_cell(made) : nullptr;
}

KVX_CURVE_HANDLER(handle_curve_stats) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    std::vector<int> list;
    if (!gather_curves(invoked_as, n_named, n_pos, args, 0, 1, list)) return nullptr;
    // All curves are checked before the first line is printed, so a curve that is too short gives
    // a report and no partial table.
    for (int index : list) {
        if (dataset[index].npts < 2) {
            ErrorMsgf("curve %s has fewer than 2 points for function `%s'", label_of(index), invoked_as);
            return nullptr;
        }
    }
    for (int index : list) {
        const Curve &c = dataset[index];
        // The x and y values are summed up independently of each other, so the order of the points
        // has no bearing on the meaning of the figures.
        const MeanDeviation x = curve_mean_deviation(c.xp, c.npts), y = curve_mean_deviation(c.yp, c.npts);
        std::printf("Curve %s\n", label_of(index));
        std::printf("X Mean =               %15.4g ", x.mean);
        std::printf("X Standard deviation = %15.4g\n", x.deviation);
        std::printf("Y Mean =               %15.4g ", y.mean);
        std::printf("Y Standard deviation = %15.4g\n", y.deviation);
    }
    std::fflush(stdout);
    return nullptr;
}

// Variable arithmetic: data-type conversion of value arrays, element-wise
// kernels on float arrays, and the arithmetic and mathematical functions of
// quad, ucd and point variables.
//
// A bad element (a zero divisor, the logarithm of a value <= 0, a negative
// base with a fractional exponent, ...) gives 0 in that element only: the
// kernel computes every other element and reports the fault once through
// its result.
#include <algorithm>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_ucd.h"

namespace {

template <typename T>
int read_as(const void *src, int src_type, int n, T *dst)
{
    switch (src_type) {
    case EVT_INT: for (int i = 0; i < n; i++) dst[i] = static_cast<T>(static_cast<const int *>(src)[i]); return 0;
    case EVT_FLOAT: for (int i = 0; i < n; i++) dst[i] = static_cast<T>(static_cast<const float *>(src)[i]); return 0;
    case EVT_DOUBLE: for (int i = 0; i < n; i++) dst[i] = static_cast<T>(static_cast<const double *>(src)[i]); return 0;
    case EVT_SHORT: for (int i = 0; i < n; i++) dst[i] = static_cast<T>(static_cast<const short *>(src)[i]); return 0;
    case EVT_LONG: for (int i = 0; i < n; i++) dst[i] = static_cast<T>(static_cast<const long *>(src)[i]); return 0;
    default: return -1;
    }
}

// Applies f(x, y) element by element with the broadcast rules of the
// two-operand kernels; f returns false for a bad element (then 0).
template <typename F>
int binary_kernel(float *out, const float *a, int na, const float *b, int nb, F f)
{
    if (na < 1 || nb < 1) {
        if (out)
            out[0] = 0;
        return 1;
    }
    bool bad = false;
    auto one = [&](int i, double x, double y) {
        double r;
        if (f(x, y, r))
            out[i] = static_cast<float>(r);
        else {
            out[i] = 0;
            bad = true;
        }
    };
    if (na == 1 && nb == 1)
        one(0, a[0], b[0]);
    else if (na == 1)
        for (int i = 0; i < nb; i++) one(i, a[0], b[i]);
    else if (nb == 1)
        for (int i = 0; i < na; i++) one(i, a[i], b[0]);
    else
        for (int i = 0, n = na < nb ? na : nb; i < n; i++) one(i, a[i], b[i]);
    return bad ? 2 : 0;
}

template <typename F>
int unary_kernel(float *out, const float *in, int n, F f)
{
    if (n < 1)
        return 1;
    bool bad = false;
    for (int i = 0; i < n; i++) {
        double r;
        if (f(static_cast<double>(in[i]), r))
            out[i] = static_cast<float>(r);
        else {
            out[i] = 0;
            bad = true;
        }
    }
    return bad ? 1 : 0;
}

bool is_whole(double x) { return std::floor(x) == x; }

// The text of a constant as the variable names show it.
std::string constant_text(const void *value, int value_type, float *as_float)
{
    float f = 0;
    read_as(value, value_type, 1, &f);
    *as_float = f;
    return mwd_format("%g", f);
}

const char *op_char(int op)
{
    switch (op) {
    case EXP_ADD: return "+";
    case EXP_SUB: return "-";
    case EXP_MUL: return "*";
    case EXP_DIV: return "/";
    case EXP_POW: return "^";
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// The three variable kinds share every step; these hold what differs.

void copy_header(DBquadvar *d, const DBquadvar *s) { QV_CopyHeader(d, s); }
void copy_header(DBucdvar *d, const DBucdvar *s) { UV_CopyHeader(d, s); }
void copy_header(DBmeshvar *d, const DBmeshvar *s) { PV_CopyHeader(d, s); }

template <typename Var>
const char *family(const Var *);
template <> const char *family(const DBquadvar *) { return "DBQV"; }
template <> const char *family(const DBucdvar *) { return "DBUV"; }
template <> const char *family(const DBmeshvar *) { return "DBPV"; }

// out gets a's header, nvals new zeroed float arrays of a's nels and no
// mixed values or texts.
template <typename Var>
void new_result(Var *out, const Var *a, int nvals)
{
    if (out == a) {
        // Computed in place (same number of components): the values are
        // overwritten; the texts and mixed values of the operand go.
        std::free(out->units);
        std::free(out->label);
        out->units = nullptr;
        out->label = nullptr;
        if constexpr (mwd_has_mixvals<Var>) {
            if (out->mixvals)
                mwd_free_arrays(out->mixvals, out->nvals);
            out->mixvals = nullptr;
            out->mixlen = 0;
        }
        out->datatype = DB_FLOAT;
        return;
    }
    copy_header(out, a);
    out->vals = mwd_float_arrays(nvals, a->nels);
    out->nvals = nvals;
    out->datatype = DB_FLOAT;
    out->name = nullptr;
    out->units = nullptr;
    out->label = nullptr;
    if constexpr (mwd_has_mixvals<Var>) {
        out->mixvals = nullptr;
        out->mixlen = 0;
    }
}

const char *safe(const char *s) { return s ? s : ""; }

// The name of a result of two variables holds both names, so that the
// names of results of results (d1 = d0+d0, d2 = d1+d1, ...) double with
// each step: past this length a name is cut and ends in "...".
constexpr size_t RESULT_NAME_MAX = 1024;

std::string pair_name(const char *a, const char *op, const char *b)
{
    std::string name = std::string("(") + a + op + b + ")";
    if (name.size() > RESULT_NAME_MAX)
        name = name.substr(0, RESULT_NAME_MAX - 3) + "...";
    return name;
}

// Where component c of a result goes: out's own array, or, when the
// result is computed over its operand (out == a) and that array is kept
// (shared with other records: read, never written), a new one beside it.
template <typename Var>
float *result_values(Var *out, const Var *a, int c)
{
    return static_cast<float *>(out == a ? mwd_result_array(out->vals[c]) : out->vals[c]);
}

// Component c of out becomes the array result_values gave, the kept array
// it was read from let go.
template <typename Var>
void take_result(Var *out, int c, float *values)
{
    void *read = out->vals[c];
    if (read == values)
        return;
    out->vals[c] = values;
    mwd_release_values(read);
}

template <typename Var>
int var_arith(int op, Var *out, Var *a, Var *b)
{
    if (!out || !a || !b)
        return 0;
    const char *oc = op_char(op);
    if (!oc) {
        mwd_error("(%s_arithop_%s) Invalid arithmetic operator", family(a), family(a));
        return -1;
    }
    // A single component is spread over every component of the other
    // operand: it must be there.
    for (const Var *v : {a, b})
        if (v->nvals < 1 || !v->vals) {
            mwd_error("(%s_arithop_%s) Variable %s holds no values.", family(a), family(a), safe(v->name));
            return -1;
        }
    int n = a->nvals == b->nvals ? a->nvals : (a->nvals == 1 || b->nvals == 1) ? std::max(a->nvals, b->nvals) : -1;
    if (n < 0) {
        exptree_eval_error(safe(a->name), 51);
        return -1;
    }
    new_result(out, a, n);
    int result = 0;
    bool warned_div = false, warned_pow = false;
    for (int c = 0; c < n; c++) {
        const float *av = static_cast<const float *>(a->vals[a->nvals == 1 ? 0 : c]);
        const float *bv = static_cast<const float *>(b->vals[b->nvals == 1 ? 0 : c]);
        float *o = result_values(out, a, c);
        int code = array_arithop(op, o, av, a->nels, bv, b->nels, EVT_FLOAT);
        take_result(out, c, o);
        if (code == 51 || code == 53 || code == 52) {
            exptree_eval_error(safe(a->name), code);
            result = -1;
            break;
        }
        if (code == 1 && !warned_div) {
            exptree_eval_error(safe(b->name), 1);
            warned_div = true;
        } else if (code == 4 && !warned_pow) {
            exptree_eval_error(a->nvals != b->nvals ? safe(a->name) : safe(b->name), 4);
            warned_pow = true;
        }
    }
    mwd_set_text(&out->name, pair_name(safe(a->name), oc, safe(b->name)).c_str());
    return result;
}

template <typename Var>
int var_arith_const(int op, Var *out, Var *a, const void *value, int value_type, int left_type)
{
    if (!a || !out)
        return 0;
    if (a->datatype < DB_INTEGER || a->datatype > DB_DOUBLE) {
        if constexpr (std::is_same<Var, DBucdvar>::value)
            ErrorMsg("(DBUV_arithop_const) Invalid variable data type");
        else
            exptree_eval_error(safe(a->name), 52);
        return -1;
    }
    if (a->datatype != DB_FLOAT) {
        mwd_error("(%s_arithop_const) Only floating operations implemented", family(a));
        return -1;
    }
    float k;
    std::string ktext = constant_text(value, value_type, &k);
    new_result(out, a, a->nvals);
    const char *oc = op_char(op);
    bool left = left_type == EXPR_DATA_LEFT;
    bool warned = false;
    for (int c = 0; c < a->nvals; c++) {
        float *o = result_values(out, a, c);
        const float *v = static_cast<const float *>(a->vals[c]);
        int code = left ? array_arithop(op, o, v, a->nels, &k, 1, EVT_FLOAT)
                        : array_arithop(op, o, &k, 1, v, a->nels, EVT_FLOAT);
        take_result(out, c, o);
        if (code == 0)
            continue;
        if (code == 51 || code == 53) {
            exptree_eval_error(left ? ktext.c_str() : safe(a->name), code);
            return -1;
        }
        if (!warned)
            exptree_eval_error(left ? ktext.c_str() : safe(a->name), code);
        warned = true;
    }
    std::string name;
    if (!left && k == 0 && op == EXP_SUB)
        name = std::string("-") + safe(a->name);
    else if (left)
        name = mwd_format("(%s%s%s)", safe(a->name), oc ? oc : "?", ktext.c_str());
    else
        name = mwd_format("(%s%s%s)", ktext.c_str(), oc ? oc : "?", safe(a->name));
    mwd_set_text(&out->name, name.c_str());
    return 0;
}

template <typename Var>
int var_mathfn(int op, Var *out, Var *a)
{
    if (!a || !out)
        return 0;
    int nvals = a->nvals < 10 ? a->nvals : 10;
    new_result(out, a, nvals);
    int result = 0;
    bool warned = false;
    for (int c = 0; c < nvals; c++) {
        float *o = static_cast<float *>(out->vals[c]);
        const float *in = static_cast<const float *>(a->vals[c]);
        float *converted = nullptr;
        if (a->datatype != DB_FLOAT) {
            int t = a->datatype == DB_INTEGER ? EVT_INT : a->datatype == DB_SHORT ? EVT_SHORT
                  : a->datatype == DB_LONG ? EVT_LONG : a->datatype == DB_DOUBLE ? EVT_DOUBLE : 0;
            if (t == 0) {
                exptree_eval_error(safe(a->name), 52);
                return -1;
            }
            converted = mwd_new_array<float>(a->nels);
            convert_array(a->vals[c], a->nels, t, converted, EVT_FLOAT);
            in = converted;
        }
        int code = array_mathfn(op, o, in, a->nels, EVT_FLOAT);
        std::free(converted);
        if (code == 0)
            continue;
        if (code == 53) {
            exptree_eval_error(safe(a->name), code);
            result = -1;
            break;
        }
        if (!warned)
            exptree_eval_error(safe(a->name), code);
        warned = true;
    }
    if (out->datatype != DB_FLOAT)
        out->datatype = DB_FLOAT;
    char name[8];
    exptree_opname(op, name);
    if (!*name) {
        static const char *const trig[] = {"cos", "sin", "tan", "acos", "asin", "atan"};
        if (op >= EXP_COS && op <= EXP_ATAN)
            std::strcpy(name, trig[op - EXP_COS]);
    }
    mwd_set_text(&out->name, mwd_format("%s(%s)", name, safe(a->name)).c_str());
    return result;
}

}  // namespace

int convert_array(const void *src, int n, int src_type, void *dst, int dst_type)
{
    if (n <= 0)
        return 0;
    bool known_src = src_type == EVT_INT || src_type == EVT_FLOAT || src_type == EVT_DOUBLE ||
                     src_type == EVT_SHORT || src_type == EVT_LONG;
    if (!known_src) {
        ErrorMsg("(convert_array) Invalid data type");
        return -1;
    }
    // Every source type converts; integers from floating values are
    // truncated toward zero.
    switch (dst_type) {
    case EVT_INT: return read_as(src, src_type, n, static_cast<int *>(dst));
    case EVT_FLOAT: return read_as(src, src_type, n, static_cast<float *>(dst));
    case EVT_DOUBLE: return read_as(src, src_type, n, static_cast<double *>(dst));
    case EVT_SHORT: return read_as(src, src_type, n, static_cast<short *>(dst));
    case EVT_LONG: return read_as(src, src_type, n, static_cast<long *>(dst));
    default:
        ErrorMsg("(convert_array) Invalid data type");
        return -1;
    }
}

// The four operations rounded once to single precision: computing them in
// double and rounding the result gives the same floats, so the common case
// of two arrays of one length runs as plain float loops.
template <typename Op>
int plain_kernel(float *out, const float *a, int na, const float *b, int nb, Op op)
{
    if (na == nb && na > 1) {
        for (int i = 0; i < na; i++)
            out[i] = op(a[i], b[i]);
        return 0;
    }
    return binary_kernel(out, a, na, b, nb, [op](double x, double y, double &r) {
        r = op(static_cast<float>(x), static_cast<float>(y));
        return true;
    });
}

int vec_add(float *out, const float *a, int na, const float *b, int nb)
{
    return plain_kernel(out, a, na, b, nb, [](float x, float y) { return x + y; });
}
int vec_sub(float *out, const float *a, int na, const float *b, int nb)
{
    return plain_kernel(out, a, na, b, nb, [](float x, float y) { return x - y; });
}
int vec_mul(float *out, const float *a, int na, const float *b, int nb)
{
    return plain_kernel(out, a, na, b, nb, [](float x, float y) { return x * y; });
}
int vec_div(float *out, const float *a, int na, const float *b, int nb)
{
    if (na == nb && na > 1) {
        int bad = 0;
        for (int i = 0; i < na; i++) {
            float q = a[i] / b[i];
            out[i] = b[i] == 0 ? 0.0f : q;
            bad |= b[i] == 0;
        }
        return bad ? 2 : 0;
    }
    return binary_kernel(out, a, na, b, nb, [](double x, double y, double &r) {
        if (y == 0)
            return false;
        r = x / y;
        return true;
    });
}
int vec_pow(float *out, const float *a, int na, const float *b, int nb)
{
    // Element by element: a negative base takes whole exponents only; 0^0
    // is 1 and 0 to a negative power is a fault.
    return binary_kernel(out, a, na, b, nb, [](double x, double y, double &r) {
        if (x < 0 && !is_whole(y))
            return false;
        if (x == 0 && y < 0)
            return false;
        r = std::pow(x, y);
        return true;
    });
}

int array_arithop(int op, float *out, const float *a, int na, const float *b, int nb, int type)
{
    if (type != EVT_FLOAT)
        return 52;
    int r;
    switch (op) {
    case EXP_ADD: r = vec_add(out, a, na, b, nb); break;
    case EXP_SUB: r = vec_sub(out, a, na, b, nb); break;
    case EXP_MUL: r = vec_mul(out, a, na, b, nb); break;
    case EXP_DIV:
        r = vec_div(out, a, na, b, nb);
        return r == 1 ? 51 : r == 2 ? 1 : 0;
    case EXP_POW:
        r = vec_pow(out, a, na, b, nb);
        return r == 1 ? 51 : r == 2 ? 4 : 0;
    default: return 53;
    }
    return r == 1 ? 51 : 0;
}

int array_mathfn(int op, float *out, const float *in, int n, int type)
{
    if (type != EVT_FLOAT)
        return 52;
    auto run = [&](int fail, auto f) { return unary_kernel(out, in, n, f) ? fail : 0; };
    switch (op) {
    case EXP_ABS: return run(0, [](double x, double &r) { r = std::fabs(x); return true; });
    case EXP_SQRT: return run(5, [](double x, double &r) { r = x < 0 ? 0 : std::sqrt(x); return x >= 0; });
    case EXP_LN: return run(2, [](double x, double &r) { r = x > 0 ? std::log(x) : 0; return x > 0; });
    case EXP_LOG: return run(3, [](double x, double &r) { r = x > 0 ? std::log10(x) : 0; return x > 0; });
    case EXP_COS: return run(0, [](double x, double &r) { r = std::cos(x); return true; });
    case EXP_SIN: return run(0, [](double x, double &r) { r = std::sin(x); return true; });
    case EXP_TAN: return run(0, [](double x, double &r) { r = std::tan(x); return true; });
    case EXP_ACOS:
        return run(7, [](double x, double &r) {
            if (x > 1 || x < -1) return false;
            r = std::atan2(std::sqrt(1 - x * x), x);
            return true;
        });
    case EXP_ASIN:
        return run(8, [](double x, double &r) {
            if (x > 1 || x < -1) return false;
            r = std::atan2(x, std::sqrt(1 - x * x));
            return true;
        });
    case EXP_ATAN: return run(0, [](double x, double &r) { r = std::atan2(x, 1.0); return true; });
    default: return 53;
    }
}

int array_magdot(int op, float *out, void *const *a, void *const *b, int ncomp, int n)
{
    if (op == EXP_MAG && ncomp == 3) {
        const float *x = static_cast<const float *>(a[0]), *y = static_cast<const float *>(a[1]),
                    *z = static_cast<const float *>(a[2]);
        int i = 0;
#ifdef __SSE2__
        // Four at a time: the library's square root is not vectorised by the
        // compiler (it may set errno).  The same operations in the same
        // order, each correctly rounded, give the same floats.
        for (; i + 4 <= n; i += 4) {
            const __m128 vx = _mm_loadu_ps(x + i), vy = _mm_loadu_ps(y + i), vz = _mm_loadu_ps(z + i);
            const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz));
            _mm_storeu_ps(out + i, _mm_sqrt_ps(s));
        }
#endif
        for (; i < n; i++)
            out[i] = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
        return 0;
    }
    for (int i = 0; i < n; i++) {
        double s = 0;
        for (int c = 0; c < ncomp; c++) {
            double x = static_cast<const float *>(a[c])[i];
            s += op == EXP_DOT ? x * static_cast<const float *>(b[c])[i] : x * x;
        }
        out[i] = static_cast<float>(op == EXP_MAG ? std::sqrt(s) : s);
    }
    return 0;
}

int DBQV_arithop_DBQV(int op, DBquadvar *out, DBquadvar *a, DBquadvar *b) { return var_arith(op, out, a, b); }
int DBUV_arithop_DBUV(int op, DBucdvar *out, DBucdvar *a, DBucdvar *b) { return var_arith(op, out, a, b); }
int DBPV_arithop_DBPV(int op, DBmeshvar *out, DBmeshvar *a, DBmeshvar *b) { return var_arith(op, out, a, b); }

int DBQV_arithop_const(int op, DBquadvar *out, DBquadvar *a, const void *value, int value_type, int left_type)
{
    return var_arith_const(op, out, a, value, value_type, left_type);
}
int DBUV_arithop_const(int op, DBucdvar *out, DBucdvar *a, const void *value, int value_type, int left_type)
{
    return var_arith_const(op, out, a, value, value_type, left_type);
}
int DBPV_arithop_const(int op, DBmeshvar *out, DBmeshvar *a, const void *value, int value_type, int left_type)
{
    return var_arith_const(op, out, a, value, value_type, left_type);
}

int DBQV_mathfn(int op, DBquadvar *out, DBquadvar *a) { return var_mathfn(op, out, a); }
int DBUV_mathfn(int op, DBucdvar *out, DBucdvar *a) { return var_mathfn(op, out, a); }
int DBPV_mathfn(int op, DBmeshvar *out, DBmeshvar *a) { return var_mathfn(op, out, a); }

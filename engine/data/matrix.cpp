// Dense matrices.  Sizes that do not fit are programming errors of the
// callers and stop the engine.
#include "engine/data/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/shell/messages.h"

namespace {
// Provides dense linear algebra on heap-allocated double matrices and on plain 4 x 4 float arrays.
// matrix_solve runs decompose and then back_substitute, which share a row permutation instead of
// moving rows. least_squares feeds its rows through lsq_start, lsq_add_row and lsq_solve, then
// corrects the result once with lsq_refine, so the triangular factor in LsqRows must outlive the
// solution step. The 4 x 4 routines form a separate path that swaps rows physically and signals
// failure by return code. Matrices returned here belong to the caller, who releases them with
// matrix_free; a null result means a singular system.
double &at(const Matrix *m, int i, int j) { return m->array[static_cast<size_t>(i) * m->ncol + j]; }
}  // namespace

Matrix *matrix_create(int nrow, int ncol) {
    if (nrow < 1 || ncol < 1) FatalMsg("matrix_create: a matrix needs positive sizes");
    Matrix *m = static_cast<Matrix *>(std::malloc(sizeof(Matrix)));
    // The row count is widened before multiplying so that the element count is not computed in
    // int. calloc supplies the zeros that matrix_times relies on when it accumulates into a new
    // matrix.
    double *a = static_cast<double *>(std::calloc(static_cast<size_t>(nrow) * ncol, sizeof(double)));
    // Either allocation may have failed alone; free accepts null, so releasing both covers each
    // case.
    if (!m || !a) {
        std::free(m);
        std::free(a);
        throw std::bad_alloc();
    }
    m->nrow = nrow;
    m->ncol = ncol;
    m->array = a;
    return m;
}

void matrix_free(Matrix *m) {
    if (!m) return;
    std::free(m->array);
    std::free(m);
}

Matrix *matrix_transpose(const Matrix *a) {
    if (!a) FatalMsg("matrix_transpose: no matrix");
    Matrix *t = matrix_create(a->ncol, a->nrow);
    for (int i = 0; i < a->nrow; ++i)
        for (int j = 0; j < a->ncol; ++j) at(t, j, i) = at(a, i, j);
    return t;
}

Matrix *matrix_times(const Matrix *a, const Matrix *b) {
    if (!a || !b || a->ncol != b->nrow) FatalMsg("matrix_times: sizes do not match");
    Matrix *p = matrix_create(a->nrow, b->ncol);
    // The loop order i, k, j walks b and the product along their rows, which are contiguous in
    // memory; the factor a(i, k) stays fixed over the inner loop.
    for (int i = 0; i < a->nrow; ++i)
        for (int k = 0; k < a->ncol; ++k) {
            double f = at(a, i, k);
            for (int j = 0; j < b->ncol; ++j) at(p, i, j) += f * at(b, k, j);
        }
    return p;
}

// Gaussian elimination on a copy of a, which must be square. Rows stay where they are and
// permutation[i] names the row used as pivot i, so every later access to the factors must go
// through it. Multipliers are stored below the diagonal, in the places the elimination would make
// zero.
Matrix *decompose(const Matrix *a, int *permutation) {
    int n = a->nrow;
    Matrix *lu = matrix_create(n, n);
    std::memcpy(lu->array, a->array, sizeof(double) * static_cast<size_t>(n) * n);
    std::vector<double> weight(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        permutation[i] = i;
        double big = 0;
        for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(at(lu, i, j)));
        if (big == 0) std::fputs("matrix with zero row in decompose\n", stderr);
        // Each row is weighted by the inverse of its largest element, so pivot choice does not
        // depend on how a row is scaled. Rows (1, 1000) and (1, 1) offer 0.001 and 1 for column 0,
        // so the second wins. A zero row gets weight 0 and can never win.
        weight[static_cast<size_t>(i)] = big == 0 ? 0 : 1 / big;
    }
    // A column without a pivot leaves the system without a solution; the
    // decomposition goes on to report every such column.
    bool singular = false;
    for (int i = 0; i < n - 1; ++i) {
        double best = 0;
        int win = i;
        for (int j = i; j < n; ++j) {
            int r = permutation[j];
            double v = std::fabs(at(lu, r, i)) * weight[static_cast<size_t>(r)];
            if (v > best) {
                best = v;
                win = j;
            }
        }
        // No usable pivot is left in this column, and dividing by it would spread infinities or
        // NaN. The flag makes the final result null while later columns are still examined.
        if (best == 0 || !std::isfinite(best)) {
            matrix_singular_message();
            singular = true;
            continue;
        }
        std::swap(permutation[i], permutation[win]);
        int p = permutation[i];
        for (int j = i + 1; j < n; ++j) {
            int r = permutation[j];
            double factor = at(lu, r, i) / at(lu, p, i);
            at(lu, r, i) = factor;
            for (int k = i + 1; k < n; ++k) at(lu, r, k) -= factor * at(lu, p, k);
        }
    }
    // The elimination loop ends at column n - 2, so the last pivot is tested here; for a 1 x 1
    // matrix this is the only pivot test.
    const double last = at(lu, permutation[n - 1], n - 1);
    if (last == 0 || !std::isfinite(last)) {
        matrix_singular_message();
        singular = true;
    }
    if (singular) {
        matrix_free(lu);
        return nullptr;
    }
    return lu;
}

// Solves L y = b and then U x = y with the factors from decompose. The permutation applies to the
// rows of lu and b but not to x, whose entries follow the column order. Only column 0 of b is
// read.
Matrix *back_substitute(const Matrix *lu, const Matrix *b, const int *permutation) {
    int n = lu->nrow;
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double s = at(b, permutation[i], 0);
        // L has an implied unit diagonal, so the forward pass needs no division.
        for (int j = 0; j < i; ++j) s -= at(lu, permutation[i], j) * y[static_cast<size_t>(j)];
        y[static_cast<size_t>(i)] = s;
    }
    Matrix *x = matrix_create(n, 1);
    for (int i = n - 1; i >= 0; --i) {
        double s = y[static_cast<size_t>(i)];
        for (int j = i + 1; j < n; ++j) s -= at(lu, permutation[i], j) * x->array[j];
        x->array[i] = s / at(lu, permutation[i], i);
    }
    return x;
}

// Returns a new n x 1 matrix, or null when decompose finds the system singular; a and b are left
// unchanged.
Matrix *matrix_solve(const Matrix *a, const Matrix *b) {
    if (!a || !b || a->nrow != a->ncol || b->nrow != a->nrow) FatalMsg("matrix_solve: not a square system");
    std::vector<int> permutation(static_cast<size_t>(a->nrow));
    Matrix *lu = decompose(a, permutation.data());
    if (!lu) return nullptr;
    Matrix *x = back_substitute(lu, b, permutation.data());
    matrix_free(lu);
    return x;
}

void matrix_singular_message() { std::fputs("Singular matrix in decompose, divide by zero\n", stderr); }

Matrix *least_squares(const Matrix *a, const Matrix *y) {
    if (!a || !y || y->nrow != a->nrow) FatalMsg("least_squares: sizes do not match");
    LsqRows s;
    lsq_start(&s, a->ncol);
    for (int i = 0; i < a->nrow; ++i) lsq_add_row(&s, a->array + static_cast<size_t>(i) * a->ncol, at(y, i, 0));
    Matrix *c = lsq_solve(&s);
    if (!c) return nullptr;
    // atr collects A^T (y - A x) from the original rows, since the factor no longer holds them.
    // The residual r must be complete for a row before it is spread over the columns, hence the
    // two inner loops.
    std::vector<double> atr(static_cast<size_t>(a->ncol), 0.0);
    for (int i = 0; i < a->nrow; ++i) {
        const double *row = a->array + static_cast<size_t>(i) * a->ncol;
        double r = at(y, i, 0);
        for (int j = 0; j < a->ncol; ++j) r -= row[j] * c->array[j];
        for (int j = 0; j < a->ncol; ++j) atr[static_cast<size_t>(j)] += row[j] * r;
    }
    lsq_refine(&s, c, atr.data());
    return c;
}

void lsq_refine(const LsqRows *s, Matrix *x, const double *atr) {
    const size_t n = static_cast<size_t>(s->ncol);
    // R is stored by rows, so the transposed solve below reads r(j, i) where R^T has element (i,
    // j).
    auto r = [&](size_t i, size_t j) { return s->r[i * n + j]; };
    std::vector<double> d(atr, atr + n);
    // R^T z = atr (R^T is lower triangular), then R d = z.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i; ++j) d[i] -= r(j, i) * d[j];
        d[i] /= r(i, i);
    }
    // The index is unsigned, so the test decrements before the body runs; this visits n - 1 down
    // to 0 without wrapping inside the loop.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = i + 1; j < n; ++j) d[i] -= r(i, j) * d[j];
        d[i] /= r(i, i);
    }
    // A correction with an infinity or NaN is dropped as a whole, which leaves the unrefined
    // solution intact.
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(d[i])) return;
    for (size_t i = 0; i < n; ++i) x->array[i] += d[i];
}

// Resets all accumulated state, so one LsqRows can serve several systems in turn. It must run
// before the first lsq_add_row, which indexes these arrays without checks.
void lsq_start(LsqRows *s, int ncol) {
    if (ncol < 1) FatalMsg("lsq_start: a system needs columns");
    const size_t n = static_cast<size_t>(ncol);
    s->ncol = ncol;
    s->nrow = 0;
    s->r.assign(n * n, 0.0);
    s->qty.assign(n, 0.0);
    s->norm.assign(n, 0.0);
    s->work.assign(n + 1, 0.0);
}

// Givens: the row w (with its y in w[n]) is rotated into R one column at
// a time, each rotation zeroing w[j] against the diagonal R[j][j].  The
// lengths are taken by hypot, so that no square overflows.
void lsq_add_row(LsqRows *s, const double *row, double y) {
    const int n = s->ncol;
    double *w = s->work.data();
    for (int j = 0; j < n; ++j) {
        w[j] = row[j];
        s->norm[static_cast<size_t>(j)] = std::hypot(s->norm[static_cast<size_t>(j)], row[j]);
    }
    w[n] = y;
    for (int j = 0; j < n; ++j) {
        // Nothing to eliminate here; skipping also avoids 0 / 0 below when the diagonal is still
        // zero.
        if (w[j] == 0) continue;
        double *rj = s->r.data() + static_cast<size_t>(j) * n;
        // With a diagonal of 3 and w[j] of 4, h is 5, c is 0.6 and sn is 0.8: the diagonal becomes
        // 0.6 * 3 + 0.8 * 4 = 5 and w[j] becomes 0.6 * 4 - 0.8 * 3 = 0.
        const double h = std::hypot(rj[j], w[j]);
        const double c = rj[j] / h, sn = w[j] / h;
        rj[j] = h;
        w[j] = 0;
        for (int k = j + 1; k < n; ++k) {
            const double a = rj[k], b = w[k];
            rj[k] = c * a + sn * b;
            w[k] = c * b - sn * a;
        }
        // The right-hand side takes the same rotation as the row, which keeps R c = Q^T y
        // consistent. What remains in w[n] after the last column is residual and is not kept.
        double &q = s->qty[static_cast<size_t>(j)];
        const double a = q, b = w[n];
        q = c * a + sn * b;
        w[n] = c * b - sn * a;
    }
    ++s->nrow;
}

Matrix *lsq_solve(const LsqRows *s) {
    const int n = s->ncol;
    // A column whose part beyond the span of the columns before it is
    // within the rounding of the rotations (relative to its own length)
    // adds nothing that can be told from rounding.
    const double tol = std::numeric_limits<double>::epsilon() * std::max(n, s->nrow);
    for (int k = 0; k < n; ++k) {
        const double d = s->r[static_cast<size_t>(k) * n + k], len = s->norm[static_cast<size_t>(k)];
        // The negated comparison is strict, so a zero column (0 > 0) is rejected too. With fewer
        // rows than columns some diagonal stays zero, and the system is reported as singular.
        if (!std::isfinite(d) || !std::isfinite(len) || !(std::fabs(d) > tol * len)) {
            matrix_singular_message();
            return nullptr;
        }
    }
    Matrix *x = matrix_create(n, 1);
    for (int i = n - 1; i >= 0; --i) {
        const double *ri = s->r.data() + static_cast<size_t>(i) * n;
        double v = s->qty[static_cast<size_t>(i)];
        for (int j = i + 1; j < n; ++j) v -= ri[j] * x->array[j];
        x->array[i] = v / ri[i];
    }
    // Finite factors can still overflow during substitution, so the solution itself is checked
    // before it is handed out.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x->array[i])) {
            matrix_singular_message();
            matrix_free(x);
            return nullptr;
        }
    return x;
}

// Factors a in place, column by column, with scaled row pivoting. Returns -1 for a zero row or
// zero pivot, when a may already be partly overwritten. index[j] records the row swapped with row
// j at step j: it is a sequence of swaps, unlike the permutation of decompose.
int lu_decompose4(float a[4][4], int index[4]) {
    float weight[4];
    for (int i = 0; i < 4; ++i) {
        float big = 0;
        for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        if (big == 0) return -1;
        weight[i] = 1 / big;
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < j; ++i) {
            float s = a[i][j];
            for (int k = 0; k < i; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
        }
        // Starting below zero lets a column of zeros still choose a row; the pivot test after the
        // swap then rejects it. Equal candidates go to the later row.
        float best = -1;
        int imax = j;
        for (int i = j; i < 4; ++i) {
            float s = a[i][j];
            for (int k = 0; k < j; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
            float v = weight[i] * std::fabs(s);
            if (v >= best) {
                best = v;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < 4; ++k) std::swap(a[imax][k], a[j][k]);
            // The weight must follow its row, or later columns would scale by the wrong one.
            std::swap(weight[imax], weight[j]);
        }
        index[j] = imax;
        if (a[j][j] == 0) return -1;
        if (j < 3)
            for (int i = j + 1; i < 4; ++i) a[i][j] /= a[j][j];
    }
    return 0;
}

// Overwrites b with the solution, using the factors and swaps of a successful lu_decompose4.
void lu_solve4(float a[4][4], const int index[4], float b[4]) {
    int first = -1;
    for (int i = 0; i < 4; ++i) {
        // The recorded swaps are replayed in order during forward substitution.
        int ip = index[i];
        float s = b[ip];
        b[ip] = b[i];
        if (first >= 0)
            for (int j = first; j < i; ++j) s -= a[i][j] * b[j];
        else if (s != 0)
            first = i;
        b[i] = s;
    }
    for (int i = 3; i >= 0; --i) {
        float s = b[i];
        for (int j = i + 1; j < 4; ++j) s -= a[i][j] * b[j];
        b[i] = s / a[i][i];
    }
}

// out must not overlap a or b, because elements are written while both inputs are still being
// read.
void matrix_multiply4(const float *a, const float *b, float *out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = v;
        }
}

int matrix_invert4(const float *m, float *out) {
    float work[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The transpose is factored because lu_solve4 works on contiguous vectors: solving m^T
            // x = e_i gives row i of the inverse, which lands directly in out + 4 * i. out must
            // not overlap m, which is still being read.
            work[i][j] = m[j * 4 + i];
            out[i * 4 + j] = i == j ? 1.0f : 0.0f;
        }
    int index[4];
    if (lu_decompose4(work, index) != 0) return -1;
    for (int i = 0; i < 4; ++i) lu_solve4(work, index, out + i * 4);
    return 0;
}

// Copies the sixteen values in their given order without transposing; the two arrays must not
// overlap.
void matrix_from_array4(const float *source, float *destination) { std::memcpy(destination, source, 16 * sizeof(float)); }
void matrix_to_array4(const float *source, float *destination) { std::memcpy(destination, source, 16 * sizeof(float)); }

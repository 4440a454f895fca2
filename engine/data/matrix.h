// Small dense matrices: products, LU solution of square systems with
// weighted partial pivoting, least squares by orthogonal rotations, and
// 4 x 4 single-precision inversion.
#ifndef KVX_ENGINE_MATRIX_H
#define KVX_ENGINE_MATRIX_H

#include <vector>

struct Matrix {
    int nrow;       // at least 1
    int ncol;       // at least 1
    double *array;  // owned; element (i, j) is array[i * ncol + j]
};

Matrix *matrix_create(int nrow, int ncol);  // zero-filled
void matrix_free(Matrix *m);
Matrix *matrix_transpose(const Matrix *a);
Matrix *matrix_times(const Matrix *a, const Matrix *b);
// LU decomposition into a new matrix; permutation (nrow ints) receives
// where each pivot row lies.  None when the matrix is singular.
Matrix *decompose(const Matrix *a, int *permutation);
Matrix *back_substitute(const Matrix *lu, const Matrix *b, const int *permutation);
Matrix *matrix_solve(const Matrix *a, const Matrix *b);  // none when singular
// The coefficients c (a.ncol x 1) minimising |a c - y|, from a's
// triangular factor (below); none when a's columns are dependent.
Matrix *least_squares(const Matrix *a, const Matrix *y);

// A least-squares system A c = y taken a row at a time into R and Q^T y
// of A = Q R by plane rotations: the system is never squared (the normal
// equations square its condition), and A need not be held whole.
struct LsqRows {
    int ncol = 0;
    int nrow = 0;               // rows taken
    std::vector<double> r;      // ncol x ncol, upper triangle, row by row
    std::vector<double> qty;    // the first ncol entries of Q^T y
    std::vector<double> norm;   // the length of each column of A so far
    std::vector<double> work;   // the row being rotated in, and its y last
};
void lsq_start(LsqRows *s, int ncol);
void lsq_add_row(LsqRows *s, const double *row, double y);
// The solution (ncol x 1); none, after the singular message, when a
// column of A is, to working precision, a combination of the others.
Matrix *lsq_solve(const LsqRows *s);
// One step of refinement of a solution x of the system: atr is A^T (y -
// A x), which the caller forms from its rows; x moves by d where R^T R d
// = atr, which takes out most of what the rotations rounded (so that
// exact data give their exact coefficients as a rule).
void lsq_refine(const LsqRows *s, Matrix *x, const double *atr);
// The message of a system without a unique solution, on standard error.
void matrix_singular_message();

// 4 x 4 floats, row by row.
void matrix_multiply4(const float *a, const float *b, float *out);  // out = a b
int matrix_invert4(const float *m, float *out);  // 0, or -1 (out the identity)
int lu_decompose4(float a[4][4], int index[4]);
void lu_solve4(float a[4][4], const int index[4], float b[4]);
void matrix_from_array4(const float *source, float *destination);
void matrix_to_array4(const float *source, float *destination);

#endif

// Small dense matrices: products, LU solution of square systems with
// weighted partial pivoting, least squares through the normal equations,
// and 4 x 4 single-precision inversion.
#ifndef KVX_ENGINE_MATRIX_H
#define KVX_ENGINE_MATRIX_H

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
Matrix *least_squares(const Matrix *a, const Matrix *y);

// 4 x 4 floats, row by row.
void matrix_multiply4(const float *a, const float *b, float *out);  // out = a b
int matrix_invert4(const float *m, float *out);  // 0, or -1 (out the identity)
int lu_decompose4(float a[4][4], int index[4]);
void lu_solve4(float a[4][4], const int index[4], float b[4]);
void matrix_from_array4(const float *source, float *destination);
void matrix_to_array4(const float *source, float *destination);

#endif

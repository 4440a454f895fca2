// Plain 1-3 D arrays of 4-byte values (and doubles): ghost-layer padding,
// offsets, row and column runs, strided copies, sub-arrays, transposes,
// conversions, compression, ranges, brackets and prints.
#ifndef KVX_ENGINE_DATA_MWD_ARRAYS_H
#define KVX_ENGINE_DATA_MWD_ARRAYS_H

#include "engine/data/mwd.h"

/* Arrays are contiguous and described by dims[3] and stride[3] (distance in
 * elements between neighbours along each axis).  Every array returned is
 * new, zero-filled and owned by the caller (free). */

/* The array surrounded by one layer repeating the nearest edge value;
 * ndims 1-3, data type DB_INTEGER or DB_FLOAT.  *error: 0 success (or no
 * input), 1 bad ndims, 2 a failed plane, 3 bad data type. */
void *PadGhostLayer(const void *array, const int *dims, int ndims, int datatype, int *error);
void *PadGhostLayer2(const void *array, const int *dims, int ndims, int datatype, int *error);

/* Offset of index (i, j, k): 0, 1 for an index outside 0..dims-1 (1..dims
 * with the one-origin flag, whose offset is then one more), 2 for a bad
 * ndims. */
int ArrayOffset(const int *index, const int *dims, int ndims, int first_fastest,
                int one_origin, int *offset);
/* Copy the run lo..hi of row j1 (column i1) of a 2-D array to row j2
 * (column i2) starting at start: 0, 1 for ndims 3, -1 for a bad argument. */
int CopyRowRun(const void *src, void *dst, int j1, int j2, const int *range, int start,
               const int *dims, int ndims, int first_fastest, int datatype);
int CopyColumnRun(const void *src, void *dst, int i1, int i2, const int *range, int start,
                  const int *dims, int ndims, int first_fastest, int datatype);

/* In place: every value below the last layer along axis becomes the mean
 * of itself and its next neighbour along the axis. */
void average_along_axis(float *values, const int *dims, const int *strides, int axis);
/* Copy the dims block between two stride layouts: 0, or -1. */
int copy_strided3d(const float *src, const int *src_strides, float *dst, const int *dims,
                   const int *dst_strides);

/* The indices min, min+step, ..., up to max along each of ndims axes;
 * none unless 0 <= min <= max < dims and step >= 1 on every axis.
 * out_dims/out_strides describe the result (storage order kept). */
float *float_subarray(const float *array, int ndims, const int *dims, const int *strides,
                      const int *min, const int *max, const int *step, int *out_dims,
                      int *out_strides);
int *int_subarray(const int *array, int ndims, const int *dims, const int *strides,
                  const int *min, const int *max, const int *step, int *out_dims,
                  int *out_strides);
void subarray_strides(const int *dims, const int *strides, const int *out_dims,
                      int *out_strides, int ndims);

/* dims (n, m); direction set: element (i, j) at j + m*i goes to i + n*j;
 * clear: the reverse. */
void *transpose2d(const void *array, const int *dims, int direction);
float *double_to_float(const double *array, int count);
double *float_to_double(const float *array, int count);
/* count*n 4-byte values: flag set, each of the first n values repeated
 * count times in a row; clear, the first count values repeated n times. */
void *expand_array(int flag, const void *array, int count, int n);
/* Keep the values whose mask is nonzero at the front, fill the rest;
 * returns the number kept. */
int compress_float(float *values, const int *mask, int count, float fill);
int compress_int(int *values, const int *mask, int count, int fill);
/* Min and max of the elements row*length + column over inclusive ranges,
 * in the array's own type (DB_FLOAT or DB_DOUBLE): 0, or -1. */
int array_range(const void *array, int datatype, void *min_out, void *max_out, int length,
                int col0, int col1, int row0, int row1);
int bracket_index(float x, const float *values, int n);
int bracket_index_dir(float x, const float *values, int n, int direction);
/* Prints an int, float or double array on standard output; 0. */
int print_array(const void *array, int count, int datatype);

#endif

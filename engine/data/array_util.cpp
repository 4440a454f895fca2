// Plain one- to three-dimensional arrays of 4-byte values: ghost layers,
// row and column runs, axis averages, stride repacking, strided sub-arrays,
// transposition, conversions, searches and printing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/data/mwd.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/util.h"

namespace {

// Integers and floats of this size are moved as raw 32-bit patterns, so one routine serves both
// and no value is converted on the way.
bool four_byte_type(int datatype) { return datatype == DB_INTEGER || datatype == DB_FLOAT; }

// The padded array of a 1-3 D array: each output index reads the input at
// the index one lower, clamped into the input, so the added layer repeats
// the nearest edge value.
std::uint32_t *pad_clamped(const std::uint32_t *in, const int *dims, int ndims)
{
    // Axes beyond ndims keep length 1 and get no added layer: dims {3, 2} give an output of 5 by 4
    // by 1, or 20 values.
    int n[3] = {1, 1, 1}, p[3] = {1, 1, 1};
    for (int d = 0; d < ndims; d++) {
        n[d] = dims[d];
        p[d] = dims[d] + 2;
    }
    std::uint32_t *out = mwd_new_array<std::uint32_t>(static_cast<std::size_t>(p[0]) * p[1] * p[2]);
    // With three input values, the output indexes 0 to 4 arrive as -1 to 3 and read inputs 0, 0,
    // 1, 2, 2.
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v >= hi ? hi - 1 : v); };
    std::size_t o = 0;
    for (int k = 0; k < p[2]; k++) {
        int sk = ndims > 2 ? clamp(k - 1, n[2]) : 0;
        for (int j = 0; j < p[1]; j++) {
            int sj = ndims > 1 ? clamp(j - 1, n[1]) : 0;
            // The first axis varies fastest in both input and output, so a row starts after sk
            // whole planes and sj whole rows.
            const std::uint32_t *row = in + (static_cast<std::size_t>(sk) * n[1] + sj) * n[0];
            for (int i = 0; i < p[0]; i++)
                out[o++] = row[clamp(i - 1, n[0])];
        }
    }
    return out;
}

// Returns the padded array or null. The error is 1 for a bad number of dimensions or a bad length
// and 3 for a type other than the two 4-byte ones; a null array or dims gives null with error 0.
void *pad_checked(const void *array, const int *dims, int ndims, int max_ndims, int datatype,
                  int *error)
{
    int dummy;
    if (!error)
        error = &dummy;
    *error = 0;
    if (!array || !dims)
        return nullptr;
    if (ndims < 1 || ndims > max_ndims) {
        *error = 1;
        return nullptr;
    }
    if (!four_byte_type(datatype)) {
        *error = 3;
        return nullptr;
    }
    // Every axis needs a value to repeat: with a length of 0 the clamp in pad_clamped would give
    // index -1.
    for (int d = 0; d < ndims; d++)
        if (dims[d] < 1) {
            *error = 1;
            return nullptr;
        }
    return pad_clamped(static_cast<const std::uint32_t *>(array), dims, ndims);
}

// Both ends belong to the range.
bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Offset of element (i, j) of a 2-D array.
long offset2(int i, int j, const int *dims, int first_fastest)
{
    // For dims {4, 3} and element (1, 2) this gives 1 + 2 * 4 = 9 with the first index fastest and
    // 1 * 3 + 2 = 5 otherwise.
    return first_fastest ? i + static_cast<long>(j) * dims[0] : static_cast<long>(i) * dims[1] + j;
}

// Shared checks and copy of CopyRowRun and CopyColumnRun.  along: the axis
// of the run (0 for rows, 1 for columns); line1, line2 index the other.
int copy_run(const void *src, void *dst, int line1, int line2, const int *range, int start,
             const int *dims, int ndims, int first_fastest, int datatype, int along)
{
    // A missing source or target counts as success with nothing copied. Three dimensions give 1,
    // and other arguments that cannot be used give -1.
    if (!src || !dst)
        return 0;
    if (ndims == 3)
        return 1;
    if ((ndims != 1 && ndims != 2) || !dims || !four_byte_type(datatype))
        return -1;
    const std::uint32_t *s = static_cast<const std::uint32_t *>(src);
    std::uint32_t *t = static_cast<std::uint32_t *>(dst);
    // A 1-D array has no run to copy: the single value at line1 goes to line2, and range and start
    // are not looked at.
    if (ndims == 1) {
        if (!in_range(line1, 0, dims[0] - 1) || !in_range(line2, 0, dims[0] - 1))
            return -1;
        t[line2] = s[line1];
        return 0;
    }
    if (!range)
        return -1;
    int other = 1 - along;
    int lo = range[0], hi = range[1], len = dims[along];
    // Both ends of the run are checked in source and target before anything is written. With
    // length 10 and range 2 to 5, start 6 ends at 9 and passes, while start 7 would end at 10 and
    // is refused.
    if (!in_range(line1, 0, dims[other] - 1) || !in_range(line2, 0, dims[other] - 1) ||
        !in_range(lo, 0, len - 1) || !in_range(hi, lo, len - 1) ||
        !in_range(start, 0, len - 1) || start + (hi - lo) > len - 1)
        return -1;
    for (int n = 0; n <= hi - lo; n++) {
        // The running index goes into the first place for rows and the second for columns; offset2
        // then turns the pair into a position for either storage order.
        long from = along == 0 ? offset2(lo + n, line1, dims, first_fastest)
                               : offset2(line1, lo + n, dims, first_fastest);
        long to = along == 0 ? offset2(start + n, line2, dims, first_fastest)
                             : offset2(line2, start + n, dims, first_fastest);
        t[to] = s[from];
    }
    return 0;
}

// Picks every step-th element from min to max, both included, into a new array with packed strides
// of its own. The input may have gaps, as its strides need not follow from dims. On null, out_dims
// and out_strides are left unwritten.
template <typename T>
T *subarray(const T *array, int ndims, const int *dims, const int *strides, const int *min,
            const int *max, const int *step, int *out_dims, int *out_strides)
{
    if (!array || ndims < 1 || ndims > 3 || !dims || !strides || !min || !max || !step)
        return nullptr;
    // Refusing these values keeps each index inside dims, makes every output length at least 1 and
    // avoids a division by zero below.
    for (int d = 0; d < ndims; d++)
        if (min[d] < 0 || min[d] >= dims[d] || max[d] < min[d] || max[d] >= dims[d] || step[d] < 1)
            return nullptr;
    int od[3] = {1, 1, 1}, os[3] = {0, 0, 0}, lo[3] = {0, 0, 0}, st[3] = {1, 1, 1},
        is[3] = {0, 0, 0};
    for (int d = 0; d < ndims; d++) {
        // From 2 to 9 by 3 this gives 7 / 3 + 1 = 3 elements, at 2, 5 and 8; max itself is taken
        // only when a step lands on it.
        od[d] = (max[d] - min[d]) / step[d] + 1;
        lo[d] = min[d];
        st[d] = step[d];
        is[d] = strides[d];
    }
    // Needs the output lengths computed just above. Axes beyond ndims keep stride 0 and length 1,
    // so the triple loop also serves one and two dimensions.
    subarray_strides(dims, strides, od, os, ndims);
    T *out = mwd_new_array<T>(static_cast<std::size_t>(od[0]) * od[1] * od[2]);
    for (int k = 0; k < od[2]; k++)
        for (int j = 0; j < od[1]; j++)
            for (int i = 0; i < od[0]; i++) {
                long from = static_cast<long>(lo[0] + i * st[0]) * is[0] +
                            static_cast<long>(lo[1] + j * st[1]) * is[1] +
                            static_cast<long>(lo[2] + k * st[2]) * is[2];
                out[static_cast<long>(i) * os[0] + static_cast<long>(j) * os[1] +
                    static_cast<long>(k) * os[2]] = array[from];
            }
    // Three entries are written whatever ndims is, so the caller needs room for three; unused axes
    // report length 1 and stride 0.
    if (out_dims)
        std::copy(od, od + 3, out_dims);
    if (out_strides)
        std::copy(os, os + 3, out_strides);
    return out;
}

// Moves the values with a nonzero mask to the front, in order, fills the rest and returns how many
// were kept. Values 5, 6, 7, 8 with mask 1, 0, 1, 0 and fill 0 become 5, 7, 0, 0, and the result
// is 2.
int compress(void *values, const int *mask, int count, const void *fill)
{
    // Without a mask nothing is dropped, so count comes back as it was given.
    if (!values || !mask || count <= 0)
        return count;
    std::uint32_t *v = static_cast<std::uint32_t *>(values);
    std::uint32_t f;
    // Copying the bits lets a float or an int fill go through the same code without conversion.
    std::memcpy(&f, fill, sizeof f);
    int kept = 0;
    // Working in place is possible because kept never passes i, so no value is overwritten before
    // it has been read.
    for (int i = 0; i < count; i++)
        if (mask[i])
            v[kept++] = v[i];
    for (int i = kept; i < count; i++)
        v[i] = f;
    return kept;
}

// Rows are length elements apart, and both the column and the row bounds are included. The range
// starts from the first element of the block, so the block must not be empty; array_range checks
// that.
template <typename T>
void range_of(const T *a, T *mn, T *mx, int length, int col0, int col1, int row0, int row1)
{
    *mn = *mx = a[static_cast<long>(row0) * length + col0];
    for (int r = row0; r <= row1; r++)
        for (int c = col0; c <= col1; c++) {
            T v = a[static_cast<long>(r) * length + c];
            if (v < *mn)
                *mn = v;
            if (v > *mx)
                *mx = v;
        }
}

}  // namespace

// Takes one to three dimensions and returns a new array two longer on each, its border repeating
// the nearest edge value.
void *PadGhostLayer(const void *array, const int *dims, int ndims, int datatype, int *error)
{
    return pad_checked(array, dims, ndims, 3, datatype, error);
}

// As PadGhostLayer, but three dimensions are refused with error 1.
void *PadGhostLayer2(const void *array, const int *dims, int ndims, int datatype, int *error)
{
    return pad_checked(array, dims, ndims, 2, datatype, error);
}

int ArrayOffset(const int *index, const int *dims, int ndims, int first_fastest,
                int one_origin, int *offset)
{
    if (ndims < 1 || ndims > 3)
        return 2;
    int v[3] = {0, 0, 0};
    for (int d = 0; d < ndims; d++) {
        // Indexes are brought to zero origin before the check, so with one_origin set the valid
        // range is 1 to dims[d]. An index outside it returns 1, and a bad ndims returns 2.
        v[d] = one_origin ? index[d] - 1 : index[d];
        if (v[d] < 0 || v[d] >= dims[d])
            return 1;
    }
    // For dims {2, 3, 4} and index (1, 0, 2) the position is 1 + 2 * (0 + 3 * 2) = 13 with the
    // first index fastest and 2 + 4 * (0 + 3 * 1) = 14 otherwise.
    long off;
    if (ndims == 1)
        off = v[0];
    else if (ndims == 2)
        off = offset2(v[0], v[1], dims, first_fastest);
    else if (first_fastest)
        off = v[0] + static_cast<long>(dims[0]) * (v[1] + static_cast<long>(dims[1]) * v[2]);
    else
        off = v[2] + static_cast<long>(dims[2]) * (v[1] + static_cast<long>(dims[1]) * v[0]);
    // The offset has the same origin as the indexes, so 13 is returned as 14 when they count from
    // one. A null offset makes the call a range check only.
    if (offset)
        *offset = static_cast<int>(off + (one_origin ? 1 : 0));
    return 0;
}

// Copies part of row j1 of src to row j2 of dst, placing range[0] at start; both arrays share dims
// and storage order.
int CopyRowRun(const void *src, void *dst, int j1, int j2, const int *range, int start,
               const int *dims, int ndims, int first_fastest, int datatype)
{
    return copy_run(src, dst, j1, j2, range, start, dims, ndims, first_fastest, datatype, 0);
}

// The same with the axes exchanged: i1 and i2 choose the columns and range runs along the second
// index.
int CopyColumnRun(const void *src, void *dst, int i1, int i2, const int *range, int start,
                  const int *dims, int ndims, int first_fastest, int datatype)
{
    return copy_run(src, dst, i1, i2, range, start, dims, ndims, first_fastest, datatype, 1);
}

// Replaces each value by the mean of itself and its next neighbour on the axis, in place: 2, 4, 8
// becomes 3, 6, 8. There is one mean fewer than values, so the last layer keeps its input.
void average_along_axis(float *values, const int *dims, const int *strides, int axis)
{
    if (!values || axis < 0 || axis > 2)
        return;
    int n[3];
    // A length of zero or less counts as 1, so arrays of fewer dimensions pass through the same
    // three loops.
    for (int d = 0; d < 3; d++)
        n[d] = dims[d] > 0 ? dims[d] : 1;
    long s = strides[axis];
    for (int k = 0; k < n[2]; k++)
        for (int j = 0; j < n[1]; j++)
            for (int i = 0; i < n[0]; i++) {
                int along = axis == 0 ? i : (axis == 1 ? j : k);
                // The last layer has no neighbour at at + s, so it is skipped; an axis of length 1
                // is thus left unchanged.
                if (along >= n[axis] - 1)
                    continue;
                long at = i * static_cast<long>(strides[0]) + j * static_cast<long>(strides[1]) +
                          k * static_cast<long>(strides[2]);
                // The neighbour still holds its input value, because the loops run upwards and
                // reach it later. Running downwards would average values already averaged.
                values[at] = (values[at] + values[at + s]) * 0.5f;
            }
}

// Source and target each have their own strides, so the copy can repack or reorder the axes. A
// length of zero or less counts as 1, so at least one value is copied.
int copy_strided3d(const float *src, const int *src_strides, float *dst, const int *dims,
                   const int *dst_strides)
{
    if (!src || !dst)
        return -1;
    int n[3];
    for (int d = 0; d < 3; d++)
        n[d] = dims[d] > 0 ? dims[d] : 1;
    for (int k = 0; k < n[2]; k++)
        for (int j = 0; j < n[1]; j++)
            for (int i = 0; i < n[0]; i++)
                dst[i * static_cast<long>(dst_strides[0]) + j * static_cast<long>(dst_strides[1]) +
                    k * static_cast<long>(dst_strides[2])] =
                    src[i * static_cast<long>(src_strides[0]) +
                        j * static_cast<long>(src_strides[1]) +
                        k * static_cast<long>(src_strides[2])];
    return 0;
}

float *float_subarray(const float *array, int ndims, const int *dims, const int *strides,
                      const int *min, const int *max, const int *step, int *out_dims,
                      int *out_strides)
{
    return subarray(array, ndims, dims, strides, min, max, step, out_dims, out_strides);
}

int *int_subarray(const int *array, int ndims, const int *dims, const int *strides,
                  const int *min, const int *max, const int *step, int *out_dims,
                  int *out_strides)
{
    return subarray(array, ndims, dims, strides, min, max, step, out_dims, out_strides);
}

// The result keeps the input's storage order: the axes are packed in the
// order of their input strides (the smallest stride fastest; ties in axis
// order), which gives every element its own place even when two dims are
// equal.
void subarray_strides(const int *dims, const int *strides, const int *out_dims,
                      int *out_strides, int ndims)
{
    (void)dims;
    // Leaves out_strides untouched for an ndims it cannot handle.
    if (ndims < 1 || ndims > 3)
        return;
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + ndims, [&](int a, int b) { return strides[a] < strides[b]; });
    int s = 1;
    for (int n = 0; n < ndims; n++) {
        // With input strides {20, 5, 1} and output lengths {2, 3, 4}, the third axis gets stride
        // 1, the second 4 and the first 12. The lengths must be set before the call, since each
        // stride is the product of those before it.
        out_strides[order[n]] = s;
        s *= out_dims[order[n]] > 0 ? out_dims[order[n]] : 1;
    }
}

// Switches a 2-D array between the two storage orders; dims stays the same for both directions, so
// a second call with the other direction restores the input. With dims {2, 3} and direction set, 1
// 2 3 4 5 6 becomes 1 4 2 5 3 6.
void *transpose2d(const void *array, const int *dims, int direction)
{
    if (!array || !dims)
        return nullptr;
    int n = dims[0], m = dims[1];
    if (n <= 0 || m <= 0)
        return nullptr;
    const std::uint32_t *in = static_cast<const std::uint32_t *>(array);
    std::uint32_t *out = mwd_new_array<std::uint32_t>(static_cast<std::size_t>(n) * m);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) {
            if (direction)
                out[i + static_cast<long>(n) * j] = in[j + static_cast<long>(m) * i];
            else
                out[j + static_cast<long>(m) * i] = in[i + static_cast<long>(n) * j];
        }
    return out;
}

// Returns a new array, or null when there is nothing to convert; the input is left alone.
float *double_to_float(const double *array, int count)
{
    if (!array || count <= 0)
        return nullptr;
    float *out = mwd_new_array<float>(count);
    for (int i = 0; i < count; i++)
        out[i] = static_cast<float>(array[i]);
    return out;
}

double *float_to_double(const float *array, int count)
{
    if (!array || count <= 0)
        return nullptr;
    double *out = mwd_new_array<double>(count);
    for (int i = 0; i < count; i++)
        out[i] = array[i];
    return out;
}

// The meaning of count and n depends on flag. With it set, the input has n values and each is
// repeated count times: 7, 8 with count 3 and n 2 gives 7 7 7 8 8 8. Without it, the input has
// count values and the whole run is repeated n times: count 2 and n 3 give 7 8 7 8 7 8.
void *expand_array(int flag, const void *array, int count, int n)
{
    if (!array || count <= 0 || n <= 0)
        return nullptr;
    const std::uint32_t *in = static_cast<const std::uint32_t *>(array);
    std::uint32_t *out = mwd_new_array<std::uint32_t>(static_cast<std::size_t>(count) * n);
    std::size_t o = 0;
    if (flag) {
        for (int v = 0; v < n; v++)
            for (int r = 0; r < count; r++)
                out[o++] = in[v];
    } else {
        for (int r = 0; r < n; r++)
            for (int v = 0; v < count; v++)
                out[o++] = in[v];
    }
    return out;
}

int compress_float(float *values, const int *mask, int count, float fill)
{
    return compress(values, mask, count, &fill);
}

int compress_int(int *values, const int *mask, int count, int fill)
{
    return compress(values, mask, count, &fill);
}

// min_out and max_out must point to the type datatype names; integers are refused with -1. Only
// the lower bounds and the order are checked, so the caller keeps col1 below length and row1
// inside the array.
int array_range(const void *array, int datatype, void *min_out, void *max_out, int length,
                int col0, int col1, int row0, int row1)
{
    if (!array || !min_out || !max_out || col1 < col0 || row1 < row0 || col0 < 0 || row0 < 0)
        return -1;
    if (datatype == DB_FLOAT)
        range_of(static_cast<const float *>(array), static_cast<float *>(min_out),
                 static_cast<float *>(max_out), length, col0, col1, row0, row1);
    else if (datatype == DB_DOUBLE)
        range_of(static_cast<const double *>(array), static_cast<double *>(min_out),
                 static_cast<double *>(max_out), length, col0, col1, row0, row1);
    else
        return -1;
    return 0;
}

// Expects ascending values. For 0, 10, 20, 30 an x of 5 gives 0 and 12 gives 1, the index at or
// below it, but 25 gives 3, as anything above the last value but one returns n - 1.
int bracket_index(float x, const float *values, int n)
{
    if (!values || n < 2)
        return 0;
    if (x < values[1])
        return 0;
    if (x > values[n - 2])
        return n - 1;
    for (int i = 2; i < n; i++)
        if (x < values[i])
            return i - 1;
    // A NaN ends up here, since every comparison with it is false.
    return 0;
}

// Expects ascending values. Direction 1 gives the index at or above x and others the one at or
// below: in 0, 10, 20, 30 an x of 12 gives 2 or 1. The two end tests come first and ignore
// direction, so x up to values[1] gives 1 either way.
int bracket_index_dir(float x, const float *values, int n, int direction)
{
    if (!values || n < 2)
        return 0;
    if (x <= values[1])
        return 1;
    if (x >= values[n - 1])
        return n - 1;
    if (direction == 1) {
        for (int i = 2; i < n; i++)
            if (x <= values[i])
                return i;
        return n - 1;
    }
    for (int i = n - 2; i >= 0; i--)
        if (values[i] <= x)
            return i;
    return 0;
}

int print_array(const void *array, int count, int datatype)
{
    if (!array || count < 1)
        return 0;
    if (datatype == DB_INTEGER) {
        const int *v = static_cast<const int *>(array);
        int mn, mx;
        if (minmax_int(v, count, &mn, &mx) != 0)
            return 0;
        // Widened before the sign is changed, because the negative of the smallest int does not
        // fit in an int.
        long long x = std::max(static_cast<long long>(mx), -static_cast<long long>(mn));
        int c = 0;
        // c becomes one less than the number of digits of the largest magnitude. For 250 it is 2,
        // so each value takes 3 places and a space, and 72 / 4 = 18 values go on a line.
        for (long long t = x; t >= 10; t /= 10)
            c++;
        int per_line = 72 / (c + 2);
        for (int i = 0; i < count; i++) {
            std::printf("%*d ", c + 1, v[i]);
            if ((i + 1) % per_line == 0 || i == count - 1)
                std::printf("\n");
        }
    } else if (datatype == DB_FLOAT || datatype == DB_DOUBLE) {
        // Floating values go five to a line, and the last one always ends its line. Types other
        // than these and integers print nothing.
        for (int i = 0; i < count; i++) {
            if (datatype == DB_FLOAT)
                std::printf("%f ", static_cast<const float *>(array)[i]);
            else
                std::printf("%g ", static_cast<const double *>(array)[i]);
            if ((i + 1) % 5 == 0 || i == count - 1)
                std::printf("\n");
        }
    }
    std::fflush(stdout);
    return 0;
}

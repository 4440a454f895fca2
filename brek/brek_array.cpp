// Minima and maxima of plain arrays, mesh coordinate extents, and the
// compound-array and component-name inquiries.

#include "brek/brek_internal.h"

#include <climits>
#include <cstdlib>

namespace {

// One pass that starts from arr[0], so {3, -1, 7} gives -1 and 7 with no sentinel values. For
// floating types a NaN in arr[0] stays as both results, while a later NaN is passed over because
// comparisons with it are false.
template <class T>
int arr_minmax(const char *fname, const T *arr, int len, T *min, T *max)
{
    if (!arr)
        return db_ReportError("arr pointer", DBE_BADARGS, fname);
    // An empty array has no first value to start from. On either error min and max are left as
    // they were.
    if (len <= 0)
        return db_ReportError("len", DBE_BADARGS, fname);
    *min = *max = arr[0];
    for (int i = 1; i < len; i++) {
        if (arr[i] < *min)
            *min = arr[i];
        if (arr[i] > *max)
            *max = arr[i];
    }
    return 0;
}

// Minimum and maximum of the values of a 2-D or 3-D block of a node array,
// over the inclusive index range lo..hi, starting from the range's first
// value.
template <class T>
void block_minmax(const T *c, const int *lo, const int *hi, const int *dims, int ndims,
                  T *min, T *max)
{
    // The first index varies fastest. With dims {4, 3, 2}, nx is 4 and nxy is 12, so node (1, 2,
    // 1) lies at 12 + 8 + 1 = 21. The cast comes before the multiplication so that the product is
    // formed in long, not int.
    long nx = dims[0], nxy = static_cast<long>(dims[0]) * dims[1];
    // In 2-D the k loop runs once with k = 0, and lo[2] and hi[2] are not read, so two-element
    // index arrays are enough.
    int klo = ndims == 3 ? lo[2] : 0, khi = ndims == 3 ? hi[2] : 0;
    *min = *max = c[(ndims == 3 ? klo * nxy : 0) + lo[1] * nx + lo[0]];
    for (int k = klo; k <= khi; k++)
        for (int j = lo[1]; j <= hi[1]; j++)
            for (int i = lo[0]; i <= hi[0]; i++) {
                T v = c[(ndims == 3 ? k * nxy : 0) + j * nx + i];
                if (v < *min)
                    *min = v;
                if (v > *max)
                    *max = v;
            }
}

// T must match the element type of both the coordinates and the extents; _DBQMCalcExtents chooses
// it from datatype.
template <class T>
int qm_extents(const void *const *coords, const int *min_index, const int *max_index,
               const int *dims, int ndims, int coordtype, T *min_ext, T *max_ext)
{
    static const char fname[] = "_DBQMCalcExtents";
    if (ndims > 3)
        ndims = 3;
    // Zeroed first so that the error returns below leave defined extents behind.
    for (int i = 0; i < ndims; i++)
        min_ext[i] = max_ext[i] = 0;
    if (coordtype == DB_COLLINEAR) {
        // A collinear mesh has one array per axis, and only the two ends of the range are read,
        // which relies on the axis running steadily up or down. For {9, 4, 1} over 0..2, a is 9
        // and b is 1, giving 1 and 9.
        for (int i = 0; i < ndims; i++) {
            const T *c = static_cast<const T *>(coords[i]);
            // The ends of the index range, whichever way the axis runs.
            const T a = c[min_index[i]], b = c[max_index[i]];
            min_ext[i] = a < b ? a : b;
            max_ext[i] = a < b ? b : a;
        }
    } else if (coordtype == DB_NONCOLLINEAR) {
        // block_minmax needs at least two dimensions, since it reads dims[1], lo[1] and hi[1].
        if (ndims == 1)
            return db_ReportError("1-d noncollinear", DBE_NOTIMP, fname);
        // Here each coordinate has a value at every node, so each array is searched over the same
        // index block.
        for (int d = 0; d < ndims; d++)
            block_minmax(static_cast<const T *>(coords[d]), min_index, max_index, dims, ndims,
                         &min_ext[d], &max_ext[d]);
    } else {
        return db_ReportError("default case", DBE_INTERNAL, fname);
    }
    return 0;
}

template <class T>
void coord_extents(const void *const *coords, int ndims, int count, T *min_ext, T *max_ext)
{
    for (int d = 0; d < ndims; d++) {
        min_ext[d] = max_ext[d] = 0;
        // With no points the extents stay 0, and arr_minmax, which would report the length as an
        // error, is not called.
        if (count <= 0)
            continue;
        const T *c = static_cast<const T *>(coords[d]);
        arr_minmax("db_CalcCoordExtents", c, count, &min_ext[d], &max_ext[d]);
    }
}

}  // namespace

// These three wrappers fix the type and pass their own name, so that a report names the function
// the caller used and not the shared template.
int _DBarrminmax(const float *arr, int len, float *min, float *max)
{
    return arr_minmax("_DBarrminmax", arr, len, min, max);
}

int _DBiarrminmax(const int *arr, int len, int *min, int *max)
{
    return arr_minmax("_DBiarrminmax", arr, len, min, max);
}

int _DBdarrminmax(const double *arr, int len, double *min, double *max)
{
    return arr_minmax("_DBdarrminmax", arr, len, min, max);
}

int _DBQMCalcExtents(const void *const *coords, int datatype, const int *min_index,
                     const int *max_index, const int *dims, int ndims, int coordtype,
                     void *min_extents, void *max_extents)
{
    // Any datatype other than DB_DOUBLE is read as float, and the extents are written in that same
    // type, so both output buffers must match it.
    if (datatype == DB_DOUBLE)
        return qm_extents(coords, min_index, max_index, dims, ndims, coordtype,
                          static_cast<double *>(min_extents), static_cast<double *>(max_extents));
    return qm_extents(coords, min_index, max_index, dims, ndims, coordtype,
                      static_cast<float *>(min_extents), static_cast<float *>(max_extents));
}

int db_CalcCoordExtents(const void *const *coords, int datatype, int ndims, int count,
                        void *min_extents, void *max_extents)
{
    // The same float fallback holds here; count is the number of values in each axis array, not
    // their total.
    if (datatype == DB_DOUBLE)
        coord_extents(coords, ndims, count, static_cast<double *>(min_extents),
                      static_cast<double *>(max_extents));
    else
        coord_extents(coords, ndims, count, static_cast<float *>(min_extents),
                      static_cast<float *>(max_extents));
    return 0;
}

// Gives -1 for a negative count or a product above INT_MAX, and 1 when n is 0. The limit is tested
// after each factor, so {70000, 70000, 0} gives -1 at the second one although the full product is
// 0. Where long has 64 bits, that keeps the next multiplication from overflowing.
long db_CountProduct(const int *counts, int n)
{
    long p = 1;
    for (int i = 0; i < n; i++) {
        if (counts[i] < 0)
            return -1;
        p *= counts[i];
        if (p > INT_MAX)
            return -1;
    }
    return p;
}

int DBInqCompoundarray(DBfile *dbfile, const char *name, char ***elemnames, int **elemlengths,
                       int *nelems, int *nvalues, int *datatype)
{
    return db_PublicCall("DBInqCompoundarray", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        const char *leaf = frame.switch_dir(dbfile, name);
        if (!frame.name_ok(leaf, "array name") ||
            !frame.slot_ok(dbfile, dbfile->ops.get_compoundarray))
            return -1;
        // Each output is optional. Those given are cleared before the read, so that a failed read
        // leaves nulls and zeros, not stale values the caller might free.
        if (elemnames)
            *elemnames = nullptr;
        if (elemlengths)
            *elemlengths = nullptr;
        if (nelems)
            *nelems = 0;
        if (nvalues)
            *nvalues = 0;
        if (datatype)
            *datatype = 0;
        // Takes leaf, not name, because switch_dir may already have moved to the array's
        // directory.
        DBcompoundarray *ca = DBGetCompoundarray(dbfile, leaf);
        if (!ca)
            return frame.report(DBE_CALLFAIL, "DBGetCompoundarray");
        // Ownership of the names passes to the caller; clearing the member keeps
        // DBFreeCompoundarray from freeing them. When they are not asked for, they go with the
        // structure. The lengths below are handled alike.
        if (elemnames) {
            *elemnames = ca->elemnames;
            ca->elemnames = nullptr;
        }
        if (elemlengths) {
            *elemlengths = ca->elemlengths;
            ca->elemlengths = nullptr;
        }
        if (nelems)
            *nelems = ca->nelems;
        if (nvalues)
            *nvalues = ca->nvalues;
        if (datatype)
            *datatype = ca->datatype;
        // Must come last, since the counts and the datatype are still read from ca above.
        DBFreeCompoundarray(ca);
        return 0;
    });
}

int DBGetComponentNames(DBfile *dbfile, const char *obj, char ***comp_names,
                        char ***comp_values)
{
    return db_PublicCall("DBGetComponentNames", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        const char *leaf = frame.switch_dir(dbfile, obj);
        // The slot is tested before the name, so a format without this inquiry is reported first
        // even when the name is bad too.
        if (!frame.slot_ok(dbfile, dbfile->ops.get_component_names) ||
            !frame.name_ok(leaf, "object name"))
            return -1;
        return dbfile->ops.get_component_names(dbfile, leaf, comp_names, comp_values);
    });
}

// Allocation, text and message helpers of the multi-block data layer.
#include "engine/data/mwd_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/data/huge_pages.h"
#include "engine/data/mwd_cache.h"
#include "engine/shell/messages.h"

// Allocates, copies and frees the plain C arrays and texts that mesh data is made of, formats
// messages, and shifts coordinates by a displacement. The array and text copies come down to one
// zeroing allocator that throws std::bad_alloc instead of returning null, so callers need no check
// of their own. A null result from the copying helpers therefore means there was nothing to copy.
// Sizes of 0 are raised to 1 to keep that distinction.
void *mwd_calloc(std::size_t n, std::size_t size)
{
    void *p = std::calloc(n ? n : 1, size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void *mwd_dup(const void *src, long n, std::size_t size)
{
    if (!src || n <= 0)
        return nullptr;
    void *p = mwd_calloc(static_cast<std::size_t>(n), size);
    std::memcpy(p, src, static_cast<std::size_t>(n) * size);
    return p;
}

void *mwd_checked_record(void *record)
{
    if (!record)
        throw std::bad_alloc();
    return record;
}

char *mwd_strdup(const char *text)
{
    // Null stays null, but an empty text becomes a one-byte block, because the terminator is
    // counted in the length.
    if (!text)
        return nullptr;
    return static_cast<char *>(mwd_dup(text, static_cast<long>(std::strlen(text)) + 1, 1));
}

void mwd_set_text(char **slot, const char *text)
{
    // Copied before the old text is freed, so text may point into *slot itself, and a failed
    // allocation leaves *slot as it was.
    char *copy = mwd_strdup(text);
    std::free(*slot);
    *slot = copy;
}

namespace {
std::string vformat(const char *format, va_list ap)
{
    va_list again;
    // The measuring pass uses up ap, so the second pass needs its own copy of the arguments.
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    std::string out;
    if (n > 0) {
        // One char more for the terminator vsnprintf writes, cut off again below: "abc" gives n =
        // 3, a buffer of 4, then a string of 3.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}
}  // namespace

std::string mwd_format(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    return s;
}

void mwd_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = ShownFormat(format, ap);
    va_end(ap);
    ErrorMsg(s.c_str());
}

void mwd_info(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = ShownFormat(format, ap);
    va_end(ap);
    InfoMsg(s.c_str());
}

long mwd_product(const int *dims, int ndims)
{
    if (ndims < 1)
        return 0;
    long p = 1;
    // Dimensions past the third are ignored. {4, 3} gives 12, and {4, -1, 5} gives 0.
    for (int d = 0; d < ndims && d < 3; d++)
        p *= dims[d] > 0 ? dims[d] : 0;
    return p;
}

void mwd_free_arrays(void **arrays, int n)
{
    if (!arrays)
        return;
    for (int i = 0; i < n; i++)
        mwd_release_values(arrays[i]);
    std::free(arrays);
}

void **mwd_float_arrays(int n, long len)
{
    void **arrays = mwd_new_array<void *>(n > 0 ? n : 1);
    for (int i = 0; i < n; i++)
        arrays[i] = mwd_new_array<float>(len > 0 ? len : 1);
    return arrays;
}

void **mwd_filled_float_arrays(int n, long len)
{
    void **arrays = mwd_new_array<void *>(n > 0 ? n : 1);
    for (int i = 0; i < n; i++) {
        arrays[i] = kvx_huge_alloc(sizeof(float) * static_cast<std::size_t>(len > 0 ? len : 1));
        if (!arrays[i]) {
            // Only the first i arrays exist at this point, so exactly those are freed before the
            // list and the throw.
            for (int j = 0; j < i; j++)
                std::free(arrays[j]);
            std::free(static_cast<void *>(arrays));
            throw std::bad_alloc();
        }
    }
    return arrays;
}

const char *const MWD_COORD_NAMES[3] = {"xcoord", "ycoord", "zcoord"};

std::string mwd_const_name(const float *values, int count)
{
    switch (count) {
    case 1:
        return mwd_format("%f", values[0]);
    case 2:
        return mwd_format("{%f,%f}", values[0], values[1]);
    case 3:
        return mwd_format("{%f,%f,%f}", values[0], values[1], values[2]);
    default:
        return std::string();
    }
}

void **mwd_copy_float_arrays(void *const *arrays, int n, long len)
{
    void **out = mwd_float_arrays(n, len);
    // A missing source array leaves its copy all zeros, as mwd_float_arrays made it.
    for (int c = 0; c < n; c++)
        if (arrays && arrays[c] && len > 0)
            std::memcpy(out[c], arrays[c], sizeof(float) * static_cast<std::size_t>(len));
    return out;
}

bool mwd_displace(void *const *coords, int naxes, int npoints, void *const *vals, int nvals,
                  int nels)
{
    // Checked before any coordinate changes, so a refused call leaves the mesh untouched. Surplus
    // components or elements are accepted and ignored: with 2 axes and 3 components, the third is
    // not read.
    if (nvals < naxes || nels < npoints || !vals) {
        ErrorMsg("(DISPCOORD) - The meshes are not conforming.");
        return false;
    }
    for (int d = 0; d < naxes; d++) {
        float *c = static_cast<float *>(coords[d]);
        const float *dv = static_cast<const float *>(vals[d]);
        // An axis lacking either array keeps its coordinates, and the call still succeeds.
        if (c && dv)
            for (int n = 0; n < npoints; n++)
                c[n] += dv[n];
    }
    return true;
}

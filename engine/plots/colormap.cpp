// Colour index mapping: data values to indices of the window's colour
// table, which starts at palette entry 32.
#include <cmath>

#include "engine/plots/plot.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"

namespace {

// A range narrower than this maps everything to the first table colour.
constexpr double EMPTY_RANGE = 1e-100;

struct Mapping {
    double min, max, range, skew;
    int n, scale;
    bool empty;
    // Linear scale factor (n - 1) / range.
    double factor;
};

Mapping make_mapping(double min, double max, int n, double skew, int scale)
{
    Mapping m;
    m.min = min, m.max = max, m.range = max - min, m.skew = skew, m.n = n, m.scale = scale;
    // A NaN limit makes the range NaN: that is an empty range too.
    m.empty = !(m.range >= EMPTY_RANGE) || n < 1;
    m.factor = m.empty ? 0 : (n - 1) / m.range;
    return m;
}

int map_one(const Mapping &m, float value)
{
    double v = value;
    if (m.scale == PC_SCALE_LOG) {
        if (v <= 0)
            v = std::pow(10.0, m.min);
        v = std::log10(v);
    } else if (m.scale == PC_SCALE_SKEW && m.skew != 1.0) {
        v = m.min + m.range / (m.skew - 1) * (std::exp(std::log(m.skew) * (v - m.min) / m.range) - 1);
    }
    int index = 0;
    if (v >= m.max) {
        index = m.n - 1;
    } else if (v >= m.min) {
        // An infinite limit gives a factor of 0 and an infinite distance
        // from it: their product is not a number and takes the first colour.
        double at = (v - m.min) * m.factor + 0.5;
        if (at > m.n - 1)
            index = m.n - 1;
        else if (at > 0)
            index = static_cast<int>(at);
    }
    // Below the range, or not a number (no comparison holds): the first.
    return index + TABLE_COLOR_START;
}

}  // namespace

void MapColorIndices(const float *values, int count, double min, double max, int *out, int n,
                     double skew, int scale)
{
    if (!out || count <= 0)
        return;
    Mapping m = make_mapping(min, max, n, skew, scale);
    for (int i = 0; i < count; ++i)
        out[i] = m.empty || !values ? TABLE_COLOR_START : map_one(m, values[i]);
}

void MapColorIndicesRange(int *out, const int *out_dims, int ndims, const float *values,
                          const int *value_dims, const int *first, const int *last, double min,
                          double max, int n, double skew, int scale)
{
    if (!out || !out_dims || ndims < 1 || ndims > 3)
        return;
    Mapping m = make_mapping(min, max, n, skew, scale);
    if (m.empty) {
        long total = 1;
        for (int d = 0; d < ndims; ++d)
            total *= out_dims[d] > 0 ? out_dims[d] : 0;
        for (long i = 0; i < total; ++i)
            out[i] = TABLE_COLOR_START;
        return;
    }
    if (!values || !value_dims || !first || !last)
        return;
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int d = 0; d < ndims; ++d)
        lo[d] = first[d], hi[d] = last[d];
    long vd0 = value_dims[0], vd1 = ndims > 1 ? value_dims[1] : 1;
    long od0 = out_dims[0], od1 = ndims > 1 ? out_dims[1] : 1;
    for (int k = lo[2]; k <= hi[2]; ++k)
        for (int j = lo[1]; j <= hi[1]; ++j)
            for (int i = lo[0]; i <= hi[0]; ++i)
                out[i + j * od0 + k * od0 * od1] = map_one(m, values[i + j * vd0 + k * vd0 * vd1]);
}

// Contour level values, computed alike for the drawing and the legend.
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/plots/plot_iso.h"
#include "engine/shell/messages.h"
#include "engine/windows/options.h"

namespace {

constexpr int MODE_LEVELS = 1, MODE_PCT = 2, MODE_NLEVELS = 3;
constexpr int DEFAULT_NLEVELS = 7;

bool is_set(float limit) { return limit != OPTION_UNSET; }

// Logarithms are kept in single precision, as the levels always were.
float log10f_(float v) { return static_cast<float>(std::log10(static_cast<double>(v))); }

float *alloc_levels(int n)
{
    float *out = static_cast<float *>(std::calloc(n, sizeof(float)));
    if (!out)
        throw std::bad_alloc();
    return out;
}

float level_value(double v, int log_flag)
{
    return static_cast<float>(log_flag ? std::pow(10.0, v) : v);
}

// Counts beyond the record's arrays are read as the arrays' length.
int clamp_count(int n) { return n > MAX_LEVELS ? MAX_LEVELS : n; }

}  // namespace

int CalcContourLevels(const IsoOptions *o, float dmin, float dmax, float umin, float umax,
                      float **levels, int *count, int log_flag)
{
    if (o->level_mode == MODE_LEVELS) {
        int n = clamp_count(o->nlevels);
        if (n < 1)
            return 1;
        float *out = alloc_levels(n);
        for (int i = 0; i < n; ++i)
            out[i] = o->levels[i];
        *levels = out, *count = n;
        return 1;
    }
    if (o->level_mode == MODE_PCT) {
        int n = clamp_count(o->npct);
        if (n < 1)
            return 1;
        float lo = is_set(umin) ? umin : dmin;
        float hi = is_set(umax) ? umax : dmax;
        if (log_flag)
            lo = log10f_(lo), hi = log10f_(hi);
        double step = (static_cast<double>(hi) - lo) * 0.01;
        float *out = alloc_levels(n);
        for (int i = 0; i < n; ++i)
            out[i] = level_value(lo + o->pct[i] * step, log_flag);
        *levels = out, *count = n;
        return 1;
    }
    // A number of levels below 1 gives no levels at all (nothing is
    // allocated and the count stays 0).
    int n = o->level_mode == MODE_NLEVELS ? o->nlevels : DEFAULT_NLEVELS;
    if (n < 1)
        return 1;
    float a = dmin, b = dmax;
    if (log_flag) {
        if (a <= 0)
            a = umin;
        a = log10f_(a), b = log10f_(b);
    }
    double gap = (static_cast<double>(b) - a) / (n + 1);
    float lo, hi;
    if (is_set(umin))
        lo = log_flag ? log10f_(umin) : umin;
    else
        lo = static_cast<float>(a + gap);
    if (is_set(umax))
        hi = log_flag ? log10f_(umax) : umax;
    else
        hi = static_cast<float>(b - gap);
    double step = n > 1 ? (static_cast<double>(hi) - lo) / (n - 1) : 0.0;
    float *out = alloc_levels(n);
    for (int i = 0; i < n; ++i)
        out[i] = level_value(lo + i * step, log_flag);
    *levels = out, *count = n;
    return 1;
}

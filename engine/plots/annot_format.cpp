// Tick spacing, label formats, axis titles and the time format of the
// window annotation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/plots/annot.h"
#include "engine/shell/messages.h"

namespace {

const char DEFAULT_TIME_FORMAT[] = "%-10g";

// log10 moved 1e-9 away from zero, then one lower when negative: the
// decade of a value that is an exact negative power of ten comes out one
// below that of a slightly larger value.
double adjusted_log10(double value)
{
    double l = std::log10(value);
    if (l != 0)
        l += l > 0 ? 1e-9 : -1e-9;
    if (l < 0)
        l -= 1;
    return l;
}

double tick_start(double lo, double step)
{
    return lo >= 0 ? step * (std::trunc(lo / step) + 1) : step * std::trunc(lo / step);
}

// Steps 1 to 3 of the spacing rule: the decade p and the divisor f.
bool decade(double lo, double hi, double *p, int *f)
{
    double range = hi - lo;
    if (!(range > 0) || !std::isfinite(range))
        return false;
    *p = std::pow(10.0, std::trunc(adjusted_log10(range)));
    double n = range / *p;
    int d = static_cast<int>(n);
    if (n - d > 0.5)
        ++d;
    *f = d <= 2 ? 5 : d <= 4 ? 2 : 1;
    return true;
}

// A start one step back when that step still lies at lo: within a
// billionth of the step, so that at every scale only the rounding of lo
// itself is forgiven, never a whole step of a fine axis.
double moved_back(double start, double step, double lo)
{
    return start - step >= lo - 1e-9 * step ? start - step : start;
}

void set_starts(TickSteps &t, double lo)
{
    t.major_start = moved_back(tick_start(lo, t.major), t.major, lo);
    t.minor_start = tick_start(lo, t.minor);
    t.label_start = moved_back(tick_start(lo, t.label), t.label, lo);
}

TickSteps empty_steps(double lo)
{
    TickSteps t{};
    t.major_start = t.minor_start = t.label_start = std::isfinite(lo) ? lo : 0;
    return t;
}

int digits(double v)
{
    return v == 0 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
}

// One double through a checked format (label formats are built here, the
// time format is checked by SetTimeFormat).
std::string format_double(const char *format, double v)
{
    char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, format, v);
#pragma GCC diagnostic pop
    return buf;
}

// One floating conversion of a double: flags, width, precision, an
// optional 'l' (which changes nothing) and one of a A e E f F g G; "%%"
// pairs are plain text.  'L' would read a long double where the argument
// is a double.  Returns the number
// of conversions of any kind, and clears *floating when one of them is
// not of that form (or the text ends in a lone '%').
int count_conversions(const char *text, bool *floating)
{
    *floating = true;
    int count = 0;
    for (const char *p = text; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        if (p[1] == '\0') {
            *floating = false;
            return -1;
        }
        ++count;
        const char *q = p + 1;
        while (*q && std::strchr("-+ #0", *q))
            ++q;
        int width = 0;
        while (*q >= '0' && *q <= '9')
            ++q, ++width;
        int precision = 0;
        if (*q == '.') {
            ++q;
            while (*q >= '0' && *q <= '9')
                ++q, ++precision;
        }
        if (*q == 'l')
            ++q;
        if (!*q || !std::strchr("aAeEfFgG", *q) || width > 3 || precision > 2) {
            *floating = false;
            continue;
        }
        p = q;
    }
    return count;
}

char *time_format = nullptr;

}  // namespace

TickSteps NiceTicks(double lo, double hi, double scale)
{
    double p;
    int f;
    if (!decade(lo, hi, &p, &f))
        return empty_steps(lo);
    double range = hi - lo;
    TickSteps t{};
    t.label = p / f;
    t.minor = p / f / 10;
    t.major = f == 1 ? p : t.minor * 5;
    if (scale < 1 && scale > 0) {
        int e = static_cast<int>(1 / scale);
        int g = e <= 1 ? 1 : e == 2 ? 2 : e <= 4 ? 5 : 5 * (e / 5);
        t.label *= g, t.minor *= g, t.major *= g;
        if (lo + t.label > hi || t.label / range > 0.5) {
            t.major = t.label = range * 0.5;
            t.minor = range * 0.25;
        }
    }
    set_starts(t, lo);
    return t;
}

TickSteps NiceTicks3(double lo, double hi)
{
    double p;
    int f;
    if (!decade(lo, hi, &p, &f))
        return empty_steps(lo);
    TickSteps t{};
    t.label = t.major = p / f;
    t.minor = p / f / 5;
    set_starts(t, lo);
    return t;
}

double LabelStart(double lo, double step) { return moved_back(tick_start(lo, step), step, lo); }

LabelFmt LabelFormat(double hi, double start, double step)
{
    LabelFmt out{};
    double last = start;
    ForEachTick(start, step, hi, [&](double v) { last = v; });
    double m = std::fmax(std::fabs(start), std::fabs(last));
    // A single label at zero has no decade: no exponent.
    double l = m > 0 && std::isfinite(m) ? adjusted_log10(m) : 0;
    out.used = m > 0 && (m < std::pow(10.0, -1.5) || m > 1e3);
    int exponent = static_cast<int>(std::trunc(l));
    if (out.used)
        exponent = 3 * static_cast<int>(std::floor(exponent / 3.0));
    out.exponent = exponent;

    int decimals = 0, s = 0;
    if (step > 0 && std::isfinite(step)) {
        s = static_cast<int>(std::floor(std::log10(step)));
        char mantissa[32];
        std::snprintf(mantissa, sizeof mantissa, "%.6g", step / std::pow(10.0, s));
        decimals = static_cast<int>(std::strlen(mantissa)) - 2;
        if (decimals < 0)
            decimals = 0;
    }
    // As many decimals as the step needs, so that neighbouring labels
    // differ wherever the axis lies (labels of a double tell at most
    // LABEL_DECIMALS apart).
    decimals = decimals - s + (out.used ? exponent : 0);
    decimals = std::clamp(decimals, 0, LABEL_DECIMALS);
    std::snprintf(out.format, sizeof out.format, "%%.%df", decimals);

    int whole = std::max(digits(start), digits(last));
    if (out.used)
        whole = std::max(digits(start) - exponent, digits(last) - exponent);
    if (whole < 1)
        whole = 1;
    int width = whole + decimals + (start < 0 ? 1 : 0) + (decimals > 0 ? 1 : 0);
    out.width = width < 4 ? 4 : width;
    return out;
}

std::string AxisLabelText(const LabelFmt &fmt, double v, double extent)
{
    if (fmt.used) {
        double x = v / std::pow(10.0, fmt.exponent);
        return format_double(fmt.format, std::fabs(x) < 0.0001 ? 0.0 : x);
    }
    if (std::fabs(v) / extent > 0.0001)
        return format_double(fmt.format, v);
    return "0";
}

std::string AxisTitle(const char *label, const char *units, int exponent, int used)
{
    constexpr int TITLE = 40;
    std::string l = label ? label : "", u = units ? units : "";
    std::string e = used ? "10e" + std::to_string(exponent) : "";
    int le = static_cast<int>(e.size());
    int pl = !l.empty() && (!e.empty() || !u.empty()) ? 3 : 0;
    int sp = !e.empty() && !u.empty() ? 1 : 0;
    if (pl + static_cast<int>(l.size()) + le + sp >= TITLE)
        sp = 0;
    int nl = std::max(0, std::min(static_cast<int>(l.size()), TITLE - pl - le - sp));
    int nu = std::max(0, std::min(static_cast<int>(u.size()), TITLE - nl - pl - le - sp));
    bool paren = nl > 0 && le + nu > 0;
    std::string t = l.substr(0, nl);
    if (paren)
        t += " (";
    t += e;
    if (!e.empty() && nu > 0)
        t += " ";
    t += u.substr(0, nu);
    if (paren)
        t += ")";
    // Cut only what the separators pushed over (a long exponent text).
    return t.substr(0, TITLE);
}

const char *SetTimeFormat(const char *text)
{
    std::free(time_format);
    time_format = nullptr;
    const char *chosen = DEFAULT_TIME_FORMAT;
    if (text) {
        bool floating;
        int n = count_conversions(text, &floating);
        if (n == 1 && floating && std::strlen(text) < 200)
            chosen = text;
        else if (std::strcmp(text, "default") != 0)
            ErrorMsgf("The format string %s does not contain exactly one reference to an argument.  "
                      "Using default format.\n",
                      text);
    }
    time_format = strdup(chosen);
    if (!time_format)
        throw std::bad_alloc();
    return time_format;
}

const char *GetTimeFormat() { return time_format ? time_format : DEFAULT_TIME_FORMAT; }

std::string FormatTime(double time)
{
    // The stored format was checked by SetTimeFormat: one floating
    // conversion, so it takes exactly this double.
    return format_double(GetTimeFormat(), time);
}

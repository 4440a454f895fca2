// Numerics of the curve commands.
#include "engine/curves/curve_math.h"

#include <algorithm>
#include <cmath>

#include "engine/curves/curves.h"
#include "engine/curves/matrix.h"
#include "engine/data/huge_pages.h"
#include "engine/shell/util.h"

namespace {

int zero_divisions = 0;

// y of the segment from point a to point b at x; the mean of the two y
// values when the two points share x.
double interp(double xa, double ya, double xb, double yb, double x) {
    if (xb == xa) return (ya + yb) / 2;
    return ya + (yb - ya) * (x - xa) / (xb - xa);
}

// The curve at x between the point before the cursor and the cursor point.
double interp_at(const CurvePoints &c, int cursor, double x) {
    if (cursor <= 0) return c.y[0];
    size_t k = static_cast<size_t>(cursor);
    return interp(c.x[k - 1], c.y[k - 1], c.x[k], c.y[k], x);
}

// The curve at x on the segment that holds x, for ascending x from call to
// call: the search cursor k only moves forward.  The merge's own cursors
// skip points that lie close to a point of the other curve, so they may
// stand past the segment of a later output x.
double value_at(const CurvePoints &c, int &k, double x) {
    int n = c.size();
    while (k < n - 1 && c.x[static_cast<size_t>(k)] < x) ++k;
    return interp_at(c, k, x);
}

}  // namespace

double curve_ln(double v) { return v > 0 ? std::log(v) : -CURVE_HUGE; }
double curve_recip(double v) { return v == 0 ? CURVE_HUGE : 1 / v; }
double curve_sqr(double v) { return v * v; }
double curve_random(double) { return rand_range(0, 1); }
double curve_add(double a, double b) { return a + b; }
double curve_multiply(double a, double b) { return a * b; }
double curve_sum(double a, double b) { return a + b; }
double curve_difference(double a, double b) { return a - b; }
double curve_jn(double v, int n) { return jn(n, v); }
double curve_yn(double v, int n) { return yn(n, v); }

double curve_divide(double a, double b) {
    if (b != 0) return a / b;
    ++zero_divisions;
    return a < 0 ? -CURVE_HUGE : CURVE_HUGE;
}

int curve_take_zero_divisions() {
    int n = zero_divisions;
    zero_divisions = 0;
    return n;
}

double curve_power(double a, double b) {
    if (b == 0 && a > 0) return 0;
    if (a == 0) return 1;
    if (a == std::floor(a) && std::fabs(a) < 2147483647.0) {
        long long e = static_cast<long long>(std::fabs(a));
        double base = a < 0 ? 1 / b : b;
        double result = 1;
        while (e) {
            if (e & 1) result *= base;
            base *= base;
            e >>= 1;
        }
        return result;
    }
    return std::exp2(a * std::log2(b));
}

bool curve_merge(const CurvePoints &r, const CurvePoints &b, double (*f)(double, double), CurvePoints &out) {
    out.x.clear();
    out.y.clear();
    int nr = r.size(), nb = b.size();
    if (nr == 0 || nb == 0) return false;
    int i = 0, j = 0;
    double s;
    if (r.x[0] < b.x[0]) {
        if (b.x[0] > r.x.back()) return false;
        s = b.x[0];
        while (i < nr - 1 && !(r.x[static_cast<size_t>(i)] > s)) ++i;
    } else {
        if (r.x[0] > b.x.back()) return false;
        s = r.x[0];
        while (j < nb - 1 && !(b.x[static_cast<size_t>(j)] > s)) ++j;
    }
    out.x.reserve(static_cast<size_t>(nr + nb));
    out.y.reserve(static_cast<size_t>(nr + nb));
    double p = s;
    int ri = 0, bj = 0;  // search cursors of value_at
    while (i < nr && j < nb) {
        double g = r.x[static_cast<size_t>(i)], h = b.x[static_cast<size_t>(j)];
        double dg = g - p, dh = h - p;
        bool close = dg != 0 && dh != 0 && std::fabs(h - g) / std::max(dg, dh) < 0.2;
        double x, y;
        if (g == h) {
            x = g;
            y = f(r.y[static_cast<size_t>(i)], b.y[static_cast<size_t>(j)]);
            ++i;
            ++j;
        } else if (g > h) {
            x = h;
            y = f(value_at(r, ri, h), b.y[static_cast<size_t>(j)]);
            ++j;
            if (close) ++i;
        } else {
            x = g;
            y = f(r.y[static_cast<size_t>(i)], value_at(b, bj, g));
            ++i;
            if (close) ++j;
        }
        out.x.push_back(x);
        out.y.push_back(y);
        p = x;
    }
    return true;
}

CurvePoints curve_append(const std::vector<const CurvePoints *> &curves) {
    size_t k = curves.size();
    std::vector<int> cursor(k, 0);
    long remaining = 0;
    for (const CurvePoints *c : curves) remaining += c->size();
    CurvePoints out;
    out.x.reserve(static_cast<size_t>(remaining));
    out.y.reserve(static_cast<size_t>(remaining));
    auto left = [&](size_t c) { return cursor[c] < curves[c]->size(); };
    while (remaining > 0) {
        size_t pick = k;
        for (size_t c = 0; c < k; ++c)
            if (left(c) && (pick == k || curves[c]->x[static_cast<size_t>(cursor[c])] <
                                             curves[pick]->x[static_cast<size_t>(cursor[pick])]))
                pick = c;
        if (pick == k) break;
        double x = curves[pick]->x[static_cast<size_t>(cursor[pick])];
        double sum = 0;
        int taken = 0;
        for (size_t c = 0; c < k; ++c) {
            const CurvePoints &cv = *curves[c];
            if (!left(c) || x < cv.x.front() || x > cv.x.back()) continue;
            size_t at = static_cast<size_t>(cursor[c]);
            if (cv.x[at] == x) {
                sum += cv.y[at];
                if (c != pick) {
                    ++cursor[c];
                    --remaining;
                }
            } else if (at == 0) {
                sum += cv.y[0];
            } else {
                sum += interp(cv.x[at - 1], cv.y[at - 1], cv.x[at], cv.y[at], x);
            }
            ++taken;
        }
        out.x.push_back(x);
        out.y.push_back(sum / std::max(taken, 1));
        ++cursor[pick];
        --remaining;
    }
    return out;
}

CurvePoints curve_derivative(const CurvePoints &c) {
    CurvePoints d;
    int n = c.size();
    if (n < 2) return d;
    d.x.resize(static_cast<size_t>(n - 1));
    d.y.resize(static_cast<size_t>(n - 1));
    // The first interval of distinct x lends its slope to equal-x intervals
    // before it, which have no previous slope.
    double first_slope = 0;
    for (int i = 0; i + 1 < n; ++i) {
        size_t k = static_cast<size_t>(i);
        if (c.x[k + 1] != c.x[k]) {
            first_slope = (c.y[k + 1] - c.y[k]) / (c.x[k + 1] - c.x[k]);
            break;
        }
    }
    double previous = first_slope;
    for (int i = 0; i + 1 < n; ++i) {
        size_t k = static_cast<size_t>(i);
        d.x[k] = (c.x[k] + c.x[k + 1]) / 2;
        if (c.x[k + 1] != c.x[k]) previous = (c.y[k + 1] - c.y[k]) / (c.x[k + 1] - c.x[k]);
        d.y[k] = previous;
    }
    return d;
}

CurvePoints curve_integrate(const CurvePoints &c, double xmin, double xmax, double minx, double maxx) {
    CurvePoints out;
    int n = c.size();
    if (n == 0 || maxx <= xmin || minx >= xmax) return out;
    int i;
    double prev;
    if (minx <= c.x[0]) {
        out.x.push_back(c.x[0]);
        prev = c.y[0];
        i = 1;
    } else {
        i = 1;
        while (i < n - 1 && c.x[static_cast<size_t>(i)] < minx) ++i;
        out.x.push_back(minx);
        prev = interp_at(c, i, minx);
    }
    out.y.push_back(0);
    while (i < n && c.x[static_cast<size_t>(i)] < maxx) {
        size_t k = static_cast<size_t>(i);
        out.y.push_back(out.y.back() + (prev + c.y[k]) * (c.x[k] - out.x.back()) / 2);
        out.x.push_back(c.x[k]);
        prev = c.y[k];
        ++i;
    }
    if (i < n && maxx <= c.x[static_cast<size_t>(i)]) {
        double at = interp_at(c, i, maxx);
        out.y.push_back(out.y.back() + (prev + at) * (maxx - out.x.back()) / 2);
        out.x.push_back(maxx);
    }
    return out;
}

int nearest_power(int n, int base) {
    double e = std::round(std::log(static_cast<double>(n)) / std::log(static_cast<double>(base)));
    return static_cast<int>(std::lround(std::pow(base, e)));
}

void fill_linear(double *values, int n, double a, double b) {
    for (int i = 0; i < n; ++i) values[i] = a + i * (b - a) / (n - 1);
    if (n > 0) values[n - 1] = b;
}

void resample_linear(const double *x, const double *y, int npts, const double *positions, double *out, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
        double p = positions[i];
        if (npts < 2) {
            out[i] = npts == 1 ? y[0] : 0;
            continue;
        }
        while (k < npts - 1 && x[k] < p) ++k;
        int hi = std::max(k, 1);
        out[i] = interp(x[hi - 1], y[hi - 1], x[hi], y[hi], p);
    }
}

unsigned bit_reverse(unsigned j, int bits) {
    unsigned r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | (j & 1u);
        j >>= 1;
    }
    return r;
}

namespace {

// e^(direction i pi k / half) for k < half: the twiddles of a transform of
// 2 half points.  The second quarter turn is the first turned by a right
// angle.
std::vector<std::complex<double>> twiddles(int half, int direction) {
    int quarter = half / 2;
    std::vector<std::complex<double>> w = kvx_huge_vector<std::complex<double>>(static_cast<size_t>(std::max(half, 1)));
    for (int k = 0; k < (quarter ? quarter : half); ++k) {
        double a = M_PI * k / half;
        w[static_cast<size_t>(k)] = {std::cos(a), direction * std::sin(a)};
    }
    if (quarter)
        for (int k = quarter; k < half; ++k) {
            const std::complex<double> &v = w[static_cast<size_t>(k - quarter)];
            w[static_cast<size_t>(k)] = {-direction * v.imag(), direction * v.real()};
        }
    return w;
}

// The unscaled transform of n points (a power of two) in place.  w holds
// the twiddles of the largest stage every wstep-th entry; a stage of half
// size m steps through them n / (2m) at a time (angle direction pi k / m).
void fft_unscaled(int n, std::complex<double> *values, const std::complex<double> *w, int wstep) {
    // Bit-reversal order; r runs as j with its bits reversed, counted up
    // from the top bit.
    for (int j = 0, r = 0; j < n; ++j) {
        if (j < r) std::swap(values[j], values[r]);
        int bit = n >> 1;
        while (bit && (r & bit)) {
            r ^= bit;
            bit >>= 1;
        }
        r |= bit;
    }
    int half = n / 2;
    for (int m = 1; m < n; m *= 2) {
        int stride = half / m * wstep;
        for (int start = 0; start < n; start += 2 * m) {
            std::complex<double> *lo = values + start, *hi = values + start + m;
            for (int k = 0; k < m; ++k) {
                // Written out: the library's complex product checks for
                // infinities at every call.
                const std::complex<double> &wk = w[static_cast<size_t>(k * stride)];
                double tr = wk.real() * hi[k].real() - wk.imag() * hi[k].imag();
                double ti = wk.real() * hi[k].imag() + wk.imag() * hi[k].real();
                double lr = lo[k].real(), li = lo[k].imag();
                hi[k] = {lr - tr, li - ti};
                lo[k] = {lr + tr, li + ti};
            }
        }
    }
}

}  // namespace

void fft_complex(int n, std::complex<double> *values, int direction) {
    std::vector<std::complex<double>> w = twiddles(n / 2, direction);
    fft_unscaled(n, values, w.data(), 1);
    double scale = direction > 0 ? static_cast<double>(n / 2) : 2.0;
    for (int i = 0; i < n; ++i) values[i] /= scale;
}

void fft_real(const double *real, int n, std::complex<double> *out) {
    if (n < 4) {
        for (int i = 0; i < n; ++i) out[i] = {real[i], 0.0};
        fft_complex(n, out, 1);
        return;
    }
    // The n real values as n / 2 complex ones (even index real, odd index
    // imaginary), transformed, then split into the transforms of the even
    // and the odd values and joined: X[k] = E[k] + e^(2 pi i k / n) O[k],
    // and X[n - k] is the conjugate of X[k].
    int m = n / 2;
    std::vector<std::complex<double>> z = kvx_huge_vector<std::complex<double>>(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) z[static_cast<size_t>(k)] = {real[2 * k], real[2 * k + 1]};
    std::vector<std::complex<double>> w = twiddles(m, 1);  // e^(2 pi i k / n), k < m
    fft_unscaled(m, z.data(), w.data(), 2);
    double scale = 1.0 / m;  // the forward scale 1 / (n / 2)
    for (int k = 0; k <= m; ++k) {
        const std::complex<double> &a = z[static_cast<size_t>(k % m)], &b = z[static_cast<size_t>((m - k) % m)];
        double er = (a.real() + b.real()) / 2, ei = (a.imag() - b.imag()) / 2;
        double orr = (a.imag() + b.imag()) / 2, oi = -(a.real() - b.real()) / 2;
        double wr = k < m ? w[static_cast<size_t>(k)].real() : -1, wi = k < m ? w[static_cast<size_t>(k)].imag() : 0;
        double xr = er + wr * orr - wi * oi, xi = ei + wr * oi + wi * orr;
        out[k] = {xr * scale, xi * scale};
        if (k > 0 && k < m) out[n - k] = {xr * scale, -xi * scale};
    }
}

void curve_fft(const CurvePoints &c, double xmin, double xmax, CurvePoints &re, CurvePoints &im) {
    int n = nearest_power(c.size(), 2), h = n / 2, m = n + 1;
    const size_t sm = static_cast<size_t>(m);
    auto pos = kvx_huge_buffer<double>(sm), samples = kvx_huge_buffer<double>(sm);
    std::vector<std::complex<double>> z = kvx_huge_vector<std::complex<double>>(sm);
    fill_linear(pos.get(), n, xmin, xmax);
    resample_linear(c.x.data(), c.y.data(), c.size(), pos.get(), samples.get(), n);
    fft_real(samples.get(), n, z.data());
    re.x = kvx_huge_vector<double>(sm);
    re.y = kvx_huge_vector<double>(sm);
    im.x = kvx_huge_vector<double>(sm);
    im.y = kvx_huge_vector<double>(sm);
    double range = xmax - xmin;
    for (int i = 0; i <= h; ++i) {
        size_t up = static_cast<size_t>(h + i), down = static_cast<size_t>(h - i);
        re.x[up] = im.x[up] = i / range;
        re.x[down] = im.x[down] = -i / range;
        const std::complex<double> &pu = z[static_cast<size_t>(i)];
        const std::complex<double> &pd = z[static_cast<size_t>((n - i) % n)];
        re.y[up] = pu.real();
        im.y[up] = pu.imag();
        if (i > 0) {
            re.y[down] = pd.real();
            im.y[down] = pd.imag();
        }
    }
}

void curve_ifft(const CurvePoints &real, const CurvePoints &imag, double xmin, double xmax, CurvePoints &re,
                CurvePoints &im) {
    int n = nearest_power(std::max(real.size(), imag.size()), 2), h = n / 2, m = n + 1;
    std::vector<double> pos(static_cast<size_t>(m)), rs(static_cast<size_t>(m)), is(static_cast<size_t>(m));
    fill_linear(pos.data(), m, xmin, xmax);
    resample_linear(real.x.data(), real.y.data(), real.size(), pos.data(), rs.data(), m);
    resample_linear(imag.x.data(), imag.y.data(), imag.size(), pos.data(), is.data(), m);
    std::vector<std::complex<double>> z(static_cast<size_t>(m));
    for (int i = 0; i <= h; ++i) {
        z[static_cast<size_t>(i)] = {rs[static_cast<size_t>(h + i)], is[static_cast<size_t>(h + i)]};
        z[static_cast<size_t>(n - i)] = {rs[static_cast<size_t>(h - i)], is[static_cast<size_t>(h - i)]};
    }
    fft_complex(n, z.data(), -1);
    re.x.resize(static_cast<size_t>(n));
    re.y.resize(static_cast<size_t>(n));
    im = re;
    double range = xmax - xmin;
    for (int i = 0; i < n; ++i) {
        size_t k = static_cast<size_t>(i);
        re.x[k] = im.x[k] = i / range;
        re.y[k] = z[k].real();
        im.y[k] = z[k].imag();
    }
}

MeanDeviation curve_mean_deviation(const double *v, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += v[i];
    const double mean = sum / n;
    // The sum of the deviations, zero but for rounding, corrects the mean.
    double squares = 0, deviations = 0;
    for (int i = 0; i < n; ++i) {
        const double d = v[i] - mean;
        squares += d * d;
        deviations += d;
    }
    const double variance = (squares - deviations * deviations / n) / (n - 1);
    return {mean, std::sqrt(std::fmax(0, variance))};
}

bool curve_polyfit(const double *x, const double *y, int n, int order, std::vector<double> *coef) {
    // The normal matrix and right-hand side summed row by row of the
    // design matrix (x^j by repeated multiplication), in the order of the
    // matrix products: the same sums without the npts x (order + 1) design
    // matrix and its transpose.
    const int m = order + 1;
    Matrix *normal = matrix_create(m, m), *rhs = matrix_create(m, 1);
    std::vector<double> powers(static_cast<size_t>(m));
    for (int i = 0; i < n; ++i) {
        double p = 1;
        for (int j = 0; j < m; ++j) {
            powers[static_cast<size_t>(j)] = p;
            p *= x[i];
        }
        for (int j = 0; j < m; ++j) {
            const double pj = powers[static_cast<size_t>(j)];
            double *row = normal->array + static_cast<size_t>(j) * m;
            for (int k = 0; k < m; ++k) row[k] += pj * powers[static_cast<size_t>(k)];
            rhs->array[j] += pj * y[i];
        }
    }
    Matrix *c = matrix_solve(normal, rhs);
    matrix_free(normal);
    matrix_free(rhs);
    if (!c) return false;
    coef->assign(c->array, c->array + m);
    matrix_free(c);
    return true;
}

std::vector<double> curve_polyval(const double *x, int n, const std::vector<double> &coef) {
    std::vector<double> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double p = 1, s = 0;
        for (double c : coef) {
            s += p * c;
            p *= x[i];
        }
        f[static_cast<size_t>(i)] = s;
    }
    return f;
}

void curve_smooth(CurvePoints &c, int n) {
    if (n % 2 == 0) ++n;
    int npts = c.size();
    if (n < 1 || npts < n) {
        c.x.clear();
        c.y.clear();
        return;
    }
    // Window sums from running sums of the trapezoid terms t[k] (for the
    // interval k-1..k) and of y.  A window whose running-sum area is lost
    // in rounding is summed directly, so that a zero area is seen exactly.
    // The sums are made in one pass with the output: a window needs them
    // only at its two ends, so the last `ring` of them are kept.  Output i
    // overwrites point i, which no later window reads; the running sums
    // read the points ahead, and the point before, kept aside.
    size_t ring = 1;
    while (ring < static_cast<size_t>(n) + 1) ring <<= 1;
    const size_t mask = ring - 1;
    std::vector<double> area(ring), size(ring), ysum(ring);
    area[0] = size[0] = 0;
    ysum[0] = 0;
    ysum[1] = c.y[0];
    double px = c.x[0], py = c.y[0];
    // Running sums up to point k (and of y up to k + 1 terms).
    auto advance = [&](size_t k) {
        double x = c.x[k], y = c.y[k];
        double t = (x - px) * (y + py);
        area[k & mask] = area[(k - 1) & mask] + t;
        size[k & mask] = size[(k - 1) & mask] + std::fabs(t);
        ysum[(k + 1) & mask] = ysum[k & mask] + y;
        px = x;
        py = y;
    };
    for (size_t k = 1; k + 1 < static_cast<size_t>(n); ++k) advance(k);
    int out = npts - n + 1;
    for (int i = 0; i < out; ++i) {
        size_t a = static_cast<size_t>(i), b = static_cast<size_t>(i + n - 1);
        if (b > 0) advance(b);
        double s = area[b & mask] - area[a & mask];
        if (std::fabs(s) <= 1e-12 * (size[b & mask] - size[a & mask])) {
            s = 0;
            for (size_t j = a + 1; j <= b; ++j) s += (c.x[j] - c.x[j - 1]) * (c.y[j] + c.y[j - 1]);
        }
        double x0 = c.x[a], x1 = c.x[b];
        double v;
        if (s != 0)
            v = x1 == x0 ? c.y[a] : s / (2 * (x1 - x0));
        else
            v = (ysum[(b + 1) & mask] - ysum[a & mask]) / n;
        c.x[a] = (x0 + x1) / 2;
        c.y[a] = v;
    }
    c.x.resize(static_cast<size_t>(out));
    c.y.resize(static_cast<size_t>(out));
}

// Numerics of the curve commands.
#include "engine/curves/curve_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "engine/curves/curves.h"
#include "engine/data/matrix.h"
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

namespace {

using Cx = std::complex<double>;

// e^(2 pi i e / n) for 0 <= e < n (n a power of two), as the product of a
// coarse and a fine root from two tables of about sqrt(n) entries each.
class UnitRoots {
public:
    void make(size_t n) {
        if (n == n_) return;
        n_ = n;
        int bits = 0;
        while ((size_t{1} << bits) < n) ++bits;
        fine_bits_ = (bits + 1) / 2;
        const size_t nf = size_t{1} << fine_bits_, nc = std::max<size_t>(n >> fine_bits_, 1);
        fine_.resize(nf);
        coarse_.resize(nc);
        for (size_t j = 0; j < nf; ++j) fine_[j] = root(j, n);
        for (size_t j = 0; j < nc; ++j) coarse_[j] = root(j << fine_bits_, n);
    }
    Cx operator()(size_t e) const {
        const Cx &a = coarse_[e >> fine_bits_], &b = fine_[e & ((size_t{1} << fine_bits_) - 1)];
        return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
    }
    static Cx root(size_t e, size_t n) {
        const double a = 2 * M_PI * static_cast<double>(e) / static_cast<double>(n);
        return {std::cos(a), std::sin(a)};
    }

private:
    size_t n_ = 0;
    int fine_bits_ = 0;
    std::vector<Cx> fine_, coarse_;
};

// Blocks of up to this many points are transformed in the processor's
// second-level cache, level after level.
constexpr size_t FFT_BLOCK = size_t{1} << 15;

// The work of the real transforms, kept from one transform to the next:
// memory fresh from the kernel costs a page fault and a zeroing per page,
// more than the transform itself.  The packed samples of a transform of
// more than 2 * FFT_KEPT_POINTS samples are given back to the system once
// it is done (give_back), so that one large transform does not hold its
// memory for the rest of the session.
constexpr size_t FFT_KEPT_POINTS = size_t{1} << 20;  // 16 MiB of work

struct FftWork {
    std::unique_ptr<Cx[], KvxFreeDeleter> z;  // the packed samples, then their transform
    size_t zsize = 0;

    void give_back() {
        if (zsize <= FFT_KEPT_POINTS) return;
        std::free(z.release());
        zsize = 0;
    }
    size_t m = 0;                  // complex points the tables are made for
    UnitRoots roots_m, roots_n;    // e^(2 pi i e / m) and e^(2 pi i e / 2m)
    // Per level of length L <= FFT_BLOCK: for k < L / 4, w^k, w^2k, w^3k
    // with w = e^(2 pi i / L); level L starts at offset[log2 L].
    std::vector<Cx> level;
    size_t offset[64] = {};

    void prepare(size_t points) {
        if (zsize < points) {
            z.reset(static_cast<Cx *>(kvx_huge_alloc(sizeof(Cx) * points)));
            if (!z) throw std::bad_alloc();
            zsize = points;
        }
        if (m == points) return;
        m = points;
        roots_m.make(m);
        roots_n.make(2 * m);
        level.clear();
        for (size_t len = m; len >= 4; len /= 4) {
            if (len > FFT_BLOCK) continue;
            int b = 0;
            while ((size_t{1} << b) < len) ++b;
            offset[b] = level.size();
            for (size_t k = 0; k < len / 4; ++k)
                for (size_t p = 1; p <= 3; ++p) level.push_back(UnitRoots::root(p * k, len));
        }
    }
};

FftWork fft_work;

inline Cx mul(const Cx &a, const Cx &b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// One radix-4 step of the decimation in frequency on the L = 4q points at
// a: two radix-2 steps at once (w = e^(2 pi i / L)), whose four quarters
// are then transformed on their own.  twiddle(k, p) gives w^(p k).
template <class Twiddle>
inline void radix4(Cx *a, size_t q, Twiddle twiddle) {
    Cx *a1 = a + q, *a2 = a + 2 * q, *a3 = a + 3 * q;
    for (size_t k = 0; k < q; ++k) {
        const Cx t0 = a[k] + a2[k], t1 = a[k] - a2[k], t2 = a1[k] + a3[k], d = a1[k] - a3[k];
        const Cx t3 = {-d.imag(), d.real()};  // i (a1 - a3)
        a[k] = t0 + t2;
        a1[k] = mul(t0 - t2, twiddle(k, 2));
        a2[k] = mul(t1 + t3, twiddle(k, 1));
        a3[k] = mul(t1 - t3, twiddle(k, 3));
    }
}

// The levels of a block of len points (len <= FFT_BLOCK), each over the
// whole block before the next.
void fft_block(FftWork &w, Cx *a, size_t len) {
    size_t l = len;
    for (; l >= 4; l /= 4) {
        int b = 0;
        while ((size_t{1} << b) < l) ++b;
        const Cx *t = w.level.data() + w.offset[b];
        const size_t q = l / 4;
        for (Cx *s = a; s < a + len; s += l) {
            if (q == 1) {
                const Cx t0 = s[0] + s[2], t1 = s[0] - s[2], t2 = s[1] + s[3], d = s[1] - s[3];
                const Cx t3 = {-d.imag(), d.real()};
                s[0] = t0 + t2, s[1] = t0 - t2, s[2] = t1 + t3, s[3] = t1 - t3;
            } else {
                radix4(s, q, [t](size_t k, size_t p) { return t[3 * k + p - 1]; });
            }
        }
    }
    if (l == 2)
        for (Cx *s = a; s < a + len; s += 2) {
            const Cx u = s[0], v = s[1];
            s[0] = u + v, s[1] = u - v;
        }
}

// The unscaled transform sum_j a_j e^(2 pi i jk / m) of the m = w.m
// points at a (len of them from a sub-block on), left in bit-reversed
// order.  Levels longer than a block are taken one at a time, depth
// first, so that the quarters soon fit the caches.
void fft_dif(FftWork &w, Cx *a, size_t len) {
    if (len <= FFT_BLOCK) {
        fft_block(w, a, len);
        return;
    }
    const size_t q = len / 4, step = w.m / len;
    const UnitRoots &r = w.roots_m;
    radix4(a, q, [&r, step](size_t k, size_t p) { return r(p * k * step); });
    for (int j = 0; j < 4; ++j) fft_dif(w, a + j * q, q);
}

unsigned reverse_bits(size_t k, int bits) {
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(bit_reverse(i, 8));
        return t;
    }();
    const unsigned v = static_cast<unsigned>(k);
    const unsigned r = (unsigned{table[v & 255]} << 24) | (unsigned{table[(v >> 8) & 255]} << 16) |
                       (unsigned{table[(v >> 16) & 255]} << 8) | table[v >> 24];
    return bits == 0 ? 0 : r >> (32 - bits);
}

// Puts the 2^bits points at a from bit-reversed into natural order, in
// tiles: with an index split into t high, some middle and t low bits,
// the tile of one middle value (2^t runs of 2^t neighbours) goes whole to
// the tile of the reversed middle value, transposed, and that one comes
// back; so every point is read and written once, near the others.
void unreverse(Cx *a, int bits) {
    if (bits < 2) return;
    const int t = std::min(bits / 2, 5), mid = bits - 2 * t;
    const size_t side = size_t{1} << t, run = size_t{1} << (bits - t);
    Cx A[1024], B[1024];
    unsigned rt[32];
    for (size_t i = 0; i < side; ++i) rt[i] = reverse_bits(i, t);
    auto load = [&](Cx *tile, size_t base) {
        for (size_t h = 0; h < side; ++h) std::copy(a + h * run + base, a + h * run + base + side, tile + h * side);
    };
    // Position (h, l) of a tile takes the point at (rt[l], rt[h]) of the
    // tile that was loaded.
    auto store = [&](const Cx *tile, size_t base) {
        for (size_t h = 0; h < side; ++h) {
            Cx *to = a + h * run + base;
            for (size_t l = 0; l < side; ++l) to[l] = tile[rt[l] * side + rt[h]];
        }
    };
    for (size_t mu = 0; mu < (size_t{1} << mid); ++mu) {
        const size_t other = reverse_bits(mu, mid);
        if (other < mu) continue;
        load(A, mu << t);
        if (other != mu) {
            load(B, other << t);
            store(B, mu << t);
        }
        store(A, other << t);
    }
}

// Every output vector sized to n + 1 values; vectors kept from an earlier
// transform of the same length are written over as they stand.
void size_output(std::vector<double> &v, size_t n) {
    if (v.size() != n) {
        v.clear();
        kvx_reserve_huge(v, n);
        v.resize(n);
    }
}

}  // namespace

void curve_fft(const CurvePoints &c, double xmin, double xmax, CurvePoints &re, CurvePoints &im) {
    // The n real samples go in as n / 2 complex points (even sample the
    // real part, odd the imaginary); their transform Z gives the samples'
    // X[k] = E[k] + e^(2 pi i k / n) O[k], with E and O the transforms of
    // the even and the odd samples, E[k] = (Z[k] + conj Z[m-k]) / 2 and
    // O[k] = -i (Z[k] - conj Z[m-k]) / 2.
    const int n = nearest_power(c.size(), 2), h = n / 2;
    const size_t m = static_cast<size_t>(std::max(n / 2, 1));
    FftWork &w = fft_work;
    w.prepare(m);
    Cx *z = w.z.get();
    {
        // The samples at n even positions from xmin to xmax, as fill_linear
        // and resample_linear make them.
        const double *x = c.x.data(), *y = c.y.data();
        const int npts = c.size();
        int k = 0;
        auto sample = [&](int i) {
            const double p = i == n - 1 ? xmax : xmin + i * (xmax - xmin) / (n - 1);
            if (npts < 2) return npts == 1 ? y[0] : 0.0;
            while (k < npts - 1 && x[k] < p) ++k;
            const int hi = std::max(k, 1);
            return interp(x[hi - 1], y[hi - 1], x[hi], y[hi], p);
        };
        if (n == 1) {
            z[0] = {sample(0), 0.0};
        } else {
            for (size_t j = 0; j < m; ++j) {
                const double even = sample(static_cast<int>(2 * j));
                z[j] = {even, sample(static_cast<int>(2 * j + 1))};
            }
        }
    }
    fft_dif(w, z, m);
    int bits = 0;
    while ((size_t{1} << bits) < m) ++bits;
    unreverse(z, bits);
    const size_t out = static_cast<size_t>(n) + 1;
    size_output(re.x, out), size_output(re.y, out), size_output(im.x, out), size_output(im.y, out);
    const double range = xmax - xmin, scale = 1.0 / static_cast<double>(m);
    for (int i = 0; i <= h; ++i) {
        const size_t up = static_cast<size_t>(h + i), down = static_cast<size_t>(h - i);
        re.x[up] = im.x[up] = i / range;
        re.x[down] = im.x[down] = -i / range;
    }
    if (n == 1) {  // a single sample has no spectrum to speak of
        re.y[0] = z[0].real(), im.y[0] = 0;
        re.x[1] = im.x[1] = re.y[1] = im.y[1] = 0;
        return;
    }
    struct GiveBack {
        FftWork &w;
        ~GiveBack() { w.give_back(); }
    } give_back{w};
    // X[k] and X[m - k] from the same pair of Z; X[n - k] is conj X[k].
    auto put = [&](size_t k, double xr, double xi) {
        re.y[static_cast<size_t>(h) + k] = xr * scale;
        im.y[static_cast<size_t>(h) + k] = xi * scale;
        if (k > 0) {
            re.y[static_cast<size_t>(h) - k] = xr * scale;
            // The highest frequency appears at both ends unconjugated.
            im.y[static_cast<size_t>(h) - k] = k == m ? xi * scale : -xi * scale;
        }
    };
    for (size_t k = 0; k <= m / 2; ++k) {
        const Cx &a = z[k], &b = z[(m - k) & (m - 1)];
        const double er = (a.real() + b.real()) / 2, ei = (a.imag() - b.imag()) / 2;
        const double orr = (a.imag() + b.imag()) / 2, oi = -(a.real() - b.real()) / 2;
        const Cx wk = w.roots_n(k);
        put(k, er + wk.real() * orr - wk.imag() * oi, ei + wk.real() * oi + wk.imag() * orr);
        // e^(2 pi i (m - k) / n) is (-wr, wi); E and O of m - k are the
        // conjugates of those of k.
        if (m - k != k || k == 0) {
            const double wr = -wk.real(), wi = wk.imag();
            put(m - k, er + wr * orr - wi * (-oi), -ei + wr * (-oi) + wi * orr);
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

bool curve_polyfit(const double *x, const double *y, int n, int order, PolyFit *fit) {
    const int m = order + 1;
    std::vector<double> sorted(x, x + n);
    std::sort(sorted.begin(), sorted.end());
    const long distinct = std::unique(sorted.begin(), sorted.end()) - sorted.begin();
    if (distinct < m) {
        matrix_singular_message();
        return false;
    }
    const double lo = sorted.front(), hi = sorted[static_cast<size_t>(distinct - 1)];
    std::vector<double>().swap(sorted);
    // Halves first where the range itself would overflow.
    double half = (hi - lo) / 2;
    if (!std::isfinite(half)) half = hi / 2 - lo / 2;
    fit->centre = std::isfinite(lo + half) ? lo + half : hi / 2 + lo / 2;
    fit->scale = half > 0 ? half : 1;

    LsqRows rows;
    lsq_start(&rows, m);
    std::vector<double> row(static_cast<size_t>(m));
    auto row_at = [&](double xi) {
        const double t = (xi - fit->centre) / fit->scale;
        row[0] = 1;
        if (m > 1) row[1] = t;
        for (size_t k = 2; k < row.size(); ++k) row[k] = 2 * t * row[k - 1] - row[k - 2];
    };
    for (int i = 0; i < n; ++i) {
        row_at(x[i]);
        lsq_add_row(&rows, row.data(), y[i]);
    }
    Matrix *c = lsq_solve(&rows);
    if (!c) return false;
    std::vector<double> atr(static_cast<size_t>(m), 0.0);
    for (int i = 0; i < n; ++i) {
        row_at(x[i]);
        double r = y[i];
        for (int k = 0; k < m; ++k) r -= row[static_cast<size_t>(k)] * c->array[k];
        for (int k = 0; k < m; ++k) atr[static_cast<size_t>(k)] += row[static_cast<size_t>(k)] * r;
    }
    lsq_refine(&rows, c, atr.data());
    fit->cheb.assign(c->array, c->array + m);
    matrix_free(c);

    // Powers of t from the Chebyshev series (T_k+1 = 2 t T_k - T_k-1),
    // then powers of x by Horner's rule in (x - centre) / scale, in long
    // double since far from 0 the terms cancel.
    typedef long double Wide;
    const size_t count = static_cast<size_t>(m);
    std::vector<Wide> in_t(count, 0), before(count, 0), now(count, 0), next(count, 0);
    before[0] = 1;
    in_t[0] = fit->cheb[0];
    if (m > 1) {
        now[1] = 1;
        in_t[1] = fit->cheb[1];
    }
    for (size_t k = 2; k < count; ++k) {
        for (size_t j = 0; j <= k; ++j) next[j] = (j > 0 ? 2 * now[j - 1] : 0) - before[j];
        for (size_t j = 0; j <= k; ++j) in_t[j] += fit->cheb[k] * next[j];
        before.swap(now);
        now.swap(next);
    }
    std::vector<Wide> in_x(count, 0);
    const Wide centre = fit->centre, scale = fit->scale;
    for (size_t j = count; j-- > 0;) {
        for (size_t i = count - 1; i > 0; --i) in_x[i] = (in_x[i - 1] - centre * in_x[i]) / scale;
        in_x[0] = -centre * in_x[0] / scale + in_t[j];
    }
    fit->raw.assign(count, 0);
    for (size_t j = 0; j < count; ++j) fit->raw[j] = static_cast<double>(in_x[j]);
    return true;
}

// Clenshaw's recurrence for the Chebyshev series at t.
std::vector<double> curve_polyval(const double *x, int n, const PolyFit &fit) {
    std::vector<double> f(static_cast<size_t>(n));
    const size_t m = fit.cheb.size();
    for (int i = 0; i < n; ++i) {
        const double t = (x[i] - fit.centre) / fit.scale;
        double b1 = 0, b2 = 0;
        for (size_t k = m; k-- > 1;) {
            const double b = fit.cheb[k] + 2 * t * b1 - b2;
            b2 = b1;
            b1 = b;
        }
        f[static_cast<size_t>(i)] = m ? fit.cheb[0] + t * b1 - b2 : 0;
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

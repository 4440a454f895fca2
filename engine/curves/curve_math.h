// The numerics of the curve commands, on plain arrays: the kernels of the
// function families, the merge of the binary operators, append, and the
// transforms (derivative, running integral, Fourier transform, smoothing).
// The command handlers gather curves and make the results; everything here
// is independent of the curve table, so the benchmarks call it directly.
#ifndef KVX_ENGINE_CURVE_MATH_H
#define KVX_ENGINE_CURVE_MATH_H

#include <complex>
#include <vector>

// A curve's points while it is computed.
struct CurvePoints {
    std::vector<double> x, y;
    int size() const { return static_cast<int>(x.size()); }
};

// Kernels (u.f1, u.f2, u.f3 of the command entries).
double curve_ln(double v);        // ln v, -1e30 for v <= 0
double curve_recip(double v);     // 1 / v, 1e30 for v = 0
double curve_sqr(double v);
double curve_random(double v);    // uniform in [0, 1); v ignored
double curve_add(double a, double b);
double curve_multiply(double a, double b);
double curve_divide(double a, double b);      // a / b; +-1e30 (sign of a) for b = 0
double curve_power(double a, double b);       // b to the power a
double curve_sum(double a, double b);
double curve_difference(double a, double b);
double curve_jn(double v, int n);
double curve_yn(double v, int n);

// Divisions by zero curve_divide met since the count was last taken.
int curve_take_zero_divisions();

// Merges r and b (both ascending in x) point by point with f over the
// x range they share.  False when they do not overlap.
bool curve_merge(const CurvePoints &r, const CurvePoints &b, double (*f)(double, double), CurvePoints &out);

// One curve from all points of the curves; the mean where they overlap.
CurvePoints curve_append(const std::vector<const CurvePoints *> &curves);

// Midpoint slopes: n - 1 points.  Intervals of equal x repeat the previous
// slope; leading ones take the first later slope.
CurvePoints curve_derivative(const CurvePoints &c);

// Running trapezoidal integral from minx to maxx; empty when the range
// misses the curve.
CurvePoints curve_integrate(const CurvePoints &c, double xmin, double xmax, double minx, double maxx);

int nearest_power(int n, int base);
void fill_linear(double *values, int n, double a, double b);
void resample_linear(const double *x, const double *y, int npts, const double *positions, double *out, int n);
unsigned bit_reverse(unsigned j, int bits);
// In place; n a power of two; direction +1 scales by 1 / (n / 2), -1 by 1/2.
void fft_complex(int n, std::complex<double> *values, int direction);
void fft_real(const double *real, int n, std::complex<double> *out);

// fft of a curve over [xmin, xmax]: real and imaginary curves of N + 1 points.
void curve_fft(const CurvePoints &c, double xmin, double xmax, CurvePoints &re, CurvePoints &im);
// ifft of two curves; real's range [xmin, xmax].
void curve_ifft(const CurvePoints &real, const CurvePoints &imag, double xmin, double xmax, CurvePoints &re,
                CurvePoints &im);

// The mean and the sample standard deviation (n - 1 in the divisor) of n
// values, n >= 2, in two passes: the deviation is summed about the mean,
// so that a large common offset does not cancel it.
struct MeanDeviation {
    double mean, deviation;
};
MeanDeviation curve_mean_deviation(const double *v, int n);

// A least-squares polynomial of x, held in the variable t = (x - centre)
// / scale that maps the points' x range onto [-1, 1], as coefficients of
// the Chebyshev polynomials T_k(t): its columns stay far from dependent
// wherever x lies and however far it spreads, and its values are computed
// there.  The same polynomial in powers of x is for printing: far from 0
// those coefficients are large and cancel, and hold only a few digits.
struct PolyFit {
    double centre = 0, scale = 1;
    std::vector<double> cheb;  // cheb[k] multiplies T_k(t)
    std::vector<double> raw;   // raw[j] multiplies x^j
};

// The least-squares polynomial of the given order through n finite points,
// solved by orthogonal rotations; false (after the matrix layer's
// message) when fewer than order + 1 of the x differ, or when the system
// cannot be told from a singular one in double precision.
bool curve_polyfit(const double *x, const double *y, int n, int order, PolyFit *fit);
// The polynomial at each of the n positions, computed in t.
std::vector<double> curve_polyval(const double *x, int n, const PolyFit &fit);

// Smoothing with a window of n points (even n grows by one), in place.
void curve_smooth(CurvePoints &c, int n);

#endif

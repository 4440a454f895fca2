// The curve numerics on the small cases worked by hand; the broad checks
// against numpy are in curves_vs_numpy.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "engine/curves/curve_math.h"
#include "engine/program/startup.h"

namespace {

// Calls the curve numerics directly and checks them against values worked by hand or against
// slower, plainer sums. The transforms are checked as a chain: fft_complex by going forth and
// back, fft_real against fft_complex, and curve_fft against fft_real on the same resampled points,
// so a fault early in the chain also upsets the later tests. Two things outlast a call and affect
// the order of checks: the count of zero divisions and the work a transform keeps for the next
// one.
CurvePoints points(std::vector<double> x, std::vector<double> y) {
    CurvePoints p;
    p.x = std::move(x);
    p.y = std::move(y);
    return p;
}

TEST(CurveMath, TransformLengths) {
    const int n[] = {2, 3, 5, 6, 11, 12, 22, 23, 100, 1000};
    const int want[] = {2, 4, 4, 8, 8, 16, 16, 32, 128, 1024};
    // Nearest is meant on a logarithmic scale: 23 is closer to 16 than to 32 by difference, but
    // log2(23) is about 4.52, which rounds to 5 and gives 32.
    for (size_t i = 0; i < sizeof n / sizeof n[0]; ++i) EXPECT_EQ(nearest_power(n[i], 2), want[i]) << n[i];
    double one[1];
    fill_linear(one, 1, 3, 7);
    // A single position has no step to divide the range by; it takes the upper end, 7, and not the
    // lower.
    EXPECT_EQ(one[0], 7);
    // In three bits 1 is 001, which reversed is 100, or 4; 6 is 110, which becomes 011, or 3.
    EXPECT_EQ(bit_reverse(1, 3), 4u);
    EXPECT_EQ(bit_reverse(6, 3), 3u);
}

TEST(CurveMath, CloseSamplesMergeIntoOnePoint) {
    CurvePoints out;
    // The curves overlap from 1.05 to 2.05, so the sample at 1 falls outside. Of the close pair 2
    // and 2.05 one point remains, at 2.
    ASSERT_TRUE(curve_merge(points({1, 2, 3}, {1, 2, 3}), points({1.05, 2.05}, {10, 20}), curve_sum, out));
    EXPECT_EQ(out.x, (std::vector<double>{1.05, 2}));
    EXPECT_FALSE(curve_merge(points({0, 1}, {0, 0}), points({2, 3}, {0, 0}), curve_sum, out));
}

TEST(CurveMath, AppendAveragesWhereCurvesOverlap) {
    CurvePoints a = points({0, 1, 2}, {0, 1, 2}), b = points({2, 3}, {4, 5});
    CurvePoints r = curve_append({&a, &b});
    EXPECT_EQ(r.x, (std::vector<double>{0, 1, 2, 3}));
    // Both curves have a sample at x = 2, with values 2 and 4, hence 3; the other points come from
    // one curve alone.
    EXPECT_EQ(r.y, (std::vector<double>{0, 1, 3, 5}));
}

TEST(CurveMath, DerivativeIntegralAndSmoothing) {
    // Slopes belong to the middle of each interval, so n points give n - 1: (4 - 1) / 1 = 3 stands
    // at 1.5. A single point gives an empty curve.
    CurvePoints d = curve_derivative(points({0, 1, 2}, {0, 1, 4}));
    EXPECT_EQ(d.x, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(d.y, (std::vector<double>{1, 3}));
    EXPECT_EQ(curve_derivative(points({0}, {1})).size(), 0);
    // The limits 0.5 and 1.5 fall between samples and become points themselves. The integral
    // starts at 0 there, and the constant 2 adds 2 * 0.5 = 1 per half step.
    CurvePoints i = curve_integrate(points({0, 1, 2}, {2, 2, 2}), 0, 2, 0.5, 1.5);
    EXPECT_EQ(i.x, (std::vector<double>{0.5, 1, 1.5}));
    EXPECT_EQ(i.y, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(curve_integrate(points({0, 10}, {1, 1}), 0, 10, 20, 30).size(), 0);
    CurvePoints zero = points({0, 1, 2}, {1, -1, 1});
    curve_smooth(zero, 3);
    // Both trapezoids cancel, since 1 + -1 = 0, so the plain mean (1 - 1 + 1) / 3 is expected.
    EXPECT_DOUBLE_EQ(zero.y[0], 1.0 / 3);
    CurvePoints ramp = points({0, 1, 2}, {1, 2, 3});
    curve_smooth(ramp, 2);  // an even window grows by one
    EXPECT_EQ(ramp.x, (std::vector<double>{1}));
    EXPECT_EQ(ramp.y, (std::vector<double>{2}));
}

// Each window's value against its trapezoids summed directly: the area over
// twice the width, or the plain mean where the area is zero (the first
// points alternate about zero so that windows of odd length have none).
TEST(CurveMath, SmoothingMatchesWindowByWindowSums) {
    CurvePoints c;
    for (int i = 0; i < 400; ++i) {
        c.x.push_back(i + 0.3 * std::sin(i));
        c.y.push_back(i < 40 ? (i % 2 ? -1.0 : 1.0) : std::sin(0.05 * i) + 0.1 * std::cos(0.37 * i));
    }
    for (int cx = 0; cx < 40; ++cx) c.x[static_cast<size_t>(cx)] = cx;
    for (int n : {1, 2, 3, 5, 101, 400}) {
        // For n = 400 the window grows to 401, more than the 400 points, so the expected size is 0
        // and the inner loop does not run.
        const int w = n % 2 ? n : n + 1;
        CurvePoints s = c;
        curve_smooth(s, n);
        ASSERT_EQ(s.size(), 400 - w + 1) << n;
        for (int i = 0; i + w <= 400; ++i) {
            const size_t a = static_cast<size_t>(i), b = a + static_cast<size_t>(w) - 1;
            double area = 0, mean = 0;
            for (size_t j = a + 1; j <= b; ++j) area += (c.x[j] - c.x[j - 1]) * (c.y[j] + c.y[j - 1]);
            for (size_t j = a; j <= b; ++j) mean += c.y[j] / w;
            // The sum above leaves out the half of each trapezoid, hence the 2 here. A window of
            // one point has no area and no width; taking the mean avoids dividing by zero and
            // gives the point back.
            const double want = area != 0 ? area / (2 * (c.x[b] - c.x[a])) : mean;
            EXPECT_NEAR(s.x[a], (c.x[a] + c.x[b]) / 2, 1e-12) << n << " " << i;
            EXPECT_NEAR(s.y[a], want, 1e-9) << n << " " << i;
        }
    }
}

TEST(CurveMath, KernelsAtTheirBadInputs) {
    EXPECT_EQ(curve_ln(0), -1e30);
    EXPECT_EQ(curve_recip(0), 1e30);
    // The count carries over between calls; taking it here drops earlier divisions, so the 2 below
    // stands for the next two alone.
    curve_take_zero_divisions();
    EXPECT_EQ(curve_divide(-3, 0), -1e30);
    EXPECT_EQ(curve_divide(3, 0), 1e30);
    EXPECT_EQ(curve_take_zero_divisions(), 2);
    EXPECT_EQ(curve_power(3, 2), 8);  // b to the power a
    EXPECT_DOUBLE_EQ(curve_power(0.5, 2), std::sqrt(2.0));
    EXPECT_EQ(curve_power(-2, 2), 0.25);
    // The base is the second argument: 0 squared is 0, while 0 to the power 0 counts as 1.
    EXPECT_EQ(curve_power(2, 0), 0);
    EXPECT_EQ(curve_power(0, 0), 1);
}

TEST(CurveMath, FourierRoundTrip) {
    std::vector<std::complex<double>> z(8);
    for (int i = 0; i < 8; ++i) z[static_cast<size_t>(i)] = {std::sin(i * 0.7), 0};
    std::vector<std::complex<double>> start = z;
    fft_complex(8, z.data(), 1);
    // The forward transform scales by 2 / n, here 1 / 4. The way back must make up the rest, as
    // the caller does no scaling of its own.
    EXPECT_NEAR(z[0].real(), (start[0] + start[1] + start[2] + start[3] + start[4] + start[5] + start[6] + start[7]).real() / 4, 1e-12);
    fft_complex(8, z.data(), -1);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(z[static_cast<size_t>(i)].real(), start[static_cast<size_t>(i)].real(), 1e-12);
}

TEST(CurveMath, RealTransformEqualsTheComplexOne) {
    for (int n : {2, 4, 16, 64}) {
        std::vector<double> x(static_cast<size_t>(n));
        std::vector<std::complex<double>> z(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = std::cos(0.3 * i * i) + 0.1 * i;
            z[static_cast<size_t>(i)] = {x[static_cast<size_t>(i)], 0};
        }
        fft_complex(n, z.data(), 1);
        fft_real(x.data(), n, r.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(r[static_cast<size_t>(i)].real(), z[static_cast<size_t>(i)].real(), 1e-12) << n << " " << i;
            EXPECT_NEAR(r[static_cast<size_t>(i)].imag(), z[static_cast<size_t>(i)].imag(), 1e-12) << n << " " << i;
        }
    }
}

// curve_fft against the transform of fft_real on the same samples, from
// lengths done in one cache block to lengths split into quarters first,
// and twice at each length (the work kept from the first).
TEST(CurveMath, CurveFftEqualsTheRealTransformOfItsSamples) {
    // The last two lengths come after larger ones, so work kept from another length must not leak
    // into them.
    for (int n : {2, 4, 8, 32, 512, 1 << 13, 1 << 16, 1 << 17, 1 << 18, 8, 1 << 17}) {
        CurvePoints c;
        for (int i = 0; i < n; ++i) {
            c.x.push_back(i + 0.3 * std::sin(i));
            c.y.push_back(std::sin(0.01 * i) + 0.1 * std::cos(0.37 * i) + (i % 7 == 0 ? 0.5 : 0));
        }
        const double lo = c.x.front(), hi = c.x.back();
        std::vector<double> pos(static_cast<size_t>(n)), samples(static_cast<size_t>(n));
        fill_linear(pos.data(), n, lo, hi);
        // The x are unevenly spaced, but a transform needs even steps, so the samples are rebuilt
        // here at n even positions from lo to hi.
        resample_linear(c.x.data(), c.y.data(), n, pos.data(), samples.data(), n);
        std::vector<std::complex<double>> want(static_cast<size_t>(n));
        fft_real(samples.data(), n, want.data());
        CurvePoints re, im;
        for (int round = 0; round < 2; ++round) {
            curve_fft(c, lo, hi, re, im);
            ASSERT_EQ(re.size(), n + 1);
            ASSERT_EQ(im.size(), n + 1);
            const int h = n / 2;
            double big = 0;
            for (const auto &v : want) big = std::max(big, std::abs(v));
            for (int i = 0; i <= h; ++i) {
                // Frequency -i sits at n - i in the plain transform; the remainder brings i = 0
                // back to entry 0. In the curve, zero is at h: for n = 8 and i = 1, entries 5 and
                // 3 hold want[1] and want[7].
                const auto &up = want[static_cast<size_t>(i)], &down = want[static_cast<size_t>((n - i) % n)];
                const size_t u = static_cast<size_t>(h + i), d = static_cast<size_t>(h - i);
                EXPECT_NEAR(re.y[u], up.real(), 1e-13 * big) << n << " " << i;
                EXPECT_NEAR(im.y[u], up.imag(), 1e-13 * big) << n << " " << i;
                EXPECT_NEAR(re.y[d], i ? down.real() : up.real(), 1e-13 * big) << n << " " << i;
                EXPECT_NEAR(im.y[d], i ? down.imag() : up.imag(), 1e-13 * big) << n << " " << i;
                EXPECT_EQ(re.x[u], i / (hi - lo));
                EXPECT_EQ(im.x[d], -i / (hi - lo));
            }
        }
    }
}

// Resident memory in kB from the VmRSS line, or -1 where there is none. The one caller is compiled
// out under the address sanitizer, hence the attribute.
[[maybe_unused]] long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The work of a transform of 2^23 samples (64 MiB) goes back to the
// system when the transform is done; a small transform's work stays.
TEST(CurveMath, ALargeTransformGivesItsWorkBack) {
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back";
#else
    // Set before the first transform, so that the blocks it allocates already come under this
    // policy.
    SetLargeBlockPolicy();
    auto transform = [](int n) {
        CurvePoints c, re, im;
        c.x.resize(static_cast<size_t>(n));
        c.y.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) c.x[static_cast<size_t>(i)] = i, c.y[static_cast<size_t>(i)] = std::sin(0.001 * i);
        curve_fft(c, 0, n - 1, re, im);
        return re.size();
    };
    ASSERT_EQ(transform(1000), 1025);
    // Measured after a small transform, so that the work this one keeps is already in the
    // baseline.
    const long before = resident_kb();
    // log2(6000000) is about 22.52, which rounds up to 2^23 samples; the curve has one point more,
    // as both end frequencies are present.
    ASSERT_EQ(transform(6000000), (1 << 23) + 1);
    // The samples alone take 2^23 * 8 bytes = 64 MiB, so keeping them would far exceed the 16 MiB
    // allowed.
    EXPECT_LT(resident_kb() - before, 16 * 1024);
#endif
}

}  // namespace

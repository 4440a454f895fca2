// Dense matrices: the small cases worked by hand, then random systems,
// least-squares problems and 4 x 4 inverses against numpy.linalg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/matrix.h"
#include "engine_test_util.h"

namespace {

// Values are given row by row. There must be no more of them than nrow * ncol, since they are
// written straight into the array. The caller frees the matrix with matrix_free.
Matrix *filled(int nrow, int ncol, std::vector<double> values) {
    Matrix *m = matrix_create(nrow, ncol);
    for (size_t i = 0; i < values.size(); ++i) m->array[i] = values[i];
    return m;
}

// Copies the elements out, so the matrix may be freed afterwards. A null matrix gives an empty
// vector, which turns a failed solve into a failed comparison instead of a crash.
std::vector<double> elements(const Matrix *m) {
    return m ? std::vector<double>(m->array, m->array + m->nrow * m->ncol) : std::vector<double>{};
}

// The first element is row 1 of a by column 1 of b, 1*7 + 2*9 + 3*11 = 58; the last is 4*8 + 5*10
// + 6*12 = 154.
TEST(Matrix, ProductAndTranspose) {
    Matrix *a = filled(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix *b = filled(3, 2, {7, 8, 9, 10, 11, 12});
    Matrix *p = matrix_times(a, b);
    EXPECT_EQ(p->nrow, 2);
    EXPECT_EQ(p->ncol, 2);
    EXPECT_EQ(elements(p), (std::vector<double>{58, 64, 139, 154}));
    Matrix *t = matrix_transpose(a);
    EXPECT_EQ(t->nrow, 3);
    EXPECT_EQ(elements(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    for (Matrix *m : {a, b, p, t}) matrix_free(m);
}

// The first system has 0 in its top left corner, so it can be solved only by exchanging rows: it
// says x1 = 2 and x0 = 3.
TEST(Matrix, SolvePivotsAndSingularSystemsGiveNothing) {
    Matrix *a = filled(2, 2, {0, 1, 1, 0});
    Matrix *b = filled(2, 1, {2, 3});
    Matrix *x = matrix_solve(a, b);
    EXPECT_EQ(elements(x), (std::vector<double>{3, 2}));
    // Freed here because x is assigned again below.
    matrix_free(x);
    Matrix *z = filled(2, 2, {1, 2, 0, 0});
    std::string err = kvxtest::captured(2, [&] { x = matrix_solve(z, b); });
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(err, "matrix with zero row in decompose\nSingular matrix in decompose, divide by zero\n");
    // Rows (1, x) for x = 0, 1, 2 with right sides 1, 3, 5: the points lie exactly on 1 + 2x.
    Matrix *design = filled(3, 2, {1, 0, 1, 1, 1, 2});
    Matrix *y = filled(3, 1, {1, 3, 5});
    Matrix *c = least_squares(design, y);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->array[0], 1, 1e-12);
    EXPECT_NEAR(c->array[1], 2, 1e-12);
    for (Matrix *m : {a, b, z, design, y, c}) matrix_free(m);
}

// A column without a pivot before the last, or a pivot that is not a
// number, leaves no solution rather than one divided by zero.
TEST(Matrix, SingularColumnsAndNonFiniteValuesGiveNothing) {
    Matrix *b = filled(3, 1, {1, 2, 3});
    Matrix *x = nullptr;
    // Clearing the first column leaves 4 - 2*2 = 0 and 6 - 3*2 = 0 in the second, so no pivot is
    // left there. No row is zero to begin with, hence a single message.
    Matrix *dependent = filled(3, 3, {1, 2, 3, 2, 4, 5, 3, 6, 7});   // second column twice the first
    std::string err = kvxtest::captured(2, [&] { x = matrix_solve(dependent, b); });
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(err, "Singular matrix in decompose, divide by zero\n");
    // A NaN compares unequal to 0, so a test for a zero pivot alone would let it through.
    Matrix *nan = filled(3, 3, {1, 0, 0, 0, NAN, 0, 0, 0, 1});
    err = kvxtest::captured(2, [&] { x = matrix_solve(nan, b); });
    EXPECT_EQ(x, nullptr);
    EXPECT_NE(err.find("Singular matrix in decompose, divide by zero\n"), std::string::npos);
    for (Matrix *m : {b, dependent, nan}) matrix_free(m);
}

// Least squares by rotations: a line through points far from 0 beside
// their spread, whose normal equations (condition 1e22) keep no digit of
// the slope, and dependent or empty columns refused with the matrix
// layer's message.
TEST(Matrix, LeastSquaresKeepsWhatTheNormalEquationsLose) {
    Matrix *a = matrix_create(5, 2), *y = matrix_create(5, 1);
    for (int i = 0; i < 5; ++i) {
        a->array[2 * i] = 1;
        a->array[2 * i + 1] = 1e8 + i;
        y->array[i] = 3 * i + 0.5;  // 3 (x - 1e8) + 0.5
    }
    Matrix *c = least_squares(a, y);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->array[1], 3, 1e-7);
    // The intercept is the line's value at x = 0, 1e8 away from the points, so a slope off by 1e-7
    // shifts it by 10; the bound here is 30.
    EXPECT_NEAR(c->array[0], -3e8 + 0.5, 1e-7 * 3e8);
    // The fitted values get a much tighter bound than the intercept, because at the points the
    // errors of slope and intercept must cancel.
    Matrix *f = matrix_times(a, c);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(f->array[i], y->array[i], 1e-6) << i;
    for (Matrix *m : {a, y, c, f}) matrix_free(m);

    // In the last entry the second column is 3 times the first as doubles round it: 3 * 0.1 gives
    // 0.30000000000000004.
    const struct {
        const char *name;
        std::vector<double> a;
    } refused[] = {
        {"a column twice another", {1, 2, 2, 4, 3, 6}},
        {"a column of zeros", {1, 0, 2, 0, 3, 0}},
        {"a column within rounding of a multiple", {1, 3, 0.1, 0.30000000000000004, 7, 21}},
    };
    for (const auto &r : refused) {
        Matrix *design = filled(3, 2, r.a), *rhs = filled(3, 1, {1, 2, 3});
        Matrix *x = nullptr;
        std::string err = kvxtest::captured(2, [&] { x = least_squares(design, rhs); });
        EXPECT_EQ(x, nullptr) << r.name;
        EXPECT_EQ(err, "Singular matrix in decompose, divide by zero\n") << r.name;
        for (Matrix *m : {design, rhs, x}) matrix_free(m);
    }
}

TEST(Matrix, Invert4) {
    float d[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 10};
    float out[16];
    EXPECT_EQ(matrix_invert4(d, out), 0);
    float want[] = {0.5f, 0.25f, 0.2f, 0.1f};
    // Steps of 5 walk the diagonal of a 4 x 4 array: elements 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i * 5], want[i]);
    float zero_row[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 0, 1};
    EXPECT_EQ(matrix_invert4(zero_row, out), -1);
    // On failure the output is the identity matrix, not the input or a half-finished inverse.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i % 5 == 0 ? 1.0f : 0.0f);
}

// numpy's answers for the printed problems, one number per line.
std::vector<double> numpy(const std::string &program) {
    kvxtest::TempDir dir;
    std::string script = dir.write("m.py", "import numpy as np\n" + program);
    std::string out = dir.file("out.txt");
    std::string cmd = "/usr/bin/python3 " + script + " > " + out;
    // EXPECT, since ASSERT cannot be used in a function that returns a value. If the script fails,
    // the caller's check of the count stops the test.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::istringstream in(kvxtest::read_file(out));
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

std::string python_array(const std::vector<double> &v, int nrow, int ncol) {
    std::ostringstream s;
    // 17 significant digits carry a double through text unchanged, so numpy solves the very same
    // problem.
    s.precision(17);
    s << "np.array([";
    for (size_t i = 0; i < v.size(); ++i) s << v[i] << ",";
    s << "]).reshape(" << nrow << "," << ncol << ")";
    return s.str();
}

// Builds our answers and the Python program side by side; both must list the problems in the same
// order, as they are compared by index. The counts are 3 + 6 + 10 for the systems, 2 * 4 for the
// fits and 3 * 16 for the inverses, 75 in all. The fixed seed repeats the same problems on each
// run.
TEST(Matrix, RandomProblemsAgreeWithNumpy) {
    std::mt19937 gen(2027);
    std::uniform_real_distribution<double> u(-5, 5);
    std::vector<double> ours;
    std::ostringstream py;
    py << "np.set_printoptions(precision=17)\nout = []\n";
    for (int n : {3, 6, 10}) {
        std::vector<double> a(static_cast<size_t>(n * n)), b(static_cast<size_t>(n));
        for (double &v : a) v = u(gen);
        for (double &v : b) v = u(gen);
        Matrix *ma = filled(n, n, a), *mb = filled(n, 1, b);
        Matrix *x = matrix_solve(ma, mb);
        ASSERT_NE(x, nullptr);
        for (double v : elements(x)) ours.push_back(v);
        py << "out += list(np.linalg.solve(" << python_array(a, n, n) << "," << python_array(b, n, 1)
           << ").ravel())\n";
        matrix_free(ma);
        matrix_free(mb);
        matrix_free(x);
    }
    for (int rows : {8, 30}) {
        int cols = 4;
        std::vector<double> a(static_cast<size_t>(rows * cols)), y(static_cast<size_t>(rows));
        for (double &v : a) v = u(gen);
        for (double &v : y) v = u(gen);
        Matrix *ma = filled(rows, cols, a), *my = filled(rows, 1, y);
        Matrix *c = least_squares(ma, my);
        ASSERT_NE(c, nullptr);
        for (double v : elements(c)) ours.push_back(v);
        py << "out += list(np.linalg.lstsq(" << python_array(a, rows, cols) << "," << python_array(y, rows, 1)
           << ", rcond=None)[0].ravel())\n";
        matrix_free(ma);
        matrix_free(my);
        matrix_free(c);
    }
    for (int k = 0; k < 3; ++k) {
        float m[16], inv[16];
        std::vector<double> md;
        for (float &v : m) {
            v = static_cast<float>(u(gen));
            // Stored after the cast to float, so numpy inverts the rounded values that
            // matrix_invert4 sees.
            md.push_back(v);
        }
        ASSERT_EQ(matrix_invert4(m, inv), 0);
        for (float v : inv) ours.push_back(v);
        py << "out += list(np.linalg.inv(" << python_array(md, 4, 4) << ").ravel())\n";
    }
    // float() makes each value a plain Python number, whose repr is bare digits that the reader
    // can parse.
    py << "print('\\n'.join(repr(float(v)) for v in out))\n";
    std::vector<double> want = numpy(py.str());
    ASSERT_EQ(want.size(), ours.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // The last 48 values are the three inverses, so indices 0 to 26 get the tight bound and 27
        // to 74 the loose one.
        double tol = i < want.size() - 48 ? 1e-9 : 1e-4;  // the inverses are single precision
        // The bound is absolute near 0 and relative for large values: at 99 the tight one is 1e-7.
        EXPECT_NEAR(ours[i], want[i], tol * (1 + std::abs(want[i]))) << i;
    }
}

}  // namespace

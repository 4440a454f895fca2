// Array utilities: ghost layers, index offsets, row and column runs,
// sub-arrays, transposition, conversions, searches and printing.  Larger
// arrays are compared with numpy by data_vs_numpy.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/data/data_fixtures.h"
#include "engine/data/mwd_arrays.h"

namespace {

// Turns a result of the array functions into a vector that can be compared in one expression. It
// takes over the array: the n elements are copied before the array goes back to free, so the
// pointer must not be used afterwards. n must not exceed the elements there, and a null result is
// compared with nullptr directly instead of passing through here.
template <typename T>
std::vector<T> take(void *array, size_t n)
{
    std::vector<T> v(static_cast<T *>(array), static_cast<T *>(array) + n);
    std::free(array);
    return v;
}

// Every padded dimension grows by two, one element at each end, so 3 values become 5 and a 2 x 2
// square becomes 4 x 4.
TEST(PadGhostLayer, RepeatsTheNearestEdgeValue)
{
    int ones[3] = {5, 6, 7}, err = -1;
    int dims1[3] = {3, 1, 1};
    EXPECT_EQ(take<int>(PadGhostLayer(ones, dims1, 1, DB_INTEGER, &err), 5),
              (std::vector<int>{5, 5, 6, 7, 7}));
    EXPECT_EQ(err, 0);
    float square[4] = {1, 2, 3, 4};
    int dims2[3] = {2, 2, 1};
    // Corners are filled as well as edges: the first output row is a copy of the second, 1 1 2 2,
    // so the corner takes the value of the nearest corner element.
    EXPECT_EQ(take<float>(PadGhostLayer(square, dims2, 2, DB_FLOAT, &err), 16),
              (std::vector<float>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

TEST(PadGhostLayer, ReportsItsErrors)
{
    float a[8] = {};
    int dims[3] = {2, 2, 2}, err = -1;
    EXPECT_EQ(PadGhostLayer(a, dims, 4, DB_FLOAT, &err), nullptr);
    EXPECT_EQ(err, 1);
    // The error code tells the causes apart: 1 for a number of dimensions out of range, 3 for an
    // element type that is not handled.
    EXPECT_EQ(PadGhostLayer(a, dims, 2, DB_DOUBLE, &err), nullptr);
    EXPECT_EQ(err, 3);
    // A null array gives a null result with err set to 0, so a null result alone does not mean
    // that an error was reported.
    EXPECT_EQ(PadGhostLayer(nullptr, dims, 2, DB_FLOAT, &err), nullptr);
    EXPECT_EQ(err, 0);
    // The two-dimensional form takes one or two dimensions only.
    EXPECT_EQ(PadGhostLayer2(a, dims, 3, DB_FLOAT, &err), nullptr);
    EXPECT_EQ(err, 1);
    // Three dimensions, refused just above by the two-dimensional form, are accepted by the
    // general one. The result is the caller's to free.
    void *three = PadGhostLayer(a, dims, 3, DB_FLOAT, &err);
    EXPECT_NE(three, nullptr);
    std::free(three);
}

// One call of ArrayOffset with its outcome: result is 0 for an index inside, 1 for one outside and
// 2 for an unusable ndims. The offset is compared only when result is 0, so the zeros in the
// failing rows are fillers.
struct OffsetCase {
    int index[3];
    int ndims, first_fastest, one_origin;
    int result, offset;
};

TEST(ArrayOffset, AcceptsExactlyTheIndexesInside)
{
    int dims[3] = {4, 3, 2};
    // With dims 4, 3, 2, index (2, 1) lies at 2 + 4*1 = 6 when the first index is fastest and at
    // 2*3 + 1 = 7 when the last one is. With 1-origin indexes the offset is 1-origin too: (4, 3)
    // gives 3 + 4*2 + 1 = 12. Indexes beyond ndims are not looked at, and each bound is tried just
    // inside and just outside.
    const OffsetCase cases[] = {
        {{0, 0, 0}, 1, 1, 0, 0, 0},   {{3, 0, 0}, 1, 1, 0, 0, 3},
        {{-1, 0, 0}, 1, 1, 0, 1, 0},  {{4, 0, 0}, 1, 1, 0, 1, 0},
        {{2, 1, 0}, 2, 1, 0, 0, 6},   {{2, 1, 0}, 2, 0, 0, 0, 7},
        {{0, -1, 0}, 2, 1, 0, 1, 0},  {{0, 3, 0}, 2, 1, 0, 1, 0},
        {{1, 1, 0}, 1, 1, 1, 0, 1},   {{0, 1, 0}, 1, 1, 1, 1, 0},
        {{4, 3, 0}, 2, 1, 1, 0, 12},  {{5, 3, 0}, 2, 1, 1, 1, 0},
        {{3, 2, 1}, 3, 1, 0, 0, 23},  {{1, 2, 1}, 3, 0, 0, 0, 11},
        {{0, 0, 0}, 4, 1, 0, 2, 0},   {{0, 0, 0}, 0, 1, 0, 2, 0},
    };
    for (const OffsetCase &c : cases) {
        int offset = -99;
        EXPECT_EQ(ArrayOffset(c.index, dims, c.ndims, c.first_fastest, c.one_origin, &offset),
                  c.result)
            << c.index[0] << "," << c.index[1] << "," << c.index[2] << " ndims " << c.ndims;
        if (c.result == 0) {
            EXPECT_EQ(offset, c.offset);
        }
    }
}

TEST(CopyRuns, CopyRowsAndColumnsWithinTheArray)
{
    // 4 x 3, first index fastest: value 10*j + i.
    std::vector<float> a(12);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++)
            a[j * 4 + i] = 10.0f * j + i;
    int dims[3] = {4, 3, 1}, range[2] = {1, 2};
    std::vector<float> b = a;
    // Columns 1 to 2 of row 1 go to row 0 from column 2 on, so b[2] and b[3] receive a[5] and
    // a[6]. Both ends of the range are included, and b[1] shows that nothing before the target
    // start is touched.
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 1, 0, range, 2, dims, 2, 1, DB_FLOAT), 0);
    EXPECT_EQ(b[2], 11.0f);
    EXPECT_EQ(b[3], 12.0f);
    EXPECT_EQ(b[1], 1.0f);
    b = a;
    int col_range[2] = {0, 1};
    // The same call by columns: rows 0 to 1 of column 3, which are a[3] and a[7], go to column 0
    // from row 1 on, at b[4] and b[8].
    EXPECT_EQ(CopyColumnRun(a.data(), b.data(), 3, 0, col_range, 1, dims, 2, 1, DB_FLOAT), 0);
    EXPECT_EQ(b[4], 3.0f);
    EXPECT_EQ(b[8], 13.0f);
    EXPECT_EQ(b[0], 0.0f);
    // Last index fastest: element (i, j) at i*dims[1] + j.
    std::vector<int> c = {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32}, d = c;
    int cdims[3] = {4, 3, 1}, crange[2] = {0, 2};
    // A row still runs along the first index in this order, so its elements lie dims[1] = 3 apart:
    // (0, 2), (1, 2), (2, 2) hold 2, 12, 22 and land at (1, 0), (2, 0), (3, 0), which are d[3],
    // d[6], d[9].
    EXPECT_EQ(CopyRowRun(c.data(), d.data(), 2, 0, crange, 1, cdims, 2, 0, DB_INTEGER), 0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[3], 2);
    EXPECT_EQ(d[6], 12);
    EXPECT_EQ(d[9], 22);
}

TEST(CopyRuns, RefuseWhatLiesOutside)
{
    std::vector<float> a(12), b(12);
    int dims[3] = {4, 3, 1};
    int range[2] = {1, 3};
    // There are rows 0 to 2, so a source row of 3 is one too far; the next call tries a target row
    // before the first.
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 3, 0, range, 0, dims, 2, 1, DB_FLOAT), -1);
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 0, -1, range, 0, dims, 2, 1, DB_FLOAT), -1);
    // A run that would end past the row's end is refused.
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 0, 1, range, 2, dims, 2, 1, DB_FLOAT), -1);
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 0, 1, range, 0, dims, 2, 1, DB_DOUBLE), -1);
    // The return values differ by cause: -1 for a place outside or an unhandled type, 1 for a
    // number of dimensions other than one or two, and 0, with nothing to do, for a null array.
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 0, 1, range, 0, dims, 3, 1, DB_FLOAT), 1);
    EXPECT_EQ(CopyColumnRun(nullptr, b.data(), 0, 1, range, 0, dims, 2, 1, DB_FLOAT), 0);
    int one[3] = {4, 1, 1};
    // In one dimension the two row arguments choose elements instead: index 4 is outside the four
    // elements, while index 3 below copies a[3] to b[0].
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 4, 0, range, 0, one, 1, 1, DB_FLOAT), -1);
    a[3] = 7;
    EXPECT_EQ(CopyRowRun(a.data(), b.data(), 3, 0, range, 0, one, 1, 1, DB_FLOAT), 0);
    EXPECT_EQ(b[0], 7.0f);
}

TEST(FloatSubarray, TakesStridedColumns)
{
    // 5 x 4, first index fastest, value 10*j + i.
    std::vector<float> a(20);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++)
            a[j * 5 + i] = 10.0f * j + i;
    int dims[3] = {5, 4, 1}, strides[3] = {1, 5, 0};
    // The bounds are inclusive and the step applies per axis: columns 1 to 3 by 2 leave columns 1
    // and 3, over all four rows, hence output dims 2, 4 and eight values. The output strides 1, 2
    // describe the packed result, not the source.
    int min[3] = {1, 0, 0}, max[3] = {3, 3, 0}, step[3] = {2, 1, 1}, od[3], os[3];
    float *s = float_subarray(a.data(), 2, dims, strides, min, max, step, od, os);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(od[0], 2);
    EXPECT_EQ(od[1], 4);
    EXPECT_EQ(od[2], 1);
    EXPECT_EQ(os[0], 1);
    EXPECT_EQ(os[1], 2);
    EXPECT_EQ(take<float>(s, 8), (std::vector<float>{1, 3, 11, 13, 21, 23, 31, 33}));
}

TEST(FloatSubarray, RefusesBoundsOutsideTheArray)
{
    std::vector<float> a(20);
    int dims[3] = {5, 4, 1}, strides[3] = {1, 5, 0}, step[3] = {1, 1, 1}, od[3], os[3];
    // In turn: wholly outside, just past the last column, starting before the first, ending one
    // too far, and a maximum below its minimum. The second axis has valid bounds throughout, so
    // the first alone causes each refusal.
    struct Bounds {
        int min0, max0;
    } bad[] = {{6, 6}, {5, 5}, {-1, 2}, {0, 5}, {3, 2}};
    for (const Bounds &b : bad) {
        int min[3] = {b.min0, 0, 0}, max[3] = {b.max0, 3, 0};
        EXPECT_EQ(float_subarray(a.data(), 2, dims, strides, min, max, step, od, os), nullptr)
            << b.min0 << ".." << b.max0;
    }
    // These bounds cover the whole array, which leaves the zero step as the only reason to refuse.
    int min[3] = {0, 0, 0}, max[3] = {4, 3, 0}, zero[3] = {0, 1, 1};
    EXPECT_EQ(float_subarray(a.data(), 2, dims, strides, min, max, zero, od, os), nullptr);
}

TEST(FloatSubarray, KeepsEveryElementOfSquareArraysStoredLastIndexFastest)
{
    // 3 x 3, last index fastest: element (i, j) at 3*i + j holds 10*i + j.
    std::vector<int> a(9);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            a[3 * i + j] = 10 * i + j;
    // Equal dims cannot reveal the storage order, so it has to be taken from the strides {3, 1}.
    // The 3 x 2 result keeps the last index fastest, with strides 2 and 1.
    int dims[3] = {3, 3, 1}, strides[3] = {3, 1, 0};
    int min[3] = {0, 1, 0}, max[3] = {2, 2, 0}, step[3] = {1, 1, 1}, od[3], os[3];
    int *s = int_subarray(a.data(), 2, dims, strides, min, max, step, od, os);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(os[0], 2);
    EXPECT_EQ(os[1], 1);
    // j counts from the start of the sub-array, which is column 1 of the source, hence the added
    // 1.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            EXPECT_EQ(s[i * os[0] + j * os[1]], 10 * i + j + 1);
    std::free(s);
}

TEST(Transpose2d, MovesElementsBetweenOrders)
{
    float a[6] = {0, 1, 2, 3, 4, 5};  // (n, m) = (2, 3), last index fastest
    int dims[2] = {2, 3};
    // The last argument names the order of the input: 1 for last index fastest. dims stays (n, m)
    // in both directions, so the call back below passes the same {2, 3} and not a swapped pair.
    std::vector<float> t = take<float>(transpose2d(a, dims, 1), 6);
    EXPECT_EQ(t, (std::vector<float>{0, 3, 1, 4, 2, 5}));
    EXPECT_EQ(take<float>(transpose2d(t.data(), dims, 0), 6),
              (std::vector<float>{0, 1, 2, 3, 4, 5}));
    int empty[2] = {0, 3};
    EXPECT_EQ(transpose2d(a, empty, 1), nullptr);
}

TEST(Conversions, ExpandCompressAndConvert)
{
    int v[3] = {1, 2, 3};
    // The flag chooses what is repeated: with 1 each of 3 values appears twice in a row, with 0
    // the first 2 values are repeated as a block 3 times.
    EXPECT_EQ(take<int>(expand_array(1, v, 2, 3), 6), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(take<int>(expand_array(0, v, 2, 3), 6), (std::vector<int>{1, 2, 1, 2, 1, 2}));
    float f[5] = {1, 2, 3, 4, 5};
    int mask[5] = {0, 1, 0, 1, 1};
    // Compression works in place: kept values move to the front in order, the rest is filled with
    // the last argument, and the number kept is returned. f is changed from here on, which is why
    // f[0] is 2 in the conversion below.
    EXPECT_EQ(compress_float(f, mask, 5, -1), 3);
    EXPECT_EQ(std::vector<float>(f, f + 5), (std::vector<float>{2, 4, 5, -1, -1}));
    int iv[4] = {7, 8, 9, 10}, imask[4] = {1, 0, 0, 1};
    EXPECT_EQ(compress_int(iv, imask, 4, 0), 2);
    EXPECT_EQ(std::vector<int>(iv, iv + 4), (std::vector<int>{7, 10, 0, 0}));
    // Without a mask everything counts as kept.
    EXPECT_EQ(compress_int(iv, nullptr, 4, 0), 4);
    double d[2] = {0.5, -2};
    EXPECT_EQ(take<float>(double_to_float(d, 2), 2), (std::vector<float>{0.5f, -2.0f}));
    EXPECT_EQ(take<double>(float_to_double(f, 1), 1), (std::vector<double>{2.0}));
    EXPECT_EQ(double_to_float(d, 0), nullptr);
}

TEST(ArrayRange, CoversTheGivenRowsAndColumns)
{
    // Rows of length 4: value 10*row + column.
    std::vector<float> a(12);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            a[r * 4 + c] = 10.0f * r + c;
    float mn, mx;
    // Rows 1 to 2 and columns 1 to 2 hold 11, 12, 21 and 22; both ends are included.
    EXPECT_EQ(array_range(a.data(), DB_FLOAT, &mn, &mx, 4, 1, 2, 1, 2), 0);
    EXPECT_EQ(mn, 11.0f);
    EXPECT_EQ(mx, 22.0f);
    std::vector<double> d = {3, -1, 4, 1};
    double dmn, dmx;
    // The first pair of bounds is the columns and the second the rows: this takes columns 0 to 3
    // of the single row 0. The results are written in the array's own type, so doubles need double
    // outputs.
    EXPECT_EQ(array_range(d.data(), DB_DOUBLE, &dmn, &dmx, 4, 0, 3, 0, 0), 0);
    EXPECT_EQ(dmn, -1.0);
    EXPECT_EQ(dmx, 4.0);
    EXPECT_EQ(array_range(a.data(), DB_INTEGER, &mn, &mx, 4, 0, 1, 0, 1), -1);
}

TEST(BracketIndex, FindsTheIntervalOfAValue)
{
    const float v[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(bracket_index(0.5f, v, 5), 0);
    EXPECT_EQ(bracket_index(1.5f, v, 5), 1);
    EXPECT_EQ(bracket_index(2.5f, v, 5), 2);
    EXPECT_EQ(bracket_index(3.5f, v, 5), 4);
    // The direction picks the end of the interval: for 2.5, 1 gives the upper index 3 and 0 the
    // lower index 2. A value above the last element gives the last index.
    EXPECT_EQ(bracket_index_dir(0.5f, v, 5, 1), 1);
    EXPECT_EQ(bracket_index_dir(2.5f, v, 5, 1), 3);
    EXPECT_EQ(bracket_index_dir(2.5f, v, 5, 0), 2);
    EXPECT_EQ(bracket_index_dir(9.0f, v, 5, 0), 4);
    // Too short to bracket anything: no element past the end is read.
    EXPECT_EQ(bracket_index(1.0f, v, 1), 0);
    EXPECT_EQ(bracket_index_dir(1.0f, v, 1, 1), 0);
}

TEST(PrintArray, LaysOutIntsFloatsAndDoubles)
{
    int ints[20];
    for (int i = 0; i < 20; i++)
        ints[i] = i % 2 ? 10 : -250;
    ints[0] = 3;
    // The field is 3 wide, the digits of 250 without its sign, so -250 sticks out by one. Eighteen
    // values fit on the first line and two are left for the next.
    std::string out = fx::out_of([&] { print_array(ints, 20, DB_INTEGER); });
    EXPECT_EQ(out, "  3  10 -250  10 -250  10 -250  10 -250  10 -250  10 -250  10 -250  10 -250  10 "
                   "\n-250  10 \n");
    float f[7] = {1, 2, 3, 4, 5, 6, 7.5f};
    // Floats are broken after five values, unlike the integers above.
    EXPECT_EQ(fx::out_of([&] { print_array(f, 7, DB_FLOAT); }),
              "1.000000 2.000000 3.000000 4.000000 5.000000 \n6.000000 7.500000 \n");
    double d[2] = {0.25, 1e10};
    EXPECT_EQ(fx::out_of([&] { print_array(d, 2, DB_DOUBLE); }), "0.25 1e+10 \n");
    int zeros[3] = {0, 0, 0};
    // An array of zeros has no largest digit count to go by except zero itself, and must still
    // print one digit for each value.
    EXPECT_EQ(fx::out_of([&] { print_array(zeros, 3, DB_INTEGER); }), "0 0 0 \n");
    EXPECT_EQ(fx::out_of([&] { print_array(zeros, 3, DB_CHAR); }), "");
}

}  // namespace

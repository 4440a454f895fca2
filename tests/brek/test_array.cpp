// Minima and maxima, coordinate extents, and the compound-array and
// component-name inquiries.

#include "fake_driver.h"

#include <cstdlib>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

class ArrayTest : public FakeFileTest {};

}  // namespace

// The float array has its largest value first and its smallest in the middle, so neither result
// can come from simply taking the two ends.
TEST_F(ArrayTest, MinMax)
{
    const float f[] = {3, -1, 2};
    float fmin, fmax;
    EXPECT_EQ(_DBarrminmax(f, 3, &fmin, &fmax), 0);
    EXPECT_EQ(fmin, -1);
    EXPECT_EQ(fmax, 3);
    // With one element the same value is both minimum and maximum.
    const int i[] = {7};
    int imin, imax;
    EXPECT_EQ(_DBiarrminmax(i, 1, &imin, &imax), 0);
    EXPECT_EQ(imin, 7);
    EXPECT_EQ(imax, 7);
    // 1e300 is beyond the range of float, so it survives only if the double variant keeps double
    // precision throughout.
    const double d[] = {-2.5, 1e300, 4};
    double dmin, dmax;
    EXPECT_EQ(_DBdarrminmax(d, 3, &dmin, &dmax), 0);
    EXPECT_EQ(dmin, -2.5);
    EXPECT_EQ(dmax, 1e300);

    // A length of zero, a negative length and a null array each return -1 and print one line. The
    // capture spans the three calls, so the expected text also fixes their order. The null case
    // passes a valid length of 3, which leaves the pointer as the one thing to reject.
    CaptureStderr();
    EXPECT_EQ(_DBarrminmax(f, 0, &fmin, &fmax), -1);
    EXPECT_EQ(_DBiarrminmax(nullptr, 3, &imin, &imax), -1);
    EXPECT_EQ(_DBdarrminmax(d, -1, &dmin, &dmax), -1);
    EXPECT_EQ(GetCapturedStderr(), "_DBarrminmax: Invalid argument: len\n"
                                   "_DBiarrminmax: Invalid argument: arr pointer\n"
                                   "_DBdarrminmax: Invalid argument: len\n");
}

// On a collinear mesh each axis has its own array, and the extents are read at the lo and hi
// indices without a scan between them. For x = {0, 9, 4} with lo 0 and hi 2 the result is 0 and 4;
// the 9 in the middle is not seen.
TEST_F(ArrayTest, CollinearExtentsTakeTheEndsOfTheRange)
{
    const float x[] = {0, 9, 4}, y[] = {-1, 5};
    const void *coords[] = {x, y};
    const int lo[] = {0, 0}, hi[] = {2, 1}, dims[] = {3, 2};
    // The 7s are markers. The call is told there are two dimensions, so the third slot of each
    // result must come back untouched.
    float mn[3] = {7, 7, 7}, mx[3] = {7, 7, 7};
    EXPECT_EQ(_DBQMCalcExtents(coords, DB_FLOAT, lo, hi, dims, 2, DB_COLLINEAR, mn, mx), 0);
    EXPECT_EQ((std::vector<float>(mn, mn + 3)), (std::vector<float>{0, -1, 7}));
    EXPECT_EQ((std::vector<float>(mx, mx + 3)), (std::vector<float>{4, 5, 7}));

    // Here the index range lies inside the array: lo 1 and hi 2 pick dx[1] = 1 and dx[2] = 3,
    // while the outer values 2 and 8 stay out.
    const double dx[] = {2, 1, 3, 8};
    const void *dcoords[] = {dx};
    const int dlo[] = {1}, dhi[] = {2}, ddims[] = {4};
    double dmn[3], dmx[3];
    EXPECT_EQ(_DBQMCalcExtents(dcoords, DB_DOUBLE, dlo, dhi, ddims, 1, DB_COLLINEAR, dmn, dmx), 0);
    EXPECT_EQ(dmn[0], 1);
    EXPECT_EQ(dmx[0], 3);
}

// When an axis falls, the value at lo is the larger one, so the two ends have to be put in order.
// x gives 4 at index 0 and 0 at index 2, which must come back as minimum 0 and maximum 4.
TEST_F(ArrayTest, CollinearExtentsOfFallingAxesRunLowToHigh)
{
    const float x[] = {4, 9, 0}, y[] = {5, -1};
    const void *coords[] = {x, y};
    const int lo[] = {0, 0}, hi[] = {2, 1}, dims[] = {3, 2};
    float mn[3] = {7, 7, 7}, mx[3] = {7, 7, 7};
    EXPECT_EQ(_DBQMCalcExtents(coords, DB_FLOAT, lo, hi, dims, 2, DB_COLLINEAR, mn, mx), 0);
    EXPECT_EQ((std::vector<float>(mn, mn + 3)), (std::vector<float>{0, -1, 7}));
    EXPECT_EQ((std::vector<float>(mx, mx + 3)), (std::vector<float>{4, 5, 7}));
}

TEST_F(ArrayTest, NoncollinearExtentsIgnoreGhostNodes)
{
    // 4 x 3 nodes; the real nodes are i 1..2, j 1..2.  Ghost nodes hold
    // values far outside.
    const float x[] = {-99, -99, -99, -99,   -99, 1, 2, 99,   -99, 1.5f, 2.5f, 99};
    const float y[] = {-99, -99, -99, -99,   99, 10, 11, 99,  99, 12, 13, 99};
    const void *coords[] = {x, y};
    // Node (i, j) sits at i + 4 * j, so the real nodes are 5, 6, 9 and 10. Their x values are 1,
    // 2, 1.5 and 2.5, which gives the extent 1 to 2.5; y runs from 10 to 13 in the same way.
    const int lo[] = {1, 1}, hi[] = {2, 2}, dims[] = {4, 3};
    float mn[3], mx[3];
    EXPECT_EQ(_DBQMCalcExtents(coords, DB_FLOAT, lo, hi, dims, 2, DB_NONCOLLINEAR, mn, mx), 0);
    EXPECT_EQ(mn[0], 1);
    EXPECT_EQ(mx[0], 2.5f);
    EXPECT_EQ(mn[1], 10);
    EXPECT_EQ(mx[1], 13);

    // 2 x 2 x 2 nodes, z the layer number; only the upper layer is real.
    double c[3][8];
    // The bits of n are the node's i, j and k. Offsets of 10 and 100 keep the axes apart, so a
    // mixed-up axis would show in the result.
    for (int n = 0; n < 8; n++) {
        c[0][n] = n % 2;
        c[1][n] = (n / 2) % 2 + 10;
        c[2][n] = n / 4 + 100;
    }
    const void *c3[] = {c[0], c[1], c[2]};
    // lo and hi are both 1 on the third axis, which leaves nodes 4 to 7. Their z is 101, so
    // minimum and maximum agree there, and a 100 would mean that the lower layer was read.
    const int lo3[] = {0, 0, 1}, hi3[] = {1, 1, 1}, dims3[] = {2, 2, 2};
    double dmn[3], dmx[3];
    EXPECT_EQ(_DBQMCalcExtents(c3, DB_DOUBLE, lo3, hi3, dims3, 3, DB_NONCOLLINEAR, dmn, dmx), 0);
    EXPECT_EQ((std::vector<double>(dmn, dmn + 3)), (std::vector<double>{0, 10, 101}));
    EXPECT_EQ((std::vector<double>(dmx, dmx + 3)), (std::vector<double>{1, 11, 101}));
}

TEST_F(ArrayTest, ExtentFailures)
{
    const float x[] = {0, 1};
    const void *coords[] = {x};
    const int lo[] = {0}, hi[] = {1}, dims[] = {2};
    float mn[3], mx[3];
    CaptureStderr();
    EXPECT_EQ(_DBQMCalcExtents(coords, DB_FLOAT, lo, hi, dims, 1, DB_NONCOLLINEAR, mn, mx), -1);
    // DB_QUADMESH is passed where a coordinate type belongs, to reach the branch for a value that
    // is neither collinear nor noncollinear.
    EXPECT_EQ(_DBQMCalcExtents(coords, DB_FLOAT, lo, hi, dims, 1, DB_QUADMESH, mn, mx), -1);
    EXPECT_EQ(GetCapturedStderr(), "_DBQMCalcExtents: Not implemented: 1-d noncollinear\n"
                                   "_DBQMCalcExtents: Internal error: default case\n");
}

// Unlike _DBQMCalcExtents, this function takes no index ranges: it scans the given number of
// points in each coordinate array. The -2 in the middle of x must therefore be found.
TEST_F(ArrayTest, CoordinateExtents)
{
    const float x[] = {3, -2, 5}, y[] = {0, 0, 1};
    const void *coords[] = {x, y};
    float mn[3] = {7, 7, 7}, mx[3] = {7, 7, 7};
    EXPECT_EQ(db_CalcCoordExtents(coords, DB_FLOAT, 2, 3, mn, mx), 0);
    EXPECT_EQ((std::vector<float>(mn, mn + 3)), (std::vector<float>{-2, 0, 7}));
    EXPECT_EQ((std::vector<float>(mx, mx + 3)), (std::vector<float>{5, 1, 7}));
    // With no points the extents are set to 0 and the call still succeeds. The call before left -2
    // in mn[0] and 1 in mx[1], so the zeros can only come from this one.
    EXPECT_EQ(db_CalcCoordExtents(coords, DB_FLOAT, 2, 0, mn, mx), 0);
    EXPECT_EQ(mn[0], 0);
    EXPECT_EQ(mx[1], 0);
    // 1e-3 has different nearest values in float and double, so the exact comparison would fail if
    // the values passed through float.
    const double z[] = {1e-3, 2e-3};
    const void *dcoords[] = {z};
    double dmn[3], dmx[3];
    EXPECT_EQ(db_CalcCoordExtents(dcoords, DB_DOUBLE, 1, 2, dmn, dmx), 0);
    EXPECT_EQ(dmn[0], 1e-3);
    EXPECT_EQ(dmx[0], 2e-3);
}

TEST_F(ArrayTest, InquireCompoundArray)
{
    int datatype = 0;
    // Each output pointer may be null when the caller does not want that value; here only the data
    // type is asked for.
    EXPECT_EQ(DBInqCompoundarray(file, "arr", nullptr, nullptr, nullptr, nullptr, &datatype), 0);
    EXPECT_EQ(datatype, DB_DOUBLE);

    char **elemnames = nullptr;
    int *elemlengths = nullptr;
    int nelems = 0, nvalues = 0;
    EXPECT_EQ(DBInqCompoundarray(file, "a/arr", &elemnames, &elemlengths, &nelems, &nvalues,
                                 &datatype),
              0);
    // A wrong count must end the test here, because the lines below index both arrays.
    ASSERT_EQ(nelems, 2);
    EXPECT_STREQ(elemnames[0], "a");
    EXPECT_STREQ(elemnames[1], "b");
    EXPECT_EQ(elemlengths[1], 3);
    EXPECT_EQ(nvalues, 5);
    // The log covers both inquiries. The plain name needs no directory change, while "a/arr" is
    // split into a switch to a, a read of arr and a switch back.
    EXPECT_EQ(driver.log, (std::vector<std::string>{"get_compoundarray arr", "set_dir a",
                                                    "get_compoundarray arr", "set_dir /"}));
    // The caller owns the results: each name is a separate allocation and has to be freed before
    // the array that points to it.
    free(elemnames[0]);
    free(elemnames[1]);
    free(elemnames);
    free(elemlengths);
}

TEST_F(ArrayTest, InquireCompoundArrayFailures)
{
    // Starting from 9 makes it visible that a failed lookup sets the count to 0.
    int nelems = 9;
    CaptureStderr();
    EXPECT_EQ(DBInqCompoundarray(file, "nope", nullptr, nullptr, &nelems, nullptr, nullptr), -1);
    EXPECT_EQ(DBInqCompoundarray(file, "", nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    // From here on errors are printed where they occur. The same failed lookup now gives two
    // lines, the driver's own and then that of the inquiry, where it gave one before.
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    EXPECT_EQ(DBInqCompoundarray(file, "nope", nullptr, nullptr, &nelems, nullptr, nullptr), -1);
    // Removing the driver's function has to come last, since a lookup after it ends in "Not
    // implemented" whatever the name.
    file->ops.get_compoundarray = nullptr;
    EXPECT_EQ(DBInqCompoundarray(file, "arr", nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "DBInqCompoundarray: Object not found: nope\n"
              "DBInqCompoundarray: Invalid argument: array name\n"
              "db_fake_GetCompoundarray: Object not found: nope\n"
              "DBInqCompoundarray: Low-level function call failed: DBGetCompoundarray\n"
              "DBInqCompoundarray: Not implemented: fake.brek\n");
    EXPECT_EQ(nelems, 0);
}

TEST_F(ArrayTest, ComponentNames)
{
    char **names = nullptr, **values = nullptr;
    // The return value is the number of components. Both string arrays belong to the caller, who
    // frees the strings first and then the arrays.
    EXPECT_EQ(DBGetComponentNames(file, "mesh1", &names, &values), 1);
    EXPECT_STREQ(names[0], "cycle");
    EXPECT_STREQ(values[0], "'<i>3'");
    free(names[0]);
    free(values[0]);
    free(names);
    free(values);

    CaptureStderr();
    EXPECT_EQ(DBGetComponentNames(nullptr, "mesh1", &names, &values), -1);
    EXPECT_EQ(DBGetComponentNames(file, "", &names, &values), -1);
    // The name is still empty, yet the report is now "Not implemented": the check for a missing
    // driver function comes before the check of the name.
    file->ops.get_component_names = nullptr;
    EXPECT_EQ(DBGetComponentNames(file, "", &names, &values), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "DBGetComponentNames: File not found or invalid permissions\n"
              "DBGetComponentNames: Invalid argument: object name\n"
              "DBGetComponentNames: Not implemented: fake.brek\n");
}

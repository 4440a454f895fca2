// The file drivers' targets: a workstation whose file cannot be made is
// not opened, and values that are not finite numbers never reach a file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "driver_test_util.h"
#include "ruv/drivers/ps_vector.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

using FileTargetTest = FileDriverTest;

// Every case must fail in the same way: -1, one exact message, workstation 1 still closed and no
// file left behind. The cases share identifier 1, so a failed open that kept it would also upset
// the cases after it.
TEST_F(FileTargetTest, WorkstationWhoseFileCannotBeMadeIsNotOpened)
{
    // The names below are relative, so a file made by mistake would land in the scratch directory,
    // where file_count sees it.
    InDirectory here(dir.path);
    struct Case {
        const char *name;
        int type;
        const char *target;  // null: no name given
    } cases[] = {
        {"PostScript in a missing directory", RUV_DRIVER_PS, "no/such/plot"},
        {"PostScript without a name", RUV_DRIVER_PS, nullptr},
        {"STL in a missing directory", RUV_DRIVER_STL, "no/such/model.stl"},
        {"STL without a name", RUV_DRIVER_STL, nullptr},
        {"STL with an empty name", RUV_DRIVER_STL, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(POpenWorkstation(1, c.target, c.type), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "POpenWorkstation: Ignoring function, error opening workstation.\n");
        // Standard error is captured to keep it out of the test log; its text is not checked.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(wsl_is_closed(1), 1);
        int error = 0, deferral, modification, empty;
        PInquireDisplayUpdateState(1, &error, &deferral, &modification, &empty);
        EXPECT_EQ(error, 3);  // no workstation is open
        EXPECT_EQ(file_count(dir.path), 0);
    }
    // The identifier is free for an open that can make its file.
    EXPECT_EQ(POpenWorkstation(1, "plot", RUV_DRIVER_PS), 0);
    PCloseWorkstation(1);
    EXPECT_TRUE(file_exists(dir.file("plot0000.ps")));
}

// Workstation 2 is opened first, so the failing open of 1 happens while another is in use.
TEST_F(FileTargetTest, FailedOpenLeavesTheOtherWorkstationsOpen)
{
    ASSERT_EQ(POpenWorkstation(2, dir.file("a").c_str(), RUV_DRIVER_PS), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(POpenWorkstation(1, dir.file("no/such/b").c_str(), RUV_DRIVER_PS), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wsl_is_closed(2), 0);
    // Starting error at -1 means the 0 expected below has to come from the inquiry.
    int error = -1, deferral, modification, empty;
    PInquireDisplayUpdateState(2, &error, &deferral, &modification, &empty);
    EXPECT_EQ(error, 0);
}

// A null name and an empty one are both refused with -1. The workstation's own file is the one
// that remains, so the count of 1 shows that neither call wrote anything.
TEST_F(FileTargetTest, VectorSaveWithoutANameMakesNoFile)
{
    InDirectory here(dir.path);
    ASSERT_EQ(POpenWorkstation(1, "plot", RUV_DRIVER_PS), 0);
    EXPECT_EQ(ps_write_vector(1, nullptr, "", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ps_write_vector(1, "", "", nullptr, nullptr, nullptr), -1);
    PCloseWorkstation(1);
    EXPECT_EQ(file_count(dir.path), 1);  // plot0000.ps alone
}

// Widths and colours that are not numbers: the default width, colour
// components 0; the page still renders.
TEST_F(FileTargetTest, NonFiniteValuesNeverReachAPostScriptFile)
{
    const float x[] = {0.1f, 0.9f}, y[] = {0.5f, 0.5f};
    build_structure(1, [&] {
        for (float width : {NaN, INF, -INF}) {
            PSetLineWidth(width);
            PPolyline(2, x, y);
        }
        // This width is finite but far too large for an integer; it comes out capped at
        // 1000000000.
        PSetLineWidth(1e30);
        PSetLineColorIndex(5);
        PPolyline(2, x, y);
    });
    std::string file = dir.file("p");
    ASSERT_EQ(POpenWorkstation(1, file.c_str(), RUV_DRIVER_PS), 0);
    // Colour 5 is used by the last polyline. NaN and infinity become 0 and the valid 0.5 is kept,
    // which gives the "0.0000 0.0000 0.5000 C" looked for below.
    PSetColorRepresentation(1, 5, NaN, INF, 0.5);
    post(1, 1);
    PUpdateWorkstation(1, 0);
    PCloseWorkstation(1);
    std::string doc = read_text(file + "0000.ps");
    // The last pattern is the smallest 32-bit integer, which converting NaN or an out-of-range
    // float to int yields on x86.
    for (const char *bad : {"nan", "NAN", "inf", "INF", "-2147483648"})
        EXPECT_EQ(doc.find(bad), std::string::npos) << bad;
    // The three non-finite widths each give the default 81. The page's state set-up writes that
    // width as well, hence at least three and not exactly three. The newlines in the pattern make
    // it match a whole line.
    EXPECT_GE(count_of(doc, "\n81 setlinewidth\n"), 3);
    EXPECT_EQ(count_of(doc, "\n1000000000 setlinewidth\n"), 1);
    EXPECT_EQ(count_of(doc, "0.0000 0.0000 0.5000 C\n"), 1);
    std::string errors;
    EXPECT_EQ(render_pages(file + "0000.ps", dir.path, &errors).size(), 1u) << errors;
}

// A facet with a corner that is not a number is left out; the others
// stay.
TEST_F(FileTargetTest, NonFiniteCornersNeverReachAnStlFile)
{
    // The three triangles differ in one corner: the second has NaN as the x of its middle corner,
    // the third infinity as the y of its last. Only the first can be written, as a single facet.
    const float good_x[] = {0, 1, 0}, good_y[] = {0, 0, 1}, z[] = {0, 0, 0};
    const float bad_x[] = {0, NaN, 0}, inf_y[] = {0, 0, INF};
    build_structure(1, [&] {
        PFillArea3(3, good_x, good_y, z);
        PFillArea3(3, bad_x, good_y, z);
        PFillArea3(3, good_x, inf_y, z);
    });
    std::string file = dir.file("m.stl");
    ASSERT_EQ(POpenWorkstation(1, file.c_str(), RUV_DRIVER_STL), 0);
    post(1, 1);
    PUpdateWorkstation(1, 0);
    // The file is read after the workstation is closed, so the text checked is the finished model.
    PCloseWorkstation(1);
    std::string text = read_text(file);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(count_of(text, "facet normal"), 1);
}

}  // namespace

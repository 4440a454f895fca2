// The reporter, the reporting levels and the public call frame.

#include "fake_driver.h"

#include <cstdlib>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

struct MessageCase {
    int number;
    const char *text;
};

// The texts are compared to the letter. The last two rows lie outside the known numbers and take
// the fallback "Error" followed by the number, which also has to cope with a negative one.
const MessageCase message_cases[] = {
    {0, "No error"},
    {1, "Bad file format type"},
    {2, "Not implemented"},
    {3, "File not found or invalid permissions"},
    {4, "<<Reserved>>"},
    {5, "Internal error"},
    {6, "Not enough memory"},
    {7, "Invalid argument"},
    {8, "Low-level function call failed"},
    {9, "Object not found"},
    {10, "Stelk database state error"},
    {11, "Too many server connections"},
    {12, "Protocol error"},
    {13, "Not a directory"},
    {14, "Too many open files"},
    {15, "Requested filter(s) not found"},
    {16, "Too many filters registered"},
    {17, "File already exists"},
    {18, "Specified file is actually a directory"},
    {19, "File lacks read permission"},
    {20, "System level error occured"},
    {21, "File lacks write permission"},
    {22, "Invalid variable name - only alphanumeric and `_'"},
    {23, "Error 23"},
    {-1, "Error -1"},
};

class ErrorTest : public FakeFileTest {
protected:
    // The driver fails deep inside, in a nested public call.
    void fail_deep_inside()
    {
        // Under the stop-on-error levels the failing DBGetVar never returns, so the flag behind it
        // stays false. At DB_REPORT_ALL it returns to this reader, which sets the flag and ends
        // with a null mesh. The flag thus tells whether the call was unwound or carried on.
        driver.get_quadmesh = [this](DBfile *f, const char *name) -> DBquadmesh * {
            void *v = DBGetVar(f, name);
            reached_after_failure = true;
            free(v);
            return nullptr;
        };
    }
    // GoogleTest builds a new fixture for each test, so the flag starts out false every time.
    bool reached_after_failure = false;
};

}  // namespace

TEST_F(ErrorTest, MessagesOfEveryNumber)
{
    for (const MessageCase &c : message_cases) {
        EXPECT_STREQ(db_ErrorMessage(c.number), c.text) << c.number;
        // Silencing the reporter keeps stderr quiet but still stores the error, which is how the
        // second check reads the text back through DBErrorText.
        DBSetErrorLevel(DB_REPORT_NONE, nullptr);
        db_ReportError(nullptr, c.number, "f");
        EXPECT_STREQ(DBErrorText(), c.text) << c.number;
    }
}

TEST_F(ErrorTest, ReportLineOfAnInvalidArgument)
{
    // An empty name and a null name must end in the same report.
    for (const char *name : {"", static_cast<const char *>(nullptr)}) {
        CaptureStderr();
        EXPECT_EQ(DBGetQuadmesh(file, name), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "DBGetQuadmesh: Invalid argument: quadmesh name\n");
    }
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "a-b"), nullptr);
    // For a bad character the name check prints its own three-line explanation first, and the
    // normal report line follows.
    EXPECT_EQ(GetCapturedStderr(),
              "\"a-b\" is an invalid name.  Brek variable\n"
              "names may contain only alphanumeric characters\n"
              "or the _ character.\n"
              "DBGetQuadmesh: Invalid variable name - only alphanumeric and `_': quadmesh name\n");
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(nullptr, "mesh1"), nullptr);
    // Without a detail the line ends after the message, with no trailing colon.
    EXPECT_EQ(GetCapturedStderr(), "DBGetQuadmesh: File not found or invalid permissions\n");
    // Each failed call must remove the catch point it set up; a depth other than 0 would mean that
    // one was left behind.
    EXPECT_EQ(db_CatchDepth(), 0);
}

TEST_F(ErrorTest, ReportWithoutFunctionOrDetail)
{
    CaptureStderr();
    // An empty function name drops the prefix and a null detail drops the suffix, each together
    // with its colon.
    db_ReportError(nullptr, DBE_NOMEM, "");
    db_ReportError("x", DBE_BADARGS, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Not enough memory\nInvalid argument: x\n");
}

// The error arises in a DBGetVar nested in the reader, but the single line names DBGetQuadmesh,
// the call the user made. The rest of the reader is skipped.
TEST_F(ErrorTest, TopLevelReportsOnceUnderTheOutermostName)
{
    fail_deep_inside();
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "mesh1"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "DBGetQuadmesh: Object not found: mesh1\n");
    EXPECT_FALSE(reached_after_failure);
    EXPECT_EQ(db_CatchDepth(), 0);
}

TEST_F(ErrorTest, SilentLevelKeepsTheLastError)
{
    fail_deep_inside();
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "mesh1"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
    // Nothing is printed, yet the text and the outermost function name stay available to a caller
    // who asks afterwards.
    EXPECT_STREQ(DBErrorText(), "Object not found");
    EXPECT_STREQ(DBErrorFunc(), "DBGetQuadmesh");
    EXPECT_FALSE(reached_after_failure);
}

// At this level the line appears at the point of failure, under the name of the driver function,
// and nothing is unwound. The reader then returns null by itself, and DBGetQuadmesh adds no second
// line.
TEST_F(ErrorTest, AllLevelPrintsAtOnceAndCarriesOn)
{
    fail_deep_inside();
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "mesh1"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "db_fake_GetVar: Object not found: mesh1\n");
    EXPECT_TRUE(reached_after_failure);
}

// With no public call active there is no catch point to unwind to, so db_ReportError has to return
// -1 to its caller. The top level prints at once in this case, as there is no outer call to do it
// later.
TEST_F(ErrorTest, ReportOutsideAnyCall)
{
    struct LevelCase {
        int level;
        const char *printed;
    };
    for (LevelCase c : {LevelCase{DB_REPORT_TOP, "f: Internal error: d\n"},
                        LevelCase{DB_REPORT_NONE, ""},
                        LevelCase{DB_REPORT_ALL, "f: Internal error: d\n"}}) {
        DBSetErrorLevel(c.level, nullptr);
        CaptureStderr();
        EXPECT_EQ(db_ReportError("d", DBE_INTERNAL, "f"), -1);
        EXPECT_EQ(GetCapturedStderr(), c.printed) << c.level;
    }
}

TEST_F(ErrorTest, CallbackReplacesThePrintedReport)
{
    // The variables are static so that the lambda can use them without a capture. They outlive the
    // test, so they are reset in case it is run again in the same process.
    static std::string seen;
    static int calls;
    seen.clear();
    calls = 0;
    DBSetErrorLevel(DB_REPORT_ALL, [](const char *detail) {
        calls++;
        seen = detail ? detail : "(none)";
    });
    CaptureStderr();
    db_ReportError("mesh9", DBE_NOTFOUND, "g");
    EXPECT_EQ(seen, "mesh9");
    // A missing detail reaches the callback as a null pointer, so a callback has to check before
    // using it.
    db_ReportError(nullptr, DBE_NOTFOUND, "g");
    EXPECT_EQ(seen, "(none)");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(GetCapturedStderr(), "");
}

// Suspensions are counted. After two of them the first resume still leaves the level at
// DB_REPORT_NONE, and only the second brings back DB_REPORT_ALL.
TEST_F(ErrorTest, SuspensionsNest)
{
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
    DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
    EXPECT_EQ(db_ErrorLevel(), DB_REPORT_NONE);
    DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
    EXPECT_EQ(db_ErrorLevel(), DB_REPORT_NONE);
    DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
    EXPECT_EQ(db_ErrorLevel(), DB_REPORT_ALL);
    // A resume without a suspension changes nothing.
    DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
    EXPECT_EQ(db_ErrorLevel(), DB_REPORT_ALL);
}

TEST_F(ErrorTest, StoredNameAndDetailAreCut)
{
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    // Both strings are longer than what is stored: 63 characters are kept of the function name and
    // 255 of the detail.
    std::string detail(300, 'd'), func(70, 'f');
    db_ReportError(detail.c_str(), DBE_BADARGS, func.c_str());
    EXPECT_EQ(std::string(DBErrorFunc()), std::string(63, 'f'));
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    CaptureStderr();
    // There is no direct query for the stored detail here. An empty detail makes the reporter
    // reuse the stored one, so this second report prints the cut string.
    db_ReportError("", DBE_BADARGS, "f");
    EXPECT_EQ(GetCapturedStderr(), "f: Invalid argument: " + std::string(255, 'd') + "\n");
}

// An empty detail means "use the last one", while null means "none" and also clears the store.
// After "x", the empty detail prints x again, null prints nothing, and the next empty detail finds
// nothing left to repeat.
TEST_F(ErrorTest, EmptyDetailRepeatsThePreviousOne)
{
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    CaptureStderr();
    db_ReportError("x", DBE_BADARGS, "f");
    db_ReportError("", DBE_NOTFOUND, "g");
    db_ReportError(nullptr, DBE_NOTFOUND, "h");
    db_ReportError("", DBE_NOTFOUND, "i");
    EXPECT_EQ(GetCapturedStderr(),
              "f: Invalid argument: x\ng: Object not found: x\nh: Object not found\n"
              "i: Object not found\n");
}

TEST_F(ErrorTest, NameCheck)
{
    struct NameCase {
        const char *name;
        int valid;
    };
    // Dots are allowed in the part before a colon and in ".." when a slash follows it; "./mesh"
    // and a bare ".." fail. An empty name passes, so a caller that needs a real name has to test
    // for that itself.
    const NameCase cases[] = {
        {"a/b_c1", 1}, {"../mesh", 1}, {"file:mesh", 1}, {"a/../b", 1}, {"", 1},
        {"file:", 1},  {"x.y:mesh", 1}, {"a.b", 0},     {"./mesh", 0},  {"a-b", 0},
        {"..", 0},     {"file:a b", 0},
    };
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    CaptureStderr();
    for (const NameCase &c : cases)
        EXPECT_EQ(db_VariableNameValid(c.name), c.valid) << c.name;
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(ErrorTest, TraceWritesOuterThenInnerNames)
{
    // The variable must exist so that the nested DBGetVar succeeds and the reader gets as far as
    // allocating the mesh. Names are traced in order of entry, nested calls included.
    driver.set_var("/mesh1", DB_INTEGER, std::string(4, '\0'), 1);
    driver.get_quadmesh = [](DBfile *f, const char *name) -> DBquadmesh * {
        free(DBGetVar(f, name));
        return DBAllocQuadmesh();
    };
    EXPECT_EQ(traced([this] { DBFreeQuadmesh(DBGetQuadmesh(file, "mesh1")); }),
              "DBGetQuadmesh\nDBGetVar\nDBAllocQuadmesh\n");
}

TEST_F(ErrorTest, SlashedNamesSwitchAndRestoreTheDirectory)
{
    DBquadmesh *qm = DBGetQuadmesh(file, "a/b/mesh1");
    ASSERT_NE(qm, nullptr);
    EXPECT_STREQ(qm->name, "mesh1");
    DBFreeQuadmesh(qm);
    EXPECT_EQ(driver.cwd, "/");
    // The name is split at its last slash: the reader is given just "mesh1" and runs inside /a/b.
    // The old directory is set again once it is done.
    EXPECT_EQ(driver.log, (std::vector<std::string>{"set_dir a/b", "get_quadmesh mesh1 in /a/b",
                                                    "set_dir /"}));
}

// The reader never returns normally here, so restoring the directory has to be part of the
// unwinding. The detail is "mesh1" because the reader was given the name without its path.
TEST_F(ErrorTest, UnwindingRestoresTheDirectory)
{
    fail_deep_inside();
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "a/mesh1"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "DBGetQuadmesh: Object not found: mesh1\n");
    EXPECT_EQ(driver.cwd, "/");
}

// Nothing is left after the slash to look up. Although this level normally lets a call carry on,
// the switch failure ends it with null: both context_switch and DBGetQuadmesh report, and the
// current directory is still "/".
TEST_F(ErrorTest, NameEndingInSlashFailsEvenAtTheAllLevel)
{
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "mesh/"), nullptr);
    EXPECT_EQ(GetCapturedStderr(),
              "context_switch: Object not found: mesh/\nDBGetQuadmesh: Object not found: mesh/\n");
    EXPECT_EQ(db_CatchDepth(), 0);
    EXPECT_EQ(driver.cwd, "/");
}

TEST_F(ErrorTest, NestedCallsPassSlashedNamesUnchanged)
{
    std::vector<std::string> seen;
    driver.get_quadmesh = [&seen](DBfile *f, const char *name) -> DBquadmesh * {
        seen.push_back(name);
        // The first entry makes the nested call and the second returns null, which ends the
        // recursion. The nested reader sees "a/inner" whole, since the path is split for the
        // outermost call and not for one made inside it.
        return seen.size() == 1 ? DBGetQuadmesh(f, "a/inner") : nullptr;
    };
    EXPECT_EQ(DBGetQuadmesh(file, "a/b/mesh1"), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"mesh1", "a/inner"}));
    EXPECT_EQ(driver.cwd, "/");
}

TEST_F(ErrorTest, CatchPointInsideACallStopsTheUnwinding)
{
    bool went_on = false;
    driver.get_quadmesh = [&went_on](DBfile *f, const char *) -> DBquadmesh * {
        DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr);
        // The failing DBGetVar unwinds to this catch point and no further, and db_WithCatchPoint
        // returns false. The resume stands outside the lambda because the failure would skip
        // anything after DBGetVar within it, leaving reporting suspended.
        bool ok = db_WithCatchPoint([f] { DBGetVar(f, "missing"); });
        DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
        went_on = !ok;
        return DBAllocQuadmesh();
    };
    CaptureStderr();
    DBquadmesh *qm = DBGetQuadmesh(file, "mesh1");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_NE(qm, nullptr);
    EXPECT_TRUE(went_on);
    DBFreeQuadmesh(qm);
    EXPECT_EQ(db_CatchDepth(), 0);
}

TEST_F(ErrorTest, ExhaustedMemoryInsideACallIsReported)
{
    // A C++ exception from the reader must not escape the public call. It is turned into a memory
    // error report and a null result, with the catch point removed as usual.
    driver.get_quadmesh = [](DBfile *, const char *) -> DBquadmesh * { throw std::bad_alloc(); };
    CaptureStderr();
    EXPECT_EQ(DBGetQuadmesh(file, "mesh1"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "DBGetQuadmesh: Not enough memory\n");
    EXPECT_EQ(db_CatchDepth(), 0);
}

TEST_F(ErrorTest, QuadmeshReaderCompletesLabelsAndIndexRanges)
{
    DBquadmesh *qm = DBGetQuadmesh(file, "mesh1");
    ASSERT_NE(qm, nullptr);
    EXPECT_STREQ(qm->labels[0], "X Axis");
    EXPECT_STREQ(qm->labels[1], "Y Axis");
    // The mesh has labels for two axes, so the third is null. The index ranges are still checked
    // for all three: each starts at 0 and its size equals the dimension.
    EXPECT_EQ(qm->labels[2], nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(qm->start_index[i], 0);
        EXPECT_EQ(qm->size_index[i], qm->dims[i]);
    }
    DBFreeQuadmesh(qm);
}

using ErrorDeathTest = ErrorTest;

TEST_F(ErrorDeathTest, AbortLevelsStopTheProcess)
{
    // In this style the child process runs the test binary anew up to the death statement, instead
    // of going on from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The bare 9 checks that this level aborts in the same way as DB_REPORT_ABORT.
    for (int level : {static_cast<int>(DB_REPORT_ABORT), 9}) {
        EXPECT_DEATH(
            {
                DBSetErrorLevel(level, nullptr);
                DBGetQuadmesh(file, "");
            },
            "DBGetQuadmesh: Invalid argument: quadmesh name\nBREK Aborting...\n");
    }
}

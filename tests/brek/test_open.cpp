// Opening, creating and closing files: the checks of the name, the driver
// ids, the probe, file ids, filters, the quiet inquiry, single precision,
// and the debug driver's trace.

#include "hxf_fixture.h"

#include "brek/db_drivers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Runs the open, create and close calls on real files below the fixture's path and compares the
// recorded reports with exact texts. A typical test writes a file, closes it, opens it again
// through the probe or a named driver, then checks the handle or the error. Reports pile up in one
// list that is compared whole, so it has to be cleared between steps. Permission tests work in a
// child process and hand their verdict back as a small status number.
class OpenTest : public HxfFileTest {
protected:
    // A closed Brek file with one variable.
    std::string brek_file(const std::string &name = "data.brek")
    {
        // The file is closed before its path is returned, so the test's own open starts without a
        // handle or file id left over from here.
        DBfile *f = create(name);
        double v[2] = {1, 2};
        int dims[1] = {2};
        EXPECT_EQ(DBWrite(f, "v", v, dims, 1, DB_DOUBLE), 0);
        EXPECT_EQ(DBClose(f), 0);
        return path(name);
    }
    // Reads the whole file as it stands on disk. A file that cannot be opened gives an empty
    // string, not an error.
    std::string contents(const std::string &name) const
    {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The text begins with the inner function's name, as recorded when every level reports. The driver
// names must appear in this order.
const char probe_failure[] =
    "db_unk_Open: Not implemented: attempted BREK drivers: HXF NetCDF Stelk debug";

TEST_F(OpenTest, TheProbeOpensABrekFileWithTheHxfDriver)
{
    std::string name = brek_file();
    DBfile *f = DBOpen(name.c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    // The caller asked for DB_UNKNOWN; the handle carries the driver that accepted the file.
    EXPECT_EQ(f->type, DB_HXF);
    EXPECT_STREQ(f->name, name.c_str());
    EXPECT_GE(f->fileid, 0);
    // An entry of 1 marks the id as taken, and closing sets it back to 0.
    EXPECT_EQ(db_FileIdTable[f->fileid], 1);
    EXPECT_EQ(DBGetVarLength(f, "v"), 2);
    // Copied first, because the handle must not be read once it is closed.
    int id = f->fileid;
    EXPECT_EQ(DBClose(f), 0);
    EXPECT_EQ(db_FileIdTable[id], 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(OpenTest, NoDriverTakesATextFile)
{
    write_text_file("notes.txt", "just some words\n");
    EXPECT_EQ(DBOpen(path("notes.txt").c_str(), DB_UNKNOWN, DB_READ), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{probe_failure});
    // At the unwinding level the outermost call reports once, with the detail.
    record_reports(DB_REPORT_TOP);
    reports().clear();
    EXPECT_EQ(DBOpen(path("notes.txt").c_str(), DB_UNKNOWN, DB_READ), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "DBOpen: Not implemented: attempted BREK drivers: HXF NetCDF Stelk debug"});
}

TEST_F(OpenTest, AFileOfTheOlderLayoutIsLeftToTheNextDriver)
{
    DBfile *f = create("older.brek");
    int x = 1, one[1] = {1};
    // The presence of a variable with this name is enough for the probe to pass the file over,
    // although the same driver wrote it. No later driver takes it either, so the full list of
    // attempts is reported.
    DBWrite(f, "_whatami", &x, one, 1, DB_INTEGER);
    DBClose(f);
    EXPECT_EQ(DBOpen(path("older.brek").c_str(), DB_UNKNOWN, DB_READ), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{probe_failure});
}

TEST_F(OpenTest, NameChecks)
{
    brek_file("afile");
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    // Each row yields exactly one report. Ids 10 and -1 are rejected as bad types, while 9 and 1
    // are accepted as types but cannot open. Mode 3 is refused although the driver and file are
    // good. Driver 6 gets as far as its own open function, so that report starts with
    // db_debug_open instead of DBOpen.
    const struct {
        std::string name;
        int driver, mode;
        std::string report;
    } cases[] = {
        {"afile", 10, 1, "DBOpen: Bad file format type: 10"},
        {"afile", -1, 1, "DBOpen: Bad file format type: -1"},
        {"afile", 9, 1, "DBOpen: Not implemented: 9"},
        {"afile", 1, 1, "DBOpen: Not implemented: 1"},
        {"afile", 5, 3, "DBOpen: Invalid argument: 3"},
        {"adir", 5, 1, "DBOpen: Specified file is actually a directory: " + path("adir")},
        {"missing", 5, 1, "DBOpen: File not found or invalid permissions: " + path("missing")},
        {"afile", 6, 1, "db_debug_open: Not implemented: Use DBCreate() instead"},
    };
    for (const auto &c : cases) {
        reports().clear();
        EXPECT_EQ(DBOpen(path(c.name).c_str(), c.driver, c.mode), nullptr) << c.report;
        EXPECT_EQ(reports(), std::vector<std::string>{c.report});
    }
    reports().clear();
    // With no name to quote, the report ends after the message, without a colon and detail.
    EXPECT_EQ(DBOpen(nullptr, 5, 1), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{"DBOpen: File not found or invalid permissions"});
}

TEST_F(OpenTest, AFailedStatIsNamed)
{
    brek_file("afile");
    // Uses a regular file as if it were a directory, so stat fails with ENOTDIR. A name that is
    // merely missing gets the "File not found" report instead.
    std::string name = path("afile/below");
    // The name of the error code is printed to standard output, apart from the report, so
    // capturing has to begin before the call.
    CaptureStdout();
    EXPECT_EQ(DBOpen(name.c_str(), DB_UNKNOWN, DB_READ), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "stat() failed with error: ENOTDIR\n");
    EXPECT_EQ(reports(), std::vector<std::string>{"DBOpen: System level error occured: " + name});
}

// Opens name in a child that cannot give up root's reading rights unless it
// is no longer root: 0 opened, 1 refused with error 19, 2 anything else.
int open_as_other_user(const std::string &name)
{
    // The reports recorded in the child are not visible to the parent, so the comparison happens
    // inside and only a number comes back.
    return as_other_user([&] {
        record_reports(DB_REPORT_ALL);
        reports().clear();
        DBfile *f = DBOpen(name.c_str(), DB_UNKNOWN, DB_READ);
        if (f)
            return DBClose(f) == 0 ? 0 : 2;
        return reports() == std::vector<std::string>{"DBOpen: File lacks read permission: " + name}
                   ? 1
                   : 2;
    });
}

TEST_F(OpenTest, AFileThisProcessCannotReadIsRefused)
{
    std::string name = brek_file("private.brek");
    // The child runs as nobody when this process is root: a file only its
    // owner may read is closed to it.  Otherwise the child is the owner, and
    // the owner's own bit is clear.
    ASSERT_EQ(chmod(name.c_str(), running_as_root() ? 0600 : 0044), 0);
    EXPECT_EQ(open_as_other_user(name), 1);
}

TEST_F(OpenTest, ReadabilityIsNotTheOwnerBit)
{
    // Without root the child would be the owner, whose clear bit refuses the read, and the case
    // could not be set up.
    if (!running_as_root())
        GTEST_SKIP() << "needs a reader other than the owner";
    std::string name = brek_file("shared.brek");
    ASSERT_EQ(chmod(name.c_str(), 0044), 0);  // the owner's bit is clear, others may read
    EXPECT_EQ(open_as_other_user(name), 0);
}

TEST_F(OpenTest, AppendingNeedsWritePermission)
{
    std::string name = brek_file("ro.brek");
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    // Status 1 means the append was not refused, 2 a wrong report, and 3 that the later read-only
    // open or its close failed.
    int status = as_other_user([&] {
        record_reports(DB_REPORT_ALL);
        reports().clear();
        if (DBOpen(name.c_str(), DB_UNKNOWN, DB_APPEND) != nullptr)
            return 1;
        if (reports() != std::vector<std::string>{"db_unk_Open: File lacks write permission: " + name})
            return 2;
        DBfile *f = DBOpen(name.c_str(), DB_UNKNOWN, DB_READ);  // reading needs no write test
        return f && DBClose(f) == 0 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(OpenTest, FileIdsRunOutAfter256OpenFiles)
{
    std::string name = brek_file();
    // The loop below ends on an open that is meant to fail, so reporting is off and the error is
    // read from db_LastError.
    record_reports(DB_REPORT_NONE);
    std::vector<DBfile *> open;
    // Each success holds on to one file id. The 257th open returns null and ends the loop.
    for (DBfile *f; (f = DBOpen(name.c_str(), DB_HXF, DB_READ));)
        open.push_back(f);
    EXPECT_EQ(open.size(), 256u);
    EXPECT_EQ(db_LastError(), DBE_MAXOPEN);
    // Frees exactly one id. If either failing open below kept it, the final open would find none
    // left.
    DBClose(open.back());
    open.pop_back();
    // A failing open gives its id back at once.
    EXPECT_EQ(DBOpen(path("missing").c_str(), DB_HXF, DB_READ), nullptr);
    write_text_file("text", "x");
    EXPECT_EQ(DBOpen(path("text").c_str(), DB_UNKNOWN, DB_READ), nullptr);
    DBfile *last = DBOpen(name.c_str(), DB_HXF, DB_READ);
    EXPECT_NE(last, nullptr);
    open.push_back(last);
    for (DBfile *f : open)
        DBClose(f);
}

TEST_F(OpenTest, CreateRefusesToReplaceUnlessAllowed)
{
    write_text_file("exists", "keep me");
    EXPECT_EQ(DBCreate(path("exists").c_str(), DB_NOCLOBBER, 0, nullptr, DB_HXF), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{"DBCreate: File already exists: " + path("exists")});
    // The refusal must come before the file is touched, so its old text is still there.
    EXPECT_EQ(contents("exists"), "keep me");
    DBfile *f = DBCreate(path("exists").c_str(), DB_CLOBBER, 0, nullptr, DB_HXF);
    ASSERT_NE(f, nullptr);
    DBClose(f);
    EXPECT_NE(contents("exists"), "keep me");

    // The three refusals are recorded together and compared as one ordered list.
    reports().clear();
    EXPECT_EQ(DBCreate(path("c0").c_str(), 0, 0, nullptr, DB_NETCDF), nullptr);
    EXPECT_EQ(DBCreate(path("c0").c_str(), 0, 0, nullptr, 10), nullptr);
    EXPECT_EQ(DBCreate(nullptr, 0, 0, nullptr, DB_HXF), nullptr);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "DBCreate: Not implemented: 0", "DBCreate: Bad file format type: 10",
                             "DBCreate: File not found or invalid permissions"}));
}

TEST_F(OpenTest, InqFileIsQuiet)
{
    std::string name = brek_file();
    write_text_file("notes.txt", "words");
    // The answer has three values: 1 for a Brek file, 0 for a file no driver takes or one that is
    // missing, and -1 for an empty name, which is the only case here that reports.
    EXPECT_EQ(DBInqFile(name.c_str()), 1);
    EXPECT_EQ(DBInqFile(path("notes.txt").c_str()), 0);
    EXPECT_EQ(DBInqFile(path("missing").c_str()), 0);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(DBInqFile(""), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{"DBInqFile: Invalid argument: filename"});
    // No file id is left behind.
    for (int id = 0; id < DB_MAX_FILES; id++)
        ASSERT_EQ(db_FileIdTable[id], 0) << id;
    // Reporting is back as it was.
    reports().clear();
    DBOpen(path("missing").c_str(), DB_UNKNOWN, DB_READ);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(OpenTest, ForceSingleReachesTheHxfDriver)
{
    EXPECT_EQ(DBForceSingle(1), 0);
    EXPECT_EQ(HJ_InqForceSingle(), 1);
    // The setting outlives the call, so it is switched off again before the test ends.
    EXPECT_EQ(DBForceSingle(0), 0);
    EXPECT_EQ(HJ_InqForceSingle(), 0);
    EXPECT_EQ(db_DriverForceSingle[DB_NETCDF], db_cdf_ForceSingle);
    // Counts the drivers that have a hook. A driver that gains one changes this total.
    int hooks = 0;
    for (DBForceSingleFunc f : db_DriverForceSingle)
        hooks += f != nullptr;
    EXPECT_EQ(hooks, 2);
}

TEST_F(OpenTest, CloseAndHoldNeedTheirSlots)
{
    EXPECT_EQ(DBClose(nullptr), -1);
    DBfile *f = create();
    // Files from this driver have no pause or continue function, so both calls fail and name the
    // file. The handle stays open and still needs its close.
    EXPECT_EQ(DBPause(f), -1);
    EXPECT_EQ(DBContinue(f), -1);
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "DBClose: File not found or invalid permissions",
                             "DBPause: Not implemented: " + path("t.brek"),
                             "DBContinue: Not implemented: " + path("t.brek")}));
    DBClose(f);
}

// Filter calls seen by the test filter.
std::vector<std::string> filter_calls;
// Records the file's type after the filter name, so "init tracer 2" means type 2.
int filter_init(DBfile *f, const char *name)
{
    filter_calls.push_back(std::string("init ") + name + " " + std::to_string(f->type));
    return 0;
}
// Leaves out the type, so the two kinds of call are easy to tell apart in the list.
int filter_open(DBfile *, const char *name)
{
    filter_calls.push_back(std::string("open ") + name);
    return 0;
}

TEST_F(OpenTest, RegisteredFiltersAreAttached)
{
    ASSERT_EQ(DBFilterRegistration("tracer", filter_init, filter_open), 0);
    filter_calls.clear();
    DBfile *f = create();
    const char names[] = "tracer";
    // Leaves out the terminating zero: the array has 7 bytes and 6 are written.
    int dims[1] = {sizeof names - 1};
    DBWrite(f, "_filters", names, dims, 1, DB_CHAR);
    // By the end of the write, init has run once and open not at all; reopening the file runs
    // both, init first.
    EXPECT_EQ(filter_calls, std::vector<std::string>{"init tracer 2"});
    filter_calls.clear();
    f = reopen(f);
    EXPECT_EQ(filter_calls, (std::vector<std::string>{"init tracer 2", "open tracer"}));
    DBClose(f);
    // Registers the name again with null functions, so that this test's functions are not left
    // behind for later tests.
    DBFilterRegistration("tracer", nullptr, nullptr);
}

TEST_F(OpenTest, TheDebugDriverTracesOnStandardOutput)
{
    record_reports(DB_REPORT_TOP);
    CaptureStdout();
    // The name "stdout" selects the standard output stream instead of creating a file called that.
    DBfile *f = DBCreate("stdout", DB_CLOBBER, 0, "test", DB_DEBUG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, DB_DEBUG);
    const char *elems[] = {"a", "b", "c"};
    int lengths[] = {4, 4, 4};
    double values[12] = {0};
    // Calls the driver's slot directly, without going through a public function.
    EXPECT_EQ(f->ops.put_compoundarray(f, "arr", elems, lengths, 3, values, 12, DB_DOUBLE, nullptr),
              0);
    EXPECT_EQ(DBFilters(f, stdout), 0);
    EXPECT_EQ(DBGetQuadmesh(f, "m"), nullptr);
    EXPECT_EQ(DBGetCompoundarray(f, "arr"), nullptr);
    EXPECT_EQ(DBClose(f), 0);
    // Shows that closing the handle left standard output usable; this line must be the last one
    // captured.
    printf("still open\n");
    EXPECT_EQ(GetCapturedStdout(), "Opened stdout: test\n"
                                   "DBPutCompoundarray:\n"
                                   "  name ........................ arr\n"
                                   "  number of simple arrays ..... 3\n"
                                   "  number of values ............ 12\n"
                                   "  data type ................... double\n"
                                   "Debug Device Driver\n"
                                   "Closed.\n"
                                   "still open\n");
    // The two details differ: the first quotes the file name, the second a text naming the driver.
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "DBGetQuadmesh: Not implemented: stdout",
                             "DBGetCompoundarray: Not implemented: Debug device driver"}));
}

TEST_F(OpenTest, TheDebugDriverWritesANamedFile)
{
    DBfile *f = DBCreate(path("trace.txt").c_str(), DB_CLOBBER, 0, "run 1", DB_DEBUG);
    ASSERT_NE(f, nullptr);
    const char *elems[] = {"x"};
    int lengths[] = {2};
    int values[2] = {0, 0};
    f->ops.put_compoundarray(f, "pair", elems, lengths, 1, values, 2, DB_INTEGER, nullptr);
    EXPECT_EQ(DBClose(f), 0);
    // Read only after the close, when buffered output has reached the file.
    EXPECT_EQ(contents("trace.txt"), "Opened " + path("trace.txt") + ": run 1\n"
                                     "DBPutCompoundarray:\n"
                                     "  name ........................ pair\n"
                                     "  number of simple arrays ..... 1\n"
                                     "  number of values ............ 2\n"
                                     "  data type ................... integer\n"
                                     "Closed.\n");
    // The parent directory does not exist, so the trace file cannot be created and no handle is
    // returned.
    EXPECT_EQ(DBCreate(path("nodir/trace.txt").c_str(), DB_CLOBBER, 0, nullptr, DB_DEBUG), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{"db_debug_create: File not found or invalid "
                                                  "permissions: " + path("nodir/trace.txt")});
}

}  // namespace

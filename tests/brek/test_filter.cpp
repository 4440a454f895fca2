// The registered-filter table and the filters a file's "_filters"
// variable installs.

#include "fake_driver.h"

#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Journal of filter callbacks in call order, each entry a word for the callback and the filter
// name it received. Tests register callbacks in the global db_FilterTable, store a list of names
// as the file's "/_filters" variable, run the installer and compare this journal. It outlives a
// test, so SetUp empties it.
std::vector<std::string> calls;

int record_open(DBfile *, const char *name)
{
    calls.push_back(std::string("open ") + name);
    return 0;
}

int record_init(DBfile *, const char *name)
{
    calls.push_back(std::string("init ") + name);
    return 0;
}

// Differs from record_open in its word alone, which shows whether a second registration replaced
// the first callback.
int other_open(DBfile *, const char *name)
{
    calls.push_back(std::string("other ") + name);
    return 0;
}

class FilterTest : public FakeFileTest {
protected:
    void SetUp() override
    {
        FakeFileTest::SetUp();
        calls.clear();
    }
    void TearDown() override
    {
        // The table outlives the test, so leftovers would count against the next one. Two null
        // callbacks remove an entry. The name is passed as a copy, so the call does not read its
        // argument out of the entry it is clearing.
        for (db_Filter &f : db_FilterTable)
            if (f.name)
                DBFilterRegistration(std::string(f.name).c_str(), nullptr, nullptr);
        FakeFileTest::TearDown();
    }

    // The count leaves out the terminator: "qulex" is stored as 5 characters, and the installer
    // has to stop by count.
    void set_filters(const std::string &text)
    {
        driver.set_var("/_filters", DB_CHAR, text, static_cast<int>(text.size()));
    }
};

// A slot is in use exactly when its name is set.
int registered()
{
    int n = 0;
    for (const db_Filter &f : db_FilterTable)
        n += f.name != nullptr;
    return n;
}

}  // namespace

TEST_F(FilterTest, TableTakes32Filters)
{
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(DBFilterRegistration(("f" + std::to_string(i)).c_str(), nullptr, record_open), 0);
    CaptureStderr();
    // The table is full, so a new name is refused and, as the count below shows, pushes nothing
    // out.
    EXPECT_EQ(DBFilterRegistration("f32", nullptr, record_open), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBFilterRegistration: Too many filters registered: f32\n");
    EXPECT_EQ(registered(), 32);
    // A name already there is replaced, not added.
    EXPECT_EQ(DBFilterRegistration("f5", record_init, other_open), 0);
    EXPECT_EQ(registered(), 32);
}

TEST_F(FilterTest, RegisterReplaceRemove)
{
    EXPECT_EQ(DBFilterRegistration("qulex", nullptr, record_open), 0);
    EXPECT_EQ(DBFilterRegistration("qulex", nullptr, other_open), 0);
    EXPECT_EQ(registered(), 1);
    set_filters("qulex");
    EXPECT_EQ(db_filter_install(file), 0);
    // One entry, from the later callback: the second registration took over the first one's slot.
    EXPECT_EQ(calls, (std::vector<std::string>{"other qulex"}));
    EXPECT_EQ(DBFilterRegistration("qulex", nullptr, nullptr), 0);
    EXPECT_EQ(registered(), 0);
    // Removing a name that was not registered succeeds and takes up no slot.
    EXPECT_EQ(DBFilterRegistration("never", nullptr, nullptr), 0);
    EXPECT_EQ(registered(), 0);
}

TEST_F(FilterTest, FiltersVariableInstallsAndNamesTheMissing)
{
    DBFilterRegistration("qulex", nullptr, record_open);
    // The doubled semicolon leaves an empty item, which is skipped and not reported as a missing
    // filter.
    set_filters("qulex;unknown1;;unknown2");
    CaptureStderr();
    // Missing filters are reported, yet the result is 0 and the filter that was found is still
    // opened.
    EXPECT_EQ(db_filter_install(file), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "db_filter_install: Requested filter(s) not found: unknown1;unknown2\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"open qulex"}));
}

TEST_F(FilterTest, SeparatorsAndRepeats)
{
    DBFilterRegistration("a", nullptr, record_open);
    DBFilterRegistration("b", nullptr, record_open);
    // Carriage return, newline and semicolon all separate names, and runs of them count as one
    // break. What remains is b, a, b: opened in the order of the text, not of registration, with
    // the repeat opened again.
    set_filters("\r\nb\n;a\rb;");
    EXPECT_EQ(db_filter_install(file), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"open b", "open a", "open b"}));
}

TEST_F(FilterTest, MissingListIsCut)
{
    std::string text;
    // Ten names of 16 characters and ten of 17, each with a semicolon, make 350 characters, well
    // past the 127 that the message may keep.
    for (int i = 0; i < 20; i++)
        text += "missing_filter_" + std::to_string(i) + ";";
    set_filters(text);
    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    EXPECT_EQ(db_filter_install(file), 0);
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    CaptureStderr();
    // The silent install above left its list of missing names behind. Raising the same error by
    // hand prints that stored text.
    db_ReportError("", DBE_NOFILTERS, "f");
    std::string line = GetCapturedStderr();
    // Skips the 7 characters of "found: ". The next line drops the newline, leaving the bare list.
    std::string detail = line.substr(line.find("found: ") + 7);
    detail.pop_back();
    EXPECT_LE(detail.size(), 127u);
    // Two names with their semicolons take 34 characters, and the 35th is the start of the third,
    // so the list is kept from its front.
    EXPECT_EQ(detail.compare(0, 35, "missing_filter_0;missing_filter_1;m"), 0);
}

TEST_F(FilterTest, NonCharacterFiltersVariable)
{
    DBFilterRegistration("qulex", nullptr, record_open);
    driver.set_var("/_filters", DB_INTEGER, std::string(4, '\0'), 1);
    CaptureStderr();
    // A variable of the wrong type is a failure, unlike a list that names unknown filters.
    EXPECT_EQ(db_filter_install(file), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "db_filter_install: Requested filter(s) not found: "
              "`_filters' is not a character variable\n");
    EXPECT_TRUE(calls.empty());
}

TEST_F(FilterTest, NothingToInstall)
{
    DBFilterRegistration("qulex", nullptr, record_open);
    CaptureStderr();
    EXPECT_EQ(db_filter_install(file), 0);
    set_filters("");
    EXPECT_EQ(db_filter_install(file), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(calls.empty());
}

TEST_F(FilterTest, AttachCallsInitsThenInstalls)
{
    DBFilterRegistration("one", record_init, nullptr);
    DBFilterRegistration("two", nullptr, record_open);
    DBFilterRegistration("three", record_init, record_open);
    set_filters("three");
    EXPECT_EQ(db_AttachFilters(file), 0);
    // Inits run for all registered filters that have one, in table order and whether or not the
    // file asks for them. Opens follow, for listed names alone, so "two" is not called.
    EXPECT_EQ(calls, (std::vector<std::string>{"init one", "init three", "open three"}));
}

// An open that fails after the driver made the file closes the file and
// gives its id back.
TEST_F(FilterTest, FailedOpenClosesTheFileAndFreesItsId)
{
    set_filters("nope");
    for (int level : {static_cast<int>(DB_REPORT_TOP), static_cast<int>(DB_REPORT_NONE)}) {
        DBSetErrorLevel(level, nullptr);
        // A second file on the same driver, so that its closing shows in driver.closes while the
        // fixture's own file stays open.
        DBfile *opened = fake_file(&driver);
        int closes = driver.closes;
        int id = -1;
        CaptureStderr();
        DBfile *result = db_PublicCall("DBOpen", static_cast<DBfile *>(nullptr),
                                       [&](DBCallFrame &) -> DBfile * {
            id = db_NextFileId(1);
            // The id must be on the file before the failure, or closing the file could not give it
            // back.
            opened->fileid = id;
            // The same missing filter that leaves a direct install at 0 makes the enclosing public
            // call fail, and the caller gets null in place of `opened`.
            db_AttachFilters(opened);
            return opened;
        });
        std::string printed = GetCapturedStderr();
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(driver.closes, closes + 1);
        ASSERT_GE(id, 0);
        // Zero marks a free slot. The clean-up must happen at both report levels, which differ in
        // the printed text alone.
        EXPECT_EQ(db_FileIdTable[id], 0);
        EXPECT_EQ(printed, level == DB_REPORT_TOP
                               ? "DBOpen: Requested filter(s) not found: nope\n"
                               : "");
    }
}

namespace {
// A value other than 0 and -1 shows that DBUninstall passes the driver's own result through.
int uninstall_result(DBfile *)
{
    return 42;
}
}  // namespace

TEST_F(FilterTest, Uninstall)
{
    // A driver without the hook has nothing to undo, which counts as success.
    EXPECT_EQ(DBUninstall(file), 0);
    file->ops.uninstall = uninstall_result;
    EXPECT_EQ(DBUninstall(file), 42);
    CaptureStderr();
    EXPECT_EQ(DBUninstall(nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBUninstall: File not found or invalid permissions\n");
}

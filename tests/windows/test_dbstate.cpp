// Window databases: shared handles and their references, reopening a file
// that changed, selections and snapshots, and the reset, show and inq
// commands on the sample database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/shell/util.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "tests/fixtures/hostile.h"
#include "tests/windows/windows_fixture.h"

namespace {

// The tabs, quotes and line end are part of the expected text, because the tests compare output
// character by character.
const char *QUAD_INFO = "\t'Korvex sample: quad meshes, materials, species'\n";

// Everything a successful open of the sample prints, in order: the name line, the file's own
// information line and a closing blank line. Tests compare it with EXPECT_EQ, so one extra line of
// output fails them.
std::string info_line(const std::string &name) { return "\tCurrent DB is: " + name + "\n" + QUAD_INFO + "\n"; }

// A copy of the quad sample in a directory of the test's own.
struct SampleCopy {
    // The file at path lies inside dir, which fixes the order of removal in the destructor.
    std::string dir, path;
    SampleCopy()
    {
        // mkdtemp writes the generated name over the six X's, so the template must be a writable
        // array and not a string literal. The result points into this array and is copied into dir
        // before the array goes out of scope.
        char tmpl[] = "/tmp/kvx_windows_XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/quad.brek";
        std::ifstream in(sample("quad.brek"), std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        // Both streams close when the constructor returns, so the copy is flushed to disk before a
        // test opens it.
        out << in.rdbuf();
    }
    // The file goes first, because rmdir removes only an empty directory.
    ~SampleCopy()
    {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    // Moves the modification time on from its present value instead of setting it to the clock's
    // time. The change then shows even when the whole test runs within one second. The contents
    // stay as they were.
    void touch(long seconds_later)
    {
        struct stat sb;
        stat(path.c_str(), &sb);
        // The access time is passed back unchanged, since utime sets both times at once.
        struct utimbuf t = {sb.st_atime, sb.st_mtime + seconds_later};
        utime(path.c_str(), &t);
    }
};

TEST_F(WindowsTest, OpeningTheSameUnchangedFileKeepsItsHandleAndTouchingItReopens)
{
    SampleCopy copy;
    // Open takes no window argument and works on the active one, here slot 0. The output is
    // captured so that the exact text can be compared.
    Output o = capture([&] { EXPECT_EQ(Open(copy.path.c_str()), 0); });
    EXPECT_EQ(o.out, info_line(copy.path));
    DBfile *h = GetWindowDB(0);
    ASSERT_NE(h, nullptr);
    o = capture([&] { EXPECT_EQ(Open(copy.path.c_str()), 0); });
    EXPECT_EQ(o.out, "") << "unchanged on disk: kept, nothing printed";
    EXPECT_EQ(GetWindowDB(0), h);
    copy.touch(10);
    o = capture([&] { EXPECT_EQ(Open(copy.path.c_str()), 0); });
    EXPECT_EQ(o.out, info_line(copy.path)) << "rewritten: closed and opened anew";
    // The new handle is not compared with h: h is closed by now, and a new one may be given the
    // same address, so equal pointers would prove nothing.
    ASSERT_NE(GetWindowDB(0), nullptr);
    // One reference means that the reopening dropped the old count and did not add to it.
    EXPECT_EQ(HandleReferences(GetWindowDB(0)), 1);
    // Looking up a variable goes through the handle, which shows that it is open and not merely
    // non-null.
    EXPECT_TRUE(DBInqVarExists(GetWindowDB(0), "_fileinfo"));
}

TEST_F(WindowsTest, TwoWindowsShowingOneFileShareItsHandle)
{
    std::string path = sample("quad.brek");
    capture([&] { Open(path.c_str()); });
    DBfile *h = GetWindowDB(0);
    // winnew only makes slot 1. Without the winset that follows, Open would still act on slot 0.
    // Slots count from 0 while the messages here count windows from 1, so slot 1 is window 2.
    winnew(1);
    winset(1);
    Output o = capture([&] { EXPECT_EQ(Open(path.c_str()), 0); });
    EXPECT_EQ(o.out, info_line(path));
    EXPECT_EQ(GetWindowDB(1), h) << "window 2 reuses window 1's handle";
    // One reference for each window showing the file. Closing slot 1's database below takes the
    // count from 2 to 1, and the handle must stay usable for slot 0.
    EXPECT_EQ(HandleReferences(h), 2);
    CloseWindowDB(1);
    EXPECT_EQ(HandleReferences(h), 1);
    EXPECT_TRUE(DBInqVarExists(GetWindowDB(0), "_fileinfo")) << "still open for window 1";
    // Window 2 opens the file again by itself when it next needs it.
    ASSERT_NE(GetWindowDB(1), nullptr);
    EXPECT_TRUE(DBInqVarExists(GetWindowDB(1), "_fileinfo"));
}

// Window 2 takes window 1's time states at its first activation.  Window 1
// then closes its database: the handle stays open while window 2's entries
// hold it, and closes with the last of them.
TEST_F(WindowsTest, ClosingAWindowNeverFreesAHandleAnotherWindowHolds)
{
    std::string path = sample("quad.brek");
    capture([&] { Open(path.c_str()); });
    DBfile *h = GetWindowDB(0);
    // Adds a second entry without a handle after the opened one. The entry made by Open stays
    // current, which is why slot 1's current handle is still h after the copy.
    AddTimeState(0, nullptr, TS_KIND_FILE, path.c_str(), "/");
    winnew(1);
    // The first activation copies both entries of slot 0. The count becomes 2, one for each
    // window's copy of the opened entry, as the entry with a null handle adds nothing.
    ActivateDisplay(1);
    EXPECT_EQ(HandleReferences(h), 2);
    ActivateDisplay(0);
    CloseWindowDB(0);
    // Closing clears the handle but keeps the entry, so current can still be dereferenced.
    EXPECT_EQ(GetDisplayDBState(0)->current->handle, nullptr);
    DBfile *kept = GetDisplayDBState(1)->current->handle;
    // An ASSERT, because the next line uses the pointer: if it were not h, going on could read a
    // handle that is already closed.
    ASSERT_EQ(kept, h);
    EXPECT_TRUE(DBInqVarExists(kept, "_fileinfo"));
    EXPECT_EQ(GetWindowDB(1), h);
    // Window 2 moves on to the next time state: the first one's handle is
    // given up by its window, and nothing else holds it.
    NextTimeState(1);
    // Drops whatever handle the second entry has. The GetWindowDB calls after it must open the
    // file again from the entry's path.
    CloseWindowDB(1);
    GetWindowDB(1);
    EXPECT_TRUE(DBInqVarExists(GetWindowDB(1), "_fileinfo"));
    // Deleting slot 1 and setting up its state again must not disturb slot 0, whose handle was
    // cleared further up. The GetWindowDB(0) below therefore opens the file afresh.
    windel(1, 1);
    InitWindowState(1);
    EXPECT_TRUE(DBInqVarExists(GetWindowDB(0), "_fileinfo"));
    FreeAllTimeStates();
    // With no entries left the path is a null pointer. This differs from a closed live link, which
    // leaves an entry whose path is an empty string.
    EXPECT_EQ(GetWindowDBPath(0), nullptr);
}

TEST_F(WindowsTest, ACallersHandleStaysTheCallers)
{
    // Opened by the test itself and not through Open, so the test owns this handle and has to
    // close it.
    DBfile *f = DBOpen(sample("quad.brek").c_str(), DB_UNKNOWN, DB_READ);
    ASSERT_NE(f, nullptr);
    SetTimeState(0, f, TS_KIND_FILE, sample("quad.brek").c_str());
    EXPECT_EQ(GetWindowDB(0), f);
    // Replaces the entry that held f. If the window owned the handle, this is where it would be
    // closed, and the lookup on the next line would fail.
    SetTimeState(0, nullptr, TS_KIND_FILE, "");
    EXPECT_TRUE(DBInqVarExists(f, "_fileinfo"));
    // A result of 0 shows that the handle was still open and that the caller is the one who closes
    // it.
    EXPECT_EQ(DBClose(f), 0);
}

TEST_F(WindowsTest, SimcloseWithoutANameLeavesOneEmptyEntry)
{
    capture([] { Open(sample("quad.brek").c_str()); });
    EXPECT_EQ(CloseLiveLink(nullptr), 0);
    const DisplayDBState &st = *GetDisplayDBState(0);
    EXPECT_EQ(st.nstates, 1);
    // The path is an empty string and not null, because one entry remains after the close.
    EXPECT_STREQ(GetWindowDBPath(0), "");
    EXPECT_EQ(st.current->handle, nullptr);
    // Without a name there is nothing to connect to, so the call returns -1.
    EXPECT_EQ(OpenLiveLink(nullptr), -1);
}

TEST_F(WindowsTest, ALiveLinksNameIsNoFileToExamine)
{
    // A simulation's name names no file: its entries take no file date.
    Output o = capture([] {
        SetTimeState(0, nullptr, TS_KIND_LIVE, "sim1");
        AddTimeState(0, nullptr, TS_KIND_LIVE, "sim1", "/");
    });
    // If the engine examined "sim1" as a file, the message expected at the end of this test would
    // appear here as well.
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(GetDisplayDBState(0)->nstates, 2);
    // A default FileVersion stands for an entry whose date was not taken.
    EXPECT_TRUE(GetDisplayDBState(0)->current->version == FileVersion());
    // A file's name that names nothing still says so.
    o = capture([] { SetTimeState(0, nullptr, TS_KIND_FILE, "/nowhere/none.brek"); });
    EXPECT_EQ(o.err, "Korvex Error: Unable to determine file information for file \"/nowhere/none.brek\".\n");
}

TEST_F(WindowsTest, AFileThatCannotBeOpenedLeavesTheWindowAsItWas)
{
    std::string path = sample("quad.brek");
    capture([&] { Open(path.c_str()); });
    Output o = capture([] { EXPECT_EQ(Open("/nowhere/none.brek"), -1); });
    // Looks for the line within the output instead of comparing the whole text, so other messages
    // of the failed open do not matter.
    EXPECT_NE(o.err.find("Korvex Error: (Open) -- Cannot open requested DB.\n"), std::string::npos);
    // The failed open must not replace the entry first and then give up: both the old path and a
    // usable handle have to survive.
    EXPECT_STREQ(GetWindowDBPath(0), path.c_str());
    EXPECT_NE(GetWindowDB(0), nullptr);
}

TEST_F(WindowsTest, HomeIsExpandedIntoAStringOfAnyLength)
{
    // 5000 characters are more than the 4096 of Linux's PATH_MAX, so a fixed buffer of that size
    // could not hold the result.
    std::string home(5000, 'h');
    const char *old = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may become invalid when setenv changes the
    // variable.
    std::string saved = old ? old : "";
    setenv("HOME", ("/" + home).c_str(), 1);
    EXPECT_EQ(expand_home("~/x.brek"), "/" + home + "/x.brek");
    EXPECT_EQ(expand_home("y.brek"), "y.brek");
    // HOME belongs to the whole process, so later tests would see the long value if it were not
    // put back.
    setenv("HOME", saved.c_str(), 1);
}

TEST_F(WindowsTest, SelectionsFollowTheirTableRules)
{
    // One more than the limit of 2048. Every element is the valid number 1, so it is the length of
    // the list that is refused and not its contents.
    std::vector<int> many(2049, 1);
    Output o = capture([&] { SetDBMats(0, many.data(), 2049, 0); });
    EXPECT_EQ(o.err, "Korvex Error: (SetDBMats) -- Exceeded number of mats.\n");
    // Leaves the state in which all materials are selected. While that state lasts, numbers passed
    // to SetDBMats select nothing, so this call has to come first.
    SetDBNoMats(0);
    // 0 lies below the range and 4000 above it, so {3, 0, 4000, 5} leaves {3, 5}. The bad numbers
    // are dropped one by one and the rest of the list is kept.
    const int mats[] = {3, 0, 4000, 5};
    SetDBMats(0, mats, 4, 0);
    int n = 0;
    int *list = GetDBMats(0, &n);
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{3, 5})) << "numbers outside 1-2048 skipped";
    // GetDBMats hands out an allocated copy, which the caller releases with free.
    free(list);
    const int species[] = {1, 2};
    // Selecting species of material 7 also selects the material itself: the list grows from {3, 5}
    // to {3, 5, 7} with no further SetDBMats.
    SetDBMatspecies(0, 7, species, 2, 0);
    list = GetDBMats(0, &n);
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{3, 5, 7}));
    free(list);
    list = GetDBMatspecies(0, 7, &n);
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{1, 2}));
    free(list);
    o = capture([] { Show(124); });
    EXPECT_EQ(o.out, "Material 7, components: \t1 2 \n\n");
    o = capture([] { Show(122); });
    EXPECT_EQ(o.out, "Active material numbers (3 total):\n3 5 7 \n\n");
    // Goes back to all materials: the flag is 1 and the list is empty. The species have a list of
    // their own, which still names material 7.
    Reset(122);
    EXPECT_EQ(GetDisplayDBState(0)->allmats, 1);
    EXPECT_TRUE(GetDisplayDBState(0)->mats.empty());
    EXPECT_EQ(GetDisplayDBState(0)->specmats, (std::vector<int>{7})) << "reset materials leaves the species";

    o = capture([] { EXPECT_EQ(SetDBCentering(0, 5), -1); });
    EXPECT_EQ(o.err, "Korvex Error: (SetDBCentering) Invalid centering mode.\n");
    // A getter given a bad slot reports it and returns -1, so a caller can tell this from a
    // centering mode.
    o = capture([] { EXPECT_EQ(GetDBCentering(30), -1); });
    EXPECT_EQ(o.err, "Korvex Error: (GetDBCentering) Invalid display index.\n");
}

TEST_F(WindowsTest, ASnapshotWithDataFillsTheWindowsBlockList)
{
    Output o = capture([] { Show(19); });
    EXPECT_EQ(o.out, "Active block numbers ( All ):\n\n");
    QMD blocks[4] = {};
    // The data structure holds an array of pointers to meshes, so the four blocks need this second
    // array.
    QMD *qmd[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
    MWD data = {};
    data.nqmesh = 4;
    data.qmd = qmd;
    // Four blocks counted from an origin of 1 give the numbers 1 to 4.
    data.nblocks = 4;
    data.blockorigin = 1;
    data.grouporigin = 1;
    // Besides returning a selection, the call writes the block numbers into the window while its
    // list is empty. The second Show(19) sees them there.
    DBSelection *sel = SnapshotDBSelection(0, &data);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->blocks, (std::vector<int>{1, 2, 3, 4}));
    // Frees the snapshot only. The window's own list must not share its storage, since it is
    // printed right after this.
    FreeDBSelection(sel);
    o = capture([] { Show(19); });
    EXPECT_EQ(o.out, "Active block numbers (4 total):\n\n1 2 3 4 \n");
    o = capture([] { Show(81); });
    // The data has a group origin but no groups, so the group selection stays as it was.
    EXPECT_EQ(o.out, "Active group numbers ( All ):\n\n");
}

TEST_F(WindowsTest, MaterialsOfAVariableComeFromItsDefinitionTheWindowOrTheData)
{
    // The two meshes share material 2. The union of {4, 2} and {2, 9} is expected sorted and
    // without the duplicate: {2, 4, 9}.
    int nos_a[] = {4, 2}, nos_b[] = {2, 9};
    DBmaterial ma = {}, mb = {};
    ma.nmat = 2, ma.matnos = nos_a;
    mb.nmat = 2, mb.matnos = nos_b;
    QMD q = {};
    q.mat = &ma;
    UMD u = {};
    u.mat = &mb;
    QMD *qs[] = {&q};
    UMD *us[] = {&u};
    MWD data = {};
    data.nqmesh = 1, data.qmd = qs, data.numesh = 1, data.umd = us;
    int n = 0;
    int *present = CollectMaterialNumbers(&data, &n);
    EXPECT_EQ(std::vector<int>(present, present + n), (std::vector<int>{2, 4, 9}));
    free(present);

    // The start value -1 is neither of the two results, so the checks show that the call sets the
    // flag.
    int all = -1, *list = nullptr;
    // "d" has no definition and the window selects no particular materials, so the numbers come
    // from the data.
    SelectMaterialsOfVar("d", &data, &all, &list, &n);
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{2, 4, 9}));
    EXPECT_EQ(all, 0);
    free(list);
    SelectMaterialsOfVar("d", nullptr, &all, &list, &n);
    EXPECT_EQ(all, 1) << "no selection and no materials in the data";
    free(list);
    // A window selecting all materials may list those that carry species;
    // that list selects nothing.
    const int one[] = {4};
    SetDBMats(0, one, 1, 0);
    SelectMaterialsOfVar("d", &data, &all, &list, &n);
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{2, 4, 9}));
    free(list);
    SetDBNoMats(0);
    SetDBMats(0, one, 1, 0);
    SelectMaterialsOfVar("d", &data, &all, &list, &n);
    // The window now selects material 4 alone, and the data has it, so the window's list wins over
    // the full {2, 4, 9}.
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{4}));
    free(list);
    // The hook returns 0 and an allocated list for a variable it knows, and -1 for any other name,
    // which sends the search on to the window and the data.
    SetDefvarMatlistLookup([](const char *name, int **out, int *count) {
        if (std::string(name) != "dv")
            return -1;
        *out = static_cast<int *>(malloc(3 * sizeof(int)));
        (*out)[0] = 9, (*out)[1] = 7, (*out)[2] = 2;
        *count = 3;
        return 0;
    });
    SelectMaterialsOfVar("dv", &data, &all, &list, &n);
    // The definition's {9, 7, 2} is filtered by the data's {2, 4, 9}: 7 drops out and the
    // definition's order stays. The window's selection of 4 plays no part.
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{9, 2})) << "its own materials the data has";
    free(list);
    // The hook is shared by the process, so it is taken out again before other tests run.
    SetDefvarMatlistLookup(nullptr);
}

TEST_F(WindowsTest, InqAndResetOnTheSampleDatabase)
{
    std::string path = sample("quad.brek");
    capture([&] { Open(path.c_str()); });
    Output o = capture([] { ShowStatus(); });
    EXPECT_EQ(o.out, "Current Status:\n\tDatabase = " + path + "\n\tCycle = 100; Time = 1.5; #Materials = all\n\n");
    SetDBNoMats(0);
    const int two[] = {1, 2};
    SetDBMats(0, two, 2, 0);
    o = capture([] { ShowStatus(); });
    // With a selection in force the status gives the number of materials in place of "all".
    EXPECT_NE(o.out.find("#Materials = 2\n"), std::string::npos);

    o = capture([] { EXPECT_EQ(Reset(999), -1); });
    EXPECT_EQ(o.err, "Korvex Error: (Reset) -- Do not know how to reset that.\n");
    // Unlike Reset, Show reports an unknown option on standard output and not as an error.
    o = capture([] { EXPECT_EQ(Show(999), -1); });
    EXPECT_EQ(o.out, "Unknown SHOW option.\n\n");
}

// Variables the engine knows by name, stored with another type or length:
// each is read as what it is or left alone with one message, and the
// window opens the file all the same.
TEST_F(WindowsTest, KnownVariablesAreReadOnlyAsWhatTheyHold)
{
    using namespace kvx_hostile;
    const std::string ignored = " of the file is not one number within range; it is ignored.\n";
    // One row for each file, with what the open and the later inq should print. An unusable cycle
    // is shown as 0 and does not spoil the time, while a time or cycle stored as a double is
    // accepted without a message.
    const struct {
        const char *file;
        std::string open_err;   // of the open
        std::string status;     // the inq line's numbers
        std::string inq_err;
    } cases[] = {
        {FILEINFO_INT, "Korvex Error: (Open) -- \"_fileinfo\" of the file is not a text; it is ignored.\n",
         "Cycle = 100; Time = 1.5", ""},
        {FILEINFO_LONG,
         "Korvex Error: (Open) -- \"_fileinfo\" of the file holds 70000 characters, more than 65536; it is "
         "ignored.\n",
         "Cycle = 100; Time = 1.5", ""},
        {DEFVARS_DOUBLE,
         "Korvex Error: (defvar) -- \"_korvex_defvars\" of the file is not a text; it is ignored.\n",
         "Cycle = 100; Time = 1.5", ""},
        {CYCLE_INTS, "", "Cycle = 0; Time = 1.5", "Korvex Error: (inq) -- \"cycle\"" + ignored},
        {CYCLE_TEXT, "", "Cycle = 0; Time = 1.5", "Korvex Error: (inq) -- \"cycle\"" + ignored},
        {TIME_DOUBLE, "", "Cycle = 100; Time = 2.5", ""},
        {CYCLE_DOUBLE, "", "Cycle = 100; Time = 1.5", ""},
    };
    // Each file is opened in the same window over the one before, so a value or message left from
    // the previous file would show up in this comparison.
    for (const auto &c : cases) {
        // Adds the file's name to any failure inside the loop, as the checks are the same for each
        // row.
        SCOPED_TRACE(c.file);
        std::string path = std::string(KVX_BINARY_DIR) + "/hostile/" + c.file;
        Output o = capture([&] { EXPECT_EQ(Open(path.c_str()), 0); });
        EXPECT_EQ(o.err, c.open_err);
        EXPECT_EQ(o.out, "\tCurrent DB is: " + path + "\n\n") << "no information line but the name";
        o = capture([] { ShowStatus(); });
        EXPECT_EQ(o.err, c.inq_err);
        EXPECT_EQ(o.out, "Current Status:\n\tDatabase = " + path + "\n\t" + c.status + "; #Materials = all\n\n");
    }
}

}  // namespace

// File ids, the table of contents, the directory switch and the directory
// operations of an open file.

#include "fake_driver.h"

#include <cstdlib>
#include <cstring>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Fixture for the id table, the table of contents and the directory calls of an open file. Its
// base supplies a fake `driver` and a `file` opened on it. What the library asks of the driver
// lands in driver.log, so a test proves both the calls made and the calls skipped by comparing
// that log with an exact list. Driver.cwd shows which directory the file ended up in.
class FileTest : public FakeFileTest {};

}  // namespace

TEST_F(FileTest, FileIdsRotate)
{
    int a = db_NextFileId(1);
    ASSERT_GE(a, 0);
    db_ReleaseFileId(a);
    int b = db_NextFileId(1);
    // The search goes on from the last id handed out, so an id just released is not reused at
    // once. After 255 the next id is 0.
    EXPECT_EQ(b, (a + 1) % 256);
    db_ReleaseFileId(b);
    // A free slot reads 0 in the table, so storing the mark 0 unchanged would make a held id look
    // free.
    int c = db_NextFileId(0);
    EXPECT_NE(db_FileIdTable[c], 0);  // held even with mark 0
    db_ReleaseFileId(c);
}

TEST_F(FileTest, The257thIdIsRefused)
{
    std::vector<int> held;
    // Counts on all 256 slots being free at the start. An id leaked by an earlier test would show
    // here as a smaller count.
    for (int id; (id = db_NextFileId(1)) >= 0;)
        held.push_back(id);
    EXPECT_EQ(held.size(), 256u);
    EXPECT_EQ(db_NextFileId(1), -1);
    int freed = held[100];
    db_ReleaseFileId(freed);
    // With a single slot free, the search has to come round to it from wherever it last stopped.
    EXPECT_EQ(db_NextFileId(1), freed);
    // The id released above was handed out again, so `held` once more matches the ids in use and
    // each is released once.
    for (int id : held)
        db_ReleaseFileId(id);
    // One below and one past the valid range 0 to 255. Both calls must return without touching the
    // table.
    db_ReleaseFileId(-1);
    db_ReleaseFileId(256);
}

TEST_F(FileTest, TocReleaseFreesEveryList)
{
    // Pointers to members let one loop fill all the lists. A list and its count are paired by
    // position, so both arrays must keep the same order: entry 5 is qmesh_names here and nqmesh
    // below.
    char **DBtoc::*lists[] = {
        &DBtoc::curve_names,   &DBtoc::multimesh_names, &DBtoc::multivar_names,
        &DBtoc::multimat_names, &DBtoc::multimatspecies_names, &DBtoc::qmesh_names,
        &DBtoc::qvar_names,    &DBtoc::ucdmesh_names,  &DBtoc::ucdvar_names,
        &DBtoc::ptmesh_names,  &DBtoc::ptvar_names,    &DBtoc::mat_names,
        &DBtoc::matspecies_names, &DBtoc::var_names,   &DBtoc::obj_names,
        &DBtoc::dir_names,     &DBtoc::array_names,
    };
    int DBtoc::*counts[] = {
        &DBtoc::ncurve, &DBtoc::nmultimesh, &DBtoc::nmultivar, &DBtoc::nmultimat,
        &DBtoc::nmultimatspecies, &DBtoc::nqmesh, &DBtoc::nqvar, &DBtoc::nucdmesh,
        &DBtoc::nucdvar, &DBtoc::nptmesh, &DBtoc::nptvar, &DBtoc::nmat,
        &DBtoc::nmatspecies, &DBtoc::nvar, &DBtoc::nobj, &DBtoc::ndir, &DBtoc::narrays,
    };
    // Adding a list stops the build here, a reminder that the loop below runs to a literal 17.
    static_assert(sizeof(lists) / sizeof(lists[0]) == 17, "seventeen lists");
    DBtoc *toc = db_AllocToc();
    ASSERT_NE(toc, nullptr);
    DBtoc zero;
    memset(&zero, 0, sizeof zero);
    // Comparing raw bytes covers the pointers and the counts together, including fields this test
    // does not name.
    EXPECT_EQ(memcmp(toc, &zero, sizeof zero), 0);
    for (size_t i = 0; i < 17; i++) {
        toc->*lists[i] = static_cast<char **>(calloc(2, sizeof(char *)));
        (toc->*lists[i])[0] = save_string("x");
        (toc->*lists[i])[1] = save_string("y");
        toc->*counts[i] = 2;
    }
    // The file takes the table over. The arrays and strings made above are now db_FreeToc's to
    // release, and the test frees none of them itself.
    file->toc = toc;
    EXPECT_EQ(db_FreeToc(file), 0);
    EXPECT_EQ(file->toc, nullptr);
    // With no table left the call still succeeds, so a caller need not check first.
    EXPECT_EQ(db_FreeToc(file), 0);
    CaptureStderr();
    EXPECT_EQ(db_FreeToc(nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "db_FreeToc: File not found or invalid permissions\n");
    EXPECT_EQ(db_FreeFile(nullptr), 0);
}

TEST_F(FileTest, ContextSwitchCases)
{
    struct SwitchCase {
        const char *name;
        const char *leaf;
        std::vector<std::string> log;   // driver calls of switch and restore
    };
    // All rows start in /a. A bare name needs no driver call. Otherwise the name is split at its
    // last slash: "/a/b/mesh1" gives the directory "/a/b" and the leaf "mesh1", while "/mesh1"
    // keeps "/" as its directory. Restoring goes back by absolute path, even after a relative
    // change.
    const SwitchCase cases[] = {
        {"mesh1", "mesh1", {}},
        {"/mesh1", "mesh1", {"set_dir /", "set_dir /a"}},
        {"b/mesh1", "mesh1", {"set_dir b", "set_dir /a"}},
        {"/a/b/mesh1", "mesh1", {"set_dir /a/b", "set_dir /a"}},
    };
    driver.cwd = "/a";
    for (const SwitchCase &c : cases) {
        driver.log.clear();
        const char *leaf = nullptr;
        db_SavedDir *saved = context_switch(file, c.name, &leaf);
        // A bare name also yields a saved state, because null is kept for failure.
        ASSERT_NE(saved, nullptr) << c.name;
        EXPECT_STREQ(leaf, c.leaf);
        EXPECT_EQ(context_restore(file, saved), 0);
        EXPECT_EQ(driver.log, c.log) << c.name;
        EXPECT_EQ(driver.cwd, "/a");
    }
}

TEST_F(FileTest, ContextSwitchFailures)
{
    // At this level a message carries the name of the function that raised it. That tells the two
    // refusals apart: context_switch itself rejects a name without a leaf, and the driver rejects
    // the missing directory.
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    const char *leaf = nullptr;
    CaptureStderr();
    EXPECT_EQ(context_switch(file, "a/", &leaf), nullptr);
    EXPECT_EQ(context_switch(file, "nodir/mesh1", &leaf), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "context_switch: Object not found: a/\n"
                                   "db_fake_SetDir: Not a directory: nodir\n");
    EXPECT_EQ(driver.cwd, "/");
}

namespace {
int set_dir_id_calls;
// Goes to /a whatever id it is given. The id that was passed can be checked in the log alone.
int fake_set_dir_id(DBfile *f, int id)
{
    set_dir_id_calls++;
    fake_driver_of(f)->log.push_back("set_dir_id " + std::to_string(id));
    fake_driver_of(f)->cwd = "/a";
    return 0;
}
}  // namespace

TEST_F(FileTest, ContextRestoreChangesBackByIdWhenTheDriverCan)
{
    file->ops.set_dir_id = fake_set_dir_id;
    driver.cwd = "/a";
    // The switch must save this id, since the restore is expected to hand 7 back to the driver.
    file->dirid = 7;
    const char *leaf = nullptr;
    db_SavedDir *saved = context_switch(file, "b/mesh1", &leaf);
    ASSERT_NE(saved, nullptr);
    // Logs the directory the driver is in, which proves that the relative name "b" led to /a/b
    // before the restore.
    DBNewToc(file);
    context_restore(file, saved);
    EXPECT_EQ(driver.log, (std::vector<std::string>{"set_dir b", "new_toc /a/b", "set_dir_id 7"}));
    EXPECT_EQ(context_restore(nullptr, nullptr), 0);
}

TEST_F(FileTest, ASwitchIntoTheCurrentDirectoryHasNothingToChangeBack)
{
    // A driver whose only directory is the root takes no id but its own:
    // a slashed name of the current directory must not ask it to change.
    file->ops.set_dir_id = fake_set_dir_id;
    for (const char *cwd : {"/a", "/"}) {
        driver.cwd = cwd;
        // Builds a table first, so that a needless directory change would show as a lost or
        // replaced pointer below.
        ASSERT_EQ(DBNewToc(file), 0);
        const DBtoc *toc = file->toc;
        driver.log.clear();
        // Avoids a doubled slash at the root: "/a" gives "/a/mesh1" and "/" gives "/mesh1".
        std::string name = std::string(cwd) + (std::strcmp(cwd, "/") ? "/mesh1" : "mesh1");
        const char *leaf = nullptr;
        db_SavedDir *saved = context_switch(file, name.c_str(), &leaf);
        ASSERT_NE(saved, nullptr) << name;
        EXPECT_STREQ(leaf, "mesh1");
        EXPECT_EQ(context_restore(file, saved), 0);
        // The message is built just when the check fails, and then the log does have a first
        // entry.
        EXPECT_TRUE(driver.log.empty()) << name << ": " << driver.log.front();
        EXPECT_EQ(file->toc, toc) << "the table of contents of a directory never left is kept";
    }
}

TEST_F(FileTest, SetDirSkipsTheCurrentDirectory)
{
    DBNewToc(file);
    ASSERT_NE(file->toc, nullptr);
    EXPECT_EQ(DBSetDir(file, "."), 0);
    EXPECT_EQ(DBSetDir(file, "/"), 0);
    EXPECT_TRUE(driver.log == std::vector<std::string>{"new_toc /"});
    EXPECT_NE(file->toc, nullptr);
    EXPECT_EQ(DBSetDir(file, "a"), 0);
    // The table described the directory just left, so a real change drops it.
    EXPECT_EQ(file->toc, nullptr);
    EXPECT_EQ(driver.cwd, "/a");
    CaptureStderr();
    EXPECT_EQ(DBSetDir(file, ""), -1);
    // Fails because the change to "a" dropped the table, which DBSetDirID needs.
    EXPECT_EQ(DBSetDirID(file, 3), -1);
    EXPECT_EQ(GetCapturedStderr(), "DBSetDir: Invalid argument: path\n"
                                   "DBSetDirID: Invalid argument: missing table of contents\n");
}

TEST_F(FileTest, TocIsBuiltOnDemand)
{
    driver.add("/", "m1", &DBtoc::qmesh_names, &DBtoc::nqmesh);
    DBtoc *toc = DBGetToc(file);
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->nqmesh, 1);
    EXPECT_EQ(DBGetToc(file), toc);
    EXPECT_EQ(DBNewToc(file), 0);
    // The three calls above cost one build. DBGetToc makes the table when there is none, and
    // DBNewToc succeeds without rebuilding an existing one.
    EXPECT_EQ(driver.log, (std::vector<std::string>{"new_toc /"}));
    file->ops.new_toc = nullptr;
    CaptureStderr();
    // At the starting report level the failure inside DBNewToc ends the outer call, which returns
    // null although the file still holds its table. With all errors reported, as below, the inner
    // failure is printed and DBGetToc carries on to return that table.
    EXPECT_EQ(DBGetToc(file), nullptr);
    DBSetErrorLevel(DB_REPORT_ALL, nullptr);
    EXPECT_EQ(DBGetToc(file), toc);
    EXPECT_EQ(GetCapturedStderr(), "DBGetToc: Not implemented: fake.brek\n"
                                   "DBNewToc: Not implemented: fake.brek\n");
}

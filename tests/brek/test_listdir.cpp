// The directory listing: categories, headers and columns, compared with
// goldens, and the collected form.

#include "fake_driver.h"

#include <cstdlib>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {


// The tests run db_hxf_ListDir2 on a fake driver whose directories are filled in memory, and
// compare what it prints with stored golden texts. SetUp puts entries into the root and /d1 and
// leaves /d2 without any; listing() runs one call and returns its output. The order of the entries
// is part of the data, because names within a category are listed as they were added.
class ListDirTest : public FakeFileTest {
protected:
    void SetUp() override
    {
        FakeFileTest::SetUp();
        // Member pointers name the list and its count, so one loop can fill every category. The
        // two must belong to the same category, or a count would no longer match its list.
        struct Entry {
            const char *dir, *name;
            char **DBtoc::*list;
            int DBtoc::*count;
        };
        const Entry entries[] = {
            {"/", "d1", &DBtoc::dir_names, &DBtoc::ndir},
            {"/", "d2", &DBtoc::dir_names, &DBtoc::ndir},
            {"/", "blocks", &DBtoc::multimesh_names, &DBtoc::nmultimesh},
            {"/", "mesh2", &DBtoc::qmesh_names, &DBtoc::nqmesh},
            {"/", "mesh1", &DBtoc::qmesh_names, &DBtoc::nqmesh},
            {"/", "hex_mesh", &DBtoc::ucdmesh_names, &DBtoc::nucdmesh},
            {"/", "particles", &DBtoc::ptmesh_names, &DBtoc::nptmesh},
            {"/", "pressure", &DBtoc::qvar_names, &DBtoc::nqvar},
            {"/", "density", &DBtoc::qvar_names, &DBtoc::nqvar},
            {"/", "velocity_magnitude", &DBtoc::qvar_names, &DBtoc::nqvar},
            {"/", "temperature", &DBtoc::ucdvar_names, &DBtoc::nucdvar},
            {"/", "mass", &DBtoc::ptvar_names, &DBtoc::nptvar},
            {"/", "mesh1_zonelist", &DBtoc::obj_names, &DBtoc::nobj},
            {"/", "hex_facelist", &DBtoc::obj_names, &DBtoc::nobj},
            {"/", "blockvar", &DBtoc::multivar_names, &DBtoc::nmultivar},
            {"/", "blockmat", &DBtoc::multimat_names, &DBtoc::nmultimat},
            {"/", "blockspec", &DBtoc::multimatspecies_names, &DBtoc::nmultimatspecies},
            {"/", "line", &DBtoc::curve_names, &DBtoc::ncurve},
            {"/", "_fileinfo", &DBtoc::var_names, &DBtoc::nvar},
            {"/", "cycle", &DBtoc::var_names, &DBtoc::nvar},
            {"/", "time", &DBtoc::var_names, &DBtoc::nvar},
            {"/", "mat1", &DBtoc::mat_names, &DBtoc::nmat},
            {"/", "spec1", &DBtoc::matspecies_names, &DBtoc::nmatspecies},
            {"/", "arr", &DBtoc::array_names, &DBtoc::narrays},
            {"/d1", "c9", &DBtoc::curve_names, &DBtoc::ncurve},
            {"/d1", "v9", &DBtoc::var_names, &DBtoc::nvar},
            {"/d1", "m9", &DBtoc::qmesh_names, &DBtoc::nqmesh},
        };
        driver.add_dir("/d1");
        driver.add_dir("/d2");
        for (const Entry &e : entries)
            driver.add(e.dir, e.name, e.list, e.count);
    }

    // The zero and the two null pointers at the end of the call ask for printing and not for
    // collected names. The arguments are cast only because the function takes char pointers.
    std::string listing(std::vector<const char *> args)
    {
        std::vector<char *> argv;
        for (const char *a : args)
            argv.push_back(const_cast<char *>(a));
        CaptureStdout();
        EXPECT_EQ(db_hxf_ListDir2(file, argv.data(), static_cast<int>(argv.size()), 0,
                                  nullptr, nullptr),
                  0);
        return GetCapturedStdout();
    }
};

}  // namespace

TEST_F(ListDirTest, DefaultCategoriesMatchGolden)
{
    EXPECT_EQ(listing({}), golden("listdir_default.txt"));
    EXPECT_EQ(listing({"."}), golden("listdir_default.txt"));
}

// -a means the same as all nine letters, and letters add up across options: one option or three
// give the same listing.
TEST_F(ListDirTest, AllCategoriesMatchGolden)
{
    EXPECT_EQ(listing({"-a"}), golden("listdir_all.txt"));
    EXPECT_EQ(listing({"-cxrsAdMmv"}), golden("listdir_all.txt"));
    EXPECT_EQ(listing({"-cx", "-rsA", "-dMmv"}), golden("listdir_all.txt"));
}

TEST_F(ListDirTest, OtherDirectoriesAreEnteredAndLeft)
{
    // Clearing the log drops whatever the set-up recorded, so the comparison covers this listing
    // alone.
    driver.log.clear();
    EXPECT_EQ(listing({"-c", "d1", "-x", "d2", "/d1"}), golden("listdir_d1.txt"));
    EXPECT_EQ(driver.cwd, "/");
    // Each directory is entered, its table built, and the starting directory restored before the
    // next one. That return is what lets the relative name d2 resolve after d1 was listed.
    EXPECT_EQ(driver.log, (std::vector<std::string>{"set_dir d1", "new_toc /d1", "set_dir /",
                                                    "set_dir d2", "new_toc /d2", "set_dir /",
                                                    "set_dir /d1", "new_toc /d1", "set_dir /"}));
}

// No category has an entry in d2, so even -a prints no header.
TEST_F(ListDirTest, EmptyDirectoryPrintsNothing)
{
    EXPECT_EQ(listing({"-a", "d2"}), "");
}

// The c is valid and the z is not; the whole call fails before anything is printed for the valid
// letter.
TEST_F(ListDirTest, UnknownOptionLetter)
{
    char opt[] = "-cz";
    char *argv[] = {opt};
    CaptureStderr();
    CaptureStdout();
    EXPECT_EQ(db_hxf_ListDir2(file, argv, 1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "db_hxf_ListDir2: Invalid argument: invalid list option\n");
}

// In collecting mode names go into the caller's array from the index held in count, which is moved
// on past them: it starts at 1, five names follow, and it ends at 6. The curve comes first
// although the option says m before c, so the category order is fixed. mesh2 stays before mesh1,
// as added, and the multi-block mesh is not part of m.
TEST_F(ListDirTest, CollectedNamesInListingOrder)
{
    char opt[] = "-mc";
    char *argv[] = {opt};
    char *names[16];
    int count = 1;
    names[0] = nullptr;
    CaptureStdout();
    EXPECT_EQ(db_hxf_ListDir2(file, argv, 1, 1, names, &count), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    std::vector<std::string> got;
    for (int i = 1; i < count; i++) {
        got.push_back(names[i]);
        // Collected names are separate allocations that the caller has to free.
        free(names[i]);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"line", "mesh2", "mesh1", "hex_mesh", "particles"}));
}

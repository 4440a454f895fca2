// A driver of our own for the Brek core tests: an in-memory tree of
// directories holding objects and plain variables, with every call logged.
#pragma once

#include <gtest/gtest.h>

#include "brek/brek_internal.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeVar {
    int type;                 // data type id
    std::string bytes;        // contents
    int length;               // elements
};

struct FakeEntry {
    std::string name;
    char **DBtoc::*list;      // table-of-contents list it goes into
    int DBtoc::*count;
};

struct FakeDriver {
    std::string cwd = "/";
    std::map<std::string, std::vector<FakeEntry>> dirs{{"/", {}}};
    std::map<std::string, FakeVar> vars;   // by absolute name
    std::vector<std::string> log;          // "set_dir /a", "close", ...
    // What get_quadmesh does; by default it makes a 2-D mesh.
    std::function<DBquadmesh *(DBfile *, const char *)> get_quadmesh;
    int closes = 0;

    void add_dir(const std::string &path);
    void add(const std::string &dir, const std::string &name, char **DBtoc::*list,
             int DBtoc::*count);
    void set_var(const std::string &path, int type, const std::string &bytes, int length);
    std::string absolute(const std::string &name) const;
};

// A new DBfile served by the driver (released by DBClose/db_FreeFile).
DBfile *fake_file(FakeDriver *driver, const char *name = "fake.brek");
FakeDriver *fake_driver_of(DBfile *dbfile);

// Resets the process-wide error state a test may have changed.
class BrekTest : public ::testing::Test {
protected:
    void SetUp() override { DBSetErrorLevel(DB_REPORT_TOP, nullptr); }
    void TearDown() override
    {
        DBSetErrorLevel(DB_REPORT_TOP, nullptr);
        DBApiTraceFd = 0;
    }
};

// The same at the level that prints every report at once.
class BrekAllLevelTest : public BrekTest {
protected:
    void SetUp() override { DBSetErrorLevel(DB_REPORT_ALL, nullptr); }
};

// A file of the fake driver with the directories /a and /a/b.
class FakeFileTest : public BrekTest {
protected:
    FakeDriver driver;
    DBfile *file = nullptr;

    void SetUp() override
    {
        BrekTest::SetUp();
        driver.add_dir("/a");
        driver.add_dir("/a/b");
        file = fake_file(&driver);
    }
    void TearDown() override
    {
        db_FreeFile(file);
        BrekTest::TearDown();
    }
};

// What the public calls made by fn write to the trace descriptor.
std::string traced(const std::function<void()> &fn);

// The contents of tests/brek/golden/<name>.
std::string golden(const char *name);

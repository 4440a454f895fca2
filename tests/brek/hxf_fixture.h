// Brek files on disk: a private directory per test, reports recorded as
// the printed form "function: message: detail", and small makers of files.
#pragma once

#include <gtest/gtest.h>

#include "brek/db_hxf.h"

#include <functional>
#include <string>
#include <vector>

// The reports made while a test runs (level DB_REPORT_ALL unless a test
// sets another level with record_reports).
std::vector<std::string> &reports();
void record_reports(int level);

class HxfFileTest : public ::testing::Test {
protected:
    std::string dir;   // the test's own directory, removed afterwards

    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string &name) const { return dir + "/" + name; }
    // A new Brek HXF file (driver 2, host target) in the test's directory.
    DBfile *create(const std::string &name = "t.brek", const char *info = nullptr);
    // Closes and opens again through the probe.
    DBfile *reopen(DBfile *dbfile, int mode = DB_READ);
    void write_text_file(const std::string &name, const std::string &text) const;
    // A stored object of the given type name with one int component.
    void put_object(DBfile *dbfile, const char *name, const char *type);
};

// A test with one new Brek file open in f, closed at its end.
class HxfOpenFileTest : public HxfFileTest {
protected:
    DBfile *f = nullptr;

    void SetUp() override
    {
        HxfFileTest::SetUp();
        f = create();
    }
    void TearDown() override
    {
        if (f)
            DBClose(f);
        HxfFileTest::TearDown();
    }
    void reopen_file() { f = reopen(f); }
};

// n values of type T at p, for comparison.
template <class T>
std::vector<T> values(const void *p, int n)
{
    const T *v = static_cast<const T *>(p);
    return std::vector<T>(v, v + n);
}

// An option list for a writer, released with the test's scope.
struct Opts {
    DBoptlist *list = DBMakeOptlist(40);
    ~Opts() { DBFreeOptlist(list); }
    Opts &add(int id, const void *value)
    {
        DBAddOption(list, id, const_cast<void *>(value));
        return *this;
    }
};

// True when the process can give up root for a child (see as_other_user).
bool running_as_root();
// Runs fn in a child process, as the user nobody when this process is root;
// the child's exit status is fn's result (0..255).
int as_other_user(const std::function<int()> &fn);

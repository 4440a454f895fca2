/*
 * Gives each test its own directory under /tmp and a list of the error reports made in it. SetUp
 * installs record as the error handler, which adds one line per report to a process-wide list;
 * TearDown resets the library's process-wide settings and then removes the directory.
 */
#include "hxf_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

std::vector<std::string> recorded;

void record(const char *detail)
{
    std::string line = std::string(DBErrorFunc()) + ": " + DBErrorText();
    if (detail)
        line += std::string(": ") + detail;
    recorded.push_back(line);
}

}  // namespace

std::vector<std::string> &reports()
{
    return recorded;
}

void record_reports(int level)
{
    DBSetErrorLevel(level, record);
}

void HxfFileTest::SetUp()
{
    char tmpl[] = "/tmp/kvx_brek_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    chmod(tmpl, 0755);  // reachable by the unprivileged child of as_other_user
    recorded.clear();
    record_reports(DB_REPORT_ALL);
}

void HxfFileTest::TearDown()
{
    DBSetErrorLevel(DB_REPORT_TOP, nullptr);
    DBApiTraceFd = 0;
    HJ_ForceSingle(0);
    HJ_ClearCache();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

DBfile *HxfFileTest::create(const std::string &name, const char *info)
{
    DBfile *f = DBCreate(path(name).c_str(), DB_CLOBBER, 0, info, DB_HXF);
    EXPECT_NE(f, nullptr);
    return f;
}

DBfile *HxfFileTest::reopen(DBfile *dbfile, int mode)
{
    // Copied first, because dbfile must not be used after DBClose.
    std::string name = dbfile->name;
    EXPECT_EQ(DBClose(dbfile), 0);
    DBfile *f = DBOpen(name.c_str(), DB_UNKNOWN, mode);
    EXPECT_NE(f, nullptr);
    return f;
}

void HxfFileTest::write_text_file(const std::string &name, const std::string &text) const
{
    std::ofstream(path(name)) << text;
}

void HxfFileTest::put_object(DBfile *dbfile, const char *name, const char *type)
{
    DBobject *obj = DBMakeObject(name, DB_UNKNOWN_OBJECT, 1);
    ASSERT_NE(obj, nullptr);
    // DBMakeObject takes a type number; replacing the string lets a test store a type name of its
    // choice.
    free(obj->type);
    obj->type = save_string(type);
    EXPECT_EQ(DBAddIntComponent(obj, "n", 1), 0);
    EXPECT_EQ(DBWriteObject(dbfile, obj, 0), 0);
    DBFreeObject(obj);
}

bool running_as_root()
{
    return geteuid() == 0;
}

int as_other_user(const std::function<int()> &fn)
{
    // The child would otherwise inherit pending stdio output and could write it a second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: without root, setgid would be refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(254);
        _exit(fn() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 255 also stands for a child that did not exit normally, 254 for one that could not change
    // user.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The whole-file writer: a good file is replaced only by a whole new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/safe_file.h"

namespace {

namespace fs = std::filesystem;

struct Dir {
    std::string path;
    Dir() {
        std::string t = (fs::temp_directory_path() / "kvx_safe_XXXXXX").string();
        path = ::mkdtemp(&t[0]);
    }
    ~Dir() { fs::remove_all(path); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    // Names in the directory other than the given ones: left-over temporaries.
    int strays(std::initializer_list<std::string> known) const {
        int n = 0;
        for (const auto &e : fs::directory_iterator(path)) {
            bool k = false;
            for (const std::string &name : known) k = k || e.path().filename() == name;
            n += !k;
        }
        return n;
    }
};

std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

TEST(SafeFile, ReplacesTheFileOnlyWhenCommitted) {
    Dir d;
    std::string a = d.file("a.txt");
    put(a, "old contents\n");
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str()), 0);
    ASSERT_EQ(safe_write(&f, "new", 3), 0);
    EXPECT_EQ(read(a), "old contents\n");  // not yet
    EXPECT_EQ(d.strays({"a.txt"}), 1);     // the temporary beside it
    ASSERT_EQ(safe_commit(&f), 0);
    EXPECT_EQ(read(a), "new");
    EXPECT_EQ(d.strays({"a.txt"}), 0);
}

TEST(SafeFile, AnAbandonedFileLeavesTheOldOneAndNoTemporary) {
    Dir d;
    std::string a = d.file("a.txt");
    put(a, "old\n");
    {
        SafeFile f;
        ASSERT_EQ(safe_open(&f, a.c_str()), 0);
        std::fputs("half of it", safe_stream(&f));
    }  // dropped, as on any early return
    EXPECT_EQ(read(a), "old\n");
    EXPECT_EQ(d.strays({"a.txt"}), 0);
    SafeFile g;
    ASSERT_EQ(safe_open(&g, a.c_str()), 0);
    safe_fail(&g, ENOMEM);
    EXPECT_EQ(safe_commit(&g), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(read(a), "old\n");
    EXPECT_EQ(d.strays({"a.txt"}), 0);
}

TEST(SafeFile, KeepAppendsToACopyOfTheOldContents) {
    Dir d;
    std::string a = d.file("cur.txt");
    ASSERT_EQ(safe_write_file(a.c_str(), "# A\n1 2\n\n"), 0);
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
    std::fputs("# B\n3 4\n\n", safe_stream(&f));
    ASSERT_EQ(safe_commit(&f), 0);
    EXPECT_EQ(read(a), "# A\n1 2\n\n# B\n3 4\n\n");
}

TEST(SafeFile, KeepsTheModeOfTheOldFileAndALinkStaysALink) {
    Dir d;
    std::string real = d.file("real.ps"), link = d.file("link.ps");
    put(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("real.ps", link);
    ASSERT_EQ(safe_write_file(link.c_str(), "new"), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeFile, NoLinkRefusesALinkAndLeavesItsFile) {
    Dir d;
    std::string real = d.file("real.txt"), link = d.file("notes");
    put(real, "old");
    fs::create_symlink("real.txt", link);
    SafeFile f;
    EXPECT_EQ(safe_open(&f, link.c_str(), 0660, SAFE_NO_LINK), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(read(real), "old");
    EXPECT_EQ(safe_open(&f, real.c_str(), 0660, SAFE_NO_LINK), 0);
}

TEST(SafeFile, AFileThatIsNoRegularFileIsWrittenInPlace) {
    // /dev/null cannot be replaced by a rename and must not be.
    ASSERT_EQ(safe_write_file("/dev/null", "text"), 0);
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeFile, AFileTheUserMayNotWriteIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    Dir d;
    std::string a = d.file("ro.txt");
    put(a, "old");
    ::chmod(a.c_str(), 0444);
    EXPECT_EQ(safe_write_file(a.c_str(), "new"), -1);
    EXPECT_EQ(read(a), "old");
}

// A write that fails as on a full disk: the process may not make a file
// larger than a few bytes.
TEST(SafeFile, AFailedWriteKeepsTheOldFileWhole) {
    Dir d;
    std::string a = d.file("a.txt");
    std::string old(1000, 'o');
    put(a, old);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r = {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &r);
        SafeFile f;
        if (safe_open(&f, a.c_str()) != 0) ::_exit(2);
        std::string text(5000, 'n');
        std::fwrite(text.data(), 1, text.size(), safe_stream(&f));  // the stream keeps the failure
        ::_exit(safe_commit(&f) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(a), old);
    EXPECT_EQ(d.strays({"a.txt"}), 0);
}

TEST(SafeFile, ANameInADirectoryThatDoesNotExistIsRefused) {
    Dir d;
    SafeFile f;
    EXPECT_EQ(safe_open(&f, d.file("no/such/a.txt").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(safe_open(&f, ""), -1);
}

}  // namespace

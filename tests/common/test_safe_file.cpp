// The file writer: a good file is replaced only by a whole new one, an
// append that fails is cut off again, writers at once lose nothing, and
// what a killed writer left is cleared by the next write to its file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Runs f in a child process; its exit status, or 128 + the signal that ended it.
template <typename F>
int in_child(F &&f) {
    pid_t pid = ::fork();
    if (pid == 0) {
        f();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The process, ended by SIGTERM, first undoes its unfinished writes, as
// the programs do.
void undo_on_sigterm() {
    struct sigaction sa = {};
    sa.sa_handler = [](int sig) {
        safe_drop_unfinished();
        ::raise(sig);
    };
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(SIGTERM, &sa, nullptr);
}

// A writer killed in the middle of writing a new file for path.
void killed_while_writing(const std::string &path) {
    in_child([&] {
        SafeFile f;
        if (safe_open(&f, path.c_str()) != 0) ::_exit(2);
        safe_write(&f, "half of it", 10);
        ::raise(SIGKILL);
    });
}

// The process may not make a file larger than limit bytes; writes past it
// fail as on a full disk.
void limit_file_size(rlim_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
}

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

TEST(SafeFile, AnAppendAddsToTheOldContents) {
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
        limit_file_size(100);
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

TEST(SafeFile, ANameOfAnyLengthTheFileSystemTakesCanBeWritten) {
    Dir d;
    long most = ::pathconf(d.path.c_str(), _PC_NAME_MAX);
    ASSERT_GT(most, 20);
    for (long n : {most - 20, most - 8, most - 7, most - 6, most - 1, most}) {
        std::string a = d.file(std::string(static_cast<size_t>(n), 'n'));
        EXPECT_EQ(safe_write_file(a.c_str(), "first"), 0) << n << " bytes: " << std::strerror(errno);
        EXPECT_EQ(safe_write_file(a.c_str(), "second"), 0) << n << " bytes: " << std::strerror(errno);
        EXPECT_EQ(read(a), "second") << n << " bytes";
        EXPECT_EQ(d.strays({a.substr(d.path.size() + 1)}), 0) << n << " bytes";
        fs::remove(a);
    }
    // Two long names alike but for their last letters are two files.
    std::string x = d.file(std::string(static_cast<size_t>(most) - 1, 'x') + "1");
    std::string y = d.file(std::string(static_cast<size_t>(most) - 1, 'x') + "2");
    ASSERT_EQ(safe_write_file(x.c_str(), "x"), 0);
    ASSERT_EQ(safe_write_file(y.c_str(), "y"), 0);
    EXPECT_EQ(read(x), "x");
    EXPECT_EQ(read(y), "y");
}

TEST(SafeFile, WhatAKilledWriterLeftIsRemovedByTheNextWriteToItsFile) {
    Dir d;
    std::string a = d.file("a.txt"), b = d.file("b.txt");
    std::string long_name = d.file(std::string(static_cast<size_t>(::pathconf(d.path.c_str(), _PC_NAME_MAX)), 'L'));
    put(a, "old a");
    put(b, "old b");
    killed_while_writing(a);
    killed_while_writing(b);
    killed_while_writing(long_name);
    EXPECT_EQ(read(a), "old a");
    ASSERT_EQ(d.strays({"a.txt", "b.txt"}), 3) << "each killed writer left its temporary";
    // Files of other names, whatever they look like, are no one's leftovers.
    for (const char *other : {".a.txt.orig", "a.txt~", ".a.txt.", ".a.txt", "#a.txt#"}) put(d.file(other), other);
    std::vector<std::string> before = names(d.path);

    ASSERT_EQ(safe_write_file(a.c_str(), "new a"), 0);
    EXPECT_EQ(read(a), "new a");
    std::vector<std::string> after = names(d.path);
    EXPECT_EQ(after.size() + 1, before.size()) << "only a.txt's leftover went";
    for (const std::string &n : after) EXPECT_TRUE(std::count(before.begin(), before.end(), n)) << n;
    for (const char *other : {".a.txt.orig", "a.txt~", ".a.txt.", ".a.txt", "#a.txt#"})
        EXPECT_EQ(read(d.file(other)), other);

    ASSERT_EQ(safe_write_file(long_name.c_str(), "new"), 0);
    ASSERT_EQ(safe_write_file(b.c_str(), "new b"), 0);
    EXPECT_EQ(d.strays({"a.txt", "b.txt", long_name.substr(d.path.size() + 1), ".a.txt.orig", "a.txt~", ".a.txt.",
                        ".a.txt", "#a.txt#"}),
              0);
}

TEST(SafeFile, TheTemporaryOfAWriterAtWorkIsLeftAlone) {
    Dir d;
    std::string a = d.file("a.txt");
    put(a, "old");
    SafeFile first;
    ASSERT_EQ(safe_open(&first, a.c_str()), 0);
    ASSERT_EQ(safe_write(&first, "first", 5), 0);
    ASSERT_EQ(in_child([&] { ::_exit(safe_write_file(a.c_str(), "second") == 0 ? 0 : 1); }), 0);
    EXPECT_EQ(read(a), "second");
    ASSERT_EQ(safe_commit(&first), 0) << std::strerror(errno);
    EXPECT_EQ(read(a), "first");
    EXPECT_EQ(d.strays({"a.txt"}), 0);
}

TEST(SafeFile, AnAppendGoesToTheFileItself) {
    Dir d;
    std::string a = d.file("a.txt"), link = d.file("hard");
    put(a, "old\n");
    fs::create_hard_link(a, link);
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
    ASSERT_EQ(safe_write(&f, "more\n", 5), 0);
    EXPECT_EQ(read(a), "old\nmore\n") << "written as it goes";
    ASSERT_EQ(safe_commit(&f), 0);
    EXPECT_EQ(read(link), "old\nmore\n") << "the same file, not a copy";
    EXPECT_EQ(d.strays({"a.txt", "hard"}), 0);
}

// Appends that fail or are dropped leave the file as it was: an old file
// with its old contents, a new one not there at all.
TEST(SafeFile, AnAppendThatFailsOrIsDroppedLeavesTheFileAsItWas) {
    Dir d;
    const std::string old(1000, 'o');
    struct Case {
        const char *what;
        bool old_file;
        bool dropped;  // else the write fails on the file-size limit
    } cases[] = {
        {"a failed append", true, false},
        {"a failed append to a new file", false, false},
        {"a dropped append", true, true},
        {"a dropped append to a new file", false, true},
    };
    for (const Case &c : cases) {
        std::string a = d.file("a.txt");
        fs::remove(a);
        if (c.old_file) put(a, old);
        int status = in_child([&] {
            if (!c.dropped) limit_file_size(old.size() + 100);
            SafeFile f;
            if (safe_open(&f, a.c_str(), 0666, SAFE_APPEND) != 0) ::_exit(2);
            std::string text(5000, 'n');
            if (c.dropped) {
                safe_write(&f, text.data(), text.size());
                safe_abandon(&f);
                ::_exit(0);
            }
            std::fwrite(text.data(), 1, text.size(), safe_stream(&f));
            ::_exit(safe_commit(&f) == -1 && (errno == EFBIG || errno == ENOSPC) ? 0 : 1);
        });
        EXPECT_EQ(status, 0) << c.what;
        if (c.old_file)
            EXPECT_EQ(read(a), old) << c.what;
        else
            EXPECT_FALSE(fs::exists(a)) << c.what;
        EXPECT_EQ(d.strays({"a.txt"}), 0) << c.what;
    }
}

// Processes appending records to one file at once: every record is there,
// whole.  Records larger than a stream's buffer take several writes each.
TEST(SafeFile, WritersAppendingAtOnceKeepEveryRecord) {
    Dir d;
    std::string a = d.file("records.txt");
    constexpr int WRITERS = 4, RECORDS = 50, LINES = 2000;
    std::vector<pid_t> pids;
    for (int w = 0; w < WRITERS; ++w) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (int r = 0; r < RECORDS; ++r) {
                SafeFile f;
                if (safe_open(&f, a.c_str(), 0666, SAFE_APPEND) != 0) ::_exit(2);
                std::FILE *s = safe_stream(&f);
                std::fprintf(s, "# %d %d\n", w, r);
                for (int k = 0; k < LINES; ++k) std::fprintf(s, "%d %d\n", w, k);
                std::fputs("\n", s);
                if (safe_commit(&f) != 0) ::_exit(3);
            }
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream in(read(a));
    std::string line;
    int records[WRITERS] = {}, whole = 0;
    while (std::getline(in, line)) {
        int w = -1, r = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "# %d %d", &w, &r), 2) << "a record starts here: " << line;
        ASSERT_TRUE(w >= 0 && w < WRITERS);
        bool ok = true;
        for (int k = 0; k < LINES && ok; ++k) {
            int w2 = -1, k2 = -1;
            ok = std::getline(in, line) && std::sscanf(line.c_str(), "%d %d", &w2, &k2) == 2 && w2 == w && k2 == k;
        }
        ok = ok && std::getline(in, line) && line.empty();
        ASSERT_TRUE(ok) << "record " << r << " of writer " << w << " is whole";
        ++records[w];
        ++whole;
    }
    EXPECT_EQ(whole, WRITERS * RECORDS);
    for (int n : records) EXPECT_EQ(n, RECORDS);
}

TEST(SafeFile, AGrowingDocumentIsWrittenWhereItIsOnlyWhenNew) {
    Dir d;
    std::string a = d.file("doc.ps");
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0644, SAFE_GROWING), 0);
    ASSERT_EQ(safe_write(&f, "page 1\n", 7), 0);
    EXPECT_EQ(read(a), "page 1\n") << "a new document grows where it is";
    EXPECT_EQ(d.strays({"doc.ps"}), 0);
    ASSERT_EQ(safe_commit(&f), 0);
    // An old document is kept until the new one is whole.
    ASSERT_EQ(safe_open(&f, a.c_str(), 0644, SAFE_GROWING), 0);
    ASSERT_EQ(safe_write(&f, "other\n", 6), 0);
    EXPECT_EQ(read(a), "page 1\n");
    safe_abandon(&f);
    EXPECT_EQ(read(a), "page 1\n");
    // A new one that is dropped is not left behind.
    std::string b = d.file("dropped.ps");
    ASSERT_EQ(safe_open(&f, b.c_str(), 0644, SAFE_GROWING), 0);
    ASSERT_EQ(safe_write(&f, "page 1\n", 7), 0);
    safe_abandon(&f);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(d.strays({"doc.ps"}), 0);
}

// A process ended by a signal whose handler drops what is unfinished
// leaves every old file as it was and no temporary; a new growing
// document keeps what it holds.
TEST(SafeFile, ASignalUndoesWhatIsUnfinished) {
    Dir d;
    std::string whole = d.file("whole.txt"), added = d.file("added.txt"), fresh = d.file("fresh.txt"),
                doc = d.file("doc.ps");
    put(whole, "old whole");
    put(added, "old added");
    int status = in_child([&] {
        undo_on_sigterm();
        SafeFile w, a, n, g;
        if (safe_open(&w, whole.c_str()) || safe_open(&a, added.c_str(), 0666, SAFE_APPEND) ||
            safe_open(&n, fresh.c_str(), 0666, SAFE_APPEND) || safe_open(&g, doc.c_str(), 0644, SAFE_GROWING))
            ::_exit(2);
        for (SafeFile *f : {&w, &a, &n, &g}) safe_write(f, "unfinished", 10);
        ::raise(SIGTERM);
        ::_exit(3);
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(read(whole), "old whole");
    EXPECT_EQ(read(added), "old added");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(read(doc), "unfinished");
    EXPECT_EQ(d.strays({"whole.txt", "added.txt", "doc.ps"}), 0);
}

// ------------------------------------------------------------ writers of other programs

constexpr uid_t NOBODY = 65534;

// Makes the process an ordinary user when it is root, so that file modes
// bind it; false when it is root and cannot drop.
bool as_ordinary_user() {
    if (::geteuid() != 0) return true;
    return ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
}

// Processes replacing one file at once, each as fast as it can: every
// write succeeds, and the file keeps its mode throughout.  The writers
// are ordinary users (a mode binds them).
TEST(SafeFile, WritersReplacingOneFileAtOnceAllSucceedAndTheFileKeepsItsMode) {
    Dir d;
    std::string a = d.file("pic.txt");
    put(a, "old");
    ::chmod(a.c_str(), 0640);
    if (::geteuid() == 0) {
        ::chmod(d.path.c_str(), 0777);
        ASSERT_EQ(::chown(a.c_str(), NOBODY, NOBODY), 0);
    }
    constexpr int WRITERS = 3, WRITES = 300;
    std::vector<pid_t> pids;
    for (int w = 0; w < WRITERS; ++w) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (!as_ordinary_user()) ::_exit(3);
            int failed = 0;
            std::string text = "writer " + std::to_string(w) + "\n";
            for (int i = 0; i < WRITES; ++i) failed += safe_write_file(a.c_str(), text) != 0;
            ::_exit(failed ? 1 : 0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write of every writer succeeds";
    }
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(a).compare(0, 7, "writer "), 0);
    EXPECT_EQ(d.strays({"pic.txt"}), 0);
}

std::vector<std::string> *notices = nullptr;

void record_notice(const char *text) {
    if (notices) notices->push_back(text);
}

// Records the notices of the writer while it lives.
struct Notices {
    std::vector<std::string> seen;
    Notices() {
        notices = &seen;
        safe_set_notice(record_notice);
    }
    ~Notices() {
        safe_set_notice(nullptr);
        notices = nullptr;
    }
};

// A stream's record goes to an appended file in one write at the commit:
// a writer killed before it leaves nothing of it.
TEST(SafeFile, AnAppendsRecordIsWrittenAtOnce) {
    Dir d;
    std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n\n");
    int status = in_child([&] {
        SafeFile f;
        if (safe_open(&f, a.c_str(), 0666, SAFE_APPEND) != 0) ::_exit(2);
        std::FILE *s = safe_stream(&f);
        std::fputs("# B\n", s);
        for (int i = 0; i < 20000; ++i) std::fprintf(s, "%d %d\n", i, i);
        ::raise(SIGKILL);
    });
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(read(a), "# A\n1 2\n\n");
}

// The end of a file an append finds: a last line without its newline that
// a killed writer left is cut off (and told once); a file of another kind
// keeps its last line, and the record starts on a line of its own.
TEST(SafeFile, AnAppendCutsOffALastLineAKilledWriterLeft) {
    const std::string long_line(5000, 'x');
    const std::string binary("\x89PNG\0\x01\x02", 8);
    struct Case {
        const char *what;
        std::string before, after;
        bool told;
    } cases[] = {
        {"a record cut in its data", "# A\n1 2\n\n# B\n3 4\n0.0590", "# A\n1 2\n\n# B\n3 4\n", true},
        {"a record cut in its header", "# A\n1 2\n\n# cur", "# A\n1 2\n\n", true},
        {"a file of one cut line", "0.05", "", true},
        {"a whole file", "# A\n1 2\n\n", "# A\n1 2\n\n", false},
        {"lines written by hand", "# A\n1 2\nnotes\n", "# A\n1 2\nnotes\n", false},
        {"an empty file", "", "", false},
        {"a line too long to be one of ours", long_line, long_line + "\n", false},
        {"a binary file", binary, binary + "\n", false},
    };
    for (const Case &c : cases) {
        Dir d;
        std::string a = d.file("cur.txt");
        put(a, c.before);
        Notices told;
        SafeFile f;
        ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0) << c.what;
        std::fputs("# C\n7 8\n\n", safe_stream(&f));
        ASSERT_EQ(safe_commit(&f), 0) << c.what;
        EXPECT_EQ(read(a), c.after + "# C\n7 8\n\n") << c.what;
        ASSERT_EQ(told.seen.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            EXPECT_NE(told.seen[0].find("\"" + a + "\" ended in an unfinished line (" +
                                        std::to_string(c.before.size() - c.after.size()) + " bytes)"),
                      std::string::npos)
                << told.seen[0];
        }
    }
    // An append that fails puts the cut line back: the file is as it was.
    Dir d;
    std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n0.05");
    Notices told;
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
    std::fputs("# C\n7 8\n\n", safe_stream(&f));
    safe_fail(&f, ENOSPC);
    EXPECT_EQ(safe_commit(&f), -1);
    EXPECT_EQ(read(a), "# A\n1 2\n0.05");
}

// Starts a process that holds the lock of path until it is ended.
pid_t hold_lock(const std::string &path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        ssize_t w = ::write(ready[1], "l", 1);
        (void)w;
        for (;;) ::pause();
    }
    char c;
    ::close(ready[1]);
    ssize_t r = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    return r == 1 ? pid : -1;
}

void end_process(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A writer that finds the file locked by another program says that it
// waits, gives up at the limit with the file as it was, and goes on;
// once the lock is free it writes.  The limit is shortened for the test.
TEST(SafeFile, ALockAnotherProgramHoldsIsWaitedForAndGivenUp) {
    Dir d;
    std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n\n");
    pid_t holder = hold_lock(a);
    ASSERT_GT(holder, 0);
    int status = in_child([&] {
        ::alarm(60);  // a writer that waits for ever ends here
        ::setenv(SAFE_WAIT_SETTING, "1", 1);
        Notices told;
        SafeFile f;
        if (safe_open(&f, a.c_str(), 0666, SAFE_APPEND) == 0 || errno != EBUSY) ::_exit(2);
        bool said = told.seen.size() == 2 &&
                    told.seen[0] == "Waiting for another program writing \"" + a + "\"" &&
                    told.seen[1] == "Gave up waiting for another program writing \"" + a +
                                        "\"; the file is left as it was";
        ::_exit(said ? 0 : 3);
    });
    end_process(holder);
    EXPECT_EQ(status, 0) << "3: not told as it should be; 128 + 14: waited for ever";
    EXPECT_EQ(read(a), "# A\n1 2\n\n");
    EXPECT_EQ(d.strays({"cur.txt"}), 0);
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
    ASSERT_EQ(safe_commit(&f), 0);
}

// Undoing a write in place (a failure, a drop, a signal) touches only the
// file this write made: a file another program has since put in its name
// stays.  A growing file that finds its name taken fails.
TEST(SafeFile, UndoingTouchesOnlyTheFileThisWriteMade) {
    enum How { ABANDONED, COMMITTED, SIGNALLED };
    struct Case {
        const char *what;
        int flags;
        How how;
    } cases[] = {
        {"a growing document dropped", SAFE_GROWING, ABANDONED},
        {"a growing document finished", SAFE_GROWING, COMMITTED},
        {"an append to a new file dropped", SAFE_APPEND, ABANDONED},
        {"an append to a new file ended by a signal", SAFE_APPEND, SIGNALLED},
    };
    for (const Case &c : cases) {
        Dir d;
        std::string a = d.file("run0000.ps"), other = d.file("other");
        int status = in_child([&] {
            undo_on_sigterm();
            SafeFile f;
            if (safe_open(&f, a.c_str(), 0644, c.flags) != 0) ::_exit(2);
            safe_write(&f, "page 1\n", 7);
            if (!safe_at_name(&f)) ::_exit(3);
            put(other, "another program's file\n");
            ::rename(other.c_str(), a.c_str());
            if (safe_at_name(&f)) ::_exit(4);
            if (c.how == ABANDONED) safe_abandon(&f);
            if (c.how == COMMITTED && (safe_commit(&f) == 0 || errno != EEXIST)) ::_exit(5);
            if (c.how == SIGNALLED) ::raise(SIGTERM);
            ::_exit(0);
        });
        EXPECT_EQ(status, c.how == SIGNALLED ? 128 + SIGTERM : 0) << c.what;
        EXPECT_EQ(read(a), "another program's file\n") << c.what;
        EXPECT_EQ(d.strays({"run0000.ps"}), 0) << c.what;
    }
}

// A new growing document that fails keeps what was whole and its tail; an
// old one, or one with nothing whole, is as a dropped one.
TEST(SafeFile, AFailedGrowingDocumentKeepsItsWholePart) {
    Dir d;
    std::string fresh = d.file("new.ps"), old = d.file("old.ps"), none = d.file("none.ps");
    put(old, "old pages\n");
    const std::string whole = "head\npage 1\npage 2\n", trailer = "trailer\n";
    for (const std::string &path : {fresh, old, none}) {
        SafeFile f;
        ASSERT_EQ(safe_open(&f, path.c_str(), 0644, SAFE_GROWING), 0);
        std::fputs((whole + "page 3 cut sh").c_str(), safe_stream(&f));
        std::fflush(safe_stream(&f));
        safe_keep_part(&f, path == none ? 0 : static_cast<off_t>(whole.size()), trailer.data(), trailer.size());
        EXPECT_EQ(f.fd, -1);
    }
    EXPECT_EQ(read(fresh), whole + trailer);
    EXPECT_EQ(read(old), "old pages\n");
    EXPECT_FALSE(fs::exists(none));
    EXPECT_EQ(d.strays({"new.ps", "old.ps"}), 0);
}

// A pipe that no one reads fails at once, rather than holding the writer;
// one that is read is written whole, however long the reader takes.
TEST(SafeFile, APipeNoOneReadsFailsAtOnce) {
    Dir d;
    std::string fifo = d.file("ff");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    int status = in_child([&] {
        ::alarm(60);  // a writer that waits for ever ends here
        SafeFile f;
        if (safe_write_file(fifo.c_str(), "text") == 0 || errno != EPIPE) ::_exit(2);
        if (safe_open(&f, fifo.c_str(), 0666, SAFE_APPEND) == 0 || errno != EPIPE) ::_exit(3);
        ::_exit(0);
    });
    EXPECT_EQ(status, 0) << "128 + 14: waited for ever";

    const std::string text(300000, 'p');  // more than a pipe holds at once
    int ready[2], counted[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(counted), 0);
    pid_t reader = ::fork();
    if (reader == 0) {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ssize_t w = ::write(ready[1], "r", 1);
        long total = 0;
        char block[4096];
        for (bool seen = false;;) {
            struct pollfd p = {fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            ssize_t n = ::read(fd, block, sizeof block);
            if (n > 0) {
                total += n;
                seen = true;
                ::usleep(1000);  // a slow reader
            } else if (n == 0 && seen) {
                break;
            }
        }
        w = ::write(counted[1], &total, sizeof total);
        (void)w;
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(safe_write_file(fifo.c_str(), text), 0) << std::strerror(errno);
    long total = 0;
    ASSERT_EQ(::read(counted[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(total, static_cast<long>(text.size()));
    for (int fd : {ready[0], ready[1], counted[0], counted[1]}) ::close(fd);
}

// ------------------------------------------------------------ scratch sets

const char *const ENDINGS[] = {"_tile0000.rgb", "_tile0001.rgb", ".rgb", ".tif"};
constexpr int ENDING_COUNT = 4;

// Makes every file of a claimed set.
void fill_set(const SafeScratch &s) {
    for (const char *e : ENDINGS) put(s.stem + e, e);
}

TEST(SafeFile, AScratchSetIsRemovedOnReleaseByASignalAndByTheNextClaim) {
    Dir d;
    std::string target = d.file("pic.tif");
    put(target, "old");
    {
        SafeScratch s;
        ASSERT_EQ(safe_scratch_claim(&s, target.c_str(), ENDINGS, ENDING_COUNT), 0);
        EXPECT_EQ(s.stem, d.file(".pic.tif.kvs00"));
        fill_set(s);
        EXPECT_EQ(d.strays({"pic.tif"}), 1 + ENDING_COUNT);
        SafeScratch other;  // a second job of the same picture at once
        ASSERT_EQ(safe_scratch_claim(&other, target.c_str(), ENDINGS, ENDING_COUNT), 0);
        EXPECT_EQ(other.stem, d.file(".pic.tif.kvs01"));
        EXPECT_EQ(d.strays({"pic.tif"}), 2 + ENDING_COUNT) << "the first job's files are left alone";
    }
    EXPECT_EQ(d.strays({"pic.tif"}), 0);

    for (int sig : {SIGTERM, SIGKILL}) {
        int status = in_child([&] {
            undo_on_sigterm();
            SafeScratch s;
            if (safe_scratch_claim(&s, target.c_str(), ENDINGS, ENDING_COUNT) != 0) ::_exit(2);
            fill_set(s);
            SafeFile tile;  // a file of the set being written
            if (safe_open(&tile, (s.stem + ENDINGS[1]).c_str()) != 0) ::_exit(3);
            ::raise(sig);
        });
        EXPECT_EQ(status, 128 + sig);
        EXPECT_EQ(d.strays({"pic.tif"}), sig == SIGTERM ? 0 : 2 + ENDING_COUNT) << strsignal(sig);
    }
    SafeScratch next;
    ASSERT_EQ(safe_scratch_claim(&next, target.c_str(), ENDINGS, ENDING_COUNT), 0);
    EXPECT_EQ(d.strays({"pic.tif"}), 1) << "what the killed job left is gone, its files' temporaries too";
    safe_scratch_release(&next);
    EXPECT_EQ(d.strays({"pic.tif"}), 0);
    EXPECT_EQ(read(target), "old");
}

}  // namespace

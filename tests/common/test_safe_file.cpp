// The file writer: a good file is replaced only by a whole new one, an
// append that fails is cut off again, writers at once lose nothing, and
// what a killed writer left is cleared by the next write to its file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "tests/common/safe_test_util.h"

namespace {

using namespace safetest;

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

// The replaced file is let go of on a thread of its own once the new one
// has its name: a reader that holds it keeps reading the old contents
// whole, and no descriptor of the writer's stays open on it.
TEST(SafeFile, AReplacedFileIsLetGoAndAReaderHoldingItReadsItWhole) {
    Dir d;
    std::string a = d.file("a.txt");
    const std::string old(1 << 20, 'o');
    put(a, old);
    // Descriptors of this process open on the old file, now unlinked.
    auto held_on_old = [&a] {
        int n = 0;
        if (DIR *fds = opendir("/proc/self/fd")) {
            while (const dirent *e = readdir(fds)) {
                char to[PATH_MAX + 16];
                const std::string link = std::string("/proc/self/fd/") + e->d_name;
                const ssize_t k = ::readlink(link.c_str(), to, sizeof to - 1);
                if (k > 0 && std::string(to, static_cast<std::size_t>(k)) == a + " (deleted)") n++;
            }
            closedir(fds);
        }
        return n;
    };
    const int reader = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str()), 0);
    ASSERT_EQ(safe_write(&f, "new", 3), 0);
    ASSERT_EQ(safe_commit(&f), 0);
    EXPECT_EQ(read(a), "new");
    std::string seen(old.size() + 1, '\0');
    EXPECT_EQ(::pread(reader, &seen[0], seen.size(), 0), static_cast<ssize_t>(old.size()));
    seen.resize(old.size());
    EXPECT_TRUE(seen == old);
    EXPECT_GE(held_on_old(), 1);  // the reader's
    ::close(reader);
    // (The thread that lets it go may not have run yet.)
    while (held_on_old() > 0) ::usleep(1000);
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
// leaves every old file as it was and no temporary or note; a new growing
// document keeps the whole part it named, followed by its tail, and one
// that named none is removed.
TEST(SafeFile, ASignalUndoesWhatIsUnfinished) {
    Dir d;
    std::string whole = d.file("whole.txt"), added = d.file("added.txt"), fresh = d.file("fresh.txt"),
                doc = d.file("doc.ps"), bare = d.file("bare.ps");
    put(whole, "old whole");
    put(added, "old added");
    int status = in_child([&] {
        undo_on_sigterm();
        SafeFile w, a, n, g, b;
        if (safe_open(&w, whole.c_str()) || safe_open(&a, added.c_str(), 0666, SAFE_APPEND) ||
            safe_open(&n, fresh.c_str(), 0666, SAFE_APPEND) || safe_open(&g, doc.c_str(), 0644, SAFE_GROWING) ||
            safe_open(&b, bare.c_str(), 0644, SAFE_GROWING))
            ::_exit(2);
        safe_write(&g, "page 1\n", 7);
        safe_keep_on_signal(&g, 7, "trailer\n", 8);
        for (SafeFile *f : {&w, &a, &n, &g, &b}) safe_write(f, "unfinished", 10);
        ::raise(SIGTERM);
        ::_exit(3);
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(read(whole), "old whole");
    EXPECT_EQ(read(added), "old added");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(read(doc), "page 1\ntrailer\n");
    EXPECT_FALSE(fs::exists(bare));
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

// The next append cuts back exactly what a killed append wrote, and says
// so; a file that has since become another (edited by hand beyond what
// the append meant to write, shortened, replaced) has nothing cut, and
// neither has a whole record of an append killed after its write.  A
// last line left without its newline is ended, told.
TEST(SafeFile, TheNextAppendCutsBackExactlyWhatAKilledAppendWrote) {
    const std::string record = "# B\n3 4\n5 6\n\n";
    struct Case {
        const char *what;
        std::string before;
        size_t keep;                              // bytes of the killed record in the file
        void (*edit)(const std::string &path);    // what happens to the file after the kill
        std::string after;                        // before the next append's own record
        size_t told;                              // the bytes it says it cut, 0: no word
    } cases[] = {
        {"a record cut in its data", "# A\n1 2\n\n", 9, nullptr, "# A\n1 2\n\n", 9},
        {"a record cut in its header", "# A\n1 2\n\n", 3, nullptr, "# A\n1 2\n\n", 3},
        {"a whole record of an append that did not finish", "# A\n1 2\n\n", std::string::npos, nullptr,
         "# A\n1 2\n\n# B\n3 4\n5 6\n\n", 0},
        {"a killed append to a new file", "", 6, nullptr, "", 6},
        {"the user's own last line, then a cut record", "# A\n1 2\n3 4", 6, nullptr, "# A\n1 2\n3 4", 6},
        {"a file the user added to since", "# A\n1 2\n\n", 9,
         [](const std::string &path) { std::ofstream(path, std::ios::app) << std::string(100, 'u') << "\n"; },
         "# A\n1 2\n\n# B\n3 4\n5" + std::string(100, 'u') + "\n", 0},
        {"a file the user shortened since", "# A\n1 2\n\n", 9,
         [](const std::string &path) { ASSERT_EQ(::truncate(path.c_str(), 4), 0); }, "# A\n", 0},
        {"a file an editor replaced since", "# A\n1 2\n\n", 9,
         [](const std::string &path) {
             put(path + ".new", "# A\n1 2\n\n# B\n3 4\n5");
             fs::rename(path + ".new", path);
         },
         "# A\n1 2\n\n# B\n3 4\n5", 0},
    };
    for (const Case &c : cases) {
        Dir d;
        std::string a = d.file("cur.txt");
        if (!c.before.empty()) put(a, c.before);
        killed_appending(a, record, c.keep);
        EXPECT_EQ(d.strays({"cur.txt"}), 1) << c.what << ": the killed append's note is beside the file";
        if (c.edit) c.edit(a);
        Notices told;
        SafeFile f;
        ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0) << c.what;
        std::fputs("# C\n7 8\n\n", safe_stream(&f));
        ASSERT_EQ(safe_commit(&f), 0) << c.what;
        std::string joint = !c.after.empty() && c.after.back() != '\n' ? "\n" : "";
        EXPECT_EQ(read(a), c.after + joint + "# C\n7 8\n\n") << c.what;
        std::vector<std::string> want;
        if (c.told)
            want.push_back("\"" + a + "\" ended in " + std::to_string(c.told) +
                           " bytes that an interrupted write left unfinished; they were cut off before this append");
        if (!joint.empty()) want.push_back(ended_notice(a));
        EXPECT_EQ(told.seen, want) << c.what;
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << c.what << ": no note is left";
    }
}

// A last line without its newline that no note claims is the user's: the
// append keeps it, ends it, says so, and starts its record on a line of
// its own.  An append that fails leaves it as it was, unended.
TEST(SafeFile, ALastLineWithoutItsNewlineIsTheUsers) {
    const std::string long_line(5000, 'x');
    const std::string binary("\x89PNG\0\x01\x02", 8);
    struct Case {
        const char *what;
        std::string before, after;
    } cases[] = {
        {"a file of one line", "0.05", "0.05\n"},
        {"a curve written by hand", "# measured\n0 0\n1 2\n2 4", "# measured\n0 0\n1 2\n2 4\n"},
        {"a record cut in its header, by hand", "# A\n1 2\n\n# cur", "# A\n1 2\n\n# cur\n"},
        {"a whole file", "# A\n1 2\n\n", "# A\n1 2\n\n"},
        {"lines written by hand", "# A\n1 2\nnotes\n", "# A\n1 2\nnotes\n"},
        {"an empty file", "", ""},
        {"a long line", long_line, long_line + "\n"},
        {"a binary file", binary, binary + "\n"},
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
        EXPECT_EQ(told.seen, c.after == c.before ? std::vector<std::string>{} : std::vector<std::string>{ended_notice(a)})
            << c.what;
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << c.what;
    }
    Dir d;
    std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n0.05");
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
    std::fputs("# C\n7 8\n\n", safe_stream(&f));
    safe_fail(&f, ENOSPC);
    EXPECT_EQ(safe_commit(&f), -1);
    EXPECT_EQ(read(a), "# A\n1 2\n0.05");
    EXPECT_EQ(d.strays({"cur.txt"}), 0);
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

    // The writer runs in a child of its own, which a hang guard ends; the
    // reader reads until the writer is done, whether it wrote or failed.
    const std::string text(300000, 'p');  // more than a pipe holds at once
    int ready[2], done[2], counted[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(counted), 0);
    pid_t reader = ::fork();
    if (reader == 0) {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ssize_t w = ::write(ready[1], "r", 1);
        long total = 0;
        char block[4096];
        for (;;) {
            struct pollfd p[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
            ::poll(p, 2, -1);
            ssize_t n = ::read(fd, block, sizeof block);
            if (n > 0) {
                total += n;
                ::usleep(1000);  // a slow reader
            } else if (p[1].revents) {
                break;  // the writer is done, and all it wrote is read
            }
        }
        w = ::write(counted[1], &total, sizeof total);
        (void)w;
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    status = in_child([&] {
        ::alarm(600);  // a writer that waits for ever ends here
        ::_exit(safe_write_file(fifo.c_str(), text) == 0 ? 0 : 1);
    });
    ASSERT_EQ(::write(done[1], "d", 1), 1);
    EXPECT_EQ(status, 0) << "1: the write failed; 128 + 14: it waited for ever";
    long total = 0;
    ASSERT_EQ(::read(counted[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(total, static_cast<long>(text.size()));
    for (int fd : {ready[0], ready[1], done[0], done[1], counted[0], counted[1]}) ::close(fd);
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


// ------------------------------------------------------------ leftovers, many writers

// Makes the file's last change an hour ago, as that of a file left long
// since.
void age(const std::string &path) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string temporary(const Dir &d, const std::string &target, int slot) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", slot);
    return d.file("." + target + ".kvx" + number);
}

// A writer killed between making its temporary and giving it a mode
// leaves one without a mode; sixteen such fill every temporary name.  The
// next writer waits for them and gives up while they are young, and
// removes them, each told, once they are older than any live writer's
// could be.  A file of the user's own under exactly a temporary name goes
// the same way, told; names near them are no temporaries.
TEST(SafeFile, LeftoversGoOnceNoLiveWriterCanHoldThemAndEachRemovalIsTold) {
    Dir d;
    std::string a = d.file("pic.tif");
    put(a, "old");
    for (int i = 0; i < 16; ++i) {
        int fd = ::open(temporary(d, "pic.tif", i).c_str(), O_RDWR | O_CREAT | O_EXCL, 0);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    int status = in_child([&] {
        ::setenv(SAFE_WAIT_SETTING, "1", 1);
        Notices told;
        bool gave_up = safe_write_file(a.c_str(), "new") == -1 && errno == EBUSY;
        ::_exit(gave_up && told.seen.size() == 2 && told.seen[0] == "Waiting for another program writing \"" + a + "\""
                    ? 0
                    : 1);
    });
    EXPECT_EQ(status, 0) << "young leftovers without a mode are waited for, as live writers' may be";
    EXPECT_EQ(read(a), "old");
    for (int i = 0; i < 16; ++i) age(temporary(d, "pic.tif", i));
    Notices told;
    ASSERT_EQ(safe_write_file(a.c_str(), "new"), 0) << std::strerror(errno);
    EXPECT_EQ(read(a), "new");
    ASSERT_EQ(told.seen.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(told.seen[i], "Removed \"" + temporary(d, "pic.tif", i) + "\", which an interrupted write of \"" + a +
                                    "\" left");
    EXPECT_EQ(d.strays({"pic.tif"}), 0);

    const std::vector<std::string> near = {".pic.tif.kvx16", ".pic.tif.kvx0", ".pic.tif.kvx000", ".pic.tif.kvx"};
    put(temporary(d, "pic.tif", 0), "the user's own notes");
    for (const std::string &n : near) put(d.file(n), n);
    told.seen.clear();
    ASSERT_EQ(safe_write_file(a.c_str(), "newer"), 0);
    ASSERT_EQ(told.seen.size(), 1u);
    EXPECT_EQ(told.seen[0], "Removed \"" + temporary(d, "pic.tif", 0) + "\", which an interrupted write of \"" + a +
                                "\" left");
    for (const std::string &n : near) EXPECT_EQ(read(d.file(n)), n);
}

int notice_fd = -1;

void notice_to_pipe(const char *text) {
    std::string line = std::string(text) + "\n";
    ssize_t w = ::write(notice_fd, line.data(), line.size());
    (void)w;
}

// Reads lines from fd until one starts with the text: whether one did.
bool told_on(int fd, const std::string &text) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.compare(0, text.size(), text) == 0) return true;
        line.clear();
    }
    return false;
}

// Sixteen live writers hold every temporary name of a file: a seventeenth
// waits and says so; one that may wait only a second gives up, told; the
// one that waits goes on as soon as a holder is killed (its temporary then
// no one's).
TEST(SafeFile, AWriterFindingEveryTemporaryNameHeldWaitsForOneToComeFree) {
    Dir d;
    std::string a = d.file("pic.tif");
    put(a, "old");
    struct Holders : std::vector<pid_t> {
        ~Holders() {
            for (pid_t pid : *this) end_process(pid);
        }
    } holders;
    for (int i = 0; i < 16; ++i) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            SafeFile f;
            if (safe_open(&f, a.c_str()) != 0) ::_exit(2);
            safe_write(&f, "holder", 6);
            ssize_t w = ::write(ready[1], "h", 1);
            (void)w;
            for (;;) ::pause();
        }
        holders.push_back(pid);
        char c;
        ::close(ready[1]);
        ASSERT_EQ(::read(ready[0], &c, 1), 1) << "holder " << i << " holds a temporary";
        ::close(ready[0]);
    }
    int status = in_child([&] {
        ::setenv(SAFE_WAIT_SETTING, "1", 1);
        Notices told;
        bool gave_up = safe_write_file(a.c_str(), "impatient") == -1 && errno == EBUSY;
        ::_exit(gave_up && told.seen.size() == 2 &&
                        told.seen[1] == "Gave up waiting for another program writing \"" + a +
                                            "\"; the file is left as it was"
                    ? 0
                    : 1);
    });
    EXPECT_EQ(status, 0);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    pid_t waiter = ::fork();
    if (waiter == 0) {
        ::close(said[0]);
        notice_fd = said[1];
        safe_set_notice(notice_to_pipe);
        ::_exit(safe_write_file(a.c_str(), "patient") == 0 ? 0 : 1);
    }
    ::close(said[1]);
    EXPECT_TRUE(told_on(said[0], "Waiting for another program writing \"" + a + "\"")) << "the writer says it waits";
    end_process(holders[0]);
    holders.erase(holders.begin());
    ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(told_on(said[0], "Removed ")) << "the killed holder's temporary went, told";
    ::close(said[0]);
    EXPECT_EQ(read(a), "patient");
    for (pid_t pid : holders) end_process(pid);
    holders.clear();
    ASSERT_EQ(safe_write_file(a.c_str(), "last"), 0);
    EXPECT_EQ(d.strays({"pic.tif"}), 0);
}

// A link is written through, also to a file that does not exist yet, and
// through a chain of links; the links stay links.
TEST(SafeFile, ALinkIsWrittenThroughAlsoToAFileYetToBeMade) {
    Dir d;
    fs::create_directory(d.file("sub"));
    fs::create_symlink("sub/real.tif", d.file("link.tif"));
    fs::create_symlink("link.tif", d.file("chain.tif"));
    ASSERT_EQ(safe_write_file(d.file("link.tif").c_str(), "first"), 0) << std::strerror(errno);
    EXPECT_TRUE(fs::is_symlink(d.file("link.tif")));
    EXPECT_EQ(read(d.file("sub/real.tif")), "first");
    ASSERT_EQ(safe_write_file(d.file("chain.tif").c_str(), "second"), 0);
    EXPECT_TRUE(fs::is_symlink(d.file("chain.tif")));
    EXPECT_EQ(read(d.file("sub/real.tif")), "second");
    fs::remove(d.file("sub/real.tif"));
    SafeFile f;
    ASSERT_EQ(safe_open(&f, d.file("chain.tif").c_str(), 0666, SAFE_APPEND), 0);
    safe_write(&f, "appended", 8);
    ASSERT_EQ(safe_commit(&f), 0);
    EXPECT_EQ(read(d.file("sub/real.tif")), "appended");
    EXPECT_EQ(d.strays({"sub", "link.tif", "chain.tif"}), 0);
}

// Makes fchmod fail with EPERM in this process, as on a file system that
// refuses it.
bool refuse_mode_changes() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A temporary whose mode cannot be set is never renamed into place: the
// save fails, the old file stays, and no temporary is left.
TEST(SafeFile, ASaveWhoseModeCannotBeSetFails) {
    Dir d;
    std::string a = d.file("old.tif"), b = d.file("new.tif");
    put(a, "old");
    int status = in_child([&] {
        if (!refuse_mode_changes()) ::_exit(3);
        bool old_failed = safe_write_file(a.c_str(), "new") == -1 && errno == EPERM;
        bool new_failed = safe_write_file(b.c_str(), "new") == -1 && errno == EPERM;
        ::_exit(old_failed && new_failed ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << "3: no filter; 1: a save succeeded";
    EXPECT_EQ(read(a), "old");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(d.strays({"old.tif"}), 0);
}

// ------------------------------------------------------------ other users

std::string group_of(gid_t gid) {
    struct group *g = ::getgrgid(gid);
    return g ? g->gr_name : std::to_string(gid);
}

// In a folder two members of a group share, a save by one keeps the
// group the other gave the file, so that both may still read and save
// it; a writer that is no member saves with one notice naming the change.
TEST(SafeFile, ASaveKeepsTheGroupWhereTheWriterMayAndSaysWhenItCannot) {
    if (::geteuid() != 0) GTEST_SKIP() << "users of its own are made by root alone";
    Dir d;
    ::chmod(d.path.c_str(), 0777);
    std::string a = d.file("pic.tif");
    put(a, "first's");
    ASSERT_EQ(::chown(a.c_str(), FIRST, SHARED), 0);
    ::chmod(a.c_str(), 0660);
    int status = in_child([&] {
        if (!become(SECOND, {SHARED})) ::_exit(3);
        Notices told;
        ::_exit(safe_write_file(a.c_str(), "second's") == 0 && told.seen.empty() ? 0 : 1);
    });
    ASSERT_EQ(status, 0);
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, SHARED);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    status = in_child([&] {
        if (!become(FIRST, {SHARED})) ::_exit(3);
        ::_exit(read(a) == "second's" && safe_write_file(a.c_str(), "first's again") == 0 ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << "the first member reads and saves it still";

    ::chmod(a.c_str(), 0666);
    status = in_child([&] {
        if (!become(STRANGER, {})) ::_exit(3);
        Notices told;
        bool saved = safe_write_file(a.c_str(), "stranger's") == 0;
        ::_exit(saved && told.seen == std::vector<std::string>{"\"" + a + "\" now belongs to group \"" +
                                                               group_of(STRANGER) + "\", not \"" + group_of(SHARED) +
                                                               "\": this user may not give a file that group"}
                    ? 0
                    : 1);
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, STRANGER);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// In a sticky folder that everyone may write (as /tmp), another user's
// file, which only its owner may replace there, is refused in plain
// words, and a link another user owns is not followed.
TEST(SafeFile, InAStickyFolderAnotherUsersFileAndLinkAreLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "users of its own are made by root alone";
    Dir d;
    ::chmod(d.path.c_str(), 01777);
    std::string a = d.file("pic.tif"), real = d.file("real.tif"), link = d.file("link.tif");
    put(a, "first's");
    ASSERT_EQ(::chown(a.c_str(), FIRST, FIRST), 0);
    ::chmod(a.c_str(), 0666);
    put(real, "second's");
    ASSERT_EQ(::chown(real.c_str(), SECOND, SECOND), 0);
    fs::create_symlink("real.tif", link);
    ASSERT_EQ(::lchown(link.c_str(), FIRST, FIRST), 0);
    int status = in_child([&] {
        if (!become(SECOND, {})) ::_exit(3);
        Notices told;
        if (safe_write_file(a.c_str(), "second's") != -1 || errno != EPERM) ::_exit(1);
        if (told.seen != std::vector<std::string>{"\"" + a + "\" belongs to another user, and in its folder (a sticky "
                                                  "one, as /tmp is) only a file's owner may replace it; it is left "
                                                  "as it was"})
            ::_exit(2);
        if (safe_write_file(link.c_str(), "through a stranger's link") != -1 || errno != EACCES) ::_exit(4);
        ::_exit(safe_write_file(real.c_str(), "second's own") == 0 ? 0 : 5);
    });
    EXPECT_EQ(status, 0) << "1: replaced; 2: not told so; 4: the link was followed";
    EXPECT_EQ(read(a), "first's");
    EXPECT_EQ(read(real), "second's own");
    EXPECT_EQ(d.strays({"pic.tif", "real.tif", "link.tif"}), 0);
}

// ------------------------------------------------------------ held names

// A name held by a live process is its own: a claim of it fails.  What a
// killed holder left is taken over once it has not changed for a while;
// one a signal ends removes its name.  A name held again after a writer
// replaced its file is removed with the new file.
TEST(SafeFile, AHeldNameIsLeftToItsHolderAndAKilledHoldersIsTakenOver) {
    Dir d;
    std::string p = d.file("korvextmp00001.ps");
    auto holder = [&](bool on_sigterm) {
        int ready[2];
        if (::pipe(ready) != 0) return pid_t(-1);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (on_sigterm) undo_on_sigterm();
            SafeHeld h;
            if (safe_claim(&h, p.c_str()) != 0) ::_exit(2);
            ssize_t w = ::write(ready[1], "h", 1);
            (void)w;
            for (;;) ::pause();
        }
        char c;
        ::close(ready[1]);
        ssize_t r = ::read(ready[0], &c, 1);
        ::close(ready[0]);
        return r == 1 ? pid : pid_t(-1);
    };
    pid_t pid = holder(false);
    ASSERT_GT(pid, 0);
    SafeHeld mine;
    age(p);
    EXPECT_EQ(safe_claim(&mine, p.c_str()), -1) << "a held name is its holder's, however old";
    EXPECT_EQ(errno, EEXIST);
    end_process(pid);
    put(p, "just written");
    EXPECT_EQ(safe_claim(&mine, p.c_str()), -1) << "just changed: a writer may be about to hold it again";
    age(p);
    ASSERT_EQ(safe_claim(&mine, p.c_str()), 0) << "what the killed holder left is taken over";
    EXPECT_EQ(read(p), "");
    put(p + ".new", "the picture");
    fs::rename(p + ".new", p);
    ASSERT_EQ(safe_hold(&mine, p.c_str()), 0);
    EXPECT_EQ(in_child([&] {
                  SafeHeld other;
                  ::_exit(safe_claim(&other, p.c_str()) == -1 && errno == EEXIST ? 0 : 1);
              }),
              0);
    safe_release(&mine);
    EXPECT_FALSE(fs::exists(p));

    pid = holder(true);
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(fs::exists(p)) << "a signal removes the name its process held";

    if (::geteuid() == 0) {
        put(p, "another user's");
        ASSERT_EQ(::chown(p.c_str(), NOBODY, NOBODY), 0);
        age(p);
        EXPECT_EQ(safe_claim(&mine, p.c_str()), -1) << "another user's file is left alone";
        EXPECT_EQ(read(p), "another user's");
    }
}

}  // namespace

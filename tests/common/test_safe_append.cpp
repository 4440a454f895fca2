// Appends that know their own bytes: what a killed append left is cut
// only while it ends the file and matches what the append noted; bytes
// added since are never cut; notes are made where the user may write,
// beside the file or in the user's own folder, and whatever else lies at
// a note's name is never written through.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "tests/common/safe_test_util.h"

namespace {

using namespace safetest;

constexpr off_t BLOCK = 4096;  // where a kill stops a write: the end of one of the file's blocks

// A curve record of about n bytes.
std::string record_of(const std::string &name, size_t n) {
    std::string r = "# " + name + "\n";
    for (int i = 0; r.size() < n; ++i) r += std::to_string(i) + " " + std::to_string(i * 0.25) + "\n";
    return r + "\n";
}

// Appends text as one record: 0, or -1.
int append(const std::string &path, const std::string &text) {
    SafeFile f;
    if (safe_open(&f, path.c_str(), 0666, SAFE_APPEND) != 0 || !safe_stream(&f)) return -1;
    std::fputs(text.c_str(), safe_stream(&f));
    return safe_commit(&f);
}

// The stretches of path that appends which have not finished wrote, as
// this user's readers see them.
std::vector<SafeUnfinished> unfinished(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    std::vector<SafeUnfinished> out;
    if (fd >= 0 && ::fstat(fd, &st) == 0) out = safe_unfinished_appends(path.c_str(), fd, st.st_size);
    if (fd >= 0) ::close(fd);
    return out;
}

bool same(const std::vector<SafeUnfinished> &a, const std::vector<SafeUnfinished> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].from != b[i].from || a[i].length != b[i].length || a[i].last != b[i].last) return false;
    return true;
}

ino_t inode_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// How many bytes of a record appended to a file of before bytes a kill
// leaves where it stops at the end of the file's block number blocks.
size_t kept_at_block(size_t before, int blocks) { return static_cast<size_t>(blocks * BLOCK) - before; }

std::string cut_notice(const std::string &path, off_t n) {
    return "\"" + path + "\" ended in " + std::to_string(n) +
           " bytes that an interrupted write left unfinished; they were cut off before this append";
}

std::string kept_notice(const std::string &path, off_t n, off_t from) {
    return "\"" + path + "\" holds " + std::to_string(n) + " bytes, from byte " + std::to_string(from) +
           " on, that an interrupted write left unfinished, with lines added after them; the file is left as it "
           "is, and read leaves those bytes out";
}

std::string no_note_notice(const std::string &path) {
    return "No note of the appends to \"" + path + "\" can be made, beside it or in ~/.korvexnotes: an append "
           "killed while it writes could not be undone";
}

// A killed append's bytes that lines added since follow stay where they
// are, in the same file (no rewrite), told by the next append alone; the
// readers leave exactly them out, and each later append too keeps them.
TEST(SafeAppend, KilledBytesThatLaterLinesFollowStayAndAreToldOnce) {
    Dir d;
    const std::string a = d.file("cur.txt"), before = "# A\n1 2\n\n", hand = "# hand\n0 0\n1 1\n\n";
    put(a, before);
    const std::string record = record_of("B", 20000);
    const size_t keep = kept_at_block(before.size(), 2);
    killed_appending(a, record, keep);
    std::ofstream(a, std::ios::app) << hand;
    const ino_t inode = inode_of(a);
    const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), false}};
    EXPECT_TRUE(same(unfinished(a), want));
    {
        Notices told;
        ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0);
        EXPECT_EQ(told.seen, std::vector<std::string>{kept_notice(a, static_cast<off_t>(keep), 9)});
    }
    EXPECT_EQ(read(a), before + record.substr(0, keep) + hand + "# C\n7 8\n\n");
    EXPECT_EQ(inode_of(a), inode) << "the file is not rewritten";
    {
        Notices told;
        ASSERT_EQ(append(a, "# D\n9 9\n\n"), 0);
        EXPECT_TRUE(told.seen.empty()) << "told once";
    }
    EXPECT_EQ(read(a), before + record.substr(0, keep) + hand + "# C\n7 8\n\n# D\n9 9\n\n");
    EXPECT_TRUE(same(unfinished(a), want));
    EXPECT_EQ(d.strays({"cur.txt"}), 1) << "the note that tells of them stays";
}

// A file the user made again, or rewrote where it is, under the inode
// number a killed append noted: its bytes are the user's, also where no
// birth time tells the two files apart.
struct NoBirthTimes {
    NoBirthTimes() { ::setenv(NOTE_NO_BIRTH_SETTING, "1", 1); }
    ~NoBirthTimes() { ::unsetenv(NOTE_NO_BIRTH_SETTING); }
};

TEST(SafeAppend, ANoteNeverFitsAFileOfOtherContent) {
    NoBirthTimes unknown;
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 6000);
    struct Case {
        const char *what;
        size_t keep;                      // bytes of the record the kill left
        std::string now;                  // the file after the user's work
        bool again;                       // removed and made again
    } cases[] = {
        {"rewritten in place, as long", std::string::npos, before + std::string(record.size(), 'x'), false},
        {"rewritten in place, longer", kept_at_block(9, 1), before + record_of("mine", 9000), false},
        {"rewritten in place, shorter", std::string::npos, "# mine\n0 0\n", false},
        {"made again, its first lines as before", kept_at_block(9, 1), before + "# mine\n0 0\n1 1\n", true},
        {"made again, other lines", std::string::npos, record_of("mine", 7000), true},
    };
    for (const Case &c : cases) {
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        const ino_t inode = inode_of(a);
        killed_appending(a, record, c.keep);
        if (c.again) {
            // A new file gets the inode number of one just removed where the
            // file system gives numbers again (ext2, ext4): tried a few times.
            std::vector<std::string> others;
            for (int i = 0; i < 20; ++i) {
                ::unlink(a.c_str());
                put(a, c.now);
                if (inode_of(a) == inode) break;
                others.push_back(d.file("other" + std::to_string(i)));
                ASSERT_EQ(::rename(a.c_str(), others.back().c_str()), 0);
            }
            for (const std::string &o : others) ::unlink(o.c_str());
            if (inode_of(a) != inode) {
                std::printf("%s: this file system gives no inode number again; not tried\n", c.what);
                continue;
            }
        } else {
            std::ofstream(a, std::ios::binary | std::ios::trunc) << c.now;  // the same inode
        }
        ASSERT_EQ(inode_of(a), inode) << c.what;
        EXPECT_TRUE(unfinished(a).empty()) << c.what << ": the readers read every byte";
        Notices told;
        ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0) << c.what;
        EXPECT_TRUE(told.seen.empty()) << c.what << ": " << (told.seen.empty() ? "" : told.seen[0]);
        const std::string joint = !c.now.empty() && c.now.back() != '\n' ? "\n" : "";
        EXPECT_EQ(read(a), c.now + joint + "# C\n7 8\n\n") << c.what << ": nothing is cut";
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << c.what;
    }
}

// A folder of files another user shares, where this user may write a file
// but not the folder, and homes: this user's, another user's, and one
// this user may not write.  Root makes users of its own; others make the
// folder read-only.
struct SharedFolder {
    Dir d;
    std::string folder = d.file("shared"), home = d.file("home"), other_home = d.file("other"),
                closed_home = d.file("closed");
    bool users = ::geteuid() == 0;
    SharedFolder() {
        for (const std::string &f : {folder, home, other_home, closed_home}) fs::create_directory(f);
        ::chmod(d.path.c_str(), 0755);
        if (users) {
            ::chown(folder.c_str(), FIRST, FIRST);
            ::chown(home.c_str(), FIRST, FIRST);
            ::chown(other_home.c_str(), SECOND, SECOND);
        }
    }
    // A file of the folder, this user's (or FIRST's).
    std::string file(const std::string &name, const std::string &text) {
        std::string path = folder + "/" + name;
        put(path, text);
        if (users) ::chown(path.c_str(), FIRST, FIRST);
        ::chmod(path.c_str(), 0644);
        return path;
    }
    // From now on the user may not write the folder.
    void close() {
        if (users)
            ::chown(folder.c_str(), 0, 0);
        else
            ::chmod(folder.c_str(), 0555);
    }
    ~SharedFolder() { ::chmod(folder.c_str(), 0755); }
    // Runs f as the user (FIRST, or as the test runs) with its home: the
    // child's status, 0 when f returned true.
    template <typename F>
    int as_user(const std::string &with_home, F &&f, uid_t who = FIRST) {
        return in_child([&] {
            if (users && !become(who, {})) ::_exit(90);
            ::setenv("HOME", with_home.c_str(), 1);
            ::_exit(f() ? 0 : 1);
        });
    }
    std::vector<std::string> notes(const std::string &of_home) const {
        std::string folder_of_notes = of_home + "/" + NOTE_HOME_FOLDER;
        return fs::exists(folder_of_notes) ? names(folder_of_notes) : std::vector<std::string>{};
    }
};

// In a folder the user may not write, a killed append's note is made in
// the user's own folder, where the same user's readers and next append
// find it by the file's identity; another user neither sees it nor has
// anything left out.
TEST(SafeAppend, NotesGoToTheUsersOwnFolderWhereTheFilesFolderIsNotWritable) {
    SharedFolder s;
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 20000);
    const std::string a = s.file("cur.txt", before);
    s.close();
    const size_t keep = kept_at_block(before.size(), 3);
    int status = s.as_user(s.home, [&] {
        killed_appending(a, record, keep);
        return !::testing::Test::HasFailure();
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(names(s.folder), std::vector<std::string>{"cur.txt"}) << "nothing beside the file";
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    const std::string note = "." + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".kvj";
    EXPECT_EQ(s.notes(s.home), std::vector<std::string>{note});
    struct stat folder;
    ASSERT_EQ(::stat((s.home + "/" + NOTE_HOME_FOLDER).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), true}};
    EXPECT_EQ(s.as_user(s.home, [&] { return same(unfinished(a), want); }), 0) << "its user's readers find it";
    if (s.users) {
        EXPECT_EQ(s.as_user(s.other_home, [&] { return unfinished(a).empty(); }, SECOND), 0)
            << "another user reads the file as it is";
    }
    status = s.as_user(s.home, [&] {
        Notices told;
        return append(a, "# C\n7 8\n\n") == 0 && told.seen == std::vector<std::string>{cut_notice(a, keep)};
    });
    EXPECT_EQ(status, 0) << "the next append cuts the killed bytes, told";
    EXPECT_EQ(read(a), before + "# C\n7 8\n\n");
    EXPECT_TRUE(s.notes(s.home).empty());
}

// Where no note can be made, beside the file or in the user's folder, the
// append goes ahead, told once for each file.
TEST(SafeAppend, WhereNoNoteCanBeMadeTheAppendGoesOnToldOnceForEachFile) {
    SharedFolder s;
    const std::string a = s.file("a.txt", ""), b = s.file("b.txt", "");
    s.close();
    ::chmod(s.closed_home.c_str(), 0555);
    int status = s.as_user(s.closed_home, [&] {
        Notices told;
        bool ok = append(a, "1 1\n") == 0 && append(a, "2 2\n") == 0 && append(b, "3 3\n") == 0;
        return ok && told.seen == std::vector<std::string>{no_note_notice(a), no_note_notice(b)};
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), "1 1\n2 2\n");
    EXPECT_EQ(read(b), "3 3\n");
    EXPECT_EQ(names(s.folder), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Whatever lies at a note's name beside the file that is no single-link
// note of a trusted maker (a second name of another file, or of the file
// itself, a link, a folder, a stranger's note) is neither read, written
// through, emptied nor removed, in a folder the user may write and in
// one it may not; the append goes on with a note of its own elsewhere.
TEST(SafeAppend, WhatLiesAtTheNoteNameIsNeverWrittenThrough) {
    const std::string before = "# A\n1 2\n\n", own(290, 'o');
    enum Kind { HARD_LINK, LINK_TO_FILE, SYMLINK, FOLDER, STRANGERS_NOTE };
    struct Case {
        const char *what;
        Kind kind;
    } cases[] = {
        {"a second name of another file of the user's", HARD_LINK},
        {"a second name of the file itself", LINK_TO_FILE},
        {"a symbolic link to another file of the user's", SYMLINK},
        {"a folder", FOLDER},
        {"a note of a user who is neither the file's owner nor root", STRANGERS_NOTE},
    };
    for (bool closed : {false, true}) {
        for (const Case &c : cases) {
            const std::string what = std::string(c.what) + (closed ? ", in a folder the user may not write" : "");
            SharedFolder s;
            if (c.kind == STRANGERS_NOTE && !s.users) continue;  // a stranger is made by root alone
            const std::string a = s.file("cur.txt", before), other = s.file("other.txt", own),
                              name = s.folder + "/.cur.txt.kvj";
            if (c.kind == STRANGERS_NOTE) {
                // A genuine note of a killed append, made the stranger's: it
                // claims the whole record at the file's end.
                ::chmod(s.folder.c_str(), 0777);
                ::chmod(a.c_str(), 0666);
                ASSERT_EQ(in_child([&] {
                              if (!become(STRANGER, {})) ::_exit(90);
                              killed_appending(a, "# B\n3 4\n\n");
                          }),
                          0)
                    << what;
                ::chmod(s.folder.c_str(), 0755);
            } else if (c.kind == HARD_LINK) {
                ASSERT_EQ(::link(other.c_str(), name.c_str()), 0);
            } else if (c.kind == LINK_TO_FILE) {
                ASSERT_EQ(::link(a.c_str(), name.c_str()), 0);
            } else if (c.kind == SYMLINK) {
                fs::create_symlink("other.txt", name);
            } else {
                fs::create_directory(name);
            }
            if (closed) s.close();
            const std::string now = read(a);
            struct stat st_before;
            ASSERT_EQ(::lstat(name.c_str(), &st_before), 0);
            const std::string at_name = S_ISREG(st_before.st_mode) ? read(name) : "";
            int status = s.as_user(s.home, [&] {
                Notices told;
                return append(a, "# C\n7 8\n\n") == 0 && told.seen.empty();
            });
            EXPECT_EQ(status, 0) << what << ": the append goes on, cutting nothing";
            EXPECT_EQ(read(a), now + "# C\n7 8\n\n") << what;
            EXPECT_EQ(read(other), own) << what;
            struct stat st_after;
            ASSERT_EQ(::lstat(name.c_str(), &st_after), 0) << what;
            EXPECT_EQ(st_after.st_ino, st_before.st_ino) << what << ": left where it is";
            if (S_ISREG(st_after.st_mode) && c.kind != LINK_TO_FILE) {
                EXPECT_EQ(read(name), at_name) << what;
            }
            EXPECT_TRUE(s.notes(s.home).empty()) << what << ": this append's own note went with it";
        }
    }
}

// The note of one user's killed append in that user's folder, which
// another user who may write the file cannot remove: the other user's
// append cuts what the note claims, told truly, and neither this save nor
// any later one fails; the note, claiming nothing more, goes with its
// maker's next append.
TEST(SafeAppend, ANoteThatCannotBeRemovedFailsNoSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "users of its own are made by root alone";
    SharedFolder s;
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
    const std::string a = s.file("cur.txt", before), note = s.folder + "/.cur.txt.kvj";
    const size_t keep = kept_at_block(before.size(), 1);
    ASSERT_EQ(s.as_user(s.home, [&] {
        killed_appending(a, record, keep);
        return ::chmod(a.c_str(), 0666) == 0;
    }),
              0);
    ASSERT_TRUE(fs::exists(note));
    int status = s.as_user(s.other_home, [&] {
        Notices told;
        if (append(a, "# C\n7 8\n\n") != 0 || told.seen != std::vector<std::string>{cut_notice(a, keep)}) return false;
        Notices later;
        return append(a, "# D\n9 9\n\n") == 0 && later.seen.empty() && unfinished(a).empty();
    }, SECOND);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), before + "# C\n7 8\n\n# D\n9 9\n\n");
    EXPECT_TRUE(fs::exists(note)) << "the first user's note is left";
    status = s.as_user(s.home, [&] {
        Notices told;
        return unfinished(a).empty() && append(a, "# E\n1 1\n\n") == 0 && told.seen.empty();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), before + "# C\n7 8\n\n# D\n9 9\n\n# E\n1 1\n\n");
    EXPECT_FALSE(fs::exists(note));
}

// A writer that takes no lock (a shell's >>) adds to the file while an
// append collects its record: the record goes after what it added, and a
// failed append, or one a signal undoes, cuts nothing of it.  A killed
// append's record that it follows is kept and told.
TEST(SafeAppend, WhatAWriterWithoutALockAddsIsNeverCut) {
    const std::string before = "# A\n1 2\n\n", theirs = "# theirs\n5 5\n\n", record = "# C\n7 8\n\n";
    auto add = [](const std::string &path, const std::string &text) {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ssize_t w = ::write(fd, text.data(), text.size());
        ::close(fd);
        return w == static_cast<ssize_t>(text.size());
    };
    for (int how = 0; how < 2; ++how) {  // committed, failed
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        SafeFile f;
        ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
        std::fputs(record.c_str(), safe_stream(&f));
        ASSERT_TRUE(add(a, theirs));
        if (how == 1) safe_fail(&f, ENOSPC);
        EXPECT_EQ(safe_commit(&f), how == 0 ? 0 : -1);
        EXPECT_EQ(read(a), before + theirs + (how == 0 ? record : "")) << how;
        EXPECT_EQ(d.strays({"cur.txt"}), 0);
    }
    Dir d;
    const std::string a = d.file("cur.txt");
    put(a, before);
    int status = in_child([&] {
        undo_on_sigterm();
        SafeFile f;
        if (safe_open(&f, a.c_str(), 0666, SAFE_APPEND) != 0 || safe_write(&f, record.data(), record.size()) != 0)
            ::_exit(2);
        if (!add(a, theirs)) ::_exit(3);
        ::raise(SIGTERM);
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(read(a), before + record + theirs) << "nothing of theirs is cut";
    Notices told;
    ASSERT_EQ(append(a, "# D\n9 9\n\n"), 0);
    EXPECT_EQ(told.seen, std::vector<std::string>{kept_notice(a, static_cast<off_t>(record.size()), 9)});
    EXPECT_EQ(read(a), before + record + theirs + "# D\n9 9\n\n");
}

}  // namespace

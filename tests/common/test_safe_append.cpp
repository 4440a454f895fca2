// Appends that know their own bytes: what a killed append left is cut
// only while it ends the file and matches what the append noted; bytes
// added since are never cut; notes are made where the user may write,
// beside the file or in the user's own folder, and whatever else lies at
// a note's name is never written through.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/address_sanitizer.h"
#include "common/append_note.h"
#include "common/digest.h"
#include "common/safe_file.h"
#include "tests/common/append_test_util.h"
#include "tests/common/safe_test_util.h"

namespace {

using namespace safetest;
using namespace appendtest;

// A device number that no file system mounted here has.
constexpr dev_t UNMOUNTED = static_cast<dev_t>((4000ULL << 8) | 77ULL);

// The name of the note of the file dev, ino in folder (with its slash),
// and of the link beside it in the user's folder.
std::string note_named(const std::string &folder, uint64_t dev, uint64_t ino, const char *mark = ".kvj") {
    return folder + "." + std::to_string(dev) + "-" + std::to_string(ino) + mark;
}

std::string no_note_notice(const std::string &path) {
    return "No note of the appends to \"" + path + "\" can be made, beside it or in ~/.korvexnotes: an append "
           "killed while it writes could not be undone";
}

// A note as an earlier version wrote it: its header alone (device 1,
// inode 2), with its check.
std::string earlier_note() {
    std::string header = "KVXNOTE2" + std::string(24, '\0');
    header[8] = 1;
    header[16] = 2;
    Digest check;
    unsigned char sum[16];
    digest_init(&check, sizeof sum);
    digest_update(&check, header.data(), header.size());
    digest_final(&check, sum);
    return header + std::string(reinterpret_cast<const char *>(sum), sizeof sum);
}

// A killed append's bytes that lines added since follow stay where they
// are for good: no byte of the file moves (the same file, its owner,
// group and mode), the readers leave exactly them out, and the note that
// tells of them stays.  The first append of each run says so, by their
// lines and bytes; later ones of the same run say nothing.
TEST(SafeAppend, KilledBytesThatLaterLinesFollowStayForGood) {
    Dir d;
    const bool users = ::geteuid() == 0;
    ::chmod(d.path.c_str(), 0777);
    const std::string a = d.file("cur.txt"), before = "# A\n1 2\n\n", hand = "# hand\n0 0\n1 1\n\n";
    put(a, before);
    if (users) {
        ASSERT_EQ(::chown(a.c_str(), FIRST, SHARED), 0);
    }
    ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
    // The owner's runs, a member of the file's group.
    auto as_owner = [&](auto f) {
        return in_child([&] {
            if (users && !become(FIRST, {SHARED})) ::_exit(90);
            ::setenv("HOME", "/nonexistent", 1);
            ::_exit(f() ? 0 : 1);
        });
    };
    const std::string record = record_of("B", 20000);
    const size_t keep = kept_at_block(before.size(), 2);
    ASSERT_EQ(as_owner([&] {
        killed_appending(a, record, keep);
        return !::testing::Test::HasFailure();
    }),
              0);
    std::ofstream(a, std::ios::app) << hand;
    const ino_t inode = inode_of(a);
    const std::string torn = read(a);
    const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), false}};
    EXPECT_TRUE(same(unfinished(a), want));
    const std::vector<std::string> said = {stays_notice(a, torn, static_cast<off_t>(keep), 9)};
    EXPECT_EQ(as_owner([&] {
        Notices told;
        if (append(a, "# C\n7 8\n\n") != 0 || told.seen != said) return false;
        Notices later;
        return append(a, "# D\n9 9\n\n") == 0 && later.seen.empty();
    }),
              0);
    EXPECT_EQ(read(a), torn + "# C\n7 8\n\n# D\n9 9\n\n") << "no byte moved";
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the same file";
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (users) {
        EXPECT_EQ(st.st_uid, FIRST);
        EXPECT_EQ(st.st_gid, SHARED);
    }
    EXPECT_EQ(d.strays({"cur.txt"}), 1) << "the note stays, no temporary";
    EXPECT_TRUE(same(unfinished(a), want));
    EXPECT_EQ(as_owner([&] {
        Notices told;
        return append(a, "# E\n1 1\n\n") == 0 && told.seen == said;
    }),
              0)
        << "told again in another run";
    EXPECT_EQ(read(a), torn + "# C\n7 8\n\n# D\n9 9\n\n# E\n1 1\n\n");
}

// A torn last line the user removed by hand, to keep the points before it,
// makes the file the user's: nothing of it is cut or left out, the next
// append says so once, and the note goes.  So too where lines were added
// after the part of a block left.
TEST(SafeAppend, ATornLineRemovedByHandKeepsTheCurve) {
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 20000), hand = "# hand\n0 0\n1 1\n\n";
    const size_t keep = kept_at_block(before.size(), 4);  // inside a line
    ASSERT_NE(record[keep - 1], '\n');
    for (bool added : {false, true}) {
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        killed_appending(a, record, keep);
        std::string torn = read(a);
        torn.resize(torn.rfind('\n') + 1);
        put(a, torn + (added ? hand : ""));
        EXPECT_TRUE(unfinished(a).empty()) << added << ": the readers read every byte";
        Notices told;
        ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0);
        EXPECT_EQ(told.seen, std::vector<std::string>{"\"" + a + "\" was changed after a write to it was interrupted "
                                                      "(from byte 9 on): it is kept as it is, and that write's note goes"})
            << added;
        EXPECT_EQ(read(a), torn + (added ? hand : "") + "# C\n7 8\n\n") << added << ": nothing is cut";
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << added << ": the note went";
    }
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
        // A last line without its newline is ended, told; nothing else is.
        const std::string joint = !c.now.empty() && c.now.back() != '\n' ? "\n" : "";
        EXPECT_EQ(told.seen, joint.empty() ? std::vector<std::string>{} : std::vector<std::string>{ended_notice(a)})
            << c.what << ": " << (told.seen.empty() ? "" : told.seen[0]);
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

// A killed append's bytes under lines added since stay where they are,
// whatever the file's names, whoever may write its folder, whoever saves
// and whether another program holds the file open: the same file, told
// once in a run of each writer, the readers leaving exactly those bytes
// out, each later append keeping them too.
TEST(SafeAppend, KilledBytesUnderLaterLinesStayWhoeverSaves) {
    enum How { SECOND_NAME, CLOSED_FOLDER, HELD_ELSEWHERE, ANOTHER_USERS };
    const struct {
        const char *what;
        How how;
    } cases[] = {
        {"a file with a second name", SECOND_NAME},
        {"a file in a folder the user may not write", CLOSED_FOLDER},
        {"a file another program holds open", HELD_ELSEWHERE},
        {"another user's file", ANOTHER_USERS},
    };
    for (const auto &c : cases) {
        SharedFolder s;
        if (c.how == ANOTHER_USERS && !s.users) continue;  // a second user is made by root alone
        const std::string before = "# A\n1 2\n\n", hand = "# hand\n0 0\n1 1\n\n";
        const std::string a = s.file("cur.txt", before);
        ::chmod(a.c_str(), 0666);
        if (c.how == SECOND_NAME) {
            ASSERT_EQ(::link(a.c_str(), (s.folder + "/link.txt").c_str()), 0);
        }
        if (c.how == ANOTHER_USERS) ::chmod(s.folder.c_str(), 0777);
        if (c.how == CLOSED_FOLDER) s.close();
        const uid_t who = c.how == ANOTHER_USERS ? SECOND : FIRST;
        const std::string &home = c.how == ANOTHER_USERS ? s.other_home : s.home;
        const std::string record = record_of("B", 20000);
        const size_t keep = kept_at_block(before.size(), 2);
        ASSERT_EQ(s.as_user(s.home, [&] {
            killed_appending(a, record, keep);
            return !::testing::Test::HasFailure();
        }),
                  0)
            << c.what;
        std::ofstream(a, std::ios::app) << hand;
        const ino_t inode = inode_of(a);
        const int held = c.how == HELD_ELSEWHERE ? ::open(a.c_str(), O_RDONLY) : -1;
        const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), false}};
        const std::string torn = before + record.substr(0, keep) + hand;
        const std::vector<std::string> said = {stays_notice(a, torn, static_cast<off_t>(keep), 9)};
        EXPECT_EQ(s.as_user(home, [&] {
            Notices told;
            const bool unfinished_before = same(unfinished(a), want);
            if (!unfinished_before || append(a, "# C\n7 8\n\n") != 0 || told.seen != said) return false;
            Notices later;
            return append(a, "# D\n9 9\n\n") == 0 && later.seen.empty() && same(unfinished(a), want);
        }, who),
                  0)
            << c.what;
        EXPECT_EQ(read(a), torn + "# C\n7 8\n\n# D\n9 9\n\n") << c.what << ": no byte moved";
        EXPECT_EQ(inode_of(a), inode) << c.what << ": the same file";
        if (c.how == SECOND_NAME) {
            EXPECT_EQ(read(s.folder + "/link.txt"), read(a)) << c.what;
        }
        if (held >= 0) ::close(held);
        EXPECT_EQ(s.as_user(home, [&] { return same(unfinished(a), want); }, who), 0) << c.what << ": the note stays";
    }
}

// A file larger than the writer may write (a limit on the size of a file)
// is left as it was: the killed bytes stay, told with the reason, and the
// note with them; the append itself, which has no room either, fails.
TEST(SafeAppend, AFileLargerThanTheWriterMayWriteIsLeftAsItWas) {
    Dir d;
    const std::string a = d.file("cur.txt"), before = "# A\n1 2\n\n", hand = record_of("hand", 20000);
    put(a, before);
    const std::string record = record_of("B", 20000);
    const size_t keep = kept_at_block(before.size(), 2);
    killed_appending(a, record, keep);
    std::ofstream(a, std::ios::app) << hand;
    const std::string now = read(a);
    const ino_t inode = inode_of(a);
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for the note, short of the file.
        const struct rlimit room = {8192, 8192};
        if (::setrlimit(RLIMIT_FSIZE, &room) != 0) ::_exit(2);
        Notices told;
        if (append(a, "# C\n7 8\n\n") == 0) ::_exit(3);
        const std::vector<std::string> want = {stays_notice(a, now, static_cast<off_t>(keep), 9)};
        ::_exit(told.seen == want ? 0 : 4);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), now);
    EXPECT_EQ(inode_of(a), inode);
    EXPECT_EQ(d.strays({"cur.txt"}), 1) << "the note alone, no temporary";
    EXPECT_TRUE(same(unfinished(a), {{9, static_cast<off_t>(keep), false}}));
}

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
    // The note, and the link beside it that gives the file's name.
    const std::string note = note_named("", st.st_dev, st.st_ino), link = note_named("", st.st_dev, st.st_ino, ".kvl");
    EXPECT_EQ(s.notes(s.home), (std::vector<std::string>{note, link}));
    EXPECT_EQ(fs::read_symlink(s.home + "/" + NOTE_HOME_FOLDER + "/" + link).string(), a);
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
    for (bool by_name : {false, true}) {
    for (bool closed : {false, true}) {
        for (const Case &c : cases) {
            const std::string what = std::string(c.what) + (closed ? ", in a folder the user may not write" : "") +
                                     (by_name ? ", under the name earlier versions gave notes" : "");
            SharedFolder s;
            if (c.kind == STRANGERS_NOTE && (!s.users || by_name)) continue;  // a stranger is made by root alone
            const std::string a = s.file("cur.txt", before), other = s.file("other.txt", own),
                              name = by_name ? s.folder + "/.cur.txt.kvj" : note_beside(a);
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
}

// The note of one user's killed append beside a file of that user's,
// which another user who may write the file cannot remove: the other
// user's append cannot cut the killed bytes at the file's end either (the
// file is not that user's to have alone), says so, starts its record on a
// line of its own after them, and neither this save nor any later one
// fails; the bytes and the note stay, and every reader leaves the bytes
// out, also once the owner's next append follows them with its own.
TEST(SafeAppend, ANoteThatCannotBeRemovedFailsNoSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "users of its own are made by root alone";
    SharedFolder s;
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
    const std::string a = s.file("cur.txt", before), note = note_beside(a);
    const size_t keep = kept_at_block(before.size(), 1);
    ASSERT_NE(record[keep - 1], '\n');
    ASSERT_EQ(s.as_user(s.home, [&] {
        killed_appending(a, record, keep);
        return ::chmod(a.c_str(), 0666) == 0;
    }),
              0);
    ASSERT_TRUE(fs::exists(note));
    const std::string torn = read(a);
    const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), false}};
    int status = s.as_user(s.other_home, [&] {
        Notices told;
        if (append(a, "# C\n7 8\n\n") != 0 ||
            told.seen != std::vector<std::string>{stays_notice(a, torn, static_cast<off_t>(keep), 9,
                                                               "as it belongs to another user")})
            return false;
        Notices later;
        return append(a, "# D\n9 9\n\n") == 0 && later.seen.empty() && same(unfinished(a), want);
    }, SECOND);
    EXPECT_EQ(status, 0);
    const std::string after = torn + "\n# C\n7 8\n\n# D\n9 9\n\n";
    EXPECT_EQ(read(a), after) << "the other user's curves on lines of their own";
    EXPECT_TRUE(fs::exists(note)) << "the first user's note is left";
    status = s.as_user(s.home, [&] {
        Notices told;
        return same(unfinished(a), want) && append(a, "# E\n1 1\n\n") == 0 &&
               told.seen == std::vector<std::string>{stays_notice(a, after, static_cast<off_t>(keep), 9)};
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), after + "# E\n1 1\n\n");
    EXPECT_TRUE(fs::exists(note)) << "the note stays with the bytes it tells of";
}

// A writer that takes no lock (a shell's >>) adds to the file while an
// append collects its record: the record goes after what it added, and a
// failed append, or one a signal undoes, cuts nothing of it.  A killed
// append's record that it follows, whole, is a finished write: the next
// append says nothing of it, and its note goes.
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
    EXPECT_TRUE(unfinished(a).empty());
    Notices told;
    ASSERT_EQ(append(a, "# D\n9 9\n\n"), 0);
    EXPECT_TRUE(told.seen.empty()) << (told.seen.empty() ? "" : told.seen[0]);
    EXPECT_EQ(read(a), before + record + theirs + "# D\n9 9\n\n");
    EXPECT_EQ(d.strays({"cur.txt"}), 0);
}

// A killed append's record that the file holds whole again is a finished
// write: a copy of the file restored over it (the same inode, as cp
// writes it), a repair by hand (the cut part cut, the whole record added
// with >>), an append killed only once its record was written whole.
// Nothing is left out or cut, nothing is said, and the note goes.  So
// also for a killed append's part that lines added after it made the next
// append keep: once the file holds its whole record there, it is whole.
TEST(SafeAppend, ARecordTheFileHoldsWholeIsNeverCut) {
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 20000), hand = "# hand\n0 0\n1 1\n\n";
    const size_t keep = kept_at_block(before.size(), 2);
    enum How { RESTORED, REPAIRED, WRITTEN_WHOLE, KEPT_THEN_RESTORED };
    struct Case {
        const char *what;
        How how;
    } cases[] = {
        {"a copy restored over the file", RESTORED},
        {"the cut part cut by hand and the record added with >>", REPAIRED},
        {"the record written whole before the kill", WRITTEN_WHOLE},
        {"a part kept behind lines added after it in a file held open, then a copy restored", KEPT_THEN_RESTORED},
    };
    for (const Case &c : cases) {
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        const ino_t inode = inode_of(a);
        killed_appending(a, record, c.how == WRITTEN_WHOLE ? std::string::npos : keep);
        if (c.how == KEPT_THEN_RESTORED) {
            // Held open elsewhere, the file keeps the killed part.
            std::ofstream(a, std::ios::app) << hand;
            const int held = ::open(a.c_str(), O_RDONLY);
            Notices told;
            ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0);
            ::close(held);
            ASSERT_EQ(told.seen, std::vector<std::string>{stays_notice(a, before + record.substr(0, keep) + hand,
                                                                        static_cast<off_t>(keep), 9)})
                << c.what;
        }
        if (c.how == RESTORED || c.how == KEPT_THEN_RESTORED) {
            std::ofstream(a, std::ios::binary | std::ios::trunc) << before << record;
        } else if (c.how == REPAIRED) {
            ASSERT_EQ(::truncate(a.c_str(), static_cast<off_t>(before.size())), 0);
            std::ofstream(a, std::ios::app) << record;
        }
        ASSERT_EQ(inode_of(a), inode) << c.what;
        EXPECT_TRUE(unfinished(a).empty()) << c.what << ": the readers read every byte";
        Notices told;
        ASSERT_EQ(append(a, "# D\n9 9\n\n"), 0) << c.what;
        EXPECT_TRUE(told.seen.empty()) << c.what << ": " << (told.seen.empty() ? "" : told.seen[0]);
        EXPECT_EQ(read(a), before + record + "# D\n9 9\n\n") << c.what << ": nothing is cut";
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << c.what << ": the note went";
    }
}

// A note follows its file: another name of it in its folder (a rename, a
// hard link) finds it, and a copy, a new file, has none.
TEST(SafeAppend, ANoteFollowsItsFileAndACopyHasNone) {
    Dir d;
    const std::string a = d.file("cur.txt"), moved = d.file("run3.txt"), linked = d.file("link.txt"),
                      copy = d.file("copy.txt"), before = "# A\n1 2\n\n", record = record_of("B", 20000);
    put(a, before);
    const size_t keep = kept_at_block(before.size(), 2);
    killed_appending(a, record, keep);
    ASSERT_EQ(::rename(a.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::link(moved.c_str(), linked.c_str()), 0);
    put(copy, read(moved));
    const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), true}};
    EXPECT_TRUE(same(unfinished(moved), want)) << "renamed";
    EXPECT_TRUE(same(unfinished(linked), want)) << "by another name";
    EXPECT_TRUE(unfinished(copy).empty()) << "a copy";
    Notices told;
    ASSERT_EQ(append(linked, "# C\n7 8\n\n"), 0);
    EXPECT_EQ(told.seen, std::vector<std::string>{cut_notice(linked, static_cast<off_t>(keep))});
    EXPECT_EQ(read(moved), before + "# C\n7 8\n\n");
    EXPECT_EQ(d.strays({"run3.txt", "link.txt", "copy.txt"}), 0);
}

// A member of the file's group who may write it (the group may) is
// trusted: the owner's readers leave out the member's killed append, and
// the owner's append cuts it; in a folder of the group's (set-group-ID)
// and in one that is not.
TEST(SafeAppend, ANoteOfAMemberOfTheFilesGroupIsTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "users of its own are made by root alone";
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 20000);
    for (mode_t folder_mode : {02775, 0775}) {
        Dir d;
        ::chmod(d.path.c_str(), 0755);
        const std::string folder = d.file("group"), a = folder + "/cur.txt";
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), FIRST, SHARED), 0);
        ASSERT_EQ(::chmod(folder.c_str(), folder_mode), 0);
        put(a, before);
        ASSERT_EQ(::chown(a.c_str(), FIRST, SHARED), 0);
        ASSERT_EQ(::chmod(a.c_str(), 0664), 0);
        const size_t keep = kept_at_block(before.size(), 2);
        ASSERT_EQ(in_child([&] {
                      if (!become(SECOND, {SHARED})) ::_exit(90);
                      ::setenv("HOME", "/nonexistent", 1);
                      killed_appending(a, record, keep);
                      if (::testing::Test::HasFailure()) ::_exit(1);
                  }),
                  0);
        struct stat note;
        ASSERT_EQ(::stat(note_beside(a).c_str(), &note), 0) << "the member's note is beside the file";
        EXPECT_EQ(note.st_uid, SECOND);
        EXPECT_EQ(note.st_gid, SHARED);
        const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), true}};
        int status = in_child([&] {
            if (!become(FIRST, {SHARED})) ::_exit(90);
            ::setenv("HOME", "/nonexistent", 1);
            if (!same(unfinished(a), want)) ::_exit(1);
            Notices told;
            if (append(a, "# C\n7 8\n\n") != 0) ::_exit(2);
            ::_exit(told.seen == std::vector<std::string>{cut_notice(a, static_cast<off_t>(keep))} ? 0 : 3);
        });
        EXPECT_EQ(status, 0) << std::oct << folder_mode;
        EXPECT_EQ(read(a), before + "# C\n7 8\n\n");
        EXPECT_EQ(names(folder), std::vector<std::string>{"cur.txt"}) << "the member's note went";
    }
}

// The user's folder of notes is swept at a run's first append, by the
// names the links beside the notes give and the status of those names
// alone: the notes of files that are gone go (with their links), also
// where the file's whole folder is gone; so do the notes of an earlier
// version (they name no file) and links whose notes are gone.  The notes
// of files that are there stay until those files' next append, whether
// they still hold a killed append's part or not, and so do the notes of
// a file system that is not mounted now.  A note that lost its link has
// its header read once and is given its link again.
TEST(SafeAppend, TheUsersFolderOfNotesIsSwept) {
    SharedFolder s;
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
    std::vector<std::string> files;
    for (int k = 0; k < 10; ++k) files.push_back(s.file("c" + std::to_string(k) + ".txt", before));
    const std::string torn = s.file("torn.txt", before), restored = s.file("restored.txt", before),
                      unlinked = s.file("unlinked.txt", before);
    s.close();
    const std::string notes = s.home + "/" + NOTE_HOME_FOLDER + "/";
    const size_t keep = kept_at_block(before.size(), 1);
    struct stat folder;
    ASSERT_EQ(::stat(s.folder.c_str(), &folder), 0);
    const uint64_t here = folder.st_dev;
    int status = s.as_user(s.home, [&] {
        for (const std::string &f : files) killed_appending(f, record, keep);
        for (const std::string &f : {torn, restored, unlinked}) killed_appending(f, record, keep);
        // An earlier version's note (its header alone), of no file of this
        // test.
        const std::string old = notes + ".1-2.kvj";
        std::ofstream(old, std::ios::binary) << earlier_note();
        // Notes of files on a file system not mounted now, and of one in a
        // folder that is gone from this file system: their links alone are
        // read.
        const std::string away = note_named(notes, UNMOUNTED, 5), gone = note_named(notes, here, 5);
        put(away, "not read");
        put(gone, "not read");
        fs::create_symlink("/kvx-not-mounted-" + std::to_string(::getpid()) + "/f/cur.txt",
                           note_named(notes, UNMOUNTED, 5, ".kvl"));
        fs::create_symlink(s.folder + "/gone/cur.txt", note_named(notes, here, 5, ".kvl"));
        // A link whose note is gone.
        fs::create_symlink(s.folder + "/c0.txt", notes + ".1-9.kvl");
        NoteFile parsed;
        const std::string bytes = read(old);
        return !::testing::Test::HasFailure() && ::chmod(old.c_str(), 0600) == 0 &&
               note_parse(bytes.data(), bytes.size(), &parsed) && parsed.old;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(s.notes(s.home).size(), 2 * 13u + 6u);
    ASSERT_EQ(UNMOUNTED, static_cast<dev_t>(makedev(4000, 77)));
    ::chmod(s.folder.c_str(), 0755);
    for (const std::string &f : files) ASSERT_EQ(::unlink(f.c_str()), 0);
    std::ofstream(restored, std::ios::binary | std::ios::trunc) << before << record;
    s.close();
    const std::string unlinked_link = note_named(notes, here, inode_of(unlinked), ".kvl");
    ASSERT_EQ(::unlink(unlinked_link.c_str()), 0);
    const std::string elsewhere = s.d.file("elsewhere.txt");
    put(elsewhere, "");
    ::chmod(s.d.path.c_str(), 0777);
    ::chmod(elsewhere.c_str(), 0666);
    status = s.as_user(s.home, [&] { return append(elsewhere, "# C\n7 8\n\n") == 0; });
    EXPECT_EQ(status, 0);
    ::chmod(s.d.path.c_str(), 0755);
    std::vector<std::string> want = {note_named("", UNMOUNTED, 5), note_named("", UNMOUNTED, 5, ".kvl")};
    for (const std::string &f : {torn, restored, unlinked})
        for (const char *mark : {".kvj", ".kvl"}) want.push_back(note_named("", here, inode_of(f), mark));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(s.notes(s.home), want) << "the notes of files that are there, or on a file system not mounted";
    EXPECT_EQ(fs::read_symlink(unlinked_link).string(), unlinked) << "the link made again";
}

// A note moved as a file system mounted again under another device
// number leaves it: named after the other number, its header naming it.
// The note at from is rebuilt so in folder (with its slash), its birth
// time moved by shift, and removed; the new note's name.
std::string moved_note(const std::string &from, const std::string &folder, dev_t dev, uint64_t shift = 0) {
    const std::string bytes = read(from);
    NoteFile n;
    EXPECT_TRUE(note_parse(bytes.data(), bytes.size(), &n));
    std::string moved = note_header_bytes(dev, n.ino, n.birth + shift, n.path);
    for (const NoteEntry &e : n.entries) moved += note_entry_bytes(e);
    const std::string name = note_named(folder, dev, n.ino);
    struct stat st;
    EXPECT_EQ(::stat(from.c_str(), &st), 0);
    put(name, moved);
    EXPECT_EQ(::chown(name.c_str(), st.st_uid, st.st_gid), 0);
    EXPECT_EQ(::chmod(name.c_str(), st.st_mode & 07777), 0);
    EXPECT_EQ(::unlink(from.c_str()), 0);
    return name;
}

// A file whose file system was mounted again under another device number:
// its note, named after the old number, is found by its inode, its birth
// time and the records the file holds, beside the file and in the user's
// folder (there through the link that gives the file's name); readers
// leave the killed bytes out, the next append cuts them, and the note
// goes.  A note of the same inode whose birth time or records differ, or
// whose link names another file, is not the file's.
TEST(SafeAppend, ANoteIsFoundAcrossAChangedDeviceNumber) {
    enum Change { NONE, BIRTH, CONTENT, LINK };
    const struct {
        const char *what;
        bool home;
        Change change;
    } cases[] = {
        {"beside the file", false, NONE},
        {"beside the file, another birth time", false, BIRTH},
        {"beside the file, other records", false, CONTENT},
        {"in the user's folder", true, NONE},
        {"in the user's folder, its link naming another file", true, LINK},
    };
    for (const auto &c : cases) {
        SharedFolder s;
        const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
        const std::string a = s.file("cur.txt", before), other = s.file("other.txt", before);
        if (c.home) s.close();
        const size_t keep = kept_at_block(before.size(), 1);
        ASSERT_EQ(s.as_user(s.home, [&] {
            killed_appending(a, record, keep);
            return !::testing::Test::HasFailure();
        }),
                  0)
            << c.what;
        const std::string folder = c.home ? s.home + "/" + NOTE_HOME_FOLDER + "/" : s.folder + "/";
        struct stat st;
        ASSERT_EQ(::stat(a.c_str(), &st), 0);
        if (c.change == BIRTH && note_birth_of_path(a) == 0) {
            std::printf("%s: this file system keeps no birth time; not tried\n", c.what);
            continue;
        }
        const std::string note =
            moved_note(note_named(folder, st.st_dev, st.st_ino), folder, UNMOUNTED, c.change == BIRTH ? 1 : 0);
        if (c.home) {
            const std::string link = note_named(folder, UNMOUNTED, st.st_ino, ".kvl");
            ASSERT_EQ(::rename(note_named(folder, st.st_dev, st.st_ino, ".kvl").c_str(), link.c_str()), 0);
            if (c.change == LINK) {
                ::unlink(link.c_str());
                fs::create_symlink(other, link);
            }
        }
        if (c.change == CONTENT) {
            std::ofstream(a, std::ios::binary | std::ios::trunc) << before << std::string(keep, 'x');
        }
        const std::string now = read(a);
        const bool found = c.change == NONE;
        const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), true}};
        const std::vector<SafeUnfinished> none;
        EXPECT_EQ(s.as_user(s.home, [&] { return same(unfinished(a), found ? want : none); }), 0)
            << c.what << ": the readers " << (found ? "find it" : "read the file as it is");
        EXPECT_EQ(s.as_user(s.home, [&] {
            Notices told;
            return append(a, "# C\n7 8\n\n") == 0 &&
                   (!found || told.seen == std::vector<std::string>{cut_notice(a, static_cast<off_t>(keep))});
        }),
                  0)
            << c.what;
        if (found) {
            EXPECT_EQ(read(a), before + "# C\n7 8\n\n") << c.what;
            EXPECT_FALSE(fs::exists(note)) << c.what << ": the note went";
            EXPECT_TRUE(s.notes(s.home).empty()) << c.what;
            EXPECT_EQ(names(s.folder), (std::vector<std::string>{"cur.txt", "other.txt"})) << c.what;
        } else {
            EXPECT_TRUE(read(a).compare(0, now.size(), now) == 0) << c.what << ": nothing is cut";
        }
    }
}

// Beside files, the first append of a run to a file of the folder sweeps
// the notes of files that are no longer there under any name (removed,
// replaced by an editor), and those an earlier version made under the
// name of a file that is gone; the note of a file that is there under
// another name stays.
TEST(SafeAppend, NotesOfFilesNoLongerBesideThemAreSwept) {
    Dir d;
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
    const std::string gone = d.file("gone.txt"), moved = d.file("was.txt"), now = d.file("now.txt"),
                      replaced = d.file("replaced.txt"), other = d.file("other.txt");
    for (const std::string &f : {gone, moved, replaced, other}) {
        put(f, before);
        killed_appending(f, record, kept_at_block(before.size(), 1));
    }
    // Each run in a child of its own, as the sweep is once a run for a folder.
    auto run = [](const std::string &path, const std::string &text) {
        return in_child([&] {
            Notices quiet;
            ::_exit(append(path, text) == 0 ? 0 : 1);
        });
    };
    ASSERT_EQ(run(other, ""), 0);  // the note of other.txt settled: it goes
    ::unlink(gone.c_str());
    ASSERT_EQ(::rename(moved.c_str(), now.c_str()), 0);
    put(replaced + ".new", before);
    ASSERT_EQ(::rename((replaced + ".new").c_str(), replaced.c_str()), 0);
    // An earlier version's note of a file that is gone.
    put(d.file(".old.txt.kvj"), earlier_note());
    // Files of the user's own whose names are near those of notes.
    put(d.file(".mine.kvnotes"), "mine");
    put(d.file(".mine.kvn1"), "mine");
    ASSERT_EQ(names(d.path).size(), 9u);
    const std::string kept = note_beside(now);
    const std::string first = d.file("first.txt");
    ASSERT_EQ(run(first, "# C\n7 8\n\n"), 0);
    EXPECT_EQ(names(d.path), (std::vector<std::string>{kept.substr(kept.rfind('/') + 1), ".mine.kvn1", ".mine.kvnotes",
                                                       "first.txt", "now.txt", "other.txt", "replaced.txt"}));
}

// The names of a note being made beside the file all taken by files that
// are no notes (folders, pipes) where a note is in the way: the append
// does not wait for a writer that does not exist; its note goes to the
// user's folder, said once, and the append is whole.
TEST(SafeAppend, TakenNamesOfNotesBeingMadeAreNotWaitedFor) {
    SharedFolder s;
    const std::string a = s.file("cur.txt", "# A\n1 2\n\n"), note = note_beside(a);
    put(note, "not a note");  // this user's, in the way: replaced by way of a temporary
    const std::string place = note.substr(0, note.size() - 4);
    for (int k = 0; k < 16; ++k) {
        char number[4];
        std::snprintf(number, sizeof number, "%02d", k);
        const std::string name = place + ".kvn" + number;
        if (k % 2)
            ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
        else
            fs::create_directory(name);
    }
    if (s.users) {
        ::chown(note.c_str(), FIRST, FIRST);
        ::chmod(s.folder.c_str(), 0777);
    }
    int status = s.as_user(s.home, [&] {
        Notices told;
        if (append(a, "# C\n7 8\n\n") != 0) return false;
        const std::string want = "The names \"" + place + ".kvn00\" to \"" + place +
                                 ".kvn15\", where the note of an append to \"" + a +
                                 "\" is made, are all taken by other files; the note is kept in ~/.korvexnotes";
        if (told.seen != std::vector<std::string>{want}) {
            for (const std::string &t : told.seen) std::printf("told: %s\n", t.c_str());
            return false;
        }
        Notices later;
        return append(a, "# D\n9 9\n\n") == 0 && later.seen.empty();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), "# A\n1 2\n\n# C\n7 8\n\n# D\n9 9\n\n");
    EXPECT_FALSE(fs::exists(note)) << "this user's own file in the way went, once the note was made elsewhere";
    EXPECT_TRUE(s.notes(s.home).empty());
}

// A last line without its newline is the user's: the append ends it and
// says so, once.
TEST(SafeAppend, AnUnendedLastLineIsEndedAndTold) {
    Dir d;
    const std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n3 4");
    Notices told;
    ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0);
    ASSERT_EQ(append(a, "# D\n9 9\n\n"), 0);
    EXPECT_EQ(told.seen, std::vector<std::string>{ended_notice(a)});
    EXPECT_EQ(read(a), "# A\n1 2\n3 4\n# C\n7 8\n\n# D\n9 9\n\n");
}

// A lease another program holds on the file (a writer closing up a killed
// write's bytes holds one) makes an append wait until it lets go, never
// fail.
TEST(SafeAppend, AnAppendWaitsForALeaseHolderToLetGo) {
    Dir d;
    const std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n");
    LeaseHolder holder(a, true);
    if (holder.held()) {
        EXPECT_EQ(append(a, "# B\n3 4\n"), 0);
    }
    holder.let_go();
    if (!holder.held()) GTEST_SKIP() << "no lease is granted here";
    EXPECT_EQ(read(a), "# A\n1 2\n# B\n3 4\n");
}

#if !KVX_ADDRESS_SANITIZER
// An append whose record cannot be held in memory fails at once
// (ENOMEM): the writes after the first failure take no memory, and the
// file is as it was, its note gone.
TEST(SafeAppend, ARecordWithoutItsMemoryFailsWhole) {
    Dir d;
    const std::string a = d.file("cur.txt"), before = "# A\n1 2\n\n";
    put(a, before);
    int status = in_child([&] {
        SafeFile f;
        if (safe_open(&f, a.c_str(), 0666, SAFE_APPEND) != 0 || !safe_stream(&f)) ::_exit(2);
        std::FILE *out = safe_stream(&f);
        std::fputs("# B\n", out);
        long pages = 0, size = 0;
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        size = pages * ::sysconf(_SC_PAGESIZE);
        struct rlimit room = {static_cast<rlim_t>(size + (64 << 20)), static_cast<rlim_t>(size + (64 << 20))};
        if (size == 0 || ::setrlimit(RLIMIT_AS, &room) != 0) ::_exit(3);
        const std::string line = "0.1234567890123456 0.1234567890123456\n";
        long written = 0;
        while (written < (1L << 30) && std::fwrite(line.data(), 1, line.size(), out) == line.size())
            written += static_cast<long>(line.size());
        if (written >= (1L << 30) || !std::ferror(out)) ::_exit(4);
        if (safe_commit(&f) == 0 || errno != ENOMEM) ::_exit(5);
        ::_exit(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(a), before);
    EXPECT_EQ(d.strays({"cur.txt"}), 0);
    // Room asked for at once that cannot be had fails the append there.
    SafeFile f;
    ASSERT_EQ(safe_open(&f, a.c_str(), 0666, SAFE_APPEND), 0);
    ASSERT_TRUE(safe_stream(&f));
    EXPECT_EQ(safe_reserve(&f, std::size_t(1) << 50), -1);
    EXPECT_EQ(errno, ENOMEM);
    std::fputs("# B\n1 1\n\n", safe_stream(&f));
    EXPECT_EQ(safe_commit(&f), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(read(a), before);
    EXPECT_EQ(d.strays({"cur.txt"}), 0);
}
#endif

}  // namespace

// The end of a file that killed appends left: cut back only where this
// program may have the file alone and never anywhere else; bytes that
// cannot be cut stay, the next record starting on a line of its own after
// them; a note an earlier version left while it moved lines is never
// acted on; and a lease another program holds is waited for with a
// message and a limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "tests/common/append_test_util.h"
#include "tests/common/safe_test_util.h"

namespace {

using namespace safetest;
using namespace appendtest;

// Sets or clears the append-only flag of the file at path: whether done.
bool append_only(const std::string &path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
}

// A killed append's bytes that end the file but cannot be cut (another
// program has the file open; the file may only be added to) stay: the
// append says why, by their lines and bytes, and starts its record on a
// line of its own after them, so that its header is not glued to the
// line the kill cut; the readers leave them out, also once they no longer
// end the file, and the next append of the same run says nothing more.
TEST(SafeTail, KilledBytesAtTheEndThatCannotBeCutStay) {
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
    const size_t keep = kept_at_block(before.size(), 1);
    ASSERT_NE(record[keep - 1], '\n');
    const struct {
        const char *what;
        bool held_open;
        const char *why;
    } cases[] = {
        {"held open by another program", true, HELD_OPEN},
        {"append-only", false, "as the file may only be added to"},
    };
    for (const auto &c : cases) {
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        killed_appending(a, record, keep);
        const std::string torn = read(a);
        if (!c.held_open && (::geteuid() != 0 || !append_only(a, true))) {
            std::printf("SKIP: %s: the append-only flag is set by root alone, where the file system has it\n", c.what);
            continue;
        }
        const int held = c.held_open ? ::open(a.c_str(), O_RDONLY) : -1;
        const std::vector<SafeUnfinished> want = {{9, static_cast<off_t>(keep), false}};
        int status = in_child([&] {
            Notices told;
            if (append(a, "# C\n7 8\n\n") != 0 ||
                told.seen != std::vector<std::string>{stays_notice(a, torn, static_cast<off_t>(keep), 9, c.why)})
                ::_exit(1);
            Notices later;
            ::_exit(append(a, "# D\n9 9\n\n") == 0 && later.seen.empty() && same(unfinished(a), want) ? 0 : 2);
        });
        if (held >= 0) ::close(held);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(read(a), torn + "\n# C\n7 8\n\n# D\n9 9\n\n") << c.what << ": no byte cut, a line of its own";
        EXPECT_EQ(d.strays({"cur.txt"}), 1) << c.what << ": the note stays";
        if (!c.held_open) append_only(a, false);
        // Another run, the file free: the bytes no longer end the file, and stay.
        status = in_child([&] {
            Notices told;
            ::_exit(append(a, "# E\n1 1\n\n") == 0 && told.seen == std::vector<std::string>{stays_notice(
                                                             a, read(a), static_cast<off_t>(keep), 9)}
                        ? 0
                        : 1);
        });
        EXPECT_EQ(status, 0) << c.what << ": told again in the next run";
        EXPECT_TRUE(same(unfinished(a), want)) << c.what;
    }
}

// The bytes a killed append left at the file's end are cut under a lease,
// once they are proven to be what the note holds: a file free of other
// programs is cut back to where the append began, whatever the bytes'
// lines; the same bytes with a byte of their own changed are the user's,
// and are kept.
TEST(SafeTail, KilledBytesAtTheEndAreCutOnlyWhereTheNoteHoldsThem) {
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000);
    const size_t keep = kept_at_block(before.size(), 2);
    for (bool changed : {false, true}) {
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        killed_appending(a, record, keep);
        std::string torn = read(a);
        if (changed) {
            torn[100] = torn[100] == '1' ? '2' : '1';
            put(a, torn);
        }
        Notices told;
        ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0);
        if (changed) {
            EXPECT_EQ(read(a), torn + "\n# C\n7 8\n\n") << "an edited stretch is the user's";
        } else {
            EXPECT_EQ(told.seen, std::vector<std::string>{cut_notice(a, static_cast<off_t>(keep))});
            EXPECT_EQ(read(a), before + "# C\n7 8\n\n");
        }
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << changed;
    }
}

// The note of a move an earlier version began: the killed append's bytes
// from byte from on, the hand lines after them to move down over them.
std::string move_note(const std::string &path, off_t from, off_t cut, const std::string &moved) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";
    NoteEntry m;
    m.kind = NOTE_MOVE;
    m.from = from;
    m.cut = cut;
    m.until = cut + static_cast<off_t>(moved.size());
    m.moved = moved;
    return note_header_bytes(st.st_dev, st.st_ino, note_birth_of_path(path), path) + note_entry_bytes(m);
}

// A note an earlier version left while it moved lines down over a killed
// append's bytes (a kill before the lines moved, or halfway) is never
// acted on: while the file holds the bytes it names, the readers read the
// file as that repair would have left it, each append names the bytes
// left half moved, and no byte of the file changes but for the records
// added.  Once the file holds them no longer (written again with >, the
// same file), the note goes and the file is read and kept whole.
TEST(SafeTail, AMoveAnEarlierVersionLeftIsNeverActedOn) {
    const std::string before = "# A\n1 2\n\n", record = record_of("B", 9000), hand = "# hand\n0 0\n1 1\n\n";
    const size_t keep = kept_at_block(before.size(), 1);
    const off_t cut = static_cast<off_t>(before.size() + keep);
    const std::string news = record_of("new", 30000);
    for (bool halfway : {false, true}) {
        Dir d;
        const std::string a = d.file("cur.txt");
        put(a, before);
        killed_appending(a, record, keep);
        std::string data = read(a) + hand;
        if (halfway) data.replace(before.size(), 5, hand.substr(0, 5));  // the first bytes moved
        put(a, data);
        put(note_beside(a), move_note(a, 9, cut, hand));
        const std::vector<SafeUnfinished> out = unfinished(a);
        ASSERT_EQ(out.size(), 1u) << halfway;
        EXPECT_TRUE(out[0].closing);
        EXPECT_EQ(out[0].from, 9);
        EXPECT_EQ(out[0].length, static_cast<off_t>(keep + hand.size()));
        EXPECT_EQ(out[0].instead, hand) << "read as the repair would have left it";
        const std::string said = "\"" + a + "\": bytes 9 to " + std::to_string(cut + hand.size() - 1) +
                                 " were left half moved by an interrupted repair of an earlier version; they stay "
                                 "as they are, and read reads the file as that repair would have left it";
        {
            Notices told;
            ASSERT_EQ(append(a, "# C\n7 8\n\n"), 0);
            ASSERT_EQ(append(a, "# D\n9 9\n\n"), 0);
            EXPECT_EQ(told.seen, (std::vector<std::string>{said, said})) << halfway << ": named at each append";
        }
        EXPECT_EQ(read(a), data + "# C\n7 8\n\n# D\n9 9\n\n") << halfway << ": no byte moved";
        ASSERT_EQ(unfinished(a).size(), 1u);
        // The simulation writes its results anew under the same name.
        const ino_t inode = inode_of(a);
        std::ofstream(a, std::ios::binary | std::ios::trunc) << news;
        ASSERT_EQ(inode_of(a), inode);
        EXPECT_TRUE(unfinished(a).empty()) << halfway << ": the new file is read whole";
        Notices told;
        ASSERT_EQ(append(a, "# E\n1 1\n\n"), 0);
        EXPECT_TRUE(told.seen.empty()) << halfway << ": " << (told.seen.empty() ? "" : told.seen[0]);
        EXPECT_EQ(read(a), news + "# E\n1 1\n\n") << halfway << ": the new file kept whole";
        EXPECT_EQ(d.strays({"cur.txt"}), 0) << halfway << ": the note went";
    }
}

// A lease another program holds and does not let go of (one stopped in
// the middle of its cut) is waited for as a lock is: said within seconds,
// given up at the limit (here shortened), the file as it was; a read of
// the file waits and gives up alike.  The message comes before the wait
// ends; nothing here is timed.
TEST(SafeTail, ALeaseHolderThatDoesNotLetGoIsWaitedForWithAMessage) {
    Dir d;
    const std::string a = d.file("cur.txt");
    put(a, "# A\n1 2\n\n");
    LeaseHolder holder(a, false);
    std::vector<std::string> appended, read_seen;
    int append_error = 0, read_error = 0;
    if (holder.held()) {
        ::setenv(SAFE_WAIT_SETTING, "1", 1);
        {
            Notices told;
            if (append(a, "# B\n3 4\n\n") != 0) append_error = errno;
            appended = told.seen;
        }
        {
            Notices told;
            const int fd = safe_open_read(a.c_str(), O_RDONLY);
            if (fd < 0)
                read_error = errno;
            else
                ::close(fd);
            read_seen = told.seen;
        }
        ::unsetenv(SAFE_WAIT_SETTING);
    }
    holder.let_go();
    if (!holder.held()) GTEST_SKIP() << "no lease is granted here";
    const std::vector<std::string> waited = {
        "Waiting for another program writing \"" + a + "\"",
        "Gave up waiting for another program writing \"" + a + "\"; the file is left as it was"};
    EXPECT_EQ(appended, waited);
    EXPECT_EQ(append_error, EBUSY);
    EXPECT_EQ(read_seen, waited);
    EXPECT_EQ(read_error, EBUSY);
    EXPECT_EQ(read(a), "# A\n1 2\n\n");
    EXPECT_EQ(d.strays({"cur.txt"}), 0);
}

}  // namespace

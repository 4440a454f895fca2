// Files written so that a good file is never lost.
//
// A whole new file goes into a temporary file beside the target, created
// exclusively and locked; every write is checked, and only when all of it
// is flushed and synced does a rename, made while the lock is still held,
// put it in the target's place.  On any failure the temporary file is
// removed and the target stays as it was, so a full disk or a killed
// process leaves either the old file or the new one, never a fragment.
// The new file keeps the old one's mode and, where the writer may give it
// (it is a member), its group; where it may not, the file is written with
// one notice naming the change.  A file whose mode cannot be set is not
// written.
//
// The temporaries of NAME are ".NAME.kvx00" to ".NAME.kvx15" beside it (a
// long NAME is shortened and given a hash, so that the name always fits
// the file system).  Any number of writers may write one name at once: one
// that finds every temporary name held by a live writer waits, says so,
// and gives up only when none has come free for SAFE_WAIT_LIMIT_MS.  What
// a killed writer left under such a name (a file of the writer's own user
// with one link that no one holds) is removed, with a notice, by the next
// write to the same target; one that never got its mode is removed once it
// is older than SAFE_LEFT_AGE_MS.
//
// An append (SAFE_APPEND) adds to the end of the file itself, under an
// exclusive lock, so that writers appending to one file at once never lose
// or mix each other's records.  What a stream collects is one record,
// written with one write() at the commit; each safe_write is one write()
// too.  The record is held in memory until then: memory that cannot be
// had fails the append at once (ENOMEM), the file as it was.  Before it
// writes a record, an append notes what the record is (see
// common/append_note.h), in a note found by the file's identity: beside
// the file, named after its device and inode (".DEV-INO.kvj"), where the
// user may make it there, else in the user's own folder of notes
// ($HOME/.korvexnotes, named alike), which other users do not see.  A
// note being made takes a temporary name (".DEV-INO.kvnNN") that no live
// writer can hold, since the file's lock is held: one in the way is not
// waited for, and where every one is taken the note goes to the user's
// folder, told once; there a link beside it (".DEV-INO.kvl") gives the
// file's name.  The note goes once the append is whole.  The next append
// (under the same lock) and the readers of the file go by the notes they
// trust (single-link regular files, opened without following links, of
// someone who may write the file: this user, the file's owner, root, a
// member of its group when the group may write it, or a user its access
// list lets write it, by name or by a group of the user's; in
// the user's folder, of this user alone; the note earlier versions made,
// ".NAME.kvj"; and where the file's device number changed, a note of its
// inode and birth time under the old number whose records the file
// holds) and by what the file holds: a record the file holds whole is a
// finished write, whoever wrote it, and only bytes that match a note's
// record up to where a kill stopped its write are a killed append's; a
// file changed inside such a record since is the user's, kept as it is
// and told once, its note let go.  No byte is ever moved within a file
// (common/safe_repair.cpp): bytes of a killed append that end the file
// are cut back, told, under a write lease (no other program has the file
// open, and none opens it before the cut), once the note is proven under
// the lease to match them to the file's last byte, the file's length and
// the lease checked again right before the cut.  Bytes that anything
// follows stay where they are for good, and so does the note that tells
// of them, so that readers leave exactly them out; bytes that end the
// file but cannot be cut (another program has it open, another user's
// file, one that may only be added to, a file system without leases)
// stay too, the append going on after them on a line of its own.  Each
// stretch that stays is told, by its lines and bytes, at the first
// append of a run to the file.  A note an earlier version made while it
// moved lines down over such a stretch is never acted on: while the file
// holds the bytes it names, readers read the file as it says and each
// append tells of it; once the file holds them no longer, it goes.  A
// note is never written through or cut except by the append that made
// it; one that cannot be removed is left, and fails nothing.  The first
// append of a run sweeps the user's folder of the notes of files that are
// gone, by the names the links give and the status of those names alone
// (no note or file of them is opened; a file system that is not mounted
// keeps its notes), and the file's folder of the notes of files no longer
// in it.  A last line without its newline
// that no note claims is the user's: it is kept and ended with a newline
// before the record, told.
// Where no note can be made anywhere, the append goes ahead without one,
// told once for the file.  An append that fails is cut back to the length
// the file had, under a lease as above; where a writer that takes no
// lock has added to the file after it, or the file cannot be had alone,
// its bytes stay, told of by its note as a killed append's.
//
// A lock or a lease that another program holds is waited for: after
// SAFE_WAIT_NOTICE_MS the writer says that it waits, and after
// SAFE_WAIT_LIMIT_MS it gives up with EBUSY, the file as it was.  A lease
// this program holds is let go of as soon as another program asks for
// the file, but for the moment of a cut.
//
// Undoing a write (a failure, an abandoned file, a signal) touches only
// the file that write made or opened: a name that another program has
// since given to a file of its own is left alone.
//
// A target that is a symbolic link keeps the link: the file it names is
// written, also where that file does not exist yet.  A link in a sticky
// folder that others may write, owned neither by this user nor by the
// folder's owner, is not followed (EACCES).  A target that exists and is
// not a regular file (a device, a pipe) cannot be replaced and is written
// in place; a pipe that no one reads fails at once (EPIPE) rather than
// waiting for a reader.
#ifndef KVX_COMMON_SAFE_FILE_H
#define KVX_COMMON_SAFE_FILE_H

#include <signal.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct SafeFile {
    std::string target;        // the file the new contents go to
    std::string temp;          // the temporary file; empty when written in place
    int fd = -1;               // open while the file is being written
    std::FILE *stream = nullptr;  // a stream on fd (or on held), once asked for
    int flags = 0;             // the SAFE_ bits it was opened with
    int error = 0;             // errno of the first failure, 0 while none
    off_t start = -1;          // written in place: the length the file had; -1 for a device
    bool made = false;         // written in place: the file did not exist before this write
    dev_t dev = 0;             // the temporary, or written in place the file itself, which undoing may touch
    ino_t ino = 0;
    off_t end = -1;            // an append: the file's length once what it wrote so far is there
    bool newline = false;      // an append: a newline ends the user's last line before its first byte
    bool ended_line = false;   // an append: it ended the user's last line, told at the commit
    bool torn_end = false;     // an append: the file ends in a killed append's bytes, which stay
    std::string journal;       // an append: its note; empty when none could be made
    int journal_fd = -1;
    dev_t journal_dev = 0;
    ino_t journal_ino = 0;
    off_t journal_kept = 0;    // the note's length before its live records ...
    off_t journal_end = 0;     // ... and after them
    bool journal_keeps = false;  // the note tells of bytes killed appends left, and stays
    std::string journal_entry; // the note's entry of the record being written (room kept for it)
    std::string journal_link;  // a note in the user's folder: the link beside it, which goes with it
    std::string regrouped;     // a replacement: the group it could not keep, told at the commit
    bool holds = false;        // the stream collects an append's record in held ...
    std::vector<struct iovec> held;  // ... pieces (malloc'd) that the commit writes in one write()
    std::size_t held_size = 0; // the record's bytes so far
    std::size_t held_room = 0; // bytes free at the end of the last piece
    int pending = -1;          // its entry in the table safe_drop_unfinished undoes, or -1

    SafeFile() = default;
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;
    ~SafeFile();               // a file neither committed nor abandoned is abandoned
};

enum {
    SAFE_APPEND = 1,   // writes add to the end of the file itself (made when missing)
    SAFE_NO_LINK = 2,  // a target that is a symbolic link is refused (ELOOP)
    // A document that grows as it is drawn: a target that does not exist
    // yet is written where it is, so that a process killed while writing
    // leaves what it had written, and one ended by a signal what
    // safe_keep_on_signal named.  A failed or abandoned one is removed
    // again (or keeps its whole part, safe_keep_part); an existing target
    // is replaced whole, as without the flag.
    SAFE_GROWING = 4,
};

// A writer that finds the file locked by another program, or every
// temporary name held, says after this long that it waits ...
constexpr int SAFE_WAIT_NOTICE_MS = 2000;
// ... and gives up after this long (for temporary names: this long
// without one coming free).  The environment variable named by
// SAFE_WAIT_SETTING (seconds) may shorten the limit.
constexpr int SAFE_WAIT_LIMIT_MS = 60000;
constexpr const char *SAFE_WAIT_SETTING = "KVX_LOCK_WAIT";
// A live writer gives its temporary a mode within moments of making it:
// one without a mode that is older than this was left by a writer that
// was killed.  So is a claimed name (safe_claim) of this user that no one
// holds and that has not changed for this long.
constexpr int SAFE_LEFT_AGE_MS = 10000;

// Where the writer tells what its caller does not see in a result: that it
// waits for another program, that it gave up, that it cut back a killed
// append or removed a killed writer's leftover, that a file's group
// changed.  One line of text without its newline; standard error until a
// program sets its own.
using SafeNotice = void (*)(const char *text);
void safe_set_notice(SafeNotice notice);

// Starts a new file for path.  mode is the permission of a file that does
// not exist yet (less the umask); an existing file keeps its own, and one
// the user may not write is refused (EACCES).  Another user's file in a
// sticky folder, which only its owner may replace there, is refused
// (EPERM) with a notice that says so.  flags: SAFE_ bits.  0, or -1 with
// errno set and nothing created.
int safe_open(SafeFile *f, const char *path, int mode = 0666, int flags = 0);

// A stdio stream writing to f (made on first use; fully buffered), or null.
std::FILE *safe_stream(SafeFile *f);

// An append's stream is to take about n bytes: the room for them, and for
// what the note of them takes, is had now, at once, so that an append
// that cannot have it fails before it takes anything more (the stream
// may still take more than n).  0, or -1 with errno ENOMEM, kept for the
// commit.  Nothing for other files.
int safe_reserve(SafeFile *f, std::size_t n);

// All n bytes to f.  0, or -1 when they could not be written; the failure
// is kept, so that the commit fails too.
int safe_write(SafeFile *f, const void *data, std::size_t n);

// Notes a failure the caller met (a short write of its own, lost memory):
// the commit then fails.
void safe_fail(SafeFile *f, int error);

// Whether the file being written is still the one its name gives.  False
// only for a file written in place that another program has since
// replaced or removed: what is written to it then reaches no one.
bool safe_at_name(const SafeFile *f);

// Finishes the file: stream flushed, data synced, the temporary renamed
// over the target (an append's note removed), closed.  0, or -1 (errno
// set) with the target as it was before safe_open.  A file written in
// place whose name another program has taken meanwhile fails with EEXIST.
int safe_commit(SafeFile *f);

// Drops the new contents: the target is left as it was before safe_open.
void safe_abandon(SafeFile *f);

// A new growing document that failed keeps its first length bytes (what
// was whole), followed by the n bytes of tail when they fit, and is
// closed: true.  One with nothing whole, or not at its name any more, or
// any other file, is abandoned: false.
bool safe_keep_part(SafeFile *f, off_t length, const char *tail, std::size_t n);

// What a new growing document keeps when a signal ends the process: its
// first length bytes followed by the n bytes of tail (at most
// SAFE_TAIL_MAX; a longer tail is not kept).  Until this is called, or
// with length 0, such a document is removed.
constexpr std::size_t SAFE_TAIL_MAX = 256;
void safe_keep_on_signal(SafeFile *f, off_t length, const char *tail, std::size_t n);

// Holds back, while it lives, the signals that end the process and undo
// its writes (safe_drop_unfinished): bytes a writer writes and the length
// it then keeps on a signal (safe_keep_on_signal) change together.
struct SafeSignalsHeld {
    sigset_t before;
    SafeSignalsHeld();
    ~SafeSignalsHeld();
    SafeSignalsHeld(const SafeSignalsHeld &) = delete;
    SafeSignalsHeld &operator=(const SafeSignalsHeld &) = delete;
};

// A stretch of a file that an append which has not finished (a killed
// one, or one still going on) wrote.
struct SafeUnfinished {
    off_t from;     // its first byte
    off_t length;   // its bytes, each matching what the append noted
    bool last;      // it ends the file; else bytes added since follow it
    long long first_line = 0, last_line = 0;  // the lines of its first and last bytes, from 1
    // A stretch an earlier version's repair was moving lines down over when
    // it was interrupted: such bytes and the lines after them, half moved.
    // What the repair would have left is read in its place.
    bool closing = false;
    std::string instead;
    SafeUnfinished(off_t first, off_t n, bool at_end) : from(first), length(n), last(at_end) {}
};

// The stretches of the regular file open as fd, under the name path, of
// which size bytes are read, that appends which have not finished wrote,
// in the order of the file, as the notes this user trusts tell; and a
// stretch an earlier version left half moved, with what is read in its
// place.
std::vector<SafeUnfinished> safe_unfinished_appends(const char *path, int fd, off_t size);

// A test hook: when this is set in the environment, appends make no note.
constexpr const char *SAFE_NO_NOTES_SETTING = "KVX_TEST_NO_NOTES";

// Opens path for reading as open(2) with how (O_RDONLY and more), but
// where another program holds a lease on the file, the wait for it to
// let go is said after SAFE_WAIT_NOTICE_MS and given up at the limit
// (EBUSY), as for a lock.  A descriptor, or -1 with errno set.
int safe_open_read(const char *path, int how);

// Writes the whole text as the new contents of path: 0 or -1 (errno set).
int safe_write_file(const char *path, const std::string &text, int mode = 0666, int flags = 0);

// Scratch files of one job beside the file the job makes: the names
// "DIR/.BASE.kvsNN" followed by each of a fixed list of endings.  A target
// has a fixed number of such sets; a job holds one by the lock of its
// stem (an empty file), so that claiming one removes what killed jobs left
// in the others, and a process ended by a signal removes the set it holds.
struct SafeScratch {
    std::string stem;                      // every name of the set starts with it
    int fd = -1;                           // the stem's file, locked while the set is held
    const char *const *endings = nullptr;  // stem + each is a name of the set (static storage)
    int count = 0;
    dev_t dev = 0;                         // the stem's file
    ino_t ino = 0;
    int pending = -1;                      // its entry in the table safe_drop_unfinished undoes

    SafeScratch() = default;
    SafeScratch(const SafeScratch &) = delete;
    SafeScratch &operator=(const SafeScratch &) = delete;
    ~SafeScratch();                        // a set still held is released
};

// Claims a set of scratch names for a job making target.  0, or -1 with
// errno set.
int safe_scratch_claim(SafeScratch *s, const char *target, const char *const *endings, int count);

// Removes every file of the set and lets it go.
void safe_scratch_release(SafeScratch *s);

// A name of this user's own that this process holds while a program it
// runs uses the file: locked, so that other programs see it in use, and
// removed when a signal ends this process.
struct SafeHeld {
    std::string path;
    int fd = -1;               // the file, locked while held
    dev_t dev = 0;
    ino_t ino = 0;
    int pending = -1;          // its entry in the table safe_drop_unfinished undoes

    SafeHeld() = default;
    SafeHeld(const SafeHeld &) = delete;
    SafeHeld &operator=(const SafeHeld &) = delete;
    ~SafeHeld();               // a name still held is removed
};

// Makes path exclusively (mode 0600, empty) and holds it.  A file there
// that a killed process left (this user's, one link, held by no one,
// unchanged for SAFE_LEFT_AGE_MS) is removed first.  0, or -1 with errno
// set (EEXIST: the name is another program's).
int safe_claim(SafeHeld *h, const char *path);

// Removes path when it is what a killed process of this user left under
// a held name: a file of this user's with one link that no one holds and
// that has not changed for SAFE_LEFT_AGE_MS.  Whether it was removed.
bool safe_remove_left(const char *path);

// Holds the file path names now, in place of the one held before (a
// writer may have replaced it).  0, or -1 with errno set.
int safe_hold(SafeHeld *h, const char *path);

// Removes the held file (while its name still gives it) and lets it go.
void safe_release(SafeHeld *h);

// Undoes every file this process has open for writing, as a failure
// would: temporaries and scratch sets are removed and appends cut back; a
// growing document written in place keeps what safe_keep_on_signal
// named; held names are removed.  Safe to call from a signal handler (a
// process ended by a signal calls it before it goes).
void safe_drop_unfinished();

#endif

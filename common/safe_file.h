// Files written so that a good file is never lost.
//
// A whole new file goes into a temporary file beside the target, created
// exclusively and locked; every write is checked, and only when all of it
// is flushed and synced does a rename, made while the lock is still held,
// put it in the target's place.  On any failure the temporary file is
// removed and the target stays as it was, so a full disk or a killed
// process leaves either the old file or the new one, never a fragment.
// The temporary is named ".NAME.kvxNN" beside NAME (a long NAME is
// shortened and given a hash, so that the name always fits the file
// system); a temporary left by a process that was killed is removed by the
// next write to the same target, and one that a live writer holds locked
// never is.
//
// An append (SAFE_APPEND) adds to the end of the file itself, under an
// exclusive lock, so that writers appending to one file at once never lose
// or mix each other's records.  What a stream collects is one record,
// written with one write() at the commit; each safe_write is one write()
// too.  A last line without its newline, which a writer killed in the
// middle of a record leaves, is cut off by the next append before it
// writes (told through the notice function).  An append that fails is cut
// back to the length the file had, the cut line put back, so that the old
// contents stay as they were.
//
// A lock that another program holds is waited for: after
// SAFE_WAIT_NOTICE_MS the writer says that it waits, and after
// SAFE_WAIT_LIMIT_MS it gives up with EBUSY, the file as it was.
//
// Undoing a write (a failure, an abandoned file, a signal) touches only
// the file that write made or opened: a name that another program has
// since given to a file of its own is left alone.
//
// A target that is a symbolic link keeps the link: the file it names is
// written.  A target that exists and is not a regular file (a device, a
// pipe) cannot be replaced and is written in place; a pipe that no one
// reads fails at once (EPIPE) rather than waiting for a reader.
#ifndef KVX_COMMON_SAFE_FILE_H
#define KVX_COMMON_SAFE_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

struct SafeFile {
    std::string target;        // the file the new contents go to
    std::string temp;          // the temporary file; empty when written in place
    int fd = -1;               // open while the file is being written
    std::FILE *stream = nullptr;  // a stream on fd (or on held), once asked for
    int flags = 0;             // the SAFE_ bits it was opened with
    int error = 0;             // errno of the first failure, 0 while none
    off_t start = -1;          // written in place: the length the file had; -1 for a device
    bool made = false;         // written in place: the file did not exist before this write
    dev_t dev = 0;             // written in place: the file itself, which undoing may touch
    ino_t ino = 0;
    std::string cut;           // an append: the unfinished last line it cut off, put back by an undo
    bool holds = false;        // the stream collects an append's record in held ...
    char *held = nullptr;      // ... which the commit writes in one write()
    std::size_t held_size = 0;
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
    // leaves what it had written.  A failed or abandoned one is removed
    // again (or keeps its whole part, safe_keep_part); an existing target
    // is replaced whole, as without the flag.
    SAFE_GROWING = 4,
};

// A writer that finds the file locked by another program says after this
// long that it waits ...
constexpr int SAFE_WAIT_NOTICE_MS = 2000;
// ... and gives up after this long.  The environment variable named by
// SAFE_WAIT_SETTING (seconds) may shorten the limit.
constexpr int SAFE_WAIT_LIMIT_MS = 60000;
constexpr const char *SAFE_WAIT_SETTING = "KVX_LOCK_WAIT";

// Where the writer tells what its caller does not see in a result: that it
// waits for another program, that it gave up, that it cut off an
// unfinished line.  One line of text without its newline; standard error
// until a program sets its own.
using SafeNotice = void (*)(const char *text);
void safe_set_notice(SafeNotice notice);

// Starts a new file for path.  mode is the permission of a file that does
// not exist yet (less the umask); an existing file keeps its own, and one
// the user may not write is refused (EACCES).  flags: SAFE_ bits.
// 0, or -1 with errno set and nothing created.
int safe_open(SafeFile *f, const char *path, int mode = 0666, int flags = 0);

// A stdio stream writing to f (made on first use; fully buffered), or null.
std::FILE *safe_stream(SafeFile *f);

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
// over the target, closed.  0, or -1 (errno set) with the target as it
// was before safe_open.  A file written in place whose name another
// program has taken meanwhile fails with EEXIST.
int safe_commit(SafeFile *f);

// Drops the new contents: the target is left as it was before safe_open.
void safe_abandon(SafeFile *f);

// A new growing document that failed keeps its first length bytes (what
// was whole), followed by the n bytes of tail when they fit, and is
// closed: true.  One with nothing whole, or not at its name any more, or
// any other file, is abandoned: false.
bool safe_keep_part(SafeFile *f, off_t length, const char *tail, std::size_t n);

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

// Undoes every file this process has open for writing, as a failure
// would: temporaries and scratch sets are removed and appends cut back; a
// growing document written in place keeps what it holds.  Safe to call
// from a signal handler (a process ended by a signal calls it before it
// goes).
void safe_drop_unfinished();

#endif

// Files written so that a good file is never lost.
//
// A whole new file goes into a temporary file beside the target, created
// exclusively; every write is checked, and only when all of it is flushed,
// synced and closed does a rename put it in the target's place.  On any
// failure the temporary file is removed and the target stays as it was, so
// a full disk or a killed process leaves either the old file or the new
// one, never a fragment.  The temporary is named ".NAME.kvxNN" beside NAME
// (a long NAME is shortened and given a hash, so that the name always fits
// the file system); a temporary left by a process that was killed is
// removed by the next write to the same target.
//
// An append (SAFE_APPEND) adds to the end of the file itself, under an
// exclusive lock, so that writers appending to one file at once never lose
// or mix each other's records; one that fails is cut back to the length
// the file had, so that the old contents stay as they were.
//
// A target that is a symbolic link keeps the link: the file it names is
// written.  A target that exists and is not a regular file (a device, a
// pipe) cannot be replaced and is written in place.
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
    std::FILE *stream = nullptr;  // a stream on fd, once asked for
    int error = 0;             // errno of the first failure, 0 while none
    off_t start = -1;          // written in place: the length the file had; -1 for a device
    bool made = false;         // written in place: the file did not exist before this write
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
    // again; an existing target is replaced whole, as without the flag.
    SAFE_GROWING = 4,
};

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

// Finishes the file: stream flushed, data synced, closed, and the
// temporary renamed over the target.  0, or -1 (errno set) with the
// target as it was before safe_open.
int safe_commit(SafeFile *f);

// Drops the new contents: the target is left as it was before safe_open.
void safe_abandon(SafeFile *f);

// Writes the whole text as the new contents of path: 0 or -1 (errno set).
int safe_write_file(const char *path, const std::string &text, int mode = 0666, int flags = 0);

// Undoes every file this process has open for writing, as a failure
// would: temporaries are removed and appends cut back; a growing document
// written in place keeps what it holds.  Safe to call from a signal
// handler (a process ended by a signal calls it before it goes).
void safe_drop_unfinished();

#endif

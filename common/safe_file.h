// Whole files written so that a good file is never lost.  The new contents
// go into a temporary file beside the target, created exclusively; every
// write is checked, and only when all of it is flushed, synced and closed
// does a rename put it in the target's place.  On any failure the
// temporary file is removed and the target stays as it was, so a full
// disk or a killed process leaves either the old file or the new one,
// never a fragment.
//
// A target that is a symbolic link keeps the link: the file it names is
// replaced.  A target that exists and is not a regular file (a device, a
// pipe) cannot be replaced and is written in place.
#ifndef KVX_COMMON_SAFE_FILE_H
#define KVX_COMMON_SAFE_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

struct SafeFile {
    std::string target;        // the file the new contents replace
    std::string temp;          // the temporary file; empty when written in place
    int fd = -1;               // open while the file is being written
    std::FILE *stream = nullptr;  // a stream on fd, once asked for
    int error = 0;             // errno of the first failure, 0 while none

    SafeFile() = default;
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;
    ~SafeFile();               // a file neither committed nor abandoned is abandoned
};

enum {
    SAFE_APPEND = 1,   // the target's present contents are copied first: writes add to them
    SAFE_NO_LINK = 2,  // a target that is a symbolic link is refused (ELOOP)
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
// temporary removed and the target untouched.
int safe_commit(SafeFile *f);

// Drops the new contents: the temporary is removed, the target untouched.
void safe_abandon(SafeFile *f);

// Writes the whole text as the new contents of path: 0 or -1 (errno set).
int safe_write_file(const char *path, const std::string &text, int mode = 0666, int flags = 0);

#endif

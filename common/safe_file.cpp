// The file writer that never loses a good file: its public entry points,
// which open, write, commit or abandon a file whichever way it is written
// (a temporary beside the target renamed over it, safe_replace.cpp; an
// append to the file itself, noted beside it or in the user's own folder,
// safe_append.cpp; a new growing document, or a device or a pipe, written
// where it is), and what they all use: the notices and the checked writes.
// The rest is in the files common/safe_file_internal.h names.
#include "common/safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "common/append_note.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {
namespace {

// ---------------------------------------------------------------- notices

void to_standard_error(const char *text) { std::fprintf(stderr, "%s\n", text); }

SafeNotice notice_function = to_standard_error;

// The pieces an append's record is held in: the first this long, each
// next one as long as all before it, up to the last length, so that a
// record of any size wastes at most that much room and takes few pieces.
constexpr std::size_t HELD_PIECE_FIRST = 64 << 10, HELD_PIECE_MOST = 8 << 20;

// Adds a piece of length bytes to those f's record is held in; false,
// with ENOMEM kept, when it cannot be had.
bool add_piece(SafeFile *f, std::size_t length) {
    void *piece = std::malloc(length);
    if (piece) {
        try {
            f->held.push_back({piece, 0});
            f->held_room = length;
            return true;
        } catch (const std::bad_alloc &) {
            std::free(piece);
        }
    }
    note(f, ENOMEM);
    return false;
}

// The stream of an append's record: what is written to it is held in f's
// pieces.  A piece that cannot be had fails the append (ENOMEM) at once,
// and every later write fails without asking for memory again.
ssize_t hold_bytes(void *cookie, const char *data, std::size_t n) {
    SafeFile *f = static_cast<SafeFile *>(cookie);
    if (f->error) return -1;
    for (std::size_t left = n; left > 0;) {
        if (f->held_room == 0 &&
            !add_piece(f, std::min(std::max(f->held_size, HELD_PIECE_FIRST), HELD_PIECE_MOST)))
            return -1;
        struct iovec &last = f->held.back();
        const std::size_t k = std::min(left, f->held_room);
        std::memcpy(static_cast<char *>(last.iov_base) + last.iov_len, data, k);
        last.iov_len += k;
        f->held_room -= k;
        f->held_size += k;
        data += k;
        left -= k;
    }
    return static_cast<ssize_t>(n);
}

// Makes a descriptor opened without blocking block again, so that writes
// to a pipe wait for its reader.
void blocking(int fd) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

}  // namespace

void notice(const std::string &text) { notice_function(text.c_str()); }

int open_past_lease(const char *path, int how) {
    const std::string target = path;
    std::optional<Waiter> w;
    for (;;) {
        const int fd = ::open(path, how);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        // Another program holds a lease on the file while it cuts back its
        // end: the open told it to let go, and is tried again until it has
        // (a file only: a pipe would wait for a reader).
        struct stat held;
        if (errno != EWOULDBLOCK || ::stat(path, &held) != 0 || !S_ISREG(held.st_mode)) return -1;
        if (!w) w.emplace(target);
        if (!w->wait()) return -1;
    }
}

// ---------------------------------------------------------------- writes

int write_fd(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return -1;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

void cut_to(int fd, off_t length) {
    while (::ftruncate(fd, length) != 0 && errno == EINTR) {
    }
}

int open_in_place(const char *path, int how) {
    const int fd = open_past_lease(path, how | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        int error = errno;
        errno = error == ENXIO && ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode) ? EPIPE : error;
        return -1;
    }
    blocking(fd);
    return fd;
}

bool in_place_file(const SafeFile *f) { return f->fd >= 0 && f->temp.empty() && f->start >= 0; }

bool appending(const SafeFile *f) { return in_place_file(f) && (f->flags & SAFE_APPEND); }

bool name_kept(const SafeFile *f) {
    struct stat st;
    return ::stat(f->target.c_str(), &st) == 0 && st.st_dev == f->dev && st.st_ino == f->ino;
}

void note(SafeFile *f, int error) {
    if (!f->error) f->error = error ? error : EIO;
}

void close_file(SafeFile *f) {
    if (f->stream) std::fclose(f->stream);
    if ((!f->stream || f->holds) && f->fd >= 0) ::close(f->fd);
    f->stream = nullptr;
    f->fd = -1;
}

void reset(SafeFile *f) {
    f->stream = nullptr;
    f->fd = -1;
    f->temp.clear();
    f->start = f->end = -1;
    f->made = false;
    f->newline = false;
    f->regrouped.clear();
    f->holds = false;
    for (const struct iovec &piece : f->held) std::free(piece.iov_base);
    f->held.clear();
    f->held_size = f->held_room = 0;
    f->ended_line = false;
    f->torn_end = false;
    std::string().swap(f->journal_entry);
}

}  // namespace safe_internal

void safe_set_notice(SafeNotice function) { notice_function = function ? function : to_standard_error; }

SafeFile::~SafeFile() { safe_abandon(this); }

int safe_open(SafeFile *f, const char *path, int mode, int flags) {
    safe_abandon(f);
    f->error = 0;
    f->flags = flags;
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if ((flags & SAFE_NO_LINK) && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    f->target = resolved(path);
    if (f->target.empty()) return -1;
    if (flags & SAFE_APPEND) return open_append(f, mode, flags);
    bool exists = ::stat(f->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written where it is.
        f->fd = open_in_place(f->target.c_str(), O_WRONLY | O_TRUNC);
        return f->fd < 0 ? -1 : 0;
    }
    if (!exists && (flags & SAFE_GROWING)) {
        const int nofollow = (flags & SAFE_NO_LINK) ? O_NOFOLLOW : 0;
        EndingSignalsHeld held;
        f->fd = ::open(f->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | nofollow, mode);
        if (f->fd >= 0 && ::fstat(f->fd, &st) == 0) {
            f->start = 0;
            f->made = true;
            f->dev = st.st_dev;
            f->ino = st.st_ino;
            f->pending = note_pending({PENDING_GROWING, f->target, f->fd, 0, true, f->dev, f->ino, nullptr, 0, nullptr});
            return 0;
        }
        if (f->fd >= 0) {
            int saved = errno;
            ::unlink(f->target.c_str());
            ::close(f->fd);
            f->fd = -1;
            errno = saved;
            return -1;
        }
        if (errno != EEXIST) return -1;
        exists = ::stat(f->target.c_str(), &st) == 0;  // made meanwhile: replaced whole
    }
    return open_replacement(f, exists, st, mode);
}

std::FILE *safe_stream(SafeFile *f) {
    if (!f->stream && f->fd >= 0) {
        // An append's record is held until the commit writes it whole.
        f->holds = appending(f);
        if (f->holds) {
            cookie_io_functions_t io = {nullptr, hold_bytes, nullptr, nullptr};
            f->stream = ::fopencookie(f, "w", io);
        } else {
            f->stream = ::fdopen(f->fd, "w");  // neither truncates nor stops an append
        }
        if (!f->stream) note(f, errno);
    }
    return f->stream;
}

int safe_reserve(SafeFile *f, std::size_t n) {
    if (!f->holds) return 0;
    if (!f->error && f->held.empty() && n > 0) add_piece(f, n);
    if (!f->error) {
        try {
            f->journal_entry.reserve(note_record_size_most(n + 1));
        } catch (const std::bad_alloc &) {
            note(f, ENOMEM);
        }
    }
    if (!f->error) return 0;
    errno = f->error;
    return -1;
}

int safe_write(SafeFile *f, const void *data, std::size_t n) {
    if (f->fd < 0) {
        note(f, EBADF);
        return -1;
    }
    if (f->error) return -1;
    if (n == 0) return 0;
    if (f->stream) {
        if (std::fwrite(data, 1, n, f->stream) == n) return 0;
        note(f, errno);
        return -1;
    }
    if (appending(f)) {
        struct iovec record = {const_cast<void *>(data), n};
        write_record(f, &record, 1);
        return f->error ? -1 : 0;
    }
    if (write_fd(f->fd, static_cast<const char *>(data), n) == 0) return 0;
    note(f, errno);
    return -1;
}

void safe_fail(SafeFile *f, int error) { note(f, error); }

int safe_open_read(const char *path, int how) {
    struct stat st;
    // Only a regular file has a lease; a pipe opened without blocking
    // would not wait for its writer.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return ::open(path, how);
    const int fd = open_past_lease(path, how | O_NONBLOCK);
    if (fd >= 0 && !(how & O_NONBLOCK)) blocking(fd);
    return fd;
}

bool safe_at_name(const SafeFile *f) { return !in_place_file(f) || name_kept(f); }

int safe_commit(SafeFile *f) {
    if (f->fd < 0) {
        errno = f->error ? f->error : EBADF;
        return -1;
    }
    if (f->holds) write_held(f);
    if (f->stream && !f->error) {
        if (std::fflush(f->stream) != 0 || std::ferror(f->stream)) note(f, errno);
    }
    const bool in_place = f->temp.empty();
    if ((!in_place || f->start >= 0) && !f->error && ::fsync(f->fd) != 0) note(f, errno);
    if (in_place) {
        if (!f->error && f->start >= 0 && !name_kept(f)) note(f, EEXIST);
        if (!f->error && f->ended_line)
            notice("\"" + f->target + "\" did not end with a newline: its last line is kept as it was, and a "
                   "newline now ends it before what this append added");
        // Synced, the data is there: a later failure to close it is no
        // failure of the write.
        const bool undone = !f->error || undo_in_place(f);
        forget_pending(&f->pending);
        end_note(f, !undone);
        bool device = f->start < 0;
        int closed = f->stream ? std::fclose(f->stream) : ::close(f->fd);
        if (closed != 0 && device) note(f, errno);
    } else {
        commit_replacement(f);
    }
    reset(f);
    if (f->error) {
        errno = f->error;
        return -1;
    }
    return 0;
}

void safe_abandon(SafeFile *f) {
    // Forgotten first: a descriptor closed here may be another file's next.
    forget_pending(&f->pending);
    const bool undone = f->fd < 0 || !f->temp.empty() || undo_in_place(f);
    end_note(f, !undone);
    if (f->stream && !f->temp.empty()) ::__fpurge(f->stream);
    // The temporary is removed while its lock is held.
    if (!f->temp.empty()) unlink_own(f->temp.c_str(), f->dev, f->ino);
    close_file(f);
    reset(f);
}

int safe_write_file(const char *path, const std::string &text, int mode, int flags) {
    SafeFile f;
    if (safe_open(&f, path, mode, flags) != 0) return -1;
    safe_write(&f, text.data(), text.size());
    return safe_commit(&f);
}


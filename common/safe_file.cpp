// The file writer that never loses a good file: a temporary beside the
// target renamed over it, or an append to the file itself that is cut back
// when it fails.
#include "common/safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int TEMP_SLOTS = 16;        // temporaries of one target at once
constexpr int TEMP_DIGITS = 2;        // the slot's number ending a temporary's name
constexpr int OPEN_TRIES = 100;       // an append's file removed or replaced under it
constexpr long NAME_MAX_DEFAULT = 255;
const char TEMP_MARK[] = ".kvx";      // between the target's name and the slot's number

// ---------------------------------------------------------------- files a signal undoes

// What a process ended by a signal undoes: a temporary it removes, or an
// append it cuts back.  Entries are filled before they are marked used and
// marked free before they change, so that a handler sees whole ones.
enum { PENDING_FREE = 0, PENDING_TEMP = 1, PENDING_APPEND = 2 };
constexpr int PENDING_MAX = 64;

struct Pending {
    volatile sig_atomic_t kind = PENDING_FREE;
    pid_t pid = 0;           // the process that writes it (a child before exec leaves it alone)
    int fd = -1;             // an append: its descriptor
    off_t start = 0;         // an append: the length to cut back to
    bool made = false;       // an append: the file is removed rather than cut back
    char path[PATH_MAX] = "";  // the temporary, or the appended file
};

Pending pending[PENDING_MAX];

// Notes a file for safe_drop_unfinished; its entry, or -1 when the table
// is full or the path too long (such a file is left as a kill leaves it).
int note_pending(int kind, const std::string &path, int fd, off_t start, bool made) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < PENDING_MAX; ++i) {
        Pending &p = pending[i];
        if (p.kind != PENDING_FREE) continue;
        p.pid = ::getpid();
        p.fd = fd;
        p.start = start;
        p.made = made;
        std::memcpy(p.path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_release);  // whole before it is marked used
        p.kind = kind;
        return i;
    }
    return -1;
}

void forget_pending(SafeFile *f) {
    if (f->pending >= 0) pending[f->pending].kind = PENDING_FREE;
    f->pending = -1;
}

// ---------------------------------------------------------------- helpers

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

int lock_fd(int fd, int how) {
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc;
}

// The file a path names once symbolic links are followed; the path itself
// when it names nothing yet.
std::string resolved(const char *path) {
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = ::realpath(path, nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return path;
}

// The permission bits a new file of the mode gets.  The programs that
// write files are single-threaded, so the umask may be read by setting it.
mode_t with_umask(int mode) {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(mode) & ~mask & 07777;
}

// ---------------------------------------------------------------- temporaries

uint32_t name_hash(const std::string &s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// The part of a temporary's name before its number, for a target
// named base in directory dir ("" for the working directory): ".BASE.kvx",
// or for a name too long to take that, its start and a hash of it all.
std::string temp_prefix(const std::string &dir, const std::string &base) {
    long most = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (most <= 0) most = NAME_MAX_DEFAULT;
    std::string tail = TEMP_MARK;
    std::size_t fixed = 1 + tail.size() + TEMP_DIGITS;  // the leading dot, the mark, the number
    std::size_t room = static_cast<std::size_t>(most) > fixed ? static_cast<std::size_t>(most) - fixed : 0;
    if (base.size() <= room) return "." + base + tail;
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(name_hash(base)));
    std::size_t keep = room > std::strlen(hash) ? room - std::strlen(hash) : 0;
    std::string stem = base.substr(0, keep) + hash;
    return "." + stem + tail;
}

// A writer makes its temporary with no permission at all, locks it, and
// only then gives it its mode: a temporary that has a mode and can be
// locked belongs to no live writer, and is removed.
void remove_if_left(const std::string &name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, now;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        (st.st_mode & 07777) != 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(name.c_str());
    ::close(fd);
}

// Creates a temporary "DIR/PREFIXNN" beside target exclusively and locks
// it; its descriptor.  It keeps no permission until its caller gives it
// one.  A target has TEMP_SLOTS names for temporaries, so that each write
// finds and removes what killed writers left without reading the
// directory; all of them taken by live writers is EEXIST.
int create_temp(const std::string &target, std::string *temp) {
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string prefix = dir + temp_prefix(dir, base);
    char number[8];
    auto slot_name = [&](int i) {
        std::snprintf(number, sizeof number, "%02d", i);
        return prefix + number;
    };
    for (int i = 0; i < TEMP_SLOTS; ++i) remove_if_left(slot_name(i));
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        std::string name = slot_name(i);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd >= 0) {
            lock_fd(fd, LOCK_EX);
            *temp = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// ---------------------------------------------------------------- appends

// Opens target for appending, made when missing, and holds its lock; the
// file's length once locked is where this write starts.  A file removed
// or replaced while the lock was awaited is opened again.
int open_append(SafeFile *f, int mode, int flags) {
    const int nofollow = (flags & SAFE_NO_LINK) ? O_NOFOLLOW : 0;
    for (int tries = 0; tries < OPEN_TRIES; ++tries) {
        bool made = false;
        int fd = ::open(f->target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | nofollow);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(f->target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | nofollow, mode);
            made = fd >= 0;
            struct stat link;
            if (fd < 0 && errno == EEXIST && !nofollow && ::lstat(f->target.c_str(), &link) == 0 &&
                S_ISLNK(link.st_mode))  // a link to a file yet to be made: made where it points
                fd = ::open(f->target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
            else if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0) return -1;
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {  // a device or a pipe: nothing to cut back
            f->fd = fd;
            return 0;
        }
        // Without locks (some network file systems) appends still go to
        // the end; only writers at the same moment may then meet.
        lock_fd(fd, LOCK_EX);
        struct stat now;
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || ::stat(f->target.c_str(), &now) != 0 ||
            now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        f->fd = fd;
        f->start = st.st_size;
        // A file another writer filled between its making and the lock is
        // not this write's to remove.
        f->made = made && st.st_size == 0;
        f->pending = note_pending(PENDING_APPEND, f->target, fd, f->start, f->made);
        return 0;
    }
    errno = EAGAIN;
    return -1;
}

// Puts a file written in place back as it was: what this write added is
// cut off, a file it made is removed.  The stream's unwritten bytes are
// dropped first, so that closing it writes nothing after the cut.
void undo_in_place(SafeFile *f) {
    if (f->start < 0) return;
    if (f->stream) ::__fpurge(f->stream);
    if (f->made)
        ::unlink(f->target.c_str());
    else
        while (::ftruncate(f->fd, f->start) != 0 && errno == EINTR) {
        }
}

void note(SafeFile *f, int error) {
    if (!f->error) f->error = error ? error : EIO;
}

void close_file(SafeFile *f) {
    if (f->stream)
        std::fclose(f->stream);
    else if (f->fd >= 0)
        ::close(f->fd);
    f->stream = nullptr;
    f->fd = -1;
}

}  // namespace

SafeFile::~SafeFile() { safe_abandon(this); }

int safe_open(SafeFile *f, const char *path, int mode, int flags) {
    safe_abandon(f);
    f->error = 0;
    f->start = -1;
    f->made = false;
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
    if (flags & SAFE_APPEND) return open_append(f, mode, flags);
    bool exists = ::stat(f->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written where it is.
        f->fd = ::open(f->target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return f->fd < 0 ? -1 : 0;
    }
    if (!exists && (flags & SAFE_GROWING)) {
        const int nofollow = (flags & SAFE_NO_LINK) ? O_NOFOLLOW : 0;
        f->fd = ::open(f->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | nofollow, mode);
        if (f->fd >= 0) {
            f->start = 0;
            f->made = true;
            return 0;
        }
        if (errno != EEXIST) return -1;
        exists = ::stat(f->target.c_str(), &st) == 0;  // made meanwhile: replaced whole
    }
    // Replacing a file the user may not write would get round its mode.
    if (exists && ::access(f->target.c_str(), W_OK) != 0) return -1;
    f->fd = create_temp(f->target, &f->temp);
    if (f->fd < 0) return -1;
    f->pending = note_pending(PENDING_TEMP, f->temp, -1, 0, false);
    ::fchmod(f->fd, exists ? st.st_mode & 07777 : with_umask(mode));
    return 0;
}

std::FILE *safe_stream(SafeFile *f) {
    if (!f->stream && f->fd >= 0) {
        f->stream = ::fdopen(f->fd, "w");  // neither truncates nor stops an append
        if (!f->stream) note(f, errno);
    }
    return f->stream;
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
    if (write_fd(f->fd, static_cast<const char *>(data), n) == 0) return 0;
    note(f, errno);
    return -1;
}

void safe_fail(SafeFile *f, int error) { note(f, error); }

int safe_commit(SafeFile *f) {
    if (f->fd < 0) {
        errno = f->error ? f->error : EBADF;
        return -1;
    }
    if (f->stream && !f->error) {
        if (std::fflush(f->stream) != 0 || std::ferror(f->stream)) note(f, errno);
    }
    const bool in_place = f->temp.empty();
    if ((!in_place || f->start >= 0) && !f->error && ::fsync(f->fd) != 0) note(f, errno);
    if (in_place) {
        // Synced, the data is there: a later failure to close it is no
        // failure of the write.
        if (f->error) undo_in_place(f);
        forget_pending(f);
        bool device = f->start < 0;
        int closed = f->stream ? std::fclose(f->stream) : ::close(f->fd);
        if (closed != 0 && device) note(f, errno);
    } else {
        if (f->error && f->stream) ::__fpurge(f->stream);
        int closed = f->stream ? std::fclose(f->stream) : ::close(f->fd);
        if (closed != 0) note(f, errno);
        // Once renamed, the name may be another writer's: a signal from
        // here on leaves the temporary to the next write.
        forget_pending(f);
        if (!f->error && ::rename(f->temp.c_str(), f->target.c_str()) != 0) note(f, errno);
        if (f->error) ::unlink(f->temp.c_str());
        f->temp.clear();
    }
    f->stream = nullptr;
    f->fd = -1;
    f->start = -1;
    f->made = false;
    if (f->error) {
        errno = f->error;
        return -1;
    }
    return 0;
}

void safe_abandon(SafeFile *f) {
    // Forgotten first: a descriptor closed here may be another file's next.
    forget_pending(f);
    if (f->fd >= 0 && f->temp.empty()) undo_in_place(f);
    if (f->stream && !f->temp.empty()) ::__fpurge(f->stream);
    close_file(f);
    if (!f->temp.empty()) ::unlink(f->temp.c_str());
    f->temp.clear();
    f->start = -1;
    f->made = false;
}

int safe_write_file(const char *path, const std::string &text, int mode, int flags) {
    SafeFile f;
    if (safe_open(&f, path, mode, flags) != 0) return -1;
    safe_write(&f, text.data(), text.size());
    return safe_commit(&f);
}

void safe_drop_unfinished() {
    int saved = errno;
    pid_t self = ::getpid();
    for (Pending &p : pending) {
        int kind = p.kind;
        std::atomic_signal_fence(std::memory_order_acquire);
        if (kind == PENDING_FREE || p.pid != self) continue;
        if (kind == PENDING_TEMP) {
            ::unlink(p.path);
        } else if (p.made) {
            ::unlink(p.path);
        } else {
            ::ftruncate(p.fd, p.start);
        }
    }
    errno = saved;
}

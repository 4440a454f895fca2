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
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int TEMP_SLOTS = 16;        // temporaries (or scratch sets) of one target at once
constexpr int TEMP_DIGITS = 2;        // the slot's number ending a temporary's name
constexpr int OPEN_TRIES = 100;       // an append's file removed or replaced under it
constexpr long NAME_MAX_DEFAULT = 255;
const char TEMP_MARK[] = ".kvx";      // between the target's name and the slot's number
const char SCRATCH_MARK[] = ".kvs";   // the same for a scratch set's stem
// The longest last line without a newline that an append takes for one a
// killed writer left unfinished (ours are far shorter).  A longer one, or
// one holding a NUL byte, belongs to a file of another kind: it is kept,
// and the append starts on a line of its own.
constexpr off_t TORN_LINE_MAX = 1024;
// The pause between two tries of a lock another program holds, growing
// from the first to the last.
constexpr long LOCK_PAUSE_FIRST_MS = 1, LOCK_PAUSE_LAST_MS = 50;

// ---------------------------------------------------------------- notices

void to_standard_error(const char *text) { std::fprintf(stderr, "%s\n", text); }

SafeNotice notice_function = to_standard_error;

void notice(const std::string &text) { notice_function(text.c_str()); }

// ---------------------------------------------------------------- files a signal undoes

// What a process ended by a signal undoes: a temporary it removes, an
// append it cuts back, a scratch set it removes.  Entries are filled
// before they are marked used and marked free before they change, so that
// a handler sees whole ones.
enum { PENDING_FREE = 0, PENDING_TEMP = 1, PENDING_APPEND = 2, PENDING_SCRATCH = 3 };
constexpr int PENDING_MAX = 64;

struct Pending {
    volatile sig_atomic_t kind = PENDING_FREE;
    pid_t pid = 0;           // the process that writes it (a child before exec leaves it alone)
    int fd = -1;             // an append: its descriptor
    off_t start = 0;         // an append: the length to cut back to
    bool made = false;       // an append: the file is removed rather than cut back
    dev_t dev = 0;           // the file at path that is this write's own
    ino_t ino = 0;
    const char *const *endings = nullptr;  // a scratch set: its names beside the stem
    int count = 0;
    char path[PATH_MAX] = "";  // the temporary, the appended file or the scratch set's stem
    char cut[TORN_LINE_MAX];   // an append: the unfinished line it cut off, put back by an undo
    std::size_t cut_size = 0;
};

Pending pending[PENDING_MAX];

struct PendingFile {
    int kind;
    const std::string &path;
    int fd;
    off_t start;
    bool made;
    dev_t dev;
    ino_t ino;
    const char *const *endings;
    int count;
    const std::string *cut;
};

// Notes a file for safe_drop_unfinished; its entry, or -1 when the table
// is full or the path too long (such a file is left as a kill leaves it).
int note_pending(const PendingFile &n) {
    if (n.path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < PENDING_MAX; ++i) {
        Pending &p = pending[i];
        if (p.kind != PENDING_FREE) continue;
        p.pid = ::getpid();
        p.fd = n.fd;
        p.start = n.start;
        p.made = n.made;
        p.dev = n.dev;
        p.ino = n.ino;
        p.endings = n.endings;
        p.count = n.count;
        p.cut_size = n.cut ? std::min(n.cut->size(), sizeof p.cut) : 0;
        if (p.cut_size) std::memcpy(p.cut, n.cut->data(), p.cut_size);
        std::memcpy(p.path, n.path.c_str(), n.path.size() + 1);
        std::atomic_signal_fence(std::memory_order_release);  // whole before it is marked used
        p.kind = n.kind;
        return i;
    }
    return -1;
}

void forget_pending(int *entry) {
    if (*entry >= 0) pending[*entry].kind = PENDING_FREE;
    *entry = -1;
}

// Whether path names the file dev, ino.  Safe in a signal handler.
bool names_file(const char *path, dev_t dev, ino_t ino) {
    struct stat st;
    return ::lstat(path, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Removes path when it still names the file dev, ino.  Safe in a signal
// handler.
void unlink_own(const char *path, dev_t dev, ino_t ino) {
    if (names_file(path, dev, ino)) ::unlink(path);
}

// Removes stem followed by each ending.  Safe in a signal handler.
void unlink_set(const char *stem, const char *const *endings, int count) {
    char name[PATH_MAX];
    std::size_t n = std::strlen(stem);
    for (int i = 0; i < count; ++i) {
        std::size_t e = std::strlen(endings[i]);
        if (n + e >= sizeof name) continue;
        std::memcpy(name, stem, n);
        std::memcpy(name + n, endings[i], e + 1);
        ::unlink(name);
    }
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

void cut_to(int fd, off_t length) {
    while (::ftruncate(fd, length) != 0 && errno == EINTR) {
    }
}

// Puts an appended file back at length, followed by the line the append
// cut off (the descriptor appends, so it goes to the end).  Safe in a
// signal handler.
void put_back(int fd, off_t length, const char *cut, std::size_t n) {
    cut_to(fd, length);
    if (n) write_fd(fd, cut, n);
}

// The longest wait for a lock, in milliseconds: the limit, or less when
// the environment asks for less.
long wait_limit_ms() {
    long limit = SAFE_WAIT_LIMIT_MS;
    if (const char *setting = std::getenv(SAFE_WAIT_SETTING)) {
        char *end = nullptr;
        double seconds = std::strtod(setting, &end);
        if (end != setting && *end == '\0' && seconds >= 0 && seconds * 1000 < limit)
            limit = static_cast<long>(seconds * 1000);
    }
    return limit;
}

long ms_since(const timespec &then) {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

// Takes the exclusive lock of fd, waiting while another program holds it
// (target names the file in the notices).  0, also where the file system
// has no locks (appends then still go to the end; only writers at the
// same moment may meet); -1 with errno EBUSY when the wait reached its
// limit.
int take_lock(int fd, const std::string &target) {
    timespec began;
    ::clock_gettime(CLOCK_MONOTONIC, &began);
    const long limit = wait_limit_ms();
    const long notice_at = std::min<long>(SAFE_WAIT_NOTICE_MS, limit / 2);
    long pause = LOCK_PAUSE_FIRST_MS;
    bool told = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0;
        long waited = ms_since(began);
        if (waited >= limit) {
            notice("Gave up waiting for another program writing \"" + target + "\"; the file is left as it was");
            errno = EBUSY;
            return -1;
        }
        if (!told && waited >= notice_at) {
            told = true;
            notice("Waiting for another program writing \"" + target + "\"");
        }
        long ms = std::min(pause, limit - waited);
        timespec nap = {ms / 1000, (ms % 1000) * 1000000};
        ::nanosleep(&nap, nullptr);
        pause = std::min(pause * 2, LOCK_PAUSE_LAST_MS);
    }
}

// Makes a descriptor opened without blocking block again, so that writes
// to a pipe wait for its reader.
void blocking(int fd) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

// Opens a target that is written in place without waiting for a pipe's
// reader: a pipe no one reads is EPIPE.
int open_in_place(const char *path, int how) {
    int fd = ::open(path, how | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        int error = errno;
        errno = error == ENXIO && ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode) ? EPIPE : error;
        return -1;
    }
    blocking(fd);
    return fd;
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
// named base in directory dir ("" for the working directory): ".BASE" and
// the mark, or for a name too long to take that and extra more bytes, its
// start and a hash of it all.
std::string temp_prefix(const std::string &dir, const std::string &base, const char *mark, std::size_t extra) {
    long most = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (most <= 0) most = NAME_MAX_DEFAULT;
    std::string tail = mark;
    std::size_t fixed = 1 + tail.size() + TEMP_DIGITS + extra;  // the leading dot, the mark, the number
    std::size_t room = static_cast<std::size_t>(most) > fixed ? static_cast<std::size_t>(most) - fixed : 0;
    if (base.size() <= room) return "." + base + tail;
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(name_hash(base)));
    std::size_t keep = room > std::strlen(hash) ? room - std::strlen(hash) : 0;
    std::string stem = base.substr(0, keep) + hash;
    return "." + stem + tail;
}

// The TEMP_SLOTS names of temporaries (or scratch stems) of a target.
struct SlotNames {
    std::string prefix;
    SlotNames(const std::string &target, const char *mark, std::size_t extra) {
        std::size_t slash = target.rfind('/');
        std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        prefix = dir + temp_prefix(dir, base, mark, extra);
    }
    std::string operator[](int i) const {
        char number[12];  // any int
        std::snprintf(number, sizeof number, "%02d", i);
        return prefix + number;
    }
};

// A writer makes its temporary with no permission at all, locks it, and
// only then gives it its mode: a temporary that has a mode and can be
// locked belongs to no live writer, and is removed.  A scratch stem goes
// with the names of its set and what their own writers left.  It is opened
// for writing, as some file systems lock only such descriptors; a live
// writer renames its temporary while it still holds the lock, so that
// what the name gives once the lock is had is checked to be the file that
// was locked.
void remove_if_left(const std::string &name, const char *const *endings = nullptr, int count = 0) {
    int fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        (st.st_mode & 07777) != 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        names_file(name.c_str(), st.st_dev, st.st_ino)) {
        unlink_set(name.c_str(), endings, count);
        for (int e = 0; e < count; ++e) {
            SlotNames temps(name + endings[e], TEMP_MARK, 0);
            for (int i = 0; i < TEMP_SLOTS; ++i) remove_if_left(temps[i]);
        }
        ::unlink(name.c_str());
    }
    ::close(fd);
}

// Holds back the signals that end a process and undo its writes, so that
// a file is noted for the undoing from the moment it exists.
struct EndingSignalsHeld {
    sigset_t before;
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, sig);
        ::sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }
};

// A slot name claimed: its descriptor, name, file and entry in the table
// of files a signal undoes.
struct Claim {
    int fd = -1;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
    int pending = -1;
};

// Creates the first free of the slot names exclusively, notes it for the
// undoing as kind (with the endings of a scratch set) and locks it.  It
// keeps no permission until its caller gives it one.  What killed writers
// left in the slots is removed first, without reading the directory; all
// slots taken by live writers is EEXIST.  target names the file in the
// notices of a wait.  0, or -1 with errno set and nothing made.
int claim_slot(const SlotNames &slots, const std::string &target, int kind, Claim *c,
               const char *const *endings = nullptr, int count = 0) {
    for (int i = 0; i < TEMP_SLOTS; ++i) remove_if_left(slots[i], endings, count);
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        std::string name = slots[i];
        {
            EndingSignalsHeld held;
            c->fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
            if (c->fd < 0) {
                if (errno == EEXIST) continue;
                return -1;
            }
            struct stat st;
            if (::fstat(c->fd, &st) != 0) {
                int saved = errno;
                ::unlink(name.c_str());
                ::close(c->fd);
                c->fd = -1;
                errno = saved;
                return -1;
            }
            c->name = name;
            c->dev = st.st_dev;
            c->ino = st.st_ino;
            c->pending = note_pending({kind, name, -1, 0, false, c->dev, c->ino, endings, count, nullptr});
        }
        // A cleaner may hold it for a moment (a stopped one longer).
        if (take_lock(c->fd, target) != 0) {
            int saved = errno;
            forget_pending(&c->pending);
            unlink_own(name.c_str(), c->dev, c->ino);
            ::close(c->fd);
            c->fd = -1;
            errno = saved;
            return -1;
        }
        return 0;
    }
    errno = EEXIST;
    return -1;
}

// ---------------------------------------------------------------- appends

// Where a file that does not end in a newline ends in a line a killed
// writer left unfinished: the length to cut it back to; -1 when it ends
// in a newline (or cannot be read); -2 when its last line is no such line.
off_t torn_line_start(int fd, off_t size) {
    if (size == 0) return -1;
    char tail[TORN_LINE_MAX + 1];
    off_t from = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
    ssize_t n = ::pread(fd, tail, static_cast<std::size_t>(size - from), from);
    if (n != size - from || tail[n - 1] == '\n') return -1;
    for (ssize_t i = n - 1; i >= 0; --i) {
        if (tail[i] == '\n') return from + i + 1;
        if (tail[i] == '\0') return -2;
    }
    return from == 0 ? 0 : -2;
}

// Makes the end of a locked file ready for a record: a line a killed
// writer left unfinished is cut off (kept in *cut, and told), and a last
// line of another kind is ended, so that the record starts on a line of
// its own.  Where this write starts (what an undo cuts back to), or -1.
off_t end_of_records(int fd, off_t size, const std::string &target, std::string *cut) {
    off_t at = torn_line_start(fd, size);
    if (at >= 0) {
        cut->resize(static_cast<std::size_t>(size - at));
        if (::pread(fd, &(*cut)[0], cut->size(), at) != static_cast<ssize_t>(cut->size())) {
            cut->clear();
            return size;
        }
        cut_to(fd, at);
        notice("\"" + target + "\" ended in an unfinished line (" + std::to_string(size - at) +
               " bytes) that an interrupted write left; it was cut off before this append");
        return at;
    }
    if (at == -2 && write_fd(fd, "\n", 1) != 0) {
        int saved = errno;
        cut_to(fd, size);
        errno = saved;
        return -1;
    }
    return size;
}

// Opens target for appending, made when missing, and holds its lock; the
// file's length once locked (and its end made ready) is where this write
// starts.  A file removed or replaced while the lock was awaited is
// opened again.
int open_append(SafeFile *f, int mode, int flags) {
    const int nofollow = (flags & SAFE_NO_LINK) ? O_NOFOLLOW : 0;
    const char *path = f->target.c_str();
    for (int tries = 0; tries < OPEN_TRIES; ++tries) {
        bool made = false;
        // A regular file is opened to be read too, to see how it ends (one
        // the user may only write is appended to as it is); a pipe must not
        // be, or it would never lack a reader.
        struct stat st;
        int how = ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) ? O_WRONLY : O_RDWR;
        int fd = open_in_place(path, how | O_APPEND | nofollow);
        if (fd < 0 && errno == EACCES && how == O_RDWR) fd = open_in_place(path, O_WRONLY | O_APPEND | nofollow);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | nofollow, mode);
            made = fd >= 0;
            struct stat link;
            if (fd < 0 && errno == EEXIST && !nofollow && ::lstat(path, &link) == 0 &&
                S_ISLNK(link.st_mode)) {  // a link to a file yet to be made: made where it points
                fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, mode);
                if (fd >= 0) f->target = resolved(path);
                path = f->target.c_str();
            } else if (fd < 0 && errno == EEXIST) {
                continue;
            }
        }
        if (fd < 0) return -1;
        if (::fstat(fd, &st) != 0) {
            int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {  // a device or a pipe: nothing to cut back
            if (how == O_RDWR) {     // it became one meanwhile
                ::close(fd);
                continue;
            }
            f->fd = fd;
            return 0;
        }
        if (take_lock(fd, f->target) != 0) {
            int saved = errno;
            if (made) unlink_own(path, st.st_dev, st.st_ino);
            ::close(fd);
            errno = saved;
            return -1;
        }
        struct stat now;
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || ::stat(path, &now) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        off_t start = end_of_records(fd, st.st_size, f->target, &f->cut);
        if (start < 0) {
            int saved = errno;
            if (made) unlink_own(path, st.st_dev, st.st_ino);
            ::close(fd);
            errno = saved;
            return -1;
        }
        f->fd = fd;
        f->start = start;
        f->dev = st.st_dev;
        f->ino = st.st_ino;
        // A file another writer filled between its making and the lock is
        // not this write's to remove.
        f->made = made && st.st_size == 0;
        f->pending =
            note_pending({PENDING_APPEND, f->target, fd, f->start, f->made, f->dev, f->ino, nullptr, 0, &f->cut});
        return 0;
    }
    errno = EAGAIN;
    return -1;
}

bool in_place_file(const SafeFile *f) { return f->fd >= 0 && f->temp.empty() && f->start >= 0; }

bool name_kept(const SafeFile *f) {
    struct stat st;
    return ::stat(f->target.c_str(), &st) == 0 && st.st_dev == f->dev && st.st_ino == f->ino;
}

// Puts a file written in place back as it was: what this write added is
// cut off (and a line it cut off put back), a file it made is removed
// while its name still gives it.  The
// stream's unwritten bytes are dropped first, so that closing it writes
// nothing after the cut.
void undo_in_place(SafeFile *f) {
    if (f->start < 0) return;
    if (f->stream) ::__fpurge(f->stream);
    if (f->made) {
        if (name_kept(f)) ::unlink(f->target.c_str());
    } else {
        put_back(f->fd, f->start, f->cut.data(), f->cut.size());
    }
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
    f->start = -1;
    f->made = false;
    f->cut.clear();
    f->holds = false;
    std::free(f->held);
    f->held = nullptr;
    f->held_size = 0;
}

// An append's record collected by its stream goes to the file in one
// write.
void write_held(SafeFile *f) {
    if (!f->error && std::fflush(f->stream) != 0) note(f, errno);
    std::fclose(f->stream);
    f->stream = nullptr;
    f->holds = false;
    if (!f->error && write_fd(f->fd, f->held, f->held_size) != 0) note(f, errno);
}

}  // namespace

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
    if (flags & SAFE_APPEND) return open_append(f, mode, flags);
    bool exists = ::stat(f->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written where it is.
        f->fd = open_in_place(f->target.c_str(), O_WRONLY | O_TRUNC);
        return f->fd < 0 ? -1 : 0;
    }
    if (!exists && (flags & SAFE_GROWING)) {
        const int nofollow = (flags & SAFE_NO_LINK) ? O_NOFOLLOW : 0;
        f->fd = ::open(f->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | nofollow, mode);
        if (f->fd >= 0 && ::fstat(f->fd, &st) == 0) {
            f->start = 0;
            f->made = true;
            f->dev = st.st_dev;
            f->ino = st.st_ino;
            return 0;
        }
        if (f->fd >= 0) {
            int saved = errno;
            ::close(f->fd);
            f->fd = -1;
            errno = saved;
            return -1;
        }
        if (errno != EEXIST) return -1;
        exists = ::stat(f->target.c_str(), &st) == 0;  // made meanwhile: replaced whole
    }
    // Replacing a file the user may not write would get round its mode.
    if (exists && ::access(f->target.c_str(), W_OK) != 0) return -1;
    Claim c;
    if (claim_slot(SlotNames(f->target, TEMP_MARK, 0), f->target, PENDING_TEMP, &c) != 0) return -1;
    f->fd = c.fd;
    f->temp = c.name;
    f->pending = c.pending;
    ::fchmod(f->fd, exists ? st.st_mode & 07777 : with_umask(mode));
    return 0;
}

std::FILE *safe_stream(SafeFile *f) {
    if (!f->stream && f->fd >= 0) {
        // An append's record is held until the commit writes it whole.
        f->holds = (f->flags & SAFE_APPEND) && in_place_file(f);
        if (f->holds)
            f->stream = ::open_memstream(&f->held, &f->held_size);
        else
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
        // Synced, the data is there: a later failure to close it is no
        // failure of the write.
        if (f->error) undo_in_place(f);
        forget_pending(&f->pending);
        bool device = f->start < 0;
        int closed = f->stream ? std::fclose(f->stream) : ::close(f->fd);
        if (closed != 0 && device) note(f, errno);
    } else {
        if (f->error && f->stream) ::__fpurge(f->stream);
        // Renamed while its lock is held, so that no other writer takes
        // the temporary for a killed writer's leftover in between.
        if (!f->error && ::rename(f->temp.c_str(), f->target.c_str()) != 0) note(f, errno);
        if (f->error) ::unlink(f->temp.c_str());
        forget_pending(&f->pending);
        if (f->stream)
            std::fclose(f->stream);
        else
            ::close(f->fd);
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
    if (f->fd >= 0 && f->temp.empty()) undo_in_place(f);
    if (f->stream && !f->temp.empty()) ::__fpurge(f->stream);
    // The temporary is removed while its lock is held.
    if (!f->temp.empty()) ::unlink(f->temp.c_str());
    close_file(f);
    reset(f);
}

bool safe_keep_part(SafeFile *f, off_t length, const char *tail, std::size_t n) {
    if (!in_place_file(f) || !f->made || (f->flags & SAFE_APPEND) || length <= 0 || !name_kept(f)) {
        safe_abandon(f);
        return false;
    }
    forget_pending(&f->pending);
    if (f->stream) ::__fpurge(f->stream);
    cut_to(f->fd, length);
    if (n && (::lseek(f->fd, length, SEEK_SET) != length || write_fd(f->fd, tail, n) != 0)) cut_to(f->fd, length);
    ::fsync(f->fd);
    close_file(f);
    reset(f);
    return true;
}

int safe_write_file(const char *path, const std::string &text, int mode, int flags) {
    SafeFile f;
    if (safe_open(&f, path, mode, flags) != 0) return -1;
    safe_write(&f, text.data(), text.size());
    return safe_commit(&f);
}

// ---------------------------------------------------------------- scratch sets

SafeScratch::~SafeScratch() { safe_scratch_release(this); }

int safe_scratch_claim(SafeScratch *s, const char *target, const char *const *endings, int count) {
    safe_scratch_release(s);
    if (!target || !*target) {
        errno = ENOENT;
        return -1;
    }
    std::size_t longest = 0;
    for (int i = 0; i < count; ++i) longest = std::max(longest, std::strlen(endings[i]));
    std::string name = resolved(target);
    Claim c;
    if (claim_slot(SlotNames(name, SCRATCH_MARK, longest), name, PENDING_SCRATCH, &c, endings, count) != 0)
        return -1;
    s->fd = c.fd;
    s->stem = c.name;
    s->dev = c.dev;
    s->ino = c.ino;
    s->pending = c.pending;
    s->endings = endings;
    s->count = count;
    // Names of the set that no one holds are no one's.
    unlink_set(s->stem.c_str(), endings, count);
    ::fchmod(s->fd, 0600);
    return 0;
}

void safe_scratch_release(SafeScratch *s) {
    forget_pending(&s->pending);
    if (s->fd < 0) return;
    if (names_file(s->stem.c_str(), s->dev, s->ino)) {
        unlink_set(s->stem.c_str(), s->endings, s->count);
        ::unlink(s->stem.c_str());
    }
    ::close(s->fd);
    s->fd = -1;
    s->stem.clear();
    s->endings = nullptr;
    s->count = 0;
}

void safe_drop_unfinished() {
    int saved = errno;
    pid_t self = ::getpid();
    for (Pending &p : pending) {
        int kind = p.kind;
        std::atomic_signal_fence(std::memory_order_acquire);
        if (kind == PENDING_FREE || p.pid != self) continue;
        if (kind == PENDING_TEMP) {
            unlink_own(p.path, p.dev, p.ino);
        } else if (kind == PENDING_SCRATCH) {
            if (names_file(p.path, p.dev, p.ino)) {
                unlink_set(p.path, p.endings, p.count);
                ::unlink(p.path);
            }
        } else if (p.made) {
            unlink_own(p.path, p.dev, p.ino);
        } else {
            put_back(p.fd, p.start, p.cut, p.cut_size);
        }
    }
    errno = saved;
}

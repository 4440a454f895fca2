// The table of files a signal undoes: every temporary, append, scratch
// set, growing document and held name this process has open for writing,
// noted the moment it exists, and what safe_drop_unfinished does to each
// from a signal handler; with the undoing that is safe there.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "common/safe_file.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {
namespace {

// What a process ended by a signal undoes: a temporary (or a held name)
// it removes, an append it cuts back, a scratch set it removes, a growing
// document it cuts back to its whole part.  Entries are filled before they
// are marked used and marked free before they change; one that changes
// while used does so with the ending signals held.  A handler sees whole
// ones.
constexpr int PENDING_MAX = 64;

// The table lies in static storage, all zero until used, so that a
// process that never writes a file touches none of its pages: every entry
// starts free, and note_pending fills one whole before marking it used.
struct Pending {
    volatile sig_atomic_t kind;
    pid_t pid;  // the process that writes it (a child before exec leaves it alone)
    int fd;  // an append or a growing document: its descriptor
    off_t start;  // an append: the length to cut back to; a growing document: what it keeps
    bool made;  // an append: the file is removed rather than cut back
    dev_t dev;  // the file at path that is this write's own
    ino_t ino;
    const char *const *endings;  // a scratch set: its names beside the stem
    int count;
    char path[PATH_MAX];  // the temporary, the appended file or document, or the scratch set's stem
    off_t end;  // an append: the file's length, its own bytes ending it ...
    off_t end_max;  // ... or that length once the write under way is whole
    char journal[PATH_MAX];  // an append: its note, put back once the append is undone
    int journal_fd;
    dev_t journal_dev;
    ino_t journal_ino;
    off_t journal_keep;  // the note's length before its live records; 0: the note goes
    char tail[SAFE_TAIL_MAX];  // a growing document: what follows the part it keeps
    std::size_t tail_size;
};

Pending pending[PENDING_MAX];

void copy_path(char *to, const std::string &from) { std::memcpy(to, from.c_str(), from.size() + 1); }

}  // namespace

}  // namespace safe_internal

SafeSignalsHeld::SafeSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &before);
}

SafeSignalsHeld::~SafeSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }

namespace safe_internal {

int note_pending(const PendingFile &n) {
    if (n.path.size() >= PATH_MAX || (n.journal && n.journal->journal.size() >= PATH_MAX)) return -1;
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
        p.tail_size = 0;
        copy_path(p.path, n.path);
        p.end = p.end_max = n.start;
        p.journal[0] = '\0';
        p.journal_fd = -1;
        if (n.journal && n.journal->journal_fd >= 0) {
            copy_path(p.journal, n.journal->journal);
            p.journal_fd = n.journal->journal_fd;
            p.journal_dev = n.journal->journal_dev;
            p.journal_ino = n.journal->journal_ino;
            p.journal_keep = n.journal->journal_keeps ? n.journal->journal_kept : 0;
        }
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

void restart_pending(int entry, off_t start) {
    if (entry < 0) return;
    pending[entry].start = pending[entry].end = pending[entry].end_max = start;
    pending[entry].made = false;
}

void note_pending_end(int entry, off_t end, off_t end_max) {
    if (entry < 0) return;
    EndingSignalsHeld held;
    pending[entry].end = end;
    pending[entry].end_max = end_max;
}

void drop_pending_note(int entry) {
    if (entry < 0) return;
    pending[entry].journal_fd = -1;
    pending[entry].journal[0] = '\0';
}

bool names_file(const char *path, dev_t dev, ino_t ino) {
    struct stat st;
    return ::lstat(path, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

bool unlink_own(const char *path, dev_t dev, ino_t ino) {
    return names_file(path, dev, ino) && ::unlink(path) == 0;
}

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

void put_note_back(const char *name, int fd, dev_t dev, ino_t ino, off_t keep) {
    if (fd < 0) return;
    if (keep > 0)
        cut_to(fd, keep);
    else if (!unlink_own(name, dev, ino))
        cut_to(fd, 0);
}

}  // namespace safe_internal

void safe_keep_on_signal(SafeFile *f, off_t length, const char *tail, std::size_t n) {
    if (f->pending < 0 || pending[f->pending].kind != PENDING_GROWING) return;
    EndingSignalsHeld held;
    Pending &p = pending[f->pending];
    p.start = length;
    p.tail_size = n <= sizeof p.tail ? n : 0;
    if (p.tail_size) std::memcpy(p.tail, tail, n);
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
        } else if (kind == PENDING_GROWING) {
            if (p.start <= 0) {
                unlink_own(p.path, p.dev, p.ino);
            } else {
                cut_to(p.fd, p.start);
                if (p.tail_size && ::pwrite(p.fd, p.tail, p.tail_size, p.start) != static_cast<ssize_t>(p.tail_size))
                    cut_to(p.fd, p.start);
            }
        } else {
            // Cut back while its own bytes end the file, under a lease; what
            // a writer that takes no lock added after them stays, and so
            // do bytes of a file another program has open, and the note
            // that tells of them.
            struct stat st;
            if (::fstat(p.fd, &st) != 0 || (st.st_size != p.end && st.st_size != p.end_max)) continue;
            if (p.made)
                unlink_own(p.path, p.dev, p.ino);
            else if (st.st_size != p.start && cut_own_tail(p.fd, p.start, st.st_size) != 0)
                continue;
            put_note_back(p.journal, p.journal_fd, p.journal_dev, p.journal_ino, p.journal_keep);
        }
    }
    errno = saved;
}

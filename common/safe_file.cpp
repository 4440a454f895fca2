// The file writer that never loses a good file: a temporary beside the
// target renamed over it, or an append to the file itself, noted beside
// it or in the user's own folder, that is cut back when it fails or is
// killed.
#include "common/safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/append_note.h"

namespace {

constexpr int TEMP_SLOTS = 16;        // temporaries (or scratch sets) of one target at once
constexpr int TEMP_DIGITS = 2;        // the slot's number ending a temporary's name
constexpr int OPEN_TRIES = 100;       // an append's file removed or replaced under it
constexpr int LINK_HOPS = 40;         // symbolic links followed to the file, as the kernel does
constexpr long NAME_MAX_DEFAULT = 255;
const char TEMP_MARK[] = ".kvx";      // between the target's name and the slot's number
const char SCRATCH_MARK[] = ".kvs";   // the same for a scratch set's stem
const char JOURNAL_MARK[] = ".kvj";   // ending the name of an append's note
const char NOTE_TEMP_MARK[] = ".kvn"; // the same for a note being made, before it takes that name
// The pause between two tries of a lock another program holds, growing
// from the first to the last.
constexpr long LOCK_PAUSE_FIRST_MS = 1, LOCK_PAUSE_LAST_MS = 50;

// ---------------------------------------------------------------- notices

void to_standard_error(const char *text) { std::fprintf(stderr, "%s\n", text); }

SafeNotice notice_function = to_standard_error;

void notice(const std::string &text) { notice_function(text.c_str()); }

// ---------------------------------------------------------------- files a signal undoes

// What a process ended by a signal undoes: a temporary (or a held name)
// it removes, an append it cuts back, a scratch set it removes, a growing
// document it cuts back to its whole part.  Entries are filled before they
// are marked used and marked free before they change; one that changes
// while used does so with the ending signals held.  A handler sees whole
// ones.
enum { PENDING_FREE = 0, PENDING_TEMP = 1, PENDING_APPEND = 2, PENDING_SCRATCH = 3, PENDING_GROWING = 4 };
constexpr int PENDING_MAX = 64;

struct Pending {
    volatile sig_atomic_t kind = PENDING_FREE;
    pid_t pid = 0;           // the process that writes it (a child before exec leaves it alone)
    int fd = -1;             // an append or a growing document: its descriptor
    off_t start = 0;         // an append: the length to cut back to; a growing document: what it keeps
    bool made = false;       // an append: the file is removed rather than cut back
    dev_t dev = 0;           // the file at path that is this write's own
    ino_t ino = 0;
    const char *const *endings = nullptr;  // a scratch set: its names beside the stem
    int count = 0;
    char path[PATH_MAX] = "";  // the temporary, the appended file or document, or the scratch set's stem
    off_t end = 0;           // an append: the file's length, its own bytes ending it ...
    off_t end_max = 0;       // ... or that length once the write under way is whole
    char journal[PATH_MAX] = "";  // an append: its note, put back once the append is undone
    int journal_fd = -1;
    dev_t journal_dev = 0;
    ino_t journal_ino = 0;
    off_t journal_keep = 0;  // the note's length before its live records; 0: the note goes
    char tail[SAFE_TAIL_MAX];  // a growing document: what follows the part it keeps
    std::size_t tail_size = 0;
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
    const SafeFile *journal;  // an append: the file whose note goes with it
};

// Holds back the signals that end a process and undo its writes, so that
// a file is noted for the undoing from the moment it exists, and a note
// changes whole.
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

void copy_path(char *to, const std::string &from) { std::memcpy(to, from.c_str(), from.size() + 1); }

// Notes a file for safe_drop_unfinished; its entry, or -1 when the table
// is full or a path too long (such a file is left as a kill leaves it).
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

// Whether path names the file dev, ino.  Safe in a signal handler.
bool names_file(const char *path, dev_t dev, ino_t ino) {
    struct stat st;
    return ::lstat(path, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Removes path when it still names the file dev, ino.  Safe in a signal
// handler.
bool unlink_own(const char *path, dev_t dev, ino_t ino) {
    return names_file(path, dev, ino) && ::unlink(path) == 0;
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

// Puts an append's own note back as it was before its live records: cut
// back to keep bytes, or with none to keep removed (where its name cannot
// be removed, emptied, which claims nothing).  Safe in a signal handler.
void put_note_back(const char *name, int fd, dev_t dev, ino_t ino, off_t keep) {
    if (fd < 0) return;
    if (keep > 0)
        cut_to(fd, keep);
    else if (!unlink_own(name, dev, ino))
        cut_to(fd, 0);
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

// A wait for other programs writing target: it says that it waits once it
// has waited SAFE_WAIT_NOTICE_MS, and gives up once the limit has passed
// since it began or since the last progress it was told of.
struct Waiter {
    const std::string &target;
    timespec began, since;
    long limit;
    long notice_at;
    long pause = LOCK_PAUSE_FIRST_MS;
    bool told = false;

    explicit Waiter(const std::string &t) : target(t), limit(wait_limit_ms()) {
        ::clock_gettime(CLOCK_MONOTONIC, &began);
        since = began;
        notice_at = std::min<long>(SAFE_WAIT_NOTICE_MS, limit / 2);
    }
    void progress() { ::clock_gettime(CLOCK_MONOTONIC, &since); }
    // Sleeps a while: true; false (told, errno EBUSY) once the limit is
    // reached.
    bool wait() {
        long waited = ms_since(since);
        if (waited >= limit) {
            notice("Gave up waiting for another program writing \"" + target + "\"; the file is left as it was");
            errno = EBUSY;
            return false;
        }
        if (!told && ms_since(began) >= notice_at) {
            told = true;
            notice("Waiting for another program writing \"" + target + "\"");
        }
        long ms = std::min(pause, limit - waited);
        timespec nap = {ms / 1000, (ms % 1000) * 1000000};
        ::nanosleep(&nap, nullptr);
        pause = std::min(pause * 2, LOCK_PAUSE_LAST_MS);
        return true;
    }
};

// Takes the exclusive lock of fd, waiting while another program holds it
// (target names the file in the notices).  0, also where the file system
// has no locks (appends then still go to the end; only writers at the
// same moment may meet); -1 with errno EBUSY when the wait reached its
// limit.
int take_lock(int fd, const std::string &target) {
    Waiter w(target);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0;
        if (!w.wait()) return -1;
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

// The folder of a path, with its slash ("" for the working directory).
std::string folder_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder's own status (for a path's folder, "" the working directory).
bool folder_status(const std::string &folder, struct stat *st) {
    return ::stat(folder.empty() ? "." : folder.c_str(), st) == 0;
}

// A sticky folder that others may write, where the kernel follows a link
// only for its owner or the folder's, and only a file's owner (or the
// folder's) may remove or replace it.
bool shared_sticky(const struct stat &folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool sticky(const struct stat &folder) { return (folder.st_mode & S_ISVTX) != 0; }

// The file a path names once symbolic links in its last part are
// followed, also where the last link names a file yet to be made (that
// name is then where the file goes).  Empty with errno set: too many
// links (ELOOP), or a link that is not followed (EACCES): one in a sticky
// folder that others may write, owned neither by this user nor by the
// folder's owner.
std::string resolved(const char *path) {
    std::string p = path;
    for (int hops = 0; hops <= LINK_HOPS; ++hops) {
        struct stat link;
        if (::lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return p;
        struct stat folder;
        const uid_t self = ::geteuid();
        if (folder_status(folder_of(p), &folder) && shared_sticky(folder) && link.st_uid != self &&
            link.st_uid != folder.st_uid) {
            errno = EACCES;
            return std::string();
        }
        std::string to(PATH_MAX, '\0');
        ssize_t n = ::readlink(p.c_str(), &to[0], to.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) >= to.size()) {
            errno = ENAMETOOLONG;
            return std::string();
        }
        to.resize(static_cast<std::size_t>(n));
        p = !to.empty() && to[0] == '/' ? to : folder_of(p) + to;
    }
    errno = ELOOP;
    return std::string();
}

// The permission bits a new file of the mode gets.  The programs that
// write files are single-threaded, so the umask may be read by setting it.
mode_t with_umask(int mode) {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(mode) & ~mask & 07777;
}

std::string group_name(gid_t gid) {
    char buffer[4096];
    struct group g, *found = nullptr;
    if (::getgrgid_r(gid, &g, buffer, sizeof buffer, &found) == 0 && found) return g.gr_name;
    return std::to_string(static_cast<unsigned long>(gid));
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
        std::string dir = folder_of(target);
        prefix = dir + temp_prefix(dir, base_of(target), mark, extra);
    }
    std::string operator[](int i) const {
        char number[12];  // any int
        std::snprintf(number, sizeof number, "%02d", i);
        return prefix + number;
    }
};

// The name of the note an append to target makes beside it.
std::string journal_name(const std::string &target) { return SlotNames(target, JOURNAL_MARK, 0).prefix; }

// Whether a file at name is this user's own, with one link, and has not
// changed for SAFE_LEFT_AGE_MS.
bool own_single(const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

bool unchanged_for_a_while(const struct stat &st) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long ms = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                   (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
    return ms >= SAFE_LEFT_AGE_MS;
}

void tell_removed(const std::string &name, const std::string &target) {
    notice("Removed \"" + name + "\", which an interrupted write of \"" + target + "\" left");
}

// A writer makes its temporary with no permission at all, locks it, and
// only then gives it its mode: a temporary of this user that has a mode
// and can be locked belongs to no live writer, and is removed; so is one
// without a mode that is older than any live writer's could be.  A
// scratch stem goes with the names of its set and what their own writers
// left.  It is opened for writing, as some file systems lock only such
// descriptors; a live writer renames its temporary while it still holds
// the lock, so that what the name gives once the lock is had is checked to
// be the file that was locked.  target names the file in the notice
// (none when empty).
void remove_if_left(const std::string &name, const std::string &target, const char *const *endings = nullptr,
                    int count = 0) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !own_single(st)) return;
    if ((st.st_mode & 07777) == 0) {
        if (!unchanged_for_a_while(st) || !names_file(name.c_str(), st.st_dev, st.st_ino)) return;
        unlink_set(name.c_str(), endings, count);
        if (::unlink(name.c_str()) == 0 && !target.empty()) tell_removed(name, target);
        return;
    }
    int fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && own_single(st) && (st.st_mode & 07777) != 0 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && names_file(name.c_str(), st.st_dev, st.st_ino)) {
        unlink_set(name.c_str(), endings, count);
        for (int e = 0; e < count; ++e) {
            SlotNames temps(name + endings[e], TEMP_MARK, 0);
            for (int i = 0; i < TEMP_SLOTS; ++i) remove_if_left(temps[i], std::string());
        }
        if (::unlink(name.c_str()) == 0 && !target.empty()) tell_removed(name, target);
    }
    ::close(fd);
}

// A slot name claimed: its descriptor, name, file and entry in the table
// of files a signal undoes.
struct Claim {
    int fd = -1;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
    int pending = -1;
};

void drop_claim(Claim *c) {
    forget_pending(&c->pending);
    unlink_own(c->name.c_str(), c->dev, c->ino);
    ::close(c->fd);
    c->fd = -1;
}

// The files at the slot names now, to see whether any came free.
void slot_files(const SlotNames &slots, ino_t *files) {
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        struct stat st;
        files[i] = ::lstat(slots[i].c_str(), &st) == 0 ? st.st_ino : 0;
    }
}

// Creates the first free of the slot names exclusively, notes it for the
// undoing as kind (with the endings of a scratch set) and locks it.  It
// keeps no permission until its caller gives it one.  What killed writers
// left in the slots is removed first, without reading the directory.
// While live writers hold every slot it waits, and gives up when none has
// come free for the limit (EBUSY).  target names the file in the notices.
// 0, or -1 with errno set and nothing made.
int claim_slot(const SlotNames &slots, const std::string &target, int kind, Claim *c,
               const char *const *endings = nullptr, int count = 0) {
    Waiter w(target);
    ino_t seen[TEMP_SLOTS];
    slot_files(slots, seen);
    for (;;) {
        for (int i = 0; i < TEMP_SLOTS; ++i) remove_if_left(slots[i], target, endings, count);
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
                drop_claim(c);
                errno = saved;
                return -1;
            }
            // Removed meanwhile for a killed writer's (this writer was
            // stopped for long before its lock): another try.
            if (!names_file(name.c_str(), c->dev, c->ino)) {
                forget_pending(&c->pending);
                ::close(c->fd);
                c->fd = -1;
                w.progress();
                continue;
            }
            return 0;
        }
        ino_t now[TEMP_SLOTS];
        slot_files(slots, now);
        if (!std::equal(now, now + TEMP_SLOTS, seen)) {
            std::copy(now, now + TEMP_SLOTS, seen);
            w.progress();
        }
        if (!w.wait()) return -1;
    }
}

// ---------------------------------------------------------------- notes of appends

// A note an append or a reader looked for: where it is, what it holds, and
// how it may be used.
struct FoundNote {
    std::string name;
    NoteState state = NoteState::Absent;
    NoteFile note;
    struct stat st = {};
};

// The notes of the file st (open under the name target, made at birth):
// the one beside it, and the one in this user's folder.
void find_notes(const std::string &target, const struct stat &st, uint64_t birth, FoundNote *beside,
                FoundNote *home) {
    beside->name = journal_name(target);
    beside->state = note_load(beside->name, st, birth, false, &beside->note, &beside->st);
    std::string folder = note_home_folder(false);
    if (folder.empty()) return;
    home->name = journal_name(note_home_place(folder, st.st_dev, st.st_ino));
    home->state = note_load(home->name, st, birth, true, &home->note, &home->st);
}

// What the usable notes claim of the file open as fd, of which size bytes
// are read, in the order of the file.  A stretch both notes claim is one.
std::vector<NoteClaim> claims_of(const FoundNote &beside, const FoundNote &home, int fd, off_t size) {
    std::vector<NoteClaim> all;
    for (const FoundNote *n : {&beside, &home}) {
        if (n->state != NoteState::Usable) continue;
        for (NoteClaim &c : note_claims(n->note, fd, size)) {
            auto same = std::find_if(all.begin(), all.end(), [&](const NoteClaim &o) { return o.from == c.from; });
            if (same == all.end()) {
                all.push_back(std::move(c));
                continue;
            }
            same->told = same->told || c.told;
            same->kept.told = same->told;
            if (c.length > same->length) {
                bool told = same->told;
                *same = std::move(c);
                same->told = same->kept.told = told;
            }
        }
    }
    std::sort(all.begin(), all.end(), [](const NoteClaim &a, const NoteClaim &b) { return a.from < b.from; });
    return all;
}

// With the file's lock held: cuts back what killed appends left at the
// file's end (told), and says once of the bytes of killed appends that
// bytes added since now follow, which stay.  file is the file's status,
// its length updated.  The kept entries the append's own note carries.
std::vector<NoteEntry> settle_claims(SafeFile *f, int fd, struct stat *file, std::vector<NoteClaim> claims) {
    while (!claims.empty() && claims.back().from + claims.back().length == file->st_size) {
        // A writer that takes no lock may have added to the file while it
        // was checked: then these bytes are no longer its end.
        struct stat now;
        if (::fstat(fd, &now) != 0 || now.st_size != file->st_size) break;
        const NoteClaim &c = claims.back();
        cut_to(fd, c.from);
        notice("\"" + f->target + "\" ended in " + std::to_string(c.length) +
               " bytes that an interrupted write left unfinished; they were cut off before this append");
        file->st_size = c.from;
        claims.pop_back();
    }
    std::vector<NoteEntry> kept;
    for (NoteClaim &c : claims) {
        if (c.from + c.length > file->st_size) continue;
        if (!c.told)
            notice("\"" + f->target + "\" holds " + std::to_string(c.length) + " bytes, from byte " +
                   std::to_string(c.from) + " on, that an interrupted write left unfinished, with lines added "
                   "after them; the file is left as it is, and read leaves those bytes out");
        c.kept.told = true;
        kept.push_back(std::move(c.kept));
    }
    return kept;
}

// Gives a note just made, open as fd, its permission and group (gid -1:
// this user's) and writes its first bytes: true, or false.
bool fill_note(int fd, const std::string &bytes, mode_t mode, gid_t gid) {
    struct stat st;
    if (gid != static_cast<gid_t>(-1) && ::fstat(fd, &st) == 0 && st.st_gid != gid) {
        int regrouped = ::fchown(fd, static_cast<uid_t>(-1), gid);
        (void)regrouped;  // a note of this user's group is read by fewer, but read the same
    }
    return ::fchmod(fd, mode) == 0 && write_fd(fd, bytes.data(), bytes.size()) == 0;
}

// Makes a note for the append f at the name found, holding the kept
// entries: made there exclusively where nothing was found, else by way of
// a temporary beside it (place names what the temporaries are named
// after) that replaces what was found while it is still there.  mode and
// gid: the note's permission and group (gid -1: this user's).  True when
// made.
bool put_note(SafeFile *f, const std::string &place, const FoundNote &found, uint64_t birth,
              const std::vector<NoteEntry> &kept, mode_t mode, gid_t gid) {
    std::string bytes = note_header_bytes(f->dev, f->ino, birth);
    for (const NoteEntry &e : kept) bytes += note_entry_bytes(e);
    Claim c;
    if (found.state == NoteState::Absent) {
        // Read before it is whole, it claims nothing.
        c.fd = ::open(found.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (c.fd < 0) return false;
        if (::fstat(c.fd, &st) != 0 || !fill_note(c.fd, bytes, mode, gid)) {
            ::unlink(found.name.c_str());  // made a moment ago, under the file's lock
            ::close(c.fd);
            return false;
        }
        c.dev = st.st_dev;
        c.ino = st.st_ino;
    } else {
        if (claim_slot(SlotNames(place, NOTE_TEMP_MARK, 0), f->target, PENDING_TEMP, &c) != 0) return false;
        // Only what was found there is replaced.
        bool made =
            fill_note(c.fd, bytes, mode, gid) && names_file(found.name.c_str(), found.st.st_dev, found.st.st_ino);
        EndingSignalsHeld held;
        if (!made || ::rename(c.name.c_str(), found.name.c_str()) != 0) {
            drop_claim(&c);
            return false;
        }
        forget_pending(&c.pending);
    }
    f->journal = found.name;
    f->journal_fd = c.fd;
    f->journal_dev = c.dev;
    f->journal_ino = c.ino;
    f->journal_kept = f->journal_end = static_cast<off_t>(bytes.size());
    f->journal_keeps = !kept.empty();
    return true;
}

// The files whose appends have gone without a note in this run, told once.
std::vector<std::pair<dev_t, ino_t>> unnoted;

// Makes the append's own note, holding the kept entries: beside the file,
// readable by those who may read the file, where this user may make it
// there, else in the user's own folder.  A note found in the way is
// replaced only when its maker is trusted (its entries are carried);
// anything else there is left alone.  A note of the file in the user's
// folder goes once the note beside the file carries what it held.  Where
// no note can be made anywhere, the append goes ahead without one, told
// once for the file.
void make_note(SafeFile *f, const struct stat &file, uint64_t birth, const std::vector<NoteEntry> &kept,
               const FoundNote &beside, const FoundNote &home) {
    if (std::getenv(SAFE_NO_NOTES_SETTING)) return;
    if (beside.state != NoteState::Foreign &&
        put_note(f, f->target, beside, birth, kept, (file.st_mode & 0444) | 0600, file.st_gid)) {
        if (home.state == NoteState::Usable) unlink_own(home.name.c_str(), home.st.st_dev, home.st.st_ino);
        return;
    }
    std::string folder = note_home_folder(true);
    if (!folder.empty()) {
        FoundNote mine = home;
        if (mine.name.empty()) {
            mine.name = journal_name(note_home_place(folder, f->dev, f->ino));
            mine.state = note_load(mine.name, file, birth, true, &mine.note, &mine.st);
        }
        if (mine.state != NoteState::Foreign &&
            put_note(f, note_home_place(folder, f->dev, f->ino), mine, birth, kept, 0600, static_cast<gid_t>(-1)))
            return;
    }
    auto id = std::make_pair(file.st_dev, file.st_ino);
    if (std::find(unnoted.begin(), unnoted.end(), id) != unnoted.end()) return;
    unnoted.push_back(id);
    notice("No note of the appends to \"" + f->target + "\" can be made, beside it or in ~/" + NOTE_HOME_FOLDER +
           ": an append killed while it writes could not be undone");
}

// Writes the live entry of a record of the count parts, to go at the
// file's end, to the append's note after its live records so far (in the
// place of an entry written there for where the record would have gone).
// Its length, for the caller to keep once the record goes there; 0 where
// there is no note.  A note that cannot take it is put back as it was and
// given up: the append goes on without one.
std::size_t note_record_of(SafeFile *f, const struct iovec *parts, int count) {
    if (f->journal_fd < 0) return 0;
    std::string bytes = note_entry_bytes(note_record(f->end, parts, count));
    cut_to(f->journal_fd, f->journal_end);
    if (::pwrite(f->journal_fd, bytes.data(), bytes.size(), f->journal_end) == static_cast<ssize_t>(bytes.size()))
        return bytes.size();
    EndingSignalsHeld held;
    if (f->pending >= 0) {
        pending[f->pending].journal_fd = -1;
        pending[f->pending].journal[0] = '\0';
    }
    put_note_back(f->journal.c_str(), f->journal_fd, f->journal_dev, f->journal_ino,
                  f->journal_keeps ? f->journal_kept : 0);
    ::close(f->journal_fd);
    f->journal_fd = -1;
    f->journal.clear();
    return 0;
}

// ---------------------------------------------------------------- appends

// Opens target for appending, made when missing, and holds its lock; the
// file's length once locked (and what a killed append left at its end cut
// back) is where this write starts.  A file removed or replaced while the
// lock was awaited is opened again.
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
            if (fd < 0 && errno == EEXIST) continue;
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
        // What killed appends left, known from their notes, is settled
        // before this append notes what it writes.
        const uint64_t birth = note_birth(fd);
        FoundNote beside, home;
        find_notes(f->target, st, birth, &beside, &home);
        std::vector<NoteEntry> kept = settle_claims(f, fd, &st, claims_of(beside, home, fd, st.st_size));
        // A last line without its newline that no note claimed is the
        // user's: a newline ends it before this append's first byte.
        char last = '\n';
        f->newline = st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
        f->fd = fd;
        f->start = f->end = st.st_size;
        f->dev = st.st_dev;
        f->ino = st.st_ino;
        // A file another writer filled between its making and the lock is
        // not this write's to remove.
        f->made = made && st.st_size == 0;
        make_note(f, st, birth, kept, beside, home);
        EndingSignalsHeld held;
        f->pending =
            note_pending({PENDING_APPEND, f->target, fd, f->start, f->made, f->dev, f->ino, nullptr, 0, f});
        return 0;
    }
    errno = EAGAIN;
    return -1;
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

// Where an append goes now: at the file's end.  A writer that takes no
// lock (a shell's >>) may have added to the file since this append began
// or last wrote: this append's own stretch then starts anew after what it
// added, which undoing it leaves alone, and a newline ends a last line it
// left unended.
void follow_the_end(SafeFile *f) {
    struct stat st;
    if (::fstat(f->fd, &st) != 0 || st.st_size == f->end) return;
    char last = '\n';
    EndingSignalsHeld held;
    f->start = f->end = st.st_size;
    f->made = false;
    f->newline = st.st_size > 0 && ::pread(f->fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
    if (f->pending >= 0) {
        pending[f->pending].start = pending[f->pending].end = pending[f->pending].end_max = f->end;
        pending[f->pending].made = false;
    }
}

// Notes for the undoing where the append's own bytes end: end, or once the
// write under way is whole, end_max.
void note_end(SafeFile *f, off_t end, off_t end_max) {
    if (f->pending < 0) return;
    EndingSignalsHeld held;
    pending[f->pending].end = end;
    pending[f->pending].end_max = end_max;
}

// Writes n bytes at the end of an appended file, after the newline due
// there, in one write where the system takes it whole; noted first.
void write_record(SafeFile *f, const char *data, std::size_t n) {
    struct iovec parts[2];
    struct iovec *part;
    int left;
    std::size_t extra, entry;
    // Noted for where the record goes: the file's end, which a writer that
    // takes no lock may move while the note is written.
    for (int tries = 0;; ++tries) {
        follow_the_end(f);
        extra = f->newline ? 1 : 0;
        if (n + extra == 0) return;
        parts[0] = {const_cast<char *>("\n"), extra};
        parts[1] = {const_cast<char *>(data), n};
        part = extra ? parts : parts + 1;
        left = extra ? 2 : 1;
        entry = note_record_of(f, part, left);
        struct stat st;
        if (tries == OPEN_TRIES || ::fstat(f->fd, &st) != 0 || st.st_size == f->end) break;
    }
    f->journal_end += static_cast<off_t>(entry);
    note_end(f, f->end, f->end + static_cast<off_t>(n + extra));
    while (left > 0) {
        ssize_t w = ::writev(f->fd, part, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            note(f, w == 0 ? ENOSPC : errno);
            break;
        }
        f->end += w;
        std::size_t done = static_cast<std::size_t>(w);
        while (left > 0 && done >= part->iov_len) {
            done -= part->iov_len;
            ++part;
            --left;
        }
        if (left > 0) {
            part->iov_base = static_cast<char *>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    note_end(f, f->end, f->end);
    if (left == 0) f->newline = false;
}

// Lets an append's note go once the append is whole or undone: put back
// as it was before its live records, or, where live records it wrote now
// lie before bytes another program added, left to tell of them.
void end_note(SafeFile *f, bool keep_live = false) {
    if (f->journal_fd < 0) return;
    if (!keep_live || f->journal_end <= f->journal_kept)
        put_note_back(f->journal.c_str(), f->journal_fd, f->journal_dev, f->journal_ino,
                      f->journal_keeps ? f->journal_kept : 0);
    ::close(f->journal_fd);
    f->journal_fd = -1;
    f->journal.clear();
}

// Puts a file written in place back as it was: what this write added is
// cut off, a file it made is removed while its name still gives it.  An
// append is cut back only while its own bytes end the file: what a writer
// that takes no lock added after them is not cut with them (they stay,
// and so does the note that tells of them: false).  The stream's unwritten
// bytes are dropped first, so that closing it writes nothing after the cut.
bool undo_in_place(SafeFile *f) {
    if (f->start < 0) return true;
    if (f->stream) ::__fpurge(f->stream);
    struct stat st;
    if (appending(f) && ::fstat(f->fd, &st) == 0 && st.st_size != f->end) return false;
    if (f->made) {
        if (name_kept(f)) ::unlink(f->target.c_str());
    } else {
        cut_to(f->fd, f->start);
    }
    return true;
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
    if (!f->error) write_record(f, f->held, f->held_size);
}

// Gives a new temporary the mode (and group) of the file it replaces, or
// the mode of a new file.  Where the old group cannot be kept, the commit
// tells the change.  0, or -1 with errno set.
int give_mode(SafeFile *f, bool exists, const struct stat &old, int mode) {
    if (!exists) return ::fchmod(f->fd, with_umask(mode));
    struct stat st;
    // The group first: a change of group may clear the set-id bits the mode
    // then gives back.
    if (::fstat(f->fd, &st) == 0 && st.st_gid != old.st_gid &&
        ::fchown(f->fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        f->regrouped = "\"" + f->target + "\" now belongs to group \"" + group_name(st.st_gid) +
                       "\", not \"" + group_name(old.st_gid) + "\": this user may not give a file that group";
    }
    return ::fchmod(f->fd, old.st_mode & 07777);
}

// Whether replacing target, another user's file in a sticky folder, is
// refused (only its owner, or the folder's, may replace it there); said
// in plain words.
bool replacing_refused(const std::string &target, const struct stat &old) {
    struct stat dir;
    const uid_t self = ::geteuid();
    if (self == 0 || old.st_uid == self || !folder_status(folder_of(target), &dir) || !sticky(dir) ||
        dir.st_uid == self)
        return false;
    notice("\"" + target + "\" belongs to another user, and in its folder (a sticky one, as /tmp is) only a "
           "file's owner may replace it; it is left as it was");
    return true;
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
    // Replacing a file the user may not write would get round its mode.
    if (exists && ::access(f->target.c_str(), W_OK) != 0) return -1;
    if (exists && replacing_refused(f->target, st)) {
        errno = EPERM;
        return -1;
    }
    Claim c;
    if (claim_slot(SlotNames(f->target, TEMP_MARK, 0), f->target, PENDING_TEMP, &c) != 0) return -1;
    f->fd = c.fd;
    f->temp = c.name;
    f->dev = c.dev;
    f->ino = c.ino;
    f->pending = c.pending;
    if (give_mode(f, exists, st, mode) != 0) {
        int saved = errno;
        safe_abandon(f);
        errno = saved;
        return -1;
    }
    return 0;
}

std::FILE *safe_stream(SafeFile *f) {
    if (!f->stream && f->fd >= 0) {
        // An append's record is held until the commit writes it whole.
        f->holds = appending(f);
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
    if (appending(f)) {
        write_record(f, static_cast<const char *>(data), n);
        return f->error ? -1 : 0;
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
        const bool undone = !f->error || undo_in_place(f);
        forget_pending(&f->pending);
        end_note(f, !undone);
        bool device = f->start < 0;
        int closed = f->stream ? std::fclose(f->stream) : ::close(f->fd);
        if (closed != 0 && device) note(f, errno);
    } else {
        if (f->error && f->stream) ::__fpurge(f->stream);
        // A temporary removed while this writer was stopped is no longer
        // its own: another writer's may have its name.
        if (!f->error && !names_file(f->temp.c_str(), f->dev, f->ino)) note(f, EEXIST);
        // Renamed while its lock is held, so that no other writer takes
        // the temporary for a killed writer's leftover in between.
        if (!f->error && ::rename(f->temp.c_str(), f->target.c_str()) != 0) {
            note(f, errno);
            struct stat old;
            if (errno == EPERM && ::stat(f->target.c_str(), &old) == 0) replacing_refused(f->target, old);
        }
        if (f->error) unlink_own(f->temp.c_str(), f->dev, f->ino);
        forget_pending(&f->pending);
        if (!f->error && !f->regrouped.empty()) notice(f->regrouped);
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
    const bool undone = f->fd < 0 || !f->temp.empty() || undo_in_place(f);
    end_note(f, !undone);
    if (f->stream && !f->temp.empty()) ::__fpurge(f->stream);
    // The temporary is removed while its lock is held.
    if (!f->temp.empty()) unlink_own(f->temp.c_str(), f->dev, f->ino);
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

void safe_keep_on_signal(SafeFile *f, off_t length, const char *tail, std::size_t n) {
    if (f->pending < 0 || pending[f->pending].kind != PENDING_GROWING) return;
    EndingSignalsHeld held;
    Pending &p = pending[f->pending];
    p.start = length;
    p.tail_size = n <= sizeof p.tail ? n : 0;
    if (p.tail_size) std::memcpy(p.tail, tail, n);
}

std::vector<SafeUnfinished> safe_unfinished_appends(const char *path, int fd, off_t size) {
    std::vector<SafeUnfinished> parts;
    struct stat file;
    if (!path || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return parts;
    std::string target = resolved(path);
    if (target.empty()) return parts;
    FoundNote beside, home;
    find_notes(target, file, note_birth(fd), &beside, &home);
    off_t covered = 0;
    for (const NoteClaim &c : claims_of(beside, home, fd, size)) {
        // Stretches that overlap are one.
        if (!parts.empty() && c.from < covered) {
            covered = std::max(covered, c.from + c.length);
            parts.back().length = covered - parts.back().from;
        } else {
            parts.push_back({c.from, c.length, false});
            covered = c.from + c.length;
        }
    }
    if (!parts.empty()) parts.back().last = parts.back().from + parts.back().length >= size;
    return parts;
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
    if (name.empty()) return -1;
    Claim c;
    if (claim_slot(SlotNames(name, SCRATCH_MARK, longest), name, PENDING_SCRATCH, &c, endings, count) != 0)
        return -1;
    if (::fchmod(c.fd, 0600) != 0) {
        int saved = errno;
        drop_claim(&c);
        errno = saved;
        return -1;
    }
    s->fd = c.fd;
    s->stem = c.name;
    s->dev = c.dev;
    s->ino = c.ino;
    s->pending = c.pending;
    s->endings = endings;
    s->count = count;
    // Names of the set that no one holds are no one's.
    unlink_set(s->stem.c_str(), endings, count);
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

// ---------------------------------------------------------------- held names

SafeHeld::~SafeHeld() { safe_release(this); }

namespace {

// Locks the file open as fd for h and notes it for removal by a signal.
int hold(SafeHeld *h, int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    EndingSignalsHeld held;
    h->fd = fd;
    h->dev = st.st_dev;
    h->ino = st.st_ino;
    h->pending = note_pending({PENDING_TEMP, h->path, -1, 0, false, h->dev, h->ino, nullptr, 0, nullptr});
    return 0;
}

}  // namespace

int safe_claim(SafeHeld *h, const char *path) {
    safe_release(h);
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    h->path = path;
    safe_remove_left(path);
    int fd;
    {
        EndingSignalsHeld held;
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && hold(h, fd) != 0) {
            int saved = errno;
            ::unlink(path);
            errno = saved;
            return -1;
        }
    }
    return fd < 0 ? -1 : 0;
}

bool safe_remove_left(const char *path) {
    struct stat st;
    // Held by no one, and not just now replaced by a writer that is about
    // to hold it again.
    if (!path || ::lstat(path, &st) != 0 || !own_single(st) || !unchanged_for_a_while(st)) return false;
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && own_single(st) &&
                   names_file(path, st.st_dev, st.st_ino) && ::unlink(path) == 0;
    ::close(fd);
    return removed;
}

int safe_hold(SafeHeld *h, const char *path) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (h->fd >= 0 && h->path == path && ::fstat(fd, &st) == 0 && st.st_dev == h->dev && st.st_ino == h->ino) {
        ::close(fd);  // the same file, held already
        return 0;
    }
    // The old file goes from the table before the new one comes in.
    forget_pending(&h->pending);
    if (h->fd >= 0) ::close(h->fd);
    h->fd = -1;
    h->path = path;
    return hold(h, fd);
}

void safe_release(SafeHeld *h) {
    forget_pending(&h->pending);
    if (h->fd >= 0) {
        unlink_own(h->path.c_str(), h->dev, h->ino);
        ::close(h->fd);
    }
    h->fd = -1;
    h->path.clear();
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
            // Cut back while its own bytes end the file; what a writer that
            // takes no lock added after them stays, and so does the note
            // that tells of them.
            struct stat st;
            if (::fstat(p.fd, &st) != 0 || (st.st_size != p.end && st.st_size != p.end_max)) continue;
            if (p.made)
                unlink_own(p.path, p.dev, p.ino);
            else
                cut_to(p.fd, p.start);
            put_note_back(p.journal, p.journal_fd, p.journal_dev, p.journal_ino, p.journal_keep);
        }
    }
    errno = saved;
}

// Temporaries and slots: the TEMP_SLOTS names beside a target that its
// writers' temporaries (".NAME.kvx00" to ".NAME.kvx15") and its jobs'
// scratch sets (".NAME.kvs..") take, a long NAME shortened and given a
// hash; claiming the first free one, waiting while live writers hold them
// all; the scratch sets; and the names of this user's own held while a
// program uses the file.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/safe_file.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {
namespace {

constexpr int TEMP_DIGITS = 2;        // the slot's number ending a temporary's name
constexpr long NAME_MAX_DEFAULT = 255;
const char SCRATCH_MARK[] = ".kvs";   // as TEMP_MARK, for a scratch set's stem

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

// The files at the slot names now, to see whether any came free.
void slot_files(const SlotNames &slots, ino_t *files) {
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        struct stat st;
        files[i] = ::lstat(slots[i].c_str(), &st) == 0 ? st.st_ino : 0;
    }
}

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

SlotNames::SlotNames(const std::string &target, const char *mark, std::size_t extra) {
    std::string dir = folder_of(target);
    prefix = dir + temp_prefix(dir, base_of(target), mark, extra);
}

std::string SlotNames::operator[](int i) const {
    char number[12];  // any int
    std::snprintf(number, sizeof number, "%02d", i);
    return prefix + number;
}

void drop_claim(Claim *c) {
    forget_pending(&c->pending);
    unlink_own(c->name.c_str(), c->dev, c->ino);
    ::close(c->fd);
    c->fd = -1;
}

int claim_slot(const SlotNames &slots, const std::string &target, int kind, Claim *c, const char *const *endings,
               int count, bool wait) {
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
        if (!wait) {
            errno = EEXIST;
            return -1;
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

}  // namespace safe_internal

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

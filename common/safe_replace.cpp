// Replacing a file by rename: the temporary beside the target that takes
// the old file's mode and, where the writer may give it, its group (a
// group it may not give told once), renamed over the target at the commit
// while its lock is held; and the target's name itself: symbolic links
// written through, except in a sticky folder where the kernel would not
// follow them, and another user's file there, which only its owner may
// replace, refused in plain words.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <system_error>
#include <thread>

#include "common/safe_file.h"
#include "common/safe_file_internal.h"
#include "common/signals_held.h"

namespace safe_internal {
namespace {

constexpr int LINK_HOPS = 40;         // symbolic links followed to the file, as the kernel does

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

std::string folder_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

int open_replacement(SafeFile *f, bool exists, const struct stat &old, int mode) {
    // Replacing a file the user may not write would get round its mode.
    if (exists && ::access(f->target.c_str(), W_OK) != 0) return -1;
    if (exists && replacing_refused(f->target, old)) {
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
    if (give_mode(f, exists, old, mode) != 0) {
        int saved = errno;
        safe_abandon(f);
        errno = saved;
        return -1;
    }
    return 0;
}

namespace {

// The file a replacement's name held, kept open over the rename so that
// its blocks are given back as it is closed, on a thread of its own: a
// large file's freeing then keeps no one waiting for the save.
int hold_replaced(const std::string &target) {
    return ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void release_replaced(int held) {
    if (held < 0) return;
    try {
        const SignalsHeld signals;
        std::thread([held] { ::close(held); }).detach();
    } catch (const std::system_error &) {
        ::close(held);
    }
}

}  // namespace

void commit_replacement(SafeFile *f) {
    if (f->error && f->stream) ::__fpurge(f->stream);
    // A temporary removed while this writer was stopped is no longer its
    // own: another writer's may have its name.
    if (!f->error && !names_file(f->temp.c_str(), f->dev, f->ino)) note(f, EEXIST);
    // Renamed while its lock is held, so that no other writer takes the
    // temporary for a killed writer's leftover in between.
    const int held = f->error ? -1 : hold_replaced(f->target);
    if (!f->error && ::rename(f->temp.c_str(), f->target.c_str()) != 0) {
        note(f, errno);
        struct stat old;
        if (errno == EPERM && ::stat(f->target.c_str(), &old) == 0) replacing_refused(f->target, old);
        if (held >= 0) ::close(held);
    } else {
        release_replaced(held);
    }
    if (f->error) unlink_own(f->temp.c_str(), f->dev, f->ino);
    forget_pending(&f->pending);
    if (!f->error && !f->regrouped.empty()) notice(f->regrouped);
    if (f->stream)
        std::fclose(f->stream);
    else
        ::close(f->fd);
}

}  // namespace safe_internal

// Leftovers: what killed writers left under the names of temporaries,
// scratch sets and held names (a file of this user's with one link that
// no one holds, or one that never got its mode and is older than
// SAFE_LEFT_AGE_MS), removed by the next writer, told where a target is
// named.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/safe_file.h"
#include "common/safe_file_internal.h"

using namespace safe_internal;

namespace safe_internal {
namespace {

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

}  // namespace

// A writer makes its temporary with no permission at all, locks it, and
// only then gives it its mode: a temporary of this user that has a mode
// and can be locked belongs to no live writer, and is removed; so is one
// without a mode that is older than any live writer's could be.  A
// scratch stem goes with the names of its set and what their own writers
// left.  It is opened for writing, as some file systems lock only such
// descriptors; a live writer renames its temporary while it still holds
// the lock, so that what the name gives once the lock is had is checked to
// be the file that was locked.
void remove_if_left(const std::string &name, const std::string &target, const char *const *endings, int count) {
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

}  // namespace safe_internal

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

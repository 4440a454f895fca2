// A file written again without the bytes that killed appends left in it
// before lines added since: every other byte copied into a temporary
// beside it (common/safe_slots.cpp) that takes the file's owner, group
// and mode, synced and renamed over the file, so that no copy or move of
// the file made later holds those bytes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/safe_file.h"
#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

constexpr int COPY_ROUNDS = 100;  // what a writer that takes no lock adds while the file is copied

// Copies the n bytes of the file open as from that start at its byte at
// to the file open as to, at *to_at (moved on past them): 0, or -1 with
// errno set.
int copy_bytes(int from, off_t at, off_t n, int to, off_t *to_at) {
    while (n > 0) {
        ssize_t w = ::copy_file_range(from, &at, to, to_at, static_cast<std::size_t>(n), 0);
        if (w < 0 && errno == EINTR) continue;
        if (w > 0) {
            n -= w;
            continue;
        }
        if (w == 0) {
            errno = EIO;  // the file is shorter than its status said
            return -1;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
        // Where the system copies no bytes between these files itself.
        char buffer[1 << 16];
        while (n > 0) {
            ssize_t r = ::pread(from, buffer, static_cast<std::size_t>(std::min<off_t>(n, sizeof buffer)), at);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                if (r == 0) errno = EIO;
                return -1;
            }
            for (ssize_t done = 0; done < r;) {
                ssize_t k = ::pwrite(to, buffer + done, static_cast<std::size_t>(r - done), *to_at);
                if (k < 0 && errno == EINTR) continue;
                if (k <= 0) {
                    if (k == 0) errno = ENOSPC;
                    return -1;
                }
                done += k;
                *to_at += k;
            }
            at += r;
            n -= r;
        }
    }
    return 0;
}

// Copies what the file open as from holds after its byte *at (what a
// writer that takes no lock added) to the end of the file open as to,
// *at and *to_at moved on past it: 0, or -1 with errno set.
int copy_rest(int from, off_t *at, int to, off_t *to_at) {
    for (int round = 0; round < COPY_ROUNDS; ++round) {
        struct stat now;
        if (::fstat(from, &now) != 0) return -1;
        if (now.st_size <= *at) return 0;
        if (copy_bytes(from, *at, now.st_size - *at, to, to_at) != 0) return -1;
        *at = now.st_size;
    }
    return 0;
}

}  // namespace

// With the file's lock held: writes the regular file open as fd (status
// file) again without the bytes of killed appends that bytes added since
// follow (claims, in the order of the file), so that no copy or move of
// it keeps them: a temporary beside it (see safe_file.h), given the file's
// owner, group and mode, filled with every other byte, synced and renamed
// over the file while the locks of both are held.  The new file's
// descriptor, locked and appending, or -1 where the file is left as it
// is: one with other names (they would keep the old bytes), one whose
// owner or group this user may not give a new file, one in a folder this
// user may not write, or a write that failed (told).
int write_again_without(SafeFile *f, int fd, const struct stat &file, const std::vector<NoteClaim> &claims) {
    const uid_t self = ::geteuid();
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1 || (self != 0 && file.st_uid != self)) return -1;
    Claim c;
    if (claim_slot(SlotNames(f->target, TEMP_MARK, 0), f->target, PENDING_TEMP, &c, nullptr, 0, false) != 0) {
        // Where no name beside it may be had, the file stays as it is.
        return -1;
    }
    struct stat temp;
    if (::fstat(c.fd, &temp) != 0 ||
        ((temp.st_uid != file.st_uid || temp.st_gid != file.st_gid) &&
         ::fchown(c.fd, self == 0 ? file.st_uid : static_cast<uid_t>(-1), file.st_gid) != 0) ||
        ::fchmod(c.fd, file.st_mode & 07777) != 0) {
        drop_claim(&c);
        return -1;
    }
    off_t at = 0, out = 0;
    bool copied = true;
    for (const NoteClaim &k : claims) {
        if (k.from > at && copy_bytes(fd, at, k.from - at, c.fd, &out) != 0) {
            copied = false;
            break;
        }
        at = std::max(at, k.from + k.length);
    }
    copied = copied && copy_rest(fd, &at, c.fd, &out) == 0 && ::fsync(c.fd) == 0;
    const int error = copied ? 0 : errno;
    bool renamed = false;
    if (copied && names_file(c.name.c_str(), c.dev, c.ino)) {
        EndingSignalsHeld held;
        renamed = ::rename(c.name.c_str(), f->target.c_str()) == 0;
        if (renamed) forget_pending(&c.pending);  // the file itself now, which a signal leaves
    }
    if (renamed) {
        // What a writer that takes no lock added to the old file since.
        if (copy_rest(fd, &at, c.fd, &out) == 0) ::fsync(c.fd);
        const int flags = ::fcntl(c.fd, F_GETFL);
        ::fcntl(c.fd, F_SETFL, (flags < 0 ? O_RDWR : flags) | O_APPEND);
        return c.fd;
    }
    drop_claim(&c);
    if (error)
        notice("\"" + f->target + "\" could not be written again without what an interrupted write left in it (" +
               std::strerror(error) + ")");
    return -1;
}

}  // namespace safe_internal

// The write lease under which a writer cuts back the end of a file: the
// system grants it only while no other program has the file open, and
// breaks it when one opens the file, holding that program's open back
// until the lease is let go.  A break is let go of at once, from the
// signal that tells of it (SIGIO, where the program has not set that
// signal itself), unless the cut has begun: then the cut, a single
// truncation, ends first and the lease goes right after it, so that the
// program that opened the file finds it cut.  Everything here is safe in
// a signal handler, which undoes an append by the same path.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

// One lease at a time: the descriptor it is on (-1: none), and where it is.
enum { LEASE_HELD = 0, LEASE_CUTTING = 1, LEASE_GONE = 2 };
std::atomic<int> leased_fd{-1};
std::atomic<int> lease_state{LEASE_GONE};
static_assert(std::atomic<int>::is_always_lock_free, "the lease's state is used in a signal handler");

// A break signalled: the lease goes now, unless a cut holds it.
void lease_broken(int, siginfo_t *, void *) {
    const int saved = errno;
    const int fd = leased_fd.load();
    int held = LEASE_HELD;
    if (fd >= 0 && lease_state.compare_exchange_strong(held, LEASE_GONE)) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

// Catches the signal a break sends, where the program leaves it to its
// default (which would end the program) or ignores it.
void catch_breaks() {
    struct sigaction now;
    if (::sigaction(SIGIO, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) ||
        (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN))
        return;
    struct sigaction catching = {};
    catching.sa_sigaction = lease_broken;
    catching.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&catching.sa_mask);
    ::sigaction(SIGIO, &catching, nullptr);
}

}  // namespace

int lease_take(int fd) {
    int none = -1;
    if (!leased_fd.compare_exchange_strong(none, fd)) return EBUSY;
    lease_state.store(LEASE_HELD);
    catch_breaks();
    if (::fcntl(fd, F_SETSIG, SIGIO) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return 0;
    const int error = errno;
    lease_state.store(LEASE_GONE);
    leased_fd.store(-1);
    return error;
}

int lease_cut(int fd, off_t length, off_t size) {
    int held = LEASE_HELD;
    if (leased_fd.load() != fd || !lease_state.compare_exchange_strong(held, LEASE_CUTTING)) return EBUSY;
    // A break that has begun shows as the lease it is to become.
    struct stat st;
    int error = 0;
    if (::fcntl(fd, F_GETLEASE) != F_WRLCK)
        error = EBUSY;
    else if (::fstat(fd, &st) != 0)
        error = errno;
    else if (st.st_size != size)
        error = EAGAIN;
    if (error == 0) {
        int cut;
        while ((cut = ::ftruncate(fd, length)) != 0 && errno == EINTR) {
        }
        if (cut != 0)
            error = errno;
        else if (::fstat(fd, &st) != 0 || st.st_size != length)
            error = EIO;
    }
    // A break signalled while the cut held the lease is let go of now.
    lease_state.store(LEASE_HELD);
    held = LEASE_HELD;
    if (::fcntl(fd, F_GETLEASE) != F_WRLCK && lease_state.compare_exchange_strong(held, LEASE_GONE))
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return error;
}

void lease_give(int fd) {
    if (leased_fd.load() != fd) return;
    int held = LEASE_HELD;
    if (lease_state.compare_exchange_strong(held, LEASE_GONE)) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    leased_fd.store(-1);
}

int cut_own_tail(int fd, off_t length, off_t size) {
    int error = lease_take(fd);
    if (error == 0) {
        error = lease_cut(fd, length, size);
        lease_give(fd);
    }
    return error;
}

}  // namespace safe_internal

// Locks and waits: the exclusive lock of a file another program may hold,
// and the wait for it (or for a free temporary name), which says after
// SAFE_WAIT_NOTICE_MS that it waits and gives up at the limit, which
// SAFE_WAIT_SETTING may shorten.
#include <errno.h>
#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "common/safe_file.h"
#include "common/safe_file_internal.h"

namespace safe_internal {
namespace {

// The pause between two tries of a lock another program holds, growing
// from the first to the last.
constexpr long LOCK_PAUSE_FIRST_MS = 1, LOCK_PAUSE_LAST_MS = 50;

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

}  // namespace

Waiter::Waiter(const std::string &t) : target(t), limit(wait_limit_ms()), pause(LOCK_PAUSE_FIRST_MS) {
    ::clock_gettime(CLOCK_MONOTONIC, &began);
    since = began;
    notice_at = std::min<long>(SAFE_WAIT_NOTICE_MS, limit / 2);
}

void Waiter::progress() { ::clock_gettime(CLOCK_MONOTONIC, &since); }

bool Waiter::wait() {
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

int take_lock(int fd, const std::string &target) {
    Waiter w(target);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0;
        if (!w.wait()) return -1;
    }
}

}  // namespace safe_internal

// The allocation functions of a test program, wrapped to make one request
// of the engine's thread find no memory (failing_allocation.h).
#include "tests/engine/failing_allocation.h"

#include <execinfo.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/lang/eval.h"
#include "engine/program/memory_policy.h"

extern "C" {
void *__real_malloc(std::size_t n);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *p, std::size_t n);
int __real_posix_memalign(void **out, std::size_t alignment, std::size_t n);
void *__real_aligned_alloc(std::size_t alignment, std::size_t n);
char *__real_strdup(const char *s);
char *__real_strndup(const char *s, std::size_t n);
}

namespace {

std::atomic<bool> armed{false};
pthread_t counting_thread;
bool everywhere = false;
long nth = 0;
long counted = 0;
bool failed = false;
kvxtest::Shortage shortage = kvxtest::Shortage::Lasting;
kvxtest::Site failed_site = 0;
// When set, nth counts the requests of this site alone.
kvxtest::Site target_site = 0;
long target_seen = 0;
// The sites of the requests counted while recording, in memory of its
// own: a record made through the wrapped functions would be counted.
bool recording = false;
kvxtest::Site sites[kvxtest::RECORDED_SITES];
long recorded = 0;

// The site of the request being made.  The stack holds this function,
// fails_now, served and the `own` frames of the allocation function that
// was called, and then its callers: a test program is built without
// inlining.
kvxtest::Site site_here(int own)
{
    constexpr int SKIP = 3;
    void *frames[SKIP + 2 + kvxtest::SITE_FRAMES];
    const int n = backtrace(frames, SKIP + own + kvxtest::SITE_FRAMES);
    // FNV-1a over the callers' return addresses.
    kvxtest::Site h = 14695981039346656037ull;
    for (int i = SKIP + own; i < n; ++i) {
        h ^= reinterpret_cast<std::uintptr_t>(frames[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Whether this request is the one that finds no memory; own: the frames
// of the allocation function called.
bool fails_now(int own)
{
    if (!armed.load(std::memory_order_acquire) || !pthread_equal(pthread_self(), counting_thread) ||
        (pt_calls_running() == 0 && !everywhere))
        return false;
    ++counted;
    if (recording) {
        if (recorded < kvxtest::RECORDED_SITES)
            sites[recorded] = site_here(own);
        recorded++;
    }
    if (target_site != 0) {
        if (failed || site_here(own) != target_site || ++target_seen != nth)
            return false;
    } else if (counted != nth) {
        return false;
    }
    failed = true;
    failed_site = site_here(own);
    return true;
}

// attempt() as korvexx's allocation functions make it, the nth request
// finding no memory: the engine's path gives back what is kept and the
// request is tried again, until that path fails it.
template <typename Attempt>
void *served(Attempt attempt, int own = 1)
{
    if (!fails_now(own))
        return attempt();
    for (;;) {
        if (OnNoMemory() == NoMemory::Fail) {
            errno = ENOMEM;
            return nullptr;
        }
        if (shortage == kvxtest::Shortage::Passing)
            if (void *p = attempt())
                return p;
    }
}

// operator new: the request, then the new handler (the engine's path
// again, which throws when it fails the request) for as long as it
// returns.  Called by operator new alone.
void *new_memory(std::size_t n)
{
    if (n == 0)
        n = 1;
    void *p = served([n] { return __real_malloc(n); }, 2);
    while (!p) {
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
        p = __real_malloc(n);
    }
    return p;
}

}  // namespace

namespace kvxtest {

void fail_allocation(long n, Shortage how, bool outside_commands)
{
    everywhere = outside_commands;
    counting_thread = pthread_self();
    nth = n;
    counted = 0;
    failed = false;
    failed_site = 0;
    target_site = 0;
    shortage = how;
    armed.store(true, std::memory_order_release);
}

void fail_allocation_at(Site site, long n, Shortage how)
{
    fail_allocation(n, how);
    target_site = site;
    target_seen = 0;
}

Counted stop_failing()
{
    armed.store(false, std::memory_order_release);
    recording = false;
    return Counted{counted, failed, failed_site};
}

bool allocation_failed() { return failed; }

void record_sites()
{
    // The unwinder sets itself up at its first call: here, before a
    // request is counted.
    void *frames[2];
    backtrace(frames, 2);
    recorded = 0;
    recording = true;
}

std::vector<Site> recorded_sites()
{
    if (recorded > RECORDED_SITES)
        return {};
    return std::vector<Site>(sites, sites + recorded);
}

}  // namespace kvxtest

extern "C" {

void *__wrap_malloc(std::size_t n)
{
    return served([n] { return __real_malloc(n); });
}

void *__wrap_calloc(std::size_t count, std::size_t size)
{
    return served([count, size] { return __real_calloc(count, size); });
}

void *__wrap_realloc(void *p, std::size_t n)
{
    if (p && n == 0)
        return __real_realloc(p, 0);
    return served([p, n] { return __real_realloc(p, n); });
}

int __wrap_posix_memalign(void **out, std::size_t alignment, std::size_t n)
{
    int refused = 0;
    void *p = served([&] {
        void *q = nullptr;
        refused = __real_posix_memalign(&q, alignment, n);
        return q;
    });
    if (!p)
        return refused == EINVAL ? EINVAL : ENOMEM;
    *out = p;
    return 0;
}

void *__wrap_aligned_alloc(std::size_t alignment, std::size_t n)
{
    return served([alignment, n] { return __real_aligned_alloc(alignment, n); });
}

char *__wrap_strdup(const char *s)
{
    return static_cast<char *>(served([s] { return static_cast<void *>(__real_strdup(s)); }));
}

char *__wrap_strndup(const char *s, std::size_t n)
{
    return static_cast<char *>(served([s, n] { return static_cast<void *>(__real_strndup(s, n)); }));
}

}  // extern "C"

void *operator new(std::size_t n) { return new_memory(n); }
void *operator new[](std::size_t n) { return new_memory(n); }

void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return new_memory(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return new_memory(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

// The allocation functions of a test program, wrapped to make one request
// of the engine's thread find no memory (failing_allocation.h).
#include "tests/engine/failing_allocation.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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
bool unchecked = false;

// The leak checker of the sanitizer build passes over what is allocated
// while a request is made to fail: the file format's and Brek's readers,
// and the reflection of a block, still leave small blocks behind when one
// of their requests finds no memory half way.  What the sessions allocate
// otherwise is checked.
void check_leaks(bool on)
{
#if defined(__SANITIZE_ADDRESS__)
    if (on && unchecked)
        __lsan_enable();
    else if (!on && !unchecked)
        __lsan_disable();
#endif
    unchecked = !on;
}

// Whether this request is the one that finds no memory.
bool fails_now()
{
    if (!armed.load(std::memory_order_acquire) || !pthread_equal(pthread_self(), counting_thread) ||
        (pt_calls_running() == 0 && !everywhere))
        return false;
    if (++counted != nth)
        return false;
    failed = true;
    return true;
}

// attempt() as korvexx's allocation functions make it, the nth request
// finding no memory: the engine's path gives back what is kept and the
// request is tried again, until that path fails it.
template <typename Attempt>
void *served(Attempt attempt)
{
    if (!fails_now())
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
// returns.
void *new_memory(std::size_t n)
{
    if (n == 0)
        n = 1;
    void *p = served([n] { return __real_malloc(n); });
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
    shortage = how;
    check_leaks(n <= 0);
    armed.store(true, std::memory_order_release);
}

Counted stop_failing()
{
    armed.store(false, std::memory_order_release);
    check_leaks(true);
    return Counted{counted, failed};
}

bool allocation_failed() { return failed; }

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

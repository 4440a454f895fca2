// The C library's allocation functions, as korvexx's every thread calls
// them (the engine's C allocations, the drawing library and its threads,
// the X libraries, operator new): the C library's own allocator, and when
// it finds no memory the engine's path for that (memory_policy.h), which
// gives back what is kept for speed and tries again, fails a running
// command's request (none, with ENOMEM), or ends the engine with its
// message when memory is exhausted.  Linked into korvexx alone; builds
// whose sanitizer brings its own allocator leave it out.
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "engine/program/memory_policy.h"

extern "C" {
void *__libc_malloc(std::size_t n);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t n);
void *__libc_memalign(std::size_t alignment, std::size_t n);
void *__libc_valloc(std::size_t n);
void *__libc_pvalloc(std::size_t n);
}

namespace {

// attempt() until it gives memory or the request is refused.
template <typename Attempt>
void *with_retry(std::size_t n, Attempt attempt)
{
    void *p = HookFailsAllocation(n) ? nullptr : attempt();
    while (!p) {
        if (OnNoMemory() == NoMemory::Fail) {
            errno = ENOMEM;
            return nullptr;
        }
        p = attempt();
    }
    return p;
}

bool valid_alignment(std::size_t alignment)
{
    return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void *) == 0;
}

}  // namespace

extern "C" {

void *malloc(std::size_t n)
{
    return with_retry(n, [n] { return __libc_malloc(n); });
}

void *calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return __libc_calloc(count, size);  // fails with ENOMEM
    return with_retry(count * size, [count, size] { return __libc_calloc(count, size); });
}

void *realloc(void *p, std::size_t n)
{
    if (p && n == 0)
        return __libc_realloc(p, 0);  // frees p
    return with_retry(n, [p, n] { return __libc_realloc(p, n); });
}

void *reallocarray(void *p, std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, count * size);
}

void *memalign(std::size_t alignment, std::size_t n)
{
    return with_retry(n, [alignment, n] { return __libc_memalign(alignment, n); });
}

void *aligned_alloc(std::size_t alignment, std::size_t n)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    return memalign(alignment, n);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t n)
{
    if (!valid_alignment(alignment))
        return EINVAL;
    const int saved = errno;
    void *p = memalign(alignment, n);
    errno = saved;
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(std::size_t n)
{
    return with_retry(n, [n] { return __libc_valloc(n); });
}

void *pvalloc(std::size_t n)
{
    return with_retry(n, [n] { return __libc_pvalloc(n); });
}

}  // extern "C"

// Large working arrays backed by huge pages where the kernel offers them:
// memory that is written once after allocation costs a page fault per 2 MB
// instead of one per 4 KB.  Memory from either function is freed as usual
// (free(), or by the vector); blocks of a huge page and more given back
// through db_ReleaseValues are kept for the next arrays.
#ifndef KVX_ENGINE_DATA_HUGE_PAGES_H
#define KVX_ENGINE_DATA_HUGE_PAGES_H

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "brek/value_memory.h"

constexpr std::size_t KVX_HUGE_PAGE = std::size_t(2) << 20;
constexpr std::size_t KVX_LARGE_ARRAY = 4 * KVX_HUGE_PAGE;  // bytes from which huge pages pay

// Advises the whole huge pages inside [p, p + bytes) for huge pages; the
// memory must not have been touched yet for the advice to take effect.
inline void kvx_advise_huge(void *p, std::size_t bytes)
{
    if (bytes < KVX_LARGE_ARRAY)
        return;
    const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(p) + KVX_HUGE_PAGE - 1) & ~(KVX_HUGE_PAGE - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(KVX_HUGE_PAGE - 1);
    if (hi > lo)
        madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
}

static_assert(KVX_LARGE_ARRAY == DB_LARGE_VALUE, "large arrays are the ones Brek keeps");

// Unzeroed memory of `bytes` for the caller to fill whole, or null: a large
// block released earlier when one fits (brek/value_memory.h), else one
// advised for huge pages when it is that large; every keep is emptied
// before it gives none.
inline void *kvx_huge_alloc(std::size_t bytes)
{
    return db_ValueMemory(bytes);
}

// An empty vector given room for n elements before anything is written.
template <typename T>
void kvx_reserve_huge(std::vector<T> &v, std::size_t n)
{
    v.reserve(n);
    if (v.empty())
        kvx_advise_huge(v.data(), v.capacity() * sizeof(T));
}

// Releases like the records' value arrays: large blocks are kept.
struct KvxFreeDeleter {
    void operator()(void *p) const { db_ReleaseValues(p); }
};

// Scratch room for n elements of a trivial type, unzeroed: for arrays the
// caller writes before it reads them.
template <typename T>
std::unique_ptr<T[], KvxFreeDeleter> kvx_huge_buffer(std::size_t n)
{
    T *p = static_cast<T *>(kvx_huge_alloc(sizeof(T) * (n > 0 ? n : 1)));
    if (!p)
        throw std::bad_alloc();
    return std::unique_ptr<T[], KvxFreeDeleter>(p);
}

// A vector of n value-initialised elements on advised memory.
template <typename T>
std::vector<T> kvx_huge_vector(std::size_t n)
{
    std::vector<T> v;
    kvx_reserve_huge(v, n);
    v.resize(n);
    return v;
}

#endif

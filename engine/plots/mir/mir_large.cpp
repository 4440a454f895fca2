// Large scratch arrays of the material interfaces (engine/plots/mir/mir_large.h).
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "brek/value_memory.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/plots_internal.h"
#include "ruv/ruv.h"

namespace {

// Every draw of a 3-D material plot builds its surface again (a turn of
// the view is a draw), so large blocks freed go to the program's keep of
// large blocks (brek/value_memory.h) for the next build: fresh pages would
// have to be cleared by the system each time.  The blocks handed out and
// not yet freed are listed, for the checks.
std::vector<void *> &live_blocks()
{
    static std::vector<void *> *live = new std::vector<void *>;
    return *live;
}

}  // namespace

void *mir_alloc_large(size_t bytes)
{
    if (bytes < DB_HUGE_PAGE) return plots_alloc(bytes);
    // None only once every keep was emptied (db_ReleaseKeeps) to no avail.
    void *p = db_HugeValueMemory(bytes);
    if (!p) throw std::bad_alloc();
    live_blocks().push_back(p);
    return p;
}

namespace {
// Whether p is a large block still live; it is no longer counted so.
bool forget_live(void *p)
{
    std::vector<void *> &live = live_blocks();
    for (size_t k = live.size(); k-- > 0;) {
        if (live[k] != p) continue;
        live[k] = live.back();
        live.pop_back();
        return true;
    }
    return false;
}
}  // namespace

void mir_free_large(void *p)
{
    if (!p) return;
    if (forget_live(p))
        db_ReleaseValues(p);
    else
        std::free(p);
}

void mir_give_back_large(void *p)
{
    if (!p) return;
    forget_live(p);
    std::free(p);
}

template <class T> MirLargeArray<T>::~MirLargeArray() { release(); }

template <class T> void MirLargeArray<T>::release()
{
    mir_free_large(items);
    items = nullptr;
}

template <class T> void MirLargeArray<T>::allocate(size_t n)
{
    release();
    items = static_cast<T *>(mir_alloc_large(sizeof(T) * n));
}

template struct MirLargeArray<int>;
template struct MirLargeArray<float>;

int mir_large_blocks_live() { return static_cast<int>(live_blocks().size()); }

size_t mir_release_kept_blocks()
{
    size_t bytes = db_DropSpareValues() + ruv_release_gl_arrays();
    // The free top of the C library's heap, kept up to HEAP_TRIM_BYTES by
    // the engine's policy (engine/program/startup.h), goes last, with what
    // the keeps above gave back to it.
    char *const top = static_cast<char *>(sbrk(0));
    malloc_trim(0);
    char *const now = static_cast<char *>(sbrk(0));
    if (now < top) bytes += static_cast<size_t>(top - now);
    return bytes;
}

void mir_offer_heap_top()
{
    constexpr unsigned long kHuge = 2UL << 20;
    static std::atomic<unsigned long> offered{0};  // the heap is offered up to here
    unsigned long done = offered.load(std::memory_order_relaxed);
    const unsigned long end = reinterpret_cast<unsigned long>(sbrk(0));
    if (done == 0 || done > end) {
        // From the first huge page of the free top on.
        const unsigned long top = mallinfo2().keepcost;
        done = top <= end ? std::min(end, (end - top + kHuge - 1) & ~(kHuge - 1)) : end;
    }
    if (end <= done) {
        offered.store(done, std::memory_order_relaxed);
        return;
    }
    // (Refused, as by a system without huge pages: small pages as before.
    // Offered twice by two threads, a range is offered as once.)
    madvise(reinterpret_cast<void *>(done), end - done, MADV_HUGEPAGE);
    offered.store(end, std::memory_order_relaxed);
}

void *mir_alloc_plain(size_t bytes)
{
    void *p = plots_alloc(bytes);
    mir_offer_heap_top();
    return p;
}

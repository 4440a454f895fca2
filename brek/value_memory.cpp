// The keep of large value blocks (brek/value_memory.h).
#include "brek/value_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// The kept blocks, oldest first.
struct Kept {
    std::mutex lock;
    void *block[DB_KEPT_BLOCKS] = {};
    size_t size[DB_KEPT_BLOCKS] = {};
    int count = 0;
    size_t bytes = 0;

    void remove(int k)
    {
        bytes -= size[k];
        for (int j = k; j + 1 < count; j++) {
            block[j] = block[j + 1];
            size[j] = size[j + 1];
        }
        count--;
    }

    // The smallest kept block that holds n bytes with at most an eighth
    // and a huge page to spare (aligned to a huge page when asked), taken
    // out of the keep; none when no block fits.
    void *take(size_t n, bool aligned)
    {
        std::lock_guard<std::mutex> g(lock);
        int best = -1;
        for (int k = 0; k < count; k++)
            if (size[k] >= n && size[k] - n <= n / 8 + DB_HUGE_PAGE &&
                (!aligned || reinterpret_cast<std::uintptr_t>(block[k]) % DB_HUGE_PAGE == 0) &&
                (best < 0 || size[k] < size[best]))
                best = k;
        if (best < 0)
            return nullptr;
        void *p = block[best];
        remove(best);
        return p;
    }
} kept;

DBReleaseKeepsFn release_keeps = nullptr;  // the program's, when it set one
DBRefusedRequestsFn refused_requests = nullptr;  // the program's count, when it set one

// A block aligned to and advised for huge pages: filling it takes a page
// fault per 2 MB instead of one per 4 KB.
void *huge_block(size_t n)
{
    const size_t rounded = (n + DB_HUGE_PAGE - 1) / DB_HUGE_PAGE * DB_HUGE_PAGE;
    void *p = nullptr;
    if (posix_memalign(&p, DB_HUGE_PAGE, rounded) != 0)
        return nullptr;
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void *value_memory(size_t n)
{
    if (n >= DB_HUGE_PAGE)
        if (void *p = kept.take(n, false))
            return p;
    if (n >= DB_LARGE_VALUE)
        if (void *p = huge_block(n))
            return p;
    return malloc(n > 0 ? n : 1);
}

void *huge_value_memory(size_t n)
{
    if (n < DB_HUGE_PAGE)
        n = DB_HUGE_PAGE;
    if (void *p = kept.take(n, true))
        return p;
    return huge_block(n);
}

// The memory alloc gives, or, when it gives none, what it gives once every
// keep is emptied.
void *or_after_release(void *(*alloc)(size_t), size_t n)
{
    if (void *p = alloc(n))
        return p;
    db_ReleaseKeeps();
    return alloc(n);
}

}  // namespace

void *db_ValueMemory(size_t n)
{
    return or_after_release(value_memory, n);
}

void *db_HugeValueMemory(size_t n)
{
    return or_after_release(huge_value_memory, n);
}

void db_ReleaseValues(void *p)
{
    if (!p)
        return;
    const size_t have = malloc_usable_size(p);
    if (have < DB_HUGE_PAGE || have > DB_KEPT_BYTES) {
        free(p);
        return;
    }
    // Nothing is allocated under the lock: an allocation that failed there
    // would empty the keep, which takes the lock.
    void *gone[DB_KEPT_BLOCKS];
    int ngone = 0;
    {
        std::lock_guard<std::mutex> g(kept.lock);
        // A block released again while kept stays kept once: kept twice,
        // it would be handed out twice.
        for (int k = 0; k < kept.count; k++)
            if (kept.block[k] == p)
                return;
        while (kept.count > 0 && (kept.count == DB_KEPT_BLOCKS || kept.bytes + have > DB_KEPT_BYTES)) {
            gone[ngone++] = kept.block[0];
            kept.remove(0);
        }
        kept.block[kept.count] = p;
        kept.size[kept.count] = have;
        kept.count++;
        kept.bytes += have;
    }
    for (int k = 0; k < ngone; k++)
        free(gone[k]);
}

size_t db_DropSpareValues(void)
{
    void *gone[DB_KEPT_BLOCKS];
    int ngone = 0;
    size_t bytes = 0;
    {
        std::lock_guard<std::mutex> g(kept.lock);
        bytes = kept.bytes;
        while (kept.count > 0) {
            gone[ngone++] = kept.block[0];
            kept.remove(0);
        }
    }
    for (int k = 0; k < ngone; k++)
        free(gone[k]);
    return bytes;
}

void db_KeptValues(int *blocks, size_t *bytes)
{
    std::lock_guard<std::mutex> g(kept.lock);
    if (blocks)
        *blocks = kept.count;
    if (bytes)
        *bytes = kept.bytes;
}

void db_SetReleaseKeeps(DBReleaseKeepsFn release)
{
    release_keeps = release;
}

void db_SetRefusedRequests(DBRefusedRequestsFn count)
{
    refused_requests = count;
}

unsigned long db_RefusedRequests(void)
{
    return refused_requests ? refused_requests() : 0;
}

size_t db_ReleaseKeeps(void)
{
    return release_keeps ? release_keeps() : db_DropSpareValues();
}

/*
 * Maps one huge page more than the rounded size, so that an aligned block fits wherever the
 * mapping starts, and trims both ends. Unmapping rounds the caller's byte count the same way, so
 * it must be the count the block was made for.
 */
#include "ruv/drivers/huge_map.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

std::size_t rounded(std::size_t bytes)
{
    return (bytes + RUV_HUGE_PAGE - 1) / RUV_HUGE_PAGE * RUV_HUGE_PAGE;
}

}  // namespace

void *ruv_map_huge(std::size_t bytes)
{
    const std::size_t size = rounded(bytes > 0 ? bytes : 1);
    void *map = mmap(nullptr, size + RUV_HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return nullptr;
    /* The aligned block kept, the rest of the mapping given back. */
    char *start = static_cast<char *>(map);
    // The outer remainder turns a whole page into 0 for a start already aligned; a start 0x1000
    // past a boundary moves p up by 0x1FF000.
    char *p = start + (RUV_HUGE_PAGE - reinterpret_cast<std::uintptr_t>(start) % RUV_HUGE_PAGE) % RUV_HUGE_PAGE;
    if (p > start)
        munmap(start, static_cast<std::size_t>(p - start));
    if (p + size < start + size + RUV_HUGE_PAGE)
        munmap(p + size, static_cast<std::size_t>(start + size + RUV_HUGE_PAGE - (p + size)));
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void ruv_unmap_huge(void *p, std::size_t bytes)
{
    if (p)
        munmap(p, rounded(bytes > 0 ? bytes : 1));
}

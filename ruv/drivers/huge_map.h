/*
 * Large blocks of the drivers in mappings of their own, aligned to and
 * advised for huge pages: filling one the first time takes a page fault
 * per 2 MB instead of one per 4 KB, which on a virtual machine costs more
 * than the drawing, and freeing it gives it back to the system at once.
 * The system gives them zeroed.
 */
#ifndef KVX_RUV_DRIVERS_HUGE_MAP_H
#define KVX_RUV_DRIVERS_HUGE_MAP_H

#include <cstddef>

constexpr std::size_t RUV_HUGE_PAGE = std::size_t(2) << 20;

/* A block of at least `bytes`; none when nothing can be mapped. */
void *ruv_map_huge(std::size_t bytes);
/* Gives back a block of ruv_map_huge made for `bytes`. */
void ruv_unmap_huge(void *p, std::size_t bytes);

#endif

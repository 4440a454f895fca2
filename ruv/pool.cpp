/*
 * Element memory: one pool per structure, first-fit allocation with a
 * roving start and coalescing on release, counted in 8-byte units.
 *
 * A block is a one-unit header (its size in units, header included)
 * followed by the caller's units.  A free block keeps its link to the next
 * free block in its first body unit, so every free block has at least two
 * units: a request never leaves a one-unit remnant behind (it takes the
 * whole block instead) and never takes fewer than two units.
 *
 * The free list of a pool is circular, in ascending address order, and
 * passes through the pool's base node of size 0.  Exactly one pool is
 * active; allocation and release work on it only.
 */
#include "ruv/ruv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int UNIT = 8;

struct Block {
    uint32_t size;      /* units, header included */
    uint32_t unused;
    Block *link;        /* next free block; valid only while free */
};
static_assert(sizeof(uint32_t) * 2 == UNIT, "a block header is one unit");

/* The link of a free block lies in its first body unit. */
inline Block *&next_free(Block *b) { return b->link; }

struct Page {
    Page *next;
    uint32_t size;      /* units, header included */
};
static_assert(sizeof(Page) == 2 * UNIT, "page header");

/* A page header (next page, size) takes two units on a 64-bit host; it
 * comes before the page's one block. */
const int PAGE_HEADER_UNITS = 2;

}  // namespace

struct RuvElementPool {
    Page *first_page;
    Page *last_page;
    Block *free_first;
    Block *free_rover;
    Block base;         /* size 0; the free list passes through it */
};

namespace {

RuvElementPool *active = nullptr;
unsigned long refusals = 0;

inline uintptr_t addr(const Block *b) { return reinterpret_cast<uintptr_t>(b); }
inline Block *header_of(void *p) { return reinterpret_cast<Block *>(static_cast<char *>(p) - UNIT); }
inline void *body_of(Block *b) { return reinterpret_cast<char *>(b) + UNIT; }
inline Block *after(Block *b) { return reinterpret_cast<Block *>(reinterpret_cast<char *>(b) + b->size * UNIT); }

void empty_free_list(RuvElementPool *pool)
{
    pool->base.size = 0;
    next_free(&pool->base) = &pool->base;
    pool->free_first = &pool->base;
    pool->free_rover = &pool->base;
}

/* Puts a block into the active pool's free list, merging it with free
 * neighbours whose addresses touch it. */
void release_block(RuvElementPool *pool, Block *bp)
{
    Block *base = &pool->base;
    Block *p = pool->free_rover;
    /* Find p with p < bp < next(p), or the wrap-around point. */
    const uintptr_t b = addr(bp);
    for (;;) {
        Block *q = next_free(p);
        bool between = addr(p) < b && b < addr(q);
        bool wrap = addr(p) >= addr(q) && (addr(p) < b || b < addr(q));
        if (between || wrap)
            break;
        p = q;
    }
    Block *q = next_free(p);
    if (q != base && after(bp) == q) {
        bp->size += q->size;
        next_free(bp) = next_free(q);
    } else {
        next_free(bp) = q;
    }
    if (p != base && after(p) == bp) {
        p->size += bp->size;
        next_free(p) = next_free(bp);
    } else {
        next_free(p) = bp;
    }
    pool->free_rover = p;
    pool->free_first = next_free(base);
}

/* The block size of a new page for a request of needed units. */
uint32_t page_block_units(uint32_t needed)
{
    if (needed > 1500)
        return needed;
    if (needed > 500)
        return static_cast<uint32_t>(4.2 * needed);
    return 2000;
}

Block *grow(RuvElementPool *pool, uint32_t needed)
{
    uint32_t units = page_block_units(needed);
    /* Not cleared: every field of a block is set before it is read, and
     * the elements clear what they take. */
    void *mem = std::malloc((static_cast<size_t>(units) + PAGE_HEADER_UNITS) * UNIT);
    if (!mem)
        return nullptr;
    Page *page = static_cast<Page *>(mem);
    page->next = nullptr;
    page->size = units + PAGE_HEADER_UNITS;
    if (pool->last_page)
        pool->last_page->next = page;
    else
        pool->first_page = page;
    pool->last_page = page;
    Block *b = reinterpret_cast<Block *>(static_cast<char *>(mem) + PAGE_HEADER_UNITS * UNIT);
    b->size = units;
    release_block(pool, b);
    return pool->free_rover;
}

}  // namespace

RuvElementPool *pool_new(void)
{
    RuvElementPool *pool = static_cast<RuvElementPool *>(std::calloc(1, sizeof(RuvElementPool)));
    if (!pool)
        return nullptr;
    empty_free_list(pool);
    return pool;
}

int pool_activate(RuvElementPool *pool)
{
    if (!pool)
        return 1;
    if (active)
        return 2;
    active = pool;
    return 0;
}

int pool_deactivate(RuvElementPool *pool)
{
    if (!pool)
        return 1;
    if (!active)
        return 2;
    active = nullptr;
    return 0;
}

void *pool_alloc(int units)
{
    if (!active || units < 0)
        return nullptr;
    RuvElementPool *pool = active;
    uint32_t needed = static_cast<uint32_t>(units) + 1;
    if (needed < 2)
        needed = 2;
    Block *prev = pool->free_rover;
    for (Block *p = next_free(prev);; prev = p, p = next_free(p)) {
        if (p->size >= needed) {
            if (p->size == needed || p->size == needed + 1) {
                next_free(prev) = next_free(p);
            } else {
                p->size -= needed;
                p = after(p);
                p->size = needed;
            }
            pool->free_rover = prev;
            pool->free_first = next_free(&pool->base);
            return body_of(p);
        }
        if (p == pool->free_rover) {
            p = grow(pool, needed);
            if (!p) {
                ++refusals;
                return nullptr;
            }
        }
    }
}

unsigned long pool_refusals(void)
{
    return refusals;
}

int pool_release(void *block)
{
    if (!active)
        return 1;
    if (block)
        release_block(active, header_of(block));
    return 0;
}

void pool_free(RuvElementPool *pool)
{
    if (!pool)
        return;
    Page *page = pool->first_page;
    while (page) {
        Page *next = page->next;
        std::free(page);
        page = next;
    }
    if (active == pool)
        active = nullptr;
    std::free(pool);
}

int pool_dump(RuvElementPool *pool)
{
    if (!pool)
        return 1;
    if (!pool->first_page) {
        std::printf("\nThe page was empty.\n\n");
        return 0;
    }
    std::printf("\nThe page list.\n\n");
    int n = 1;
    for (Page *page = pool->first_page; page; page = page->next, n++)
        std::printf("Page %d has a size of %d at location 0x%lx.\n", n,
                    static_cast<int>(page->size), reinterpret_cast<unsigned long>(page));
    std::printf("\nThe free element list.\n\n");
    Block *start = pool->free_first;
    Block *b = start;
    n = 1;
    do {
        if (!b)
            break;
        std::printf("Element %d has a size of %d at location 0x%lx.\n", n++,
                    static_cast<int>(b->size), reinterpret_cast<unsigned long>(b));
        b = next_free(b);
    } while (b != start);
    return 0;
}

namespace {

template <typename T>
void print_array(const char *title, const char *format, int per_line, const T *values,
                 int count)
{
    std::printf("%s\n", title);
    if (per_line < 1)
        per_line = 1;
    for (int i = 0; i < count; i++) {
        std::printf(format, values[i]);
        if ((i + 1) % per_line == 0 || i == count - 1)
            std::printf("\n");
    }
    std::printf("\n");
}

}  // namespace

void print_int_array(const char *title, const char *format, int per_line, const int *values,
                     int count)
{
    print_array(title, format, per_line, values, count);
}

void print_float_array(const char *title, const char *format, int per_line,
                       const float *values, int count)
{
    print_array(title, format, per_line, static_cast<const float *>(values), count);
}

// Block memory pool: blocks of a fixed length with an address-ordered free
// list, first fit, merging on release.  Chunks are multiples of 16 bytes
// and start with a 16-byte header holding their size, so every pointer
// handed out is 16-byte aligned.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/plots/kernels.h"
#include "brek/value_memory.h"
#include "engine/shell/messages.h"

namespace {

constexpr long CHUNK_ALIGN = 16;
constexpr long HEADER = 16;  // size word, and the free-list link while free

struct Chunk {
    long size;    // bytes, header included
    Chunk *next;  // free chunks only: the next one up in address order
};
static_assert(sizeof(Chunk) <= HEADER, "chunk header");

std::vector<MemBlock *> registry;  // live blocks, in creation order
MemBlock *current = nullptr;

}  // namespace

struct MemBlock {
    char *area;     // the heap area, 16-byte aligned
    long length;    // usable bytes of area
    Chunk *free;    // free chunks in address order
};

MemBlock *memNewBlock(long length)
{
    length = (length + CHUNK_ALIGN - 1) / CHUNK_ALIGN * CHUNK_ALIGN;
    if (length < HEADER) length = HEADER;
    MemBlock *b = new MemBlock;
    b->area = static_cast<char *>(aligned_alloc(CHUNK_ALIGN, length));
    if (!b->area) {
        db_ReleaseKeeps();
        b->area = static_cast<char *>(aligned_alloc(CHUNK_ALIGN, length));
    }
    if (!b->area) {
        delete b;
        throw std::bad_alloc();
    }
    b->length = length;
    b->free = reinterpret_cast<Chunk *>(b->area);
    b->free->size = length;
    b->free->next = nullptr;
    registry.push_back(b);
    return b;
}

int memFindBlock(const void *p)
{
    const char *c = static_cast<const char *>(p);
    for (size_t i = 0; i < registry.size(); i++)
        if (c >= registry[i]->area && c < registry[i]->area + registry[i]->length)
            return static_cast<int>(i);
    return -1;
}

void memFreeBlock(MemBlock *b)
{
    for (size_t i = 0; i < registry.size(); i++)
        if (registry[i] == b) {
            registry.erase(registry.begin() + i);
            if (current == b) current = nullptr;
            free(b->area);
            delete b;
            return;
        }
    printf("memFreeBlock of illegal block\n");
}

void memSetCurrentBlock(MemBlock *b) { current = b; }

void *memBlockAlloc(MemBlock *b, long size)
{
    if (size < 0) return nullptr;
    const long need = (size + HEADER + CHUNK_ALIGN - 1) / CHUNK_ALIGN * CHUNK_ALIGN;
    for (Chunk **link = &b->free; *link; link = &(*link)->next) {
        Chunk *c = *link;
        if (c->size < need) continue;
        if (c->size - need >= HEADER) {
            Chunk *rest = reinterpret_cast<Chunk *>(reinterpret_cast<char *>(c) + need);
            rest->size = c->size - need;
            rest->next = c->next;
            *link = rest;
            c->size = need;
        } else {
            *link = c->next;
        }
        return reinterpret_cast<char *>(c) + HEADER;
    }
    return nullptr;
}

void memBlockRelease(MemBlock *b, void *p)
{
    Chunk *c = reinterpret_cast<Chunk *>(static_cast<char *>(p) - HEADER);
    Chunk *prev = nullptr, *next = b->free;
    while (next && next < c) {
        prev = next;
        next = next->next;
    }
    c->next = next;
    if (next && reinterpret_cast<char *>(c) + c->size == reinterpret_cast<char *>(next)) {
        c->size += next->size;
        c->next = next->next;
    }
    if (prev && reinterpret_cast<char *>(prev) + prev->size == reinterpret_cast<char *>(c)) {
        prev->size += c->size;
        prev->next = c->next;
    } else if (prev) {
        prev->next = c;
    } else {
        b->free = c;
    }
}

void *memAlloc(long size)
{
    if (current) {
        void *p = memBlockAlloc(current, size);
        if (p) return p;
        // The pool is full: the general heap takes over; memFree knows
        // the difference by the address.
    }
    void *p = malloc(size > 0 ? size : 1);
    if (!p) {
        db_ReleaseKeeps();
        p = malloc(size > 0 ? size : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void memFree(void *p)
{
    if (!p) return;
    const int i = memFindBlock(p);
    if (i >= 0)
        memBlockRelease(registry[i], p);
    else
        free(p);
}

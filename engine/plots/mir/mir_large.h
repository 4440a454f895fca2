// Large scratch arrays of the material interfaces.
#ifndef KVX_PLOTS_MIR_LARGE_H
#define KVX_PLOTS_MIR_LARGE_H

#include <cstddef>

// Uninitialised room for bytes, freed with mir_free_large.  Blocks of 2 MB
// or more are 2 MB aligned and offered huge pages, so that a fresh array of
// a large block costs few page faults; freed, they are kept a while for the
// next large block.  When the system has no memory for it, every keep is
// emptied and it is tried once more (db_HugeValueMemory); ends the engine
// when memory still runs out.
void *mir_alloc_large(size_t bytes);
void mir_free_large(void *p);
// Frees a block from mir_alloc_large into the C library's heap, not the
// keep: for memory that what is made next (a drawing's elements) takes at
// once.
void mir_give_back_large(void *p);
// Large blocks handed out and not yet freed (for checks).
int mir_large_blocks_live();
// Empties the keeps of memory the plots hold for speed: the large blocks
// kept for later (brek/value_memory.h), the arrays the GL drivers keep, and
// then the free top of the heap, with whatever other keeps were emptied
// into it first.  What is in use at the time stays.  Gives the bytes given
// back.  The engine's policy (SetLargeBlockPolicy) empties the slices'
// lists and then these whenever an allocator finds no memory, before it
// tries once more.
size_t mir_release_kept_blocks();

// Offers the huge pages of the top of the C library's heap that it grew
// into since the last call (the first offers its free top): a picture's
// surface and elements fill the heap's fresh top, and a fault per 2 MB
// there costs a small part of 512 faults of 4 KB.  Only what is written
// becomes resident, a huge page at a time; the heap below is left as it
// is.  Where the system offers none, the pages stay small.
void mir_offer_heap_top();
// Room for bytes from the heap as it is (freed with std::free), its top
// offered huge pages first.
void *mir_alloc_plain(size_t bytes);

// An array of n uninitialised items from mir_alloc_large, freed with it.
template <class T> struct MirLargeArray {
    T *items = nullptr;
    MirLargeArray() = default;
    MirLargeArray(const MirLargeArray &) = delete;
    MirLargeArray &operator=(const MirLargeArray &) = delete;
    ~MirLargeArray();
    void allocate(size_t n);
    void release();
    // The items, read in the kernels' inner loops.
    T *data() { return items; }
    const T *data() const { return items; }
    T &operator[](size_t k) { return items[k]; }
    const T &operator[](size_t k) const { return items[k]; }
};
// Made for int and float (engine/plots/mir/mir_accum.cpp).
extern template struct MirLargeArray<int>;
extern template struct MirLargeArray<float>;
#endif

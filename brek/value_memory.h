// Memory of large value arrays.  Memory fresh from the kernel is zeroed
// page by page on first touch, which costs as much as reading or computing
// the values themselves; so large blocks released by the record functions
// are kept, a few of them, for the next arrays of about their size.  The
// engine takes the arrays it computes from here too, so that an
// expression's inputs, intermediates and result all find kept blocks.
#ifndef KVX_BREK_VALUE_MEMORY_H
#define KVX_BREK_VALUE_MEMORY_H

#include <cstddef>

// Bytes from which a block is kept (and advised for huge pages).
constexpr std::size_t DB_LARGE_VALUE = std::size_t(8) << 20;
// At most this many blocks and this many bytes are kept.
constexpr int DB_KEPT_BLOCKS = 8;
constexpr std::size_t DB_KEPT_BYTES = std::size_t(1) << 30;

// Unzeroed memory of n bytes for the caller to fill, freed with free() or
// released with db_ReleaseValues; none when memory is exhausted.  A kept
// block is used when it holds n bytes without wasting more than an eighth
// (and the alignment's huge page).
void *db_ValueMemory(std::size_t n);
// Releases a value array: a large one is kept (the oldest kept block goes
// when the keep is full), any other freed.
void db_ReleaseValues(void *p);
// Frees every kept block.
void db_DropSpareValues(void);
// What is kept: blocks and bytes.
void db_KeptValues(int *blocks, std::size_t *bytes);

#endif

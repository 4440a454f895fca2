// Memory of large value arrays.  Memory fresh from the kernel is zeroed
// page by page on first touch, which costs as much as reading or computing
// the values themselves; so large blocks released are kept, within a bound,
// for the next arrays of about their size.  The record functions release
// their value arrays here, the engine takes the arrays it computes from
// here too, so that an expression's inputs, intermediates and result all
// find kept blocks, and the plots keep their large scratch here: one keep
// for the whole program, emptied when a file is closed.
#ifndef KVX_BREK_VALUE_MEMORY_H
#define KVX_BREK_VALUE_MEMORY_H

#include <cstddef>

// A huge page: blocks of a huge page and more are kept when released.
constexpr std::size_t DB_HUGE_PAGE = std::size_t(2) << 20;
// Bytes from which a value array is aligned to and advised for huge pages.
constexpr std::size_t DB_LARGE_VALUE = std::size_t(8) << 20;
// At most this many blocks and this many bytes are kept.
constexpr int DB_KEPT_BLOCKS = 32;
constexpr std::size_t DB_KEPT_BYTES = std::size_t(1) << 30;

// Unzeroed memory of n bytes for the caller to fill, freed with free() or
// released with db_ReleaseValues.  A kept block is used when it holds n
// bytes without wasting more than an eighth (and the alignment's huge
// page).  When the system has no memory for it, every keep of the program
// is emptied (db_ReleaseKeeps) and it is tried once more; none when there
// is still none.
void *db_ValueMemory(std::size_t n);
// The same, aligned to and advised for huge pages whatever its size (a
// huge page at least): for arrays written once in full.
void *db_HugeValueMemory(std::size_t n);
// Releases a value array: one of a huge page or more is kept (the oldest
// kept blocks go when the keep is full), any other freed.  A block that is
// kept already stays kept once.
void db_ReleaseValues(void *p);
// Frees every kept block; gives the bytes freed.
std::size_t db_DropSpareValues(void);
// What is kept: blocks and bytes.
void db_KeptValues(int *blocks, std::size_t *bytes);

// The program keeps more memory for speed than these blocks (lists and
// arrays of the layers above, kept from one use to the next): one function,
// set by the program, empties every keep, this one included, and gives the
// bytes it gave back.  Without one set, db_ReleaseKeeps frees the kept
// blocks alone.
typedef std::size_t (*DBReleaseKeepsFn)(void);
void db_SetReleaseKeeps(DBReleaseKeepsFn release);
std::size_t db_ReleaseKeeps(void);

// The requests the program's allocator has answered with none so far (a
// count that only grows), as the program tells it: a public call during
// which the count grows and which then reports a failure reports
// DBE_NOMEM, whatever the failing step would have said (a file the format
// could not open, a driver that refused it, a value it could not read),
// so that memory that ran out is never told as a missing or damaged file.
// Without one set the count stays 0.
typedef unsigned long (*DBRefusedRequestsFn)(void);
void db_SetRefusedRequests(DBRefusedRequestsFn count);
unsigned long db_RefusedRequests(void);

#endif

// What the engine does when an allocation finds no memory, on any of its
// threads (its own, and those of the drawing library).  The allocation
// policy of startup.h installs it: operator new's handler, the release of
// the data library's value blocks, the end of an uncaught std::bad_alloc,
// and in korvexx the C library's allocation functions too
// (engine/malloc_retry.cpp), so that the drawing library's threads and
// every C allocation of the engine take the same path.
//
// An allocation that finds no memory gives back every keep held for speed
// and is tried again.  When the keeps held nothing more, the engine's own
// thread, still with MEMORY_ROOM_BYTES to go on, fails that one request
// (operator new throws std::bad_alloc and the statement fails with its
// message; a C allocation gives none); otherwise memory is exhausted and
// the engine ends with the fatal message, status 9, its unfinished writes
// undone.  The release takes no memory and is never entered twice: an
// allocation made by the release itself ends the engine at once, and a
// thread that finds another releasing waits for it and tries again.
#ifndef KVX_ENGINE_PROGRAM_MEMORY_POLICY_H
#define KVX_ENGINE_PROGRAM_MEMORY_POLICY_H

#include <cstddef>

// What a failed request may have to go on with and still count as one
// that asked for more than the engine can give, not as memory exhausted.
constexpr std::size_t MEMORY_ROOM_BYTES = std::size_t(64) << 20;

// Makes the thread that calls it the engine's own and installs the path
// above (SetLargeBlockPolicy calls it).
void InstallNoMemoryPath();

// Gives back every keep held for speed, guarded as above: on the engine's
// thread all of them (the data kept between plots, the slices' lists, the
// plots' blocks and GL arrays, the heap's free top); on another thread
// those that may be given back from any thread (the kept data while the
// engine's thread is not changing it, the value blocks, the heap's top).
// The bytes given back; 0 when called again from within the release, or
// after waiting for another thread's release.
std::size_t ReleaseKeeps();

enum class NoMemory {
    Retry,  // something was given back: try the allocation again
    Fail,   // nothing more to give, and the engine can go on: fail the request
};
// An allocation found no memory: what to do next.  Never returns when
// memory is exhausted (MemoryExhausted).  Fail only on the engine's thread.
NoMemory OnNoMemory();
// Ends the engine for exhausted memory: FatalMsg with its message on the
// engine's thread, the same message at once (FatalMsgNow) on another or
// when the first end runs out of memory again.
[[noreturn]] void MemoryExhausted();

// Bytes of freed value blocks (brek/value_memory.h) kept for the next
// arrays, past which they go back to the system between statements.
constexpr std::size_t SPARE_BLOCK_BYTES = std::size_t(64) << 20;
// Between statements: the value blocks kept for reuse, given back when
// they pass SPARE_BLOCK_BYTES.  Blocks are kept for arrays of their size,
// and as a session's arrays grow (an iso-surface at one level after
// another) the blocks of the sizes it no longer asks for would otherwise
// pile up to the keep's own bound.
void BoundSpareBlocks();

// A test's hook: the environment variable that makes the first allocation
// of exactly its number of bytes fail once, as though memory ran out (a
// size chosen odd enough for one array of a test's file to be the only
// one of it).
constexpr const char *KVX_FAIL_ALLOCATION_ENV = "KVX_TEST_FAIL_ALLOCATION_ONCE";
// Whether the allocation of n bytes is the one the hook fails (true once).
bool HookFailsAllocation(std::size_t n);

#endif

// What the engine does when an allocation finds no memory, on any of its
// threads (its own, and those of the drawing library).  The allocation
// policy of startup.h installs it: operator new's handler, the release of
// the data library's value blocks and its count of refused requests
// (brek/value_memory.h), the drawing library's room (ruv.h), the end of an
// uncaught std::bad_alloc,
// and in korvexx the C library's allocation functions too
// (engine/malloc_retry.cpp), so that the drawing library's threads and
// every C allocation of the engine take the same path.
//
// An allocation that finds no memory gives back every keep held for speed
// and is tried again; when the keeps held nothing, the heap is made to
// grow by no more than a request needs (TIGHT_PAD_BYTES in place of
// HEAP_PAD_BYTES, until a statement ends with the room back) and it is
// tried again.  When that was done already:
// - on the engine's thread while a command runs (pt_calls_running), that
//   one request fails: operator new throws std::bad_alloc, a C allocation
//   gives none.  The command unwinds and fails with "(NAME) -- Memory
//   allocation failure." (pt_eval_callfunc says it), and the engine goes
//   on.  Once the outermost statement has ended, JudgeRoomAfterStatement
//   ends the engine only when MEMORY_ROOM_BYTES are still missing then.
// - on the engine's thread outside any command (the toolkit's callbacks,
//   the start-up), the request fails as above while MEMORY_ROOM_BYTES are
//   left; otherwise memory is exhausted.
// - on another thread, memory is exhausted: no statement could fail for
//   it.
// - inside the drawing library (ruv_in_drawing_library: Mesa and its
//   shader compiler, which do not check their allocations), memory is
//   exhausted: the request is never answered with none.  So that this
//   comes seldom, the room the library may take is judged before a frame
//   is drawn (RoomToDraw), and a frame without it fails its command.
// - in a child forked from the engine, the child ends at once (status 9).
// Exhausted memory ends the engine with the fatal message, status 9, its
// unfinished writes undone.  The release takes no memory and is never
// entered twice: an allocation made by the release itself ends the engine
// at once, and a thread that finds another releasing waits for it and
// tries again.
//
// How code fails its command for memory: where an allocation of its own
// gives none (malloc, calloc, realloc, a library's allocator), it throws
// std::bad_alloc, after or while giving back what it holds (RAII), and
// leaves every record it changed whole.  Code that cannot throw (a C
// callback) returns its failure to a caller that can.  Nothing calls the
// fatal end for a failed allocation of its own.
#ifndef KVX_ENGINE_PROGRAM_MEMORY_POLICY_H
#define KVX_ENGINE_PROGRAM_MEMORY_POLICY_H

#include <cstddef>

// What the heap grows by beyond a request while memory is short (the C
// library's own default).
constexpr std::size_t TIGHT_PAD_BYTES = std::size_t(128) << 10;

// What a failed request may have to go on with and still count as one
// that asked for more than the engine can give, not as memory exhausted.
constexpr std::size_t MEMORY_ROOM_BYTES = std::size_t(64) << 20;

// The setting of the address space the drawing library takes once loaded
// (ruv_drawing_library_bytes, ruv/ruv.h), which is asked for before it is
// first loaded: a whole number of megabytes from 0 to
// KVX_DRAWING_LIBRARY_MAX_MB in place of the build's measure.  Any other
// value is refused with a message naming it, and the measure holds.
constexpr const char *KVX_DRAWING_LIBRARY_ENV = "KVX_DRAWING_LIBRARY_MB";
constexpr long KVX_DRAWING_LIBRARY_MAX_MB = 1L << 20;

// Makes the thread that calls it the engine's own and installs the path
// above (SetLargeBlockPolicy calls it), and the drawing library's figure.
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
// At the end of the outermost statement (the statement loop's hook): when
// a request of its commands failed, the room left now that they have
// unwound; the engine ends (MemoryExhausted) when even after the keeps are
// given back MEMORY_ROOM_BYTES cannot be had.  A heap made to grow tight
// grows by its usual pad again once that room and the pad can be had.
void JudgeRoomAfterStatement();
// Ends the engine for exhausted memory: FatalMsg with its message on the
// engine's thread, the same message at once (FatalMsgNow) on another,
// inside the drawing library, or when the first end runs out of memory
// again.
[[noreturn]] void MemoryExhausted();
// Whether bytes of address space can be had, after giving back the keeps
// when they could not at first: the room the drawing library is given
// before a frame (ruv_set_drawing_room).
bool RoomToDraw(std::size_t bytes);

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

// engine/program: the top of the engine: its start-up (options, windows,
// displays, the allocation policy) and its statement loop.
//
// The engine's start-up and its command-line options; what they set is
// read through engine/shell/run_settings.h.
#ifndef KVX_ENGINE_STARTUP_H
#define KVX_ENGINE_STARTUP_H

#include <cstddef>
#include <string>

#include "engine/shell/run_settings.h"

// Size of the buffer the "# Command line: " header line is cut to,
// terminator included.
constexpr std::size_t LOG_HEADER_BUFSIZE = 1000;
// Host names in the log header are cut to this many characters.
constexpr std::size_t LOG_HOSTNAME_MAX = 100;
// A start-up argument is a script when its first bytes (at most this many)
// begin with '#' and are printable text.
constexpr std::size_t SCRIPT_PROBE_BYTES = 1024;

// The rank a parallel launcher gave this process (the first of its rank
// variables that holds a number), 0 when started alone.
int LauncherRank();
// The allocation policy of the engine's whole run (SetLargeBlockPolicy):
// what one plot frees, the next finds in the C library's heap, warm.  Memory
// given back to the system comes back as fresh pages that the system clears
// on first touch, which on a virtual machine costs more than drawing them,
// and the more the busier the machine.  So blocks below LARGE_BLOCK_BYTES
// come from the heap, free memory at its top is kept up to HEAP_TRIM_BYTES,
// and it grows by HEAP_PAD_BYTES more than it needs; a block of
// LARGE_BLOCK_BYTES or more that the heap has no room for (a field, a
// large transform) is mapped on its own and given back when freed.  The
// bounds are fixed, so that how a long session's heap behaves does not
// follow whatever it happened to free first: left to itself, the C library
// moves them with the largest block freed so far, and trims the heap's top
// at every free until then (a window's frame frees and takes back its
// drawing library's buffers each time).  The drawing library's threads
// take their memory from the same heap (MALLOC_ARENAS): a heap of its own
// for each of them would reserve 64 MB of address space apiece, which a
// limit on the engine's address space counts.  What the heap and the other
// keeps hold for speed goes back when memory runs out: an allocation that
// finds none empties them all and tries again (memory_policy.h).  The STL
// driver builds its solids in the keep of large blocks
// (brek/value_memory.h).  The heap's free pages also go back whenever a
// window is deleted (windel): windows made and deleted one after another
// would otherwise leave the engine holding ever more pages it no longer
// uses.
constexpr std::size_t LARGE_BLOCK_BYTES = std::size_t(32) << 20;
constexpr std::size_t HEAP_TRIM_BYTES = std::size_t(64) << 20;
constexpr std::size_t HEAP_PAD_BYTES = std::size_t(16) << 20;
constexpr int MALLOC_ARENAS = 1;
// Sets the policy; called first thing at start-up (the benchmarks call it
// too, to run the kernels as the engine runs them).
void SetLargeBlockPolicy();
// Every start-up step up to the main loop; removes each option it uses
// from the argument list.
void Initialize(int *argc, char **argv);
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file the engine opens later (the log first) takes the place of
// standard input, output or error.  Called first thing at start-up.
void GuardStandardDescriptors();
// "# Serial Korvex ..." and "# Command line: ..." into the log file.
void LogHeader(int argc, char **argv);
// The two option passes.
void ParseEarlyArgs(int *argc, char **argv);
void ParseArgs(int *argc, char **argv);
// Pushes every remaining argument that is a script, so that they run in
// command-line order, and removes it from the list.
void ScanStartupScripts(int *argc, char **argv);

// Whether a file named on the command line is a start-up script: it cannot
// be read, is empty, or begins with '#' and holds only printable text,
// tabs, newlines and carriage returns in its first 1024 bytes.
int IsScriptFile(const char *path);
int IsScriptText(const unsigned char *bytes, std::size_t n);

#endif

// One allocation of the engine's thread made to find no memory, for the
// tests of what a command that runs out of memory leaves behind.
//
// A program that links failing_allocation.cpp has the C allocation
// functions of its own code wrapped (the linker's --wrap, see
// tests/engine/CMakeLists.txt) and operator new replaced, in the plain and
// in the sanitizer build alike.  Once armed, every request the arming
// thread makes while a command runs (pt_calls_running; or at all, when
// asked) is counted, and the Nth finds no memory: then the engine's own
// path runs as it does in korvexx (engine/program/memory_policy.h), giving
// back what is kept and trying the request again until that path fails it.
//
// Requests made inside a call of the data library (Brek, and the file
// format under it) are counted as well: the library answers a failed one
// on its own, as a call that fails (DBE_NOMEM, or a failure of the file
// format under it) or as an object without what it could not get, and the
// engine must tell that from a missing or damaged object.
#ifndef KVX_TESTS_ENGINE_FAILING_ALLOCATION_H
#define KVX_TESTS_ENGINE_FAILING_ALLOCATION_H

#include <cstdint>
#include <vector>

namespace kvxtest {

enum class Shortage {
    Passing,  // the request is served once the keeps are given back (when they held anything)
    Lasting,  // it is not served even then: the command's request fails
};

// Counts the requests of the calling thread from now on, those made while
// a command runs, or all of them when `outside_commands` (for tests that
// call the engine's functions themselves); the nth finds no memory (none
// when nth is 0).
void fail_allocation(long nth, Shortage how, bool outside_commands = false);

// Where a request comes from: the innermost SITE_FRAMES return addresses
// of its call stack above the allocation functions, hashed.  A site is the
// same from one run to another in one process.
using Site = std::uint64_t;
constexpr int SITE_FRAMES = 8;

struct Counted {
    long requests;  // counted since armed
    bool failed;    // the nth came
    Site site;      // the nth's site, when it came
};
// Stops counting.
Counted stop_failing();
// Whether the nth request came, so far (counting goes on).
bool allocation_failed();

// As fail_allocation, the request that finds no memory being the nth that
// comes from the site (slower: the site of every request is worked out).
void fail_allocation_at(Site site, long nth, Shortage how);

// Records the site of every request counted from now on, until
// stop_failing (a run of a few thousand requests: RECORDED_SITES at most).
constexpr long RECORDED_SITES = 1L << 16;
void record_sites();
// The sites of the requests counted while recording, in their order;
// empty when more came than can be recorded.
std::vector<Site> recorded_sites();

}  // namespace kvxtest

#endif

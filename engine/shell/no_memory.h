// A command that ran out of memory where it could not throw.  A command
// fails for memory in one of two ways, and ends either way with "(NAME) --
// Memory allocation failure." (engine/lang/eval.h) while the engine goes
// on:
//   - code that finds no memory throws std::bad_alloc, which unwinds the
//     command to its caller (the usual way; operator new does it itself);
//   - code that must end its work where it is (a plot drawn into a window
//     of several, a caller that takes a failure code) gives back what it
//     holds, notes the failure here and returns its failure code.
// The engine's thread alone.
#ifndef KVX_ENGINE_SHELL_NO_MEMORY_H
#define KVX_ENGINE_SHELL_NO_MEMORY_H

// Notes that the running command gave up work for want of memory.
void NoteNoMemory();
// Whether one was noted since the last call; the note is cleared.
bool TakeNoMemory();

// The requests the engine's allocator answered with none on the engine's
// thread (engine/program/memory_policy.h counts them), so far.  A library
// that answers such a request with a failure of its own (the data library
// gives a missing or damaged object, or an object without an array) is
// watched across its call: a failure, or a result, during which a request
// was refused is memory that ran out, and the command fails for that.
void CountRefusedRequest();
unsigned long RefusedRequests();

// Watches a call of such a library from its construction on.
class NoMemoryWatch {
public:
    NoMemoryWatch() : before_(RefusedRequests()) {}
    // Whether a request was refused since the watch began.
    bool ran_out() const { return RefusedRequests() != before_; }
    // std::bad_alloc when one was.
    void check() const;

private:
    unsigned long before_;
};

#endif

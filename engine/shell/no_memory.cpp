// The note of a command that ran out of memory (no_memory.h).
#include "engine/shell/no_memory.h"

#include <new>

namespace {
bool noted = false;
unsigned long refused = 0;
}  // namespace

void NoteNoMemory() { noted = true; }

bool TakeNoMemory()
{
    const bool was = noted;
    noted = false;
    return was;
}

void CountRefusedRequest() { refused++; }

unsigned long RefusedRequests() { return refused; }

void NoMemoryWatch::check() const
{
    if (ran_out())
        throw std::bad_alloc();
}

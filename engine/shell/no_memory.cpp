// The note of a command that ran out of memory (no_memory.h).
#include "engine/shell/no_memory.h"

namespace {
bool noted = false;
}  // namespace

void NoteNoMemory() { noted = true; }

bool TakeNoMemory()
{
    const bool was = noted;
    noted = false;
    return was;
}

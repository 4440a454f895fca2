// What the parts of the notes of appends share among themselves: their
// bytes (common/append_note.cpp), what they claim of a file
// (common/append_note_claims.cpp) and where they are found and whom they
// are trusted from (common/append_note_places.cpp).
#ifndef KVX_COMMON_APPEND_NOTE_INTERNAL_H
#define KVX_COMMON_APPEND_NOTE_INTERNAL_H

#include <errno.h>
#include <unistd.h>

#include <cstddef>

#include "common/append_note.h"

namespace note_internal {

// Reads n bytes of fd at offset into buffer: all of them, or false.
inline bool read_at(int fd, char *buffer, std::size_t n, off_t offset) {
    while (n > 0) {
        ssize_t r = ::pread(fd, buffer, n, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        buffer += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
    }
    return true;
}

// Where the file's block after the one holding byte at ends.
inline off_t block_end_after(off_t at) { return (at / NOTE_BLOCK + 1) * NOTE_BLOCK; }

// How many of a block's first bytes its lead holds.
inline std::size_t lead_length(const NoteBlock &b) {
    return b.length < NOTE_LEAD ? static_cast<std::size_t>(b.length) : NOTE_LEAD;
}

}  // namespace note_internal

#endif

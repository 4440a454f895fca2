// The reader of append notes on any bytes.  The input is read as a note,
// and as the file the note is of: every stretch a note claims lies within
// the file, the stretches come in the file's order, and every entry read
// is written back to the same bytes it is read from.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "common/append_note.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    NoteFile note;
    if (!note_parse(bytes, size, &note))
        return 0;
    for (const NoteEntry &e : note.entries) {
        NoteFile again;
        const std::string written = note_header_bytes(note.dev, note.ino, note.birth) + note_entry_bytes(e);
        if (!note_parse(written.data(), written.size(), &again) || again.entries.size() != 1 ||
            note_entry_bytes(again.entries[0]) != note_entry_bytes(e))
            std::abort();
    }
    int fd = ::memfd_create("note", 0);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const off_t length = static_cast<off_t>(size);
        off_t last = -1;
        for (const NoteClaim &c : note_claims(note, fd, length)) {
            if (c.from < 0 || c.length <= 0 || c.from + c.length > length || c.from < last)
                std::abort();
            last = c.from;
        }
    }
    ::close(fd);
    return 0;
}

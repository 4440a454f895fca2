// The reader of append notes on any bytes, of this version or an earlier
// one.  The input is read as a note, and as the file the note is of: every
// stretch a note claims lies within the file and short of the record it
// is of, the stretches come in the file's order, a note that claims
// anything matches the file, the header read alone is the header read
// with the rest, and every entry read is written back to bytes that read
// back as the same entry.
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
        const std::string written = note_header_bytes(note.dev, note.ino, note.birth, note.path) + note_entry_bytes(e);
        if (!note_parse(written.data(), written.size(), &again) || again.entries.size() != 1 ||
            note_entry_bytes(again.entries[0]) != note_entry_bytes(e))
            std::abort();
    }
    int fd = ::memfd_create("note", 0);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const off_t length = static_cast<off_t>(size);
        NoteFile header;
        if (!note_read_header(fd, length, &header) || header.dev != note.dev || header.ino != note.ino ||
            header.birth != note.birth || header.path != note.path || header.old != note.old || !header.entries.empty())
            std::abort();
        off_t last = -1;
        const std::vector<NoteClaim> claims = note_claims(note, fd, length);
        if (!claims.empty() && !note_matches(note, fd, length))
            std::abort();
        for (const NoteClaim &c : claims) {
            if (c.from < 0 || c.length <= 0 || c.from + c.length > length || c.from < last)
                std::abort();
            bool of_an_entry = false;
            for (const NoteEntry &e : note.entries)
                of_an_entry = of_an_entry || (e.from == c.from && c.length <= e.end() - e.from &&
                                              ((e.kind == NOTE_KEPT && e.held < 0) || c.length < e.end() - e.from));
            if (!of_an_entry)
                std::abort();
            last = c.from;
        }
    }
    ::close(fd);
    return 0;
}

// What the notes of appends claim of a file: the bytes of a record the
// file holds up to where a kill stopped its write, and nothing of a file
// changed since; whether the file still ends in a stretch a note tells
// of, right before it is cut; and whether it still holds the bytes of a
// move an earlier version left half done.
#include <algorithm>
#include <cstring>

#include "common/append_note.h"
#include "common/append_note_internal.h"

using namespace note_internal;

namespace {

// How many of the first limit bytes of e's record the file (of size
// bytes) holds at e's place: its whole blocks whose digests agree, one
// after the other, then the bytes of its tail that the file holds and
// that match.
off_t matched(const NoteEntry &e, int fd, off_t size, off_t limit) {
    const off_t stop = e.from + limit;
    off_t at = e.from;
    char buffer[4 * NOTE_BLOCK];
    for (std::size_t i = 0; i < e.blocks.size(); ++i) {
        // Four whole blocks at once where the file holds them.
        if (i + 4 <= e.blocks.size() && at + 4 * NOTE_BLOCK <= stop && size - at >= 4 * NOTE_BLOCK &&
            std::all_of(&e.blocks[i], &e.blocks[i] + 4, [](const NoteBlock &b) { return b.length == NOTE_BLOCK; }) &&
            read_at(fd, buffer, sizeof buffer, at)) {
            const unsigned char *data[4];
            unsigned char digests[4][DIGEST_SIZE], *out[4];
            for (int k = 0; k < 4; ++k) {
                data[k] = reinterpret_cast<const unsigned char *>(buffer) + k * NOTE_BLOCK;
                out[k] = digests[k];
            }
            digest_of_four(data, static_cast<std::size_t>(NOTE_BLOCK), out);
            for (int k = 0; k < 4; ++k) {
                if (std::memcmp(digests[k], e.blocks[i + k].digest, DIGEST_SIZE) != 0) return at - e.from;
                at += NOTE_BLOCK;
            }
            i += 3;
            continue;
        }
        const NoteBlock &b = e.blocks[i];
        const off_t length = static_cast<off_t>(b.length);
        if (at + length > stop || size - at < length || !read_at(fd, buffer, b.length, at)) return at - e.from;
        unsigned char digest[DIGEST_SIZE];
        digest_of(buffer, b.length, digest);
        if (std::memcmp(digest, b.digest, DIGEST_SIZE) != 0) return at - e.from;
        at += length;
    }
    const off_t n = std::min({size - at, static_cast<off_t>(e.tail.size()), stop - at});
    if (n <= 0 || !read_at(fd, buffer, static_cast<std::size_t>(n), at) ||
        std::memcmp(buffer, e.tail.data(), static_cast<std::size_t>(n)) != 0)
        return at - e.from;
    return at + n - e.from;
}

// The block of e's record that starts at its byte m (a block end), or
// e.blocks.size() for its tail; -1 where m is no block's start.
long block_at(const NoteEntry &e, off_t m) {
    off_t at = 0;
    for (std::size_t i = 0; i < e.blocks.size(); ++i) {
        if (at == m) return static_cast<long>(i);
        at += e.blocks[i].length;
    }
    return at == m ? static_cast<long>(e.blocks.size()) : -1;
}

// Whether the file (of size bytes) goes on at byte m of e's record (the
// start of block i) with the record's own bytes: the first bytes there
// are those the note keeps of that block, or a later block of the record
// (or its tail) is whole in its place.  Either way the write went on
// past m: no kill stopped it there.
bool goes_on(const NoteEntry &e, int fd, off_t size, off_t m, long i) {
    const off_t at = e.from + m;
    const bool tail = i == static_cast<long>(e.blocks.size());
    const char *first = tail ? e.tail.data() : reinterpret_cast<const char *>(e.blocks[i].lead);
    const std::size_t lead = tail ? std::min(e.tail.size(), NOTE_LEAD) : lead_length(e.blocks[i]);
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(size - at, static_cast<off_t>(lead)));
    char buffer[NOTE_BLOCK];
    if (n > 0 && read_at(fd, buffer, n, at) && std::memcmp(buffer, first, n) == 0) return true;
    if (tail) return false;
    off_t later = at + e.blocks[i].length;
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < e.blocks.size(); ++j) {
        const NoteBlock &b = e.blocks[j];
        if (size - later < static_cast<off_t>(b.length)) return false;
        unsigned char digest[DIGEST_SIZE];
        if (read_at(fd, buffer, b.length, later)) {
            digest_of(buffer, b.length, digest);
            if (std::memcmp(digest, b.digest, DIGEST_SIZE) == 0) return true;
        }
        later += b.length;
    }
    const std::size_t k = e.tail.size();
    return size - later >= static_cast<off_t>(k) && read_at(fd, buffer, k, later) &&
           std::memcmp(buffer, e.tail.data(), k) == 0;
}

// The first length bytes of an earlier format's kept stretch, as a
// stretch of their own: its blocks that end within them, then the rest of
// them, which lie within its tail.
NoteEntry first_bytes(const NoteEntry &e, off_t length) {
    NoteEntry part;
    part.kind = NOTE_KEPT;
    part.leads = e.leads;
    part.from = e.from;
    off_t at = 0;
    for (const NoteBlock &b : e.blocks) {
        if (at + static_cast<off_t>(b.length) > length) break;
        part.blocks.push_back(b);
        at += b.length;
    }
    if (length > at) part.tail = e.tail.substr(0, static_cast<std::size_t>(length - at));
    return part;
}

// How much of e's record the file (of size bytes) holds up to where a
// kill stopped its write: 0 where it holds none of it, -1 where the file
// was changed since (see append_note.h).  A record whose whole blocks the
// file holds, then a part of a block of its own and other bytes (a torn
// line removed by hand and lines added), was not stopped there by a kill.
off_t torn_length(const NoteEntry &e, int fd, off_t size) {
    const off_t record = e.end() - e.from;
    if (e.kind == NOTE_KEPT && e.held < 0) {
        // A stretch of an earlier format's note: its record is unknown,
        // and the stretch is what a kill left, lines added after it.
        const off_t m = matched(e, fd, size, record);
        return m == record ? m : m > 0 ? -1 : 0;
    }
    const off_t whole = matched(e, fd, size, record);
    if (whole == record) return 0;  // a finished write
    off_t m = whole;
    if (e.kind == NOTE_KEPT) {
        m = e.held <= whole ? e.held : matched(e, fd, size, e.held);
        if (m != e.held) return m > 0 ? -1 : 0;
    }
    // The file ends where the match does: a kill stopped the write there,
    // where a block ends, or inside the last block, whose bytes the note
    // holds to the last.
    if (e.from + m == size) return m;
    const long i = block_at(e, m);
    if (i < 0) return -1;
    // Bytes follow where the match stops.
    if (!e.leads) return m > 0 ? -1 : 0;
    if (goes_on(e, fd, size, m, i)) return -1;
    return m;
}

}  // namespace

std::vector<NoteClaim> note_claims(const NoteFile &n, int fd, off_t size, std::vector<off_t> *changed) {
    std::vector<NoteClaim> claims;
    for (const NoteEntry &e : n.entries) {
        if (e.kind == NOTE_MOVE) continue;
        const off_t length = torn_length(e, fd, size);
        if (length < 0 && changed) changed->push_back(e.from);
        if (length <= 0) continue;
        NoteClaim c;
        c.from = e.from;
        c.length = length;
        c.live = e.kind == NOTE_LIVE;
        c.told = !c.live && e.told;
        if (e.kind == NOTE_KEPT && e.held < 0) {
            c.kept = first_bytes(e, length);
        } else {
            c.kept = e;
            c.kept.held = length;
        }
        c.kept.kind = NOTE_KEPT;
        c.kept.told = c.told;
        claims.push_back(std::move(c));
    }
    std::sort(claims.begin(), claims.end(), [](const NoteClaim &a, const NoteClaim &b) { return a.from < b.from; });
    if (changed) std::sort(changed->begin(), changed->end());
    return claims;
}

bool note_matches(const NoteFile &n, int fd, off_t size) {
    for (const NoteEntry &e : n.entries) {
        if (e.kind != NOTE_MOVE) {
            if (matched(e, fd, size, e.end() - e.from) > 0) return true;
            continue;
        }
        // The lines that move, where they are or where they go.
        const std::size_t k = std::min<std::size_t>(e.moved.size(), NOTE_BLOCK);
        char buffer[NOTE_BLOCK];
        for (off_t at : {e.cut, e.from})
            if (k > 0 && size - at >= static_cast<off_t>(k) && read_at(fd, buffer, k, at) &&
                std::memcmp(buffer, e.moved.data(), k) == 0)
                return true;
    }
    return false;
}

const NoteEntry *note_move(const NoteFile &n) {
    for (const NoteEntry &e : n.entries)
        if (e.kind == NOTE_MOVE) return &e;
    return nullptr;
}

bool note_move_held(const NoteEntry &m, int fd, off_t size) {
    const off_t length = static_cast<off_t>(m.moved.size());
    if (m.kind != NOTE_MOVE || m.cut <= m.from || size < m.until || m.until - m.cut < length) return false;
    char buffer[NOTE_BLOCK];
    // How many of the lines the file holds in their new place.
    off_t placed = 0;
    while (placed < length) {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(length - placed, sizeof buffer));
        if (!read_at(fd, buffer, n, m.from + placed)) break;
        const char *theirs = m.moved.data() + placed;
        const std::size_t same =
            static_cast<std::size_t>(std::mismatch(buffer, buffer + n, theirs).first - buffer);
        placed += static_cast<off_t>(same);
        if (same < n) break;
    }
    if (!m.mark.empty()) {
        // Marked once every line was in place.
        const std::size_t k = m.mark.size();
        return placed == length && m.cut - m.from >= static_cast<off_t>(k) &&
               read_at(fd, buffer, k, m.until - static_cast<off_t>(k)) && std::memcmp(buffer, m.mark.data(), k) == 0;
    }
    // The rest still where they were, at the end of the old lines, no more
    // bytes between them than the stretches that were to go with them: the
    // lines from the last on, each at the latest place that holds it.
    off_t rest = length;      // the lines [placed, rest) are still to be found ...
    off_t at = m.until;       // ... before this byte of the file
    off_t chunk = at;         // the buffer holds the bytes [chunk, chunk + held)
    off_t held = 0;
    while (rest > placed) {
        if (at - (m.cut + placed) < rest - placed) return false;
        if (at <= chunk) {
            held = std::min<off_t>(at - (m.cut + placed), sizeof buffer);
            chunk = at - held;
            if (!read_at(fd, buffer, static_cast<std::size_t>(held), chunk)) return false;
        }
        --at;
        if (buffer[at - chunk] == m.moved[static_cast<std::size_t>(rest - 1)]) --rest;
    }
    return true;
}

bool note_stretch_holds(const NoteEntry &kept, int fd, off_t size) {
    const off_t length = kept.held >= 0 ? kept.held : kept.end() - kept.from;
    return length > 0 && kept.from + length == size && matched(kept, fd, size, length) == length;
}

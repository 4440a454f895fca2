// The notes of appends: their bytes, written and read, and the entry of a
// record digested as it is written.
#include "common/append_note.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/append_note_internal.h"

using namespace note_internal;

namespace {

// The header: magic, device, inode and birth time, then (from the second
// format on) the length of the file's name and the name.  An entry:
// magic, kind, told, flags (from the fourth format on), a spare byte, the
// counts of blocks and of tail bytes, its first byte, then (from the
// second format on) the bytes held; its blocks (length, digest and, from
// the fourth format on, first bytes) and tail.  A move instead: the
// fixed part with no blocks and no tail, then where its stretch ends,
// where the lines that move end, their length and the lines.  The mark of
// a move follows it as an entry of its own with its mark for a tail.
// Each ends in a check.
const char HEADER_MAGIC[8] = {'K', 'V', 'X', 'N', 'O', 'T', 'E', '4'};
const char LEADLESS_HEADER_MAGIC[8] = {'K', 'V', 'X', 'N', 'O', 'T', 'E', '3'};
const char OLD_HEADER_MAGIC[8] = {'K', 'V', 'X', 'N', 'O', 'T', 'E', '2'};
const char ENTRY_MAGIC[4] = {'K', 'V', 'N', 'E'};
constexpr int ENTRY_MOVED = 4;               // the kind of the entry that marks a move
constexpr unsigned char FLAG_LEADLESS = 1;   // the entry's blocks hold no first bytes
constexpr std::size_t CHECK_SIZE = 16;  // the digest that ends a header or an entry
constexpr std::size_t HEADER_FIXED = sizeof HEADER_MAGIC + 3 * 8;
constexpr std::size_t HEADER_PATH = HEADER_FIXED + 4;  // the name's length, the name following
constexpr std::size_t OLD_ENTRY_FIXED = sizeof ENTRY_MAGIC + 4 + 4 + 4 + 8;
constexpr std::size_t ENTRY_FIXED = OLD_ENTRY_FIXED + 8;
constexpr std::size_t MOVE_FIXED = ENTRY_FIXED + 3 * 8;
constexpr std::size_t LEADLESS_BLOCK_SIZE = 4 + DIGEST_SIZE;
constexpr std::size_t BLOCK_SIZE = LEADLESS_BLOCK_SIZE + NOTE_LEAD;
constexpr uint64_t NO_HELD = ~UINT64_C(0);  // held -1
constexpr off_t FILE_MOST = static_cast<off_t>(1) << 62;  // a stretch ends within what a file can hold
static_assert(NOTE_HEADER_MOST == HEADER_PATH + NOTE_PATH_MAX + CHECK_SIZE, "a header's most bytes");

// The formats a note is read in.
enum Format { FIRST_FORMAT, LEADLESS_FORMAT, FORMAT };

void put32(std::string *s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

void put64(std::string *s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

uint64_t get(const char *p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void put_check(std::string *s, std::size_t start) {
    Digest d;
    unsigned char check[CHECK_SIZE];
    digest_init(&d, CHECK_SIZE);
    digest_update(&d, s->data() + start, s->size() - start);
    digest_final(&d, check);
    s->append(reinterpret_cast<const char *>(check), CHECK_SIZE);
}

bool check_holds(const char *p, std::size_t n) {
    Digest d;
    unsigned char check[CHECK_SIZE];
    digest_init(&d, CHECK_SIZE);
    digest_update(&d, p, n);
    digest_final(&d, check);
    return std::memcmp(check, p + n, CHECK_SIZE) == 0;
}

// Reads parts one after the other.
struct PartReader {
    const struct iovec *parts;
    int count;
    int at = 0;
    std::size_t within = 0;
    // The next n bytes where they lie in one part, or none.
    const char *peek(std::size_t n) const {
        return at < count && parts[at].iov_len - within >= n ? static_cast<const char *>(parts[at].iov_base) + within
                                                             : nullptr;
    }
    // Hands n bytes to take, piece by piece.
    template <class Take>
    void next(std::size_t n, Take take) {
        while (n > 0 && at < count) {
            const struct iovec &p = parts[at];
            std::size_t piece = std::min(n, p.iov_len - within);
            if (piece > 0) take(static_cast<const char *>(p.iov_base) + within, piece);
            within += piece;
            n -= piece;
            if (within == p.iov_len) {
                ++at;
                within = 0;
            }
        }
    }
};

// An entry's fixed part: magic, kind, told, flags, a spare byte, the
// counts of blocks and of tail bytes, its first byte and the bytes held
// (-1: none), appended to *s.
void put_entry_head(std::string *s, int kind, bool told, unsigned char flags, std::size_t blocks, std::size_t tail,
                    off_t from, off_t held) {
    s->append(ENTRY_MAGIC, sizeof ENTRY_MAGIC);
    s->push_back(static_cast<char>(kind));
    s->push_back(told ? 1 : 0);
    s->push_back(static_cast<char>(flags));
    s->push_back('\0');
    put32(s, static_cast<uint32_t>(blocks));
    put32(s, static_cast<uint32_t>(tail));
    put64(s, static_cast<uint64_t>(from));
    put64(s, held < 0 ? NO_HELD : static_cast<uint64_t>(held));
}

// A block's slot: its length, digest and first bytes (zeros after them).
void put_slot(char *slot, std::size_t length, const unsigned char *digest, const char *first) {
    for (int b = 0; b < 4; ++b) slot[b] = static_cast<char>(length >> (8 * b));
    std::memcpy(slot + 4, digest, DIGEST_SIZE);
    const std::size_t lead = std::min(length, NOTE_LEAD);
    std::memcpy(slot + 4 + DIGEST_SIZE, first, lead);
    std::memset(slot + 4 + DIGEST_SIZE + lead, 0, NOTE_LEAD - lead);
}

// The slot of block i of a record written at from: its length, the
// digest of its bytes, which start at the record's byte start, and its
// first bytes.
void digest_block(PartReader *r, off_t from, std::size_t i, char *slot) {
    const off_t start = i == 0 ? from : (from / NOTE_BLOCK + static_cast<off_t>(i)) * NOTE_BLOCK;
    const std::size_t length = static_cast<std::size_t>(block_end_after(start) - start);
    Digest d;
    digest_init(&d);
    char first[NOTE_LEAD];
    std::size_t have = 0;
    r->next(length, [&](const char *p, std::size_t k) {
        digest_update(&d, p, k);
        const std::size_t take = std::min(k, NOTE_LEAD - have);
        std::memcpy(first + have, p, take);
        have += take;
    });
    unsigned char digest[DIGEST_SIZE];
    digest_final(&d, digest);
    put_slot(slot, length, digest, first);
}

// Blocks first to last - 1 of the record into their slots: four at once
// where four whole ones lie each in one part.
void digest_range(const struct iovec *parts, int count, off_t from, std::size_t first, std::size_t last, char *slots) {
    if (first >= last) return;
    PartReader r{parts, count};
    const off_t start = first == 0 ? from : (from / NOTE_BLOCK + static_cast<off_t>(first)) * NOTE_BLOCK;
    r.next(static_cast<std::size_t>(start - from), [](const char *, std::size_t) {});
    const std::size_t whole = static_cast<std::size_t>(NOTE_BLOCK);
    for (std::size_t i = first; i < last;) {
        const unsigned char *data[4];
        unsigned char digests[4][DIGEST_SIZE];
        int got = 0;
        while (got < 4 && i + got < last && (i + got > 0 || from % NOTE_BLOCK == 0)) {
            const char *p = r.peek(whole);
            if (!p) break;
            data[got++] = reinterpret_cast<const unsigned char *>(p);
            r.next(whole, [](const char *, std::size_t) {});
        }
        if (got == 4) {
            unsigned char *out[4] = {digests[0], digests[1], digests[2], digests[3]};
            digest_of_four(data, whole, out);
        } else {
            for (int k = 0; k < got; ++k) digest_of(data[k], whole, digests[k]);
        }
        for (int k = 0; k < got; ++k)
            put_slot(slots + (i + k) * BLOCK_SIZE, whole, digests[k], reinterpret_cast<const char *>(data[k]));
        i += static_cast<std::size_t>(got);
        if (got < 4 && i < last) {
            digest_block(&r, from, i, slots + i * BLOCK_SIZE);
            ++i;
        }
    }
}

// A record's blocks at least this many are digested by several threads,
// each taking as many at least.
constexpr std::size_t SHARED_BLOCKS = 1024;
constexpr unsigned DIGEST_THREADS_MOST = 8;

// The slots of the count blocks of a record written at from: digested by
// as many threads as the machine runs at once, for a long record.  The
// threads take none of the signals that end the program: those find the
// thread that waits for them.  A thread that cannot be started leaves its
// blocks to the caller.
void digest_blocks(const struct iovec *parts, int count, off_t from, std::size_t blocks, char *slots) {
    unsigned ways = std::min({std::max(std::thread::hardware_concurrency(), 1u), DIGEST_THREADS_MOST,
                              static_cast<unsigned>(blocks / SHARED_BLOCKS + 1)});
    if (ways <= 1) {
        digest_range(parts, count, from, 0, blocks, slots);
        return;
    }
    std::vector<std::thread> helpers;
    std::size_t done = 0;  // the caller's own range starts here
    {
        sigset_t ending, before;
        sigemptyset(&ending);
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, sig);
        ::pthread_sigmask(SIG_BLOCK, &ending, &before);
        try {
            helpers.reserve(ways - 1);
            for (unsigned w = 1; w < ways; ++w) {
                const std::size_t first = blocks * (w - 1) / ways, last = blocks * w / ways;
                helpers.emplace_back(digest_range, parts, count, from, first, last, slots);
                done = last;
            }
        } catch (...) {
            // Fewer threads: the caller digests the rest.
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    digest_range(parts, count, from, done, blocks, slots);
    for (std::thread &t : helpers) t.join();
}

// Reads an entry of the format at data (n bytes from it on) into *e:
// its length with its check, or 0 where it is not whole and sound.
std::size_t parse_entry(const char *p, std::size_t n, Format format, NoteEntry *e) {
    const std::size_t fixed = format == FIRST_FORMAT ? OLD_ENTRY_FIXED : ENTRY_FIXED;
    if (n < fixed + CHECK_SIZE || std::memcmp(p, ENTRY_MAGIC, sizeof ENTRY_MAGIC) != 0) return 0;
    e->kind = static_cast<unsigned char>(p[4]);
    e->told = p[5] != 0;
    const unsigned char flags = format == FORMAT ? static_cast<unsigned char>(p[6]) : FLAG_LEADLESS;
    e->leads = !(flags & FLAG_LEADLESS);
    const uint64_t blocks = get(p + 8, 4), tail = get(p + 12, 4), from = get(p + 16, 8);
    const uint64_t held = format == FIRST_FORMAT ? NO_HELD : get(p + 24, 8);
    std::size_t room = n - fixed - CHECK_SIZE;
    const bool move = format == FORMAT && e->kind == NOTE_MOVE, moved = format == FORMAT && e->kind == ENTRY_MOVED;
    if ((e->kind != NOTE_LIVE && e->kind != NOTE_KEPT && !move && !moved) || tail > static_cast<uint64_t>(NOTE_BLOCK) ||
        from > static_cast<uint64_t>(FILE_MOST) || (flags & ~FLAG_LEADLESS))
        return 0;
    e->from = static_cast<off_t>(from);
    if (move) {
        if (blocks || tail || held != NO_HELD || room < MOVE_FIXED - fixed) return 0;
        room -= MOVE_FIXED - fixed;
        const uint64_t cut = get(p + fixed, 8), until = get(p + fixed + 8, 8), length = get(p + fixed + 16, 8);
        if (length > room || length > static_cast<uint64_t>(NOTE_MOVE_MAX) || cut <= from ||
            until > static_cast<uint64_t>(FILE_MOST) || until < cut || length > until - cut ||
            !check_holds(p, MOVE_FIXED + length))
            return 0;
        e->cut = static_cast<off_t>(cut);
        e->until = static_cast<off_t>(until);
        e->moved.assign(p + MOVE_FIXED, length);
        return MOVE_FIXED + length + CHECK_SIZE;
    }
    const std::size_t slot = format == FORMAT ? BLOCK_SIZE : LEADLESS_BLOCK_SIZE;
    if (blocks > room / slot || blocks * slot + tail > room) return 0;
    const std::size_t size = fixed + blocks * slot + tail;
    if (!check_holds(p, size)) return 0;
    if (moved) {
        if (blocks || tail == 0 || tail > NOTE_MARK_MAX || held != NO_HELD) return 0;
        e->mark.assign(p + fixed, tail);
        return size + CHECK_SIZE;
    }
    const char *b = p + fixed;
    bool sound = true;
    e->blocks.resize(blocks);
    for (NoteBlock &block : e->blocks) {
        block.length = static_cast<uint32_t>(get(b, 4));
        sound = sound && block.length >= 1 && block.length <= static_cast<uint32_t>(NOTE_BLOCK);
        std::memcpy(block.digest, b + 4, DIGEST_SIZE);
        std::memset(block.lead, 0, NOTE_LEAD);
        if (e->leads) std::memcpy(block.lead, b + 4 + DIGEST_SIZE, NOTE_LEAD);
        b += slot;
    }
    e->tail.assign(b, tail);
    const off_t end = e->end();
    // A live record has a last block; a kept one held a part of itself,
    // short of the whole record (which would be a finished write).
    if (held != NO_HELD) e->held = held < static_cast<uint64_t>(end - e->from) ? static_cast<off_t>(held) : -2;
    if (e->kind == NOTE_LIVE)
        sound = sound && held == NO_HELD && !e->tail.empty();
    else
        sound = sound && e->held != 0 && e->held != -2;
    if (!sound || end > FILE_MOST || end == e->from) return 0;
    return size + CHECK_SIZE;
}

}  // namespace

off_t NoteEntry::end() const {
    if (kind == NOTE_MOVE) return until;
    off_t at = from;
    for (const NoteBlock &b : blocks) at += b.length;
    return at + static_cast<off_t>(tail.size());
}

std::string note_header_bytes(uint64_t dev, uint64_t ino, uint64_t birth, const std::string &path) {
    const std::string name = path.size() <= NOTE_PATH_MAX ? path : std::string();
    std::string s(HEADER_MAGIC, sizeof HEADER_MAGIC);
    put64(&s, dev);
    put64(&s, ino);
    put64(&s, birth);
    put32(&s, static_cast<uint32_t>(name.size()));
    s += name;
    put_check(&s, 0);
    return s;
}

namespace {

// The entry that marks a move (its mark set), which follows it.
std::string note_moved_bytes(const NoteEntry &move) {
    std::string s;
    put_entry_head(&s, ENTRY_MOVED, false, 0, 0, move.mark.size(), move.from, -1);
    s += move.mark;
    put_check(&s, 0);
    return s;
}

}  // namespace

std::string note_entry_bytes(const NoteEntry &e) {
    std::string s;
    if (e.kind == NOTE_MOVE) {
        s.reserve(MOVE_FIXED + e.moved.size() + CHECK_SIZE);
        put_entry_head(&s, NOTE_MOVE, e.told, 0, 0, 0, e.from, -1);
        put64(&s, static_cast<uint64_t>(e.cut));
        put64(&s, static_cast<uint64_t>(e.until));
        put64(&s, e.moved.size());
        s += e.moved;
        put_check(&s, 0);
        return e.mark.empty() ? s : s + note_moved_bytes(e);
    }
    s.reserve(ENTRY_FIXED + e.blocks.size() * BLOCK_SIZE + e.tail.size() + CHECK_SIZE);
    put_entry_head(&s, e.kind, e.told, e.leads ? 0 : FLAG_LEADLESS, e.blocks.size(), e.tail.size(), e.from, e.held);
    for (const NoteBlock &b : e.blocks) {
        put32(&s, b.length);
        s.append(reinterpret_cast<const char *>(b.digest), DIGEST_SIZE);
        if (e.leads)
            s.append(reinterpret_cast<const char *>(b.lead), NOTE_LEAD);
        else
            s.append(NOTE_LEAD, '\0');
    }
    s += e.tail;
    put_check(&s, 0);
    return s;
}

bool note_parse(const char *data, std::size_t n, NoteFile *note) {
    *note = NoteFile();
    std::size_t at;
    Format format;
    if (n >= HEADER_FIXED + CHECK_SIZE && std::memcmp(data, OLD_HEADER_MAGIC, sizeof OLD_HEADER_MAGIC) == 0) {
        if (!check_holds(data, HEADER_FIXED)) return false;
        note->old = true;
        format = FIRST_FORMAT;
        at = HEADER_FIXED + CHECK_SIZE;
    } else if (n >= HEADER_PATH + CHECK_SIZE && (std::memcmp(data, HEADER_MAGIC, sizeof HEADER_MAGIC) == 0 ||
                                                 std::memcmp(data, LEADLESS_HEADER_MAGIC, sizeof HEADER_MAGIC) == 0)) {
        const uint64_t length = get(data + HEADER_FIXED, 4);
        if (length > NOTE_PATH_MAX || length > n - HEADER_PATH - CHECK_SIZE || !check_holds(data, HEADER_PATH + length))
            return false;
        format = data[7] == HEADER_MAGIC[7] ? FORMAT : LEADLESS_FORMAT;
        note->path.assign(data + HEADER_PATH, length);
        at = HEADER_PATH + length + CHECK_SIZE;
    } else {
        return false;
    }
    note->dev = get(data + 8, 8);
    note->ino = get(data + 16, 8);
    note->birth = get(data + 24, 8);
    for (;;) {
        NoteEntry e;
        const std::size_t size = parse_entry(data + at, n - at, format, &e);
        if (size == 0) break;
        at += size;
        if (e.kind == ENTRY_MOVED) {
            // It marks the move before it: one mark, the move's own.
            if (note->entries.empty() || note->entries.back().kind != NOTE_MOVE ||
                note->entries.back().from != e.from || !note->entries.back().mark.empty())
                break;
            note->entries.back().mark = std::move(e.mark);
            continue;
        }
        note->entries.push_back(std::move(e));
    }
    return true;
}

NoteEntry note_record(off_t from, const struct iovec *parts, int count) {
    NoteEntry e;
    e.kind = NOTE_LIVE;
    e.from = from;
    off_t total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<off_t>(parts[i].iov_len);
    const off_t end = from + total;
    e.blocks.reserve(static_cast<std::size_t>(total / NOTE_BLOCK + 1));
    PartReader r{parts, count};
    for (off_t at = from; at < end;) {
        const off_t stop = std::min(block_end_after(at), end);
        const std::size_t n = static_cast<std::size_t>(stop - at);
        if (stop == end) {
            r.next(n, [&](const char *p, std::size_t k) { e.tail.append(p, k); });
        } else {
            Digest d;
            digest_init(&d);
            NoteBlock b;
            b.length = static_cast<uint32_t>(n);
            std::memset(b.lead, 0, NOTE_LEAD);
            std::size_t have = 0;
            r.next(n, [&](const char *p, std::size_t k) {
                digest_update(&d, p, k);
                const std::size_t take = std::min(k, NOTE_LEAD - have);
                std::memcpy(b.lead + have, p, take);
                have += take;
            });
            digest_final(&d, b.digest);
            e.blocks.push_back(b);
        }
        at = stop;
    }
    return e;
}

void note_record_bytes(off_t from, const struct iovec *parts, int count, std::string *out) {
    off_t total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<off_t>(parts[i].iov_len);
    const off_t end = from + total;
    // The record's blocks but its last, which is its tail: the first ends
    // where the file's block holding from ends, each next one a block on.
    const off_t first_end = block_end_after(from);
    const off_t tail_from = first_end >= end ? from : first_end + (end - 1 - first_end) / NOTE_BLOCK * NOTE_BLOCK;
    const std::size_t blocks = tail_from == from ? 0 : 1 + static_cast<std::size_t>((tail_from - first_end) / NOTE_BLOCK);
    out->clear();
    put_entry_head(out, NOTE_LIVE, false, 0, blocks, static_cast<std::size_t>(end - tail_from), from, -1);
    const std::size_t slots = out->size();
    out->resize(slots + blocks * BLOCK_SIZE);
    digest_blocks(parts, count, from, blocks, &(*out)[slots]);
    PartReader r{parts, count};
    r.next(static_cast<std::size_t>(tail_from - from), [](const char *, std::size_t) {});
    r.next(static_cast<std::size_t>(end - tail_from), [&](const char *p, std::size_t k) { out->append(p, k); });
    put_check(out, 0);
}

std::size_t note_record_size_most(std::size_t n) {
    return ENTRY_FIXED + (n / NOTE_BLOCK + 2) * BLOCK_SIZE + NOTE_BLOCK + CHECK_SIZE;
}

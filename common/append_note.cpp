// The notes of appends: their bytes, their reading and what they claim of
// a file.
#include "common/append_note.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/safe_file_internal.h"

namespace {

// The header: magic, device, inode and birth time, then (from the third
// format on) the length of the file's name and the name.  An entry:
// magic, kind, told, two spare bytes, the counts of blocks and of tail
// bytes, its first byte, then (from the third format on) the bytes held;
// its blocks (length and digest) and tail.  Each ends in a check.
const char HEADER_MAGIC[8] = {'K', 'V', 'X', 'N', 'O', 'T', 'E', '3'};
const char OLD_HEADER_MAGIC[8] = {'K', 'V', 'X', 'N', 'O', 'T', 'E', '2'};
const char ENTRY_MAGIC[4] = {'K', 'V', 'N', 'E'};
constexpr std::size_t CHECK_SIZE = 16;  // the digest that ends a header or an entry
constexpr std::size_t HEADER_FIXED = sizeof HEADER_MAGIC + 3 * 8;
constexpr std::size_t HEADER_PATH = HEADER_FIXED + 4;  // the name's length, the name following
constexpr std::size_t OLD_ENTRY_FIXED = sizeof ENTRY_MAGIC + 4 + 4 + 4 + 8;
constexpr std::size_t ENTRY_FIXED = OLD_ENTRY_FIXED + 8;
constexpr std::size_t BLOCK_SIZE = 4 + DIGEST_SIZE;
constexpr uint64_t NO_HELD = ~UINT64_C(0);  // held -1
constexpr off_t FILE_MOST = static_cast<off_t>(1) << 62;  // a stretch ends within what a file can hold
static_assert(NOTE_HEADER_MOST == HEADER_PATH + NOTE_PATH_MAX + CHECK_SIZE, "a header's most bytes");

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

// Reads n bytes of fd at offset into buffer: all of them, or false.
bool read_at(int fd, char *buffer, std::size_t n, off_t offset) {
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

// Where the file's block after the one holding byte at ends.
off_t block_end_after(off_t at) { return (at / NOTE_BLOCK + 1) * NOTE_BLOCK; }

// An entry's fixed part: magic, kind, told, two spare bytes, the counts
// of blocks and of tail bytes, its first byte and the bytes held (-1:
// none), appended to *s.
void put_entry_head(std::string *s, int kind, bool told, std::size_t blocks, std::size_t tail, off_t from,
                    off_t held) {
    s->append(ENTRY_MAGIC, sizeof ENTRY_MAGIC);
    s->push_back(static_cast<char>(kind));
    s->push_back(told ? 1 : 0);
    s->append(2, '\0');
    put32(s, static_cast<uint32_t>(blocks));
    put32(s, static_cast<uint32_t>(tail));
    put64(s, static_cast<uint64_t>(from));
    put64(s, held < 0 ? NO_HELD : static_cast<uint64_t>(held));
}

// How many of the first limit bytes of e's record the file (of size
// bytes) holds at e's place: its whole blocks whose digests agree, one
// after the other, then the bytes of its tail that the file holds and
// that match.  A file that ends within a whole block was not cut there by
// a kill: what follows the blocks before it is someone else's.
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

// The first length bytes of an earlier format's kept stretch, as a
// stretch of their own: its blocks that end within them, then the rest of
// them, which lie within its tail.
NoteEntry first_bytes(const NoteEntry &e, off_t length) {
    NoteEntry part;
    part.kind = NOTE_KEPT;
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

std::string home_directory() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    long most = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(most > 0 ? most : 16384));
    struct passwd entry, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

bool own_folder(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void put_slot(char *slot, std::size_t length, const unsigned char *digest) {
    for (int b = 0; b < 4; ++b) slot[b] = static_cast<char>(length >> (8 * b));
    std::memcpy(slot + 4, digest, DIGEST_SIZE);
}

// The slot of block i of a record written at from: its length and the
// digest of its bytes, which start at the record's byte start.
void digest_block(PartReader *r, off_t from, std::size_t i, char *slot) {
    const off_t start = i == 0 ? from : (from / NOTE_BLOCK + static_cast<off_t>(i)) * NOTE_BLOCK;
    const std::size_t length = static_cast<std::size_t>(block_end_after(start) - start);
    Digest d;
    digest_init(&d);
    r->next(length, [&](const char *p, std::size_t k) { digest_update(&d, p, k); });
    unsigned char digest[DIGEST_SIZE];
    digest_final(&d, digest);
    put_slot(slot, length, digest);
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
        for (int k = 0; k < got; ++k) put_slot(slots + (i + k) * BLOCK_SIZE, whole, digests[k]);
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

}  // namespace

off_t NoteEntry::end() const {
    off_t at = from;
    for (const NoteBlock &b : blocks) at += b.length;
    return at + static_cast<off_t>(tail.size());
}

uint64_t note_birth(int fd) {
    struct statx st;
    return ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) == 0 ? note_birth_of(st) : 0;
}

uint64_t note_birth_of(const struct statx &sx) {
    if (!(sx.stx_mask & STATX_BTIME) || std::getenv(NOTE_NO_BIRTH_SETTING)) return 0;
    return static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
}

bool note_of_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev == static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
}

bool note_of_moved_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev != static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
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

std::string note_entry_bytes(const NoteEntry &e) {
    std::string s;
    s.reserve(ENTRY_FIXED + e.blocks.size() * BLOCK_SIZE + e.tail.size() + CHECK_SIZE);
    put_entry_head(&s, e.kind, e.told, e.blocks.size(), e.tail.size(), e.from, e.held);
    for (const NoteBlock &b : e.blocks) {
        put32(&s, b.length);
        s.append(reinterpret_cast<const char *>(b.digest), DIGEST_SIZE);
    }
    s += e.tail;
    put_check(&s, 0);
    return s;
}

bool note_parse(const char *data, std::size_t n, NoteFile *note) {
    *note = NoteFile();
    std::size_t at;
    if (n >= HEADER_FIXED + CHECK_SIZE && std::memcmp(data, OLD_HEADER_MAGIC, sizeof OLD_HEADER_MAGIC) == 0) {
        if (!check_holds(data, HEADER_FIXED)) return false;
        note->old = true;
        at = HEADER_FIXED + CHECK_SIZE;
    } else if (n >= HEADER_PATH + CHECK_SIZE && std::memcmp(data, HEADER_MAGIC, sizeof HEADER_MAGIC) == 0) {
        const uint64_t length = get(data + HEADER_FIXED, 4);
        if (length > NOTE_PATH_MAX || length > n - HEADER_PATH - CHECK_SIZE || !check_holds(data, HEADER_PATH + length))
            return false;
        note->path.assign(data + HEADER_PATH, length);
        at = HEADER_PATH + length + CHECK_SIZE;
    } else {
        return false;
    }
    note->dev = get(data + 8, 8);
    note->ino = get(data + 16, 8);
    note->birth = get(data + 24, 8);
    const std::size_t fixed = note->old ? OLD_ENTRY_FIXED : ENTRY_FIXED;
    while (n - at >= fixed + CHECK_SIZE) {
        const char *p = data + at;
        if (std::memcmp(p, ENTRY_MAGIC, sizeof ENTRY_MAGIC) != 0) break;
        NoteEntry e;
        e.kind = static_cast<unsigned char>(p[4]);
        e.told = p[5] != 0;
        const uint64_t blocks = get(p + 8, 4), tail = get(p + 12, 4), from = get(p + 16, 8);
        const uint64_t held = note->old ? NO_HELD : get(p + 24, 8);
        const std::size_t room = n - at - fixed - CHECK_SIZE;
        if ((e.kind != NOTE_LIVE && e.kind != NOTE_KEPT) || tail > static_cast<uint64_t>(NOTE_BLOCK) ||
            blocks > room / BLOCK_SIZE || blocks * BLOCK_SIZE + tail > room || from > static_cast<uint64_t>(FILE_MOST))
            break;
        const std::size_t size = fixed + blocks * BLOCK_SIZE + tail;
        if (!check_holds(p, size)) break;
        e.from = static_cast<off_t>(from);
        const char *b = p + fixed;
        bool sound = true;
        e.blocks.resize(blocks);
        for (NoteBlock &block : e.blocks) {
            block.length = static_cast<uint32_t>(get(b, 4));
            sound = sound && block.length >= 1 && block.length <= static_cast<uint32_t>(NOTE_BLOCK);
            std::memcpy(block.digest, b + 4, DIGEST_SIZE);
            b += BLOCK_SIZE;
        }
        e.tail.assign(b, tail);
        const off_t end = e.end();
        // A live record has a last block; a kept one held a part of itself,
        // short of the whole record (which would be a finished write).
        if (held != NO_HELD)
            e.held = held < static_cast<uint64_t>(end - e.from) ? static_cast<off_t>(held) : -2;
        if (e.kind == NOTE_LIVE)
            sound = sound && held == NO_HELD && !e.tail.empty();
        else
            sound = sound && e.held != 0 && e.held != -2;
        if (!sound || end > FILE_MOST || end == e.from) break;
        note->entries.push_back(std::move(e));
        at += size + CHECK_SIZE;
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
            r.next(n, [&](const char *p, std::size_t k) { digest_update(&d, p, k); });
            NoteBlock b;
            b.length = static_cast<uint32_t>(n);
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
    put_entry_head(out, NOTE_LIVE, false, blocks, static_cast<std::size_t>(end - tail_from), from, -1);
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

std::vector<NoteClaim> note_claims(const NoteFile &n, int fd, off_t size) {
    std::vector<NoteClaim> claims;
    for (const NoteEntry &e : n.entries) {
        const off_t record = e.end() - e.from;
        NoteClaim c;
        c.from = e.from;
        c.live = e.kind == NOTE_LIVE;
        c.told = !c.live && e.told;
        if (e.kind == NOTE_KEPT && e.held < 0) {
            // A stretch of an earlier format's note: its record is unknown.
            c.length = matched(e, fd, size, record);
            if (c.length > 0) c.kept = first_bytes(e, c.length);
        } else {
            // A record the file holds whole is a finished write.
            const off_t whole = matched(e, fd, size, record);
            if (whole == record) continue;
            c.length = e.kind == NOTE_LIVE ? whole : e.held <= whole ? e.held : matched(e, fd, size, e.held);
            if (c.length > 0) {
                c.kept = e;
                c.kept.held = c.length;
            }
        }
        if (c.length <= 0) continue;
        c.kept.kind = NOTE_KEPT;
        c.kept.told = c.told;
        claims.push_back(std::move(c));
    }
    std::sort(claims.begin(), claims.end(), [](const NoteClaim &a, const NoteClaim &b) { return a.from < b.from; });
    return claims;
}

bool note_matches(const NoteFile &n, int fd, off_t size) {
    for (const NoteEntry &e : n.entries)
        if (matched(e, fd, size, e.end() - e.from) > 0) return true;
    return false;
}

bool note_trusted(const struct stat &note, const struct stat &file, const struct stat &folder, bool own_only) {
    if (note.st_uid == ::geteuid()) return true;
    if (own_only) return false;
    if (note.st_uid == 0 || note.st_uid == file.st_uid) return true;
    if (!(file.st_mode & S_IWGRP) || note.st_gid != file.st_gid) return false;
    const bool given_by_folder = (folder.st_mode & S_ISGID) && folder.st_gid == file.st_gid;
    return !given_by_folder || !(folder.st_mode & S_IWOTH);
}

NoteState note_load(const std::string &name, const struct stat &file, uint64_t birth, bool own_only, NoteFile *n,
                    struct stat *st, bool moved) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return NoteState::Absent;
        ::lstat(name.c_str(), st);
        return NoteState::Foreign;
    }
    NoteState state = NoteState::Foreign;
    struct stat folder = {};
    if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_nlink == 1 &&
        (st->st_uid == ::geteuid() || ::stat((safe_internal::folder_of(name) + ".").c_str(), &folder) == 0) &&
        note_trusted(*st, file, folder, own_only)) {
        state = NoteState::Stale;
        if (st->st_size <= NOTE_SIZE_MAX) {
            std::string bytes(static_cast<std::size_t>(st->st_size), '\0');
            if (read_at(fd, &bytes[0], bytes.size(), 0) && note_parse(bytes.data(), bytes.size(), n) &&
                (moved ? note_of_moved_file(*n, file, birth) : note_of_file(*n, file, birth)))
                state = NoteState::Usable;
        }
    }
    ::close(fd);
    return state;
}

bool note_read_header(int fd, off_t size, NoteFile *n) {
    char bytes[NOTE_HEADER_MOST];
    const std::size_t length = static_cast<std::size_t>(std::min<off_t>(size, sizeof bytes));
    if (!read_at(fd, bytes, length, 0) || !note_parse(bytes, length, n)) return false;
    n->entries.clear();  // those within the bytes read, not all of them
    return true;
}

std::string note_home_folder(bool make) {
    std::string home = home_directory();
    if (home.empty()) return std::string();
    std::string folder = home + (home.back() == '/' ? "" : "/") + NOTE_HOME_FOLDER;
    if (!own_folder(folder)) {
        struct stat st;
        if (!make || ::lstat(folder.c_str(), &st) == 0 || errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0 ||
            !own_folder(folder))
            return std::string();
    }
    return folder + "/";
}

std::string note_place(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino));
}

std::string note_name(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + "." + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino)) + NOTE_MARK;
}

std::string note_link_name(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + "." + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino)) + NOTE_LINK_MARK;
}

bool note_name_numbers(const std::string &name, const char *mark, uint64_t *dev, uint64_t *ino) {
    const std::size_t tail = std::strlen(mark);
    if (name.size() < tail + 4 || name[0] != '.' || name.compare(name.size() - tail, tail, mark) != 0) return false;
    const std::string numbers = name.substr(1, name.size() - 1 - tail);
    const std::size_t dash = numbers.find('-');
    if (dash == std::string::npos) return false;
    auto number = [](const std::string &digits, uint64_t *v) {
        if (digits.empty() || digits.size() > 20) return false;
        uint64_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            const uint64_t d = static_cast<uint64_t>(c - '0');
            if (n > (UINT64_MAX - d) / 10) return false;
            n = n * 10 + d;
        }
        *v = n;
        return true;
    };
    // Numbers as the names are made, without leading zeros.
    return number(numbers.substr(0, dash), dev) && number(numbers.substr(dash + 1), ino) &&
           name == "." + std::to_string(*dev) + "-" + std::to_string(*ino) + mark;
}

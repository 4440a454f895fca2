// The notes of appends: their bytes, their reading and what they claim of
// a file.
#include "common/append_note.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char HEADER_MAGIC[8] = {'K', 'V', 'X', 'N', 'O', 'T', 'E', '2'};
const char ENTRY_MAGIC[4] = {'K', 'V', 'N', 'E'};
constexpr std::size_t CHECK_SIZE = 16;  // the digest that ends a header or an entry
constexpr std::size_t HEADER_SIZE = sizeof HEADER_MAGIC + 3 * 8 + CHECK_SIZE;
// Magic, kind, told, two spare bytes, the counts of blocks and of tail
// bytes, and the first byte.
constexpr std::size_t ENTRY_FIXED = sizeof ENTRY_MAGIC + 4 + 4 + 4 + 8;
constexpr std::size_t BLOCK_SIZE = 4 + DIGEST_SIZE;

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

NoteBlock digested(const char *data, std::size_t n) {
    NoteBlock b;
    b.length = static_cast<uint32_t>(n);
    digest_of(data, n, b.digest);
    return b;
}

// How much of the chain of entries (each starting where the one before
// ends) the file claims from the chain's start; *claimed gets it as a kept
// entry.
off_t match_chain(const std::vector<const NoteEntry *> &chain, int fd, off_t size, NoteEntry *claimed) {
    const off_t from = chain.front()->from;
    claimed->kind = NOTE_KEPT;
    claimed->from = from;
    off_t at = from;
    char buffer[NOTE_BLOCK];
    for (const NoteEntry *e : chain) {
        if (e->from != at) break;
        for (const NoteBlock &b : e->blocks) {
            // A file that ends within a whole block was not cut there by a
            // kill: what follows the blocks before it is someone else's.
            if (size - at < static_cast<off_t>(b.length) || !read_at(fd, buffer, b.length, at)) return at - from;
            unsigned char digest[DIGEST_SIZE];
            digest_of(buffer, b.length, digest);
            if (std::memcmp(digest, b.digest, DIGEST_SIZE) != 0) return at - from;
            claimed->blocks.push_back(b);
            at += b.length;
        }
        if (e->tail.empty()) continue;
        const off_t n = std::min<off_t>(std::max<off_t>(size - at, 0), static_cast<off_t>(e->tail.size()));
        if (n == 0 || !read_at(fd, buffer, static_cast<std::size_t>(n), at) ||
            std::memcmp(buffer, e->tail.data(), static_cast<std::size_t>(n)) != 0)
            return at - from;
        if (n < static_cast<off_t>(e->tail.size())) {  // the file ends within the last block
            claimed->tail.assign(buffer, static_cast<std::size_t>(n));
            return at + n - from;
        }
        claimed->blocks.push_back(digested(e->tail.data(), e->tail.size()));
        at += n;
    }
    return at - from;
}

NoteClaim claim_of(const std::vector<const NoteEntry *> &chain, int fd, off_t size, bool live) {
    NoteClaim c;
    c.from = chain.front()->from;
    c.live = live;
    c.told = !live && chain.front()->told;
    c.length = match_chain(chain, fd, size, &c.kept);
    c.kept.told = c.told;
    return c;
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

}  // namespace

off_t NoteEntry::end() const {
    off_t at = from;
    for (const NoteBlock &b : blocks) at += b.length;
    return at + static_cast<off_t>(tail.size());
}

uint64_t note_birth(int fd) {
    if (std::getenv(NOTE_NO_BIRTH_SETTING)) return 0;
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME)) return 0;
    return static_cast<uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
}

bool note_of_file(const NoteFile &n, const struct stat &st, uint64_t birth) {
    return n.dev == static_cast<uint64_t>(st.st_dev) && n.ino == static_cast<uint64_t>(st.st_ino) &&
           (n.birth == 0 || birth == 0 || n.birth == birth);
}

std::string note_header_bytes(uint64_t dev, uint64_t ino, uint64_t birth) {
    std::string s(HEADER_MAGIC, sizeof HEADER_MAGIC);
    put64(&s, dev);
    put64(&s, ino);
    put64(&s, birth);
    put_check(&s, 0);
    return s;
}

std::string note_entry_bytes(const NoteEntry &e) {
    std::string s(ENTRY_MAGIC, sizeof ENTRY_MAGIC);
    s.reserve(ENTRY_FIXED + e.blocks.size() * BLOCK_SIZE + e.tail.size() + CHECK_SIZE);
    s.push_back(static_cast<char>(e.kind));
    s.push_back(e.told ? 1 : 0);
    s.append(2, '\0');
    put32(&s, static_cast<uint32_t>(e.blocks.size()));
    put32(&s, static_cast<uint32_t>(e.tail.size()));
    put64(&s, static_cast<uint64_t>(e.from));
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
    if (n < HEADER_SIZE || std::memcmp(data, HEADER_MAGIC, sizeof HEADER_MAGIC) != 0 ||
        !check_holds(data, HEADER_SIZE - CHECK_SIZE))
        return false;
    note->dev = get(data + 8, 8);
    note->ino = get(data + 16, 8);
    note->birth = get(data + 24, 8);
    std::size_t at = HEADER_SIZE;
    while (n - at >= ENTRY_FIXED + CHECK_SIZE) {
        const char *p = data + at;
        if (std::memcmp(p, ENTRY_MAGIC, sizeof ENTRY_MAGIC) != 0) break;
        NoteEntry e;
        e.kind = static_cast<unsigned char>(p[4]);
        e.told = p[5] != 0;
        const uint64_t blocks = get(p + 8, 4), tail = get(p + 12, 4), from = get(p + 16, 8);
        const std::size_t room = n - at - ENTRY_FIXED - CHECK_SIZE;
        if ((e.kind != NOTE_LIVE && e.kind != NOTE_KEPT) || tail > static_cast<uint64_t>(NOTE_BLOCK) ||
            blocks > room / BLOCK_SIZE || blocks * BLOCK_SIZE + tail > room || from > (UINT64_C(1) << 62))
            break;
        const std::size_t size = ENTRY_FIXED + blocks * BLOCK_SIZE + tail;
        if (!check_holds(p, size)) break;
        e.from = static_cast<off_t>(from);
        const char *b = p + ENTRY_FIXED;
        bool sound = true;
        e.blocks.resize(blocks);
        for (NoteBlock &block : e.blocks) {
            block.length = static_cast<uint32_t>(get(b, 4));
            sound = sound && block.length >= 1 && block.length <= static_cast<uint32_t>(NOTE_BLOCK);
            std::memcpy(block.digest, b + 4, DIGEST_SIZE);
            b += BLOCK_SIZE;
        }
        e.tail.assign(b, tail);
        // A stretch ends within what a file can hold.
        if (!sound || e.end() > (static_cast<off_t>(1) << 62)) break;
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

std::vector<NoteClaim> note_claims(const NoteFile &n, int fd, off_t size) {
    std::vector<NoteClaim> claims;
    std::vector<const NoteEntry *> live;
    for (const NoteEntry &e : n.entries) {
        if (e.kind == NOTE_LIVE) {
            live.push_back(&e);
        } else {
            NoteClaim c = claim_of({&e}, fd, size, false);
            if (c.length > 0) claims.push_back(c);
        }
    }
    if (!live.empty()) {
        NoteClaim c = claim_of(live, fd, size, true);
        if (c.length > 0) claims.push_back(c);
    }
    std::sort(claims.begin(), claims.end(), [](const NoteClaim &a, const NoteClaim &b) { return a.from < b.from; });
    return claims;
}

NoteState note_load(const std::string &name, const struct stat &file, uint64_t birth, bool own_only, NoteFile *n,
                    struct stat *st) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return NoteState::Absent;
        ::lstat(name.c_str(), st);
        return NoteState::Foreign;
    }
    NoteState state = NoteState::Foreign;
    const uid_t self = ::geteuid();
    if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_nlink == 1 &&
        (st->st_uid == self || (!own_only && (st->st_uid == file.st_uid || st->st_uid == 0)))) {
        state = NoteState::Stale;
        if (st->st_size <= NOTE_SIZE_MAX) {
            std::string bytes(static_cast<std::size_t>(st->st_size), '\0');
            if (read_at(fd, &bytes[0], bytes.size(), 0) && note_parse(bytes.data(), bytes.size(), n) &&
                note_of_file(*n, file, birth))
                state = NoteState::Usable;
        }
    }
    ::close(fd);
    return state;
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

std::string note_home_place(const std::string &folder, dev_t dev, ino_t ino) {
    return folder + std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino));
}

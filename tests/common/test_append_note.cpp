// The notes of appends: their digests, their bytes, and what a note claims
// of a file, which is only what matches it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/append_note.h"
#include "common/digest.h"

namespace {

std::string hex(const unsigned char *p, size_t n) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", p[i]);
        s += two;
    }
    return s;
}

std::string counting(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xff);
    return s;
}

// BLAKE2b as Python's hashlib computes it (hashlib.blake2b(data,
// digest_size=n).hexdigest()), also when the bytes come in pieces that
// cut its 128-byte blocks anywhere.
TEST(Digest, IsBlake2bAsOthersComputeIt) {
    const std::string big = counting(5120);
    struct Case {
        std::string data;
        size_t size;
        const char *want;
    } cases[] = {
        {"", 32, "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
        {"abc", 32, "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
        {"abc", 64,
         "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17"
         "d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
        {big.substr(0, 128), 32, "c3582f71ebb2be66fa5dd750f80baae97554f3b015663c8be377cfcb2488c1d1"},
        {big.substr(0, 129), 16, "aaf1b0371f6d4ee49ee4fb5ddd9c49ef"},
        {big, 32, "f4695e17cafe51338ed46bf561294b3e64f704eb050dcc9529e32d912a5ac0f4"},
    };
    for (const Case &c : cases) {
        for (size_t piece : {size_t(1), size_t(127), size_t(128), size_t(129), size_t(1000), c.data.size() + 1}) {
            Digest d;
            digest_init(&d, c.size);
            for (size_t at = 0; at < c.data.size(); at += piece)
                digest_update(&d, c.data.data() + at, std::min(piece, c.data.size() - at));
            unsigned char out[DIGEST_MAX];
            digest_final(&d, out);
            EXPECT_EQ(hex(out, c.size), c.want) << c.data.size() << " bytes in pieces of " << piece;
        }
    }
}

// A file of the test's own, in memory.
struct MemFile {
    int fd = ::memfd_create("note-test", 0);
    ~MemFile() { ::close(fd); }
    void set(const std::string &bytes) {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
};

NoteEntry record_at(off_t from, const std::string &bytes) {
    struct iovec part = {const_cast<char *>(bytes.data()), bytes.size()};
    return note_record(from, &part, 1);
}

NoteFile note_of(std::vector<NoteEntry> entries) {
    NoteFile n;
    n.entries = std::move(entries);
    return n;
}

// What a note claims of a file: the bytes of its record that the file
// holds where the record went, whole blocks by their digests, the last
// one byte by byte; and nothing of bytes that do not match, whatever the
// file's length.  A kill stops a write where one of the file's 4096-byte
// blocks ends: a file that ends inside a whole block of the record has
// someone else's bytes there.
TEST(AppendNote, ClaimsOnlyWhatMatchesTheRecord) {
    const std::string before(100, 'u');  // the user's lines before the append
    std::string record;
    for (int i = 0; record.size() < 10000; ++i) record += std::to_string(i) + " " + std::to_string(i * 0.5) + "\n";
    record.resize(10000);
    const std::string hand = "# hand\n0 0\n1 1\n\n";
    const NoteFile note = note_of({record_at(100, record)});
    struct Case {
        const char *what;
        std::string file;
        off_t claimed;  // bytes from 100 on, 0: none
        bool last;      // the claim ends the file
    } cases[] = {
        {"the whole record", before + record, 10000, true},
        {"cut where the first block of the file ends", before + record.substr(0, 3996), 3996, true},
        {"cut where the second block ends", before + record.substr(0, 8092), 8092, true},
        {"cut inside the last block", before + record.substr(0, 9000), 9000, true},
        {"cut where a block ends, then the user's lines", before + record.substr(0, 3996) + hand, 3996, false},
        {"the whole record, then the user's lines", before + record + hand, 10000, false},
        {"cut inside a whole block, then the user's lines", before + record.substr(0, 5000) + hand, 3996, false},
        {"the user's lines in its place", before + hand, 0, false},
        {"other bytes of the same length", before + std::string(10000, 'x'), 0, false},
        {"the record one byte later", before + "\n" + record, 0, false},
        {"a file shorter than where it began", before.substr(0, 50), 0, false},
        {"nothing written", before, 0, false},
    };
    MemFile f;
    for (const Case &c : cases) {
        f.set(c.file);
        std::vector<NoteClaim> claims = note_claims(note, f.fd, static_cast<off_t>(c.file.size()));
        if (c.claimed == 0) {
            EXPECT_TRUE(claims.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(claims.size(), 1u) << c.what;
        EXPECT_EQ(claims[0].from, 100) << c.what;
        EXPECT_EQ(claims[0].length, c.claimed) << c.what;
        EXPECT_EQ(claims[0].from + claims[0].length == static_cast<off_t>(c.file.size()), c.last) << c.what;
        EXPECT_TRUE(claims[0].live) << c.what;
        // What it claims, kept, claims the same of the same file.
        std::vector<NoteClaim> again = note_claims(note_of({claims[0].kept}), f.fd, static_cast<off_t>(c.file.size()));
        ASSERT_EQ(again.size(), 1u) << c.what;
        EXPECT_EQ(again[0].length, c.claimed) << c.what;
        EXPECT_FALSE(again[0].live) << c.what;
    }
}

// Records one after the other claim as one stretch, as far as they
// match; a kept stretch claims on its own.
TEST(AppendNote, RecordsChainAndKeptStretchesStandAlone) {
    const std::string a(5000, 'a'), b(3000, 'b'), hand = "# hand\n";
    MemFile f;
    const std::string file = "x" + a + b;
    f.set(file);
    NoteFile n = note_of({record_at(1, a), record_at(5001, b)});
    std::vector<NoteClaim> claims = note_claims(n, f.fd, static_cast<off_t>(file.size()));
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].from, 1);
    EXPECT_EQ(claims[0].length, 8000);

    const std::string later = "x" + a.substr(0, 4095) + hand + b;  // a cut, the user's line, then b
    f.set(later);
    NoteEntry kept = record_at(1, a.substr(0, 4095));
    kept.kind = NOTE_KEPT;
    kept.told = true;
    n = note_of({kept, record_at(static_cast<off_t>(later.size() - b.size()), b)});
    claims = note_claims(n, f.fd, static_cast<off_t>(later.size()));
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0].from, 1);
    EXPECT_EQ(claims[0].length, 4095);
    EXPECT_TRUE(claims[0].told);
    EXPECT_EQ(claims[1].from, static_cast<off_t>(later.size() - b.size()));
    EXPECT_EQ(claims[1].length, 3000);
}

// A note's bytes read back as written; an entry cut short or spoiled is
// ignored with every entry after it, and a note without a whole header is
// none.
TEST(AppendNote, BytesReadBackAndSpoiledEntriesAreIgnored) {
    NoteEntry kept = record_at(7, std::string(9000, 'k'));
    kept.kind = NOTE_KEPT;
    kept.told = true;
    const NoteEntry live = record_at(9100, "# B\n3 4\n\n");
    const std::string header = note_header_bytes(11, 22, 33), first = note_entry_bytes(kept),
                      second = note_entry_bytes(live), bytes = header + first + second;
    NoteFile n;
    ASSERT_TRUE(note_parse(bytes.data(), bytes.size(), &n));
    EXPECT_EQ(n.dev, 11u);
    EXPECT_EQ(n.ino, 22u);
    EXPECT_EQ(n.birth, 33u);
    ASSERT_EQ(n.entries.size(), 2u);
    EXPECT_EQ(n.entries[0].kind, NOTE_KEPT);
    EXPECT_TRUE(n.entries[0].told);
    EXPECT_EQ(n.entries[0].from, 7);
    EXPECT_EQ(n.entries[0].end(), 9007);
    EXPECT_EQ(note_entry_bytes(n.entries[0]), first);
    EXPECT_EQ(note_entry_bytes(n.entries[1]), second);

    struct Case {
        const char *what;
        std::string bytes;
        bool note;
        size_t entries;
    } cases[] = {
        {"the last entry cut short", header + first + second.substr(0, second.size() - 1), true, 1},
        {"the first entry cut short", header + first.substr(0, 40), true, 0},
        {"a byte of the first entry spoiled", header + first.substr(0, 30) + "?" + first.substr(31) + second, true, 0},
        {"the header alone", header, true, 0},
        {"a spoiled header", "?" + bytes.substr(1), false, 0},
        {"a header cut short", header.substr(0, header.size() - 1), false, 0},
        {"nothing", "", false, 0},
    };
    for (const Case &c : cases) {
        NoteFile m;
        EXPECT_EQ(note_parse(c.bytes.data(), c.bytes.size(), &m), c.note) << c.what;
        EXPECT_EQ(m.entries.size(), c.entries) << c.what;
    }
}

}  // namespace

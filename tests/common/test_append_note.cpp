// The notes of appends: their digests, their bytes, and what a note claims
// of a file, which is only what matches it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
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

// Four messages of one length digested side by side give what each gives
// on its own.
TEST(Digest, FourAtOnceAreEachAsAlone) {
    const std::string big = counting(4 * 4096 + 7);
    for (size_t n : {size_t(128), size_t(256), size_t(4096)}) {
        const unsigned char *data[4];
        unsigned char four[4][DIGEST_SIZE], *out[4];
        for (int k = 0; k < 4; ++k) {
            data[k] = reinterpret_cast<const unsigned char *>(big.data()) + k * n + k;  // unaligned too
            out[k] = four[k];
        }
        digest_of_four(data, n, out);
        for (int k = 0; k < 4; ++k) {
            unsigned char alone[DIGEST_SIZE];
            digest_of(data[k], n, alone);
            EXPECT_EQ(hex(four[k], DIGEST_SIZE), hex(alone, DIGEST_SIZE)) << n << " bytes, message " << k;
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
// file's length.  A record the file holds whole is a finished write: it
// claims nothing, whatever follows it, but its note is found to match the
// file.  A kill stops a write where one of the file's 4096-byte blocks
// ends: a record the file holds up to inside a whole block, other bytes
// after it (a torn line removed by hand, lines added), or that goes on
// with its own next bytes where the match stops, was changed since and
// claims nothing.
TEST(AppendNote, ClaimsOnlyWhatMatchesARecordHeldInPart) {
    const std::string before(100, 'u');  // the user's lines before the append
    std::string record;
    for (int i = 0; record.size() < 10000; ++i) record += std::to_string(i) + " " + std::to_string(i * 0.5) + "\n";
    record.resize(10000);
    const std::string hand = "# hand\n0 0\n1 1\n\n";
    const std::string torn = record.substr(0, 8092);  // a kill where the file's second block ends
    const NoteFile note = note_of({record_at(100, record)});
    struct Case {
        const char *what;
        std::string file;
        off_t claimed;  // bytes from 100 on, 0: none
        bool last;      // the claim ends the file
        bool matches;   // the file holds the record's first bytes at its place
        bool changed;   // the file was changed since the record was written
    } cases[] = {
        {"the whole record", before + record, 0, false, true, false},
        {"the whole record, then the user's lines", before + record + hand, 0, false, true, false},
        {"cut where the first block of the file ends", before + record.substr(0, 3996), 3996, true, true, false},
        {"cut where the second block ends", before + torn, 8092, true, true, false},
        {"cut inside the last block", before + record.substr(0, 9000), 9000, true, true, false},
        {"cut where a block ends, then the user's lines", before + record.substr(0, 3996) + hand, 3996, false, true,
         false},
        {"cut where a block ends, then lines that begin as the record goes on",
         before + record.substr(0, 3996) + record.substr(3996, 32) + "\n" + hand, 0, false, true, true},
        {"cut inside a whole block, then the user's lines", before + record.substr(0, 5000) + hand, 0, false, true,
         true},
        {"cut where a block ends, its torn last line removed by hand",
         before + torn.substr(0, torn.rfind('\n') + 1), 0, false, true, true},
        {"the record but its last byte, then the user's lines", before + record.substr(0, 9999) + hand, 0, false,
         true, true},
        {"the user's lines in its place", before + hand, 0, false, false, false},
        {"other bytes of the same length", before + std::string(10000, 'x'), 0, false, false, false},
        {"the record one byte later", before + "\n" + record, 0, false, false, false},
        {"a file shorter than where it began", before.substr(0, 50), 0, false, false, false},
        {"nothing written", before, 0, false, false, false},
    };
    MemFile f;
    for (const Case &c : cases) {
        f.set(c.file);
        std::vector<off_t> changed;
        std::vector<NoteClaim> claims = note_claims(note, f.fd, static_cast<off_t>(c.file.size()), &changed);
        EXPECT_EQ(note_matches(note, f.fd, static_cast<off_t>(c.file.size())), c.matches) << c.what;
        EXPECT_EQ(changed, c.changed ? std::vector<off_t>{100} : std::vector<off_t>{}) << c.what;
        if (c.claimed == 0) {
            EXPECT_TRUE(claims.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(claims.size(), 1u) << c.what;
        EXPECT_EQ(claims[0].from, 100) << c.what;
        EXPECT_EQ(claims[0].length, c.claimed) << c.what;
        EXPECT_EQ(claims[0].from + claims[0].length == static_cast<off_t>(c.file.size()), c.last) << c.what;
        EXPECT_TRUE(claims[0].live) << c.what;
        // What it claims, kept, claims the same of the same file, and
        // nothing once the file holds the whole record there (a copy of
        // the file restored over it, the same bytes written again).
        const NoteFile kept = note_of({claims[0].kept});
        std::vector<NoteClaim> again = note_claims(kept, f.fd, static_cast<off_t>(c.file.size()));
        ASSERT_EQ(again.size(), 1u) << c.what;
        EXPECT_EQ(again[0].length, c.claimed) << c.what;
        EXPECT_FALSE(again[0].live) << c.what;
        f.set(before + record + hand);
        EXPECT_TRUE(note_claims(kept, f.fd, static_cast<off_t>(before.size() + record.size() + hand.size())).empty())
            << c.what;
    }
}

// The note claims length bytes from `from` of a file holding `file`
// (length 0: nothing).
void expect_claim(const NoteFile &note, const std::string &file, off_t from, off_t length, const char *what) {
    MemFile f;
    f.set(file);
    std::vector<NoteClaim> claims = note_claims(note, f.fd, static_cast<off_t>(file.size()));
    if (length == 0) {
        EXPECT_TRUE(claims.empty()) << what;
        return;
    }
    ASSERT_EQ(claims.size(), 1u) << what;
    EXPECT_EQ(claims[0].from, from) << what;
    EXPECT_EQ(claims[0].length, length) << what;
}

// Each record is judged on its own: one the file holds whole claims
// nothing, the one a kill cut short claims its part.
TEST(AppendNote, EachRecordIsJudgedOnItsOwn) {
    const std::string a(5000, 'a'), b(9000, 'b');
    const NoteFile n = note_of({record_at(1, a), record_at(5001, b)});
    struct Case {
        const char *what;
        std::string file;
        off_t from, length;  // the claim; length 0: none
    } cases[] = {
        {"both whole", "x" + a + b, 0, 0},
        {"the first whole, the second cut", "x" + a + b.substr(0, 8192 - 5001), 5001, 8192 - 5001},
        {"the first cut", "x" + a.substr(0, 4095), 1, 4095},
    };
    for (const Case &c : cases) expect_claim(n, c.file, c.from, c.length, c.what);
}

// The entry of a record written straight into its bytes is the entry
// note_record makes, within the room note_record_size_most says, wherever
// the record starts and however it is cut into parts.
TEST(AppendNote, ARecordsEntryIsWrittenWithinItsRoom) {
    const std::string record = counting(10000);
    for (off_t from : {off_t(0), off_t(1), off_t(4095), off_t(4096), off_t(100000)}) {
        for (size_t n : {size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(10000)}) {
            for (size_t cut : {size_t(0), size_t(1), n / 2}) {
                struct iovec parts[2] = {{const_cast<char *>(record.data()), cut},
                                         {const_cast<char *>(record.data()) + cut, n - cut}};
                std::string bytes;
                bytes.reserve(note_record_size_most(n));
                const size_t room = bytes.capacity();
                note_record_bytes(from, parts, 2, &bytes);
                EXPECT_EQ(bytes, note_entry_bytes(note_record(from, parts, 2))) << from << " " << n << " " << cut;
                EXPECT_EQ(bytes.capacity(), room) << from << " " << n << " " << cut;
            }
        }
    }
    // A long record, whose blocks several threads digest.
    const std::string big = counting(10 << 20);
    struct iovec parts[3] = {{const_cast<char *>(big.data()), 12345},
                             {const_cast<char *>(big.data()) + 12345, (6 << 20) - 12345},
                             {const_cast<char *>(big.data()) + (6 << 20), big.size() - (6 << 20)}};
    std::string bytes;
    note_record_bytes(777, parts, 3, &bytes);
    EXPECT_EQ(bytes, note_entry_bytes(note_record(777, parts, 3)));
}

// A long record's blocks are matched four at a time where they can be:
// the claim still ends at the first block that does not match, and a
// record whose later blocks are in their place, or that the file holds up
// to inside a block of its own, was changed, not cut, and claims nothing.
TEST(AppendNote, ALongRecordIsMatchedBlockByBlock) {
    const std::string record = counting(40000), hand = "# hand\n";
    const NoteFile note = note_of({record_at(0, record)});
    std::string spoiled = record;
    spoiled[5 * 4096 + 17] ^= 1;
    struct Case {
        const char *what;
        std::string file;
        off_t claimed;
    } cases[] = {
        {"the whole record", record, 0},
        {"cut where its sixth block ends", record.substr(0, 6 * 4096), 6 * 4096},
        {"cut where its ninth block ends", record.substr(0, 9 * 4096), 9 * 4096},
        {"cut where its sixth block ends, then lines", record.substr(0, 6 * 4096) + hand, 6 * 4096},
        {"a byte of its sixth block another", spoiled, 0},
        {"cut inside its third block", record.substr(0, 2 * 4096 + 100), 0},
    };
    for (const Case &c : cases) expect_claim(note, c.file, 0, c.claimed, c.what);
}

// Right before a cut, a stretch a note claims is proven to end the file:
// every whole block by its digest and the last bytes one by one, to the
// file's last byte.  A byte changed anywhere in it, or a byte after it,
// and it is not cut.
TEST(AppendNote, AStretchIsProvenToEndTheFileBeforeItIsCut) {
    const std::string before(100, 'u');
    std::string record;
    for (int i = 0; record.size() < 10000; ++i) record += std::to_string(i) + " " + std::to_string(i * 0.5) + "\n";
    const std::string torn = record.substr(0, 8092);  // a kill where the file's second block ends
    MemFile f;
    f.set(before + torn);
    const std::vector<NoteClaim> claims = note_claims(note_of({record_at(100, record)}), f.fd, 100 + 8092);
    ASSERT_EQ(claims.size(), 1u);
    std::string first_block_spoiled = before + torn, last_byte_spoiled = before + torn;
    first_block_spoiled[300] ^= 1;
    last_byte_spoiled.back() ^= 1;
    const struct {
        const char *what;
        std::string file;
        bool holds;
    } cases[] = {
        {"as the kill left it", before + torn, true},
        {"a byte of its first block another", first_block_spoiled, false},
        {"its last byte another", last_byte_spoiled, false},
        {"a byte added after it", before + torn + "#", false},
        {"a byte shorter", before + torn.substr(0, torn.size() - 1), false},
    };
    for (const auto &c : cases) {
        f.set(c.file);
        EXPECT_EQ(note_stretch_holds(claims[0].kept, f.fd, static_cast<off_t>(c.file.size())), c.holds) << c.what;
    }
}

// A move an earlier version noted, with the lines that move, is read back
// as written, and so is the mark written once they were in place.  It is
// held, and so read, only while the file holds exactly the bytes it names
// as a killed repair left them: the lines that move, a first part of them
// in their new place and the rest still in their old place (the bytes of
// other killed appends that were to go with them aside), and where the
// move was marked, all of them in place and the mark at the old end.  A
// file cut, rewritten or changed in those bytes since holds it no longer.
TEST(AppendNote, AMoveOfAnEarlierVersionIsHeldWhileTheFileHoldsItsBytes) {
    const std::string before(10, 'u'), torn = counting(4086), hand = "# hand\n0 0\n1 1\n\n", mark = "mark-of-a-move!!";
    NoteEntry m;
    m.kind = NOTE_MOVE;
    m.from = 10;
    m.cut = 4096;
    m.until = 4096 + static_cast<off_t>(hand.size());
    m.moved = hand;
    const std::string header = note_header_bytes(1, 2, 3, "/data/cur.txt");
    NoteFile n;
    ASSERT_TRUE(note_parse((header + note_entry_bytes(m)).data(), header.size() + note_entry_bytes(m).size(), &n));
    ASSERT_EQ(n.entries.size(), 1u);
    ASSERT_NE(note_move(n), nullptr);
    EXPECT_EQ(note_move(n)->cut, m.cut);
    EXPECT_EQ(note_move(n)->until, m.until);
    EXPECT_EQ(note_move(n)->moved, hand);
    EXPECT_EQ(note_move(n)->mark, "");
    NoteEntry marked = m;
    marked.mark = mark;
    const std::string with_mark = header + note_entry_bytes(marked);
    ASSERT_EQ(with_mark.compare(0, header.size() + note_entry_bytes(m).size(), header + note_entry_bytes(m)), 0)
        << "the mark follows the move as an entry of its own";
    ASSERT_TRUE(note_parse(with_mark.data(), with_mark.size(), &n));
    ASSERT_EQ(n.entries.size(), 1u);
    EXPECT_EQ(n.entries[0].mark, mark);
    EXPECT_EQ(note_entry_bytes(n.entries[0]), note_entry_bytes(marked));
    const std::string lone_mark = header + with_mark.substr(header.size() + note_entry_bytes(m).size());
    ASSERT_TRUE(note_parse(lone_mark.data(), lone_mark.size(), &n));
    EXPECT_TRUE(n.entries.empty()) << "a mark of no move";

    // A move that took another killed append's 7 bytes (x) out from among
    // the lines it moved.
    NoteEntry with_gap = m;
    with_gap.until += 7;
    const std::string gapped = hand.substr(0, 6) + "xxxxxxx" + hand.substr(6);
    const std::string moved = before + hand + torn.substr(16) + mark;  // the mark where the hand lines were
    const std::string rewritten(4096 + hand.size() + 100, 'r');
    struct Case {
        const char *what;
        const NoteEntry &move;
        std::string file;
        bool held;
    } cases[] = {
        {"nothing moved yet", m, before + torn + hand, true},
        {"half moved", m, before + hand.substr(0, 5) + torn.substr(5) + hand, true},
        {"moved, not yet marked", m, before + hand + torn.substr(16) + hand, true},
        {"moved and marked", marked, moved, true},
        {"moved and marked, lines added after", marked, moved + hand, true},
        {"nothing moved yet, lines added after", m, before + torn + hand + "# later\n", true},
        {"another append's bytes among the lines, nothing moved", with_gap, before + torn + gapped, true},
        {"another append's bytes among the lines, half moved", with_gap,
         before + hand.substr(0, 9) + torn.substr(9) + gapped, true},
        {"cut", marked, before + hand, false},
        {"cut, lines as long added since", marked, before + hand + std::string(torn.size(), 'a'), false},
        {"shorter than the stretch's end, not marked", m, before + hand, false},
        {"rewritten with >, longer", m, rewritten, false},
        {"rewritten with >, marked", marked, rewritten, false},
        {"a line that was to move changed", m, before + torn + "# hand\n0 9\n1 1\n\n", false},
        {"half moved, a line still to move changed", m,
         before + hand.substr(0, 5) + torn.substr(5) + "# hanD\n0 0\n1 1\n\n", false},
        {"moved, not marked, the mark's place another's", marked, before + hand + torn.substr(16) + hand, false},
        {"more bytes among the lines than went with them", m, before + torn.substr(0, 4086 - 7) + gapped, false},
    };
    MemFile f;
    for (const Case &c : cases) {
        f.set(c.file);
        EXPECT_EQ(note_move_held(c.move, f.fd, static_cast<off_t>(c.file.size())), c.held) << c.what;
        // A move claims nothing; its lines, where they are or where they
        // go, are the note's own.
        NoteFile with{};
        with.entries = {c.move};
        EXPECT_TRUE(note_claims(with, f.fd, static_cast<off_t>(c.file.size())).empty()) << c.what;
    }
}

// The user's folder of notes and the notes beside a file are named after
// the file's device and inode.
TEST(AppendNote, NotesAreNamedAfterTheFile) {
    EXPECT_EQ(note_name("/home/u/.korvexnotes/", 2049, 77), "/home/u/.korvexnotes/.2049-77.kvj");
    EXPECT_EQ(note_name("", 5, 6), ".5-6.kvj");
    EXPECT_EQ(note_place("d/", 5, 6), "d/5-6");
    EXPECT_EQ(note_link_name("/home/u/.korvexnotes/", 2049, 77), "/home/u/.korvexnotes/.2049-77.kvl");
    // The numbers a name gives, read back only from names made so.
    const struct {
        const char *name;
        bool numbered;
        uint64_t dev, ino;
    } names[] = {
        {".2049-77.kvj", true, 2049, 77},
        {".0-1.kvj", true, 0, 1},
        {".18446744073709551615-5.kvj", true, UINT64_MAX, 5},
        {".18446744073709551616-5.kvj", false, 0, 0},
        {".02049-77.kvj", false, 0, 0},
        {".2049-77.kvl", false, 0, 0},
        {".2049_77.kvj", false, 0, 0},
        {".-77.kvj", false, 0, 0},
        {".2049-.kvj", false, 0, 0},
        {"2049-77.kvj", false, 0, 0},
        {".cur.txt.kvj", false, 0, 0},
        {".2049-7-7.kvj", false, 0, 0},
    };
    for (const auto &n : names) {
        uint64_t dev = 0, ino = 0;
        EXPECT_EQ(note_name_numbers(n.name, ".kvj", &dev, &ino), n.numbered) << n.name;
        if (n.numbered) {
            EXPECT_EQ(dev, n.dev) << n.name;
            EXPECT_EQ(ino, n.ino) << n.name;
        }
    }
}

// A note's bytes in the format of earlier versions: a header without the
// file's name, entries without the bytes held.
std::string check_of(const std::string &s) {
    Digest d;
    unsigned char out[16];
    digest_init(&d, 16);
    digest_update(&d, s.data(), s.size());
    digest_final(&d, out);
    return std::string(reinterpret_cast<const char *>(out), 16);
}

std::string le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

std::string old_header(uint64_t dev, uint64_t ino, uint64_t birth) {
    std::string s = "KVXNOTE2" + le(dev, 8) + le(ino, 8) + le(birth, 8);
    return s + check_of(s);
}

std::string old_entry(const NoteEntry &e) {
    std::string s = "KVNE";
    s += static_cast<char>(e.kind);
    s += static_cast<char>(e.told ? 1 : 0);
    s += std::string(2, '\0') + le(e.blocks.size(), 4) + le(e.tail.size(), 4) + le(static_cast<uint64_t>(e.from), 8);
    for (const NoteBlock &b : e.blocks) s += le(b.length, 4) + std::string(reinterpret_cast<const char *>(b.digest), 32);
    s += e.tail;
    return s + check_of(s);
}

// A note's bytes read back as written; an entry cut short or spoiled is
// ignored with every entry after it, and a note without a whole header is
// none.
TEST(AppendNote, BytesReadBackAndSpoiledEntriesAreIgnored) {
    NoteEntry kept = record_at(7, std::string(9000, 'k'));
    kept.kind = NOTE_KEPT;
    kept.told = true;
    kept.held = 4089;
    const NoteEntry live = record_at(9100, "# B\n3 4\n\n");
    const std::string header = note_header_bytes(11, 22, 33, "/data/run3/cur.txt"), first = note_entry_bytes(kept),
                      second = note_entry_bytes(live), bytes = header + first + second;
    NoteFile n;
    ASSERT_TRUE(note_parse(bytes.data(), bytes.size(), &n));
    EXPECT_EQ(n.dev, 11u);
    EXPECT_EQ(n.ino, 22u);
    EXPECT_EQ(n.birth, 33u);
    EXPECT_EQ(n.path, "/data/run3/cur.txt");
    EXPECT_FALSE(n.old);
    ASSERT_EQ(n.entries.size(), 2u);
    EXPECT_EQ(n.entries[0].kind, NOTE_KEPT);
    EXPECT_TRUE(n.entries[0].told);
    EXPECT_EQ(n.entries[0].from, 7);
    EXPECT_EQ(n.entries[0].end(), 9007);
    EXPECT_EQ(n.entries[0].held, 4089);
    EXPECT_EQ(n.entries[1].held, -1);
    EXPECT_EQ(note_entry_bytes(n.entries[0]), first);
    EXPECT_EQ(note_entry_bytes(n.entries[1]), second);

    NoteEntry whole = kept, none = kept, unknown = kept, held_live = live;
    whole.held = 9000;  // a kept record held whole would be a finished write
    none.held = 0;
    unknown.held = -1;  // carried from an earlier version's note
    held_live.held = 10;
    struct Case {
        const char *what;
        std::string bytes;
        bool note;
        size_t entries;
    } cases[] = {
        {"the last entry cut short", header + first + second.substr(0, second.size() - 1), true, 1},
        {"the first entry cut short", header + first.substr(0, 40), true, 0},
        {"a byte of the first entry spoiled", header + first.substr(0, 30) + "?" + first.substr(31) + second, true, 0},
        {"a kept record held whole", header + note_entry_bytes(whole) + second, true, 0},
        {"a kept record with nothing held", header + note_entry_bytes(none) + second, true, 0},
        {"a kept stretch whose record is unknown", header + note_entry_bytes(unknown) + second, true, 2},
        {"a live record with bytes held", header + note_entry_bytes(held_live), true, 0},
        {"the header alone", header, true, 0},
        {"a spoiled header", "?" + bytes.substr(1), false, 0},
        {"a header cut short", header.substr(0, header.size() - 1), false, 0},
        {"a name longer than the header holds", header.substr(0, 32) + le(1u << 20, 4) + header.substr(36), false, 0},
        {"nothing", "", false, 0},
    };
    for (const Case &c : cases) {
        NoteFile m;
        EXPECT_EQ(note_parse(c.bytes.data(), c.bytes.size(), &m), c.note) << c.what;
        EXPECT_EQ(m.entries.size(), c.entries) << c.what;
    }
}

// A note of an earlier version is read: its kept stretches claim what
// they claimed, its live records as any live record (never a whole one).
TEST(AppendNote, NotesOfEarlierVersionsAreRead) {
    const std::string record = std::string(5000, 'r') + "\n\n";
    NoteEntry stretch = record_at(4, record.substr(0, 4092));  // a kept stretch that ends where a block ends
    stretch.kind = NOTE_KEPT;
    stretch.told = true;
    NoteEntry stretch_blocks = stretch;  // as an earlier version kept it: whole blocks, no tail
    stretch_blocks.tail.clear();
    Digest d;
    digest_init(&d);
    digest_update(&d, record.data(), 4092);
    NoteBlock b;
    b.length = 4092;
    digest_final(&d, b.digest);
    stretch_blocks.blocks = {b};
    const NoteEntry live = record_at(5000, record);
    const std::string bytes = old_header(1, 2, 0) + old_entry(stretch_blocks) + old_entry(live);
    NoteFile n;
    ASSERT_TRUE(note_parse(bytes.data(), bytes.size(), &n));
    EXPECT_TRUE(n.old);
    EXPECT_EQ(n.path, "");
    ASSERT_EQ(n.entries.size(), 2u);
    EXPECT_EQ(n.entries[0].held, -1);
    // Carried into a note of this version, an entry of an earlier one,
    // whose blocks keep no first bytes, reads back as it was.
    for (const NoteEntry &e : n.entries) {
        const std::string again = note_header_bytes(1, 2, 0, "/data/cur.txt") + note_entry_bytes(e);
        NoteFile m;
        ASSERT_TRUE(note_parse(again.data(), again.size(), &m));
        ASSERT_EQ(m.entries.size(), 1u);
        EXPECT_FALSE(m.entries[0].leads);
        EXPECT_EQ(note_entry_bytes(m.entries[0]), note_entry_bytes(e));
    }
    MemFile f;
    const std::string hand = "# hand\n";
    struct Case {
        const char *what;
        std::string file;
        std::vector<std::pair<off_t, off_t>> claims;
    } cases[] = {
        {"the stretch, then lines, then the live record cut", "abcd" + record.substr(0, 4092) + std::string(904, 'h') +
                                                                 record.substr(0, 3192),
         {{4, 4092}, {5000, 3192}}},
        {"the stretch, then lines, then the live record whole",
         "abcd" + record.substr(0, 4092) + std::string(904, 'h') + record, {{4, 4092}}},
        {"other bytes in the stretch's place", "abcd" + std::string(4092, 'x') + hand, {}},
    };
    for (const Case &c : cases) {
        f.set(c.file);
        std::vector<NoteClaim> claims = note_claims(n, f.fd, static_cast<off_t>(c.file.size()));
        ASSERT_EQ(claims.size(), c.claims.size()) << c.what;
        for (size_t i = 0; i < claims.size(); ++i) {
            EXPECT_EQ(claims[i].from, c.claims[i].first) << c.what;
            EXPECT_EQ(claims[i].length, c.claims[i].second) << c.what;
        }
        // A stretch carried on claims the same.
        if (!claims.empty() && !claims[0].live) {
            std::vector<NoteClaim> again =
                note_claims(note_of({claims[0].kept}), f.fd, static_cast<off_t>(c.file.size()));
            ASSERT_EQ(again.size(), 1u) << c.what;
            EXPECT_EQ(again[0].length, claims[0].length) << c.what;
        }
    }
}

// Whose notes are trusted: those of anyone who may write the file, by its
// mode or by its access list.  A member of a group proves it by the group
// its note bears, which a set-group-ID folder that anyone may write gives
// to anyone's files; a user the access list names, by the note's maker.
// Each named entry counts as the list's mask lets it.

// An access list as the system gives it: version 2, then each entry's
// tag, permission and id, little-endian.
std::string acl_bytes(std::vector<std::array<uint32_t, 3>> entries) {
    std::string s;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(2, 4);
    for (const auto &e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return s;
}

TEST(AppendNote, NotesOfThoseWhoMayWriteTheFileAreTrusted) {
    const uid_t self = ::geteuid(), owner = self + 1001, member = self + 1002;
    const gid_t group = 5005, other_group = 5006, named_group = 5007;
    // Tags: the owner 1, a named user 2, the group 4, a named group 8, the
    // mask 16, others 32; permissions: read 4, write 2.
    const std::string none;
    const std::string collaborator = acl_bytes({{1, 6, 0}, {2, 6, member}, {4, 4, 0}, {16, 6, 0}, {32, 4, 0}});
    const std::string masked = acl_bytes({{1, 6, 0}, {2, 6, member}, {4, 4, 0}, {16, 4, 0}, {32, 4, 0}});
    const std::string reader = acl_bytes({{1, 6, 0}, {2, 4, member}, {4, 4, 0}, {16, 6, 0}, {32, 4, 0}});
    const std::string someone_else = acl_bytes({{1, 6, 0}, {2, 6, member + 1}, {4, 4, 0}, {16, 6, 0}, {32, 4, 0}});
    const std::string team = acl_bytes({{1, 6, 0}, {4, 4, 0}, {8, 6, named_group}, {16, 6, 0}, {32, 4, 0}});
    const std::string masked_team = acl_bytes({{1, 6, 0}, {4, 4, 0}, {8, 6, named_group}, {16, 4, 0}, {32, 4, 0}});
    const std::string spoiled = collaborator.substr(0, collaborator.size() - 3);
    struct Case {
        const char *what;
        uid_t note_uid;
        gid_t note_gid;
        mode_t file_mode, folder_mode;
        gid_t folder_gid;
        bool own_only, trusted;
        const std::string &acl;
    } cases[] = {
        {"this user's", self, other_group, 0644, 0755, other_group, true, true, none},
        {"the file's owner's", owner, other_group, 0644, 0755, other_group, false, true, none},
        {"the file's owner's, in the user's own folder", owner, other_group, 0644, 0700, other_group, true, false,
         none},
        {"root's", 0, 0, 0644, 0755, 0, false, true, none},
        {"a member's, the group may write", member, group, 0664, 0775, group, false, true, none},
        {"a member's, the group may not write", member, group, 0644, 0775, group, false, false, none},
        {"of another group", member, other_group, 0664, 0775, group, false, false, none},
        {"a member's in a set-group-ID folder", member, group, 0664, 02775, group, false, true, none},
        {"anyone's in a set-group-ID folder anyone may write", member, group, 0664, 02777, group, false, false, none},
        {"anyone's, the file anyone may write", member, other_group, 0666, 0777, other_group, false, false, none},
        {"a collaborator's the access list names", member, other_group, 0664, 0777, other_group, false, true,
         collaborator},
        {"a collaborator's, in the user's own folder", member, other_group, 0664, 0700, other_group, true, false,
         collaborator},
        {"a collaborator's the mask lets only read", member, other_group, 0644, 0777, other_group, false, false,
         masked},
        {"a reader's the access list names", member, other_group, 0644, 0777, other_group, false, false, reader},
        {"of a user the access list does not name", member, other_group, 0664, 0777, other_group, false, false,
         someone_else},
        {"an access list cut short", member, other_group, 0664, 0777, other_group, false, false, spoiled},
        {"a member's of a group the access list names", member, named_group, 0664, 0777, other_group, false, true,
         team},
        {"of a group the access list names, borne by another group", member, other_group, 0664, 0777, other_group,
         false, false, team},
        {"of a named group given by a set-group-ID folder anyone may write", member, named_group, 0664, 02777,
         named_group, false, false, team},
        {"a member's of a named group the mask lets only read", member, named_group, 0664, 0777, other_group, false,
         false, masked_team},
    };
    for (const Case &c : cases) {
        struct stat note = {}, file = {}, folder = {};
        note.st_uid = c.note_uid;
        note.st_gid = c.note_gid;
        file.st_uid = owner;
        file.st_gid = group;
        file.st_mode = S_IFREG | c.file_mode;
        folder.st_mode = S_IFDIR | c.folder_mode;
        folder.st_gid = c.folder_gid;
        EXPECT_EQ(note_trusted(note, file, folder, c.own_only, c.acl), c.trusted) << c.what;
    }
}

}  // namespace

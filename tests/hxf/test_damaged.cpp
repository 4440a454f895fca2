// Damaged files: truncations, corrupted headers and metadata, absurd counts
// and cycles of indirection tags end in an error, never in a crash, a hang
// or an overrun.  Every mutation also goes through the fuzz target, so that
// the sanitizer build runs a short fuzzing pass of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hxf/hxf.h"
#include "hxf_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

using hxftest::err;
using hxftest::read_bytes;
using hxftest::TempDir;
using hxftest::write_bytes;

namespace {

struct Node {
    int v;
    Node *next;
    char *label;
};

// A file with most of what a file can hold.
std::vector<unsigned char> sample(const std::string &path, format_standard *std = nullptr,
                                  format_alignment *align = nullptr) {
    if (std) HX_target(std, align);
    HXFfile *f = HX_open(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << HX_err;
    HX_mkdir(f, "/");
    HX_mkdir(f, "dir");
    double d[12];
    for (int k = 0; k < 12; k++) d[k] = k;
    HX_write(f, "/dir/d[3,4]", "double", d);
    HX_defstr(f, "node", "int v", "node *next", "char *label", HX_LAST);
    Node *b = static_cast<Node *>(XC_alloc(1, sizeof(Node), "t"));
    *b = Node{2, nullptr, XC_save_string("second", "t")};
    Node *a = static_cast<Node *>(XC_alloc(1, sizeof(Node), "t"));
    *a = Node{1, b, nullptr};
    HX_write(f, "list", "node *", &a);
    HX_rel_data(f, "node *", &a, 1);
    long rows[] = {0, 1, 0, 2};
    HX_defent_alt(f, "grow", "int", 2, rows);
    HX_defent_alt(f, "grow", "int", 2, rows);
    EXPECT_EQ(HX_close(f), 1) << HX_err;
    return read_bytes(path);
}

HXFfile *open_bytes(const TempDir &dir, const std::vector<unsigned char> &bytes) {
    write_bytes(dir.path("bad.hxf"), bytes);
    return HX_open(dir.path("bad.hxf").c_str(), "r");
}

size_t find(const std::vector<unsigned char> &b, const std::string &s, size_t from = 0) {
    auto it = std::search(b.begin() + static_cast<long>(from), b.end(), s.begin(), s.end());
    return it == b.end() ? std::string::npos : static_cast<size_t>(it - b.begin());
}

void fuzz(const std::vector<unsigned char> &b) { LLVMFuzzerTestOneInput(b.data(), b.size()); }

TEST(HxfDamaged, EveryTruncationFailsCleanly) {
    TempDir dir;
    std::vector<unsigned char> good = sample(dir.path("s.hxf"));
    for (size_t n = 0; n < good.size(); n += std::max<size_t>(1, good.size() / 300)) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(n));
        HXFfile *f = open_bytes(dir, cut);
        if (f) HX_close(f);  // a cut inside the trailing line feeds may still read
        else
            EXPECT_NE(HX_err[0], '\0') << n;
        fuzz(cut);
    }
}

TEST(HxfDamaged, CorruptHeaders) {
    TempDir dir;
    std::vector<unsigned char> good = sample(dir.path("s.hxf"));
    struct Case {
        size_t at;
        unsigned char byte;
        const char *message;
    } cases[] = {
        {0, 'X', "BAD FILE HEADER - HX_OPEN"},
        {13, 0, "FAILED TO READ FORMAT DATA - _HX_RD_FORMAT"},     // block length
        {13, 0x7F, nullptr},  // a longer block swallows what follows it
        {14, 99, "FAILED TO READ FORMAT DATA - _HX_RD_FORMAT"},    // pointer size
        {23, 0, "FAILED TO READ FORMAT DATA - _HX_RD_FORMAT"},     // a float order entry
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> b = good;
        b[c.at] = c.byte;
        EXPECT_EQ(open_bytes(dir, b), nullptr) << c.at;
        if (c.message)
            EXPECT_EQ(err(), c.message) << c.at;
        else
            EXPECT_FALSE(err().empty());
        fuzz(b);
    }
}

TEST(HxfDamaged, AddressesBeyondTheFile) {
    TempDir dir;
    std::vector<unsigned char> good = sample(dir.path("s.hxf"));
    HXFfile *f = HX_open(dir.path("s.hxf").c_str(), "r");
    long head = f->headaddr;
    HX_close(f);
    for (const char *rec : {"99999999\x01" "99999999\x01\n", "10\x01" "5\x01\n", "-4\x01" "20\x01\n", "x\n"}) {
        std::vector<unsigned char> b = good;
        std::memset(b.data() + head, 0, 64);
        std::memcpy(b.data() + head, rec, std::strlen(rec));
        EXPECT_EQ(open_bytes(dir, b), nullptr) << rec;
        EXPECT_NE(err().find("ADDRESS - HX_OPEN"), std::string::npos) << err();
        fuzz(b);
    }
}

TEST(HxfDamaged, AbsurdCountsAndDimensions) {
    TempDir dir;
    std::vector<unsigned char> good = sample(dir.path("s.hxf"));
    size_t at = find(good, "/dir/d\x01" "double\x01" "12\x01");
    ASSERT_NE(at, std::string::npos);
    size_t num = at + std::strlen("/dir/d\x01" "double\x01");
    struct Case {
        const char *from, *to;
    } cases[] = {
        {"12\x01", "99\x01"},                 // more items than the file holds
        {"12\x01", "-1\x01"},                 // negative count
        {"\x01" "0\x01" "3\x01", "\x01" "0\x01" "9\x01"},  // dimensions that disagree with the count
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> b = good;
        size_t p = find(b, c.from, num - 1);
        ASSERT_NE(p, std::string::npos);
        std::memcpy(b.data() + p, c.to, std::strlen(c.to));
        EXPECT_EQ(open_bytes(dir, b), nullptr) << c.to;
        EXPECT_EQ(err(), "CAN'T READ SYMBOL TABLE - HX_OPEN");
        fuzz(b);
    }
}

TEST(HxfDamaged, ACycleOfDataElsewhereTagsEnds) {
    TempDir dir;
    std::vector<unsigned char> good = sample(dir.path("s.hxf"));
    // the first node's tag, and the tag of its next pointer behind it
    size_t t1 = find(good, "1\x01node\x01");
    size_t t2 = find(good, "1\x01node\x01", t1 + 1);
    ASSERT_NE(t1, std::string::npos);
    ASSERT_NE(t2, std::string::npos);
    std::string a1 = std::to_string(t1), a2 = std::to_string(t2);
    ASSERT_EQ(a1.size(), a2.size());
    std::vector<unsigned char> b = good;
    // the second tag now says: the data lies elsewhere, at the first tag
    std::string tag = "1\x01node\x01" + a1 + "\x01" + "0\x01\n";
    std::memcpy(b.data() + t2, tag.data(), tag.size());
    HXFfile *f = open_bytes(dir, b);
    ASSERT_NE(f, nullptr) << HX_err;
    Node *n = nullptr;
    EXPECT_EQ(HX_read(f, "list", &n), 0);
    EXPECT_EQ(err(), "WORK STACK OVERFLOW - _HX_RD_SYMENT");
    HX_rel_data(f, "node *", &n, 1);
    HX_close(f);
    fuzz(b);
}

long live_blocks() {
    XC_memstats st;
    XC_mem_stats(&st);
    return st.nblocks;
}

// The file's attribute table is refused, and its open leaves no block behind.
void expect_table_refused(const std::vector<unsigned char> &bytes, const std::string &what) {
    TempDir dir;
    long before = live_blocks();
    EXPECT_EQ(open_bytes(dir, bytes), nullptr) << what;
    EXPECT_EQ(err(), "FAILED TO READ ATTRIBUTE TABLE - HX_OPEN") << what;
    EXPECT_EQ(live_blocks(), before) << what;
    fuzz(bytes);
}

// An attribute-table entry is read into one pointer: a file that says it
// holds more, or something else, is refused before anything is read.
TEST(HxfDamaged, AttributeTableEntryOfAnotherTypeOrCount) {
    TempDir dir;
    struct Case {
        const char *name, *type;
        long count;
    } cases[] = {
        {"!hxf_att_tab![100]", "double", 100},
        {"!hxf_att_tab!", "double", 1},
        {"!hxf_att_tab![3]", "char", 3},
        {"!hxf_att_tab![2]", "HASHTAB *", 2},
    };
    for (const Case &c : cases) {
        std::string path = dir.path("t.hxf");
        HXFfile *f = HX_open(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        hxftest::define_attribute_types(f, true);
        std::vector<char> zeros(static_cast<size_t>(c.count) * 8, 0);
        ASSERT_TRUE(HX_write(f, c.name, c.type, zeros.data())) << HX_err;
        ASSERT_EQ(HX_close(f), 1) << HX_err;
        expect_table_refused(read_bytes(path), std::string(c.type) + " " + std::to_string(c.count));
    }
}

TEST(HxfDamaged, ShortHashtabIsRefusedAndReleased) {
    TempDir dir;
    std::string path = dir.path("short.hxf");
    HXFfile *f = HX_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(HX_defstr(f, "HASHTAB", "integer size", HX_LAST), nullptr);
    int *tab = static_cast<int *>(XC_alloc(1, sizeof(int), "t"));
    *tab = 3;
    ASSERT_TRUE(HX_write(f, "!hxf_att_tab!", "HASHTAB *", &tab)) << HX_err;
    XC_free(tab);
    ASSERT_EQ(HX_close(f), 1) << HX_err;
    expect_table_refused(read_bytes(path), "short");
}

TEST(HxfDamaged, AFailedAttributeTableReadReleasesWhatItMade) {
    TempDir dir;
    std::string path = dir.path("attr.hxf");
    HXFfile *f = HX_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    hxftest::write_units_table(f);
    ASSERT_EQ(HX_close(f), 1) << HX_err;
    std::vector<unsigned char> good = read_bytes(path);
    // the tag of the value "cm", deep inside the table
    size_t at = find(good, std::string("3\001char\001"));
    ASSERT_NE(at, std::string::npos);
    std::vector<unsigned char> b = good;
    b[at + 2] = 'X';
    expect_table_refused(b, "damaged tag");
}

struct Grp {
    char *name;
    char **items;
};

// The entry "g": a group of three named items behind a pointer.
std::vector<unsigned char> group_file(const std::string &path) {
    HXFfile *f = HX_open(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << HX_err;
    HX_defstr(f, "grp", "char *name", "char **items", HX_LAST);
    Grp *g = static_cast<Grp *>(XC_alloc(1, sizeof(Grp), "t"));
    g->name = XC_save_string("group", "t");
    g->items = static_cast<char **>(XC_alloc(3, sizeof(char *), "t"));
    g->items[0] = XC_save_string("first", "t");
    g->items[1] = XC_save_string("second", "t");
    g->items[2] = XC_save_string("third", "t");
    EXPECT_TRUE(HX_write(f, "g", "grp *", &g)) << HX_err;
    HX_rel_data(f, "grp *", &g, 1);
    EXPECT_EQ(HX_close(f), 1) << HX_err;
    return read_bytes(path);
}

// A read that fails hands nothing back: what it made before it failed is
// freed and the caller's pointer stays empty, whatever the entry says its
// type is.
TEST(HxfDamaged, AFailedReadFreesWhatItMade) {
    TempDir dir;
    std::vector<unsigned char> good = group_file(dir.path("g.hxf"));
    {
        HXFfile *f = open_bytes(dir, good);
        ASSERT_NE(f, nullptr) << HX_err;
        Grp *g = nullptr;
        ASSERT_EQ(HX_read(f, "g", &g), 1) << HX_err;
        EXPECT_STREQ(g->items[2], "third");
        HX_rel_data(f, "grp *", &g, 1);
        HX_close(f);
    }
    // the tag of the last item, behind the second, says it holds another
    // type than the items' "char"
    std::vector<unsigned char> deep = good;
    size_t tag = find(deep, "\001char\001", find(deep, "second"));
    ASSERT_LT(tag, find(deep, "third"));
    deep[tag + 3] = 'X';
    // the entry's type names no type of the file, though it reads like
    // one without its blanks: "gr*p " for "grp *"
    std::vector<unsigned char> renamed = good;
    size_t entry = find(renamed, "g\001grp *\001");
    ASSERT_NE(entry, std::string::npos);
    std::memcpy(renamed.data() + entry + 2, "gr*p ", 5);
    const struct {
        const char *what;
        std::vector<unsigned char> bytes;
        const char *error;
    } cases[] = {
        {"a damaged tag deep inside", deep, "BAD ITAG - _HX_RD_IND_TAGS"},
        {"an entry type that names no type", renamed, "BAD ITAG - _HX_RD_IND_TAGS"},
    };
    for (const auto &c : cases) {
        HXFfile *f = open_bytes(dir, c.bytes);
        ASSERT_NE(f, nullptr) << c.what << ": " << HX_err;
        long before = live_blocks();
        Grp *g = nullptr;
        EXPECT_EQ(HX_read(f, "g", &g), 0) << c.what;
        EXPECT_EQ(err(), c.error) << c.what;
        EXPECT_EQ(g, nullptr) << c.what;
        EXPECT_EQ(live_blocks(), before) << c.what;
        HX_close(f);
        fuzz(c.bytes);
    }
}

// The library's allocator answering none at the nth request (0: never),
// and the requests counted.
long xc_requests = 0;
long xc_fail_at = 0;

void *failing_alloc(size_t n) {
    return ++xc_requests == xc_fail_at ? nullptr : std::malloc(n);
}

// An open of the sample and reads of its array and its list: empty when
// all of it was read as written, else the message of the open or the read
// that failed.
std::string open_and_read(const std::string &path) {
    HXFfile *f = HX_open(path.c_str(), "r");
    if (!f) return HX_err;
    std::string failed;
    double d[12] = {};
    if (HX_read(f, "/dir/d", d) != 12) failed = HX_err;
    Node *list = nullptr;
    if (failed.empty() && HX_read(f, "list", &list) != 1) failed = HX_err;
    if (failed.empty()) {
        for (int k = 0; k < 12; k++) EXPECT_EQ(d[k], k);
        EXPECT_TRUE(list && list->v == 1 && list->next && list->next->v == 2 && list->next->label &&
                    std::string(list->next->label) == "second");
    }
    if (list) HX_rel_data(f, "node *", &list, 1);
    EXPECT_EQ(HX_close(f), 1) << HX_err;
    return failed;
}

// Each request of the library's own allocator in an open and two reads
// finds no memory in turn: the open or the read fails saying that memory
// ran out (never that the file is damaged), or everything is read as
// written; a file is never opened with a part of its description missing.
TEST(HxfNoMemory, EachAllocationOfAnOpenAndItsReadsMayFindNone) {
    TempDir dir;
    sample(dir.path("s.hxf"));
    // The library's own allocator back however the test ends.
    struct Hook {
        void *(*before)(size_t) = XC_alloc_hook;
        Hook() { XC_alloc_hook = failing_alloc; }
        ~Hook() { XC_alloc_hook = before; }
    } hook;
    xc_requests = xc_fail_at = 0;
    ASSERT_EQ(open_and_read(dir.path("s.hxf")), "");
    const long all = xc_requests;
    EXPECT_GT(all, 50);
    for (long n = 1; n <= all; n++) {
        SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(all));
        xc_requests = 0;
        xc_fail_at = n;
        const std::string failed = open_and_read(dir.path("s.hxf"));
        if (!failed.empty()) {
            EXPECT_NE(failed.find("ALLOCATE"), std::string::npos) << failed;
        }
    }
}

TEST(HxfDamaged, RandomMutationsOfLibraryFiles) {
    TempDir dir;
    std::vector<std::vector<unsigned char>> seeds = {sample(dir.path("a.hxf")),
                                                     sample(dir.path("b.hxf"), &HX_STD_S2, &HX_ALIGN_A4),
                                                     sample(dir.path("c.hxf"), &HX_STD_S6, &HX_ALIGN_A6)};
    std::mt19937 rng(12345);
    for (const auto &seed : seeds) {
        for (int k = 0; k < 1000; k++) {
            std::vector<unsigned char> b = seed;
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; e++) {
                size_t at = rng() % b.size();
                switch (rng() % 5) {
                case 0: b[at] = static_cast<unsigned char>(rng()); break;
                case 1: b[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
                case 2: b.erase(b.begin() + static_cast<long>(at)); break;
                case 3: b.insert(b.begin() + static_cast<long>(at), static_cast<unsigned char>(rng())); break;
                default: b[at] = "0123456789\x01\x02\n-"[rng() % 15]; break;
                }
                if (b.empty()) break;
            }
            fuzz(b);
        }
    }
    SUCCEED();
}

}  // namespace

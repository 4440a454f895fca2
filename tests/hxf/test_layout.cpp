// Files laid out by another writer: the extras lists with and without a
// line feed after their keyword, entries of many blocks, casts whose
// controller comes before or after its member, and pointers inside nested
// structures, which have no data of their own in the file.  The files are
// put together byte by byte here, without the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hxf/hxf.h"
#include "hxf_test_util.h"

using hxftest::err;
using hxftest::read_bytes;
using hxftest::TempDir;

namespace {

// Builds a complete little-endian 64-bit file by hand and checks that the library reads it, then
// checks the text the library itself writes. RawFile collects the data while here() gives the file
// address of the next byte, so symbol table and block entries can be recorded as the data grows;
// finish() then puts header, data, chart, symbol table and extras together. The HxfLayout fixture
// does this for each test, once per form of the extras lists. The two writer tests go the other
// way and search files made with HX_open for the expected byte sequences. This separator byte ends
// each field in the hand-written tables.
const char S = '\001';

struct Grp {  // "char *type", "double *def" cast by type
    char *type;
    double *def;
};
struct Grp2 {  // "double *def" cast by type, "char *type"
    double *def;
    char *type;
};
// On a 64-bit host k takes four bytes, four bytes of padding follow and q sits at offset 8, which
// gives the 16 bytes declared for "inner" in the chart.
struct Inner {
    int k;
    double *q;
};
struct Outer {
    Inner in;
    double *p;
};

// A little-endian 64-bit file written from scratch.
class RawFile {
public:
    std::string data;  // everything after the 128 reserved header bytes

    // Gives an absolute file address, not an index into data: with nothing appended it is 187, and
    // after one double 195.
    long here() const { return kDataStart + static_cast<long>(data.size()); }
    void bytes(const void *p, size_t n) { data.append(static_cast<const char *>(p), n); }
    void dbl(double v) { bytes(&v, sizeof v); }
    // A pointer slot: 1 in its first byte when it is set.
    void slot(bool set) {
        char b[8] = {set ? '\001' : '\0', 0, 0, 0, 0, 0, 0, 0};
        bytes(b, 8);
    }
    void tag(long items, const std::string &type) {
        // The address is that of the tag itself, so it must be taken before anything is appended.
        // Two doubles tagged at 1000 give the fields 2, double, 1000 and 1; the caller has to
        // append the values directly afterwards.
        long at = here();
        data += std::to_string(items) + S + type + S + std::to_string(at) + S + "1" + S + "\n";
    }
    // A null pointer still gets a tag, with count 0 and address -1, and no data follows it.
    void null_tag(const std::string &type) { data += std::string("0") + S + type + S + "-1" + S + "0" + S + "\n"; }
    void text(const std::string &t) {
        // The count includes the terminator, so "double *" is tagged as 9 chars.
        tag(static_cast<long>(t.size()) + 1, "char");
        data += t;
        data += '\0';
    }

    // The whole file; with newline set every list of the extras starts on
    // the line after its keyword.
    std::string finish(const std::string &symtab, const std::string &blocks, bool newline) const {
        std::string chart;
        // An octal escape takes at most three digits, so "\0018" is the separator byte followed by
        // the character 8, the size of the type.
        for (const char *prim : {"*\0018", "char\0011", "short\0012", "int\0014", "integer\0014", "long\0018",
                                 "float\0014", "double\0018"})
            chart += std::string(prim) + S + "\n";
        // The sum starts from a std::string because adding S to a plain literal would move the
        // pointer instead of appending a character. The size, 16, is that of two eight-byte
        // pointers.
        chart += std::string("grp") + S + "16" + S + "char *type" + S + "double *def" + S + "\n";
        chart += std::string("grp2") + S + "16" + S + "double *def" + S + "char *type" + S + "\n";
        chart += std::string("inner") + S + "16" + S + "int k" + S + "double *q" + S + "\n";
        // The size is the 16 bytes of inner plus one eight-byte pointer.
        chart += std::string("outer") + S + "24" + S + "inner in" + S + "double *p" + S + "\n";
        chart += "\002\n";
        std::string nl = newline ? "\n" : "";
        std::string extras = "Offset:0\nAlignment:";
        // The alignments go in as raw byte values, not as digits.
        for (char a : {1, 8, 2, 4, 8, 4, 8}) extras += a;
        extras += "\nStruct-Alignment:0\nVersion:14|Sat Dec 12 12:00:00 2026\n";
        // Each record names the structure, the member that is cast and then its controller, the
        // same order as the arguments of HX_cast.
        extras += "Casts:" + nl + "grp" + S + "def" + S + "type" + S + "\n" + "grp2" + S + "def" + S + "type" + S +
                  "\n\002\n";
        extras += "Major-Order:101\nHas-Directories:0\n";
        extras += "Primitive-Types:" + nl + "double" + S + "8" + S + "8" + S + "-1" + S + "ORDER" + S;
        for (int k = 8; k >= 1; k--) extras += std::to_string(k) + S;
        extras += std::string("FLOAT") + S;
        for (int v : {64, 11, 52, 0, 1, 12, 0, 1023}) extras += std::to_string(v) + S;
        extras += "\n\002\n";
        extras += "Blocks:" + nl + blocks + "\002\n\n\n";

        // The chart directly follows the data and the symbol table directly follows the chart, so
        // both addresses come from lengths. The return below must join the parts in this same
        // order.
        long chart_addr = here(), symt_addr = chart_addr + static_cast<long>(chart.size());
        std::string head = "!<<HXF:II>>!\n";
        const signed char format[36] = {36, 8, 2, 4, 8, 4, 8, 2, 2, 2, 4, 3, 2, 1, 8, 7, 6, 5,
                                        4,  3, 2, 1, 32, 8, 23, 0, 1, 9, 0, 64, 11, 52, 0, 1, 12, 0};
        // The length is passed explicitly because the block contains zero bytes, which would end a
        // C string early.
        head.append(reinterpret_cast<const char *>(format), sizeof format);
        head += std::string("127") + S + "1023" + S + "\n";
        std::string record = std::to_string(chart_addr) + S + std::to_string(symt_addr) + S + "\n";
        // The record is padded to its reserved 128 bytes, so the length of the two addresses in it
        // does not shift the data.
        record.resize(128, '\0');
        // Every address given out by here() assumes this start. If the header changed length
        // without kDataStart, all tags and table entries would point to the wrong bytes.
        EXPECT_EQ(static_cast<long>(head.size()) + 128, kDataStart);
        return head + record + data + chart + symtab + "\n" + extras;
    }

    // The terms are the identification line, the format block, the line with the two biases and
    // the reserved record, 187 bytes in all.
    static constexpr long kDataStart = 13 + 36 + 10 + 128;
};

// Reads o whole: the nested pointer is null, the structure's own is read.
void expect_outer(HXFfile *f, int k, double p) {
    Outer o;
    // The fill makes both pointers non-null garbage, so a null in.q afterwards must have been
    // stored by the read.
    std::memset(&o, 0x55, sizeof o);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(HX_read(f, "o", &o), 1) << HX_err;
    EXPECT_EQ(o.in.k, k);
    EXPECT_EQ(o.in.q, nullptr);
    ASSERT_NE(o.p, nullptr);
    EXPECT_EQ(o.p[0], p);
    HX_rel_data(f, "outer", &o, 1);
}

class HxfLayout : public ::testing::TestWithParam<bool> {
protected:
    // Writes the sample in the form asked for and opens it.
    HXFfile *open_sample() {
        RawFile r;
        std::string symtab, blocks;
        // d: 120 doubles in 60 blocks of 2, stored last block first
        long d_addr[60];
        // Block j holds 2j and 2j + 1. Block 59 is written first, at 187, and block 0 last, at 187
        // + 59 * 16 = 1131, so reading in disk order would give 118 as the first value.
        for (int j = 59; j >= 0; j--) {
            d_addr[j] = r.here();
            r.dbl(2 * j);
            r.dbl(2 * j + 1);
        }
        // The symbol table entry covers the first block only, two items at d_addr[0]; the other 59
        // blocks are found through the Blocks list.
        symtab += std::string("d") + S + "double" + S + "2" + S + std::to_string(d_addr[0]) + S + "0" + S + "2" + S +
                  "\n";
        blocks += std::string("d") + S + "60";
        for (int j = 0; j < 60; j++) {
            // A line feed after the first 50 pairs splits the list, so the reader has to continue
            // on the next line for the last ten.
            if (j == 50) blocks += "\n";
            blocks += " " + std::to_string(d_addr[j]) + " 2";
        }
        blocks += "\n";
        // Must be called before the item's bytes are appended, because it records the current
        // address as the start of the item.
        auto entry = [&](const char *name, const char *type) {
            symtab += std::string(name) + S + type + S + "1" + S + std::to_string(r.here()) + S + "\n";
        };
        entry("g", "grp");  // controller first
        // The slots of both pointers come first, then one tag with data for each, in member order.
        // For grp that puts the type text before the doubles; for grp2 the doubles come first.
        r.slot(true);
        r.slot(true);
        r.text("double *");
        r.tag(2, "double");
        r.dbl(1.5);
        r.dbl(2.5);
        entry("h", "grp2");  // controller after its member
        r.slot(true);
        r.slot(true);
        r.tag(2, "double");
        r.dbl(3.5);
        r.dbl(4.5);
        r.text("double *");
        entry("m", "grp2");  // the controller, read last, names another type
        r.slot(true);
        r.slot(true);
        r.tag(2, "double");
        r.dbl(5.5);
        r.dbl(6.5);
        r.text("int *");
        entry("z", "grp");  // both null
        r.slot(false);
        r.slot(false);
        r.null_tag("char");
        r.null_tag("double");
        entry("w", "grp");  // a set pointer without its controller
        r.slot(false);
        r.slot(true);
        r.null_tag("char");
        r.tag(1, "double");
        r.dbl(6.0);
        entry("o", "outer");  // in.q holds bytes that are no address here
        int k = 7;
        r.bytes(&k, 4);
        // Four bytes of padding and eight junk bytes in the place of in.q. Only p gets a slot and
        // a tag, so a reader that expected data for in.q would lose its place.
        r.bytes("\0\0\0\0\xef\xbe\xad\xde\xef\xbe\xad\xde", 12);
        r.slot(true);
        r.tag(1, "double");
        r.dbl(9.25);
        std::string path = dir_.path(GetParam() ? "newline.hxf" : "direct.hxf");
        std::string bytes = r.finish(symtab, blocks, GetParam());
        hxftest::write_bytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        return HX_open(path.c_str(), "r");
    }
    TempDir dir_;
};

TEST_P(HxfLayout, EveryBlockOfAManyBlockEntryIsRead) {
    HXFfile *f = open_sample();
    ASSERT_NE(f, nullptr) << HX_err;
    syment *ep = HX_inquire_entry(f, "d", 1, nullptr);
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep->number, 120);
    EXPECT_EQ(HX_n_blocks(ep), 60);
    double d[120];
    ASSERT_EQ(HX_read(f, "d", d), 120) << HX_err;
    // Each value equals its index only if the blocks are joined in list order and none is skipped.
    for (int j = 0; j < 120; j++) ASSERT_EQ(d[j], j) << j;
    HX_close(f);
}

TEST_P(HxfLayout, CastControllerBeforeOrAfterItsMember) {
    HXFfile *f = open_sample();
    ASSERT_NE(f, nullptr) << HX_err;
    Grp g{};
    ASSERT_EQ(HX_read(f, "g", &g), 1) << HX_err;
    ASSERT_NE(g.def, nullptr);
    EXPECT_STREQ(g.type, "double *");
    EXPECT_EQ(g.def[1], 2.5);
    HX_rel_data(f, "grp", &g, 1);
    Grp2 h{};
    ASSERT_EQ(HX_read(f, "h", &h), 1) << HX_err;
    ASSERT_NE(h.def, nullptr);
    EXPECT_STREQ(h.type, "double *");
    EXPECT_EQ(h.def[0], 3.5);
    EXPECT_EQ(h.def[1], 4.5);
    HX_rel_data(f, "grp2", &h, 1);
    XC_memstats before, after;
    // The count is taken after g and h are released, so it isolates the failed read of m: whatever
    // that read allocated must be gone after HX_rel_data.
    XC_mem_stats(&before);
    Grp2 m{};
    EXPECT_EQ(HX_read(f, "m", &m), 0);
    EXPECT_EQ(err(), "BAD CAST - _HX_RD_IND_TAGS");
    EXPECT_EQ(m.def, nullptr);
    HX_rel_data(f, "grp2", &m, 1);
    XC_mem_stats(&after);
    EXPECT_EQ(after.nblocks, before.nblocks);
    double v = 0;
    EXPECT_EQ(HX_read(f, "h.def[1]", &v), 1) << HX_err;
    EXPECT_EQ(v, 4.5);
    EXPECT_EQ(HX_read(f, "g.def[0]", &v), 1) << HX_err;
    EXPECT_EQ(v, 1.5);
    HX_close(f);
}

TEST_P(HxfLayout, NullCastIsRefusedOnlyForASetPointer) {
    HXFfile *f = open_sample();
    ASSERT_NE(f, nullptr) << HX_err;
    // A non-null start value shows that the read really stores the null.
    double *p = reinterpret_cast<double *>(1);
    // The controller is null here too, but with nothing to cast the read still succeeds and counts
    // one item.
    EXPECT_EQ(HX_read(f, "z.def", &p), 1) << HX_err;
    EXPECT_EQ(p, nullptr);
    Grp z{};
    EXPECT_EQ(HX_read(f, "z", &z), 1) << HX_err;
    EXPECT_EQ(z.type, nullptr);
    EXPECT_EQ(z.def, nullptr);
    double v;
    // The pointer is set but its controller is null, so there is no type to read the data as.
    EXPECT_EQ(HX_read(f, "w.def[0]", &v), 0);
    EXPECT_EQ(err(), "NULL CAST TO NON-NULL MEMBER - _HX_GET_TYPE_MEMBER");
    HX_close(f);
}

TEST_P(HxfLayout, NestedPointersReadAsNull) {
    HXFfile *f = open_sample();
    ASSERT_NE(f, nullptr) << HX_err;
    expect_outer(f, 7, 9.25);
    Inner in;
    std::memset(&in, 0x55, sizeof in);
    ASSERT_EQ(HX_read(f, "o.in", &in), 1) << HX_err;
    EXPECT_EQ(in.k, 7);
    EXPECT_EQ(in.q, nullptr);
    double v = 0;
    EXPECT_EQ(HX_read(f, "o.p[0]", &v), 1) << HX_err;
    EXPECT_EQ(v, 9.25);
    HX_close(f);
}

INSTANTIATE_TEST_SUITE_P(ExtrasForms, HxfLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "LineFeedAfterKeyword" : "ItemAfterKeyword");
                         });

std::string file_text(const std::string &path) {
    std::vector<unsigned char> b = read_bytes(path);
    // Building from iterators keeps NUL bytes, so find() can search past them.
    return std::string(b.begin(), b.end());
}

TEST(HxfLayoutWriter, ListsFollowTheirKeywordsDirectly) {
    TempDir dir;
    std::string empty = dir.path("empty.hxf");
    HXFfile *f = HX_open(empty.c_str(), "w");
    ASSERT_NE(f, nullptr) << HX_err;
    ASSERT_EQ(HX_close(f), 1) << HX_err;
    std::string text = file_text(empty);
    // An empty list has its end mark directly after the keyword.
    EXPECT_NE(text.find("Casts:\002\n"), std::string::npos);
    EXPECT_NE(text.find("Blocks:\002\n\n\n"), std::string::npos);
    EXPECT_NE(text.find("Primitive-Types:*\001"), std::string::npos);

    std::string full = dir.path("full.hxf");
    f = HX_open(full.c_str(), "w");
    ASSERT_NE(f, nullptr) << HX_err;
    ASSERT_NE(HX_defstr(f, "grp", "char *type", "double *def", HX_LAST), nullptr);
    ASSERT_EQ(HX_cast(f, "grp", "def", "type"), 1);
    long rows[] = {0, 1};
    // Bounds 0 to 1 add two ints per call, so three calls give an entry of three blocks and six
    // elements.
    for (int k = 0; k < 3; k++) ASSERT_NE(HX_defent_alt(f, "grow", "int", 1, rows), nullptr) << HX_err;
    ASSERT_EQ(HX_close(f), 1) << HX_err;
    text = file_text(full);
    EXPECT_NE(text.find(std::string("Casts:grp\001def\001type\001\n\002\n")), std::string::npos);
    EXPECT_NE(text.find(std::string("Blocks:grow\0013 ")), std::string::npos);
    f = HX_open(full.c_str(), "r");
    ASSERT_NE(f, nullptr) << HX_err;
    EXPECT_EQ(HX_inquire_entry(f, "grow", 1, nullptr)->number, 6);
    defstr *grp = HX_inquire_host_type(f, "grp");
    ASSERT_NE(grp, nullptr);
    // The second member, def, is the one that carries the cast.
    EXPECT_STREQ(grp->members->next->cast_memb, "type");
    HX_close(f);
}

TEST(HxfLayoutWriter, NestedPointersGetNoDataOfTheirOwn) {
    TempDir dir;
    std::string path = dir.path("nested.hxf");
    HXFfile *f = HX_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << HX_err;
    ASSERT_NE(HX_defstr(f, "inner", "int k", "double *q", HX_LAST), nullptr);
    ASSERT_NE(HX_defstr(f, "outer", "inner in", "double *p", HX_LAST), nullptr);
    Outer o{};
    o.in.k = 3;
    // in.q points to real data here, so the null read back later comes from the file layout and
    // not from an unset pointer.
    o.in.q = static_cast<double *>(XC_alloc(1, sizeof(double), "t"));
    o.in.q[0] = 1.25;
    o.p = static_cast<double *>(XC_alloc(1, sizeof(double), "t"));
    o.p[0] = 2.75;
    ASSERT_TRUE(HX_write(f, "o", "outer", &o)) << HX_err;
    XC_free(o.in.q);
    XC_free(o.p);
    ASSERT_EQ(HX_close(f), 1) << HX_err;
    // one tag follows the item: p's
    std::string text = file_text(path);
    // The data precede the chart, so the first match is the tag of p. A tag for in.q would also
    // carry count 1 and type double, and the second search would find it.
    size_t first = text.find(std::string("\001double\001"));
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(std::string("1\001double\001"), first + 1), std::string::npos);
    f = HX_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << HX_err;
    expect_outer(f, 3, 2.75);
    HX_close(f);
}

}  // namespace

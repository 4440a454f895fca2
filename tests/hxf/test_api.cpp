// The public operations: files, entries, structures, directories,
// attributes and their error texts.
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

// Each test gets its own temporary directory, so the default name "t.hxf" never clashes between
// tests.
class HxfApi : public ::testing::Test {
protected:
    std::string path(const char *name = "t.hxf") const { return dir_.path(name); }
    HXFfile *create(const char *name = "t.hxf") {
        HXFfile *f = HX_open(path(name).c_str(), "w");
        EXPECT_NE(f, nullptr) << HX_err;
        return f;
    }
    // Closes the file and opens it again, so that later reads come from disk. The old handle is
    // dead afterwards, hence the pattern f = reopen(f). The name must be the one given to create;
    // the default fits only the default.
    HXFfile *reopen(HXFfile *f, const char *mode = "r", const char *name = "t.hxf") {
        EXPECT_EQ(HX_close(f), 1) << HX_err;
        HXFfile *g = HX_open(path(name).c_str(), mode);
        EXPECT_NE(g, nullptr) << HX_err;
        return g;
    }
    TempDir dir_;
};

std::vector<std::string> listing(HXFfile *f, const char *path, const char *type = nullptr) {
    // Starts at -1, so the copy loop does nothing unless HX_ls sets the count.
    int n = -1;
    char **names = HX_ls(f, path, type, &n);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(names[i]);
    if (names) {
        EXPECT_EQ(names[n], nullptr);
    }
    // Frees the array alone, not the strings in it; their text has already been copied to out.
    XC_free(names);
    return out;
}

TEST_F(HxfApi, ScalarsAndArraysOfEveryPrimitiveRoundTrip) {
    HXFfile *f = create();
    // The zero byte in the middle shows that char arrays are stored by count and not as C strings.
    char c[4] = {'a', 'b', '\0', 'z'};
    short s = -12345;
    int i[3] = {1, -2, 2147483647};
    // The first value does not fit 32 bits, so it would not survive a long cut to 4 bytes.
    long l[2] = {-9000000000L, 7};
    float x[2] = {1.5f, -0.25f};
    double d[5] = {0.1, 1e300, -3.0, 0.0, 2.718281828459045};
    ASSERT_TRUE(HX_write(f, "c[4]", "char", c)) << HX_err;
    ASSERT_TRUE(HX_write(f, "s", "short", &s));
    ASSERT_TRUE(HX_write(f, "i[3]", "int", i));
    // Parentheses with "1:3" give an inclusive index range that starts at 1, so the entry has 3
    // items. The bounds are checked after the reopen.
    ASSERT_TRUE(HX_write(f, "n(1:3)", "integer", i));
    ASSERT_TRUE(HX_write(f, "l[2]", "long", l));
    ASSERT_TRUE(HX_write(f, "x[2]", "float", x));
    ASSERT_TRUE(HX_write(f, "d[5]", "double", d));
    // No dimension is given, so only d[0] is stored although d has five items.
    ASSERT_TRUE(HX_write(f, "r", "REAL", d));
    ASSERT_EQ(HX_flush(f), 1) << HX_err;
    f = reopen(f);
    char c2[4];
    short s2;
    int i2[3], n2[3];
    long l2[2];
    float x2[2];
    double d2[5], r2;
    EXPECT_EQ(HX_read(f, "c", c2), 4);
    EXPECT_EQ(HX_read(f, "s", &s2), 1);
    EXPECT_EQ(HX_read(f, "i", i2), 3);
    EXPECT_EQ(HX_read(f, "n", n2), 3);
    EXPECT_EQ(HX_read(f, "l", l2), 2);
    EXPECT_EQ(HX_read(f, "x", x2), 2);
    EXPECT_EQ(HX_read(f, "d", d2), 5);
    EXPECT_EQ(HX_read(f, "r", &r2), 1);
    // Bytes are compared, so the doubles must return bit for bit and not merely close.
    EXPECT_EQ(std::memcmp(c, c2, 4), 0);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(std::memcmp(i, i2, sizeof i), 0);
    EXPECT_EQ(std::memcmp(i, n2, sizeof i), 0);
    EXPECT_EQ(std::memcmp(l, l2, sizeof l), 0);
    EXPECT_EQ(std::memcmp(x, x2, sizeof x), 0);
    EXPECT_EQ(std::memcmp(d, d2, sizeof d), 0);
    EXPECT_EQ(r2, d[0]);
    syment *ep = HX_inquire_entry(f, "n", 1, nullptr);
    ASSERT_NE(ep, nullptr);
    EXPECT_STREQ(ep->type, "integer");
    EXPECT_EQ(ep->dimensions->index_min, 1);
    EXPECT_EQ(ep->dimensions->index_max, 3);
    // read as another type
    double asd[3];
    EXPECT_EQ(HX_read_as(f, "i", "double", asd), 3);
    EXPECT_EQ(asd[2], 2147483647.0);
    float asf[5];
    EXPECT_EQ(HX_read_as(f, "d", "float", asf), 5);
    // Only -3.0 is checked because it is exact as a float; 0.1 is not, and 1e300 is beyond a
    // float's range.
    EXPECT_EQ(asf[2], -3.0f);
    EXPECT_EQ(HX_close(f), 1);
}

TEST_F(HxfApi, WriteAsStoresTheFileType) {
    HXFfile *f = create();
    double d[3] = {1.5, -2.25, 3.0};
    ASSERT_TRUE(HX_write_as(f, "v[3]", "double", "float", d)) << HX_err;
    long t[3] = {0, 2, 1};
    // Equal to t in content but not in role: t is the data, while tri means first index 0, last
    // index 2, step 1, which makes 3 items.
    long tri[3] = {0, 2, 1};
    ASSERT_TRUE(HX_write_as_alt(f, "w", "long", "short", t, 1, tri)) << HX_err;
    f = reopen(f);
    EXPECT_STREQ(HX_inquire_entry(f, "v", 1, nullptr)->type, "float");
    EXPECT_STREQ(HX_inquire_entry(f, "w", 1, nullptr)->type, "short");
    double back[3];
    EXPECT_EQ(HX_read_as(f, "v", "double", back), 3);
    EXPECT_EQ(back[1], -2.25);
    short w[3];
    EXPECT_EQ(HX_read(f, "w", w), 3);
    EXPECT_EQ(w[1], 2);
    HX_close(f);
}

// The record the group layer above keeps objects in.
struct Group {
    char *name;
    char *type;
    char **comp_names;
    char **hxf_names;
    int ncomponents;
};

// The array's allocated length is what tells the library how many strings to follow; no count is
// passed to it.
char **texts(std::initializer_list<const char *> list) {
    auto **v = static_cast<char **>(XC_alloc(static_cast<long>(list.size()), sizeof(char *), "test:texts"));
    int k = 0;
    for (const char *s : list) v[k++] = XC_save_string(s, "test:text");
    return v;
}

// Everything the group points to is allocated separately through the library, so one HX_rel_data
// call on the group releases the whole tree.
Group *make_group() {
    auto *g = static_cast<Group *>(XC_alloc(1, sizeof(Group), "test:group"));
    g->name = XC_save_string("mesh1", "t");
    g->type = XC_save_string("quadmesh-rect", "t");
    g->comp_names = texts({"coord0", "coord1", "ndims"});
    g->hxf_names = texts({"/mesh1_coord0", "/mesh1_coord1", "'<i>2'"});
    g->ncomponents = 3;
    return g;
}

void define_group(HXFfile *f) {
    // The member list mirrors the Group structure above in order and type; HX_LAST ends the
    // variable argument list.
    ASSERT_NE(HX_defstr(f, "Group", "char    *name", "char    *type", "char    **comp_names", "char    **hxf_names",
                        "integer ncomponents", HX_LAST),
              nullptr)
        << HX_err;
}

TEST_F(HxfApi, StructuresBehindPointersRoundTrip) {
    HXFfile *f = create();
    define_group(f);
    Group *g = make_group();
    ASSERT_TRUE(HX_write(f, "mesh1", "Group *", &g)) << HX_err;
    // The original is released before the reopen, so the group read below can only have been
    // rebuilt from the file.
    HX_rel_data(f, "Group *", &g, 1);
    f = reopen(f);
    Group *r = nullptr;
    ASSERT_EQ(HX_read(f, "mesh1", &r), 1) << HX_err;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(XC_length(r), static_cast<long>(sizeof(Group)));
    EXPECT_STREQ(r->name, "mesh1");
    EXPECT_STREQ(r->type, "quadmesh-rect");
    EXPECT_EQ(r->ncomponents, 3);
    // The number of strings comes back as the length of the allocation: 3 pointers.
    ASSERT_EQ(XC_length(r->comp_names), 3 * static_cast<long>(sizeof(char *)));
    EXPECT_STREQ(r->comp_names[2], "ndims");
    EXPECT_STREQ(r->hxf_names[1], "/mesh1_coord1");
    // members through the pointer
    char *type = nullptr;
    // Reading a pointer member allocates a fresh string, which the test frees itself with XC_free
    // further down.
    EXPECT_EQ(HX_read(f, "mesh1->type", &type), 1) << HX_err;
    EXPECT_STREQ(type, "quadmesh-rect");
    int n = 0;
    EXPECT_EQ(HX_read(f, "mesh1->ncomponents", &n), 1) << HX_err;
    EXPECT_EQ(n, 3);
    char *second = nullptr;
    EXPECT_EQ(HX_read(f, "mesh1->hxf_names[1]", &second), 1) << HX_err;
    EXPECT_STREQ(second, "/mesh1_coord1");
    // "mesh1" is a pointer, so "." is refused where "->" worked above.
    EXPECT_EQ(HX_read(f, "mesh1.type", &type), 0);
    EXPECT_EQ(err(), "IMPROPERLY DEREFERENCED EXPRESSION - _HX_DO_MEMBER");
    HX_rel_data(f, "Group *", &r, 1);
    XC_free(type);
    XC_free(second);
    HX_close(f);
}

TEST_F(HxfApi, PointerEntryLayoutIsTagsAndData) {
    HXFfile *f = create();
    char *p[2] = {XC_save_string("abcd", "t"), nullptr};
    // Four letters, the ending zero and one more byte: the saved string is stored with its full
    // allocated length, which is why the expected data below ends in two zeros.
    ASSERT_EQ(XC_length(p[0]), 6);
    ASSERT_TRUE(HX_write(f, "s[2]", "char *", p)) << HX_err;
    syment *ep = HX_inquire_entry(f, "s", 1, nullptr);
    ASSERT_NE(ep, nullptr);
    // Fetched while the file is open, because the entry belongs to the file.
    long addr = ep->blocks[0].diskaddr;
    HX_rel_data(f, "char *", p, 2);
    ASSERT_EQ(HX_close(f), 1);
    std::vector<unsigned char> bytes = read_bytes(path());
    // A tag holds the byte count, type, address and a flag for whether data follows, each ended by
    // byte 1, then a newline. "\0011" is byte 1 followed by the digit 1, since an octal escape
    // takes at most three digits. The null pointer becomes count 0, address -1 and flag 0, with no
    // data after it.
    std::string tag1 = "6\001char\001" + std::to_string(addr) + "\0011\001\n";
    std::string expect = tag1 + std::string("abcd\0\0", 6) + "0\001char\001-1\0010\001\n";
    ASSERT_GE(bytes.size(), addr + expect.size());
    EXPECT_EQ(std::string(bytes.begin() + addr, bytes.begin() + addr + static_cast<long>(expect.size())), expect);
    f = HX_open(path().c_str(), "r");
    // Starts from non-null junk, so the null checked in q[1] must have been stored by the read.
    char *q[2] = {reinterpret_cast<char *>(1), reinterpret_cast<char *>(1)};
    EXPECT_EQ(HX_read(f, "s", q), 2);
    EXPECT_EQ(XC_length(q[0]), 6);
    EXPECT_STREQ(q[0], "abcd");
    EXPECT_EQ(q[1], nullptr);
    HX_rel_data(f, "char *", q, 2);
    HX_close(f);
}

TEST_F(HxfApi, PointersMustBeTaggedStorage) {
    HXFfile *f = create();
    // An ordinary array has no length recorded by the library's allocator, so HX_write cannot tell
    // how much to store and returns 0.
    char plain[] = "plain";
    char *p = plain;
    EXPECT_EQ(HX_write(f, "s", "char *", &p), 0);
    EXPECT_EQ(err(), "CAN'T GET POINTER LENGTH ON char - _HX_WR_SYMENT");
    HX_close(f);
}

// The pointed-to type of def is known only at run time, from the text in type.
struct Cast {
    char *type;
    void *def;
};

TEST_F(HxfApi, CastMemberNamesThePointedToType) {
    HXFfile *f = create();
    ASSERT_NE(HX_defstr(f, "cast", "char *type", "char *def", HX_LAST), nullptr);
    ASSERT_EQ(HX_cast(f, "cast", "def", "type"), 1) << HX_err;
    // Two elements with different pointed-to types show that the cast is resolved for each element
    // and not once for the array.
    auto *c = static_cast<Cast *>(XC_alloc(2, sizeof(Cast), "t"));
    c[0].type = XC_save_string("double *", "t");
    auto *v = static_cast<double *>(XC_alloc(3, sizeof(double), "t"));
    v[0] = 1.25;
    v[2] = -8;
    c[0].def = v;
    c[1].type = XC_save_string("int *", "t");
    auto *iv = static_cast<int *>(XC_alloc(1, sizeof(int), "t"));
    *iv = 77;
    c[1].def = iv;
    ASSERT_TRUE(HX_write(f, "c", "cast *", &c)) << HX_err;
    HX_rel_data(f, "cast *", &c, 1);
    f = reopen(f);
    Cast *r = nullptr;
    ASSERT_EQ(HX_read(f, "c", &r), 1) << HX_err;
    ASSERT_EQ(XC_length(r), 2 * static_cast<long>(sizeof(Cast)));
    EXPECT_STREQ(r[0].type, "double *");
    // Three doubles of 8 bytes: the length was restored along with the type.
    ASSERT_EQ(XC_length(r[0].def), 24);
    EXPECT_EQ(static_cast<double *>(r[0].def)[2], -8);
    EXPECT_EQ(*static_cast<int *>(r[1].def), 77);
    // the cast survives in the file's extras
    defstr *dp = HX_inquire_host_type(f, "cast");
    // The second member is "def"; its cast must name "type" after the reopen, although HX_cast was
    // called only on the file that was written.
    EXPECT_STREQ(dp->members->next->cast_memb, "type");
    HX_rel_data(f, "cast *", &r, 1);
    HX_close(f);

    f = create("bad.hxf");
    HX_defstr(f, "cast", "char *type", "char *def", HX_LAST);
    HX_cast(f, "cast", "def", "type");
    // The type is never set here, so there is no type name for the pointer in def and the write
    // must fail.
    Cast *b = static_cast<Cast *>(XC_alloc(1, sizeof(Cast), "t"));
    b->def = XC_alloc(1, 8, "t");
    EXPECT_EQ(HX_write(f, "b", "cast *", &b), 0);
    EXPECT_EQ(err(), "BAD CAST - _HX_WR_SYMENT");
    HX_rel_data(f, "cast *", &b, 1);
    HX_close(f);
}

TEST_F(HxfApi, AlternateDimensionEntriesGrowByBlocks) {
    HXFfile *f = create();
    // Minimum and maximum index for each dimension: 10 rows of 5, or 50 doubles. Each further
    // definition adds another such block to "a".
    long first[] = {0, 9, 0, 4};
    ASSERT_NE(HX_defent_alt(f, "a", "double", 2, first), nullptr) << HX_err;
    double big = 123;
    // Written between the first block and the later ones, so reading 123 back at the end shows
    // that adding and filling blocks did not run over a neighbour.
    ASSERT_TRUE(HX_write(f, "after", "double", &big));
    for (int b = 1; b < 3; b++) ASSERT_NE(HX_defent_alt(f, "a", "double", 2, first), nullptr) << HX_err;
    syment *ep = HX_inquire_entry(f, "a", 1, nullptr);
    EXPECT_EQ(ep->number, 150);
    EXPECT_EQ(HX_n_blocks(ep), 3);
    // The first dimension grows with each block: 3 * 10 rows give a last index of 29, while the
    // second stays 0 to 4.
    EXPECT_EQ(ep->dimensions->index_max, 29);
    std::vector<double> v(150);
    for (int k = 0; k < 150; k++) v[static_cast<size_t>(k)] = k;
    ASSERT_TRUE(HX_write(f, "a", "double", v.data())) << HX_err;
    // a slice written into the reserved space
    double row[5] = {-1, -2, -3, -4, -5};
    // First, last and step for each dimension: row 12, columns 0 to 4. That row lies in the second
    // block and holds items 60 to 64.
    long tri[] = {12, 12, 1, 0, 4, 1};
    ASSERT_TRUE(HX_write_alt(f, "a", "double", row, 2, tri)) << HX_err;
    // Six columns instead of five: a new block may add rows, but the other dimensions must match.
    long bad[] = {0, 9, 0, 5};
    EXPECT_EQ(HX_defent_alt(f, "a", "double", 2, bad), nullptr);
    EXPECT_EQ(err(), "INCONSISTENT DIMENSION CHANGE - _HX_ADD_BLOCK");
    f = reopen(f);
    ep = HX_inquire_entry(f, "a", 1, nullptr);
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep->number, 150);
    EXPECT_EQ(ep->dimensions->index_max, 29);
    EXPECT_EQ(ep->dimensions->next->index_max, 4);
    std::vector<double> back(150);
    EXPECT_EQ(HX_read(f, "a", back.data()), 150);
    for (int k = 0; k < 150; k++) {
        // Only k = 60 to 64 give k / 5 == 12, so item 60 must be -1 and item 64 must be -5; the
        // rest keep their index as value.
        double want = k / 5 == 12 ? -(k % 5) - 1.0 : k;
        EXPECT_EQ(back[static_cast<size_t>(k)], want) << k;
    }
    double after = 0;
    EXPECT_EQ(HX_read(f, "after", &after), 1);
    EXPECT_EQ(after, 123);
    // a step-1 slab across the first block end: rows 9..10
    double slab[10];
    // Row 9 ends the first block and row 10 begins the second, so this one read has to join two
    // blocks: items 45 to 54.
    long rows[] = {9, 10, 1, 0, 4, 1};
    EXPECT_EQ(HX_read_alt(f, "a", slab, rows), 10);
    EXPECT_EQ(slab[0], 45);
    EXPECT_EQ(slab[9], 54);
    HX_close(f);
}

TEST_F(HxfApi, DefineEntryErrors) {
    HXFfile *f = create();
    long mm[] = {0, 3};
    EXPECT_EQ(HX_defent_alt(f, "x", "nosuch", 1, mm), nullptr);
    EXPECT_EQ(err(), "UNKNOWN FILE TYPE - _HX_DEFENT");
    define_group(f);
    // Group contains pointers, whose data has no size until something is written, so space for it
    // cannot be reserved in advance.
    EXPECT_EQ(HX_defent_alt(f, "x", "Group", 1, mm), nullptr);
    EXPECT_EQ(err(), "CAN'T DEFINE ENTRY WITH INDIRECTS - _HX_DEFENT");
    HX_close(f);
}

TEST_F(HxfApi, HyperslabsWithStrides) {
    HXFfile *f = create();
    double v[10];
    for (int k = 0; k < 10; k++) v[k] = k;
    ASSERT_TRUE(HX_write(f, "v[10]", "double", v));
    int m[10];
    // With two columns in row order, the item at row r and column c is 100 + 2r + c.
    for (int k = 0; k < 10; k++) m[k] = 100 + k;
    ASSERT_TRUE(HX_write(f, "m[5,2]", "int", m));
    f = reopen(f, "a");
    double out[10] = {0};
    long t1[] = {2, 5, 1};
    EXPECT_EQ(HX_read_alt(f, "v", out, t1), 4);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[3], 5);
    // The last index is inclusive: 2 to 8 in steps of 3 picks items 2, 5 and 8.
    long t2[] = {2, 8, 3};
    EXPECT_EQ(HX_read_alt(f, "v", out, t2), 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 8);
    int slab[6];
    // Rows 1 to 3 with both columns are six items, 102 to 107. The range in the name does the same
    // work as a triple.
    EXPECT_EQ(HX_read(f, "m[1:3,0:1]", slab), 6);
    EXPECT_EQ(slab[0], 102);
    EXPECT_EQ(slab[5], 107);
    int col[5];
    // All five rows but only column 1, which gives 101, 103 and so on up to 109.
    long t3[] = {0, 4, 1, 1, 1, 1};
    EXPECT_EQ(HX_read_alt(f, "m", col, t3), 5);
    EXPECT_EQ(col[4], 109);
    // a strided write into the existing entry
    double odd[5] = {-1, -3, -5, -7, -9};
    // Picks items 1, 3, 5, 7 and 9, matching the five values in odd. The file was reopened in "a"
    // mode so that it can be written.
    long t4[] = {1, 9, 2};
    ASSERT_TRUE(HX_write_alt(f, "v", "double", odd, 1, t4)) << HX_err;
    f = reopen(f, "r");
    EXPECT_EQ(HX_read(f, "v", out), 10);
    for (int k = 0; k < 10; k++) EXPECT_EQ(out[k], k % 2 ? -k : k);
    // Item 12 is past the last index 9. The whole request is refused with 0, not cut down to the
    // items that exist.
    long outside[] = {8, 12, 1};
    EXPECT_EQ(HX_read_alt(f, "v", out, outside), 0);
    EXPECT_EQ(HX_read_alt(f, "nosuch", out, t1), 0);
    EXPECT_EQ(err(), "ENTRY NOT IN SYMBOL TABLE - HX_READ_AS_ALT");
    HX_close(f);
}

// Enlarges a string, a structure tree and a plain array that already have entries stored after
// them, then checks that those neighbours, "after" and "tail", are unchanged.
TEST_F(HxfApi, RewritingWithMoreDataLeavesWhatFollows) {
    HXFfile *f = create();
    define_group(f);
    char *s = XC_save_string("ab", "t");
    ASSERT_TRUE(HX_write(f, "s", "char *", &s));
    Group *g = make_group();
    ASSERT_TRUE(HX_write(f, "g", "Group *", &g));
    double after[3] = {7, 8, 9};
    ASSERT_TRUE(HX_write(f, "after[3]", "double", after));
    double v3[3] = {1, 2, 3};
    ASSERT_TRUE(HX_write(f, "v[3]", "double", v3));
    double tail = 42;
    ASSERT_TRUE(HX_write(f, "tail", "double", &tail));

    char *longer = XC_save_string(std::string(300, 'x').c_str(), "t");
    ASSERT_TRUE(HX_write(f, "s", "char *", &longer)) << HX_err;
    // The group owns this string, so it is freed before being replaced, and the new one comes from
    // the library's allocator so that HX_rel_data can free it later.
    XC_free(g->comp_names[0]);
    g->comp_names[0] = XC_save_string(std::string(500, 'c').c_str(), "t");
    ASSERT_TRUE(HX_write(f, "g", "Group *", &g)) << HX_err;
    double v10[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The entry's shape changes with its data: "v" was 3 items and must read back as 10.
    ASSERT_TRUE(HX_write(f, "v[10]", "double", v10)) << HX_err;
    HX_rel_data(f, "char *", &s, 1);
    HX_rel_data(f, "char *", &longer, 1);
    HX_rel_data(f, "Group *", &g, 1);
    f = reopen(f);
    double back[10];
    EXPECT_EQ(HX_read(f, "after", back), 3);
    EXPECT_EQ(back[2], 9);
    EXPECT_EQ(HX_read(f, "tail", back), 1);
    EXPECT_EQ(back[0], 42);
    EXPECT_EQ(HX_read(f, "v", back), 10);
    EXPECT_EQ(back[9], 9);
    char *s2 = nullptr;
    EXPECT_EQ(HX_read(f, "s", &s2), 1);
    EXPECT_EQ(std::strlen(s2), 300u);
    Group *r = nullptr;
    EXPECT_EQ(HX_read(f, "g", &r), 1);
    EXPECT_EQ(std::strlen(r->comp_names[0]), 500u);
    EXPECT_STREQ(r->hxf_names[2], "'<i>2'");
    HX_rel_data(f, "char *", &s2, 1);
    HX_rel_data(f, "Group *", &r, 1);
    HX_close(f);
}

TEST_F(HxfApi, PartialWritesThroughPaths) {
    HXFfile *f = create();
    double d[4] = {1, 2, 3, 4};
    ASSERT_TRUE(HX_write(f, "d[4]", "double", d));
    double x = -2;
    // An index in the name of an existing entry stores just that item; its neighbours keep 1 and
    // 3.
    ASSERT_TRUE(HX_write(f, "d[1]", "double", &x)) << HX_err;
    ASSERT_NE(HX_defstr(f, "pt", "double xy[2]", "int id", HX_LAST), nullptr);
    // The structure must match the "pt" definition, padding included: two doubles and an int take
    // 20 bytes but occupy 24 when doubles are aligned to 8. The array of two makes a wrong size
    // show up in the second element.
    struct Pt {
        double xy[2];
        int id;
    } pts[2] = {{{1, 2}, 10}, {{3, 4}, 20}};
    ASSERT_TRUE(HX_write(f, "pts[2]", "pt", pts));
    int id = 99;
    // Writes one member of one element; the other element's id must still be 10 afterwards.
    ASSERT_TRUE(HX_write(f, "pts[1].id", "int", &id)) << HX_err;
    f = reopen(f);
    double back[4];
    EXPECT_EQ(HX_read(f, "d", back), 4);
    EXPECT_EQ(back[1], -2);
    EXPECT_EQ(back[2], 3);
    Pt r[2];
    EXPECT_EQ(HX_read(f, "pts", r), 2);
    EXPECT_EQ(r[1].id, 99);
    EXPECT_EQ(r[0].id, 10);
    double y = 0;
    EXPECT_EQ(HX_read(f, "pts[1].xy[1]", &y), 1) << HX_err;
    EXPECT_EQ(y, 4);
    HX_close(f);
}

TEST_F(HxfApi, Directories) {
    HXFfile *f = create();
    // "early" is written before any directory exists, and must later appear under the root as
    // "/early".
    double top = 1;
    ASSERT_TRUE(HX_write(f, "early", "double", &top));
    // HX_mkdir makes one level at a time, so a missing parent is an error.
    EXPECT_EQ(HX_mkdir(f, "a/b"), 0);
    EXPECT_STREQ(HX_err, "ERROR: DIRECTORY /a DOES NOT EXIST - HX_MKDIR\n");
    ASSERT_EQ(HX_mkdir(f, "a"), 1) << HX_err;
    ASSERT_EQ(HX_mkdir(f, "a/b"), 1) << HX_err;
    // The same directory as "a", given by its absolute path, so it counts as a duplicate.
    EXPECT_EQ(HX_mkdir(f, "/a"), 0);
    EXPECT_STREQ(HX_err, "ERROR: DIRECTORY /a/ ALREADY EXISTS - HX_MKDIR\n");
    EXPECT_EQ(listing(f, "/a"), (std::vector<std::string>{"b/"}));
    ASSERT_EQ(HX_cd(f, "/a"), 1) << HX_err;
    EXPECT_STREQ(HX_pwd(f), "/a");
    double x = 5;
    ASSERT_TRUE(HX_write(f, "x", "double", &x));
    EXPECT_NE(HX_inquire_entry(f, "/a/x", 0, nullptr), nullptr);
    EXPECT_EQ(listing(f, nullptr), (std::vector<std::string>{"b/", "x"}));
    // The type filter drops "b/", since a directory is not of type double.
    EXPECT_EQ(listing(f, nullptr, "double"), (std::vector<std::string>{"x"}));
    ASSERT_EQ(HX_cd(f, "b"), 1);
    EXPECT_STREQ(HX_pwd(f), "/a/b");
    ASSERT_EQ(HX_cd(f, ".."), 1);
    ASSERT_EQ(HX_cd(f, ".."), 1);
    // From /a/b, two steps up already reach the root; a third succeeds and stays there.
    ASSERT_EQ(HX_cd(f, ".."), 1);
    EXPECT_STREQ(HX_pwd(f), "/");
    EXPECT_EQ(listing(f, nullptr), (std::vector<std::string>{"a/", "early"}));
    EXPECT_EQ(HX_cd(f, "nosuch"), 0);
    EXPECT_STREQ(HX_err, "ERROR: DIRECTORY nosuch NOT FOUND - HX_CD\n");
    // An existing entry that is no directory gets a different message from a name that is missing.
    EXPECT_EQ(HX_cd(f, "/a/x"), 0);
    EXPECT_STREQ(HX_err, "ERROR: BAD DIRECTORY /a/x - HX_CD\n");
    char full[4096];
    HX_cd(f, "/a");
    // The path is resolved against the current directory /a, and the full name found is copied
    // into the caller's buffer.
    EXPECT_NE(HX_inquire_entry(f, "../early", 1, full), nullptr);
    EXPECT_STREQ(full, "/early");
    f = reopen(f);
    // The current directory is not kept in the file: it was /a at the close and is the root again
    // after opening.
    EXPECT_STREQ(HX_pwd(f), "/");
    EXPECT_EQ(listing(f, "a"), (std::vector<std::string>{"b/", "x"}));
    double r = 0;
    EXPECT_EQ(HX_read(f, "/a/x", &r), 1);
    EXPECT_EQ(r, 5);
    HX_close(f);
}

// A directory whose name starts with '.' holds entries like any other:
// the '.' that begins a path component is part of its name, never a
// member access, so writing there cannot replace the root entry.
TEST_F(HxfApi, DotDirectoriesKeepTheirEntries) {
    HXFfile *f = create();
    ASSERT_EQ(HX_mkdir(f, "keep"), 1) << HX_err;
    ASSERT_EQ(HX_mkdir(f, ".scratch"), 1) << HX_err;
    ASSERT_EQ(HX_cd(f, ".scratch"), 1) << HX_err;
    double v = 7;
    ASSERT_TRUE(HX_write(f, "v", "double", &v)) << HX_err;
    EXPECT_NE(HX_inquire_entry(f, "/.scratch/v", 0, nullptr), nullptr);
    ASSERT_EQ(HX_cd(f, ".."), 1) << HX_err;
    EXPECT_STREQ(HX_pwd(f), "/");
    ASSERT_EQ(HX_cd(f, "/"), 1) << HX_err;
    // Names come back sorted and not in order of creation: "keep" was made first.
    EXPECT_EQ(listing(f, nullptr), (std::vector<std::string>{".scratch/", "keep/"}));
    f = reopen(f);
    EXPECT_EQ(listing(f, nullptr), (std::vector<std::string>{".scratch/", "keep/"}));
    EXPECT_EQ(listing(f, "/.scratch"), (std::vector<std::string>{"v"}));
    double r = 0;
    EXPECT_EQ(HX_read(f, "/.scratch/v", &r), 1) << HX_err;
    EXPECT_EQ(r, 7);
    ASSERT_EQ(HX_cd(f, "/.scratch"), 1) << HX_err;
    // Cleared so that the 7 from the read above cannot pass for the result of the read by relative
    // name.
    r = 0;
    EXPECT_EQ(HX_read(f, "v", &r), 1) << HX_err;
    EXPECT_EQ(r, 7);
    HX_close(f);
}

TEST_F(HxfApi, DirectoryAndListingErrors) {
    HXFfile *f = create();
    EXPECT_EQ(HX_mkdir(nullptr, "a"), 0);
    EXPECT_STREQ(HX_err, "ERROR: BAD FILE ID - HX_MKDIR\n");
    EXPECT_EQ(HX_mkdir(f, nullptr), 0);
    EXPECT_STREQ(HX_err, "ERROR: DIRECTORY NAME NULL - HX_MKDIR\n");
    EXPECT_EQ(HX_cd(nullptr, "a"), 0);
    EXPECT_STREQ(HX_err, "ERROR: BAD FILE ID - HX_CD\n");
    EXPECT_EQ(HX_cd(f, nullptr), 0);  // no directories: nothing to say
    EXPECT_STREQ(HX_err, "");
    EXPECT_EQ(HX_pwd(nullptr), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: BAD FILE ID - PF_PWD\n");
    EXPECT_EQ(HX_ls(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: BAD FILE ID - HX_LS\n");
    EXPECT_EQ(HX_ls(f, nullptr, nullptr, nullptr), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: LAST ARGUMENT NULL - HX_LS\n");
    // A non-zero start proves that HX_ls stores the count 0 even when it returns no list.
    int n = 5;
    EXPECT_EQ(HX_ls(f, nullptr, nullptr, &n), nullptr);  // empty symbol table
    EXPECT_EQ(n, 0);
    double x = 1;
    HX_write(f, "x1", "double", &x);
    HX_write(f, "x2", "double", &x);
    HX_write(f, "y", "double", &x);
    EXPECT_EQ(listing(f, "x*"), (std::vector<std::string>{"x1", "x2"}));
    EXPECT_EQ(HX_mkdir(f, "/"), 1);  // the root on its own
    // Creating the root leaves the listing as it was: the root does not list itself.
    EXPECT_EQ(listing(f, nullptr), (std::vector<std::string>{"x1", "x2", "y"}));
    HX_close(f);
}

TEST_F(HxfApi, OpenModesAndTheirErrors) {
    HXFfile *f = HX_open(path("new.hxf").c_str(), "a");
    ASSERT_NE(f, nullptr) << HX_err;
    // Append mode on a missing file creates it, and the file's mode records that.
    EXPECT_EQ(f->mode, HX_CREATE);
    HX_close(f);
    EXPECT_EQ(HX_open(path("missing.hxf").c_str(), "r"), nullptr);
    EXPECT_EQ(err(), "CAN'T OPEN FILE IN READ-ONLY MODE - HX_OPEN");
    EXPECT_EQ(HX_open(path("missing.hxf").c_str(), "x"), nullptr);
    EXPECT_EQ(err(), "CAN'T OPEN FILE - HX_OPEN");
    // Three damaged files, three messages: a first line that is not the format's, one of blanks
    // only, and a correct first line with nothing after it.
    hxftest::write_bytes(path("junk.hxf"), {'h', 'e', 'l', 'l', 'o', '\n', 'x'});
    EXPECT_EQ(HX_open(path("junk.hxf").c_str(), "r"), nullptr);
    EXPECT_EQ(err(), "BAD FILE HEADER - HX_OPEN");
    hxftest::write_bytes(path("blank.hxf"), {' ', ' ', '\n'});
    EXPECT_EQ(HX_open(path("blank.hxf").c_str(), "r"), nullptr);
    EXPECT_EQ(err(), "FILE HEADER NOT ASCII - HX_OPEN");
    hxftest::write_bytes(path("old.hxf"), {'!', '<', '>', '<', 'H', 'X', 'F', '>', '<', '>', '!', '\n'});
    EXPECT_EQ(HX_open(path("old.hxf").c_str(), "r"), nullptr);
    EXPECT_EQ(err(), "INCOMPLETE HEADER - HX_OPEN");
    EXPECT_EQ(HX_close(nullptr), 0);
    EXPECT_EQ(HX_flush(nullptr), 0);
}

// Has the signature of HX_io_open and refuses only opening for update; other modes go through to
// fopen.
FILE *refuse_update(const char *name, const char *mode) {
    if (std::strcmp(mode, "r+b") == 0) return nullptr;
    return std::fopen(name, mode);
}

TEST_F(HxfApi, ReadOnlyFiles) {
    HXFfile *f = create();
    double x = 3;
    HX_write(f, "x", "double", &x);
    HX_close(f);
    std::vector<unsigned char> before = read_bytes(path());
    auto saved = HX_io_open;
    HX_io_open = refuse_update;  // as if the file could not be opened for update
    f = HX_open(path().c_str(), "r");
    // The hook is global, so it is put back before the next ASSERT, which could leave the test
    // early and pass the refusal on to later tests.
    HX_io_open = saved;
    ASSERT_NE(f, nullptr) << HX_err;
    EXPECT_EQ(f->mode, HX_READ);
    double r = 0;
    EXPECT_EQ(HX_read(f, "x", &r), 1);
    EXPECT_EQ(HX_write(f, "y", "double", &x), 0);
    EXPECT_EQ(err(), "FILE OPENED IN READ-ONLY MODE - _HX_WRITE");
    EXPECT_EQ(HX_close(f), 1);
    EXPECT_EQ(read_bytes(path()), before);  // closing a read file writes nothing
}

// Counts calls and not bytes, which is enough to tell whether a flush wrote anything.
int g_writes = 0;
size_t counting_write(const void *p, size_t s, size_t n, FILE *fp) {
    g_writes++;
    return std::fwrite(p, s, n, fp);
}

TEST_F(HxfApi, TwoFlushesWriteTheMetadataOnce) {
    HXFfile *f = create();
    double x = 3;
    HX_write(f, "x", "double", &x);
    auto saved = HX_io_write;
    HX_io_write = counting_write;
    g_writes = 0;
    EXPECT_EQ(HX_flush(f), 1);
    int first = g_writes;
    EXPECT_GT(first, 0);
    EXPECT_EQ(HX_flush(f), 1);
    // Nothing changed between the two flushes, so the second must write nothing; after the new
    // entry "y" the count has to rise again.
    EXPECT_EQ(g_writes, first);
    HX_write(f, "y", "double", &x);
    EXPECT_EQ(HX_flush(f), 1);
    EXPECT_GT(g_writes, first);
    HX_io_write = saved;
    EXPECT_EQ(HX_close(f), 1);
}

TEST_F(HxfApi, MissingEntriesAndTheFirstMessage) {
    HXFfile *f = create();
    double a[10] = {0};
    HX_write(f, "a[5,2]", "double", a);
    f = reopen(f);
    double x;
    EXPECT_EQ(HX_read(f, "nosuch", &x), 0);
    EXPECT_EQ(err(), "NON-EXISTENT ENTRY - _HX_DO_GOTO");
    // A range selects several items, so no member can follow it.
    EXPECT_EQ(HX_read(f, "a[1:3].x", &x), 0);
    EXPECT_EQ(err(), "HYPERINDEX ON NON-TERMINAL NODE - _HX_DISP_RULES");
    // The closing bracket is left out to reach the parser's own error.
    EXPECT_EQ(HX_read(f, "a[1:3", &x), 0);
    EXPECT_EQ(err(), "SYNTAX ERROR - _HX_PARSE");
    EXPECT_EQ(HX_read(f, "a", nullptr), 0);
    HX_close(f);
}

// Matches the "hashel" that define_attribute_types gives without "free"; the members after type
// therefore sit elsewhere than in the library's own hashel.
struct OldHashel {  // the four-word element of older files
    char *name;
    char *type;
    void *def;
    OldHashel *next;
};

using hxftest::define_attribute_types;
using hxftest::units_attribute;
using hxftest::units_value;

TEST_F(HxfApi, AttributesSurviveOpenAndFlush) {
    HXFfile *f = create();
    ASSERT_EQ(HX_mkdir(f, "/"), 1);
    ASSERT_EQ(HX_mkdir(f, "d"), 1);
    define_attribute_types(f, true);
    HASHTAB *tab = XC_make_hash_table(3, 0);
    XC_install("units", units_attribute(), XC_save_string("attribute *", "t"), tab);
    // "shade" exists as an attribute but the value list of /v does not name it, which sets up the
    // third error below.
    XC_install("shade", units_attribute(), XC_save_string("attribute *", "t"), tab);
    XC_install("/v", units_value(), XC_save_string("attribute_value *", "t"), tab);
    ASSERT_TRUE(HX_write(f, "!hxf_att_tab!", "HASHTAB *", &tab)) << HX_err;
    HX_rel_data(f, "HASHTAB *", &tab, 1);
    f = reopen(f, "a");
    ASSERT_NE(f->attrtab, nullptr);
    // Opening moves the table into f->attrtab, and it is no longer visible as an ordinary entry.
    EXPECT_EQ(HX_inquire_entry(f, "!hxf_att_tab!", 1, nullptr), nullptr);
    // The variable is installed as "/v" and asked for as "v", so the lookup has to complete the
    // name from the current directory.
    auto *units = static_cast<char *>(HX_get_attribute(f, "v", "units"));
    ASSERT_NE(units, nullptr) << HX_err;
    EXPECT_STREQ(units, "cm");
    // Three separate failures follow: no such attribute, a variable without attributes, and an
    // attribute the variable does not have. These messages have no "ERROR: " head, so HX_err is
    // compared as it stands.
    EXPECT_EQ(HX_get_attribute(f, "v", "color"), nullptr);
    EXPECT_STREQ(HX_err, "ATTRIBUTE color DOESN'T EXIST - HX_GET_ATTR");
    EXPECT_EQ(HX_get_attribute(f, "w", "units"), nullptr);
    EXPECT_STREQ(HX_err, "VARIABLE /w HAS NO ATTRIBUTES - HX_GET_ATTR");
    EXPECT_EQ(HX_get_attribute(f, "v", "shade"), nullptr);
    EXPECT_STREQ(HX_err, "VARIABLE v DOESN'T HAVE ATTRIBUTE shade - HX_GET_ATTR");
    // a variable's value list looked up as an attribute has no data array
    EXPECT_EQ(HX_get_attribute(f, "v", "/v"), nullptr);
    EXPECT_STREQ(HX_err, "ATTRIBUTE DATA /v DOESN'T EXIST - HX_GET_ATTR");
    // the flush rewrites the table at the top and leaves the directory alone
    ASSERT_EQ(HX_cd(f, "/d"), 1);
    double x = 1;
    ASSERT_TRUE(HX_write(f, "x", "double", &x));
    ASSERT_EQ(HX_flush(f), 1) << HX_err;
    EXPECT_STREQ(HX_pwd(f), "/d");
    // Written after the flush by relative name; finding it as /d/y after the reopen confirms that
    // the flush restored the current directory for writes as well.
    ASSERT_TRUE(HX_write(f, "y", "double", &x));
    f = reopen(f, "r");
    units = static_cast<char *>(HX_get_attribute(f, "/v", "units"));
    ASSERT_NE(units, nullptr) << HX_err;
    EXPECT_STREQ(units, "cm");
    EXPECT_NE(HX_inquire_entry(f, "/d/y", 0, nullptr), nullptr);
    HX_close(f);
}

TEST_F(HxfApi, OlderAttributeTablesAreNormalised) {
    HXFfile *f = create();
    define_attribute_types(f, false);
    // One bucket, so both elements belong in table[0] and can be chained by hand.
    HASHTAB *tab = XC_make_hash_table(1, 0);
    auto *e1 = static_cast<OldHashel *>(XC_alloc(1, sizeof(OldHashel), "t"));
    e1->name = XC_save_string("units", "t");
    e1->type = XC_save_string("attribute *", "t");
    e1->def = units_attribute();
    auto *e2 = static_cast<OldHashel *>(XC_alloc(1, sizeof(OldHashel), "t"));
    // The variable is stored without a leading slash here, unlike "/v" in the test above, and the
    // lookup must still find it.
    e2->name = XC_save_string("v", "t");
    e2->type = XC_save_string("attribute_value *", "t");
    e2->def = units_value();
    e1->next = e2;
    // XC_install would create elements in the current layout, so the old ones are linked in
    // directly and the count is set by hand. Until released, the table may be handled only through
    // the file's definition of hashel.
    tab->table[0] = reinterpret_cast<hashel *>(e1);
    tab->nelements = 2;
    ASSERT_TRUE(HX_write(f, "!hxf_att_tab!", "HASHTAB *", &tab)) << HX_err;
    HX_rel_data(f, "HASHTAB *", &tab, 1);
    f = reopen(f, "a");
    auto *units = static_cast<char *>(HX_get_attribute(f, "v", "units"));
    ASSERT_NE(units, nullptr) << HX_err;
    EXPECT_STREQ(units, "cm");
    defstr *hel = HX_inquire_host_type(f, "hashel");
    // After opening, the file's host definition has the size of the library's own hashel, so the
    // old four-member definition has been replaced.
    EXPECT_EQ(hel->size, static_cast<long>(sizeof(hashel)));
    f = reopen(f, "r");  // written back in the new layout
    units = static_cast<char *>(HX_get_attribute(f, "v", "units"));
    ASSERT_NE(units, nullptr) << HX_err;
    EXPECT_STREQ(units, "cm");
    HX_close(f);
}

}  // namespace

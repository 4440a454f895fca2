// HXF records: member declarations, structure layout, type definitions and
// machine descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hxf/hxf.h"
#include "hxf_test_util.h"

using hxftest::TempDir;

namespace {

// Exercises the record layer in three ways: parsing declaration text into member lists, turning
// those lists into structure definitions, and comparing or copying the descriptions behind them.
// The parser and copy tests work on bare records and release them by hand, while the others define
// types in a file under a temporary directory and close it. A structure has two definitions, the
// host one that HX_defstr returns and the file one that HX_inquire_type looks up. HX_err keeps the
// text of the latest failure, so it has to be read before the next failing call.
TEST(HxfRecords, MemberDeclarationWithPointerAndDimension) {
    memdes *m = _HX_MK_DESCRIPTOR("  double *x[3]", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->member, "double *x[3]");
    EXPECT_STREQ(m->type, "double *");
    EXPECT_STREQ(m->base_type, "double");
    EXPECT_STREQ(m->name, "x");
    ASSERT_NE(m->dimensions, nullptr);
    EXPECT_EQ(m->dimensions->index_min, 0);
    EXPECT_EQ(m->dimensions->index_max, 2);
    EXPECT_EQ(m->dimensions->next, nullptr);
    // The number is the element count over the dimensions, here 2 - 0 + 1 = 3.
    EXPECT_EQ(m->number, 3);
    // Parsing alone gives no offset, so it stays at -1; members of a defined structure carry real
    // offsets.
    EXPECT_EQ(m->member_offs, -1);
    _HX_RL_MEMBERS(m);
}

TEST(HxfRecords, MemberDeclarationWithRangeAndDefaultOffset) {
    // An explicit range keeps its own bounds, while a bare count starts at the default minimum
    // passed as second argument. So 1:4 has 4 elements, 2 becomes 0 to 1, and the number is 4 * 2
    // = 8.
    memdes *m = _HX_MK_DESCRIPTOR("int a[1:4,2]", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->type, "int");
    ASSERT_NE(m->dimensions, nullptr);
    EXPECT_EQ(m->dimensions->index_min, 1);
    EXPECT_EQ(m->dimensions->index_max, 4);
    ASSERT_NE(m->dimensions->next, nullptr);
    EXPECT_EQ(m->dimensions->next->index_min, 0);
    EXPECT_EQ(m->dimensions->next->index_max, 1);
    EXPECT_EQ(m->number, 8);
    _HX_RL_MEMBERS(m);
    m = _HX_MK_DESCRIPTOR("int b[0]", 1);  // a count of 0 makes it dimensionless
    EXPECT_EQ(m->dimensions, nullptr);
    EXPECT_EQ(m->number, 1);
    _HX_RL_MEMBERS(m);
    // The type keeps the blanks and stars as written, and only the base type is reduced to the
    // bare name, so compare base types rather than types.
    m = _HX_MK_DESCRIPTOR("char    **comp_names", 0);
    EXPECT_STREQ(m->type, "char    **");
    EXPECT_STREQ(m->base_type, "char");
    EXPECT_STREQ(m->name, "comp_names");
    _HX_RL_MEMBERS(m);
}

TEST(HxfRecords, BitSizedDefinition) {
    // The negative size asks for bits: -6 is stored as 6 bits, and the byte size is rounded up to
    // 1.
    defstr *dp = _HX_MK_DEFSTR("bits6", nullptr, -6, 1, -1, 1, nullptr, nullptr);
    EXPECT_EQ(dp->size_bits, 6);
    EXPECT_EQ(dp->size, 1);
    EXPECT_EQ(dp->unsgned, 1);
    _HX_RL_DEFSTR(dp);
}

// One file alignment with the layout expected for a char followed by a double. With the double at
// offset 8 the size is 8 + 8 = 16; with it at offset 2 the size is 2 + 8 = 10.
struct LayoutCase {
    format_alignment *align;
    long offset_d, size;
};

TEST(HxfRecords, StructureLayoutFollowsTheFileAlignment) {
    TempDir dir;
    LayoutCase cases[] = {{&HX_ALIGN_A2, 8, 16}, {&HX_ALIGN_A4, 2, 10}};
    for (const LayoutCase &c : cases) {
        // The target is set before the file is opened, because the file's layout has to follow it.
        HX_target(&HX_STD_S2, c.align);
        HXFfile *f = HX_open(dir.path("l.hxf").c_str(), "w");
        ASSERT_NE(f, nullptr) << HX_err;
        defstr *host = HX_defstr(f, "cd", "char c", "double d", HX_LAST);
        ASSERT_NE(host, nullptr) << HX_err;
        // The host definition is the same in both rows, whatever the target is.
        EXPECT_EQ(host->size, 16);  // this machine
        EXPECT_EQ(host->members->next->member_offs, 8);
        defstr *fdp = HX_inquire_type(f, "cd");
        EXPECT_EQ(fdp->members->next->member_offs, c.offset_d);
        EXPECT_EQ(fdp->size, c.size);
        // Conversion is expected even for HX_ALIGN_A2, where offset and size equal the host's, so
        // a matching layout alone does not rule it out.
        EXPECT_EQ(fdp->convert, 1);
        defstr *one = HX_defstr(f, "onec", "char c", HX_LAST);
        EXPECT_EQ(one->size, 1);
        EXPECT_EQ(one->alignment, 1);
        HX_close(f);
    }
}

TEST(HxfRecords, HostLayoutMatchesTheCompiler) {
    TempDir dir;
    HXFfile *f = HX_open(dir.path("h.hxf").c_str(), "w");
    // The members must keep the order and types of the declaration strings passed to HX_defstr
    // below, since the compiler's layout of S is the reference.
    struct S {
        char c;
        short s;
        long l;
        float x;
        double *p;
        int i[3];
    };
    defstr *dp = HX_defstr(f, "S", "char c", "short s", "long l", "float x", "double *p", "int i[3]", HX_LAST);
    ASSERT_NE(dp, nullptr) << HX_err;
    EXPECT_EQ(dp->size, static_cast<long>(sizeof(S)));
    // The loop below walks the member list in step with this array, so a new member needs an entry
    // here as well.
    long offs[] = {offsetof(S, c), offsetof(S, s), offsetof(S, l), offsetof(S, x), offsetof(S, p), offsetof(S, i)};
    int k = 0;
    for (memdes *m = dp->members; m; m = m->next) EXPECT_EQ(m->member_offs, offs[k++]);
    EXPECT_EQ(dp->n_indirects, 1);
    // defining it again returns the same definition
    EXPECT_EQ(HX_defstr(f, "S", "char c", HX_LAST), dp);
    HX_close(f);
}

TEST(HxfRecords, DefinitionErrors) {
    TempDir dir;
    HXFfile *f = HX_open(dir.path("e.hxf").c_str(), "w");
    EXPECT_EQ(HX_defstr(f, "bad", "nosuch x", HX_LAST), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: nosuch x BAD MEMBER TYPE - HX_DEFSTR\n");
    // A definition without members is taken for a primitive type and refused.
    EXPECT_EQ(HX_defstr(f, "empty", HX_LAST), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: CAN'T HANDLE PRIMITIVE TYPE - HX_DEFSTR\n");
    // A structure may hold a pointer to itself although its own definition is not finished yet.
    EXPECT_NE(HX_defstr(f, "node", "int v", "node *next", HX_LAST), nullptr) << HX_err;
    EXPECT_EQ(HX_typedef(f, "nosuch", "alias"), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: HOST TYPE nosuch UNKNOWN - HX_TYPEDEF\n");
    defstr *alias = HX_typedef(f, "node", "knot");
    ASSERT_NE(alias, nullptr);
    // The alias shares the original definition; no second one is made.
    EXPECT_EQ(alias, HX_inquire_type(f, "node"));
    // The int member v is not accepted as a cast controller, and failure is reported as 0.
    EXPECT_EQ(HX_cast(f, "node", "next", "v"), 0);
    EXPECT_STREQ(HX_err, "ERROR: BAD CAST CONTROLLER - HX_CAST\n");
    EXPECT_EQ(HX_defncv(f, nullptr, 1, 1), nullptr);
    EXPECT_STREQ(HX_err, "ERROR: DEFINITION FAILED - HX_DEFNCV\n");
    defstr *ncv = HX_defncv(f, "blob", 3, 1);
    ASSERT_NE(ncv, nullptr);
    EXPECT_EQ(ncv->size, 3);
    EXPECT_EQ(HX_inquire_type(f, "blob")->convert, 0);
    HX_close(f);
}

TEST(HxfRecords, PrimitiveTypesOfAHostFileNeedNoConversion) {
    TempDir dir;
    // The file is closed and reopened so that the types are looked up on the reading side.
    HXFfile *f = HX_open(dir.path("p.hxf").c_str(), "w");
    HX_close(f);
    f = HX_open(dir.path("p.hxf").c_str(), "r");
    ASSERT_NE(f, nullptr) << HX_err;
    for (const char *t : {"*", "char", "short", "int", "integer", "long", "float", "double"}) {
        defstr *dp = HX_inquire_type(f, t);
        ASSERT_NE(dp, nullptr) << t;
        EXPECT_EQ(dp->convert, 0) << t;
        EXPECT_EQ(dp->size, HX_inquire_host_type(f, t)->size) << t;
    }
    // Comparing pointers shows that both names lead to one definition.
    EXPECT_EQ(HX_inquire_type(f, "REAL"), HX_inquire_type(f, "double"));
    EXPECT_EQ(HX_inquire_type(f, "function")->size, 8);
    HX_close(f);
}

TEST(HxfRecords, StandardsCompareAndCopy) {
    // Equality goes by content, so differently named rows can match. The next two checks change
    // only the standard, then only the alignment, and either difference is enough to fail.
    EXPECT_TRUE(_HX_COMPARE_STD(&HX_STD_S1, &HX_STD_S2, &HX_ALIGN_A2, &HX_ALIGN_A3));
    EXPECT_FALSE(_HX_COMPARE_STD(&HX_STD_S1, &HX_STD_S4, &HX_ALIGN_A2, &HX_ALIGN_A2));
    EXPECT_FALSE(_HX_COMPARE_STD(&HX_STD_S1, &HX_STD_S1, &HX_ALIGN_A1, &HX_ALIGN_A2));
    format_alignment a = HX_ALIGN_A1;
    a.struct_alignment = 8;  // not compared
    EXPECT_TRUE(_HX_COMPARE_STD(&HX_STD_S1, &HX_STD_S1, &HX_ALIGN_A1, &a));
    format_standard *c = _HX_COPY_STANDARD(&HX_STD_S5);
    EXPECT_TRUE(_HX_COMPARE_STD(c, &HX_STD_S5, &HX_ALIGN_A1, &HX_ALIGN_A1));
    // XC_length counts bytes, hence the 8 entries are multiplied by the size of int for the order
    // and of long for the format.
    EXPECT_EQ(XC_length(c->double_order), 8 * static_cast<long>(sizeof(int)));
    EXPECT_EQ(XC_length(c->float_format), 8 * static_cast<long>(sizeof(long)));
    _HX_RL_STANDARD(c);
    _HX_RL_STANDARD(&HX_STD_S1);  // the predefined rows are never released
    // Reading the row after the release call shows that it is still intact.
    EXPECT_EQ(HX_STD_S1.double_bytes, 8);
    EXPECT_EQ(HX_STD_HOST.long_bytes, 8);
    EXPECT_EQ(HX_STD_HOST.ptr_bytes, 8);
    EXPECT_EQ(HX_ALIGN_HOST.double_alignment, 8);
}

TEST(HxfRecords, EntryCopiesShareNothing) {
    // The dimension is built from a minimum and a count, so 0 and 10 give the indexes 0 to 9.
    syment *ep = _HX_MK_SYMENT("double", 10, 300, nullptr, _HX_MK_DIMENSIONS(0, 10));
    syment *c = HX_COPY_SYMENT(ep);
    EXPECT_STREQ(c->type, "double");
    // Separate pointers matter because both entries are released below; a shared type string would
    // be released twice.
    EXPECT_NE(c->type, ep->type);
    EXPECT_NE(c->dimensions, ep->dimensions);
    EXPECT_EQ(c->dimensions->index_max, 9);
    EXPECT_EQ(HX_n_blocks(c), 1);
    EXPECT_EQ(c->blocks[0].diskaddr, 300);
    _HX_RL_SYMENT_D(ep);
    _HX_RL_SYMENT_D(c);
}

}  // namespace

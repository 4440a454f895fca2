// Files written for other machine standards read back with the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hxf/hxf.h"
#include "hxf_test_util.h"

using hxftest::read_bytes;
using hxftest::TempDir;

namespace {

// Writes values, structures and special floating-point numbers under several machine standards and
// checks that the host reads them back. Each parameterised case carries one standard and one
// alignment; create() makes them the target before it opens a file for writing, and the read open
// that follows is expected to report what the file was written for. Two tests outside the fixture
// work on raw bytes instead: one looks at what a big-endian target puts on disk, the other opens
// hand-built headers of the old format.
struct Target {
    const char *name;
    format_standard *std;
    format_alignment *align;
    bool exact_double;  // doubles survive the trip bit for bit
};

class HxfForeign : public ::testing::TestWithParam<Target> {
protected:
    // A new file of the case's standard.
    HXFfile *create(const std::string &path) {
        // The target must be set before HX_open, because the file created next takes its standard
        // and alignment from it.
        HX_target(GetParam().std, GetParam().align);
        HXFfile *f = HX_open(path.c_str(), "w");
        // An ASSERT cannot be used in a function that returns a value, so a failure is only
        // recorded here and both callers test the pointer again before using it.
        EXPECT_NE(f, nullptr) << HX_err;
        return f;
    }
    TempDir dir_;
};

// Members must keep the order and types passed to HX_defstr in the test. The char before the
// double and the short before the long leave gaps whose size depends on the alignment in force.
struct Rec {
    char c;
    double d;
    short s;
    long l;
    char *text;
    float f[3];
};

TEST_P(HxfForeign, ValuesSurviveTheTrip) {
    const Target &t = GetParam();
    std::string path = dir_.path("f.hxf");
    HXFfile *f = create(path);
    ASSERT_NE(f, nullptr);
    double d[6] = {1.0, -2.5, 0.125, 1e10, -3e-5, 12345.678};
    // All four values fit in 16 bits, so a target with two-byte ints can hold them too.
    int i[4] = {0, -1, 32767, -32768};
    // The values stay within 32 bits, so a target with a four-byte long loses nothing and the
    // exact memcmp below can hold.
    long l[3] = {-2147483647L, 65536, -1};
    short s[2] = {-300, 300};
    float x[3] = {1.5f, -1e-3f, 3e6f};
    char txt[] = "text";
    ASSERT_TRUE(HX_write(f, "d[6]", "double", d)) << HX_err;
    ASSERT_TRUE(HX_write(f, "i[4]", "int", i)) << HX_err;
    ASSERT_TRUE(HX_write(f, "l[3]", "long", l)) << HX_err;
    ASSERT_TRUE(HX_write(f, "s[2]", "short", s)) << HX_err;
    ASSERT_TRUE(HX_write(f, "x[3]", "float", x)) << HX_err;
    ASSERT_TRUE(HX_write(f, "t[5]", "char", txt)) << HX_err;
    ASSERT_NE(HX_defstr(f, "rec", "char c", "double d", "short s", "long l", "char *text", "float f[3]", HX_LAST),
              nullptr)
        << HX_err;
    auto *r = static_cast<Rec *>(XC_alloc(2, sizeof(Rec), "t"));
    r[0] = Rec{'a', 0.5, -7, 100000, XC_save_string("first", "t"), {1, 2, 3}};
    // The null text checks that an unset pointer comes back as null next to one that is set in the
    // same array.
    r[1] = Rec{'b', -4.0, 7, -100000, nullptr, {-1, -2, -3}};
    ASSERT_TRUE(HX_write(f, "r", "rec *", &r)) << HX_err;
    HX_rel_data(f, "rec *", &r, 1);
    ASSERT_EQ(HX_mkdir(f, "dir"), 1) << HX_err;
    ASSERT_EQ(HX_close(f), 1) << HX_err;

    f = HX_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << HX_err;
    // No new target is chosen for reading; these sizes have to match the ones the file was created
    // with, or every conversion below would start from the wrong layout.
    EXPECT_EQ(f->std->long_bytes, t.std->long_bytes);
    EXPECT_EQ(f->std->ptr_bytes, t.std->ptr_bytes);
    EXPECT_EQ(f->align->double_alignment, t.align->double_alignment);
    double d2[6];
    int i2[4];
    long l2[3];
    short s2[2];
    float x2[3];
    // Five chars include the terminator written with "t[5]", which EXPECT_STREQ needs.
    char t2[5];
    ASSERT_EQ(HX_read(f, "d", d2), 6) << HX_err;
    ASSERT_EQ(HX_read(f, "i", i2), 4) << HX_err;
    ASSERT_EQ(HX_read(f, "l", l2), 3) << HX_err;
    ASSERT_EQ(HX_read(f, "s", s2), 2) << HX_err;
    ASSERT_EQ(HX_read(f, "x", x2), 3) << HX_err;
    ASSERT_EQ(HX_read(f, "t", t2), 5) << HX_err;
    for (int k = 0; k < 6; k++) {
        // Where the target's double format is not bit-exact, the error may grow with the value:
        // 1e10 may be off by 1e-3, but -2.5 only by 2.5e-13.
        if (t.exact_double)
            EXPECT_EQ(d2[k], d[k]) << k;
        else
            EXPECT_NEAR(d2[k], d[k], std::fabs(d[k]) * 1e-13) << k;
    }
    for (int k = 0; k < 4; k++) {
        // Every i[k] already fits in a short, so the cast gives the same number as the other
        // branch; -32768 stays -32768.
        int want = t.std->int_bytes == 2 ? static_cast<short>(i[k]) : i[k];
        EXPECT_EQ(i2[k], want) << k;
    }
    EXPECT_EQ(std::memcmp(l, l2, sizeof l), 0);
    EXPECT_EQ(std::memcmp(s, s2, sizeof s), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(x2[k], x[k], std::fabs(x[k]) * 1e-6) << k;
    EXPECT_STREQ(t2, "text");
    Rec *q = nullptr;
    ASSERT_EQ(HX_read(f, "r", &q), 1) << HX_err;
    // The read counts one item, the pointer itself; the two records behind it show up only in the
    // allocated length, which is measured in bytes of the host's Rec.
    ASSERT_EQ(XC_length(q), 2 * static_cast<long>(sizeof(Rec)));
    EXPECT_EQ(q[0].c, 'a');
    EXPECT_EQ(q[0].d, 0.5);
    EXPECT_EQ(q[0].s, -7);
    EXPECT_EQ(q[0].l, 100000);
    EXPECT_STREQ(q[0].text, "first");
    EXPECT_EQ(q[0].f[2], 3);
    EXPECT_EQ(q[1].text, nullptr);
    EXPECT_EQ(q[1].l, -100000);
    EXPECT_EQ(q[1].f[1], -2);
    double one = 0;
    // Indexes start at zero, so this picks the third element, 0.125. It is a power of two and is
    // compared exactly even for the target with inexact doubles.
    EXPECT_EQ(HX_read(f, "d[2]", &one), 1);
    EXPECT_EQ(one, 0.125);
    HX_rel_data(f, "rec *", &q, 1);
    EXPECT_EQ(HX_close(f), 1);
}

TEST_P(HxfForeign, NaNAndInfinityStayWhatTheyAre) {
    std::string path = dir_.path("n.hxf");
    HXFfile *f = create(path);
    ASSERT_NE(f, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    double d[4] = {std::nan(""), -std::nan(""), inf, -inf};
    float x[4] = {std::nanf(""), -std::nanf(""), static_cast<float>(inf), static_cast<float>(-inf)};
    ASSERT_TRUE(HX_write(f, "d[4]", "double", d)) << HX_err;
    ASSERT_TRUE(HX_write(f, "x[4]", "float", x)) << HX_err;
    ASSERT_EQ(HX_close(f), 1) << HX_err;
    f = HX_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << HX_err;
    // Zeros beforehand make an element that the read leaves untouched fail the checks below.
    double dd[4] = {0, 0, 0, 0};
    float xx[4] = {0, 0, 0, 0};
    ASSERT_EQ(HX_read(f, "d", dd), 4) << HX_err;
    ASSERT_EQ(HX_read(f, "x", xx), 4) << HX_err;
    // NaN compares unequal even to itself, so isnan is the test; the sign of the second NaN is not
    // checked.
    EXPECT_TRUE(std::isnan(dd[0]) && std::isnan(dd[1])) << dd[0] << " " << dd[1];
    EXPECT_EQ(dd[2], inf);
    EXPECT_EQ(dd[3], -inf);
    EXPECT_TRUE(std::isnan(xx[0]) && std::isnan(xx[1])) << xx[0] << " " << xx[1];
    EXPECT_EQ(xx[2], inf);
    EXPECT_EQ(xx[3], -inf);
    HX_close(f);
}

// The first two cases share a standard and differ only in alignment, which separates padding
// errors from conversion errors. The names become part of the test names, so they must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Standards, HxfForeign,
                         ::testing::Values(Target{"BigEndian32", &HX_STD_S2, &HX_ALIGN_A4, true},
                                           Target{"BigEndian32A2", &HX_STD_S2, &HX_ALIGN_A2, true},
                                           Target{"LittleEndian16", &HX_STD_S4, &HX_ALIGN_A5, true},
                                           Target{"Bias129", &HX_STD_S5, &HX_ALIGN_A7, true},
                                           Target{"Extended96", &HX_STD_S3, &HX_ALIGN_A4, true},
                                           Target{"Words64", &HX_STD_S6, &HX_ALIGN_A6, false},
                                           Target{"Host", &HX_STD_HOST, &HX_ALIGN_HOST, true}),
                         [](const ::testing::TestParamInfo<Target> &i) { return std::string(i.param.name); });

TEST(HxfForeignBytes, BigEndianDoublesAreStoredMostSignificantByteFirst) {
    TempDir dir;
    HX_target(&HX_STD_S2, &HX_ALIGN_A4);
    HXFfile *f = HX_open(dir.path("be.hxf").c_str(), "w");
    double d[2] = {1.0, -2.0};
    ASSERT_TRUE(HX_write(f, "d[2]", "double", d));
    // The address is fetched while the file is still open, as the entry is reached through f; it
    // later serves as a byte offset into the raw file.
    long addr = HX_inquire_entry(f, "d", 0, nullptr)->blocks[0].diskaddr;
    HX_close(f);
    std::vector<unsigned char> b = read_bytes(dir.path("be.hxf"));
    std::vector<unsigned char> want = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + addr, b.begin() + addr + 16), want);
    // the format block: n, pointer 4, short 2, int 4, long 4, float 4, double 8, orders 1 1 1
    std::vector<unsigned char> head(b.begin() + 13, b.begin() + 23);
    EXPECT_EQ(head, (std::vector<unsigned char>{36, 4, 2, 4, 4, 4, 8, 1, 1, 1}));
}

TEST(HxfForeignBytes, OldFormatHeadersPickTheirStandards) {
    // Old headers name a predefined machine by number; the alignment comes
    // from the extras, A7 when they give none.
    struct Case {
        const char *number;
        int long_bytes, short_order, ptr_alignment;
    } cases[] = {{"5", 4, 1, 4}, {"9", 4, 1, 4}, {"2", 4, 2, 4}, {"3", 8, 1, 4}};
    for (const Case &c : cases) {
        TempDir dir;
        std::string head = std::string("!<><HXF><>!  ") + c.number + "\n";
        // header record, then an empty chart and symbol table and no extras
        long chart = static_cast<long>(head.size()) + 16;
        std::string rec = std::to_string(chart) + "\x01" + std::to_string(chart + 2) + "\x01\n";
        std::string body = head + rec;
        // For a chart at 31 the text so far is 15 + 7 = 22 bytes; nine NULs fill the gap so that
        // the chart starts exactly at the recorded address.
        body.resize(static_cast<size_t>(chart), '\0');
        body += "\x02\n";  // chart
        body += "\n";      // symbol table
        body += "Offset:0\n\n\n";
        hxftest::write_bytes(dir.path("old.hxf"), std::vector<unsigned char>(body.begin(), body.end()));
        HXFfile *f = HX_open(dir.path("old.hxf").c_str(), "r");
        ASSERT_NE(f, nullptr) << c.number << " " << HX_err;
        EXPECT_EQ(f->std->long_bytes, c.long_bytes) << c.number;
        EXPECT_EQ(f->std->short_order, c.short_order) << c.number;
        EXPECT_EQ(f->align->ptr_alignment, c.ptr_alignment) << c.number;
        EXPECT_EQ(f->align->short_alignment, 4) << c.number;  // A7
        // The chart in the file is empty, so double has to be known without being listed there.
        EXPECT_NE(HX_inquire_type(f, "double"), nullptr);
        EXPECT_EQ(HX_close(f), 1);
    }
}

}  // namespace

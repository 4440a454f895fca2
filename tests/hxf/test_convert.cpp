// Data conversion between machine standards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "hxf/hxf.h"
#include "hxf_test_util.h"

using hxftest::TempDir;

namespace {

// A file written for a foreign standard: its chart describes that machine,
// its host chart this one.
class Foreign {
public:
    // HX_target comes before HX_open because a file opened for writing takes its standard and
    // alignment from the target set at that moment. The constructor does not check the open, so
    // file_ stays null if it fails.
    Foreign(format_standard *std, format_alignment *align) {
        HX_target(std, align);
        file_ = HX_open(dir_.path("f.hxf").c_str(), "w");
    }
    // The body runs before the members are destroyed, so the file is closed while dir_, the
    // directory holding it, still exists.
    ~Foreign() {
        if (file_) HX_close(file_);
    }
    HXFfile *file() const { return file_; }
    // Converts from the host's memory layout to the file's.
    bool to_file(void *out, const void *in, const char *intype, const char *outtype, long n) const {
        // HX_convert takes the addresses of both data pointers, so it gets local copies and the
        // caller's buffers stay where they are. Its input parameter is not const, hence the cast.
        char *o = static_cast<char *>(out), *i = static_cast<char *>(const_cast<void *>(in));
        return HX_convert(&o, &i, intype, outtype, n, file_->host_std, file_->std, file_->host_std, nullptr,
                          nullptr, file_->host_chart, file_->chart, 0, 1) == 1;
    }
    // The mirror of to_file: the file's standard and chart now describe the input and the host's
    // the output, while the third standard stays the host's in both directions.
    bool to_host(void *out, const void *in, const char *intype, const char *outtype, long n) const {
        char *o = static_cast<char *>(out), *i = static_cast<char *>(const_cast<void *>(in));
        return HX_convert(&o, &i, intype, outtype, n, file_->std, file_->host_std, file_->host_std, nullptr,
                          nullptr, file_->chart, file_->host_chart, 0, 0) == 1;
    }

private:
    TempDir dir_;
    HXFfile *file_;
};

TEST(HxfConvert, ShortSignExtendsIntoABigEndianInt) {
    Foreign f(&HX_STD_S2, &HX_ALIGN_A2);
    // On a little-endian host these bytes are the short 0xFFFE, that is -2. Widened with its sign
    // and written high byte first, it becomes FF FF FF FE; zero filling would give 00 00 FF FE.
    unsigned char in[2] = {0xFE, 0xFF}, out[4] = {0};
    ASSERT_TRUE(f.to_file(out, in, "short", "int", 1)) << HX_err;
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(HxfConvert, NarrowingKeepsTheLowBytes) {
    Foreign f(&HX_STD_S2, &HX_ALIGN_A2);
    // Big-endian 0x12345678. The low half sits in the last two bytes, so keeping the first two
    // would give 0x1234 instead.
    unsigned char in[4] = {0x12, 0x34, 0x56, 0x78};
    short out = 0;
    ASSERT_TRUE(f.to_host(&out, in, "int", "short", 1)) << HX_err;
    EXPECT_EQ(out, 0x5678);
    long wide = 0;  // 4-byte big-endian long into this machine's 8-byte long
    // -7 in four bytes. Without sign extension the 8-byte result would be 4294967289.
    unsigned char neg[4] = {0xFF, 0xFF, 0xFF, 0xF9};
    ASSERT_TRUE(f.to_host(&wide, neg, "long", "long", 1));
    EXPECT_EQ(wide, -7);
}

TEST(HxfConvert, DoubleToTheFormatWithAStoredLeadingBit) {
    Foreign f(&HX_STD_S6, &HX_ALIGN_A6);
    double one = 1.0;
    unsigned char out[8];
    ASSERT_TRUE(f.to_file(out, &one, "double", "double", 1)) << HX_err;
    // The set top bit of the third byte is the leading one of the mantissa, which IEEE leaves
    // implicit and this format stores.
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
              (std::vector<unsigned char>{0x40, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00}));
    float zero = 0.0f;
    // The fill shows that the conversion writes the zeros itself. All eight bytes are checked,
    // since a float also takes eight in this format.
    std::memset(out, 0xAA, sizeof out);
    ASSERT_TRUE(f.to_file(out, &zero, "float", "float", 1));
    for (unsigned char b : out) EXPECT_EQ(b, 0);
    double back = 0;
    // The zero test has overwritten out, so the bytes of 1.0 are put back. The explicit length
    // matters because the literal contains null bytes.
    std::memcpy(out, "\x40\x01\x80\x00\x00\x00\x00\x00", 8);
    ASSERT_TRUE(f.to_host(&back, out, "double", "double", 1));
    EXPECT_EQ(back, 1.0);
}

TEST(HxfConvert, DoubleToSingleTruncatesOverflowsAndUnderflows) {
    Foreign f(&HX_STD_S2, &HX_ALIGN_A2);
    double in[] = {1e300, -1e300, 1e-300, -1e-300, 1.0 + 1e-12, 0.1, -2.5};
    unsigned char out[4 * 7];
    ASSERT_TRUE(f.to_file(out, in, "double", "float", 7)) << HX_err;
    // Assembles the value from the high byte down, so the expected constants hold on any host. The
    // casts keep a byte of 0x80 or more from overflowing a signed int when shifted by 24.
    auto be32 = [&](int i) {
        return static_cast<uint32_t>(out[4 * i]) << 24 | static_cast<uint32_t>(out[4 * i + 1]) << 16 |
               static_cast<uint32_t>(out[4 * i + 2]) << 8 | out[4 * i + 3];
    };
    EXPECT_EQ(be32(0), 0x7F800000u);  // exponent 255, mantissa 0
    EXPECT_EQ(be32(1), 0xFF800000u);
    EXPECT_EQ(be32(2), 0u);           // underflow: all zero
    EXPECT_EQ(be32(3), 0u);           // sign dropped
    EXPECT_EQ(be32(4), 0x3F800000u);  // truncated, not rounded
    EXPECT_EQ(be32(5), 0x3DCCCCCCu);  // 0.1 truncates (rounding would give ...CD)
    // An exact case: -2.5 is -1.25 * 2^1, so the sign is set, the exponent is 127 + 1 = 128 and
    // the fraction 0.25 gives 0x200000.
    EXPECT_EQ(be32(6), 0xC0200000u);
}

TEST(HxfConvert, NaNAndInfinityKeepTheirMeaning) {
    Foreign f(&HX_STD_S2, &HX_ALIGN_A2);
    double in[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()};
    unsigned char fl[12];
    ASSERT_TRUE(f.to_file(fl, in, "double", "float", 3));
    float back[3];
    ASSERT_TRUE(f.to_host(back, fl, "float", "float", 3));
    // NaN compares unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(back[0]));
    EXPECT_EQ(back[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(back[2], -std::numeric_limits<float>::infinity());
    // single to double through the file's float
    double wide[3];
    ASSERT_TRUE(f.to_host(wide, fl, "float", "double", 3));
    EXPECT_TRUE(std::isnan(wide[0]));
    EXPECT_EQ(wide[1], std::numeric_limits<double>::infinity());
    // and through the bit-level path (an order table of swapped byte pairs)
    Foreign g(&HX_STD_S5, &HX_ALIGN_A7);
    // Replaces the format in the file's own description of double with the IEEE one before
    // anything is converted. The byte order of the entry is left alone, so the values stay IEEE
    // but their bytes are still rearranged.
    defstr *fd = HX_inquire_type(g.file(), "double");
    long ieee[8] = {64, 11, 52, 0, 1, 12, 0, 1023};
    std::memcpy(fd->format, ieee, sizeof ieee);
    unsigned char sw[16];
    ASSERT_TRUE(g.to_file(sw, in, "double", "double", 2));
    double again[2];
    ASSERT_TRUE(g.to_host(again, sw, "double", "double", 2));
    EXPECT_TRUE(std::isnan(again[0]));
    EXPECT_EQ(again[1], std::numeric_limits<double>::infinity());
}

TEST(HxfConvert, FastDoubleToSingleMatchesTheBitLevelConversion) {
    // The same IEEE formats under a byte order that has no fast path.
    Foreign fast(&HX_STD_S2, &HX_ALIGN_A2);
    Foreign slow(&HX_STD_S5, &HX_ALIGN_A7);
    long ieee_d[8] = {64, 11, 52, 0, 1, 12, 0, 1023}, ieee_f[8] = {32, 8, 23, 0, 1, 9, 0, 127};
    std::memcpy(HX_inquire_type(slow.file(), "double")->format, ieee_d, sizeof ieee_d);
    std::memcpy(HX_inquire_type(slow.file(), "float")->format, ieee_f, sizeof ieee_f);
    std::mt19937_64 rng(7);
    std::vector<double> v;
    for (int i = 0; i < 2000; i++) {
        // Random bit patterns spread over all double exponents, so only about one in eight falls
        // within the normal range of a float; the rest exercise overflow and underflow.
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, 8);
        // Results are compared bit for bit, and NaN has many valid bit patterns.
        if (!std::isnan(d)) v.push_back(d);
    }
    // Values around the limits of a float: 3.4e38 still fits and 3.5e38 does not, 1.2e-38 is just
    // above the smallest normal float, and 5e-324 is the smallest double.
    for (double d : {0.0, -0.0, 1.0, 3.4e38, 3.5e38, 1.2e-38, 1e-45, 5e-324, 65504.0}) v.push_back(d);
    long n = static_cast<long>(v.size());
    std::vector<unsigned char> a(4 * n), b(8 * n);
    ASSERT_TRUE(fast.to_file(a.data(), v.data(), "double", "float", n));
    // slow: host double -> file double (pairs swapped), then file double -> host float
    ASSERT_TRUE(slow.to_file(b.data(), v.data(), "double", "double", n));
    std::vector<float> viaslow(n);
    // The narrowing under test happens here; the step before only rearranged the bytes of the
    // doubles.
    ASSERT_TRUE(slow.to_host(viaslow.data(), b.data(), "double", "float", n));
    for (long i = 0; i < n; i++) {
        // The fast result is big-endian and the slow one in host order, so both become integers
        // first. Comparing integers also tells -0.0 from 0.0, which a float comparison would not.
        uint32_t fa = static_cast<uint32_t>(a[4 * i]) << 24 | static_cast<uint32_t>(a[4 * i + 1]) << 16 |
                      static_cast<uint32_t>(a[4 * i + 2]) << 8 | a[4 * i + 3];
        uint32_t fb;
        std::memcpy(&fb, &viaslow[i], 4);
        ASSERT_EQ(fa, fb) << v[i];
    }
}

TEST(HxfConvert, StructuresChangeLayout) {
    Foreign a4(&HX_STD_S2, &HX_ALIGN_A4);
    Foreign a2(&HX_STD_S2, &HX_ALIGN_A2);
    // Both files need the definition, because each side of a conversion takes its member offsets
    // from its own chart.
    for (HXFfile *f : {a4.file(), a2.file()}) ASSERT_NE(HX_defstr(f, "cd", "char c", "double d", "char *p", HX_LAST), nullptr);
    struct {
        char c;
        double d;
        char *p;
    } host = {'x', 2.5, reinterpret_cast<char *>(0x1000)};
    unsigned char in4[16], out2[24];
    std::memset(in4, 0, sizeof in4);
    ASSERT_TRUE(a4.to_file(in4, &host, "cd", "cd", 1)) << HX_err;
    EXPECT_EQ(in4[0], 'x');
    EXPECT_EQ(in4[2], 0x40);  // the double at offset 2, big-endian 2.5 = 40 04 00 ...
    EXPECT_EQ(in4[3], 0x04);
    // The host address 0x1000 is not carried over; only the fact that the pointer is not null is.
    EXPECT_EQ(in4[10], 1);    // pointer present
    EXPECT_EQ(in4[11], 0);
    // A4 file layout to A2 file layout: the double moves from 2 to 8
    char *o = reinterpret_cast<char *>(out2), *i = reinterpret_cast<char *>(in4);
    std::memset(out2, 0, sizeof out2);
    // Called directly because neither side is the host's layout, which to_file and to_host always
    // put on one side.
    ASSERT_EQ(HX_convert(&o, &i, "cd", "cd", 1, a4.file()->std, a2.file()->std, a2.file()->host_std, nullptr,
                         nullptr, a4.file()->chart, a2.file()->chart, 0, 1), 1);
    EXPECT_EQ(out2[0], 'x');
    EXPECT_EQ(out2[8], 0x40);
    EXPECT_EQ(out2[9], 0x04);
    EXPECT_EQ(out2[16], 1);
}

TEST(HxfConvert, UnknownTypesFail) {
    Foreign f(&HX_STD_S2, &HX_ALIGN_A2);
    char in[8] = {0}, out[8];
    // The input type is looked up in the host chart here, so the bad name is reported for the
    // input although "int" is valid.
    EXPECT_FALSE(f.to_file(out, in, "nosuch", "int", 1));
    EXPECT_STREQ(HX_err, "ERROR: BAD TYPE IN_CHART - HX_CONVERT\n");
}

}  // namespace

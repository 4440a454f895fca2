// TIFF files read back field by field: header, directory, values, and
// the LZW codes of small strips.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image_test_util.h"
#include "ruv/ruv_image.h"

namespace {

// Writes small images with tiff_write_image and checks the resulting TIFF files byte by byte.
// parse walks the big-endian header and directory into a Tiff through be16 and be32, strip cuts
// out the compressed pixels, and codes9 builds the LZW bytes they should equal. Reads through be16
// and be32 are bounds-checked, so an offset past the end of a short file throws. Each test works
// in its own ScratchDir, with pixels supplied by a small colour function given to make_image.
unsigned be16(const std::vector<unsigned char> &b, size_t at) { return b.at(at) << 8 | b.at(at + 1); }
uint32_t be32(const std::vector<unsigned char> &b, size_t at) {
    return (uint32_t)be16(b, at) << 16 | be16(b, at + 2);
}

struct Entry {
    unsigned tag, type;
    uint32_t count, value;
    // Lets a whole directory be compared as one vector, so an extra, missing or reordered entry
    // fails as well as a wrong value.
    bool operator==(const Entry &o) const {
        return tag == o.tag && type == o.type && count == o.count && value == o.value;
    }
};

std::ostream &operator<<(std::ostream &os, const Entry &e) {
    return os << "{tag " << e.tag << " type " << e.type << " count " << e.count << " value "
              << e.value << "}";
}

struct Tiff {
    std::vector<unsigned char> bytes;
    uint32_t ifd = 0;
    std::vector<Entry> entries;
};

// A bad header is recorded with EXPECT and parsing goes on, because the ASSERT macros cannot be
// used in a function that returns a value.
Tiff parse(const std::string &path) {
    Tiff t;
    t.bytes = read_file(path);
    const auto &b = t.bytes;
    EXPECT_EQ(b.at(0), 'M');
    EXPECT_EQ(b.at(1), 'M');
    EXPECT_EQ(be16(b, 2), 42u);
    t.ifd = be32(b, 4);
    unsigned n = be16(b, t.ifd);
    for (unsigned i = 0; i < n; i++) {
        // A directory is a 2-byte count followed by 12-byte entries: with the directory at 192,
        // entry 1 starts at 192 + 2 + 12 = 206.
        size_t at = t.ifd + 2 + 12 * i;
        Entry e{be16(b, at), be16(b, at + 2), be32(b, at + 4), 0};
        // A single SHORT (type 3) sits in the first two bytes of the 4-byte value field. Reading
        // all four would turn a width of 3 into 3 << 16 = 196608. Other entries use the whole
        // field, as a value or as a file offset.
        e.value = e.type == 3 && e.count == 1 ? be16(b, at + 8) : be32(b, at + 8);
        if (e.type == 3 && e.count == 1) {
            EXPECT_EQ(be16(b, at + 10), 0u) << e;
        }
        t.entries.push_back(e);
    }
    // The four bytes after the last entry give the offset of a further directory; zero ends the
    // chain.
    EXPECT_EQ(be32(b, t.ifd + 2 + 12 * n), 0u) << "next directory";
    return t;
}

// 9-bit codes packed most significant bit first, the last byte padded.
std::vector<unsigned char> codes9(const std::vector<int> &codes) {
    std::vector<unsigned char> out;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        // Fewer than 8 bits are left over from the previous code, so acc never holds more than 16
        // live bits. For 256 then 0x12: 256 puts out 0x80 and leaves one 0 bit, then 0x12 makes 10
        // bits, puts out 0x04 and leaves the two bits 10.
        acc = acc << 9 | (uint32_t)c;
        bits += 9;
        while (bits >= 8) {
            bits -= 8;
            out.push_back((unsigned char)(acc >> bits));
        }
        acc &= (1u << bits) - 1;
    }
    // The leftover bits move to the top of the last byte: 5 codes are 45 bits, which gives 5 full
    // bytes and a sixth with 5 bits and 3 zeros.
    if (bits) out.push_back((unsigned char)(acc << (8 - bits)));
    return out;
}

std::vector<unsigned char> strip(const Tiff &t) {
    uint32_t n = 0;
    for (const Entry &e : t.entries)
        if (e.tag == 279) n = e.value;
    // Takes the strip at the fixed offset 64, which the layout tests check separately through tag
    // 273. Without a tag 279 the result is empty.
    return std::vector<unsigned char>(t.bytes.begin() + 64, t.bytes.begin() + 64 + n);
}

uint32_t pixel_colour(int x, int y, void *ctx) {
    const uint32_t *colours = static_cast<const uint32_t *>(ctx);
    // The table is row by row with 3 colours to a row, so ctx must hold 3 * height values for an
    // image 3 wide; a single pixel reads only the first.
    return colours[y * 3 + x];
}

TEST(Tiff, OnePixelRgbFileLayout) {
    ScratchDir dir;
    uint32_t colour = 0x123456;
    TestImage img = make_image(Layout::X32Lsb, 1, 1, 0, pixel_colour, &colour);
    // The name is passed without its extension; the writer adds ".tif".
    ASSERT_EQ(tiff_write_image(dir.file("one").c_str(), img.pixels.data(), 0, &img.info, nullptr), 0);
    Tiff t = parse(dir.file("one.tif"));
    const uint32_t ifd = 192;
    EXPECT_EQ(t.ifd, ifd);
    // Values that do not fit in 4 bytes are offsets behind the directory: three 2-byte sample
    // depths at ifd + 194, then two 8-byte rationals at ifd + 200 and ifd + 208, ending at ifd +
    // 216.
    const std::vector<Entry> expected = {
        {256, 3, 1, 1},         {257, 3, 1, 1},         {258, 3, 3, ifd + 194},
        {259, 3, 1, 5},         {262, 3, 1, 2},         {273, 4, 1, 64},
        {274, 3, 1, 1},         {277, 3, 1, 3},         {278, 4, 1, 1},
        {279, 4, 1, 6},         {282, 5, 1, ifd + 200}, {283, 5, 1, ifd + 208},
        {284, 3, 1, 1},         {296, 3, 1, 2},         {317, 3, 1, 2},
    };
    EXPECT_EQ(t.entries, expected);
    // 256 clears the LZW table and 257 ends the data. The first pixel has no left neighbour, so
    // its samples appear unchanged.
    EXPECT_EQ(strip(t), codes9({256, 0x12, 0x34, 0x56, 257}));
    for (size_t i = 8; i < 64; i++) EXPECT_EQ(t.bytes[i], 0) << i;
    for (size_t i = 70; i < ifd; i++) EXPECT_EQ(t.bytes[i], 0) << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(be16(t.bytes, ifd + 194 + 2 * i), 8u);
    for (uint32_t at : {ifd + 200, ifd + 208}) {
        // The resolution is a fraction: 314572800 / 262144 = 1200.
        EXPECT_EQ(be32(t.bytes, at), 314572800u);
        EXPECT_EQ(be32(t.bytes, at + 4), 262144u);
    }
    EXPECT_EQ(t.bytes.size(), ifd + 216u);
}

TEST(Tiff, ColourMappedFileLayout) {
    ScratchDir dir;
    uint32_t indices[6] = {1, 2, 3, 4, 5, 6};
    TestImage img = make_image(Layout::Mapped8, 3, 2, 0, pixel_colour, indices);
    ASSERT_EQ(tiff_write_image(dir.file("map").c_str(), img.pixels.data(), 0, &img.info,
                               img.colormap()),
              0);
    Tiff t = parse(dir.file("map.tif"));
    const uint32_t ifd = 192;  // 8 codes of 9 bits: a 9-byte strip ending at 73
    EXPECT_EQ(t.ifd, ifd);
    // One sample depth fits inside its entry, so the rationals move up to ifd + 194 and the colour
    // map to ifd + 210. There is no tag 317 here: indices are not differenced.
    const std::vector<Entry> expected = {
        {256, 3, 1, 3},         {257, 3, 1, 2},         {258, 3, 1, 8},
        {259, 3, 1, 5},         {262, 3, 1, 3},         {273, 4, 1, 64},
        {274, 3, 1, 1},         {277, 3, 1, 1},         {278, 4, 1, 2},
        {279, 4, 1, 9},         {282, 5, 1, ifd + 194}, {283, 5, 1, ifd + 202},
        {284, 3, 1, 1},         {296, 3, 1, 2},         {320, 3, 768, ifd + 210},
    };
    EXPECT_EQ(t.entries, expected);
    EXPECT_EQ(strip(t), codes9({256, 1, 2, 3, 4, 5, 6, 257}));
    for (int i = 0; i < 256; i++) {
        // The map holds all reds, then all greens, then all blues, each 256 values of 2 bytes,
        // hence the steps of 512.
        EXPECT_EQ(be16(t.bytes, ifd + 210 + 2 * i), img.cmap[i].red);
        EXPECT_EQ(be16(t.bytes, ifd + 210 + 512 + 2 * i), img.cmap[i].green);
        EXPECT_EQ(be16(t.bytes, ifd + 210 + 1024 + 2 * i), img.cmap[i].blue);
    }
    EXPECT_EQ(t.bytes.size(), ifd + 210 + 1536u);
}

TEST(Tiff, RowsAreDifferencedFromTheLeftNeighbour) {
    ScratchDir dir;
    // The differences contain 10 twice but no pair of bytes twice, so LZW finds no string to reuse
    // and each byte keeps a code of its own.
    uint32_t colours[3] = {0x0a141e, 0x0f1228, 0x05c800};
    TestImage img = make_image(Layout::Gl32, 3, 1, 1, pixel_colour, colours);
    ASSERT_EQ(tiff_write_image(dir.file("d").c_str(), img.pixels.data(), 1, &img.info, nullptr), 0);
    // (10,20,30), (15-10, 18-20, 40-30), (5-15, 200-18, 0-40) modulo 256.
    EXPECT_EQ(strip(parse(dir.file("d.tif"))),
              codes9({256, 10, 20, 30, 5, 254, 10, 246, 182, 216, 257}));
}

// Index (x + shift) of a row of distinct bytes.
uint32_t distinct_index(int x, int, void *) { return (uint32_t)x; }

TEST(Tiff, DirectoryStartsOnThe64ByteBoundaryAfterAGap) {
    // The strip takes (width + 2) * 9 bits, rounded up to bytes: 54 gives 504 bits, 63 bytes; 55
    // gives 513 bits, 65 bytes. From 129 the boundary at 192 is only 63 bytes away, so the
    // directory goes to 256.
    struct Case {
        int width;          // distinct indices: one 9-bit code each, plus clear and end
        uint32_t strip, ifd;
    } cases[] = {
        {1, 4, 192},    // strip ends at 68
        {54, 63, 192},  // ends at 127: the smallest gap, 65 bytes
        {55, 65, 256},  // ends at 129
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        TestImage img = make_image(Layout::Mapped8, c.width, 1, 0, distinct_index);
        ASSERT_EQ(tiff_write_image(dir.file("g").c_str(), img.pixels.data(), 0, &img.info,
                                   img.colormap()),
                  0);
        Tiff t = parse(dir.file("g.tif"));
        EXPECT_EQ(strip(t).size(), c.strip) << c.width;
        EXPECT_EQ(t.ifd, c.ifd) << c.width;
    }
}

uint32_t mixed(int x, int y, void *) { return (uint32_t)(x * 37 + y * 91) * 0x010307u; }

TEST(Tiff, BottomUpRowsGiveTheSameFile) {
    for (Layout layout : {Layout::Mapped8, Layout::Gl32, Layout::Rgb565Lsb}) {
        ScratchDir dir;
        TestImage top = make_image(layout, 17, 9, 0, mixed);
        TestImage bottom = make_image(layout, 17, 9, 1, mixed);
        // If both buffers were equal, the comparison of the files below would prove nothing about
        // row order.
        ASSERT_NE(top.pixels, bottom.pixels);
        ASSERT_EQ(tiff_write_image(dir.file("top").c_str(), top.pixels.data(), 0, &top.info,
                                   top.colormap()),
                  0);
        ASSERT_EQ(tiff_write_image(dir.file("bottom").c_str(), bottom.pixels.data(), 1,
                                   &bottom.info, bottom.colormap()),
                  0);
        EXPECT_EQ(read_file(dir.file("top.tif")), read_file(dir.file("bottom.tif")));
    }
}

}  // namespace

namespace {

TEST(Tiff, SizesPastAShortAreWrittenAsLongs) {
    ScratchDir dir;
    // 70000 does not fit in 16 bits, so the width must become a LONG (type 4), while the height of
    // 1 stays a SHORT (type 3).
    TestImage img = make_image(Layout::Mapped8, 70000, 1, 0, distinct_index);
    ASSERT_EQ(tiff_write_image(dir.file("wide").c_str(), img.pixels.data(), 0, &img.info,
                               img.colormap()),
              0);
    Tiff t = parse(dir.file("wide.tif"));
    // Stops the test before entries are indexed in a directory that is too short.
    ASSERT_EQ(t.entries.size(), 15u);
    EXPECT_EQ(t.entries[0], (Entry{256, 4, 1, 70000}));
    EXPECT_EQ(t.entries[1], (Entry{257, 3, 1, 1}));
}

}  // namespace

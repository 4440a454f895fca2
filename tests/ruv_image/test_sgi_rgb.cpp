// SGI RGB files: the run-length coder, the file layout, reading back,
// damaged files, tile joining and the image calls built on the files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "ruv/ruv_image.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The coder is not told how large the output is, so the buffer has to hold the worst case of 2n +
// 2 bytes. The returned length includes the closing zero.
Bytes encode(const Bytes &row) {
    Bytes out(2 * row.size() + 2);
    out.resize(rgb_encode_row(row.data(), row.size(), out.data()));
    return out;
}

// The top bit marks a literal packet and the low seven bits hold its length, so n must not exceed
// 127.
Bytes literal(const Bytes &row, size_t from, size_t n) {
    Bytes p{(unsigned char)(0x80 | n)};
    p.insert(p.end(), row.begin() + from, row.begin() + from + n);
    return p;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RgbEncode, PacketsOfTheRunLengthScheme) {
    Bytes different(300);
    // Neighbouring bytes differ by 7, or by 8 where i / 256 steps, so the row holds no run at all.
    for (size_t i = 0; i < different.size(); i++) different[i] = (unsigned char)(i * 7 + i / 256);
    // Packets stop at 126 bytes, and the literal ends two bytes before the end of the row: 126 +
    // 126 + 46 = 298. Each of the last two bytes becomes a run of one.
    EXPECT_EQ(encode(different),
              concat({literal(different, 0, 126), literal(different, 126, 126),
                      literal(different, 252, 46), {1, different[298], 1, different[299], 0}}));
    // Runs have the same limit: 300 = 126 + 126 + 48.
    EXPECT_EQ(encode(Bytes(300, 9)), (Bytes{126, 9, 126, 9, 48, 9, 0}));
    EXPECT_EQ(encode(Bytes{}), (Bytes{0}));
    EXPECT_EQ(encode(Bytes{5}), (Bytes{1, 5, 0}));
    EXPECT_EQ(encode(Bytes{5, 6}), (Bytes{1, 5, 1, 6, 0}));
    // Two literal bytes, a run of four sevens, a run of one for the last byte, then the closing
    // zero.
    EXPECT_EQ(encode(Bytes{1, 2, 7, 7, 7, 7, 3}), (Bytes{0x82, 1, 2, 4, 7, 1, 3, 0}));
    // Two equal bytes do not start a run. As above, the literal stops two bytes before the end, so
    // the pair is split between a literal of one and a run of one.
    EXPECT_EQ(encode(Bytes{4, 4, 1}), (Bytes{0x81, 4, 1, 4, 1, 1, 0}));
}

TEST(RgbEncode, WorstCasesFitTwiceTheRowPlusTwo) {
    uint32_t seed = 11;
    const Bytes patterns[] = {{1, 1, 2, 2}, {1, 1, 1, 2}, {1, 2, 3}, {0, 0}};
    for (const Bytes &p : patterns) {
        // The lengths cover rows too short for a literal and rows on both sides of the seven-bit
        // count.
        for (size_t n : {1u, 2u, 3u, 127u, 128u, 1000u}) {
            Bytes row(n);
            for (size_t i = 0; i < n; i++) row[i] = p[i % p.size()];
            EXPECT_LE(encode(row).size(), 2 * n + 2);
        }
    }
    for (int k = 0; k < 50; k++) {
        Bytes row(1 + test_random(&seed) % 700);
        // With only three values, short runs and literals alternate often, which is where packet
        // overhead is greatest. The fixed seed makes a failure repeatable.
        for (auto &b : row) b = (unsigned char)(test_random(&seed) % 3);
        EXPECT_LE(encode(row).size(), 2 * row.size() + 2);
    }
}

// Gives each channel its own character for the coder: red changes every five pixels, green is
// constant along a row, and blue mostly varies. From x = 35 red exceeds a byte, and the excess
// goes above bit 23, not into another channel.
uint32_t mixed(int x, int y, void *) {
    return (uint32_t)((x / 5) * 40) << 16 | (uint32_t)(y * 3) << 8 | (uint32_t)((x * y) & 0xff);
}

TEST(RgbFile, HeaderTablesAndRows) {
    ScratchDir dir;
    TestImage img = make_image(Layout::X32Lsb, 20, 4, 0, mixed);
    ASSERT_EQ(rgb_write_image(dir.file("h").c_str(), img.pixels.data(), 0, &img.info, nullptr), 0);
    Bytes f = read_file(dir.file("h.rgb"));
    // 512 header bytes, then two tables of 12 four-byte entries, one entry for each of the 4 rows
    // in each of 3 channels. The check must stop the test, since the code below indexes that far.
    ASSERT_GE(f.size(), 512u + 8 * 12);
    auto be16 = [&](size_t at) { return (unsigned)f[at] << 8 | f[at + 1]; };
    // Numbers in the file are big-endian, so they are put together byte by byte whatever the
    // host's order.
    auto be32 = [&](size_t at) { return (uint32_t)be16(at) << 16 | be16(at + 2); };
    EXPECT_EQ(be16(0), 474u);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 1);
    EXPECT_EQ(be16(4), 3u);
    EXPECT_EQ(be16(6), 20u);
    EXPECT_EQ(be16(8), 4u);
    EXPECT_EQ(be16(10), 3u);
    EXPECT_EQ(be32(12), 0u);
    EXPECT_EQ(be32(16), 255u);
    // The explicit length keeps the terminating zero in the comparison. The loop below starts on
    // that same byte, 24 + 7 = 31.
    EXPECT_EQ(std::string((const char *)&f[24], 8), std::string("no name\0", 8));
    for (size_t i = 31; i < 512; i++) ASSERT_EQ(f[i], 0) << i;
    // Rows are written bottom row first, red, green and blue of each row.
    uint32_t at = 512 + 8 * 12;
    for (int y = 0; y < 4; y++) {
        for (int z = 0; z < 3; z++) {
            // The tables are ordered by channel and then row, while the data goes row by row with
            // the three channels together. Entry 1, red of row 1, therefore points to the fourth
            // block of data, not the second.
            size_t e = (size_t)y + (size_t)z * 4;
            // The length table follows the 12 start entries, 48 bytes further on.
            uint32_t start = be32(512 + 4 * e), len = be32(512 + 48 + 4 * e);
            EXPECT_EQ(start, at) << y << " " << z;
            Bytes row(20);
            // The reference picture has its top row first, so file row y is picture row 3 - y.
            for (int x = 0; x < 20; x++) row[x] = img.truth[((size_t)(3 - y) * 20 + x) * 3 + z];
            EXPECT_EQ(Bytes(f.begin() + start, f.begin() + start + len), encode(row));
            at += len;
        }
    }
    // With each start checked against the running offset, this shows that no bytes lie between the
    // rows or after the last one.
    EXPECT_EQ(f.size(), at);
}

TEST(RgbFile, ReadsBackWhatWasWritten) {
    for (Layout layout : {Layout::Mapped8, Layout::Gl32, Layout::X32Msb, Layout::Rgb565Lsb,
                          Layout::Rgb444}) {
        for (int bottom_up : {0, 1}) {
            ScratchDir dir;
            // A width of 131 is odd and exceeds one packet of 126, so even green, constant along
            // the row, needs two packets.
            TestImage img = make_image(layout, 131, 7, bottom_up, mixed);
            ASSERT_EQ(rgb_write_image(dir.file("r").c_str(), img.pixels.data(), bottom_up,
                                      &img.info, img.colormap()),
                      0);
            // Starting from -1 proves that the call sets both sizes.
            int w = -1, h = -1;
            Bytes pixels = rgb_read_image(dir.file("r").c_str(), &w, &h);
            ASSERT_EQ(w, 131);
            ASSERT_EQ(h, 7);
            ASSERT_EQ(pixels.size(), 131u * 7 * 4);
            // The reader returns four bytes a pixel, zero, blue, green, red, with the top row
            // first. Both storage orders must therefore match the same reference, whose bytes run
            // red, green, blue.
            for (size_t i = 0; i < 131u * 7; i++) {
                ASSERT_EQ(pixels[4 * i], 0) << i;
                ASSERT_EQ(pixels[4 * i + 1], img.truth[3 * i + 2]) << i;  // blue
                ASSERT_EQ(pixels[4 * i + 2], img.truth[3 * i + 1]) << i;  // green
                ASSERT_EQ(pixels[4 * i + 3], img.truth[3 * i]) << i;      // red
            }
        }
    }
}

TEST(RgbFile, RowCallsCheckTheirArguments) {
    ScratchDir dir;
    RuvRgbFile *f = rgb_open(dir.file("a.rgb").c_str(), "w", 4, 2, 3);
    ASSERT_NE(f, nullptr);
    Bytes row{1, 2, 3, 4};
    // Only this one of the six rows is ever written, and closing the file still succeeds.
    EXPECT_EQ(rgb_put_row(f, row.data(), 0, 0), 0);
    // Rows run from 0 to 1 and channels from 0 to 2 here, so the limits themselves are already
    // refused.
    EXPECT_EQ(rgb_put_row(f, row.data(), 2, 0), -1);
    EXPECT_EQ(rgb_put_row(f, row.data(), -1, 0), -1);
    EXPECT_EQ(rgb_put_row(f, row.data(), 0, 3), -1);
    EXPECT_EQ(rgb_get_row(f, row.data(), 0, 0), -1);  // not open for reading
    EXPECT_EQ(rgb_close(f), 0);

    // When reading, the three sizes are passed as 0 and come from the file's header, as rgb_size
    // shows.
    f = rgb_open(dir.file("a.rgb").c_str(), "r", 0, 0, 0);
    ASSERT_NE(f, nullptr);
    int x, y, z;
    rgb_size(f, &x, &y, &z);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
    // The filler differs from the data, so a call that returned 0 without storing anything would
    // be noticed.
    Bytes out(4, 0xee);
    EXPECT_EQ(rgb_get_row(f, out.data(), 0, 0), 0);
    EXPECT_EQ(out, row);
    EXPECT_EQ(rgb_get_row(f, out.data(), 2, 0), -1);
    EXPECT_EQ(rgb_get_row(f, out.data(), 0, 3), -1);
    EXPECT_EQ(rgb_put_row(f, row.data(), 0, 0), -1);  // not open for writing
    EXPECT_EQ(rgb_close(f), 0);

    EXPECT_EQ(rgb_open(dir.file("b.rgb").c_str(), "w", 0, 2, 3), nullptr);
    // The header keeps the width in 16 bits, so 65535 is the largest that fits.
    EXPECT_EQ(rgb_open(dir.file("b.rgb").c_str(), "w", 65536, 2, 3), nullptr);
    EXPECT_EQ(rgb_open(dir.file("b.rgb").c_str(), "w", 4, 2, 4), nullptr);
    EXPECT_EQ(rgb_open(dir.file("b.rgb").c_str(), "a", 4, 2, 3), nullptr);
    // The arguments are checked before the file is opened, so a refused call leaves nothing on
    // disk.
    EXPECT_FALSE(file_exists(dir.file("b.rgb")));
}

// A valid 4 x 2 file of three channels to damage.
Bytes small_file(const ScratchDir &dir) {
    uint32_t seed = 5;
    TestImage img = make_image(
        Layout::X32Lsb, 4, 2, 0, [](int x, int y, void *) { return (uint32_t)(x * 0x40 + y * 0x11) * 0x010203u; },
        &seed);
    EXPECT_EQ(rgb_write_image(dir.file("ok").c_str(), img.pixels.data(), 0, &img.info, nullptr), 0);
    return read_file(dir.file("ok.rgb"));
}

// Writes big-endian, as the file's tables are, so that a damaged entry reads back as exactly the
// number given.
void set32(Bytes &f, size_t at, uint32_t v) {
    f[at] = (unsigned char)(v >> 24);
    f[at + 1] = (unsigned char)(v >> 16);
    f[at + 2] = (unsigned char)(v >> 8);
    f[at + 3] = (unsigned char)v;
}

TEST(RgbFile, DamagedFilesAreRefused) {
    ScratchDir dir;
    const Bytes good = small_file(dir);
    // Offsets: start table at 512, length table at 536, data from 560.
    struct Case {
        const char *what;
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // one edit per case.
        void (*damage)(Bytes &f);
    } cases[] = {
        {"empty file", [](Bytes &f) { f.clear(); }},
        {"short header", [](Bytes &f) { f.resize(300); }},
        {"bad magic", [](Bytes &f) { f[1] = 0xdb; }},
        {"unknown storage", [](Bytes &f) { f[2] = 2; }},
        {"two bytes a channel", [](Bytes &f) { f[3] = 2; }},
        {"dimension 4", [](Bytes &f) { f[5] = 4; }},
        {"zero width", [](Bytes &f) { f[6] = f[7] = 0; }},
        {"tables past the end", [](Bytes &f) { f[8] = 0x7f; }},
        {"truncated tables", [](Bytes &f) { f.resize(512 + 30); }},
        {"row start past the end", [](Bytes &f) { set32(f, 512 + 4, 0x7ffffff0); }},
        {"row length past the end", [](Bytes &f) { set32(f, 512 + 24, 5000); }},
        {"row length over the scratch buffer", [](Bytes &f) {
             // The added bytes keep the claimed length inside the file, so the check against the
             // file's end cannot be what refuses it. 60 is still far above the 2 * 4 + 2 = 10
             // bytes that a row of four can need.
             f.resize(f.size() + 100, 0);
             set32(f, 512 + 24, 60);
         }},
        {"literal past the row", [](Bytes &f) { f[512 + 48] = 0x85; }},
        {"run past the row", [](Bytes &f) { f[512 + 48] = 0x05; }},
        {"literal past the data", [](Bytes &f) {
             // Taken before the bytes are added, this is the offset of the new row data.
             uint32_t start = (uint32_t)f.size();
             // Asks for four literal bytes, which would fit the row, but only one follows within
             // the stated length of 2.
             f.push_back(0x84);
             f.push_back(1);
             set32(f, 512, start);
             set32(f, 512 + 24, 2);
         }},
    };
    for (const Case &c : cases) {
        // Damage goes to a fresh copy, so the cases cannot affect one another.
        Bytes f = good;
        c.damage(f);
        write_file(dir.file("bad.rgb"), f);
        int w = -1, h = -1;
        Bytes pixels = rgb_read_image(dir.file("bad").c_str(), &w, &h);
        EXPECT_TRUE(pixels.empty()) << c.what;
        // A refused file must also reset both sizes to 0, which the starting value of -1 makes
        // visible.
        EXPECT_EQ(w, 0) << c.what;
        EXPECT_EQ(h, 0) << c.what;
    }
    int w, h;
    EXPECT_TRUE(rgb_read_image(dir.file("missing").c_str(), &w, &h).empty());
    // The undamaged file still reads, so the refusals above come from the damage and not from the
    // base file.
    EXPECT_FALSE(rgb_read_image(dir.file("ok").c_str(), &w, &h).empty());
}

TEST(RgbFile, DamagedRowIsZeroFromTheDamage) {
    ScratchDir dir;
    Bytes f = small_file(dir);
    // Row 0 of red: one literal of 2 bytes, then a run that overruns.
    uint32_t start = (uint32_t)f.size();
    // The literal fills two of the four pixels, then the run asks for three more where only two
    // fit.
    for (unsigned char b : {0x82, 9, 8, 0x03, 7}) f.push_back(b);
    set32(f, 512, start);
    set32(f, 512 + 24, 5);
    write_file(dir.file("bad.rgb"), f);
    RuvRgbFile *r = rgb_open(dir.file("bad.rgb").c_str(), "r", 0, 0, 0);
    // Opening succeeds because the header and both tables are in range. The fault shows only when
    // the row is decoded.
    ASSERT_NE(r, nullptr);
    Bytes row(4, 0xee);
    EXPECT_EQ(rgb_get_row(r, row.data(), 0, 0), -1);
    // The pixels decoded before the damage stay. Nothing of the overlong run is stored, and the
    // rest of the row is zeroed over the 0xee filler.
    EXPECT_EQ(row, (Bytes{9, 8, 0, 0}));
    // A failed row does not spoil the handle; other rows can still be read.
    EXPECT_EQ(rgb_get_row(r, row.data(), 1, 0), 0);
    rgb_close(r);
}

Bytes be16b(unsigned v) { return {(unsigned char)(v >> 8), (unsigned char)v}; }

TEST(RgbFile, ReadsVerbatimAndGreyFiles) {
    ScratchDir dir;
    // Verbatim, 3 x 2, one channel: rows bottom first.
    Bytes f(512, 0);
    // The storage byte 0 selects verbatim rows. The remaining header bytes stay zero.
    Bytes head = concat({be16b(474), {0, 1}, be16b(2), be16b(3), be16b(2), be16b(1)});
    std::copy(head.begin(), head.end(), f.begin());
    // A verbatim file has no row tables, so its pixels start right at 512.
    for (unsigned char b : {10, 20, 30, 40, 50, 60}) f.push_back(b);
    write_file(dir.file("grey.rgb"), f);
    int w, h;
    Bytes p = rgb_read_image(dir.file("grey").c_str(), &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // The single channel is copied to blue, green and red. The row stored last is the top one, so
    // 40, 50, 60 come first.
    EXPECT_EQ(p, (Bytes{0, 40, 40, 40, 0, 50, 50, 50, 0, 60, 60, 60,
                        0, 10, 10, 10, 0, 20, 20, 20, 0, 30, 30, 30}));
    // One missing byte makes the whole picture come back empty, not just its last row.
    f.pop_back();  // one byte short
    write_file(dir.file("short.rgb"), f);
    EXPECT_TRUE(rgb_read_image(dir.file("short").c_str(), &w, &h).empty());
}

// Tiles of one colour each: tile i has red 10 i, green 100, blue 255 - i.
void write_tiles(const ScratchDir &dir, int n, int w, int h, int skip = -1) {
    for (int i = 0; i < n; i++) {
        if (i == skip) continue;
        uint32_t c = (uint32_t)(10 * i) << 16 | 100 << 8 | (uint32_t)(255 - i);
        TestImage t = make_image(Layout::X32Lsb, w, h, 0, [](int, int, void *ctx) {
            return *static_cast<uint32_t *>(ctx);
        }, &c);
        char name[64];
        // The join finds its tiles by this pattern: the base name, _tile and four digits, counted
        // from 0.
        std::snprintf(name, sizeof name, "pic_tile%04d", i);
        ASSERT_EQ(rgb_write_image(dir.file(name).c_str(), t.pixels.data(), 0, &t.info, nullptr), 0);
    }
}

// The colour of pixel (x, y) of a picture read with rgb_read_image.
uint32_t at(const Bytes &p, int w, int x, int y) {
    const unsigned char *q = &p[((size_t)y * w + x) * 4];
    return (uint32_t)q[3] << 16 | (uint32_t)q[2] << 8 | q[1];
}

// Must stay the same formula as in write_tiles, since the tests compare the joined pixels with it.
uint32_t tile_colour(int i) { return (uint32_t)(10 * i) << 16 | 100 << 8 | (uint32_t)(255 - i); }

TEST(RgbTiles, EightTilesMakeFourColumnsOfTwoRows) {
    ScratchDir dir;
    write_tiles(dir, 8, 100, 50, 6);  // tile 6 missing
    // The last three arguments are the background's red, green and blue. A missing tile is no
    // error; its place shows 0x010203.
    ASSERT_EQ(rgb_join_tiles(dir.file("pic").c_str(), 8, 100, 50, 1, 2, 3), 0);
    int w, h;
    Bytes p = rgb_read_image(dir.file("pic").c_str(), &w, &h);
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 100);
    for (int i = 0; i < 8; i++) {
        // Tiles fill the picture row by row from the top left: tile 5 starts at x = 100, y = 50.
        int x0 = (i % 4) * 100, y0 = (i / 4) * 50;  // tiles 0..3 on top
        uint32_t want = i == 6 ? 0x010203 : tile_colour(i);
        // Checking the corners of each tile catches a placement that is off by a single pixel.
        for (int y : {y0, y0 + 49})
            for (int x : {x0, x0 + 99}) EXPECT_EQ(at(p, w, x, y), want) << i << " " << x << "," << y;
    }
}

TEST(RgbTiles, LayoutsByCount) {
    struct Case {
        int n, columns, rows;
    } cases[] = {{2, 2, 1}, {4, 2, 2}, {8, 4, 2}, {9, 3, 3}, {16, 4, 4}, {5, 1, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const Case &c : cases) {
        int cols = 0, rows = 0;
        // Counts other than 2, 4, 8, 9 and 16, as tried here, fall back to a single place.
        rgb_tile_layout(c.n, &cols, &rows);
        EXPECT_EQ(cols, c.columns) << c.n;
        EXPECT_EQ(rows, c.rows) << c.n;
    }
    ScratchDir dir;
    write_tiles(dir, 5, 30, 20);
    // Five tiles have no layout of their own, so the result is one tile in size and shows tile 0
    // alone.
    ASSERT_EQ(rgb_join_tiles(dir.file("pic").c_str(), 5, 30, 20, 0, 0, 0), 0);
    int w, h;
    Bytes p = rgb_read_image(dir.file("pic").c_str(), &w, &h);
    ASSERT_EQ(w, 30);
    ASSERT_EQ(h, 20);
    EXPECT_EQ(at(p, w, 29, 19), tile_colour(0));
}

TEST(RgbTiles, TilesOfAnotherSizeAreClipped) {
    ScratchDir dir;
    // At 40 x 10 this tile is larger than its 20 x 6 place, and must not spill into the one beside
    // it.
    write_tiles(dir, 1, 40, 10);  // tile 0 larger than the tile size
    uint32_t c = 0x445566;
    TestImage small = make_image(Layout::X32Lsb, 5, 3, 0, [](int, int, void *ctx) {
        return *static_cast<uint32_t *>(ctx);
    }, &c);
    ASSERT_EQ(rgb_write_image(dir.file("pic_tile0001").c_str(), small.pixels.data(), 0, &small.info,
                              nullptr),
              0);
    // Two places of 20 x 6 side by side give 40 x 6, whatever sizes the tile files have.
    ASSERT_EQ(rgb_join_tiles(dir.file("pic").c_str(), 2, 20, 6, 9, 9, 9), 0);
    int w, h;
    Bytes p = rgb_read_image(dir.file("pic").c_str(), &w, &h);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 6);
    EXPECT_EQ(at(p, w, 19, 0), tile_colour(0));     // bottom 6 rows of tile 0
    EXPECT_EQ(at(p, w, 20, 5), 0x445566u);          // small tile, bottom rows
    // The 5 x 3 tile sits at the bottom left of its place, covering x 20 to 24 and y 3 to 5. This
    // is its top right corner, and the two checks below lie just outside it.
    EXPECT_EQ(at(p, w, 24, 3), 0x445566u);
    EXPECT_EQ(at(p, w, 25, 5), 0x090909u);          // beyond the small tile
    EXPECT_EQ(at(p, w, 20, 2), 0x090909u);
    EXPECT_EQ(rgb_join_tiles(dir.file("no-such-dir/pic").c_str(), 2, 20, 6, 0, 0, 0), -1);
    // Sixteen tiles make four columns, and 4 * 20000 = 80000 is wider than the file's 16-bit width
    // can hold.
    EXPECT_EQ(rgb_join_tiles(dir.file("pic").c_str(), 16, 20000, 6, 0, 0, 0), -1);
}

TEST(ConvertImageFile, WritesEachFormatFromTheRgbFile) {
    ScratchDir dir;
    TestImage img = make_image(Layout::X32Lsb, 6, 4, 0, mixed);
    ASSERT_EQ(rgb_write_image(dir.file("c").c_str(), img.pixels.data(), 0, &img.info, nullptr), 0);
    // The format name has to match exactly: tif is accepted further down, tiff is not, and no file
    // appears under either suffix.
    EXPECT_EQ(PConvertImageFile(dir.file("c").c_str(), "tiff", ""), RUV_UNKNOWN_FORMAT);
    EXPECT_FALSE(file_exists(dir.file("c.tiff")));
    EXPECT_FALSE(file_exists(dir.file("c.tif")));
    EXPECT_EQ(PConvertImageFile(dir.file("missing").c_str(), "ppm", ""), -1);
    ASSERT_EQ(PConvertImageFile(dir.file("c").c_str(), "ppm", ""), 0);
    Bytes ppm = read_file(dir.file("c.ppm"));
    std::string head = "P6\n6 4\n255\n";
    ASSERT_EQ(ppm.size(), head.size() + img.truth.size());
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + head.size()), head);
    // PPM holds red, green and blue from the top row down, the same order as the reference, so the
    // bytes compare directly.
    EXPECT_EQ(Bytes(ppm.begin() + head.size(), ppm.end()), img.truth);
    // For rgb the output has the same name as the input, c.rgb, so the picture must be read in
    // full before that file is written.
    for (const char *f : {"ps", "tif", "rgb"}) EXPECT_EQ(PConvertImageFile(dir.file("c").c_str(), f, "b"), 0) << f;
    EXPECT_TRUE(file_exists(dir.file("c.ps")));
    EXPECT_TRUE(file_exists(dir.file("c.tif")));
}

TEST(WriteImage, RgbaBottomRowFirst) {
    ScratchDir dir;
    // 2 x 2: bottom row red, green; top row blue, white.
    Bytes rgba{255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255, 9};
    ASSERT_EQ(PWriteImage(rgba.data(), 2, 2, dir.file("w").c_str(), "ppm", ""), 0);
    Bytes ppm = read_file(dir.file("w.ppm"));
    // Four pixels of three bytes end the file, so the header need not be parsed.
    Bytes pixels(ppm.end() - 12, ppm.end());
    // The top row, last in memory, comes out first, and the fourth byte of each pixel, 9 here, is
    // dropped.
    EXPECT_EQ(pixels, (Bytes{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(PWriteImage(rgba.data(), 2, 2, dir.file("w").c_str(), "jpg", ""), RUV_UNKNOWN_FORMAT);
    EXPECT_EQ(PWriteImage(rgba.data(), 0, 2, dir.file("z").c_str(), "tif", ""), -1);
}

// Nothing to write from, or no name to write to: refused, and no file is
// made, not even a hidden one of the suffix alone.
TEST(WriteImage, NoPixelsOrNoNameIsRefused) {
    ScratchDir dir;
    // A file named by its suffix alone would land in the current directory, so that has to be the
    // directory whose files are counted.
    InDirectory here(dir.path);
    Bytes rgba(16, 200);
    struct Case {
        const char *name;
        const unsigned char *pixels;
        const char *file;
        int ppm;  // the PPM writer's code for a file it cannot open
    } cases[] = {
        {"no pixels", nullptr, "w", -1},
        {"no name", rgba.data(), nullptr, -2},
        {"an empty name", rgba.data(), "", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *f : {"ps", "tif", "rgb"}) EXPECT_EQ(PWriteImage(c.pixels, 2, 2, c.file, f, "b"), -1) << f;
        // The PPM writer's own code comes through unchanged: -1 for missing pixels but -2 for a
        // missing name, where the other formats give -1 for both.
        EXPECT_EQ(PWriteImage(c.pixels, 2, 2, c.file, "ppm", "b"), c.ppm);
        EXPECT_EQ(file_count(dir.path), 0);
    }
    EXPECT_EQ(rgb_join_tiles(nullptr, 1, 2, 2, 0, 0, 0), -1);
    EXPECT_EQ(rgb_join_tiles("", 1, 2, 2, 0, 0, 0), -1);
    ASSERT_EQ(PWriteImage(rgba.data(), 2, 2, "w", "rgb", ""), 0);
    // An empty name plus the suffix now matches a readable file, so the -1 below must come from
    // checking the name and not from a failed open.
    ASSERT_EQ(rename("w.rgb", ".rgb"), 0);  // a hidden file that is not asked for
    EXPECT_EQ(PConvertImageFile(nullptr, "ppm", ""), -1);
    EXPECT_EQ(PConvertImageFile("", "ppm", ""), -1);
    // The one file is the hidden .rgb, so the count includes hidden files and no converted picture
    // was added.
    EXPECT_EQ(file_count(dir.path), 1);
}

}  // namespace

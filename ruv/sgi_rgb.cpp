// SGI RGB image files: a run-length encoded writer, a reader that checks
// every size, offset and length against the file, whole-image reading, and
// the joining of tile images into one picture.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "ruv/image_io.h"
#include "ruv/ruv_image.h"

namespace {

// Writes and reads SGI RGB images one channel row at a time, and builds whole-picture and tile
// functions on that. A writer reserves space for the header and two tables, appends encoded rows
// while noting each start and length, and rgb_close goes back to fill the tables in before
// committing the file. A reader loads the tables when it opens, then seeks to whichever row is
// asked for. Row 0 is the bottom of the picture, so the whole-image functions turn the order
// round. Each handle from rgb_open must be ended with rgb_close, which frees it even on failure.
enum {
    RGB_MAGIC = 474,
    RGB_HEADER = 512,
    RGB_HEADER_USED = 104,  // bytes of the header that carry fields
    RGB_VERBATIM = 0,
    RGB_RLE = 1,
    RGB_MAX_SIZE = 65535,   // sizes are 16-bit fields
};

// A packet's count sits in the low 7 bits of its first byte, so it must stay below 128, and 0 is
// taken by the end mark. Longer stretches are split: 300 equal bytes become packets of 126, 126
// and 48.
const size_t RGB_PACKET_MAX = 126;

// rgb_read_image refuses pictures of more pixels than this (16384 x 16384).
const uint64_t RGB_MAX_READ_PIXELS = (uint64_t)1 << 28;

}  // namespace

// One record serves both directions. When writing, the stream belongs to out; when reading, fp is
// closed by rgb_close, and deleting the record alone does not close it. For verbatim files being
// read, both tables and scratch stay empty.
struct RuvRgbFile {
    unsigned char header[RGB_HEADER_USED];
    FILE *fp = nullptr;
    SafeFile out;                   // writing: the new file, fp its stream
    std::string path;
    bool writing = false;
    bool failed = false;            // a write failed
    int storage = RGB_RLE;
    int xsize = 0, ysize = 0, zsize = 0;
    uint64_t file_size = 0;         // reading: bytes in the file
    uint64_t offset = 0;            // writing: where the next encoded row goes
    std::vector<uint32_t> starts;   // entry y + z * ysize
    std::vector<uint32_t> lengths;
    std::vector<unsigned char> rows[3];  // writing: red, green, blue of one row
    std::vector<unsigned char> scratch;  // one encoded row
};

// Returns the number of bytes written to out, which must have room for 2 * count + 1: no packet
// takes more than two bytes per input byte, and the end mark adds one. The row 1 2 3 3 3 becomes
// 0x82 1 2 for the literals, 3 3 for the run, and 0.
size_t rgb_encode_row(const unsigned char *row, size_t count, unsigned char *out) {
    size_t i = 0, o = 0;
    while (i < count) {
        // Literal bytes up to the next three equal bytes, or up to the
        // last two bytes of the row.
        size_t start = i;
        // j looks at three bytes ending at itself, hence the start at i + 2 and the step back by 2
        // afterwards. With two bytes or fewer left the loop does not run, j returns to i, and
        // those bytes are written as runs.
        size_t j = i + 2;
        while (j < count && (row[j - 2] != row[j - 1] || row[j - 1] != row[j])) j++;
        j -= 2;
        size_t n = j - start;
        while (n > 0) {
            size_t todo = n > RGB_PACKET_MAX ? RGB_PACKET_MAX : n;
            // The high bit marks literal bytes that follow; a run packet has it clear and is
            // followed by the one byte to repeat.
            out[o++] = (unsigned char)(0x80 | todo);
            std::memcpy(out + o, row + start, todo);
            o += todo;
            start += todo;
            n -= todo;
        }
        // A run of the byte found there.
        unsigned char c = row[j];
        size_t k = j + 1;
        while (k < count && row[k] == c) k++;
        n = k - j;
        while (n > 0) {
            size_t todo = n > RGB_PACKET_MAX ? RGB_PACKET_MAX : n;
            out[o++] = (unsigned char)todo;
            out[o++] = c;
            n -= todo;
        }
        i = k;
    }
    out[o++] = 0;
    return o;
}

namespace {

// Decodes one encoded row into out (xsize bytes, cleared first).  -1 when a
// packet runs past the encoded bytes or past the row.
int rgb_decode_row(const unsigned char *in, size_t len, unsigned char *out, size_t xsize) {
    // A row that ends early, by its end mark or by running out of input, leaves the rest zero and
    // still counts as good.
    std::memset(out, 0, xsize);
    size_t i = 0, o = 0;
    while (i < len) {
        unsigned char b = in[i++];
        size_t n = b & 0x7f;
        if (n == 0) return 0;
        // Checked before either kind of packet writes, so a false count cannot pass the end of the
        // row.
        if (o + n > xsize) return -1;
        if (b & 0x80) {
            if (i + n > len) return -1;
            std::memcpy(out + o, in + i, n);
            i += n;
        } else {
            if (i >= len) return -1;
            std::memset(out + o, in[i++], n);
        }
        o += n;
    }
    return 0;
}

// The failed flag is never cleared again, so callers may write several pieces and test it once.
void write_fail(RuvRgbFile *f, const void *data, size_t n) {
    if (n && std::fwrite(data, 1, n, f->fp) != n) f->failed = true;
}

// Returns null for sizes that do not fit the 16-bit fields, for more than three channels, since
// rows holds three, and when the file or memory cannot be had. A write error here only sets failed
// and shows up in later calls.
RuvRgbFile *open_write(const char *path, int xsize, int ysize, int zsize) {
    if (xsize < 1 || ysize < 1 || zsize < 1 || xsize > RGB_MAX_SIZE || ysize > RGB_MAX_SIZE ||
        zsize > 3)
        return nullptr;
    RuvRgbFile *f = nullptr;
    try {
        f = new RuvRgbFile;
        if (safe_open(&f->out, path) != 0 || !(f->fp = safe_stream(&f->out))) {
            delete f;
            return nullptr;
        }
        f->path = path;
        f->writing = true;
        f->xsize = xsize;
        f->ysize = ysize;
        f->zsize = zsize;
        const size_t entries = (size_t)ysize * zsize;
        f->starts.assign(entries, 0);
        f->lengths.assign(entries, 0);
        for (auto &r : f->rows) r.assign(xsize, 0);
        // Enough for the worst row that rgb_encode_row can produce.
        f->scratch.resize(2 * (size_t)xsize + 2);
        // Rows begin after the header and two tables of 4-byte entries. For 100 rows of 3 channels
        // that is 512 + 8 * 300 = 2912.
        f->offset = RGB_HEADER + 8 * (uint64_t)entries;

        std::memset(f->header, 0, sizeof f->header);
        ruv_put_be16(f->header, RGB_MAGIC);
        f->header[2] = RGB_RLE;
        f->header[3] = 1;
        // Written as 3 even for one channel, because read_layout ignores the channel count when
        // this field is smaller.
        ruv_put_be16(f->header + 4, 3);
        ruv_put_be16(f->header + 6, xsize);
        ruv_put_be16(f->header + 8, ysize);
        ruv_put_be16(f->header + 10, zsize);
        ruv_put_be32(f->header + 12, 0);
        ruv_put_be32(f->header + 16, 255);
        std::memcpy(f->header + 24, "no name", 7);

        // Zeros hold the place of the tables, whose contents are not known until the rows are
        // written.
        std::vector<unsigned char> zeros((size_t)f->offset - RGB_HEADER_USED, 0);
        write_fail(f, f->header, RGB_HEADER_USED);
        write_fail(f, zeros.data(), zeros.size());
        return f;
    } catch (const std::bad_alloc &) {
        delete f;  // drops the new file
        return nullptr;
    }
}

// Reads and checks the header and the tables of fp into f: false when the
// file is not an SGI image of one byte per channel, or its tables or rows
// cannot lie inside the file.
bool read_layout(FILE *fp, RuvRgbFile *f) {
    unsigned char h[RGB_HEADER];
    if (std::fseek(fp, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(fp);
    if (size < RGB_HEADER || std::fseek(fp, 0, SEEK_SET) != 0 ||
        std::fread(h, 1, RGB_HEADER, fp) != RGB_HEADER)
        return false;
    const int storage = h[2], bpc = h[3], dim = (int)ruv_get_be16(h + 4);
    int x = (int)ruv_get_be16(h + 6), y = (int)ruv_get_be16(h + 8), z = (int)ruv_get_be16(h + 10);
    if (ruv_get_be16(h) != RGB_MAGIC || (storage != RGB_RLE && storage != RGB_VERBATIM) ||
        bpc != 1 || dim < 1 || dim > 3)
        return false;
    // With fewer dimensions the unused size fields are not relied on but set to 1, before the test
    // for zero sizes.
    if (dim < 3) z = 1;
    if (dim < 2) y = 1;
    if (x < 1 || y < 1 || z < 1) return false;
    const uint64_t entries = (uint64_t)y * z;
    // The 64-bit product cannot overflow with 16-bit sizes. A verbatim 640 x 480 picture of 3
    // channels needs 1440 * 640 = 921600 bytes after the header. For encoded files only the tables
    // are counted; rgb_get_row checks each row's place.
    const uint64_t needed = storage == RGB_VERBATIM ? entries * x : 8 * entries;
    if (RGB_HEADER + needed > (uint64_t)size) return false;

    std::memcpy(f->header, h, RGB_HEADER_USED);
    f->storage = storage;
    f->xsize = x;
    f->ysize = y;
    f->zsize = z;
    f->file_size = (uint64_t)size;
    if (storage == RGB_RLE) {
        std::vector<unsigned char> table(4 * entries);
        // The stream stands just after the header, and the starts lie before the lengths, so the
        // order of this pair matters.
        for (std::vector<uint32_t> *t : {&f->starts, &f->lengths}) {
            if (std::fread(table.data(), 1, table.size(), fp) != table.size()) return false;
            t->resize(entries);
            for (size_t i = 0; i < entries; i++) (*t)[i] = ruv_get_be32(&table[4 * i]);
        }
        f->scratch.resize(2 * (size_t)x + 2);
    }
    return true;
}

// The stream passes to the record only on success. On any failure it is closed here, after the
// record is deleted.
RuvRgbFile *open_read(const char *path) {
    FILE *fp = std::fopen(path, "rbe");
    if (!fp) return nullptr;
    RuvRgbFile *f = nullptr;
    try {
        f = new RuvRgbFile;
        if (read_layout(fp, f)) {
            f->fp = fp;
            f->path = path;
            return f;
        }
    } catch (const std::bad_alloc &) {
    }
    delete f;
    std::fclose(fp);
    return nullptr;
}

}  // namespace

// The sizes matter only for mode "w"; a reader takes them from the file. Any other mode gives
// null.
RuvRgbFile *rgb_open(const char *path, const char *mode, int xsize, int ysize, int zsize) {
    if (!path || !mode) return nullptr;
    if (std::strcmp(mode, "w") == 0) return open_write(path, xsize, ysize, zsize);
    if (std::strcmp(mode, "r") == 0) return open_read(path);
    return nullptr;
}

void rgb_size(const RuvRgbFile *file, int *xsize, int *ysize, int *zsize) {
    if (xsize) *xsize = file ? file->xsize : 0;
    if (ysize) *ysize = file ? file->ysize : 0;
    if (zsize) *zsize = file ? file->zsize : 0;
}

// The handle is gone after this call, whatever it returns. For a writer, -1 means that the new
// file was not put in place, so this result has to be checked even if each row succeeded.
int rgb_close(RuvRgbFile *file) {
    if (!file) return -1;
    int rc = 0;
    if (file->writing) {
        if (std::fseek(file->fp, 0, SEEK_SET) != 0) file->failed = true;
        const size_t entries = file->starts.size();
        std::vector<unsigned char> head(RGB_HEADER + 8 * entries, 0);
        std::memcpy(head.data(), file->header, RGB_HEADER_USED);
        for (size_t i = 0; i < entries; i++) {
            // All starts come first, then all lengths. A row that was never put keeps 0 in both
            // and reads back as zeros.
            ruv_put_be32(&head[RGB_HEADER + 4 * i], file->starts[i]);
            ruv_put_be32(&head[RGB_HEADER + 4 * (entries + i)], file->lengths[i]);
        }
        if (!file->failed) write_fail(file, head.data(), head.size());
        // A file that failed is dropped with file->out, the old one kept.
        if (file->failed || safe_commit(&file->out) != 0) rc = -1;
    } else if (std::fclose(file->fp) != 0) {
        rc = -1;
    }
    delete file;
    return rc;
}

// Rows may come in any order, because the tables record where each one went. Putting a row twice
// makes the entry point to the later copy.
int rgb_put_row(RuvRgbFile *file, const unsigned char *row, int y, int z) {
    if (!file || !file->writing || y < 0 || y >= file->ysize || z < 0 || z >= file->zsize)
        return -1;
    size_t len = rgb_encode_row(row, (size_t)file->xsize, file->scratch.data());
    // Tested before writing; failed then also makes rgb_close refuse the whole file.
    if (file->offset + len > UINT32_MAX) {  // offsets are 32 bits
        file->failed = true;
        return -1;
    }
    write_fail(file, file->scratch.data(), len);
    if (file->failed) return -1;
    const size_t e = (size_t)y + (size_t)z * file->ysize;
    // The entry and the offset change only after a good write, so the offset stays equal to the
    // end of the data.
    file->starts[e] = (uint32_t)file->offset;
    file->lengths[e] = (uint32_t)len;
    file->offset += len;
    return 0;
}

// Returns -1 with row cleared if the bytes cannot be read. If decoding fails, row keeps what was
// decoded before the bad packet.
int rgb_get_row(RuvRgbFile *file, unsigned char *row, int y, int z) {
    if (!file || file->writing || y < 0 || y >= file->ysize || z < 0 || z >= file->zsize)
        return -1;
    const size_t x = (size_t)file->xsize;
    const size_t e = (size_t)y + (size_t)z * file->ysize;
    if (file->storage == RGB_VERBATIM) {
        const long at = (long)(RGB_HEADER + e * x);
        if (std::fseek(file->fp, at, SEEK_SET) != 0 || std::fread(row, 1, x, file->fp) != x) {
            std::memset(row, 0, x);
            return -1;
        }
        return 0;
    }
    const uint64_t start = file->starts[e], len = file->lengths[e];
    // The table values come from the file. The first test keeps the read inside scratch, the
    // second inside the file, and the 64-bit sum of two 32-bit values cannot wrap.
    if (len > file->scratch.size() || start + len > file->file_size ||
        std::fseek(file->fp, (long)start, SEEK_SET) != 0 ||
        std::fread(file->scratch.data(), 1, len, file->fp) != len) {
        std::memset(row, 0, x);
        return -1;
    }
    return rgb_decode_row(file->scratch.data(), len, row, x);
}

// Splits one line of packed pixels into the three channel buffers, then writes as many as the file
// has; a one-channel file gets just the first. A failed channel does not stop the others, but the
// result is -1.
int rgb_put_pixels(RuvRgbFile *file, int y, const unsigned char *pixels, int byte_order,
                   int bits_per_pixel, const int shift[3], const int keep[3]) {
    if (!file || !file->writing) return -1;
    ruv_extract_row(pixels, file->xsize, byte_order, bits_per_pixel, shift, keep,
                    file->rows[0].data(), file->rows[1].data(), file->rows[2].data());
    int rc = 0;
    for (int z = 0; z < file->zsize; z++)
        if (rgb_put_row(file, file->rows[z].data(), y, z) != 0) rc = -1;
    return rc;
}

// Returns -1 when nothing could be started and -2 when writing or committing failed.
int rgb_write_image(const char *name, const unsigned char *pixels, int bottom_up,
                    const RuvImageInfo *info, const RuvXColor *cmap) {
    if (!ruv_image_readable(pixels, info, cmap)) return -1;
    RuvRgbFile *f = rgb_open(ruv_image_file_name(name, ".rgb").c_str(), "w", info->width,
                             info->height, 3);
    if (!f) return -1;
    RuvPictureRows rows;
    ruv_picture_rows_init(&rows, pixels, bottom_up, info, cmap);
    int rc = 0;
    // The file's row 0 is the bottom of the picture.
    for (int y = 0; y < info->height; y++) {
        // The picture's rows count from the top: with a height of 480, file row 0 takes picture
        // row 479.
        ruv_picture_row_rgb(&rows, info->height - 1 - y, f->rows[0].data(), f->rows[1].data(),
                            f->rows[2].data());
        for (int z = 0; z < 3; z++)
            if (rgb_put_row(f, f->rows[z].data(), y, z) != 0) rc = -2;
    }
    if (rgb_close(f) != 0) rc = -2;
    return rc;
}

// Returns four bytes per pixel, top row first, with byte 0 left at zero. On failure the vector is
// empty and both sizes are 0; they are set only once the whole image has been read.
std::vector<unsigned char> rgb_read_image(const char *base, int *width, int *height) {
    *width = 0;
    *height = 0;
    std::vector<unsigned char> image;
    std::string path = ruv_image_base_name(base, ".rgb");
    RuvRgbFile *f = rgb_open(path.c_str(), "r", 0, 0, 0);
    if (!f) return image;
    const int w = f->xsize, h = f->ysize;
    // Tested before the buffer is allocated, since the sizes come from the file.
    bool ok = (uint64_t)w * (uint64_t)h <= RGB_MAX_READ_PIXELS;
    try {
        if (ok) {
            image.assign((size_t)w * h * 4, 0);
            std::vector<unsigned char> row(w);
            for (int k = 0; k < h && ok; k++) {
                unsigned char *out = &image[(size_t)k * w * 4];
                for (int c = 0; c < 3 && ok; c++) {
                    // Byte 3 - c of each pixel: red last, blue second.
                    ok = rgb_get_row(f, row.data(), h - 1 - k, f->zsize >= 3 ? c : 0) == 0;
                    for (int i = 0; i < w; i++) out[4 * i + 3 - c] = row[i];
                }
            }
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    rgb_close(f);
    if (!ok) return std::vector<unsigned char>();
    *width = w;
    *height = h;
    return image;
}

// Counts not listed give a single tile, so 3 is treated like 1.
void rgb_tile_layout(int ntiles, int *columns, int *rows) {
    switch (ntiles) {
    case 2: *columns = 2, *rows = 1; break;
    case 4: *columns = 2, *rows = 2; break;
    case 8: *columns = 4, *rows = 2; break;
    case 9: *columns = 3, *rows = 3; break;
    case 16: *columns = 4, *rows = 4; break;
    default: *columns = 1, *rows = 1; break;
    }
}

// Tiles are numbered from 0, left to right and from the top band down: of four, 0 and 1 are the
// upper pair. A tile that is missing, short, narrow or unreadable leaves the background colour in
// its place and does not change the result; -2 reports trouble with the output only.
int rgb_join_tiles(const char *base, int ntiles, int tile_width, int tile_height, int red,
                   int green, int blue) {
    int nc, nr;
    rgb_tile_layout(ntiles, &nc, &nr);
    if (!ruv_image_name_given(base)) return -1;
    const std::string stem(base);
    if (tile_width < 1 || tile_height < 1 || (long)nc * tile_width > RGB_MAX_SIZE ||
        (long)nr * tile_height > RGB_MAX_SIZE)
        return -1;
    // Scratch for a tile row of any width, made before any file is open.
    std::vector<unsigned char> tile_row(RGB_MAX_SIZE);
    // Holds the open tiles of one band, so no more than one band's files are open beside the
    // output.
    std::vector<RuvRgbFile *> tiles(nc);
    RuvRgbFile *out = rgb_open((stem + ".rgb").c_str(), "w", nc * tile_width,
                               nr * tile_height, 3);
    if (!out) return -1;
    const unsigned char background[3] = {(unsigned char)red, (unsigned char)green,
                                         (unsigned char)blue};
    int rc = 0;
    int next = 0;
    // The top band has the highest file rows: with two bands of height 100, band 1 and y 99 give
    // row 199.
    for (int band = nr - 1; band >= 0; band--) {
        for (int i = 0; i < nc; i++) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_tile%04d.rgb", next++);
            tiles[i] = rgb_open((stem + suffix).c_str(), "r", 0, 0, 0);
        }
        for (int y = tile_height - 1; y >= 0; y--) {
            for (int z = 0; z < 3; z++) {
                // The background goes in first, so that whatever no tile covers already has its
                // colour.
                std::memset(out->rows[z].data(), background[z], out->rows[z].size());
                for (int i = 0; i < nc; i++) {
                    RuvRgbFile *t = tiles[i];
                    if (!t || y >= t->ysize) continue;
                    if (rgb_get_row(t, tile_row.data(), y, t->zsize >= 3 ? z : 0) != 0) continue;
                    // A wider tile is cut at its cell and so cannot run into its neighbour or past
                    // the row.
                    const int n = t->xsize < tile_width ? t->xsize : tile_width;
                    std::memcpy(out->rows[z].data() + (size_t)i * tile_width, tile_row.data(), n);
                }
                if (rgb_put_row(out, out->rows[z].data(), band * tile_height + y, z) != 0)
                    rc = -2;
            }
        }
        for (RuvRgbFile *&t : tiles) {
            if (t) rgb_close(t);
            // Cleared after closing, so that no stale handle stays in the list.
            t = nullptr;
        }
    }
    if (rgb_close(out) != 0) rc = -2;
    return rc;
}

// TIFF writer: big-endian TIFF with one LZW strip, 24-bit RGB with
// horizontal differencing or 8-bit with a colour map.  The layout is fixed
// (strip at 64, directory after it on a 64-byte boundary, 1200 dpi), so the
// same pixels always give the same file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "common/safe_file.h"
#include "ruv/image_io.h"
#include "ruv/ruv_image.h"

namespace {

enum {
    TIFF_STRIP_OFFSET = 64,
    TIFF_ENTRIES = 15,
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_RATIONAL = 5,
    TIFF_DPI_NUM = 314572800,  // 314572800 / 262144 = 1200
    TIFF_DPI_DEN = 262144,
};

// LZW coder of TIFF: 9- to 12-bit codes, most significant bit first.
enum {
    LZW_HSIZE = 9001,
    LZW_CLEAR = 256,
    LZW_EOI = 257,
    LZW_FIRST = 258,
    LZW_FULL = 4094,  // the table is cleared when the next free code reaches this
    LZW_MIN_BITS = 9,
    LZW_FLUSH_AT = 8192,
};

struct LzwSlot {
    int32_t key;  // (byte << 12) + prefix, -1 when empty
    uint16_t code;
};

struct LzwCoder {
    std::vector<LzwSlot> table;
    std::vector<unsigned char> out;  // pending output bytes
    int fd = -1;
    bool failed = false;    // a write to fd failed
    uint64_t written = 0;   // bytes handed to fd
    int prefix = -1;        // current prefix code, -1 before the first byte
    int bits = LZW_MIN_BITS;
    int max_code = (1 << LZW_MIN_BITS) - 1;
    int next_code = LZW_FIRST;
    uint32_t acc = 0;       // bit accumulator
    int pending = 0;        // bits pending in acc

    explicit LzwCoder(int f) : table(LZW_HSIZE), fd(f) {
        clear_table();
        out.reserve(LZW_FLUSH_AT + 16);
    }
    void clear_table() {
        for (LzwSlot &s : table) s.key = -1;
    }
    void flush() {
        if (out.empty()) return;
        if (!failed && ps_write_all(fd, out.data(), out.size()) != 0) failed = true;
        written += out.size();
        out.clear();
    }
    void emit(int code) {
        if (out.size() > LZW_FLUSH_AT) flush();
        acc = (acc << bits) | (uint32_t)code;
        pending += bits;
        while (pending >= 8) {
            pending -= 8;
            out.push_back((unsigned char)(acc >> pending));
        }
        acc &= (1u << pending) - 1;
    }
    // Counts the table entry just made; the table is cleared when full,
    // else the width grows once the next code needs it.
    void advance() {
        next_code++;
        if (next_code == LZW_FULL) {
            clear_table();
            emit(LZW_CLEAR);
            next_code = LZW_FIRST;
            bits = LZW_MIN_BITS;
            max_code = (1 << LZW_MIN_BITS) - 1;
        } else if (next_code > max_code) {
            bits++;
            max_code = (1 << bits) - 1;
        }
    }
    void put(const unsigned char *data, size_t n) {
        size_t i = 0;
        if (n == 0) return;
        if (prefix < 0) {
            emit(LZW_CLEAR);
            prefix = data[i++];
        }
        for (; i < n; i++) {
            int c = data[i];
            int32_t key = (c << 12) + prefix;
            int h = (c << 5) ^ prefix;
            if (table[h].key == key) {
                prefix = table[h].code;
                continue;
            }
            bool found = false;
            if (table[h].key >= 0) {
                int d = h == 0 ? 1 : LZW_HSIZE - h;
                do {
                    h -= d;
                    if (h < 0) h += LZW_HSIZE;
                    if (table[h].key == key) {
                        found = true;
                        break;
                    }
                } while (table[h].key >= 0);
            }
            if (found) {
                prefix = table[h].code;
                continue;
            }
            emit(prefix);
            table[h].key = key;
            table[h].code = (uint16_t)next_code;
            prefix = c;
            advance();
        }
    }
    void finish() {
        if (prefix >= 0) {
            emit(prefix);
            // A decoder makes one more entry on reading the last code and
            // reads the end code in the width that entry calls for.
            if (next_code + 1 > max_code) bits++;
        }
        emit(LZW_EOI);
        if (pending > 0) out.push_back((unsigned char)(acc << (8 - pending)));
        pending = 0;
        flush();
    }
};

// One directory entry; SHORT values sit in the high half of the value field.
void put_entry(unsigned char *p, unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    ruv_put_be16(p, tag);
    ruv_put_be16(p + 2, type);
    ruv_put_be32(p + 4, count);
    if (type == TIFF_SHORT && count == 1) {
        ruv_put_be16(p + 8, value);
        ruv_put_be16(p + 10, 0);
    } else {
        ruv_put_be32(p + 8, value);
    }
}

// ImageWidth and ImageLength: SHORT, or LONG for sizes past 65535.
void put_size_entry(unsigned char *p, unsigned tag, int value) {
    if (value > 0xffff)
        put_entry(p, tag, TIFF_LONG, 1, (uint32_t)value);
    else
        put_entry(p, tag, TIFF_SHORT, 1, (uint32_t)value);
}

// The directory block: entries, next-IFD offset, then the values that do
// not fit an entry.  ifd is the block's file offset.
std::vector<unsigned char> directory(const RuvImageInfo *info, const RuvXColor *cmap,
                                     uint32_t ifd, uint32_t strip_bytes) {
    const bool mapped = info->depth == 8;
    std::vector<unsigned char> d(mapped ? 210 + 6 * 256 : 216, 0);
    const uint32_t bps_at = ifd + 194;
    const uint32_t xres_at = mapped ? ifd + 194 : ifd + 200;
    const uint32_t yres_at = xres_at + 8;
    const uint32_t map_at = ifd + 210;

    ruv_put_be16(&d[0], TIFF_ENTRIES);
    unsigned char *e = &d[2];
    put_size_entry(e, 256, info->width), e += 12;
    put_size_entry(e, 257, info->height), e += 12;
    if (mapped)
        put_entry(e, 258, TIFF_SHORT, 1, 8);
    else
        put_entry(e, 258, TIFF_SHORT, 3, bps_at);
    e += 12;
    put_entry(e, 259, TIFF_SHORT, 1, 5), e += 12;
    put_entry(e, 262, TIFF_SHORT, 1, mapped ? 3 : 2), e += 12;
    put_entry(e, 273, TIFF_LONG, 1, TIFF_STRIP_OFFSET), e += 12;
    put_entry(e, 274, TIFF_SHORT, 1, 1), e += 12;
    put_entry(e, 277, TIFF_SHORT, 1, mapped ? 1 : 3), e += 12;
    put_entry(e, 278, TIFF_LONG, 1, (uint32_t)info->height), e += 12;
    put_entry(e, 279, TIFF_LONG, 1, strip_bytes), e += 12;
    put_entry(e, 282, TIFF_RATIONAL, 1, xres_at), e += 12;
    put_entry(e, 283, TIFF_RATIONAL, 1, yres_at), e += 12;
    put_entry(e, 284, TIFF_SHORT, 1, 1), e += 12;
    put_entry(e, 296, TIFF_SHORT, 1, 2), e += 12;
    if (mapped)
        put_entry(e, 320, TIFF_SHORT, 768, map_at);
    else
        put_entry(e, 317, TIFF_SHORT, 1, 2);
    // IFD + 182: next directory 0, then 8 zero bytes.
    if (!mapped) {
        ruv_put_be16(&d[194], 8);
        ruv_put_be16(&d[196], 8);
        ruv_put_be16(&d[198], 8);
    }
    for (uint32_t at : {xres_at, yres_at}) {
        ruv_put_be32(&d[at - ifd], TIFF_DPI_NUM);
        ruv_put_be32(&d[at - ifd + 4], TIFF_DPI_DEN);
    }
    if (mapped) {
        for (int i = 0; i < 256; i++) {
            ruv_put_be16(&d[210 + 2 * i], cmap[i].red);
            ruv_put_be16(&d[210 + 512 + 2 * i], cmap[i].green);
            ruv_put_be16(&d[210 + 1024 + 2 * i], cmap[i].blue);
        }
    }
    return d;
}

// Feeds the picture's rows, top first, to the coder.
void code_rows(LzwCoder &coder, const unsigned char *pixels, int bottom_up,
               const RuvImageInfo *info, const RuvXColor *cmap) {
    RuvPictureRows rows;
    ruv_picture_rows_init(&rows, pixels, bottom_up, info, cmap);
    const int w = info->width;
    if (info->depth == 8) {
        for (int k = 0; k < info->height; k++) coder.put(ruv_picture_row(&rows, k), (size_t)w);
        return;
    }
    std::vector<unsigned char> r(w), g(w), b(w), line((size_t)3 * w);
    for (int k = 0; k < info->height; k++) {
        ruv_picture_row_rgb(&rows, k, r.data(), g.data(), b.data());
        unsigned char *o = line.data();
        o[0] = r[0];
        o[1] = g[0];
        o[2] = b[0];
        for (int i = 1; i < w; i++) {
            o[3 * i] = (unsigned char)(r[i] - r[i - 1]);
            o[3 * i + 1] = (unsigned char)(g[i] - g[i - 1]);
            o[3 * i + 2] = (unsigned char)(b[i] - b[i - 1]);
        }
        coder.put(line.data(), line.size());
    }
}

int write_tiff(const char *name, const unsigned char *pixels, int bottom_up,
               const RuvImageInfo *info, const RuvXColor *cmap) {
    if (!ruv_image_readable(pixels, info, cmap)) return -1;
    std::string path = ruv_image_file_name(name, ".tif");
    SafeFile file;
    if (safe_open(&file, path.c_str()) != 0) return -1;
    const int fd = file.fd;

    unsigned char head[TIFF_STRIP_OFFSET] = {};
    bool ok = ps_write_all(fd, head, sizeof head) == 0;

    LzwCoder coder(fd);
    code_rows(coder, pixels, bottom_up, info, cmap);
    coder.finish();
    ok = ok && !coder.failed;

    const uint64_t end = TIFF_STRIP_OFFSET + coder.written;
    const uint64_t ifd = 64 * (end / 64 + 2);
    if (ifd + 4096 > UINT32_MAX) ok = false;  // offsets are 32 bits
    if (ok) {
        std::vector<unsigned char> block((size_t)(ifd - end), 0);
        std::vector<unsigned char> dir = directory(info, cmap, (uint32_t)ifd, (uint32_t)coder.written);
        block.insert(block.end(), dir.begin(), dir.end());
        ok = ps_write_all(fd, block.data(), block.size()) == 0;
    }
    if (ok) {
        head[0] = 'M';
        head[1] = 'M';
        ruv_put_be16(head + 2, 42);
        ruv_put_be32(head + 4, (uint32_t)ifd);
        ok = lseek(fd, 0, SEEK_SET) == 0 && ps_write_all(fd, head, 8) == 0;
    }
    if (!ok) return -2;  // the new file is dropped with file
    return safe_commit(&file) == 0 ? 0 : -3;
}

}  // namespace

int tiff_write_image(const char *name, const unsigned char *pixels, int bottom_up,
                     const RuvImageInfo *info, const RuvXColor *cmap) {
    try {
        return write_tiff(name, pixels, bottom_up, info, cmap);
    } catch (const std::bad_alloc &) {
        return -2;
    }
}

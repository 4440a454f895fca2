// Ruv image files: the raster writers (TIFF, raster PostScript, PPM, SGI
// RGB), the SGI RGB file layer with its tile joining and conversion, and the
// print pipe that the PostScript writers share.
//
// Every raster writer takes the same four things: the pixel rows, a
// bottom-up flag, a RuvImageInfo describing how the rows are stored, and,
// for depth 8, a 256-entry colour map.  Writers take a base name and add
// their suffix unless the name already ends with it; they return 0, or a
// small negative code per failure (listed with each writer).  An image the
// writers cannot read (see ruv_image_supported) or null pixels are refused
// with -1 and no file is made; a null or empty name is refused as a file
// that cannot be created (never a hidden file of the suffix alone).
#ifndef KVX_RUV_RUV_IMAGE_H
#define KVX_RUV_RUV_IMAGE_H

#include <cstddef>
#include <string>
#include <vector>

// How the pixel rows of an image are stored.  The field names and meanings
// are those of an XImage, so a driver fills it from one field by field.
struct RuvImageInfo {
    int width;             // pixels per row
    int height;            // rows
    int xoffset;           // always 0
    int byte_order;        // 1: pixels are stored most significant byte first; else the host's order
    int bitmap_unit;       // 32
    int bitmap_bit_order;  // 1
    int bitmap_pad;        // 32
    int depth;             // 8 (colour-mapped), or 12, 15, 16, 24 (masked components)
    int bytes_per_line;    // distance from one stored row to the next
    int bits_per_pixel;    // 8 for depth 8; 16 or 32 otherwise
    unsigned long red_mask;    // bits of the stored pixel holding each component
    unsigned long green_mask;
    unsigned long blue_mask;
};

// One entry of a colour map, laid out like an XColor: the writers use the
// high byte of each 16-bit component.
struct RuvXColor {
    unsigned long pixel;
    unsigned short red, green, blue;  // 0..65535
    char flags;
    char pad;
};

enum {
    RUV_COLORMAP_SIZE = 256,
    // Result of the format dispatchers for a format name they do not know.
    RUV_UNKNOWN_FORMAT = -6,
};

// ---------------------------------------------------------------------------
// Pixel extraction, shared by every writer.

// shift = position of the lowest set bit of mask; keep = 8 - the number of
// contiguous set bits from there (negative for components wider than 8
// bits, which are then narrowed to their top 8 bits).  A zero mask gives a
// component that is always 0.
void ruv_mask_shift(unsigned long mask, int *shift, int *keep);

// Splits one stored row of width pixels of 16 or 32 bits (most significant
// byte first when byte_order is 1, else the host's order) into red, green
// and blue bytes: component = (pixel >> shift) << keep, kept to 8 bits.
// shift and keep hold red, green, blue.  Other pixel sizes give black.
void ruv_extract_row(const unsigned char *row, int width, int byte_order, int bits_per_pixel,
                     const int shift[3], const int keep[3],
                     unsigned char *red, unsigned char *green, unsigned char *blue);

// 1 when the writers can read the image: a positive size, rows of at least
// width pixels, and either depth 8 with 8-bit pixels and a colour map, or
// depth 12, 15, 16 or 24 with 16- or 32-bit pixels.
int ruv_image_supported(const RuvImageInfo *info, const RuvXColor *cmap);
// ruv_image_supported, and there are pixels to read.
int ruv_image_readable(const unsigned char *pixels, const RuvImageInfo *info,
                       const RuvXColor *cmap);

// ---------------------------------------------------------------------------
// The raster writers.  pixels: height rows, row i at i * bytes_per_line;
// bottom_up non-zero: the first stored row is the bottom of the picture (as
// read back from OpenGL).  cmap: 256 entries for depth 8, else may be null.

// "NAME.tif": big-endian TIFF, one LZW strip; RGB with horizontal
// differencing, or 8-bit palette for depth 8.  0; -1 the image is not
// supported or the file cannot be created; -2 a write failed; -3 closing
// the file failed.
int tiff_write_image(const char *name, const unsigned char *pixels, int bottom_up,
                     const RuvImageInfo *info, const RuvXColor *cmap);

// "NAME.ps": one PostScript page imaging the picture, with the banner (may
// be null or empty) centred below and above it.  0; -1 the image is not
// supported or the file cannot be created; -2 a data line could not be
// written; -3 the last line or the trailer could not be written.
int ps_write_image(const char *name, const char *banner, const unsigned char *pixels,
                   int bottom_up, const RuvImageInfo *info, const RuvXColor *cmap);

// The same page fed to "lpr -P PRINTER".  Results as ps_write_image, with
// -1 also when the command cannot be started, and -4 when the command
// closes its input before the page is sent or ends with a failure.
int ps_print_image(const char *printer, const char *banner, const unsigned char *pixels,
                   int bottom_up, const RuvImageInfo *info, const RuvXColor *cmap);

// "NAME.ppm": raw PPM (P6), rows from the top.  0; -1 the image is not
// supported or memory ran out; -2 the file cannot be opened; -3 no memory
// for the row buffers (the partial file is removed); -4 a write error; -5
// closing the file failed.
int ppm_write_image(const char *name, const unsigned char *pixels, int bottom_up,
                    const RuvImageInfo *info, const RuvXColor *cmap);

// "NAME.rgb": SGI RGB image file, run-length encoded, three channels.
// 0; -1 the image is not supported or the file cannot be created; -2 a
// row, the header or the tables could not be stored.
int rgb_write_image(const char *name, const unsigned char *pixels, int bottom_up,
                    const RuvImageInfo *info, const RuvXColor *cmap);

// Writes through the writer named by the exact format string "ps" (with
// the banner), "tif", "rgb" or "ppm"; returns its result, or
// RUV_UNKNOWN_FORMAT (nothing written) for any other name.  The drivers'
// save-image operations call this for every format but "vps".
int ruv_write_image(const char *format, const char *name, const char *banner,
                    const unsigned char *pixels, int bottom_up, const RuvImageInfo *info,
                    const RuvXColor *cmap);

// ---------------------------------------------------------------------------
// SGI RGB file layer.  Row y = 0 is the bottom row; channel z 0 red, 1
// green, 2 blue.

struct RuvRgbFile;  // an open file (opaque)

// mode "w": a new run-length encoded file of xsize x ysize x zsize (each 1
// to 65535, zsize at most 3), or null (a file that cannot be finished is
// removed).  mode "r": an existing file, header and tables checked against
// the file's size, or null when it is missing or not a readable SGI image
// of one byte per channel (run-length encoded or verbatim).
RuvRgbFile *rgb_open(const char *path, const char *mode, int xsize, int ysize, int zsize);
// Sizes of an open file.
void rgb_size(const RuvRgbFile *file, int *xsize, int *ysize, int *zsize);
// Writes the header and tables of a file being written, closes, frees.
// 0, or -1 when any write of the file (rows included) or the close failed.
int rgb_close(RuvRgbFile *file);
// Stores xsize bytes as row y of channel z.  0, or -1 when y or z is out of
// range, the file is not being written, or the write fails.
int rgb_put_row(RuvRgbFile *file, const unsigned char *row, int y, int z);
// Reads row y of channel z into xsize bytes.  0, or -1 when y or z is out
// of range or the stored row is damaged (the row is then zero from the
// damaged place on).
int rgb_get_row(RuvRgbFile *file, unsigned char *row, int y, int z);
// Splits a stored pixel row (as ruv_extract_row) into the three channels
// and stores them as row y.  0 or -1 as rgb_put_row.
int rgb_put_pixels(RuvRgbFile *file, int y, const unsigned char *pixels, int byte_order,
                   int bits_per_pixel, const int shift[3], const int keep[3]);

// Encodes count bytes into out with the format's run-length packets,
// ending with a 0 byte; returns the encoded length.  out must hold
// 2 * count + 2 bytes.
size_t rgb_encode_row(const unsigned char *row, size_t count, unsigned char *out);

// Reads "BASE.rgb" into width x height 4-byte pixels (0, blue, green, red),
// first row the top of the picture.  Empty, with width and height 0, when
// the file is missing or damaged.  A one-channel file reads as grey.
std::vector<unsigned char> rgb_read_image(const char *base, int *width, int *height);

// Number of columns and rows of tiles for a tile count: 2 -> 2 x 1,
// 4 -> 2 x 2, 8 -> 4 x 2, 9 -> 3 x 3, 16 -> 4 x 4, others 1 x 1.
void rgb_tile_layout(int ntiles, int *columns, int *rows);

// Joins the tiles "BASE_tile%04d.rgb" (numbered left to right, top row
// first, each tile_width x tile_height) into "BASE.rgb" over a background
// of red, green, blue (0..255).  A missing tile, or the part of a tile
// beyond the tile size, stays background.  0; -1 the output cannot be
// created; -2 it could not be written in full.
int rgb_join_tiles(const char *base, int ntiles, int tile_width, int tile_height,
                   int red, int green, int blue);

// ---------------------------------------------------------------------------
// Ruv's image calls.

// rgb_join_tiles over the background colour of workstation 1.
int PJoinImageTiles(const char *base, int ntiles, int tile_width, int tile_height);
// Reads "BASE.rgb" and writes it again as "ps", "tif", "rgb" or "ppm" under
// the base name.  The writer's result; -1 when the file is missing, damaged
// or empty; RUV_UNKNOWN_FORMAT for another format.
int PConvertImageFile(const char *base, const char *format, const char *banner);
// Writes width x height pixels of 4 bytes (red, green, blue, alpha), bottom
// row first, in the format "ps", "tif", "rgb" or "ppm".  The writer's
// result; RUV_UNKNOWN_FORMAT for another format.
int PWriteImage(const unsigned char *pixels, int width, int height, const char *name,
                const char *format, const char *banner);

// ---------------------------------------------------------------------------
// PostScript documents and print jobs, shared by the raster writer and the
// vector PostScript driver.

// The first lines of every document: "%!PS-Adobe-3.0", the creator, the
// user ("%%For:"), the creation date, the title and the bounding box of a
// US Letter page, each ending in a newline.
std::string ps_document_head();

// text as the inside of a PostScript string: backslash and parentheses
// escaped, bytes outside printable ASCII written as \ooo.
std::string ps_escape_string(const char *text);

// Starts "lpr -P PRINTER" (found on PATH, run without a shell) reading a
// pipe, and returns the pipe's write end, or -1 when the command cannot be
// started.  Until ps_finish_print, SIGPIPE is ignored, so that a command
// that stops reading shows as EPIPE from ps_write_all.  One job at a time.
int ps_open_print_pipe(const char *printer);

// Writes all n bytes to fd, going on after interruptions and partial
// writes.  0, or -1 with errno set (EPIPE: the print command closed its
// input).
int ps_write_all(int fd, const void *data, size_t n);

// Ends the job of ps_open_print_pipe: closes the pipe, waits for the
// command and puts SIGPIPE's handling back.  0 when the command exited
// with status 0, else -1.
int ps_finish_print(int fd);

#endif

// Helpers shared by the image writers: the picture's rows in top-down
// order as red, green and blue bytes, and file names with a suffix.
#ifndef KVX_RUV_IMAGE_IO_H
#define KVX_RUV_IMAGE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ruv/ruv_image.h"

// Reads the picture's rows of one image, row 0 being the top of the picture
// whichever way the rows are stored.
struct RuvPictureRows {
    const unsigned char *pixels;
    int bottom_up;
    const RuvImageInfo *info;
    const RuvXColor *cmap;  // depth 8 only
    int shift[3];
    int keep[3];
};

void ruv_picture_rows_init(RuvPictureRows *rows, const unsigned char *pixels, int bottom_up,
                           const RuvImageInfo *info, const RuvXColor *cmap);
// The stored bytes of picture row k.
const unsigned char *ruv_picture_row(const RuvPictureRows *rows, int k);
// Picture row k as width red, green and blue bytes (colour-mapped pixels
// through the map's high bytes).
void ruv_picture_row_rgb(const RuvPictureRows *rows, int k, unsigned char *red,
                         unsigned char *green, unsigned char *blue);

// Big-endian numbers in file headers.
inline unsigned ruv_get_be16(const unsigned char *p) { return (unsigned)p[0] << 8 | p[1]; }
inline uint32_t ruv_get_be32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline void ruv_put_be16(unsigned char *p, unsigned v) {
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}
inline void ruv_put_be32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// False for a null or empty name: it would make a hidden file of the
// suffix alone (".tif"), so the writers refuse it.
bool ruv_image_name_given(const char *name);
// name unchanged when it ends in suffix, else name + suffix; an empty path
// (which no file can be created at) when no name is given.
std::string ruv_image_file_name(const char *name, const char *suffix);
// base + suffix always; an empty path when no base is given.
std::string ruv_image_base_name(const char *base, const char *suffix);

#endif

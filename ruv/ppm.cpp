// PPM writer: raw PPM (P6), rows from the top, red, green and blue bytes.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "ruv/image_io.h"
#include "ruv/ruv_image.h"

// Returns -1 for a picture that cannot be read or no memory for the name, -2 when the file cannot
// be opened, -3 without row buffers, -4 when writing fails and -5 when the commit does.
int ppm_write_image(const char *name, const unsigned char *pixels, int bottom_up,
                    const RuvImageInfo *info, const RuvXColor *cmap) {
    if (!ruv_image_readable(pixels, info, cmap)) return -1;
    std::string path;
    try {
        path = ruv_image_file_name(name, ".ppm");
    } catch (const std::bad_alloc &) {
        return -1;
    }
    SafeFile file;
    if (safe_open(&file, path.c_str()) != 0) return -2;
    FILE *f = safe_stream(&file);
    if (!f) return -2;

    const int w = info->width;
    std::vector<unsigned char> r, g, b, line;
    try {
        r.resize(w);
        g.resize(w);
        b.resize(w);
        // Widened before multiplying, so that three bytes per pixel cannot overflow int.
        line.resize((size_t)3 * w);
    } catch (const std::bad_alloc &) {
        return -3;
    }

    int rc = 0;
    if (std::fprintf(f, "P6\n%d %d\n255\n", w, info->height) < 0) rc = -4;
    RuvPictureRows rows;
    ruv_picture_rows_init(&rows, pixels, bottom_up, info, cmap);
    for (int k = 0; k < info->height && rc == 0; k++) {
        ruv_picture_row_rgb(&rows, k, r.data(), g.data(), b.data());
        for (int i = 0; i < w; i++) {
            // Interleaves the three colour planes: pixel 2 of a row goes to bytes 6, 7 and 8.
            line[3 * i] = r[i];
            line[3 * i + 1] = g[i];
            line[3 * i + 2] = b[i];
        }
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) rc = -4;
    }
    // The stream buffers its output, so a full disk may show only here; it must be known before
    // the commit.
    if (rc == 0 && std::fflush(f) != 0) rc = -4;
    if (rc != 0) return rc;  // the new file is dropped with file
    return safe_commit(&file) == 0 ? 0 : -5;
}

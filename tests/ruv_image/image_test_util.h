// Helpers of the image-file tests: a scratch directory, whole-file reads,
// and synthetic images in the pixel layouts the drivers hand over.
#ifndef KVX_TESTS_RUV_IMAGE_UTIL_H
#define KVX_TESTS_RUV_IMAGE_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "ruv/ruv_image.h"

// A fresh directory under the temporary directory, removed with its files.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// While it lives, the working directory is dir (a file made under a name
// of the code's own choosing, such as a hidden ".tif", lands there).
class InDirectory {
public:
    explicit InDirectory(const std::string &dir);
    ~InDirectory();
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;

private:
    std::string old_;
};

bool file_exists(const std::string &path);
int file_count(const std::string &dir);
std::vector<unsigned char> read_file(const std::string &path);
std::string read_text(const std::string &path);
void write_file(const std::string &path, const std::vector<unsigned char> &data);

// The layouts a writer is given.
enum class Layout {
    Mapped8,    // depth 8, colour-map indices
    Rgb565Lsb,  // depth 16, 16-bit pixels in the host's (little-endian) order
    Rgb565Msb,  // the same, most significant byte first
    Gl32,       // depth 24, bytes R, G, B, A (OpenGL read-back)
    X32Lsb,     // depth 24, 32-bit 0x00RRGGBB in the host's order
    X32Msb,     // depth 24, 32-bit 0x00RRGGBB most significant byte first
    Rgb444,     // depth 12, 16-bit pixels 0x0RGB in the host's order
};

// A synthetic picture: the colours it shows (top row first, 3 bytes a
// pixel) and how they are stored for the writers.
struct TestImage {
    RuvImageInfo info;
    std::vector<unsigned char> pixels;       // stored rows
    std::vector<RuvXColor> cmap;             // 256 entries for depth 8
    std::vector<unsigned char> truth;        // the picture, top row first, R G B
    int bottom_up = 0;
    const RuvXColor *colormap() const { return cmap.empty() ? nullptr : cmap.data(); }
};

// colour(x, y) gives the wanted colour of pixel x of picture row y (top 0)
// as 0xRRGGBB; the stored image carries what the layout can hold of it.
// For Mapped8 its low byte is the pixel's index into test_palette.
TestImage make_image(Layout layout, int width, int height, int bottom_up,
                     uint32_t (*colour)(int x, int y, void *ctx), void *ctx = nullptr);

// Colour i of the colour map of Mapped8 images, 0xRRGGBB.
uint32_t test_palette(int i);

// Deterministic pseudo-random bytes.
uint32_t test_random(uint32_t *state);

#endif

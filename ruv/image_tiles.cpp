// Joining tile images over the background colour of workstation 1.
#include <cstdint>

#include "ruv/ruv.h"
#include "ruv/ruv_image.h"

// Gives rgb_join_tiles the background as bytes, fetched from workstation 1 by PJoinImageTiles.
// Components are truncated, then clamped to 0..255: 0.5 becomes 127, 1.2 becomes 255.
static int colour_byte(float c) {
    int v = (int)(c * 255.0f);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

int PJoinImageTiles(const char *base, int ntiles, int tile_width, int tile_height) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    uint32_t packed = 0;
    PGetBackground(1, &r, &g, &b, &packed);
    return rgb_join_tiles(base, ntiles, tile_width, tile_height, colour_byte(r), colour_byte(g),
                          colour_byte(b));
}

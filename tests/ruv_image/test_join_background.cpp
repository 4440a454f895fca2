// PJoinImageTiles fills missing tiles with workstation 1's background,
// asked of its driver (the recording driver answers 0.5, 0.25, 0.125).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "../ruv/recording_driver.h"
#include "image_test_util.h"
#include "ruv/ruv.h"
#include "ruv/ruv_image.h"

namespace {

uint32_t fixed(int, int, void *ctx) { return *static_cast<uint32_t *>(ctx); }

// Writes tile 0 of colour 0x406080 for a two-tile picture (tile 1 missing)
// and joins them; returns the colours of the two tiles' first pixels.
std::vector<uint32_t> join_with_missing_tile(const ScratchDir &dir) {
    uint32_t colour = 0x406080;
    TestImage t = make_image(Layout::X32Lsb, 8, 4, 0, fixed, &colour);
    EXPECT_EQ(rgb_write_image(dir.file("p_tile0000").c_str(), t.pixels.data(), 0, &t.info, nullptr), 0);
    EXPECT_EQ(PJoinImageTiles(dir.file("p").c_str(), 2, 8, 4), 0);
    int w = 0, h = 0;
    std::vector<unsigned char> px = rgb_read_image(dir.file("p").c_str(), &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 4);
    if (px.size() != 16u * 4 * 4) return {};
    auto at = [&](int x) { return (uint32_t)px[4 * x + 3] << 16 | (uint32_t)px[4 * x + 2] << 8 | px[4 * x + 1]; };
    return {at(0), at(8)};
}

TEST(JoinImageTiles, MissingTilesTakeWorkstationOnesBackground) {
    rec::open_ruv();
    ASSERT_EQ(POpenWorkstation(1, nullptr, RUV_DRIVER_OFFSCREEN), 0);
    ScratchDir dir;
    EXPECT_EQ(join_with_missing_tile(dir), (std::vector<uint32_t>{0x406080, 0x7f3f1f}));
    EXPECT_EQ(rec::lines("get_color").size(), 1u);
    PCloseWorkstation(1);
    PClosePhigs();
    ruv_reset();
}

TEST(JoinImageTiles, WithoutRuvTheBackgroundIsBlack) {
    rec::fresh();
    ScratchDir dir;
    EXPECT_EQ(join_with_missing_tile(dir), (std::vector<uint32_t>{0x406080, 0}));
}

}  // namespace

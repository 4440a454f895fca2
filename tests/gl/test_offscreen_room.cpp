// What off-screen drawing holds given back for room: the workstations'
// contexts and pictures, the spare one, and off-screen Mesa itself with
// its threads, none of it while a drawing is under way; a workstation
// given back draws the same picture and gives the same depths when next
// used, and Ruv's close unloads the library.  (This program does not link
// the library, so that its unloading can be seen.)
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/address_sanitizer.h"
#include "gl_test_util.h"
#include "ruv/drivers/gl_offscreen.h"

namespace {

int threads()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

bool library_mapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libOSMesa") != std::string::npos)
            return true;
    return false;
}

class OffscreenRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The renderer's threads, as many on any machine.
        setenv("LP_NUM_THREADS", "2", 1);
        gltest::open_ruv();
        gltest::open_ws(1, 64, 48);
        gltest::post(1, 1, [] {
            PSetZBufferMode(1);
            PSetInteriorColorIndex(2);
            gltest::box3(0, 0, 0.5f, 1, 0.25f);
        });
        PUpdateWorkstation(1, 0);
    }
    void TearDown() override { ruv_reset(); }

    double depth(int x, int y)
    {
        double z = -1;
        ruv_driver_tables[RUV_DRIVER_OFFSCREEN]->depth_at(1, x, y, &z);
        return z;
    }
};

TEST_F(OffscreenRoom, WhatIsGivenBackIsMadeAgainAsItWas)
{
    [[maybe_unused]] const int alone = threads();
    ASSERT_EQ(gltest::pixel(1, 10, 20), gltest::RED);
    ASSERT_EQ(gltest::pixel(1, 50, 20), gltest::WHITE);
    const double box = depth(10, 20), beside = depth(50, 20);
    ASSERT_LT(box, beside);
    {
        // Nothing while a drawing is under way.
        const OsmesaInUse drawing;
        EXPECT_EQ(ruv_release_offscreen(), 0u);
    }
    EXPECT_GT(ruv_release_offscreen(), 0u);
    int w = 0, h = 0;
    EXPECT_EQ(osmesa_pixels(1, &w, &h), nullptr);
#if !KVX_ADDRESS_SANITIZER
    // The library and its threads are gone (the sanitizer's build keeps
    // the library, whose leaks it names by the library's name).
    EXPECT_FALSE(library_mapped());
    EXPECT_LT(threads(), alone);
#endif
    EXPECT_EQ(ruv_release_offscreen(), 0u) << "nothing left to give";
    // The depths are those of the picture drawn again.
    EXPECT_EQ(depth(10, 20), box);
    EXPECT_EQ(depth(50, 20), beside);
    EXPECT_TRUE(library_mapped());
    PUpdateWorkstation(1, 0);
    EXPECT_EQ(gltest::pixel(1, 10, 20), gltest::RED);
    EXPECT_EQ(gltest::pixel(1, 50, 20), gltest::WHITE);
    ASSERT_NE(osmesa_pixels(1, &w, &h), nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST_F(OffscreenRoom, ClosingRuvUnloadsTheLibrary)
{
    ASSERT_TRUE(library_mapped());
    ruv_reset();
#if !KVX_ADDRESS_SANITIZER
    EXPECT_FALSE(library_mapped());
#endif
}

}  // namespace

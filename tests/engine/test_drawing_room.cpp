// korvexx under a limit on its address space (as `ulimit -v` sets it, here
// by prlimit in the engine's own process) after a saved picture: the
// drawing library's workstation, contexts and threads are given back when
// memory runs short, so that a statement that fits without the picture
// fits after it too; and a save under a limit that leaves no room for what
// stays of the drawing library once loaded fails alone without loading it,
// so that the next statements answer as they would without the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "brek/brek.h"
#include "common/address_sanitizer.h"
#include "tests/engine/engine_test_util.h"

namespace {

constexpr long MB = 1L << 20;

// The sanitizer build keeps the drawing library loaded to the end, so that
// the leak checker can name what the library keeps; it tells that build by
// common/address_sanitizer.h, which must know it under clang as under gcc.
static_assert(KVX_ADDRESS_SANITIZER == KVX_SANITIZER_BUILD, "the sanitizer build is not told as such");

// A 200^3 rectilinear block with the node field "p" (i + j + k).
[[maybe_unused]] bool write_cube(const std::string &path)
{
    constexpr int N = 200;
    std::vector<float> axis(N);
    for (int i = 0; i < N; ++i)
        axis[i] = float(i);
    std::vector<float> p(static_cast<size_t>(N) * N * N);
    size_t at = 0;
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i)
                p[at++] = float(i + j + k);
    int dims[3] = {N, N, N};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "cube", DB_HXF);
    if (!f)
        return false;
    int failed = DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
    failed |= DBPutQuadvar1(f, "p", "mesh", p.data(), dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    return (DBClose(f) | failed) == 0;
}

// A small picture saved while there is room, drawn by the library with
// its threads for LP_NUM_THREADS=8, of 8 MB stacks (the engine then takes
// nearly 380 MB of address space), then the room cut to 360 MB (prlimit
// on the engine, from its own `sh`): the minmax of a definition over the
// 200^3 block in another window, which without the picture answers under
// 95 MB, answers, since the library's threads and pictures are given back
// (what stays of the library once loaded is under 200 MB); the first
// window's picture is drawn again as it was.
TEST(DrawingRoom, AStatementAfterASavedPictureHasTheRoomTheDrawingHeld)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    kvxtest::TempDir dir;
    ASSERT_TRUE(write_cube(dir.file("cube.brek")));
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    const std::string limit = std::to_string(360 * MB);
    kvxtest::RunOptions o = kvxtest::headless_options(
        dir.path(), "open \"" + quad + "\"\npc var=rect2d_lin\nplot pc\n"
                    "savewin filename=before type=ppm xres=64 yres=64\nsavewin\n"
                    "sh \"prlimit --pid $PPID --as=" + limit + "\"\n"
                    "winnew\nwinset 2\nopen cube.brek\ndefvar d p+1\nminmax d\n"
                    "winset 1\nsavewin filename=after\nsavewin\necho \"answered\"\n");
    o.program = "/usr/bin/prlimit";
    o.args = {"--stack=" + std::to_string(8 * MB), kvxtest::engine_path(), "-nowin"};
    o.env["LP_NUM_THREADS"] = "8";
    o.env["PATH"] = "/usr/bin:/bin";
    const kvxtest::RunResult r = kvxtest::run_engine(o);
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("d -- Min = 1 (node 0)   Max = 598 (node 7999999)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved image to after.ppm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("answered"), std::string::npos) << r.out;
    EXPECT_EQ(kvxtest::read_file(dir.file("after.ppm")), kvxtest::read_file(dir.file("before.ppm")));
#endif
}


// The sample's 3-D pseudocolour plot saved under limits where the room
// left is less than what stays of the drawing library once loaded (with its
// margin), or under a larger limit with the library's figure set above the
// room (KVX_DRAWING_LIBRARY_MB): the save fails with its memory message, the
// library is not loaded, and a window's minmax of a definition over the
// 200^3 block, which answers under 95 MB without the save, answers.  A
// setting that is not a whole number of megabytes is refused with its
// message; under a gigabyte with the measured figure the picture is saved.
TEST(DrawingRoom, ASaveWithoutRoomForTheDrawingLibraryFailsAloneWithoutLoadingIt)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    struct Case {
        long limit_mb;
        const char *setting;  // KVX_DRAWING_LIBRARY_MB, none when null
        bool saved;
        std::string said;
    };
    const std::string refused = "Korvex Error: (savewin) -- Memory allocation failure.\n";
    const Case cases[] = {
        {230, nullptr, false, refused},
        {250, nullptr, false, refused},
        {270, nullptr, false, refused},
        {1000, "2000", false, refused},
        {250, "4G", false,
         "Korvex Error: KVX_DRAWING_LIBRARY_MB=\"4G\" is not a whole number of megabytes from 0 to 1048576: the "
         "drawing library is taken to need the "},
        {1000, nullptr, true, ""},
    };
    kvxtest::TempDir dir;
    ASSERT_TRUE(write_cube(dir.file("cube.brek")));
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    for (const Case &c : cases) {
        SCOPED_TRACE("ulimit -v " + std::to_string(c.limit_mb * 1024) + (c.setting ? std::string(" ") + c.setting : ""));
        std::remove(dir.file("korvex.ps").c_str());
        kvxtest::RunOptions o = kvxtest::headless_options(
            dir.path(), "open \"" + quad + "\"\npc var=rect3d_dist\nplot pc\nsavewin\n"
                        "sh \"echo drawing library maps: $(grep -c -e libOSMesa -e libLLVM /proc/$PPID/maps)\"\n"
                        "winnew\nwinset 2\nopen cube.brek\ndefvar d p+1\nminmax d\necho \"answered\"\n");
        o.program = "/usr/bin/prlimit";
        o.args = {"--as=" + std::to_string(c.limit_mb * MB), kvxtest::engine_path(), "-nowin"};
        if (c.setting)
            o.env["KVX_DRAWING_LIBRARY_MB"] = c.setting;
        const kvxtest::RunResult r = kvxtest::run_engine(o);
        ASSERT_FALSE(r.timed_out) << r.out << r.err;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        if (c.saved) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(kvxtest::read_file(dir.file("korvex.ps")).rfind("%!", 0), 0u);
        } else {
            EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), refused.size())), refused) << r.err;
            EXPECT_NE(r.out.find("drawing library maps: 0\n"), std::string::npos) << r.out;
            EXPECT_TRUE(kvxtest::read_file(dir.file("korvex.ps")).empty());
        }
        EXPECT_NE(r.out.find("d -- Min = 1 (node 0)   Max = 598 (node 7999999)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("answered"), std::string::npos) << r.out;
    }
#endif
}

}  // namespace

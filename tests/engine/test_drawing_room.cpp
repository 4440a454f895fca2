// korvexx under a limit on its address space (as `ulimit -v` sets it, here
// by prlimit in the engine's own process) after a saved picture: the
// drawing library's workstation, contexts and threads are given back when
// memory runs short, so that a statement that fits without the picture
// fits after it too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "brek/brek.h"
#include "tests/engine/engine_test_util.h"

namespace {

constexpr long MB = 1L << 20;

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
#if defined(__SANITIZE_ADDRESS__)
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

}  // namespace

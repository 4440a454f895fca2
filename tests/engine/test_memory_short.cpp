// When memory runs short the engine gives back what it keeps for speed and
// goes on; when memory is exhausted it ends with its fatal message and
// status 9, never with a signal.  Under the engine's allocation policy
// operator new that finds no memory empties the keeps before it fails.  A korvexx -nowin has its address space limited (RLIMIT_AS, set
// from outside with prlimit) to a few megabytes above what it holds: a 3-D
// material plot of a 64^3 block does not fit in that room, which a first
// engine shows by failing; a second engine that holds 64 MB more in its
// keep of large blocks (a variable read and released) draws the same plot
// under the same room, since the keep is emptied when the plot's memory
// runs out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/address_sanitizer.h"
#include "brek/brek.h"
#include "brek/value_memory.h"
#include "engine/data/mwd_cache.h"
#include "engine/program/memory_policy.h"
#include "engine/program/startup.h"
#include "engine/shell/messages.h"
#include "tests/engine/engine_test_util.h"
#include "tests/fixtures/ball_block.h"
#include "tests/engine/piped_engine.h"
#include "tests/support/proc_status.h"

namespace {

constexpr int BLOCK_ZONES = 64;     // per axis
constexpr int WIDE_ZONES = 4096;    // per axis of the 2-D block whose variable fills the keep
constexpr long ROOM_KB = 8 << 10;   // above what the engine holds when it is limited
// Nodes per axis of the 2-D block of "odd", a variable whose array has a
// size no other array of a plot of it has.
constexpr int ODD_NODES = 707;
constexpr long ODD_BYTES = 4L * ODD_NODES * ODD_NODES;

using kvxtest::PipedEngine;

// SIGPIPE ignored while it lives: an engine that ended is written to once
// more (its quit).
class IgnoredSigpipe {
public:
    IgnoredSigpipe()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~IgnoredSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }

private:
    struct sigaction saved_ = {};
};

// ball.brek: the ball block, and where wide, "big", one float per zone of
// a WIDE_ZONES^2 block (64 MB), and "odd".
bool write_ball_fixture(const std::string &path, bool wide = true)
{
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "memory runs short", DB_HXF);
    if (!f)
        return false;
    int failed = write_ball_block(f, BLOCK_ZONES);
    if (!wide)
        return (DBClose(f) | failed) == 0;
    std::vector<float> axis(WIDE_ZONES + 1);
    for (int i = 0; i <= WIDE_ZONES; i++)
        axis[i] = float(i) / WIDE_ZONES;
    int dims[2] = {WIDE_ZONES + 1, WIDE_ZONES + 1}, zdims[2] = {WIDE_ZONES, WIDE_ZONES};
    const void *coords[2] = {axis.data(), axis.data()};
    failed |= DBPutQuadmesh(f, "wide", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr);
    std::vector<float> big(static_cast<size_t>(WIDE_ZONES) * WIDE_ZONES, 1.0f);
    failed |= DBPutQuadvar1(f, "big", "wide", big.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr);
    std::vector<float> odd_axis(ODD_NODES), odd(static_cast<size_t>(ODD_NODES) * ODD_NODES);
    for (int i = 0; i < ODD_NODES; i++)
        odd_axis[i] = float(i) / (ODD_NODES - 1);
    for (size_t k = 0; k < odd.size(); k++)
        odd[k] = float((k * 7919) % 1000);
    int odd_dims[2] = {ODD_NODES, ODD_NODES};
    const void *odd_coords[2] = {odd_axis.data(), odd_axis.data()};
    failed |= DBPutQuadmesh(f, "oddmesh", nullptr, odd_coords, odd_dims, 2, DB_FLOAT, DB_COLLINEAR, nullptr);
    failed |= DBPutQuadvar1(f, "odd", "oddmesh", odd.data(), odd_dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    return (DBClose(f) | failed) == 0;
}

// The ball fixture with the wide block, written once per test program (its
// 64 MB variable would cost each test that uses it as much as a good part
// of its checks) and linked into a test's own folder as ball.brek, so that
// what the engines of one test write stays in that test's folder.
[[maybe_unused]] bool link_ball_fixture(const std::string &dir)
{
    struct Shared {
        const pid_t owner = getpid();
        std::unique_ptr<kvxtest::TempDir> dir = std::make_unique<kvxtest::TempDir>();
        const bool written = write_ball_fixture(dir->file("ball.brek"));
        ~Shared()
        {
            // A forked child that exits leaves it to the test program.
            if (getpid() != owner)
                (void)dir.release();
        }
    };
    static Shared shared;
    std::error_code failed;
    std::filesystem::create_symlink(shared.dir->file("ball.brek"), dir + "/ball.brek", failed);
    return shared.written && !failed;
}

// A child holding 64 MB in the keep of large blocks, its address space
// limited to 16 MB more than it holds, makes a vector of 40 MB (which the
// kept block would not serve: it would waste more than an eighth of it)
// and then one of a terabyte.  The vector fits only once the keep is
// emptied; what it touches is what the child pays for, so it is no larger.
TEST(MemoryShort, NewEmptiesTheKeepsBeforeItFails)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    constexpr std::size_t MB = std::size_t(1) << 20;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetLargeBlockPolicy();
        db_ReleaseValues(db_ValueMemory(64 * MB));
        const rlim_t room = (static_cast<rlim_t>(kvx_status_kb(getpid(), "VmSize")) << 10) + 16 * MB;
        const struct rlimit limit = {room, room};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        try {
            std::vector<char> fits(40 * MB, 1);
        } catch (const std::bad_alloc &) {
            _exit(3);
        }
        int kept = -1;
        db_KeptValues(&kept, nullptr);
        if (kept != 0)
            _exit(4);
        try {
            std::vector<char> never(std::size_t(1) << 40);
            _exit(5);
        } catch (const std::bad_alloc &) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

const char *const kMemoryFatal = "Korvex Fatal Error: Korvex is unable to allocate any more memory.\n"
                                "Talk to the system administrator to see if more memory can be allocated "
                                "to your processes.\n";

// The pixels of a binary PPM, empty when it cannot be read.
std::string ppm_pixels(const std::string &path)
{
    std::ifstream ppm(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    ppm >> magic >> width >> height >> max;
    ppm.get();
    if (magic != "P6" || width <= 0 || height <= 0)
        return "";
    std::string pixels(static_cast<size_t>(width) * height * 3, '\0');
    ppm.read(&pixels[0], static_cast<std::streamsize>(pixels.size()));
    return ppm ? pixels : "";
}

// Mesa's renderer starts with the first picture, which maps far more than
// any plot here: it is started before the limit.
const char *const kStartRenderer = "span 0 1 10\nsavewin filename=warm type=ppm\nsavewin\ndel A\n";
const char *const kMaterialPlot = "smat var=ball_mat\nplot smat\nsavewin filename=ball type=ppm\nsavewin\n";

TEST(MemoryShort, APlotThatFitsOnlyWithoutTheKeepsIsDrawn)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const IgnoredSigpipe ignored;
    kvxtest::TempDir dir;
    ASSERT_TRUE(link_ball_fixture(dir.path()));

    // The drawing library draws on the engine's own thread and keeps no
    // cache on disk, so that what its renderer gives back when memory runs
    // short (its pictures, its own mapping) is little and the same on
    // every machine.
    const std::vector<std::string> renderer = {"LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"};

    // Without anything kept, the plot and its picture need more than the
    // room: the engine ends for exhausted memory with the fatal message
    // and its status, or the picture fails with its memory message and
    // the engine goes on; never a signal, never a picture.
    {
        PipedEngine engine(dir.path(), renderer);
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.run("open ball.brek\n") && engine.run(kStartRenderer)) << engine.output();
        ASSERT_TRUE(engine.limit_address_space_kb(engine.address_space_kb() + ROOM_KB));
        engine.run(kMaterialPlot);
        const int status = engine.finish();
        ASSERT_EQ(engine.output().find("Saved image to ball.ppm"), std::string::npos)
            << "the plot fits in the room; the test needs a larger one\n" << engine.output();
        if (status == 0) {
            EXPECT_NE(engine.output().find("Korvex Error: (savewin) -- Memory allocation failure."), std::string::npos)
                << engine.output();
        } else {
            EXPECT_EQ(status, FATAL_EXIT_STATUS) << engine.output();
            EXPECT_NE(engine.output().find(kMemoryFatal), std::string::npos) << engine.output();
        }
    }

    // With 64 MB kept, it is drawn in the same room.
    PipedEngine engine(dir.path(), renderer);
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(engine.run("open ball.brek\n") && engine.run(kStartRenderer)) << engine.output();
    const long before = engine.address_space_kb();
    ASSERT_TRUE(engine.run("minmax big\n")) << engine.output();
    const long holding = engine.address_space_kb();
    ASSERT_GE(holding - before, (static_cast<long>(WIDE_ZONES) * WIDE_ZONES * 4) >> 10)
        << "the variable read is not kept";
    ASSERT_TRUE(engine.limit_address_space_kb(holding + ROOM_KB));
    EXPECT_TRUE(engine.run(kMaterialPlot)) << engine.output();
    EXPECT_EQ(engine.finish(), 0) << engine.output();
    EXPECT_NE(engine.output().find("Saved image to ball.ppm"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
    // Three materials and their boundaries: many colours besides the background.
    std::ifstream ppm(dir.file("ball.ppm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    ppm >> magic >> width >> height >> max;
    ppm.get();
    std::string pixels(static_cast<size_t>(width) * height * 3, '\0');
    ppm.read(&pixels[0], static_cast<std::streamsize>(pixels.size()));
    ASSERT_EQ(magic, "P6");
    long drawn = 0;
    for (size_t k = 3; k < pixels.size(); k += 3)
        drawn += pixels.compare(k, 3, pixels, 0, 3) != 0;
    EXPECT_GT(drawn, static_cast<long>(width) * height / 20);
#endif
}

// A field that plots use is read once: iso-surfaces, a pseudocolour plot,
// the slices of it and minmax take it as it was read, however many.
TEST(DataKept, AFieldIsReadOnceWhilePlotsUseIt)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the helpers of runs under a limit are left out of the sanitizer build";
#else
    kvxtest::TempDir dir;
    ASSERT_TRUE(link_ball_fixture(dir.path()));
    PipedEngine engine(dir.path());
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(engine.run("open ball.brek\n") && engine.run(kStartRenderer)) << engine.output();
    const long field = (BLOCK_ZONES + 1L) * (BLOCK_ZONES + 1) * (BLOCK_ZONES + 1) * 4;
    const long start = engine.read_bytes();
    ASSERT_TRUE(engine.run("iso var=ball_dist level=0.3\nplot iso\nsavewin\n")) << engine.output();
    const long first = engine.read_bytes();
    EXPECT_GE(first - start, field) << "the first plot reads the field";
    ASSERT_TRUE(engine.run("iso level=0.2\nreplot iso\nsavewin\niso level=0.4\nreplot iso\nsavewin\ndelete iso\n"
                           "pc var=ball_dist\nplot pc\nsavewin\ndelete pc\n"
                           "defvar cut oslice(ball_dist, pz=40)\npc var=cut\nplot pc\nsavewin\ndelete pc\n"
                           "iso var=cut nlevels=5\nplot iso\nsavewin\ndelete iso\n"
                           "defvar plane aslice(ball_dist, 0.5,0.5,0.5, 1,0,1, 0,1,0)\npc var=plane\nplot pc\n"
                           "savewin\ndelete pc\nminmax ball_dist\nminmax cut\n"))
        << engine.output();
    EXPECT_LT(engine.read_bytes() - first, field / 4) << "later plots read the field again";
    EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
    // Reopened, the file is read anew.
    const long before = engine.read_bytes();
    ASSERT_TRUE(engine.run("open ball.brek\nminmax ball_dist\n")) << engine.output();
    EXPECT_GE(engine.read_bytes() - before, field);
    EXPECT_EQ(engine.finish(), 0) << engine.output();
#endif
}

// Kept data within a budget set small (KVX_KEPT_DATA_MB=1, less than one
// of the block's fields): what a plot no longer uses is dropped, and read
// again when a later plot needs it, so the plot of a field drawn a second
// time reads it anew, where the default budget keeps it.  Either way every
// picture is the one a fresh engine draws of that plot alone.
TEST(DataKept, ASmallBudgetDropsWhatNoPlotUsesAndThePicturesStayTheSame)
{
    kvxtest::TempDir dir;
    // The ball block alone: no plot here reads the wide one.
    ASSERT_TRUE(write_ball_fixture(dir.file("ball.brek"), false));
    struct Picture {
        const char *define, *plot, *type;
    };
    const Picture pictures[] = {
        {"", "pc var=ball_lin\nplot pc\n", "pc"},
        {"", "iso var=ball_dist level=0.3\nplot iso\n", "iso"},
        {"defvar cut oslice(ball_dist, pz=40)\n", "pc var=cut\nplot pc\n", "pc"},
        {"defvar twice ball_dist*2\n", "iso var=twice level=0.5\nplot iso\n", "iso"},
        {"", "pc var=ball_lin\nplot pc\n", "pc"},
        {"", "iso var=ball_dist level=0.3\nplot iso\n", "iso"},
    };
    constexpr int AGAIN = 4;  // the first picture drawn again
    const long field = static_cast<long>(BLOCK_ZONES) * BLOCK_ZONES * BLOCK_ZONES * 4;
    const char *const start = "legend all=off\nopen ball.brek\n";
    auto save = [](size_t i) { return "savewin filename=p" + std::to_string(i) + " type=ppm\nsavewin\n"; };
    // A fresh engine's picture of each plot: the last two plots are the
    // first two again, drawn by a fresh engine just the same.
    std::vector<std::string> fresh;
    for (size_t i = 0; i < std::size(pictures); i++) {
        if (i >= AGAIN) {
            ASSERT_STREQ(pictures[i].define, pictures[i - AGAIN].define);
            ASSERT_STREQ(pictures[i].plot, pictures[i - AGAIN].plot);
            fresh.push_back(fresh[i - AGAIN]);
            continue;
        }
        const kvxtest::RunResult r =
            kvxtest::run_headless(dir.path(), start + std::string(pictures[i].define) + pictures[i].plot + save(i));
        ASSERT_EQ(r.status, 0) << r.err;
        fresh.push_back(ppm_pixels(dir.file("p" + std::to_string(i) + ".ppm")));
        ASSERT_FALSE(fresh.back().empty()) << r.out << r.err;
    }
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "a budget of 1 MB" : "the default budget");
        PipedEngine engine(dir.path(), {small ? std::string(KVX_KEPT_DATA_ENV) + "=1" : std::string("KVX_UNSET=1")});
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.run(start)) << engine.output();
        long read_again = -1;
        for (size_t i = 0; i < std::size(pictures); i++) {
            const long before = engine.read_bytes();
            ASSERT_TRUE(engine.run(pictures[i].define + std::string(pictures[i].plot) + save(i) + "delete " +
                                   pictures[i].type + "\n"))
                << engine.output();
            if (i == AGAIN)
                read_again = engine.read_bytes() - before;
            EXPECT_TRUE(ppm_pixels(dir.file("p" + std::to_string(i) + ".ppm")) == fresh[i])
                << "picture " << i << " differs from a fresh engine's";
        }
        if (small)
            EXPECT_GE(read_again, field) << "what no plot used was kept beyond the budget";
        else
            EXPECT_LT(read_again, field / 4) << "the default budget did not keep the field";
        EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    }
}

// What is kept between plots goes back when a plot needs the room: a
// 64 MB variable kept after minmax (its second minmax reads nothing), then
// a material plot that fits only without it, then minmax again, which
// reads it anew.
TEST(DataKept, AKeptVariableIsGivenBackForAPlotThatNeedsTheRoom)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const IgnoredSigpipe ignored;
    kvxtest::TempDir dir;
    ASSERT_TRUE(link_ball_fixture(dir.path()));
    const long big = static_cast<long>(WIDE_ZONES) * WIDE_ZONES * 4;
    PipedEngine engine(dir.path());
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(engine.run("open ball.brek\n") && engine.run(kStartRenderer)) << engine.output();
    const long before = engine.address_space_kb();
    ASSERT_TRUE(engine.run("minmax big\n")) << engine.output();
    const long read = engine.read_bytes();
    ASSERT_TRUE(engine.run("minmax big\n")) << engine.output();
    EXPECT_LT(engine.read_bytes() - read, big / 4) << "the variable is not kept";
    const long holding = engine.address_space_kb();
    ASSERT_GE(holding - before, big >> 10) << "the variable read is not kept";
    ASSERT_TRUE(engine.limit_address_space_kb(holding + ROOM_KB, false));
    EXPECT_TRUE(engine.run(kMaterialPlot)) << engine.output();
    EXPECT_NE(engine.output().find("Saved image to ball.ppm"), std::string::npos) << engine.output();
    // The room grows again for the variable.
    ASSERT_TRUE(engine.limit_address_space_kb(holding + (256L << 10), false));
    const long again = engine.read_bytes();
    ASSERT_TRUE(engine.run("minmax big\n")) << engine.output();
    EXPECT_GE(engine.read_bytes() - again, big) << "what was kept was not given back";
    EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
    EXPECT_EQ(engine.finish(), 0) << engine.output();
#endif
}

// The small pseudocolour plot and its picture, in korvexx started with its
// address space limited (as `ulimit -v` limits it, in kB) and the drawing
// library's threads as many as it makes by default (one per processor):
// it is drawn, or memory is exhausted and the engine ends with its fatal
// message and status 9; never a signal.  Each limit is run a few times,
// since where memory runs out moves with the threads.
TEST(MemoryShort, APictureUnderAnAddressLimitIsDrawnOrEndsTheEngineWithItsMessage)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would count";
#else
    const std::string quad = std::string(KVX_BINARY_DIR) + "/samples/quad.brek";
    const std::string script = "open \"" + quad + "\"\npc var=rect2d_lin\nplot pc\nsavewin filename=o type=tif\nsavewin\n";
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (const long limit_kb : {900000L, 1100000L}) {
        for (int run = 0; run < 3; run++) {
            SCOPED_TRACE("ulimit -v " + std::to_string(limit_kb) + ", run " + std::to_string(run));
            kvxtest::TempDir dir;
            kvxtest::RunOptions o = kvxtest::headless_options(dir.path(), script);
            o.program = "/usr/bin/prlimit";
            o.args = {"--as=" + std::to_string(limit_kb * 1024), kvxtest::engine_path(), "-nowin"};
            o.env["LP_NUM_THREADS"] = std::to_string(processors);
            const kvxtest::RunResult r = kvxtest::run_engine(o);
            ASSERT_FALSE(r.timed_out);
            EXPECT_LT(r.status, 128) << "ended by a signal\n" << r.out << r.err;
            if (r.status == 0) {
                EXPECT_NE(r.out.find("Saved image to o.tif"), std::string::npos) << r.out << r.err;
                EXPECT_EQ(r.err, "");
                kvxtest::RunOptions info;
                info.program = "/usr/bin/tiffinfo";
                info.args = {dir.file("o.tif")};
                info.env = {{"PATH", "/usr/bin:/bin"}};
                const kvxtest::RunResult t = kvxtest::run_engine(info);
                EXPECT_EQ(t.status, 0) << t.err;
                EXPECT_NE(t.out.find("Image Width: 1024 Image Length: 1024"), std::string::npos) << t.out;
            } else {
                EXPECT_EQ(r.status, FATAL_EXIT_STATUS) << r.out << r.err;
                EXPECT_NE(r.err.find(kMemoryFatal), std::string::npos) << r.err;
            }
        }
    }
#endif
}

// An allocation that finds no memory is tried again once the keeps are
// given back, and the plot it was for is drawn: korvexx's hook fails the
// one allocation of the size of "odd"'s array once, while 64 MB of "big"
// are kept.  The plot's picture is the one a fresh engine draws, and big,
// given back, is read anew by the next minmax.
TEST(MemoryShort, AnAllocationThatFailsIsTriedAgainOnceTheKeepsAreGivenBack)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "korvexx of the sanitizer build keeps the sanitizer's allocator, without the hook";
#else
    kvxtest::TempDir dir;
    ASSERT_TRUE(link_ball_fixture(dir.path()));
    const long big = static_cast<long>(WIDE_ZONES) * WIDE_ZONES * 4;
    // The session, with the hook or without it: the picture, and the bytes
    // read by the minmax after the plot.
    auto session = [&](const std::vector<std::string> &env, std::string *pixels, long *read_again) {
        PipedEngine engine(dir.path(), env);
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.run("open ball.brek\n") && engine.run(kStartRenderer)) << engine.output();
        const long start = engine.read_bytes();
        ASSERT_TRUE(engine.run("minmax big\n")) << engine.output();
        ASSERT_GE(engine.read_bytes() - start, big);
        // Without the clock's time, the pictures of two runs are the same.
        ASSERT_TRUE(engine.run("legend all=off\npc var=odd\nplot pc\nsavewin filename=odd type=ppm\nsavewin\n"))
            << engine.output();
        EXPECT_NE(engine.output().find("Saved image to odd.ppm"), std::string::npos) << engine.output();
        *pixels = ppm_pixels(dir.file("odd.ppm"));
        std::remove(dir.file("odd.ppm").c_str());
        const long after = engine.read_bytes();
        ASSERT_TRUE(engine.run("minmax big\n")) << engine.output();
        *read_again = engine.read_bytes() - after;
        EXPECT_EQ(engine.output().find("Error"), std::string::npos) << engine.output();
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    };
    std::string fresh, failed_once;
    long fresh_again = -1, failed_again = -1;
    // The drawing library draws on the engine's own thread: its threads
    // would only cost their start in both sessions.
    const std::string own_thread = "LP_NUM_THREADS=0";
    session({own_thread}, &fresh, &fresh_again);
    ASSERT_FALSE(fresh.empty());
    EXPECT_LT(fresh_again, big / 4) << "big is not kept";
    session({own_thread, std::string(KVX_FAIL_ALLOCATION_ENV) + "=" + std::to_string(ODD_BYTES)}, &failed_once,
            &failed_again);
    EXPECT_TRUE(failed_once == fresh) << "the picture differs from the one drawn without the failure";
    EXPECT_GE(failed_again, big) << "the kept data was not given back";
#endif
}

// Memory exhausted where no statement can fail for it ends the engine with
// the fatal message and status 9: a std::bad_alloc that nothing catches on
// the engine's thread, and an allocation of another thread (the drawing
// library's), which has no statement to fail.
void uncaught_bad_alloc() noexcept
{
    // More than any machine has: operator new throws, and here nothing
    // may catch it.
    volatile std::size_t huge = std::size_t(1) << 50;
    ::operator delete(::operator new(huge));
}

TEST(MemoryShortDeathTest, MemoryExhaustedWhereNoStatementCanFailEndsWithTheMessage)
{
#if KVX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator ends a request beyond its bounds itself";
#endif
    const std::string message = "Korvex Fatal Error: Korvex is unable to allocate any more memory";
    EXPECT_EXIT(
        {
            SetLargeBlockPolicy();
            uncaught_bad_alloc();
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS), message);
    EXPECT_EXIT(
        {
            SetLargeBlockPolicy();
            std::thread([] {
                volatile std::size_t huge = std::size_t(1) << 50;
                ::operator delete(::operator new(huge));
            }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS), message);
}

}  // namespace

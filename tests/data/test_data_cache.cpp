// The data kept between plots: a variable is read once per file, folder,
// time state and selection, a defined variable's value is computed once,
// and both go when their file changes on disk or is reopened, when the
// time state moves, when a definition they use changes, and when memory
// runs short; a range is kept with the data it was worked out on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brek/brek.h"
#include "brek/value_memory.h"
#include "engine/data/expr.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/program/startup.h"
#include "engine/windows/dbstate.h"
#include "tests/data/mvdb_fixtures.h"

namespace {

struct FreeMwd {
    void operator()(MWD *m) const { MWD_Free(m); }
};
using KeptPtr = std::unique_ptr<MWD, FreeMwd>;

constexpr int NX = 6, NY = 5;   // nodes of the block

// A 2-D rectilinear block of NX x NY nodes, x and y from 0 by 1, with the
// nodal variable "v" = scale (x + 10 y) and the zonal "z" (zone number),
// each written with one layer of ghost zones or nodes on every side when
// asked; in the ghosts, v is scale * 1000 and z is -1000.
void write_cache_block(const std::string &path, float scale, bool ghosts = false)
{
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "data cache", DB_HXF);
    ASSERT_NE(f, nullptr);
    std::vector<float> x(NX), y(NY), v(NX * NY), z((NX - 1) * (NY - 1));
    for (int i = 0; i < NX; i++)
        x[i] = float(i);
    for (int j = 0; j < NY; j++)
        y[j] = float(j);
    auto inside = [&](int i, int j, int nx, int ny) { return !ghosts || (i > 0 && j > 0 && i < nx - 1 && j < ny - 1); };
    for (int j = 0; j < NY; j++)
        for (int i = 0; i < NX; i++)
            v[i + NX * j] = scale * (inside(i, j, NX, NY) ? x[i] + 10 * y[j] : 1000);
    for (int j = 0; j < NY - 1; j++)
        for (int i = 0; i < NX - 1; i++)
            z[i + (NX - 1) * j] = inside(i, j, NX - 1, NY - 1) ? float(i + (NX - 1) * j) : -1000.0f;
    mf::Options opts;
    if (ghosts)
        opts.add_ints(OPT_LO_OFFSET, {1, 1}).add_ints(OPT_HI_OFFSET, {1, 1});
    const void *coords[2] = {x.data(), y.data()};
    int dims[2] = {NX, NY}, zdims[2] = {NX - 1, NY - 1};
    ASSERT_EQ(DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 2, DB_FLOAT, DB_COLLINEAR, opts.list()), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "v", "mesh", v.data(), dims, 2, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr), 0);
    ASSERT_EQ(DBPutQuadvar1(f, "z", "mesh", z.data(), zdims, 2, nullptr, 0, DB_FLOAT, DB_ZONECENT, nullptr), 0);
    ASSERT_EQ(DBClose(f), 0);
}

const float *kept_values(const MWD *m, int var = 0) { return static_cast<const float *>(m->qmd[0]->vars[var]->vals[0]); }

class DataCache : public mf::WindowTest {
protected:
    void SetUp() override
    {
        mf::WindowTest::SetUp();
        MWD_CacheDropAll();
        defvar_clear_all();
        path_ = dir_.file("block.brek");
    }
    void TearDown() override
    {
        defvar_clear_all();
        MWD_CacheDropAll();
        MWD_CacheSetChecking(0);
        MWD_CacheSetLimit(0);
        mf::WindowTest::TearDown();
    }
    KeptPtr get(DBfile *db, const char *name)
    {
        MWD *m = nullptr;
        EXPECT_EQ(MWD_Get(db, &name, 1, &m), 0) << name;
        return KeptPtr(m);
    }
    mf::TempDir dir_;
    std::string path_;
};

TEST_F(DataCache, AVariableIsReadOnceAndEachFetchHasRecordsOfItsOwn)
{
    write_cache_block(path_, 1);
    DBfile *db = window_file(path_);
    const MwdCacheStats before = MWD_CacheStats();
    KeptPtr a = get(db, "v"), b = get(db, "v");
    const MwdCacheStats after = MWD_CacheStats();
    EXPECT_EQ(after.reads - before.reads, 2);
    EXPECT_EQ(after.read_hits - before.read_hits, 1);
    // The values are shared, the records are not.
    EXPECT_EQ(kept_values(a.get()), kept_values(b.get()));
    EXPECT_NE(a->qmd[0], b->qmd[0]);
    EXPECT_NE(a->qmd[0]->vars[0], b->qmd[0]->vars[0]);
    EXPECT_NE(a->qmd[0]->mesh, b->qmd[0]->mesh);
    EXPECT_NE(a->qmd[0]->vars[0]->name, b->qmd[0]->vars[0]->name);
    EXPECT_TRUE(MWD_CacheShared(kept_values(a.get())));
    for (int j = 0; j < NY; j++)
        for (int i = 0; i < NX; i++)
            EXPECT_EQ(kept_values(b.get())[i + NX * j], float(i + 10 * j));
    // Freed in either order, the other's values stay.
    a.reset();
    EXPECT_EQ(kept_values(b.get())[NX + 1], 11.0f);
    b.reset();
    EXPECT_EQ(get(db, "v").get()->qmd[0]->vars[0]->nels, NX * NY);
    EXPECT_EQ(MWD_CacheStats().read_hits - before.read_hits, 2);
}

// What changes on disk: the same bytes count with a later time of a
// nanosecond, a file put in its place (another inode) with the same size
// and time, and a file of another size.
TEST_F(DataCache, AChangeOnDiskIsReadAnew)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &, const std::string &)> change;
    };
    auto copy_bytes = [](const std::string &from, const std::string &to) {
        std::ifstream in(from, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int fd = ::open(to.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
        close(fd);
    };
    auto set_time = [](const std::string &path, const struct timespec &t) {
        const struct timespec both[2] = {t, t};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
    };
    auto time_of = [](const std::string &path) {
        struct stat st;
        stat(path.c_str(), &st);
        return st.st_mtim;
    };
    const Case cases[] = {
        {"in place, a nanosecond later",
         [&](const std::string &path, const std::string &next) {
             struct timespec t = time_of(path);
             copy_bytes(next, path);
             t.tv_nsec = (t.tv_nsec + 1) % 1000000000;
             set_time(path, t);
         }},
        {"another file put in its place",
         [&](const std::string &path, const std::string &next) {
             set_time(next, time_of(path));
             ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
         }},
        {"another size",
         [&](const std::string &path, const std::string &next) {
             copy_bytes(next, path);
             std::ofstream(path, std::ios::app) << "more";
         }},
    };
    float scale = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_cache_block(path_, scale);
        DBfile *db = window_file(path_);
        EXPECT_EQ(kept_values(get(db, "v").get())[NX + 1], 11 * scale);
        const long hits = MWD_CacheStats().read_hits;
        EXPECT_EQ(kept_values(get(db, "v").get())[NX + 1], 11 * scale);
        EXPECT_EQ(MWD_CacheStats().read_hits, hits + 1);
        // The same layout with other values, written beside it.
        scale += 1;
        const std::string next = dir_.file("next.brek");
        write_cache_block(next, scale);
        struct stat a, b;
        ASSERT_EQ(stat(path_.c_str(), &a), 0);
        ASSERT_EQ(stat(next.c_str(), &b), 0);
        ASSERT_EQ(a.st_size, b.st_size);
        c.change(path_, next);
        // A file put in the place of another is read through a handle of
        // its own, as the window opens it again.
        struct stat now;
        ASSERT_EQ(stat(path_.c_str(), &now), 0);
        if (now.st_ino != a.st_ino)
            db = window_file(path_);
        EXPECT_EQ(kept_values(get(db, "v").get())[NX + 1], 11 * scale);
        EXPECT_EQ(MWD_CacheStats().read_hits, hits + 1);
        std::remove(next.c_str());
    }
}

TEST_F(DataCache, ReopeningTheFileReadsItAnew)
{
    write_cache_block(path_, 1);
    ASSERT_EQ(Open(path_.c_str()), 0);
    DBfile *db = GetWindowDB(0);
    get(db, "v");
    const long hits = MWD_CacheStats().read_hits;
    get(db, "v");
    EXPECT_EQ(MWD_CacheStats().read_hits, hits + 1);
    ASSERT_EQ(Open(path_.c_str()), 0);
    get(db = GetWindowDB(0), "v");
    EXPECT_EQ(MWD_CacheStats().read_hits, hits + 1);
}

TEST_F(DataCache, MovingTheTimeStateDropsWhatWasKept)
{
    write_cache_block(path_, 1);
    const std::string second = dir_.file("second.brek");
    write_cache_block(second, 2);
    DBfile *db = window_file(path_);
    AddTimeState(0, open(second), 5, second.c_str(), "/");
    get(db, "v");
    EXPECT_EQ(MWD_CacheStats().entries, 1);
    ASSERT_EQ(NextTimeState(0), 0);
    EXPECT_EQ(MWD_CacheStats().entries, 0);
    EXPECT_EQ(kept_values(get(GetWindowDB(0), "v").get())[NX + 1], 22.0f);
    ASSERT_EQ(PrevTimeState(0), 0);
    EXPECT_EQ(kept_values(get(GetWindowDB(0), "v").get())[NX + 1], 11.0f);
}

// A frame whose file another file replaced by rename while the window
// showed another frame shows the new file when the window comes back to
// it, whether or not the other frame was read in between (which closed
// the first file's handle).
TEST_F(DataCache, AFrameReplacedByRenameShowsTheNewFile)
{
    for (const bool read_between : {false, true}) {
        SCOPED_TRACE(read_between ? "the other frame read in between" : "the other frame not read");
        write_cache_block(path_, 1);
        const std::string second = dir_.file("second.brek"), next = dir_.file("next.brek");
        write_cache_block(second, 2);
        ASSERT_EQ(Open(path_.c_str()), 0);
        AddTimeState(0, nullptr, 5, second.c_str(), "/");
        EXPECT_EQ(kept_values(get(GetWindowDB(0), "v").get())[NX + 1], 11.0f);
        ASSERT_EQ(NextTimeState(0), 0);
        if (read_between) {
            EXPECT_EQ(kept_values(get(GetWindowDB(0), "v").get())[NX + 1], 22.0f);
        }
        write_cache_block(next, 3);
        ASSERT_EQ(std::rename(next.c_str(), path_.c_str()), 0);
        ASSERT_EQ(PrevTimeState(0), 0);
        EXPECT_EQ(kept_values(get(GetWindowDB(0), "v").get())[NX + 1], 33.0f);
        // Back and forth again: the frame keeps its new file.
        ASSERT_EQ(GotoTimeState(0, 1), 0);
        ASSERT_EQ(GotoTimeState(0, 0), 0);
        EXPECT_EQ(kept_values(get(GetWindowDB(0), "v").get())[NX + 1], 33.0f);
        // The handles replaced go at the end of the statement, as in the
        // engine's loop.
        ReleaseReplacedHandles();
        CloseWindowDB(0);
    }
}

TEST_F(DataCache, ADefinedValueIsComputedOnceAndRedefiningDropsItAndWhatUsesIt)
{
    write_cache_block(path_, 1);
    DBfile *db = window_file(path_);
    ASSERT_EQ(defvar_replay(0, "a", "v*2"), 0);
    ASSERT_EQ(defvar_replay(0, "b", "a+1"), 0);
    const long first = defvar_evaluations();
    EXPECT_EQ(kept_values(get(db, "b").get())[NX + 1], 23.0f);
    const long once = defvar_evaluations();
    EXPECT_GT(once, first);
    EXPECT_EQ(kept_values(get(db, "b").get())[NX + 1], 23.0f);
    EXPECT_EQ(kept_values(get(db, "a").get())[NX + 1], 22.0f);
    EXPECT_EQ(defvar_evaluations(), once);
    // The value kept is not the caller's to change: an operator working in
    // place on its operand works on a copy.
    ASSERT_EQ(defvar_replay(0, "c", "b*10"), 0);
    EXPECT_EQ(kept_values(get(db, "c").get())[NX + 1], 230.0f);
    EXPECT_EQ(kept_values(get(db, "b").get())[NX + 1], 23.0f);

    ASSERT_EQ(defvar_replay(0, "a", "v*3"), 0);
    EXPECT_EQ(kept_values(get(db, "b").get())[NX + 1], 34.0f);
    EXPECT_EQ(kept_values(get(db, "c").get())[NX + 1], 340.0f);
    EXPECT_GT(defvar_evaluations(), once);
}

// Arithmetic over a kept field writes its result beside the field, never
// over it: the field stays as read, the result is right whichever side
// the field is on, with the one kept array on both sides, and nested;
// nothing stays held once the results go.
TEST_F(DataCache, ArithmeticOverAKeptFieldLeavesItAsRead)
{
    write_cache_block(path_, 1);
    DBfile *db = window_file(path_);
    MWD_CacheSetChecking(1);
    KeptPtr v = get(db, "v");
    struct Case {
        const char *name, *expr;
        float (*at)(float v);
    } cases[] = {
        {"p1", "v+1", [](float x) { return x + 1; }},
        {"p2", "2*v", [](float x) { return 2 * x; }},
        {"p3", "1-v", [](float x) { return 1 - x; }},
        {"p4", "v/4", [](float x) { return x / 4; }},
        {"p5", "v-v", [](float) { return 0.0f; }},
        {"p6", "v*v", [](float x) { return x * x; }},
        {"p7", "(v+1)*3", [](float x) { return (x + 1) * 3; }},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(defvar_replay(0, c.name, c.expr), 0) << c.expr;
        KeptPtr r = get(db, c.name);
        ASSERT_TRUE(r) << c.expr;
        EXPECT_NE(kept_values(r.get()), kept_values(v.get())) << c.expr;
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++)
                EXPECT_EQ(kept_values(r.get())[i + NX * j], c.at(float(i + 10 * j))) << c.expr << " at " << i << "," << j;
        EXPECT_EQ(MWD_CacheCheck(), 0) << c.expr;
    }
    for (int j = 0; j < NY; j++)
        for (int i = 0; i < NX; i++)
            EXPECT_EQ(kept_values(v.get())[i + NX * j], float(i + 10 * j));
    v.reset();
    defvar_clear_all();
    MWD_CacheDropAll();
    EXPECT_EQ(MWD_CacheStats().holders, 0);
    EXPECT_EQ(MWD_CacheStats().arrays, 0);
}

TEST_F(DataCache, ASelectionChangeIsAnotherRead)
{
    write_cache_block(path_, 1);
    DBfile *db = window_file(path_);
    get(db, "v");
    int one = 1;
    SetDBNoMats(0);
    SetDBMats(0, &one, 1, 0);
    const long hits = MWD_CacheStats().read_hits;
    get(db, "v");
    EXPECT_EQ(MWD_CacheStats().read_hits, hits);
    SetDBMats(0, nullptr, 0, 1);
    get(db, "v");
    EXPECT_EQ(MWD_CacheStats().read_hits, hits + 1);
}

// The range of a plot leaves the ghosts out, minmax takes every value;
// each is worked out once and kept with the values, and goes with them.
TEST_F(DataCache, ARangeIsKeptWithTheDataItWasWorkedOutOn)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        write_cache_block(path_, scale, true);
        DBfile *db = window_file(path_);
        const long ranges = MWD_CacheStats().range_hits;
        for (int round = 0; round < 3; round++) {
            KeptPtr m = get(db, "v");
            float lo = 0, hi = 0;
            MWD_VarRange(m.get(), 0, 0, &lo, &hi);
            EXPECT_EQ(lo, 11 * scale);
            EXPECT_EQ(hi, 34 * scale);
            ::testing::internal::CaptureStdout();
            minmax("v");
            const std::string line = ::testing::internal::GetCapturedStdout();
            EXPECT_NE(line.find("Max = " + std::to_string(int(1000 * scale)) + " (node 0)"), std::string::npos)
                << line;
        }
        EXPECT_EQ(MWD_CacheStats().range_hits - ranges, 2);
        // Rewritten with other values, the file is read and its range
        // worked out anew.
        std::remove(path_.c_str());
    }
}

// Beyond what plots use, the entries used most recently stay within the
// budget, the one used longest ago going first; what a plot found or kept
// stays whatever the budget until the plot is gone.
TEST_F(DataCache, BeyondWhatPlotsUseTheMostRecentEntriesStayWithinTheBudget)
{
    write_cache_block(path_, 1);
    DBfile *db = window_file(path_);
    for (const char *d : {"v*2", "v*3", "v*4", "v*5", "v*6"}) {
        const std::string name(1, static_cast<char>('a' + (d[2] - '2')));
        ASSERT_EQ(defvar_replay(0, name.c_str(), d), 0);
    }
    // Whether the value was found kept (it is kept anew when it was not).
    auto found = [&](const char *name) {
        const long hits = MWD_CacheStats().defvar_hits;
        get(db, name);
        return MWD_CacheStats().defvar_hits > hits;
    };
    get(db, "a");
    get(db, "b");
    const MwdCacheStats three = MWD_CacheStats();  // v's read and two values
    ASSERT_EQ(three.entries, 3);
    MWD_CacheSetLimit(three.entry_bytes);
    EXPECT_EQ(MWD_CacheStats().entries, 3);
    EXPECT_TRUE(found("a"));  // b is now the one used longest ago
    get(db, "c");
    EXPECT_EQ(MWD_CacheStats().entries, 3);
    EXPECT_LE(MWD_CacheStats().entry_bytes, three.entry_bytes);
    EXPECT_TRUE(found("a"));
    EXPECT_TRUE(found("c"));
    EXPECT_FALSE(found("b"));  // and a goes for it

    int plot = 0;  // a plot's identity
    {
        const MwdCacheUser user(&plot);
        EXPECT_FALSE(found("d"));
    }
    EXPECT_EQ(MWD_CacheStats().plotted, 2) << "d, and the read of v it was computed from";
    for (const char *name : {"e", "a", "b", "c"})
        get(db, name);
    EXPECT_TRUE(found("d"));
    EXPECT_EQ(MWD_CacheStats().plotted, 2);
    MWD_CacheForgetUser(&plot);
    EXPECT_EQ(MWD_CacheStats().plotted, 0);
    EXPECT_LE(MWD_CacheStats().entry_bytes, three.entry_bytes);
    // The plot drawn anew uses what it finds now, and no more what it
    // used before.
    {
        const MwdCacheUser user(&plot);
        get(db, "e");
    }
    {
        const MwdCacheUser user(&plot);
        get(db, "a");
    }
    EXPECT_EQ(MWD_CacheStats().plotted, 2) << "a and the read of v";
}

TEST_F(DataCache, WhatIsKeptGoesBackWhenMemoryRunsShort)
{
    write_cache_block(path_, 1);
    DBfile *db = window_file(path_);
    SetLargeBlockPolicy();
    get(db, "v");
    ASSERT_EQ(defvar_replay(0, "a", "v*2"), 0);
    get(db, "a");
    EXPECT_EQ(MWD_CacheStats().entries, 2);
    // What an allocation that finds no memory calls.
    EXPECT_GT(db_ReleaseKeeps(), 0u);
    EXPECT_EQ(MWD_CacheStats().entries, 0);
    EXPECT_EQ(MWD_CacheStats().arrays, 0);
    // The same from a thread of the drawing library's, what plots use
    // included.
    {
        int plot = 0;
        const MwdCacheUser user(&plot);
        get(db, "a");
    }
    EXPECT_EQ(MWD_CacheStats().plotted, 2);
    std::size_t released = 0;
    std::thread([&] { released = db_ReleaseKeeps(); }).join();
    EXPECT_GT(released, 0u);
    EXPECT_EQ(MWD_CacheStats().entries, 0);
}

}  // namespace

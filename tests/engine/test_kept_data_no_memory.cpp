// A command that runs out of memory at any one of its allocations fails
// alone and gives back everything it took from the data kept between
// plots: once the windows are emptied and everything kept is dropped, the
// store holds nothing (no kept array, no holder, no byte counted), the
// kept arrays never changed meanwhile, the next commands work, and nothing
// is left unfreed (the sanitizer build's leak checker sees every block).
// The session reads, defines, redefines, plots without a window, picks,
// moves to another time state and back, applies the operators (species
// mass fractions, arbitrary slices of a quad and of a ucd block,
// reflection, segments of both), and opens another file whose mesh has
// its outer faces and edges worked out.  The allocation that finds no
// memory is made at each site of the session (a site is a call stack's
// innermost frames; those of the data library inside its calls count as
// well), in the statement where the site first comes, at its first and
// at its last request there; the session is run up to that statement and
// the statement run short, served once what is kept is given back, or not
// served even then.  Memory that runs out is never told as a missing
// variable, a damaged mesh or a file that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/operators/slice.h"
#include "engine/program/startup.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/windows/plotlist.h"
#include "engine_test_util.h"
#include "failing_allocation.h"
#include "lang_test_util.h"
#include "tests/windows/windows_fixture.h"
#include "tests/fixtures/hex_block.h"

namespace {

// The hexahedra block (tests/fixtures/hex_block.h): its outer faces are
// worked out and kept with its zone list.
void write_hex_block(const std::string &path) { ASSERT_EQ(write_hex_block_file(path), 0); }

class KeptDataOutOfMemory : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // The engine's path for an allocation that finds no memory.
        SetLargeBlockPolicy();
        hex_ = dir_.file("hex.brek");
        write_hex_block(hex_);
        // A second time state: a file of its own holding the same data.
        later_ = dir_.file("later.brek");
        std::filesystem::copy_file(sample("quad.brek"), later_);
        // A file holding a stored definition, whose line ends with a name.
        stored_ = kvxtest::stored_file("kept_sq scalar rect2d_dist*rect2d_dist;");
        forget_everything();
        MWD_CacheSetChecking(1);
    }
    void TearDown() override
    {
        kvxtest::stop_failing();
        forget_everything();
        std::remove(stored_.c_str());
        MWD_CacheSetChecking(0);
        WindowsTest::TearDown();
    }
    // Back to an engine that has read nothing: the window emptied, no
    // definition, nothing kept, not even what is kept for speed alone
    // (which a shortage gives back), so that each run of the session
    // starts from the same state.
    static void forget_everything()
    {
        kvxtest::run_statements("close");
        clear(0);
        DeleteFrames(0);
        InitWindowState(0);
        defvar_clear_all();
        MWD_CacheDropAll();
        ReleaseSliceLists();
    }
    // What the statements wrote, both streams, one after the other.  After
    // each, every time state of the window (once a file is open) is still
    // paired with a frame.  What the statements during which the failing
    // allocation came said up to the memory failure goes to *failing.
    static std::string run(const std::vector<std::string> &statements, std::string *failing = nullptr)
    {
        std::string all;
        for (const std::string &s : statements) {
            const bool failed_before = kvxtest::allocation_failed();
            const kvxtest::Ran ran = kvxtest::run_statements(s);
            all += ran.out + ran.err;
            if (failing && !failed_before && kvxtest::allocation_failed())
                *failing = ran.err.substr(0, ran.err.find("-- Memory allocation failure."));
            const DisplayDBState *db = GetDisplayDBState(0);
            if (db->nstates > 0) {
                EXPECT_EQ(db->nstates, GetFrameCount(0)) << "after: " << s;
            }
        }
        return all;
    }
    // The session, a statement (or lines run as one) an entry.
    std::vector<std::string> session() const
    {
        return {
            "open \"" + sample("quad.brek") + "\"",
            "pc var=rect2d_dist\nplot pc",
            "defvar twice rect2d_dist*2",
            "pc var=twice\nplot pc",
            "minmax twice",
            "pick var=rect2d_dist\npickpt 1 0.5 0.5",
            "defvar twice rect2d_dist*3",
            "minmax twice",
            "minmax rect2d_dist",
            "defvar mf specmf(spec2d, 1:1, 1:1)\npc var=mf\nplot pc",
            "clear",
            "defvar flip reflect(rect3d_dist, xmin)\npc var=flip\nplot pc",
            "defvar plane aslice(rect3d_dist, 0.5,0.5,0.5, 1,0,1, 0,1,0)\npc var=plane\nplot pc",
            "defvar seg segment(rect3d_dist, zone=3, layer=1)\npc var=seg\nplot pc",
            "clear",
            "addframe \"" + later_ + "\"",
            "nextframe",
            "minmax twice",
            "prevframe",
            "clear",
            // The stored definition is read as its own line, which is
            // dropped whole whatever runs out of memory: the next
            // statement still runs.
            "open \"" + stored_ + "\"\necho storedafter",
            "open \"" + hex_ + "\"",
            "pc var=d\nplot pc",
            "iso var=d nlevels=3\nplot iso",
            "defvar half d/2",
            "pc var=half\nplot pc",
            "defvar useg segment(d, zone=3, layer=1)\npc var=useg\nplot pc",
            "defvar uplane aslice(d, 0.5,0.5,0.5, 1,0,1, 0,1,0)\npc var=uplane\nplot pc",
            "clear",
        };
    }
    // What is run after each shortage.
    std::vector<std::string> next() const
    {
        return {
            "open \"" + hex_ + "\"",
            "minmax d",
            "pc var=d\nplot pc\nclear",
        };
    }
    kvxtest::TempDir dir_;
    std::string hex_, later_, stored_;
};

// What the session says of its data only when they are missing or
// damaged, never of memory that ran out: a statement during which an
// allocation finds no memory says none of these before it says that
// memory ran out (the statements after a failed open may well say them).
const char *const MISLEADING[] = {
    "Couldn't get variable", "Could not read", "Couldn't find requested variable", "Invalid variable",
    "Cannot open", "No mesh to read", "Not implemented",
};

// The line of the minmax of d, from its name on.
std::string minmax_line(const std::string &output)
{
    const size_t at = output.find("d -- Min");
    return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

// One request made to find no memory: the nth of the statement, which is
// the occurrence-th of its site.
struct Shortfall {
    size_t statement;
    long n;
    kvxtest::Site site;
    long occurrence;
};

// The requests that find no memory, in the order of the session: for each
// site, the first and the last request it makes in the statement where it
// first comes (the last one leaves the most behind to give back, in a
// loop).  sites[k] are the sites of statement k's requests, in order.
std::vector<Shortfall> shortfalls(const std::vector<std::vector<kvxtest::Site>> &sites)
{
    std::map<kvxtest::Site, size_t> first_in;
    std::map<std::pair<size_t, long>, std::pair<kvxtest::Site, long>> chosen;
    for (size_t k = 0; k < sites.size(); ++k) {
        std::map<kvxtest::Site, std::pair<long, long>> last;  // its last request, and how many
        for (size_t i = 0; i < sites[k].size(); ++i) {
            const kvxtest::Site site = sites[k][i];
            const long n = long(i) + 1;
            if (first_in.emplace(site, k).second)
                chosen[{k, n}] = {site, 1};
            if (first_in[site] == k) {
                std::pair<long, long> &l = last[site];
                l = {n, l.second + 1};
            }
        }
        for (const auto &[site, l] : last)
            chosen[{k, l.first}] = {site, l.second};
    }
    std::vector<Shortfall> all;
    for (const auto &[at, which] : chosen)
        all.push_back({at.first, at.second, which.first, which.second});
    return all;
}

// The shortfalls are dealt out to this many tests of each shortage, in
// turn, so that they run side by side.
constexpr int SHARES = 6;
// Sites of a test's share that may not come again where they came in the
// run with all the memory asked for.
constexpr long MAY_NOT_COME = 3;

// The shortage that lasts (the request fails again when tried once more)
// and the one that passes, and the share of the shortfalls tried.
class KeptDataOutOfMemorySweep : public KeptDataOutOfMemory,
                                 public ::testing::WithParamInterface<std::tuple<kvxtest::Shortage, int>> {
protected:
    // What a statement that ran short said (in all, and up to its memory
    // failure), and what it left: the next commands say what they said
    // after the session with all its memory, and once everything is
    // forgotten the store holds nothing.
    void check_after(const std::string &said, const std::string &failing, const std::string &statement,
                     const std::string &expected)
    {
        EXPECT_EQ(said.find("Fatal"), std::string::npos) << said;
        for (const char *misleading : MISLEADING)
            EXPECT_EQ(failing.find(misleading), std::string::npos) << said;
        if (statement.find("echo storedafter") != std::string::npos) {
            EXPECT_TRUE(said.find("storedafter\n") != std::string::npos ||
                        said.find("(echo) -- Memory allocation failure.") != std::string::npos)
                << said;
        }
        EXPECT_EQ(MWD_CacheCheck(), 0) << "a kept array changed";
        const std::string after = run(next());
        EXPECT_EQ(minmax_line(after), expected) << said << after;
        forget_everything();
        const MwdCacheStats left = MWD_CacheStats();
        EXPECT_EQ(left.entries, 0);
        EXPECT_EQ(left.arrays, 0);
        EXPECT_EQ(left.holders, 0);
        EXPECT_EQ(left.bytes, 0u);
        EXPECT_EQ(left.entry_bytes, 0u);
        EXPECT_EQ(left.again_bytes, 0u);
    }
};

TEST_P(KeptDataOutOfMemorySweep, AStatementRunningOutAtAnySiteFailsAloneTheNextWorksAndNothingIsLeftKept)
{
    const kvxtest::Shortage shortage = std::get<0>(GetParam());
    const int share = std::get<1>(GetParam());
    const std::vector<std::string> statements = session();

    // The session as it runs with all the memory it asks for, once what a
    // first run sets up is there: the sites of each statement's requests,
    // and what the next commands say after it.
    run(statements);
    forget_everything();
    std::vector<std::vector<kvxtest::Site>> sites;
    std::string fine;
    size_t requests = 0;
    for (const std::string &statement : statements) {
        kvxtest::fail_allocation(0, kvxtest::Shortage::Lasting);
        kvxtest::record_sites();
        fine += run({statement});
        const kvxtest::Counted counted = kvxtest::stop_failing();
        sites.push_back(kvxtest::recorded_sites());
        ASSERT_EQ(long(sites.back().size()), counted.requests) << "too many requests to record: " << statement;
        requests += sites.back().size();
    }
    ASSERT_EQ(fine.find("Error"), std::string::npos) << fine;
    ASSERT_GT(MWD_CacheStats().faces_hits, 0) << "no outer faces were found kept";
    const std::string expected = minmax_line(run(next()));
    ASSERT_NE(expected, "");
    forget_everything();
    ASSERT_EQ(MWD_CacheStats().arrays, 0) << "the session alone leaves arrays kept";
    ASSERT_GT(requests, 100u);
    const std::vector<Shortfall> all = shortfalls(sites);
    long lasting = 0, told = 0, unfound = 0;
    // The sites of the session, and those of this share at which a request
    // was made to find no memory.
    std::set<kvxtest::Site> session_sites, share_sites, reached;
    for (const std::vector<kvxtest::Site> &statement_sites : sites)
        session_sites.insert(statement_sites.begin(), statement_sites.end());
    // Every site of the session has a shortfall of its own, in one share
    // or another.
    std::set<kvxtest::Site> short_sites;
    for (const Shortfall &s : all)
        short_sites.insert(s.site);
    ASSERT_EQ(short_sites, session_sites);
    for (size_t i = share; i < all.size(); i += SHARES) {
        const Shortfall &s = all[i];
        share_sites.insert(s.site);
        const std::string &statement = statements[s.statement];
        SCOPED_TRACE("statement " + std::to_string(s.statement) + " (" + statement + "): its request " +
                     std::to_string(s.n) + " of " + std::to_string(sites[s.statement].size()) +
                     (shortage == kvxtest::Shortage::Lasting ? " finds no memory, lasting"
                                                             : " finds no memory, passing"));
        auto run_short = [&](bool by_site, std::string *failing) {
            run(std::vector<std::string>(statements.begin(), statements.begin() + long(s.statement)));
            if (by_site)
                kvxtest::fail_allocation_at(s.site, s.occurrence, shortage);
            else
                kvxtest::fail_allocation(s.n, shortage);
            const std::string said = run({statement}, failing);
            return std::make_pair(said, kvxtest::stop_failing());
        };
        std::string failing;
        auto [said, counted] = run_short(false, &failing);
        ASSERT_TRUE(counted.failed) << "only " << counted.requests << " requests came";
        if (counted.site != s.site) {
            // A few requests come in another order from one run to the
            // next (a table keyed by addresses grows at another entry):
            // this run goes on as below, and the site is looked for by its
            // own count once more.  Now and then it does not come at all.
            check_after(said, failing, statement, expected);
            if (HasFailure())
                return;
            failing.clear();
            std::tie(said, counted) = run_short(true, &failing);
            if (!counted.failed) {
                unfound++;
                forget_everything();
                continue;
            }
        }
        reached.insert(counted.site);
        if (shortage == kvxtest::Shortage::Lasting) {
            lasting++;
            told += said.find("-- Memory allocation failure.") != std::string::npos;
        }
        check_after(said, failing, statement, expected);
        if (HasFailure())
            return;
    }
    EXPECT_LE(unfound, MAY_NOT_COME) << "sites of the run with all its memory that did not come again";
    // Most lasting shortages failed their command with its message (the
    // others fall where the request is tried again once more, or where
    // what could not be had is left out).
    if (shortage == kvxtest::Shortage::Lasting) {
        EXPECT_GT(told, lasting / 2);
    }
    std::printf("%zu requests at %zu sites, %zu shortfalls; this share: %zu sites, %zu reached\n", requests,
                session_sites.size(), all.size(), share_sites.size(), reached.size());
}

INSTANTIATE_TEST_SUITE_P(
    Shortages, KeptDataOutOfMemorySweep,
    ::testing::Combine(::testing::Values(kvxtest::Shortage::Lasting, kvxtest::Shortage::Passing),
                       ::testing::Range(0, SHARES)),
    [](const ::testing::TestParamInfo<std::tuple<kvxtest::Shortage, int>> &info) {
        return std::string(std::get<0>(info.param) == kvxtest::Shortage::Lasting ? "Lasting" : "Passing") +
               std::to_string(std::get<1>(info.param));
    });

// What a live simulation sends: a quad variable "v" of NELS values 0, 1,
// ...; std::bad_alloc when it cannot be made.
constexpr int NELS = 6;

DBquadvar *sent_variable()
{
    std::unique_ptr<DBquadvar, void (*)(DBquadvar *)> v(DBAllocQuadvar(), DBFreeQuadvar);
    if (!v)
        throw std::bad_alloc();
    v->name = strdup("v");
    v->nvals = 1;
    v->vals = static_cast<void **>(calloc(1, sizeof(void *)));
    if (!v->name || !v->vals)
        throw std::bad_alloc();
    auto *values = static_cast<float *>(malloc(NELS * sizeof(float)));
    if (!values)
        throw std::bad_alloc();
    for (int i = 0; i < NELS; i++)
        values[i] = float(i);
    v->vals[0] = values;
    v->nels = NELS;
    v->ndims = 1;
    v->dims[0] = NELS;
    v->datatype = DB_FLOAT;
    return v.release();
}

bool holds_what_was_sent(const DBquadvar *v)
{
    if (!v || v->nvals != 1 || v->nels != NELS || !v->vals || !v->vals[0] || !v->name ||
        std::string(v->name) != "v")
        return false;
    for (int i = 0; i < NELS; i++)
        if (static_cast<const float *>(v->vals[0])[i] != float(i))
            return false;
    return true;
}

// A live simulation's object kept, found and answered about while each
// allocation in turn finds no memory (a link of the live driver stands for
// the simulation: the store knows one by its driver): the object given is
// kept or freed, every copy handed out is whole and the caller's own, an
// answer is kept whole or not at all, and once the state ends nothing is
// left.
TEST_F(KeptDataOutOfMemory, ALiveObjectKeptOrFoundWhileMemoryRunsOutLeavesNothingBehind)
{
    DBfile link{};
    link.type = DB_RQV;
    // Each step on its own, as the readers make them: one that runs out of
    // memory fails alone.
    auto state = [&](bool *whole) {
        auto step = [](auto fn) {
            try {
                fn();
            } catch (const std::bad_alloc &) {
            }
        };
        step([&] {
            DBquadvar *mine = mwd_cache_keep_live(&link, "v", sent_variable());
            *whole = *whole && holds_what_was_sent(mine);
            mwd_free_quadvar(mine);
        });
        for (const char *name : {"v", "/v"})
            step([&] {
                DBquadvar *found = nullptr;
                if (mwd_cache_find_live(&link, name, &found)) {
                    *whole = *whole && holds_what_was_sent(found);
                    // The copy is the caller's to change.
                    static_cast<float *>(found->vals[0])[0] = -1;
                    mwd_free_quadvar(found);
                }
            });
        step([&] { mwd_cache_keep_live_answer(&link, LIVE_MESHNAME, "v", "plate"); });
        step([&] {
            std::string answer;
            if (mwd_cache_find_live_answer(&link, LIVE_MESHNAME, "v", &answer))
                *whole = *whole && answer == "plate";
        });
    };
    bool whole = true;
    state(&whole);
    MWD_CacheDropFile(&link);
    kvxtest::fail_allocation(0, kvxtest::Shortage::Lasting, true);
    state(&whole);
    const kvxtest::Counted all = kvxtest::stop_failing();
    ASSERT_TRUE(whole);
    ASSERT_EQ(MWD_CacheStats().entries, 1);
    MWD_CacheDropFile(&link);
    ASSERT_EQ(MWD_CacheStats().arrays, 0);
    for (const kvxtest::Shortage shortage : {kvxtest::Shortage::Lasting, kvxtest::Shortage::Passing})
        for (long n = 1; n <= all.requests; n++) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(all.requests) +
                         (shortage == kvxtest::Shortage::Lasting ? " finds no memory, lasting" : " finds no memory, passing"));
            whole = true;
            kvxtest::fail_allocation(n, shortage, true);
            state(&whole);
            EXPECT_TRUE(kvxtest::stop_failing().failed);
            EXPECT_TRUE(whole) << "a copy or an answer was not as sent";
            EXPECT_EQ(MWD_CacheCheck(), 0) << "a kept array changed";
            MWD_CacheDropFile(&link);
            std::string answer;
            EXPECT_FALSE(mwd_cache_find_live_answer(&link, LIVE_MESHNAME, "v", &answer));
            const MwdCacheStats left = MWD_CacheStats();
            EXPECT_EQ(left.entries, 0);
            EXPECT_EQ(left.arrays, 0);
            EXPECT_EQ(left.holders, 0);
            EXPECT_EQ(left.bytes, 0u);
            if (HasFailure())
                return;
        }
}

}  // namespace

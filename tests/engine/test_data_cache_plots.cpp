// Plots, picks, line-outs and the operators of defined variables over data
// kept between plots leave that data as it was read: each kept array is
// summed when it is kept and summed again after every statement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/windows/dbstate.h"
#include "engine_test_util.h"
#include "lang_test_util.h"
#include "tests/windows/windows_fixture.h"
#include "tests/fixtures/hex_block.h"

namespace {

// Statements run through the interpreter with cache checking on, and after each list entry
// MWD_CacheCheck says whether any kept array has changed. SetUp gives every test an empty cache
// and no defined variables, run_each does the running and checking, and the tests supply the
// statement lists. Each test also reads MWD_CacheStats before and after and compares the
// difference, so the counters need not start at zero. Statements in a list depend on those before
// them, since open files, settings, defined variables and kept arrays carry over.
class KeptData : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        defvar_clear_all();
        // Emptied before checking is turned on, so an array found in the cache later was kept
        // while checking was on.
        MWD_CacheDropAll();
        MWD_CacheSetChecking(1);
    }
    void TearDown() override
    {
        // The checking switch, the cache and the defvar table outlive the fixture object, so they
        // are put back here or the next test would inherit them.
        MWD_CacheSetChecking(0);
        MWD_CacheDropAll();
        defvar_clear_all();
        WindowsTest::TearDown();
    }
    // Runs each statement in turn; after each, every kept array holds what
    // it held when it was kept.
    void run_each(const std::vector<std::string> &statements)
    {
        // An entry may hold several statements split by newlines. They run together, and the check
        // comes once after the last of them. The expectations do not stop the loop, so one failing
        // entry still lets the rest run, and the trace names the entry.
        for (const std::string &s : statements) {
            SCOPED_TRACE(s);
            // The inner capture takes stdout and its text is dropped; the outer one returns what
            // reached stderr. Only text holding the word "Error" fails the entry, so other
            // messages pass.
            const std::string err =
                kvxtest::captured(2, [&] { kvxtest::captured(1, [&] { kvxtest::run_statements(s.c_str()); }); });
            EXPECT_EQ(err.find("Error"), std::string::npos) << err;
            EXPECT_EQ(MWD_CacheCheck(), 0) << "kept data changed";
        }
    }
};

TEST_F(KeptData, TwoDimensionalPlotsSelectionsAndOperatorsLeaveItAsItWas)
{
    const long hits = MWD_CacheStats().read_hits;
    run_each({
        "open \"" + sample("quad.brek") + "\"",
        "pc var=rect2d_lin type=zone\nplot pc",
        "pc type=zonesmooth\nreplot pc",
        "mesh var=rect2d\nplot mesh",
        "iso var=rect2d_dist nlevels=5\nplot iso",
        "vec var=rect2d_rot\nplot vec",
        "label var=rect2d_lin\nplot label",
        "bnd var=mat2d\nplot bnd",
        "smat var=mat2d\nplot smat",
        "clear",
        "surf var=rect2d_dist\nplot surf",
        "clear",
        // Material and species selections change the data they select in.
        "materials 1 3",
        "pc var=rect2d_lin type=zone\nplot pc",
        "pc type=zonesmooth\nreplot pc",
        "mesh var=rect2d\nplot mesh",
        "iso var=rect2d_dist nlevels=4\nplot iso",
        "clear",
        "matspecies 1 2",
        "pc var=rect2d_lin type=zone\nplot pc",
        "clear",
        "materials all",
        "matspecies all",
        // Operators of defined variables, in place and not.
        "defvar a 2*rect2d_dist+1",
        "defvar b insel(rect2d_dist, 1:5, 2:6)",
        "defvar c reflect(rect2d_dist, xmin)",
        "defvar d matvf(rect2d, 1:2)",
        "defvar e resrad(rect2d_dist, 0.5)",
        "defvar f matsel(rect2d_lin, 2)",
        "defvar g specmf(spec2d, 1:1, 1:1)",
        "defvar h mag(rect2d_rot)",
        "pc var=a\nplot pc\nclear",
        "pc var=b\nplot pc\nclear",
        "pc var=c\nplot pc\nclear",
        "pc var=d\nplot pc\nclear",
        "pc var=e\nplot pc\nclear",
        "pc var=f\nplot pc\nclear",
        "pc var=g\nplot pc\nclear",
        "pc var=h\nplot pc\nclear",
        "minmax rect2d_dist",
        "minmax a",
        "pc var=rect2d_lin\nplot pc",
        "pick var=rect2d_lin\npickpt 1 0.5 0.5\npickzone 1 12",
        "clear",
    });
    // Without this the test could pass on an empty cache, where there is nothing to change. At
    // least one read must have been answered from kept data.
    EXPECT_GT(MWD_CacheStats().read_hits, hits) << "nothing was taken as kept";
}

TEST_F(KeptData, ThreeDimensionalPlotsSlicesAndUnstructuredMeshesLeaveItAsItWas)
{
    const long hits = MWD_CacheStats().read_hits;
    // The list moves from file to file, so order matters: s, t and u slice variables of quad.brek
    // and are plotted before ucd.brek is opened, and w is defined only after that.
    run_each({
        "open \"" + sample("quad.brek") + "\"",
        "pc var=rect3d_lin\nplot pc",
        "iso var=rect3d_dist nlevels=3\nplot iso",
        "mesh var=rect3d\nplot mesh",
        "vec var=rect3d_rot\nplot vec",
        "clear",
        "defvar s oslice(rect3d_dist, pz=40)",
        "defvar t aslice(rect3d_lin, 1,1,1, 1,0.5,0.2, 0,1,0)",
        "defvar u oslice(rect3d_rot, iz=3)",
        "pc var=s\nplot pc\nclear",
        "iso var=s nlevels=5\nplot iso\nclear",
        "pc var=t\nplot pc\nclear",
        "vec var=u\nplot vec\nclear",
        "open \"" + sample("ucd.brek") + "\"",
        "pc var=ucd3d_lin type=zone\nplot pc",
        "pc var=ucd3d_dist type=zonesmooth\nreplot pc",
        "iso var=ucd3d_dist nlevels=3\nplot iso",
        "mesh var=ucd3d\nplot mesh",
        "smat var=ucd3d_mat\nplot smat",
        "vec var=ucd3d_rot\nplot vec",
        "clear",
        "defvar w aslice(ucd3d_dist, 1,1,0.5, 0,0,1, 0,1,0)",
        "pc var=w\nplot pc\nclear",
        "materials 2",
        "pc var=ucd3d_lin\nplot pc\nclear",
        "materials all",
        "pc var=ucd2d_lin\nplot pc\nclear",
        "open \"" + sample("point.brek") + "\"",
        "pc var=pts_dist\nplot pc\nclear",
        "open \"" + sample("multi.brek") + "\"",
        "pc var=dist\nplot pc\niso var=dist nlevels=3\nplot iso\nclear",
        "materials 1 2",
        "pc var=lin\nplot pc\nclear",
        "materials all",
    });
    EXPECT_GT(MWD_CacheStats().read_hits, hits) << "nothing was taken as kept";
}

// The hexahedra block (tests/fixtures/hex_block.h), written to a directory
// of its own.
std::string write_hex_block()
{
    // mkdtemp writes the real name over the six X's in place, so it needs the string's own
    // writable buffer, and dir names the new directory afterwards.
    std::string dir = std::filesystem::temp_directory_path().string() + "/kvx-kept-hex.XXXXXX";
    if (!mkdtemp(dir.data()))
        return "";
    const std::string path = dir + "/hex.brek";
    // An empty path stands for failure, whether of the directory or of the file; the caller
    // asserts on it before using the path.
    return write_hex_block_file(path) == 0 ? path : "";
}

TEST_F(KeptData, AMeshsOuterFacesAndEdgeListAreMadeOnceForTheZonesDrawn)
{
    const std::string path = write_hex_block();
    ASSERT_FALSE(path.empty());
    struct Step {
        std::string statements;
        // The rise of faces_hits and edges_hits expected while this step alone runs, not running
        // totals.
        long faces_taken, edges_taken;  // found kept by the step
    };
    // Each step starts from the cache the earlier ones left, so the order is part of the test. The
    // first plot makes the faces (0 taken) and the second finds them (1). The first iso plot takes
    // the faces but has to make the edge list (1, 0); the next finds both (1, 1). Going back to
    // all materials gives 1 again, so the whole mesh's faces outlived the selection of material 1.
    const Step steps[] = {
        {"pc var=d\nplot pc\nclear", 0, 0},
        {"pc var=d\nplot pc\nclear", 1, 0},
        // An iso-surface draws where it meets the skin.
        {"iso var=d nlevels=2\nplot iso\nclear", 1, 0},
        {"iso var=d nlevels=3\nplot iso\nclear", 1, 1},
        // Other zones selected: their faces are not those of the whole mesh.
        {"materials 1\npc var=d\nplot pc\nclear", 0, 0},
        {"materials all\npc var=d\nplot pc\nclear", 1, 0},
        // Reopened, the file is read again and its faces made again.
        {"open \"" + path + "\"\npc var=d\nplot pc\nclear", 0, 0},
    };
    // Opened ahead of the loop, so the first step's counts cover its plot and not the opening.
    run_each({"open \"" + path + "\""});
    for (const Step &step : steps) {
        const MwdCacheStats before = MWD_CacheStats();
        run_each({step.statements});
        const MwdCacheStats after = MWD_CacheStats();
        EXPECT_EQ(after.faces_hits - before.faces_hits, step.faces_taken) << step.statements;
        EXPECT_EQ(after.edges_hits - before.edges_hits, step.edges_taken) << step.statements;
    }
    // Closed first, so the engine no longer has the file open when its directory is removed.
    run_each({"close"});
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

}  // namespace

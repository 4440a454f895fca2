// The material boundary file: chaining, joining, the file's layout, and
// the collection switches of the 2-D segment emitter.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "drawn.h"
#include "engine/plots/kernels.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BndOutput : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override
    {
        reset_bnd_output();
        path = "bnd_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".output";
        remove(path.c_str());
    }
    void TearDown() override
    {
        remove(path.c_str());
        reset_bnd_output();
    }
    // Segments as x0 y0 x1 y1 quadruples for material m.
    void add(int m, std::vector<float> segs)
    {
        set_bnd_material(m);
        std::vector<float> x, y;
        for (size_t k = 0; k < segs.size(); k += 2) {
            x.push_back(segs[k]);
            y.push_back(segs[k + 1]);
        }
        add_bnd_segments(x.data(), y.data(), static_cast<int>(x.size()));
    }
};

struct Golden {
    const char *what;
    std::vector<float> segs;
    const char *text;
};

TEST_F(BndOutput, ChainsAndJoins)
{
    const Golden cases[] = {
        {"two segments in order", {0, 0, 1, 0, 1, 0, 1, 1},
         "# Material Number: 1\n0 0\n1 0\n1 1\n\n"},
        {"backward extension from the first segment's start", {1, 0, 1, 1, 0, 0, 1, 0},
         "# Material Number: 1\n0 0\n1 0\n1 1\n\n"},
        {"a closed square", {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0},
         "# Material Number: 1\n0 0\n1 0\n1 1\n0 1\n0 0\n\n"},
        {"a zero-length segment is not stored", {0, 0, 0, 0, 2, 2, 3, 3},
         "# Material Number: 1\n2 2\n3 3\n\n"},
        // Chain (0,0)-(4,0) ends at (4,0); the second chain's start (5,0)
        // is nearer than the first chain's own start: one polyline with a
        // jump, then closed back to (0,0).
        {"two open chains joined", {0, 0, 4, 0, 5, 0, 6, 0},
         "# Material Number: 1\n0 0\n4 0\n5 0\n6 0\n0 0\n\n"},
        {"a closed chain and an open one", {0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 7, 7, 8, 8},
         "# Material Number: 1\n0 0\n1 0\n0 1\n0 0\n# Disjoint Polyline\n7 7\n8 8\n7 7\n\n"},
    };
    for (const Golden &g : cases) {
        reset_bnd_output();
        remove(path.c_str());
        add(1, g.segs);
        write_bnd_output(path.c_str());
        EXPECT_EQ(slurp(path), g.text) << g.what;
    }
}

TEST_F(BndOutput, MaterialsAppendAndKeepTheirOrder)
{
    add(3000, {0, 0, 1, 1});
    add(2, {0.5f, 0.25f, 1e-7f, 2});
    set_bnd_material(5);
    add_bnd_segments(nullptr, nullptr, 0);  // used, no points
    write_bnd_output(path.c_str());
    add(1, {1, 2, 3, 4});
    write_bnd_output(path.c_str());
    EXPECT_EQ(slurp(path),
              "# Material Number: 2\n0.5 0.25\n1e-07 2\n\n"
              "# Material Number: 5\n\n"
              "# Material Number: 3000\n0 0\n1 1\n\n"
              "# Material Number: 1\n1 2\n3 4\n\n");
}

// Every point reads back as the same float, in the fewest digits that do.
TEST_F(BndOutput, EveryPointReadsBackAsTheSameFloat)
{
    const std::vector<float> segs = {1.0f / 3, 0.1f, 123456.789f, -2.5e-7f, 1e-38f, -3.4e38f, 16777217.0f, 7};
    add(1, segs);
    write_bnd_output(path.c_str());
    const std::string text = slurp(path);
    // Two open chains, each closed back to its start.
    EXPECT_EQ(text, "# Material Number: 1\n0.33333334 0.1\n123456.79 -2.5e-07\n0.33333334 0.1\n"
                    "# Disjoint Polyline\n1e-38 -3.4e+38\n16777216 7\n1e-38 -3.4e+38\n\n");
    std::istringstream lines(text);
    std::string line;
    std::vector<float> back;
    while (std::getline(lines, line)) {
        float x, y;
        if (std::sscanf(line.c_str(), "%g %g", &x, &y) == 2) back.insert(back.end(), {x, y});
    }
    const std::vector<float> want = {segs[0], segs[1], segs[2], segs[3], segs[0], segs[1],
                                     segs[4], segs[5], segs[6], segs[7], segs[4], segs[5]};
    EXPECT_EQ(back, want);
}

TEST_F(BndOutput, BadMaterialsAndUnwritableFiles)
{
    testing::internal::CaptureStderr();
    add(0, {0, 0, 1, 1});
    add(-2147483647 - 1, {0, 0, 1, 1});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Material number 0 has no boundary output"), std::string::npos);
    add(2147483647, {0, 0, 1, 1});  // a huge number sizes no table
    // A failed append takes its segments with it: the next plot's append
    // holds its own alone.
    testing::internal::CaptureStderr();
    write_bnd_output("no_such_directory/bnd.output");
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to write \"no_such_directory/bnd.output\""), std::string::npos) << err;
    add(7, {0, 0, 2, 2});
    write_bnd_output(path.c_str());
    EXPECT_EQ(slurp(path), "# Material Number: 7\n0 0\n2 2\n\n");
}

TEST_F(BndOutput, TheEmitterCollectsOnlyWhileBothSwitchesAreOn)
{
    drawn_begin(1);
    const float v[3] = {0, 1, 1}, x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
    const int nodes[3] = {0, 1, 2}, size = 3, cnt = 1;
    set_bnd_material(4);
    bnd_print = 1;
    bnd_collecting = 0;
    iso_lines_ucd2(v, 0.5, x, y, 3, nodes, &cnt, &size, 1, 0, 0);
    bnd_collecting = 1;
    iso_lines_ucd2(v, 0.5, x, y, 3, nodes, &cnt, &size, 1, 0, 0);
    bnd_print = bnd_collecting = 0;
    drawn_end(1);
    drawn_reset();
    write_bnd_output(path.c_str());
    EXPECT_EQ(slurp(path), "# Material Number: 4\n0.5 0\n0 0.5\n\n");
}

}  // namespace

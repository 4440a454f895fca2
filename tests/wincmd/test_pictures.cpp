// Pictures of window 1 drawn off screen after view, rendering and colour
// commands, saved as PPM and compared with numpy (check_window_pictures.py,
// started once for the program and asked about every picture).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"
#include "tests/support/check_server.h"
#include "tests/wincmd/wincmd_test.h"

namespace {

const std::string CHECK = std::string(KVX_SOURCE_DIR) + "/tests/wincmd/check_window_pictures.py";

// The picture checker (check_window_pictures.py serve), asked about
// every picture.
CheckServer &checker() {
    static CheckServer server(KVX_PYTHON_EXE, CHECK);
    return server;
}

class WindowPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_commands_once();
        SetDeferRedraw(0);
        ASSERT_TRUE(scene::open_sample("quad.brek"));
        run("reset view\nbg 1 1 1\nfg 0 0 0\nct hot\nlegend all=off axis2d=off axis3d=off\n");
    }
    static void run(const std::string &text)
    {
        EXPECT_EQ(run_typed(text).err, "") << text;
    }
    // Saves the window as NAME.ppm in the test's directory; the path.
    std::string save(const std::string &name)
    {
        std::string stem = dir.file(name);
        EXPECT_EQ(scene::save(stem), 0);
        // KVX_WINCMD_PICTURES names a directory that keeps a copy.
        if (const char *keep = std::getenv("KVX_WINCMD_PICTURES"))
            std::filesystem::copy_file(stem + ".ppm", std::string(keep) + "/" + name + ".ppm",
                                       std::filesystem::copy_options::overwrite_existing);
        return stem + ".ppm";
    }
    // Runs one check of check_window_pictures.py (its words separated by
    // blanks); true when it passed, and what it found wrong is shown.
    static bool check(const std::string &what, const std::vector<std::string> &files)
    {
        std::string request;
        for (char c : what)
            request += c == ' ' ? '\t' : c;
        for (const std::string &f : files)
            request += "\t" + f;
        const std::string answer = checker().ask(request);
        if (answer != "ok")
            std::printf("check_window_pictures: %s\n", answer.c_str());
        return answer == "ok";
    }
    kvxtest::TempDir dir;
};

TEST_F(WindowPictures, RotatingInStepsEqualsOneRotationAndDrawsEveryStep)
{
    run("pc var=rect3d_lin\nplot pc\nrotx 30\n");
    std::string once = save("once");
    SetUp();
    run("pc var=rect3d_lin\nplot pc\n");
    int before = WorkstationUpdates();
    run("rotx 10 3\n");
    EXPECT_EQ(WorkstationUpdates() - before, 3);
    EXPECT_TRUE(check("near", {save("steps"), once}));
    // Inside a batch of statements (joined by ';') nothing is drawn: the
    // window is only marked, and drawn once at the batch's end.
    before = WorkstationUpdates();
    run("rotx 10 36;\n");
    EXPECT_EQ(WorkstationUpdates(), before);
    EXPECT_EQ(GetFramePending(0), 1);
    run("rotx 10 0\n");
    EXPECT_EQ(WorkstationUpdates(), before + 1);
    EXPECT_EQ(GetFramePending(0), 0);
}

TEST_F(WindowPictures, FlipxySwapsTheAxesOfASquarePlot)
{
    run("pc var=rect2d_lin\nplot pc\n");
    std::string plain = save("plain");
    run("flipxy on\n");
    std::string flipped = save("flipped");
    run("flipxy off\n");
    EXPECT_TRUE(check("flipped", {plain, flipped}));
}

TEST_F(WindowPictures, FullViewportSpansItsDefault)
{
    run("pc var=rect2d_lin\nplot pc\nvp 0.3 0.7 0.3 0.7\n");
    EXPECT_TRUE(check("viewport 0.3 0.7", {save("small")}));
    run("vp full\n");
    EXPECT_TRUE(check("viewport 0.1 0.95", {save("full")}));
}

TEST_F(WindowPictures, BlackBackgroundAndInvertTwice)
{
    run("pc var=rect2d_lin\nplot pc\n");
    std::string first = save("first");
    run("invert\ninvert\n");
    EXPECT_TRUE(check("equal", {first, save("twice")}));
    run("bg 0 0 0\n");
    EXPECT_TRUE(check("black_corner", {save("black")}));
}

TEST_F(WindowPictures, TwoPointTableColoursTheCellsByItsInterpolation)
{
    run("defct bluered colors={0 0 0 1 1 1 0 0}\nct bluered\npc var=rect2d_lin\nplot pc\n");
    EXPECT_TRUE(check("bluered", {save("bluered")}));
}

TEST_F(WindowPictures, DepthcueRedrawsOnlyWhenEverythingIsAccepted)
{
    run("pc var=rect3d_lin\nplot pc\n");
    int before = WorkstationUpdates();
    EXPECT_NE(run_typed("depthcue type=nice start=2\n").err, "");
    EXPECT_EQ(WorkstationUpdates(), before);
    run("depthcue type=off start=0.3\n");
    EXPECT_EQ(WorkstationUpdates(), before + 1);
}

TEST_F(WindowPictures, FogFadesTheFarPartsTowardTheBackground)
{
    run("depthcue type=off\npc var=rect3d_lin\nplot pc\nrotx 30\nroty 30\n");
    std::string clear = save("clear");
    run("depthcue type=nice equation=linear start=0 end=1\n");
    std::string fog = save("fog");
    run("depthcue type=off\n");
    EXPECT_TRUE(check("fog", {clear, fog}));
}

TEST_F(WindowPictures, SlicePickShowsTheSliceAndLeavingShowsThePlotAgain)
{
    run("pc var=rect3d_lin\nplot pc\nrotx 20\nroty 30\n");
    std::string whole = save("whole");
    run("winmode slicepick\n");
    std::string sliced = save("sliced");
    run("winmode navigate\n");
    std::string back = save("back");
    EXPECT_TRUE(check("drawn", {sliced}));
    EXPECT_FALSE(check("near", {whole, sliced}));
    EXPECT_TRUE(check("near", {whole, back}));
}

}  // namespace

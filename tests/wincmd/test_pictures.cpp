// Pictures of window 1 drawn off screen after view, rendering and colour
// commands, saved as PPM and compared with numpy (check_window_pictures.py,
// started once for the program and asked about every picture).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"
#include "tests/engine/engine_test_util.h"
#include "tests/plots_draw/scene.h"
#include "tests/wincmd/wincmd_test.h"

namespace {

const std::string CHECK = std::string(KVX_SOURCE_DIR) + "/tests/wincmd/check_window_pictures.py";

// The picture checker (check_window_pictures.py serve): started at the
// program's first check, so that Python and numpy start once for the
// program rather than once for each check.  It is spoken to over a socket
// pair, so that a checker that has ended fails the check rather than the
// program (no SIGPIPE).
class Checker {
public:
    static Checker &get() {
        static Checker checker;
        return checker;
    }
    Checker(const Checker &) = delete;
    Checker &operator=(const Checker &) = delete;
    ~Checker() { stop(); }

    // The answer to one request (words separated by tabs): "ok", or what
    // is wrong.
    std::string ask(const std::string &request) {
        if (fd_ < 0 && !start()) return "the checker could not be started";
        const std::string line = request + "\n";
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                stop();
                return "the checker ended before the request";
            }
            done += static_cast<size_t>(n);
        }
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return answer;
            }
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                stop();
                return "the checker ended without an answer to: " + request;
            }
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

private:
    Checker() = default;
    bool start() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(sv[0]);
            ::close(sv[1]);
            return false;
        }
        if (pid == 0) {
            ::dup2(sv[1], 0);
            ::dup2(sv[1], 1);
            ::execl(KVX_PYTHON_EXE, KVX_PYTHON_EXE, CHECK.c_str(), "serve", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(sv[1]);
        fd_ = sv[0];
        pid_ = pid;
        pending_.clear();
        return true;
    }
    void stop() {
        if (fd_ >= 0) ::close(fd_);  // the end of its input ends it
        fd_ = -1;
        if (pid_ > 0)
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        pid_ = -1;
    }
    int fd_ = -1;
    pid_t pid_ = -1;
    std::string pending_;  // answers read past the last one taken
};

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
        const std::string answer = Checker::get().ask(request);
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

// korvexx with viewer windows in an area smaller than their frames: a
// tiny -geometry alone, and the same beside a front-end window given with
// -winid (as the front end starts the engine), on the 24-bit screen and on
// the 8-bit one.  The engine makes its windows, draws a 2-D and a 3-D plot,
// saves both pictures, lays out four windows and ends cleanly; its windows
// were made with a negative size, which the toolkit read as a huge one, and
// the engine died in the GL library's image put or of the X server's
// BadValue.  On the 8-bit screen, which GLX cannot draw on, it made no
// window at all and said nothing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/engine_test_util.h"

namespace {

using kvxtest::RunOptions;
using kvxtest::RunResult;

struct Drawn {
    RunResult result;
    std::string first, second;   // the saved pictures
};

// Run n draws its pictures into flatN.tif and solidN.tif.
Drawn draw_in_area(const kvxtest::TempDir &dir, int n, const std::string &display, const std::string &geometry,
                   unsigned long winid)
{
    const std::string samples = std::string(KVX_BINARY_DIR) + "/samples/";
    const std::string flat = "flat" + std::to_string(n), solid = "solid" + std::to_string(n);
    Drawn run;
    run.first = dir.file(flat + ".tif");
    run.second = dir.file(solid + ".tif");
    ::unlink(run.first.c_str());
    ::unlink(run.second.c_str());
    std::string script = "# small windows\n"
                         "open \"" + samples + "quad.brek\"\n"
                         "pc var=rect2d_lin\nplot pc\n"
                         "savewin filename=\"" + dir.file(flat) + "\" type=tif\nsavewin\n"
                         "winnew\n"
                         "block var=rect3d\nplot block\nrotx 30 2\n"
                         "savewin filename=\"" + dir.file(solid) + "\" type=tif\nsavewin\n"
                         "winnum 4\nwinnew\nwindel\n"
                         "echo \"still here\"\n";
    RunOptions o;
    o.args = {"-geometry", geometry};
    if (winid) {
        o.args.push_back("-winid");
        o.args.push_back(std::to_string(winid));
    }
    o.args.push_back(dir.write("small.kvx", script));
    o.input = "quit\n";
    o.cwd = dir.path();
    o.env = {{"DISPLAY", display}, {"HOME", dir.path()}, {"PATH", "/usr/bin:/bin"}};
    o.timeout_seconds = 120;
    run.result = kvxtest::run_engine(o);
    return run;
}

// Each picture's width and height as ImageMagick reads them, by path, in
// one call over all of them; a picture it cannot read is missing.
std::map<std::string, std::pair<int, int>> picture_sizes(const std::vector<std::string> &paths)
{
    std::string command = "identify -format '%i %w %h\\n'";
    for (const std::string &path : paths)
        command += " '" + path + "'";
    std::map<std::string, std::pair<int, int>> sizes;
    if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            std::string text(line);
            const size_t space = text.rfind(' ', text.rfind(' ') - 1);
            int w = 0, h = 0;
            if (space != std::string::npos && std::sscanf(text.c_str() + space, "%d %d", &w, &h) == 2)
                sizes[text.substr(0, space)] = {w, h};
        }
        pclose(p);
    }
    return sizes;
}

// A window's picture, of a size that a window of the least side gives up
// to the largest the area allows.
struct Expected {
    std::string where;   // the case
    std::string path;
    int largest;
};

void expect_drawn(const std::vector<Expected> &pictures)
{
    std::vector<std::string> paths;
    for (const Expected &e : pictures)
        paths.push_back(e.path);
    const auto sizes = picture_sizes(paths);
    for (const Expected &e : pictures) {
        SCOPED_TRACE(e.where);
        auto size = sizes.find(e.path);
        ASSERT_NE(size, sizes.end()) << e.path;
        const auto [w, h] = size->second;
        EXPECT_GE(w, 32);
        EXPECT_GE(h, 32);
        EXPECT_LE(w, e.largest);
        EXPECT_LE(h, e.largest);
    }
}

// The display name of the test server's screen.
std::string screen_of(int screen)
{
    std::string name = std::getenv("DISPLAY");
    size_t colon = name.rfind(':'), dot = name.rfind('.');
    if (dot != std::string::npos && colon != std::string::npos && dot > colon)
        name.resize(dot);
    return name + "." + std::to_string(screen);
}

TEST(SmallGeometry, WindowsOfAnyAreaDrawAndTheEngineGoesOn)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    kvxtest::TempDir dir;
    struct Case {
        const char *geometry;
        bool beside_front_end;
        int largest;   // the largest picture side the area allows
    } cases[] = {
        {"1x1+0+0", false, 64},   {"2x2+0+0", false, 64},  {"10x10+0+0", false, 64},
        {"20x20+0+0", false, 64}, {"20x20+0+0", true, 64}, {"640x480+5+5", true, 480},
    };
    std::vector<Expected> pictures;
    int n = 0;
    for (int screen : {0, 1}) {
        std::string display = screen_of(screen);
        Display *d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr) << display;
        // A window of the front end's size (371 x 556) at the left edge:
        // the engine keeps clear of it and lays its windows out beside it.
        Window front = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 371, 556, 0, 0, 0);
        XMapWindow(d, front);
        XSync(d, False);
        for (const Case &c : cases) {
            const std::string where = display + " " + c.geometry + (c.beside_front_end ? " beside the front end" : "");
            SCOPED_TRACE(where);
            Drawn run = draw_in_area(dir, n++, display, c.geometry, c.beside_front_end ? front : 0);
            EXPECT_FALSE(run.result.timed_out);
            EXPECT_EQ(run.result.status, 0) << run.result.err;
            EXPECT_NE(run.result.out.find("Graphics driver used for window 1: "), std::string::npos)
                << run.result.out;
            EXPECT_NE(run.result.out.find("still here"), std::string::npos) << run.result.out;
            EXPECT_EQ(run.result.err, "");
            pictures.push_back({where, run.first, c.largest});
            pictures.push_back({where, run.second, c.largest});
        }
        XDestroyWindow(d, front);
        XCloseDisplay(d);
    }
    expect_drawn(pictures);
}

}  // namespace

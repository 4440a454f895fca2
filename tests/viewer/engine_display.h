// For tests of the engine's own windows on an X server: the display opened
// as korvexx opens it (without its output on the test's), and a window's
// place as xwininfo reports it.
#ifndef KVX_TESTS_VIEWER_ENGINE_DISPLAY_H
#define KVX_TESTS_VIEWER_ENGINE_DISPLAY_H

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/windows/viewer.h"
#include "engine/windows/display.h"
#include "ruv/RuvDraw.h"
#include "ruv/ruv.h"
#include "ruv/ruvdraw.h"

namespace kvxtest {

// Opens the display, Ruv on it and the display slots; returns what the
// engine printed meanwhile (its driver lines), or "" with a test failure.
// A resource line, when given, goes to the toolkit as -xrm does; an area,
// when given, is the engine's -geometry, which its windows keep to.
inline std::string open_engine_display(XtAppContext *app, Display **display, const char *resource = nullptr,
                                       const char *area = nullptr)
{
    static char name[] = "korvexx", xrm[] = "-xrm", geometry[] = "-geometry";
    std::string line = resource ? resource : "", area_text = area ? area : "";
    char *argv[6] = {name};
    int argc = 1;
    if (resource) {
        argv[argc++] = xrm;
        argv[argc++] = &line[0];
    }
    if (area) {
        argv[argc++] = geometry;
        argv[argc++] = &area_text[0];
    }
    argv[argc] = nullptr;
    testing::internal::CaptureStdout();
    Widget shell = OpenDisplay(&argc, argv);
    if (!shell) {
        testing::internal::GetCapturedStdout();
        ADD_FAILURE() << "the display did not open";
        return "";
    }
    *app = XtWidgetToApplicationContext(shell);
    *display = XtDisplay(shell);
    RuvOpenRecord record{};
    record.display = *display;
    record.flags |= RUV_OPEN_DISPLAY;
    RuvDrawSetAppContext(*app);
    POpenPhigs(nullptr, 0, &record);
    InitDisplays();
    return testing::internal::GetCapturedStdout();
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool viewable = false;
};

// What xwininfo says of a window.
inline Geometry xwininfo(Window w)
{
    Geometry g;
    char command[128];
    std::snprintf(command, sizeof command, "xwininfo -id %lu 2>/dev/null", static_cast<unsigned long>(w));
    FILE *p = popen(command, "r");
    if (!p) return g;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::sscanf(line, " Absolute upper-left X: %d", &g.x);
        std::sscanf(line, " Absolute upper-left Y: %d", &g.y);
        std::sscanf(line, " Width: %d", &g.width);
        std::sscanf(line, " Height: %d", &g.height);
        if (std::strstr(line, "Map State: IsViewable")) g.viewable = true;
    }
    pclose(p);
    return g;
}

}  // namespace kvxtest

#endif

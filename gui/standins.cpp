// Stand-ins for windows not built yet (see standins.h).
#include "gui/standins.h"
#include "gui/file_select.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Logs calls as text lines in one shared list that callers can read and change;
// standin_window_call and gui_trace both append to it.
bool quiet_standins = false;

void record(const char *name, const std::string &args) { gui_trace(name, args); }

}  // namespace


std::vector<std::string> &gui_standin_calls() {
    // A static inside the function is made at the first call, so globals initialised elsewhere may
    // already log here.
    static std::vector<std::string> calls;
    return calls;
}

void gui_trace(const char *name, const std::string &args) {
    gui_standin_calls().push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
}

std::string &gui_output_text() {
    static std::string text;
    return text;
}

void gui_standins_quiet(bool quiet) { quiet_standins = quiet; }
bool gui_standins_are_quiet() { return quiet_standins; }


void standin_window_call(const char *name) { record(name, ""); }




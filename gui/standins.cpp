// Stand-ins for windows not built yet (see standins.h).
#include "gui/standins.h"
#include "gui/file_select.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool quiet_standins = false;

void record(const char *name, const std::string &args) { gui_trace(name, args); }

}  // namespace


std::vector<std::string> &gui_standin_calls() {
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

void movieParseViewInfo(char **lines, int count) {
    std::string args = std::to_string(count);
    for (int i = 0; i < count; ++i) args += std::string("|") + lines[i];
    record("movieParseViewInfo", args);
}
void movieSetEngine(const char *executable) { record("movieSetEngine", executable); }
void movieSetLauncher(const char *prefix) { record("movieSetLauncher", prefix); }
void lightCopyWindow(int from, int to) {
    record("lightCopyWindow", std::to_string(from) + " " + std::to_string(to));
}
void annotCopyWindow(int from, int to) {
    record("annotCopyWindow", std::to_string(from) + " " + std::to_string(to));
}

void standin_window_call(const char *name) { record(name, ""); }

void simOpen(int window, int sim_id) { record("simOpen", std::to_string(window) + " " + std::to_string(sim_id)); }

void simContinuePlotted(int window) { record("simContinuePlotted", std::to_string(window)); }


// The windows that follow the active window: lighting.
void lightLoadWindow(int window) { record("lightLoadWindow", std::to_string(window)); }
void lightSendCommand(int a, int b) { record("lightSendCommand", std::to_string(a) + " " + std::to_string(b)); }
void lightSendWindow() { record("lightSendWindow", std::to_string(active_window)); }
void simGetVariables(OpenFile *entry) { record("simGetVariables", entry && entry->name ? entry->name : ""); }

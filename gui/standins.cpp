// Stand-ins for windows not built yet (see standins.h).
#include "gui/standins.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool quiet_standins = false;

void record(const char *name, const std::string &args) {
    gui_standin_calls().push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
}

// A message's own line: handlers pass pointers into the reader's buffer
// whose text runs on past the message.
std::string first_line(const char *text) {
    const char *nl = std::strchr(text, '\n');
    return nl ? std::string(text, nl) : std::string(text);
}

}  // namespace

int active_window = 1;

std::vector<std::string> &gui_standin_calls() {
    static std::vector<std::string> calls;
    return calls;
}

std::string &gui_output_text() {
    static std::string text;
    return text;
}

void gui_standins_quiet(bool quiet) { quiet_standins = quiet; }

void show_message(int kind, const char *text) {
    record("show_message", std::to_string(kind) + " " + text);
    if (quiet_standins) return;
    static const char *const kinds[] = {"Error", "Warning", "Message"};
    std::fprintf(stderr, "korvex %s: %s%s", kinds[kind >= 0 && kind <= 2 ? kind : 2], text,
                 *text && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
}

void output_append_text(const char *text) {
    gui_output_text() += text;
    if (quiet_standins) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void command_log_append(const char *text) { record("command_log_append", text); }
void show_busy_indicator(int on) { (void)on; }
int proc_cleared_message(char *text) {
    record("proc_cleared_message", first_line(text));
    return 1;
}
int proc_newframe_message(char *text) {
    record("proc_newframe_message", first_line(text));
    return 0;
}
void draw_stopwatch(double tens, double units) {
    char args[64];
    std::snprintf(args, sizeof args, "%g %g", tens, units);
    record("draw_stopwatch", args);
}
int plot_type_index(const char *name) {
    if (std::strcmp(name, "curve") == 0) return 18;
    if (std::strcmp(name, "refl") == 0) return 19;
    return -1;
}
void curveAddplotMessage(char *text) { record("curveAddplotMessage", first_line(text)); }
void reflAddplotMessage(char *text) { record("reflAddplotMessage", first_line(text)); }
void proc_menu_message(char *line) { record("proc_menu_message", first_line(line)); }
void movieParseViewInfo(char **lines, int count) {
    std::string args = std::to_string(count);
    for (int i = 0; i < count; ++i) args += std::string("|") + lines[i];
    record("movieParseViewInfo", args);
}
void movieSetEngine(const char *executable) { record("movieSetEngine", executable); }
void movieSetLauncher(const char *prefix) { record("movieSetLauncher", prefix); }
void set_active_window(int window, int send) {
    record("set_active_window", std::to_string(window) + " " + std::to_string(send));
    active_window = window;
}
void delete_active_window(int send) {
    record("delete_active_window", std::to_string(active_window) + " " + std::to_string(send));
}
void lightCopyWindow(int from, int to) {
    record("lightCopyWindow", std::to_string(from) + " " + std::to_string(to));
}
void annotCopyWindow(int from, int to) {
    record("annotCopyWindow", std::to_string(from) + " " + std::to_string(to));
}
void palette_copy_message(int source, int destination) {
    record("palette_copy_message", std::to_string(source) + " " + std::to_string(destination));
}
void preferences_software_renderer() { record("preferences_software_renderer", ""); }

Widget main_window_init(Widget shell, const char *geometry) {
    record("main_window_init", geometry);
    XtVaSetValues(shell, XmNgeometry, geometry, nullptr);
    Widget form = XtVaCreateManagedWidget("mainForm", xmFormWidgetClass, shell, nullptr);
    XtVaCreateManagedWidget("mainLabel", xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                            XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                            nullptr);
    XtRealizeWidget(shell);
    return form;
}

// Stand-ins for windows not built yet (see standins.h).
#include "gui/standins.h"
#include "gui/palette_defaults.h"

#include "gui/attr_windows.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

bool quiet_standins = false;

void record(const char *name, const std::string &args) { gui_trace(name, args); }

// A message's own line: handlers pass pointers into the reader's buffer
// whose text runs on past the message.
std::string first_line(const char *text) {
    const char *nl = std::strchr(text, '\n');
    return nl ? std::string(text, nl) : std::string(text);
}

// A plain attribute record.
struct StandinRecord {
    char letters[8];
    int lineout;
};

void (*pending_answer)(int) = nullptr;

void add_operator(int type, const char *name, void *(*make)()) {
    WindowState &w = window_table[active_window];
    for (PlotRecord *p = w.plots; p; p = p->next) {
        if (!main_settings.apply_operators && !p->selected) continue;
        auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
        n->name = strdup(name);
        n->type = type;
        n->attributes = make();
        n->next = p->operators;
        p->operators = n;
        rebuild_plot_label(p);
    }
    refresh_attribute_windows();
    replot_window(active_window);
}

std::map<int, std::pair<std::string, std::string>> &open_files() {
    static std::map<int, std::pair<std::string, std::string>> files;
    return files;
}

}  // namespace

int active_window = 1;
int standin_simulation_file = -1;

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

// STAND-IN: of the window-management work, only what the curve window
// needs: a cleared window drops its pending curves.
int proc_cleared_message(char *text) {
    record("proc_cleared_message", first_line(text));
    int window = 0;
    if (std::sscanf(text, "Cleared window %d", &window) == 1) {
        if (window >= 1 && window < WINDOW_TABLE_SIZE) curveClearPending(window);
    } else if (std::strncmp(text, "Cleared all windows", 19) == 0) {
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) curveClearPending(w);
    }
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
void reflAddplotMessage(char *text) { record("reflAddplotMessage", first_line(text)); }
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
    // STAND-IN: the switch makes the new window's pending curves.
    if (window >= 1 && window < WINDOW_TABLE_SIZE) curveAddPendingPlots(window);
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

void standin_window_call(const char *name) { record(name, ""); }

void printPrintWindow() {
    record("printPrintWindow", "");
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;printwin\n", active_window);
    send_command(text);
}

void saveSaveWindow() {
    record("saveSaveWindow", "");
    char text[64];
    std::snprintf(text, sizeof text, "winset %d;savewin\n", active_window);
    send_command(text);
}

void mainLayoutMenuCB(int windows) {
    record("mainLayoutMenuCB", std::to_string(windows));
    char text[32];
    std::snprintf(text, sizeof text, "winnum %d\n", windows);
    send_command(text);
    int open = 0;
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) open += window_table[w].open ? 1 : 0;
    for (int w = 1; w < WINDOW_TABLE_SIZE && open < windows; ++w) {
        if (window_table[w].open) continue;
        window_table[w].open = 1;
        main_show_window_button(w, 1);
        ++open;
    }
}

void *standin_new_record() { return std::calloc(1, sizeof(StandinRecord)); }

void *standin_copy_record(const void *record) {
    auto *r = static_cast<StandinRecord *>(std::malloc(sizeof(StandinRecord)));
    std::memcpy(r, record, sizeof(StandinRecord));
    return r;
}

void standin_set_attributes(const char *window, void *record) {
    record ? gui_trace("set_attributes", window) : (void)0;
}

void standin_format_command(int window, int *counter, PlotRecord *plot, int no_redraw) {
    (void)no_redraw;
    const char *name = plot_type_names[plot->type];
    const char *var = send_plot_defvar(name, window, counter, plot->operators);
    if (*var && *var != '"') {
        std::free(plot->defvar);
        plot->defvar = strdup(var);
    }
    send_command((std::string(name) + " var=" + var).c_str());
}

void standin_format_operator(OperatorNode *node) {
    send_command((std::string(node->name) + "(").c_str());
    send_operator_expression(node->next);
    send_command(")");
}

void standin_format_option(OperatorNode *node) { send_command((std::string(",") + node->name).c_str()); }

void segment_set_name(OperatorNode *node, const char *name) {
    record("segment_set_name", std::string(node->name) + " " + name);
}

void standin_set_open_file(int index, const char *dir, const char *name) {
    open_files()[index] = {dir ? dir : "", name ? name : ""};
}

const char *open_file_dir(int index) {
    auto it = open_files().find(index);
    return it == open_files().end() ? nullptr : it->second.first.c_str();
}

const char *open_file_name(int index) {
    auto it = open_files().find(index);
    return it == open_files().end() ? nullptr : it->second.second.c_str();
}

int open_file_is_simulation(int index) { return open_file_sim_id(index) >= 0; }

int find_open_file(const char *dir, const char *name) {
    for (const auto &f : open_files())
        if (f.second.first == (dir ? dir : "") && f.second.second == (name ? name : "")) return f.first;
    return -1;
}

int open_file_sim_id(int index) { return index == standin_simulation_file ? 7 : -1; }

void simOpen(int window, int sim_id) { record("simOpen", std::to_string(window) + " " + std::to_string(sim_id)); }

void standin_clear_open_files() { open_files().clear(); }

int open_file_count() { return static_cast<int>(open_files().size()); }

// The start-up file becomes the one open file, as applying the file
// selection list would make it.
void fileInit(Widget, const char *input_file) {
    record("fileInit", input_file ? input_file : "(none)");
    if (!input_file) return;
    std::string path = input_file;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    standin_set_open_file(0, dir.c_str(), path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

int open_initial_file() {
    record("open_initial_file", open_file_name(0) ? open_file_name(0) : "");
    return 0;
}

void add_default_plots() { record("add_default_plots", ""); }

void send_open_commands(int window, int flag, int file, const char *dir, const char *name) {
    record("send_open_commands", std::to_string(window) + " " + std::to_string(flag) + " " + std::to_string(file) +
                                     " " + (dir ? dir : "-") + " " + (name ? name : "-"));
}

void use_list_add_plot(int window, int type, int id) {
    record("use_list_add_plot", std::to_string(window) + " " + std::to_string(type) + " " + std::to_string(id));
}
void use_list_remove_plot(int window, int id) {
    record("use_list_remove_plot", std::to_string(window) + " " + std::to_string(id));
}
void update_variable_menus() { record("update_variable_menus", ""); }
void rebuild_variable_menus() { record("rebuild_variable_menus", ""); }
void lineoutSendCommand() { record("lineoutSendCommand", ""); }
void reflSendVariable() { record("reflSendVariable", ""); }
void pickSendCommand() { record("pickSendCommand", ""); }
void pickUpdateWidgets() {}
void simContinuePlotted(int window) { record("simContinuePlotted", std::to_string(window)); }
void saveAutoSave(int window) { record("saveAutoSave", std::to_string(window)); }
void paletteSwapColors(int window) { record("paletteSwapColors", std::to_string(window)); }
void paletteReadConfig() {
    record("paletteReadConfig", "");
    palette_read_default_colors();
}
void paletteSendCommand(int a, int b, int c) {
    record("paletteSendCommand", std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}
void set_main_layout(int horizontal) {
    record("set_main_layout", std::to_string(horizontal));
    mainLayoutMenuCB(horizontal ? 2 : 1);
}
void open_manual(int number) { record("open_manual", std::to_string(number)); }
void save_settings(int answer) { record("save_settings", std::to_string(answer)); }
void ask_yes_no(const char *question, void (*answer)(int)) {
    record("ask_yes_no", question);
    pending_answer = answer;
}

int standin_answer_yes_no(int yes) {
    void (*answer)(int) = pending_answer;
    pending_answer = nullptr;
    if (!answer) return 0;
    answer(yes);
    return 1;
}

void apply_aslice_operator(int current) {
    record("apply_aslice_operator", std::to_string(current));
    add_operator(OP_ASLICE, "aslice", current ? asliceNewCurrentAttributes : asliceNewAttributes);
}
void apply_erase_operator(int current) {
    record("apply_erase_operator", std::to_string(current));
    add_operator(OP_ERASE, "erase", current ? eraseNewCurrentAttributes : eraseNewAttributes);
}
void apply_iselect_operator(int current) {
    record("apply_iselect_operator", std::to_string(current));
    add_operator(OP_ISELECT, "iselect", current ? iselectNewCurrentAttributes : iselectNewAttributes);
}
void helpShowTopic(int topic) { record("helpShowTopic", std::to_string(topic)); }

void helpCB(Widget, XtPointer topic, XtPointer) {
    record("helpCB", std::to_string(reinterpret_cast<long>(topic)));
}
void widgetHelpEventCB(Widget, XtPointer, XEvent *, Boolean *) {}
void set_help(Widget w, int topic) {
    XtPointer t = reinterpret_cast<XtPointer>(static_cast<long>(topic));
    XtAddCallback(w, XmNhelpCallback, helpCB, t);
    if (XtIsWidget(w)) XtAddEventHandler(w, ButtonReleaseMask, False, widgetHelpEventCB, t);
}
void relnotesShow() { record("relnotesShow", ""); }
void creditsShow() { record("creditsShow", ""); }

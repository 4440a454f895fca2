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

void reflAddplotMessage(char *text) { record("reflAddplotMessage", first_line(text)); }
void lightCopyWindow(int from, int to) {
    record("lightCopyWindow", std::to_string(from) + " " + std::to_string(to));
}
void annotCopyWindow(int from, int to) {
    record("annotCopyWindow", std::to_string(from) + " " + std::to_string(to));
}

void standin_window_call(const char *name) { record(name, ""); }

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


void lineoutSendCommand() { record("lineoutSendCommand", ""); }
void reflSendVariable() { record("reflSendVariable", ""); }
void pickSendCommand() { record("pickSendCommand", ""); }
void pickUpdateWidgets() {}


// The windows that follow the active window: palette, lighting, line-out,
// material selection, hints and curves.
void matselCopyWindowSelection(int from, int to) {
    record("matselCopyWindowSelection", std::to_string(from) + " " + std::to_string(to));
}
void lightLoadWindow(int window) { record("lightLoadWindow", std::to_string(window)); }
void lightSendCommand(int a, int b) { record("lightSendCommand", std::to_string(a) + " " + std::to_string(b)); }
void lightSendWindow() { record("lightSendWindow", std::to_string(active_window)); }
int standin_lineout_window = 0;
void *lineoutNewAttributes() {
    auto *r = static_cast<int *>(std::malloc(sizeof(int)));
    *r = standin_lineout_window;
    return r;
}
void lineoutFreeAttributes(void *record) { std::free(record); }
int lineout_targets_window(const void *record, int window) {
    return record && window > 0 && *static_cast<const int *>(record) == window;
}
void lineoutSetNewWindowPending(int flag) { record("lineoutSetNewWindowPending", std::to_string(flag)); }
void lineoutSetAttributes(void *) { record("lineoutSetAttributes", ""); }
void matselSetMaterials(int count, const int *numbers) { record("matselSetMaterials", std::to_string(count)); (void)numbers; }
void matselSetSelectedMaterials(int count, const unsigned char *) {
    record("matselSetSelectedMaterials", std::to_string(count));
}
const char *refl_line_name(const PlotRecord *) { return standin_refl_name.c_str(); }
std::string standin_refl_name;
void colorSendDefinitions(int all) { record("colorSendDefinitions", std::to_string(all)); }
void colorSendTable() { record("colorSendTable", ""); }
void annotSendCommand(int end, int all) { record("annotSendCommand", std::to_string(end) + " " + std::to_string(all)); }

// Stand-ins for the front end's windows that are not built yet: the movie,
// palette editor, lighting, annotation, reference line, pick, file, print,
// save and the remaining plot and operator attribute windows, the
// open-files table and the variable lists.  Each keeps the name and arguments of the
// function that will replace it, records its calls (tests read the
// record), and does the least that keeps the front end usable.
#ifndef KVX_GUI_STANDINS_H
#define KVX_GUI_STANDINS_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "gui/korvex.h"

// Every stand-in call, as "name args"; the message window records its
// messages here too (as "show_message KIND TEXT").
std::vector<std::string> &gui_standin_calls();
void gui_trace(const char *name, const std::string &args);
// The output window's text, as appended.
std::string &gui_output_text();
// When set, messages given before the message window exists are recorded
// only, not printed.
void gui_standins_quiet(bool quiet);
bool gui_standins_are_quiet();

extern int active_window;  // front-end numbering, 1-based

int proc_cleared_message(char *text);
int proc_newframe_message(char *text);
void draw_stopwatch(double tens, double units);
void reflAddplotMessage(char *text);
void movieParseViewInfo(char **lines, int count);
void movieSetEngine(const char *executable);
void movieSetLauncher(const char *prefix);
void set_active_window(int window, int send);
void delete_active_window(int send);
void lightCopyWindow(int from, int to);
void annotCopyWindow(int from, int to);
void palette_copy_message(int source, int destination);
void preferences_software_renderer();

// The windows opened from the menus.
void standin_window_call(const char *name);
void printPrintWindow();
void saveSaveWindow();
void mainLayoutMenuCB(int windows);

// The plot and operator windows' entries (see type_windows): a plain
// record; the attribute command "NAME var=VARIABLE"; the operator text
// "NAME(INNER)"; the plot option ",NAME".
void *standin_new_record();
void *standin_copy_record(const void *record);
void standin_set_attributes(const char *window, void *record);
void standin_format_command(int window, int *counter, PlotRecord *plot, int no_redraw);
void standin_format_operator(OperatorNode *node);
void standin_format_option(OperatorNode *node);

// STAND-INS for the window-management work (to be reconciled with it):
// the operator apply functions add an operator of their type, with the
// operator window's current (1) or default (0) record, to the selected
// plots of the active window (every plot with "Apply operators to all
// plots"), then replot the window.
void apply_aslice_operator(int current);
void apply_erase_operator(int current);
void apply_iselect_operator(int current);
// Answers the last yes/no question asked (tests); 0 when none waits.
int standin_answer_yes_no(int yes);

// The open-files table: entries the tests set.
void standin_set_open_file(int index, const char *dir, const char *name);
void standin_clear_open_files();
int open_file_count();

// The file selection window's start-up with the file of "-i" (or none),
// and the opening of that file with the plots it names.
void fileInit(Widget parent, const char *input_file);
int open_initial_file();
void add_default_plots();
// The open-files index that is a live simulation (id 7), or -1.
extern int standin_simulation_file;

#endif

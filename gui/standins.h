// Stand-ins for the front end's windows that are not built yet: the movie,
// palette editor, lighting, annotation, reference line, pick, line-out,
// material, species, block and group, simulation and the
// remaining plot and operator attribute windows, and the browsing of
// data files.  Each keeps the name and arguments of the
// function that will replace it, records its calls (tests read the
// record), and does the least that keeps the front end usable.
#ifndef KVX_GUI_STANDINS_H
#define KVX_GUI_STANDINS_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "gui/korvex.h"
#include "gui/animation.h"
#include "gui/block_select.h"
#include "gui/browse.h"
#include "gui/group_select.h"
#include "gui/movie_window.h"
#include "gui/open_files.h"
#include "gui/output_windows.h"
#include "gui/palette.h"
#include "gui/sim_window.h"
#include "gui/species_select.h"
#include "gui/stopwatch.h"
#include "gui/variable_menus.h"
#include "gui/window_manage.h"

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

void reflAddplotMessage(char *text);
void lightCopyWindow(int from, int to);
void annotCopyWindow(int from, int to);
void preferences_software_renderer();

// The windows opened from the menus.
void standin_window_call(const char *name);

// The plot and operator windows' entries (see type_windows): a plain
// record; the attribute command "NAME var=VARIABLE"; the operator text
// "NAME(INNER)"; the plot option ",NAME".
void *standin_new_record();
void *standin_copy_record(const void *record);
void standin_set_attributes(const char *window, void *record);
void standin_format_command(int window, int *counter, PlotRecord *plot, int no_redraw);
void standin_format_operator(OperatorNode *node);
void standin_format_option(OperatorNode *node);



// The windows that follow the active window.
void matselCopyWindowSelection(int from, int to);
void lightLoadWindow(int window);
void lightSendCommand(int a, int b);
void lightSendWindow();
// The line-out settings as a record, and whether they send line-outs to a
// new window from the given one (the stand-in's record is that window).
void *lineoutNewAttributes();
void lineoutFreeAttributes(void *record);
int lineout_targets_window(const void *record, int window);
void lineoutSetNewWindowPending(int flag);
void lineoutSetAttributes(void *record);
extern int standin_lineout_window;
// The material window learns the window's file.
void matselSetMaterials(int count, const int *numbers);
// The species window's material flags into the material selection window.
void matselSetSelectedMaterials(int count, const unsigned char *flags);
// The name of a reference line plot's line (empty: none).
const char *refl_line_name(const PlotRecord *plot);
extern std::string standin_refl_name;
// What the colour table and annotation windows send into the movie
// window's command file.
void colorSendDefinitions(int all);
void colorSendTable();
void annotSendCommand(int end, int all);

#endif

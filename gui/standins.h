// Stand-ins for the front end's windows that are not built yet: the
// palette editor, colour table, species, block and group and the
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
#include "gui/annot_window.h"
#include "gui/block_select.h"
#include "gui/browse.h"
#include "gui/group_select.h"
#include "gui/light_window.h"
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

void preferences_software_renderer();

// The windows opened from the menus.
void standin_window_call(const char *name);




// The windows that follow the active window.

#endif

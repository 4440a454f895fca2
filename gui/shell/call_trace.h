// The front end's call trace: the windows record the calls that tests
// read back ("name args"), and the message window records its messages
// here too.  The header also gathers the window modules' headers for the
// files that drive several windows.
#ifndef KVX_GUI_CALL_TRACE_H
#define KVX_GUI_CALL_TRACE_H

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

// Every traced call, as "name args"; the message window records its
// messages here too (as "show_message KIND TEXT").
std::vector<std::string> &gui_calls();
void gui_trace(const char *name, const std::string &args);
// The output window's text, as appended.
std::string &gui_output_text();
// When set, messages given before the message window exists are recorded
// only, not printed.
void gui_messages_quiet(bool quiet);
bool gui_messages_are_quiet();

#endif

// The front end's call trace: the windows record the calls that tests
// read back ("name args"), and the message window records its messages
// here too.
#ifndef KVX_GUI_CALL_TRACE_H
#define KVX_GUI_CALL_TRACE_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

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

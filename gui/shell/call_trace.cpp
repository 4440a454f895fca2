// The front end's call trace and message switches (see call_trace.h).
#include "gui/shell/call_trace.h"

#include <string>

namespace {

bool quiet_messages = false;

}  // namespace

std::vector<std::string> &gui_calls() {
    // Built on first use, so a call traced during another file's static construction still finds a
    // live vector.
    static std::vector<std::string> calls;
    return calls;
}

void gui_trace(const char *name, const std::string &args) {
    // Empty args give the bare name, with no trailing space to match.
    gui_calls().push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
}

std::string &gui_output_text() {
    static std::string text;
    return text;
}

void gui_messages_quiet(bool quiet) { quiet_messages = quiet; }
bool gui_messages_are_quiet() { return quiet_messages; }


// Generated command texts run at once.
#include <cstddef>
#include <string>

#include "engine/lang/parse.h"
#include "engine/lang/pt.h"
#include "engine/shell/input.h"

namespace {
std::size_t stack_depth() {
    std::size_t n = 0;
    for (const InputSource *s = InputStack; s; s = s->next) ++n;
    return n;
}
}  // namespace

void RunCommandString(const char *text) {
    if (!text || !*text) return;
    // A text without its final newline would run on into standard input
    // and wait there; it is ended here.
    std::string line = text;
    if (line.back() != '\n') line += '\n';
    log_write(line.c_str());
    // Only the pushed text runs now: the statements of a script below it
    // wait for their turn, after the caller has finished.
    std::size_t below = stack_depth();
    input_push_string(line.c_str());
    while (stack_depth() > below) pt_freetree(run_statement(1));
}

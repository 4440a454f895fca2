// The language and control commands.
#include "engine/commands/handle_lang.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "common/safe_file.h"
#include "engine/data/expr.h"
#include "engine/shell/debug.h"
#include "engine/lang/eval.h"
#include "engine/commands/handle_frame.h"
#include "engine/shell/history.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "ruv/ruv.h"
#include "engine/shell/run_settings.h"
#include "engine/shell/child.h"

namespace {

constexpr size_t CAT_CHUNK = 64 * 1024;

void cat_error(const char *name, int error) { std::fprintf(stderr, "cat: %s: %s\n", name, std::strerror(error)); }

}  // namespace

// A missing cell is false, and so is a number that pt_truncate turns into 0, whatever its text
// says. Any other cell is judged by its text: empty is false, so a string cell holding 0 counts as
// true.
bool lang_condition_holds(const PtCell *condition) {
    if (!condition) return false;
    if (condition->type == NUM_NODE && pt_truncate(condition->value) == 0) return false;
    return condition->text && condition->text[0] != '\0';
}

// Copies the file to stdout chunk by chunk and returns 0, or -1 after reporting an open or read
// error on stderr. What was written before a failed read stays written.
int lang_cat_file(const char *name) {
    std::string path = expand_home(name);
    // A file a writer holds under a lease while it cuts back its end is
    // waited for as the writers wait, said within seconds.
    int fd = safe_open_read(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        cat_error(path.c_str(), errno);
        return -1;
    }
    std::vector<char> chunk(CAT_CHUNK);
    int result = 0;
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // A signal that interrupts the read is no failure: nothing was read, so the read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            cat_error(path.c_str(), errno);
            result = -1;
        }
        // Zero is the end of the file, a negative count the error reported above; past this line n
        // is positive and fits the cast.
        if (n <= 0) break;
        std::fwrite(chunk.data(), 1, static_cast<size_t>(n), stdout);
    }
    std::fflush(stdout);
    ::close(fd);
    return result;
}

// The whole command is one argument after -c, so the shell itself splits it and handles quotes and
// pipes. A null command is passed as an empty one.
int lang_run_shell(const char *command) {
    char sh[] = "sh", dash_c[] = "-c";
    char *const argv[] = {sh, dash_c, const_cast<char *>(command ? command : ""), nullptr};
    return RunProgramAndWait("/bin/sh", argv, false);
}

// The branches are evaluated here, so only the chosen one runs. Given a condition followed by x, y
// and z, a true condition returns the value of x; a false one evaluates y, then z, and returns the
// value of z, or none when there is no else part.
PtCell *handle_if(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (lang_condition_holds(handle_positional(n_named, args, 0)))
        return pt_eval(handle_positional(n_named, args, 1));
    PtCell *value = nullptr;
    for (int i = 2; i < n_pos; ++i) {
        // Only the last else value is returned, so the one before it is freed here.
        pt_freetree(value);
        value = pt_eval(handle_positional(n_named, args, i));
    }
    return value;
}

// Returns a copy because the argument cells stay the evaluator's while the caller owns the result.
PtCell *handle_progn(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    return n_pos > 0 ? pt_copy(handle_positional(n_named, args, n_pos - 1)) : nullptr;
}

// A name counts as defined when it is a symbol, an alias or a defvar. A wrong number of arguments
// gives 0, not an error.
PtCell *handle_defined(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (n_pos != 1) return pt_new_i(0);
    const char *name = arg_text(handle_positional(n_named, args, 0));
    bool known = sym_lookup(name, SYM_ANY) || sym_find_alias(name, 0) || defvar_exists(name);
    return pt_new_i(known ? 1 : 0);
}

PtCell *handle_echo(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    InfoMsg(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}

PtCell *handle_error(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    PtCell *text = handle_positional(n_named, args, 0);
    ErrorMsg(text ? arg_text(text) : "unspecified error");
    return nullptr;
}

PtCell *handle_warning(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    WarningMsg(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}

PtCell *handle_debug(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    int handle_before = DebugFlags.handle;
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    PtCell *api = sym_named_arg(entry, args, "api");
    // This check comes before any switch is stored, so a refused api value leaves the debug flags
    // as they were.
    if (api && arg_int(api) > DEBUG_API_MAX_FD) {
        ErrorMsgf("named actual arg `api' of function `%s' must be %d or %d (0 turns it off)", invoked_as,
                  DEBUG_API_MIN_FD, DEBUG_API_MAX_FD);
        return nullptr;
    }
    const struct {
        const char *keyword;
        int *flag;
    } switches[] = {
        {"lex", &DebugFlags.lex},       {"alias", &DebugFlags.alias}, {"parse", &DebugFlags.parse},
        {"handle", &DebugFlags.handle}, {"cmd", &DebugFlags.cmd},     {"bypass", &DebugFlags.bypass},
    };
    for (const auto &s : switches)
        if (PtCell *v = sym_named_arg(entry, args, s.keyword)) *s.flag = arg_int(v);
    if (PtCell *v = sym_named_arg(entry, args, "label")) {
        // A changed label flag redraws every display, so an unchanged value skips that work.
        if (arg_int(v) != DebugFlags.label) {
            DebugFlags.label = arg_int(v);
            UpdateAllDisplays();
        }
    }
    if (api) {
        DebugFlags.api = arg_int(api) > 0 ? arg_int(api) : 0;
        DBApiTraceFd = DebugFlags.api;
    }
    // When this very call turns handle tracing on, the trace at the top ran with the flag still
    // off, so the call is printed now.
    if (!handle_before && DebugFlags.handle) sym_print_call(invoked_as, entry, n_named, n_pos, args);
    return nullptr;
}

PtCell *handle_history(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    history_list(arg_int(handle_positional(n_named, args, 0)));
    return nullptr;
}

PtCell *handle_monitor(const char *, SymTabEntry *, int, int, PtCell **) {
    ToggleMonitor();
    return nullptr;
}

PtCell *handle_pause(const char *, SymTabEntry *, int, int, PtCell **) {
    input_pause();
    return nullptr;
}

PtCell *handle_source(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    const char *name = arg_text(handle_positional(n_named, args, 0));
    // A statement whose fan-out was stopped starts nothing more.
    if (input_fanout_stopped()) return nullptr;
    input_push_string("\n");
    // The engine's own command files are not logged.
    input_source_script(name, std::strstr(name, "korvex.") ? 0 : 1);
    return nullptr;
}

PtCell *handle_sh(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    lang_run_shell(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}

PtCell *handle_cat(const char *, SymTabEntry *, int n_named, int, PtCell **args) {
    lang_cat_file(arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}

// Splits at the first '=' only: A=b=c sets A to b=c, and A= sets it to an empty value. A text that
// is empty or starts with '=' is refused.
PtCell *handle_setenv(const char *invoked_as, SymTabEntry *, int n_named, int, PtCell **args) {
    std::string text = arg_text(handle_positional(n_named, args, 0));
    size_t eq = text.find('=');
    std::string name = text.substr(0, eq);
    if (name.empty()) {
        handle_arg_error(1, text.c_str(), invoked_as, "is not of the form NAME=VALUE");
        return nullptr;
    }
    // NAME alone removes the variable, as putenv does.
    if (eq == std::string::npos)
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), text.c_str() + eq + 1, 1);
    return nullptr;
}

// No value is returned after the call, so CleanExit must not come back.
PtCell *handle_end(const char *, SymTabEntry *, int, int, PtCell **) { CleanExit(EXIT_ORDERLY); }

// Message output: five reporting functions and their switches.
#include "engine/shell/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "brek/brek.h"
#include "common/safe_file.h"
#include "ruv/ruv.h"

namespace {
int error_output = 1;
int warning_output = 1;
int fatal_output = 1;
int info_output = 1;

// Texts already printed in the running command, each with the number of
// times it came again and was dropped, in the order first printed; past
// the cap new texts are printed without being kept.
constexpr size_t COMMAND_MESSAGES_KEPT = 4096;
int command_depth = 0;
std::unordered_map<std::string, long> command_messages;
std::vector<const std::string *> command_order;

const char *or_empty(const char *text) { return text ? text : ""; }

// Keys are the class letter and the text.
constexpr char ERROR_CLASS = 'E', WARNING_CLASS = 'W';

// True when the text (with its class) was printed before in this command;
// the repeat is counted.
bool repeated_in_command(char cls, const char *text) {
    if (command_depth == 0) return false;
    std::string key = cls + std::string(text);
    auto found = command_messages.find(key);
    if (found != command_messages.end()) {
        ++found->second;
        return true;
    }
    if (command_messages.size() < COMMAND_MESSAGES_KEPT) {
        auto added = command_messages.emplace(std::move(key), 0).first;
        command_order.push_back(&added->first);
    }
    return false;
}

// At the end of a command, each text that came again once more with the
// number of its dropped repeats.
void report_dropped_repeats() {
    for (const std::string *key : command_order) {
        long dropped = command_messages[*key];
        if (dropped == 0) continue;
        bool error = (*key)[0] == ERROR_CLASS;
        if (!(error ? error_output : warning_output)) continue;
        std::fprintf(stderr, "%s%s (%ld more like this)\n", error ? "Korvex Error: " : "Korvex Warning: ",
                     key->c_str() + 1, dropped);
    }
    command_order.clear();
    command_messages.clear();
}
}  // namespace

void MsgCommandBegin() {
    if (command_depth++ == 0) {
        command_order.clear();
        command_messages.clear();
    }
}

void MsgCommandEnd() {
    if (command_depth > 0 && --command_depth == 0) report_dropped_repeats();
}

void ErrorMsg(const char *text) {
    if (error_output && !repeated_in_command(ERROR_CLASS, or_empty(text)))
        std::fprintf(stderr, "Korvex Error: %s\n", or_empty(text));
}

void WarningMsg(const char *text) {
    if (warning_output && !repeated_in_command(WARNING_CLASS, or_empty(text)))
        std::fprintf(stderr, "Korvex Warning: %s\n", or_empty(text));
}

const char *const MEMORY_FATAL =
    "Korvex is unable to allocate any more memory.\n"
    "Talk to the system administrator to see if more memory can be allocated to your processes.";

void FatalMsg(const char *text) {
    if (fatal_output) std::fprintf(stderr, "Korvex Fatal Error: %s\n", or_empty(text));
    safe_drop_unfinished();
    Terminate(FATAL_EXIT_STATUS);
}

void FatalMsgNow(const char *text) {
    if (fatal_output) {
        const char *parts[] = {"Korvex Fatal Error: ", or_empty(text), "\n"};
        for (const char *part : parts)
            for (std::size_t left = std::strlen(part); left > 0;) {
                const ssize_t n = ::write(STDERR_FILENO, part, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                part += n;
                left -= static_cast<std::size_t>(n);
            }
    }
    safe_drop_unfinished();
    ::_exit(FATAL_EXIT_STATUS);
}

void ErrorMsgf(const char *format, ...) {
    char buf[ERRORMSGF_BUFSIZE];
    va_list ap;
    va_start(ap, format);
    // vsnprintf cuts an over-long text at the buffer's end.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    ErrorMsg(buf);
}

void InfoMsg(const char *text) {
    if (info_output) std::fprintf(stdout, "%s\n", or_empty(text));
}

int SetMsgOutput(const char *class_name, int on) {
    if (!class_name) return -1;
    on = on != 0;
    if (std::strcmp(class_name, "error") == 0) {
        error_output = on;
        if (!on) DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    } else if (std::strcmp(class_name, "warn") == 0) {
        warning_output = on;
    } else if (std::strcmp(class_name, "fatal") == 0) {
        fatal_output = on;
    } else {
        return -1;
    }
    return on;
}

void SetInfoOutput(int on) { info_output = on != 0; }

int GetInfoOutput() { return info_output; }

void Terminate(int status) { std::exit(status); }

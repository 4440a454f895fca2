// Message output: five reporting functions and their switches, and text
// from outside the engine shown as a terminal may be given it.
#include "engine/shell/messages.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "brek/brek.h"
#include "common/safe_file.h"
#include "common/user_text.h"
#include "ruv/ruv.h"

namespace {
// Prints errors, warnings and fatal messages on stderr and information on stdout, each class
// behind its own switch. Errors and warnings also pass a repeat filter, which works between
// MsgCommandBegin and MsgCommandEnd: the first copy of a text is printed, later ones are counted,
// and the outermost end reports the counts. Fatal messages skip the filter and end the process.
// ShownFormat does the work of printf but sends string arguments through user_text_shown;
// ErrorMsgf builds on it and hands its text to ErrorMsg. The switches and the filter's tables are
// plain globals without locking.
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
// Points at the keys inside command_messages. An unordered_map keeps its elements in place when it
// rehashes, so the pointers hold until the map is cleared; both containers must be cleared
// together.
std::vector<const std::string *> command_order;

const char *or_empty(const char *text) { return text ? text : ""; }

// Keys are the class letter and the text.
constexpr char ERROR_CLASS = 'E', WARNING_CLASS = 'W';

// True when the text (with its class) was printed before in this command;
// the repeat is counted.
bool repeated_in_command(char cls, const char *text) {
    if (command_depth == 0) return false;
    // The class letter keeps an error and a warning of the same wording apart, each with its own
    // count.
    std::string key = cls + std::string(text);
    auto found = command_messages.find(key);
    if (found != command_messages.end()) {
        ++found->second;
        return true;
    }
    if (command_messages.size() < COMMAND_MESSAGES_KEPT) {
        // The count starts at 0 because the first copy is printed: a text sent three times ends
        // with 2, reported as "(2 more like this)".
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
        // The switch is looked at again here, so a class turned off during the command gets no
        // summary either.
        if (!(error ? error_output : warning_output)) continue;
        std::fprintf(stderr, "%s%s (%ld more like this)\n", error ? "Korvex Error: " : "Korvex Warning: ",
                     key->c_str() + 1, dropped);
    }
    command_order.clear();
    command_messages.clear();
}
}  // namespace

void MsgCommandBegin() {
    // Only the outermost command starts with empty tables; a nested one shares them, so a text
    // repeated across nested commands is still printed once.
    if (command_depth++ == 0) {
        command_order.clear();
        command_messages.clear();
    }
}

void MsgCommandEnd() {
    // An end without a matching begin is ignored, which keeps the depth from going below 0.
    if (command_depth > 0 && --command_depth == 0) report_dropped_repeats();
}

void ErrorMsg(const char *text) {
    // The switch is tested first, so a text silenced by it is not recorded: if errors are turned
    // on again, its next copy is printed in full.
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

// Needs neither the heap nor stdio: the parts go straight to write(2), and _exit skips the exit
// handlers, static destructors and stdio flushing that FatalMsg goes through by way of std::exit.
void FatalMsgNow(const char *text) {
    if (fatal_output) {
        const char *parts[] = {"Korvex Fatal Error: ", or_empty(text), "\n"};
        for (const char *part : parts)
            for (std::size_t left = std::strlen(part); left > 0;) {
                const ssize_t n = ::write(STDERR_FILENO, part, left);
                if (n < 0 && errno == EINTR) continue;
                // Gives up on this part only. The loop must not go on after a failed write, or a
                // closed stderr would keep the process from ever ending.
                if (n <= 0) break;
                part += n;
                left -= static_cast<std::size_t>(n);
            }
    }
    safe_drop_unfinished();
    ::_exit(FATAL_EXIT_STATUS);
}

void ErrorMsgf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = ShownFormat(format, ap);
    va_end(ap);
    if (text.size() > ERRORMSGF_BUFSIZE - 1) {
        // text[cut] is the first byte dropped. While it is a continuation byte the cut moves back,
        // at most three times, as a UTF-8 character has no more of them. If the cut falls on the
        // last byte of E2 82 AC, two steps reach E2 and the whole character goes.
        std::size_t cut = ERRORMSGF_BUFSIZE - 1;
        // Not inside a UTF-8 character.
        for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        text.resize(cut);
    }
    ErrorMsg(text.c_str());
}

std::string ShownText(const char *text) {
    return text ? user_text_shown(text, std::strlen(text)) : std::string();
}

std::string ShownTextFit(const char *text, int width) {
    const std::size_t want = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::size_t chars = 0;
    std::string out = text ? user_text_shown(text, std::strlen(text), want, &chars) : std::string();
    // Relies on user_text_shown reporting no more than want characters; the subtraction is
    // unsigned and would wrap otherwise.
    out.append(want - chars, ' ');
    return out;
}

namespace {

// One conversion of a format: its text with '*' replaced by the numbers
// given, printed by snprintf with its one value.
template <typename T>
void append_converted(std::string &out, const std::string &spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the NUL, so 127 characters still fit in small and
    // 128 need the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

// A %s: shown, then cut to the precision and padded to the width, both in
// characters.
void append_shown(std::string &out, const char *text, bool left, int width, int precision) {
    if (!text) text = "(null)";
    std::size_t chars = 0;
    const std::size_t most = precision >= 0 ? static_cast<std::size_t>(precision) : static_cast<std::size_t>(-1);
    // The length comes from strlen even when a precision is given, so the argument must end with a
    // NUL; printf's way of printing an unterminated array with "%.5s" does not work here.
    std::string shown = user_text_shown(text, std::strlen(text), most, &chars);
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > chars ? width - chars : 0;
    if (!left) out.append(pad, ' ');
    out += shown;
    if (left) out.append(pad, ' ');
}

}  // namespace

std::string ShownFormat(const char *format, va_list ap) {
    std::string out;
    if (!format) return out;
    va_list args;
    // Values are taken from a copy, which leaves the caller's ap where it was. Text outside
    // conversions is copied unchanged, so outside text belongs in an argument, not in the format.
    va_copy(args, ap);
    for (const char *p = format; *p;) {
        if (*p != '%') {
            const char *next = std::strchr(p, '%');
            if (!next) next = p + std::strlen(p);
            out.append(p, next);
            p = next;
            continue;
        }
        ++p;
        std::string flags;
        while (*p && std::strchr("-+ #0'", *p)) flags += *p++;
        int width = -1, precision = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            // As in printf, a negative '*' width means left-justified: -8 becomes the flag '-' and
            // width 8.
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            width = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) width = width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                // A negative value counts as no precision, since the later tests ask for 0 or
                // more.
                precision = va_arg(args, int);
                ++p;
            } else {
                while (std::isdigit(static_cast<unsigned char>(*p))) precision = precision * 10 + (*p++ - '0');
            }
        }
        std::string length;
        while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
        const char conv = *p;
        // A format that ends inside a conversion loses that piece: "abc%5" gives "abc".
        if (!conv) break;
        ++p;
        // The numbers are written into the spec, so snprintf needs just the one value: "%-*ld"
        // with 6 becomes "%-6ld".
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        spec += length;
        spec += conv;
        switch (conv) {
        case '%':
            out += '%';
            break;
        case 's':
            append_shown(out, va_arg(args, const char *), flags.find('-') != std::string::npos, width, precision);
            break;
        case 'c': {
            // Only a printable ASCII character is printed as it is.
            int c = va_arg(args, int);
            append_converted(out, spec, c >= 0x20 && c < 0x7F ? c : USER_TEXT_STAND_IN);
            break;
        }
        case 'd':
        case 'i':
            // The type given to va_arg must match what the caller passed, or later values are
            // misread. The h and hh forms fall to int, because variadic arguments are promoted;
            // the spec still carries the letters and snprintf narrows the value.
            if (length == "l")
                append_converted(out, spec, va_arg(args, long));
            else if (length == "ll" || length == "q")
                append_converted(out, spec, va_arg(args, long long));
            else if (length == "z")
                append_converted(out, spec, va_arg(args, std::ptrdiff_t));  // ssize_t
            else if (length == "j")
                append_converted(out, spec, va_arg(args, std::intmax_t));
            else if (length == "t")
                append_converted(out, spec, va_arg(args, std::ptrdiff_t));
            else
                append_converted(out, spec, va_arg(args, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == "l")
                append_converted(out, spec, va_arg(args, unsigned long));
            else if (length == "ll" || length == "q")
                append_converted(out, spec, va_arg(args, unsigned long long));
            else if (length == "z")
                append_converted(out, spec, va_arg(args, std::size_t));
            else if (length == "j")
                append_converted(out, spec, va_arg(args, std::uintmax_t));
            else if (length == "t")
                append_converted(out, spec, va_arg(args, std::size_t));
            else
                append_converted(out, spec, va_arg(args, unsigned));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                append_converted(out, spec, va_arg(args, long double));
            else
                append_converted(out, spec, va_arg(args, double));
            break;
        case 'p':
            append_converted(out, spec, va_arg(args, void *));
            break;
        // No argument is taken here, so a new conversion needs its own case before formats use it;
        // otherwise the values after it shift.
        default:
            // No other conversion is used (%n never): the text stays as written.
            out += spec;
            break;
        }
    }
    va_end(args);
    return out;
}

std::string ShownFormatf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = ShownFormat(format, ap);
    va_end(ap);
    return text;
}

void InfoMsg(const char *text) {
    if (info_output) std::fprintf(stdout, "%s\n", or_empty(text));
}

// Returns the new state as 0 or 1, or -1 for a null or unknown class name. Information output is
// not a class here; SetInfoOutput handles it.
int SetMsgOutput(const char *class_name, int on) {
    if (!class_name) return -1;
    on = on != 0;
    if (std::strcmp(class_name, "error") == 0) {
        error_output = on;
        // Only switching off reaches DBSetErrorLevel; switching on again changes error_output
        // alone.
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

// std::exit flushes stdio and runs exit handlers and static destructors, but does not unwind the
// stack: destructors of the callers' local objects do not run.
void Terminate(int status) { std::exit(status); }

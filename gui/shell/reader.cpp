// The engine output reader: cuts the engine's byte stream into messages,
// recognises the prompt, and hands each message to the handler of the
// first table entry whose whole line it is (common/link_lines.h); every
// other line goes to the output window.
#include "common/link_lines.h"
#include "gui/shell/reader.h"

#include "gui/controls/annot_window.h"
#include "gui/controls/cmap_window.h"
#include "gui/controls/light_window.h"
#include "gui/controls/movie_window.h"
#include "gui/controls/palette.h"
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/animation.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/stopwatch.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/window_manage.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Turns the engine's byte stream into handler calls and keeps what the handlers learn.
// read_engine_output passes each read to engine_output_received, which appends to one buffer, cuts
// it at prompts and line ends, looks each whole line up in this table and dispatches a copy of the
// message. Handlers record window modes, picked zones and the driver here or pass the news to
// other windows, while a prompt marks the engine idle and lets a queued command go out.
// init_symbol_table has to run before the first output, or message lines would end up as plain
// text.
KorvexSymbol KorvexSymbolTable[MAX_KORVEX_SYMBOLS];
int nSymbols = 0;
// Set when a prompt is consumed; in this code only reset_engine_output clears it.
int engine_idle = 0;
int first_prompt_seen = 0;
int graphics_driver = -1;
int window_modes[ENGINE_WINDOWS];
int picked_zones[ENGINE_WINDOWS];

static_assert(ENGINE_WINDOWS == KVX_LINK_WINDOWS, "the link's window range");

namespace {

// Unconsumed engine output; handlers get copies of their own message.
std::string buffer;

// A message whose end is not yet found. start is an index into buffer, so it must be moved back
// whenever bytes are erased from the front.
struct Pending {
    KorvexHandler handler = nullptr;  // none: no message pending
    std::size_t start = 0;
    int mode = 0;
};
Pending pending;
// Set while handlers run: output read by a nested event loop inside a
// handler is only appended, and the running dispatch takes it up.
bool dispatching = false;
// Noted while bytes are appended, also by a nested call that then returns early; the running
// dispatch picks it up when its loop ends.
bool prompt_arrived = false;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The message's first line, newline included when there is one.
std::string line_of(const char *text) {
    const char *nl = std::strchr(text, '\n');
    return nl ? std::string(text, nl + 1) : std::string(text);
}

// Text from a given character of the message's line on.
std::string line_from(const char *text, std::size_t skip) {
    std::string line = line_of(text);
    return skip < line.size() ? line.substr(skip) : std::string();
}

// Accepts 0 to ENGINE_WINDOWS - 1. The handlers call it before using a number as an index, and on
// false they drop the message, which the user has then been told about.
bool window_ok(int window, const char *message) {
    if (window >= 0 && window < ENGINE_WINDOWS) return true;
    char text[160];
    std::snprintf(text, sizeof text, "Invalid window id %d. The number must be between 0 and %d.\n", window,
                  ENGINE_WINDOWS);
    show_message(0, text);
    (void)message;
    return false;
}

void handle_error_message(char *text) {
    // Skips the 13 characters the table compares and the one after them; a line with nothing
    // beyond that gives an empty text.
    show_message(0, line_from(text, 14).c_str());
}

void handle_warning_message(char *text) {
    std::string line = line_of(text);
    // The whole line has to match, newline included, so a warning that merely contains these words
    // is shown like others and leaves the preferences alone.
    std::string exact = std::string(KVX_FE_SOFTWARE_RENDERER_LINE) + "\n";
    if (line == exact) {
        preferences_software_renderer();
        show_message(1, "Switching to the software renderer since it is not possible to renderer 3d images with "
                        "the X11 driver.");
        return;
    }
    show_message(1, line_from(text, 16).c_str());
}

void handle_cleared_message(char *text) {
    if (proc_cleared_message(text)) log_engine_line(text);
}

void handle_newframe_message(char *text) {
    if (proc_newframe_message(text)) log_engine_line(text);
}

void handle_driver_message(char *text) {
    set_graphics_driver(text);
    log_engine_line(text);
}

void handle_busy_message(char *text) {
    double v = 0;
    // "%lf" also reads "nan" and "inf", which the arithmetic below could not turn into a dial
    // position.
    if (std::sscanf(text, "Busy: %lf", &v) != 1 || !std::isfinite(v)) return;
    // Splits the value into tens and the rest: 37 gives 3.7 and 37 - 30 = 7.
    draw_stopwatch(v / 10, v - 10 * std::trunc(v / 10));
}

void handle_addplot_message(char *text) {
    char word[256];
    if (std::sscanf(text, "addplot %255s", word) != 1) return;
    // 18 and 19 are the curve and refl rows of type_windows; other plot types need nothing from
    // this message.
    switch (plot_type_index(word)) {
    case 18: curveAddplotMessage(text); break;
    case 19: reflAddplotMessage(text); break;
    default: break;
    }
}

void handle_menu_message(char *text) {
    std::string line = line_of(text);
    proc_menu_message(&line[0]);
}

void handle_view_info_message(char *text) {
    char *body = std::strchr(text, '\n');
    if (!body) return;
    ++body;
    char *lines[15];
    int n = split_message_lines(15, body, lines);
    output_append_text("View Information:\n");
    // The last piece is the prompt that ended the message, so the loop stops before it: three
    // lines and a prompt give n = 4 and three lines of output. The pieces point into this
    // message's own copy and are gone once the handler returns.
    for (int i = 0; i + 1 < n; ++i) {
        // One call per line: the output window drops a text that is only
        // a line end.
        output_append_text((std::string(lines[i]) + "\n").c_str());
    }
    movieParseViewInfo(lines, n);
}

void handle_window_mode_message(char *text) {
    int window = 0;
    char word[64];
    if (std::sscanf(text, "Window Mode: %d %63s", &window, word) != 2 || !window_ok(window, text)) return;
    static const struct {
        const char *word;
        int mode;
    } modes[] = {{"navigate", 2}, {"zoom", 5}, {"lineout", 1}, {"pick", 3}, {"slicepick", 4}};
    // A word that is not in the table leaves 0, so an unknown mode also ends whichever mode was
    // recorded before.
    int mode = 0;
    for (const auto &m : modes)
        if (std::strcmp(word, m.word) == 0) mode = m.mode;
    window_modes[window] = mode;
}

void handle_activate_message(char *text) {
    int n = 0;
    if (std::sscanf(text, "activate %d", &n) != 1 || !window_ok(n, text)) return;
    // The engine counts windows from 0 and the front end from 1: "activate 0" means window 1.
    // Nothing is done when that window is active already.
    if (n + 1 != active_window) set_active_window(n + 1, 0);
}

void handle_delete_message(char *text) {
    int n = 0;
    if (std::sscanf(text, "delete: %d", &n) != 1 || !window_ok(n, text)) return;
    // delete_active_window takes no window number, so the window named by the engine must be made
    // the active one first.
    if (n + 1 != active_window) set_active_window(n + 1, 0);
    delete_active_window(0);
}

void handle_picked_zone_message(char *text) {
    int window = 0, zone = 0;
    if (std::sscanf(text, "Picked Zone: %d %d", &window, &zone) != 2 || !window_ok(window, text)) return;
    picked_zones[window] = zone;
}

// "Lightsrc: a b", "Annotation: a b", "Palette: a b": two engine windows.
bool two_windows(const char *text, const char *format, int *a, int *b) {
    return std::sscanf(text, format, a, b) == 2 && window_ok(*a, text) && window_ok(*b, text);
}

void handle_lightsrc_message(char *text) {
    int a = 0, b = 0;
    if (two_windows(text, "Lightsrc: %d %d", &a, &b)) lightCopyWindow(a + 1, b + 1);
}

void handle_annotation_message(char *text) {
    int a = 0, b = 0;
    if (two_windows(text, "Annotation: %d %d", &a, &b)) annotCopyWindow(a + 1, b + 1);
}

void handle_palette_message(char *text) {
    int a = 0, b = 0;
    if (!two_windows(text, "Palette: %d %d", &a, &b)) return;
    palette_copy_message(a + 1, b + 1);
    color_palette_message(a + 1, b + 1);
}

void add_symbol(const char *prefix, int length, int mode, KorvexHandler handler) {
    if (nSymbols >= MAX_KORVEX_SYMBOLS) {
        std::fputs("too many functions\n", stderr);
        std::abort();
    }
    KorvexSymbolTable[nSymbols++] = {length, prefix, handler, mode};
}

// Where the prompt at position i of a line start ends ("12-> " gives the
// index after the blank), or npos when the text there is not a whole prompt.
std::size_t prompt_end(const std::string &text, std::size_t i) {
    std::size_t j = i;
    while (j < text.size() && digit(text[j])) ++j;
    if (j == i || text.compare(j, 3, KVX_PROMPT_TAIL) != 0) return std::string::npos;
    return j + 3;
}

// The table entry whose whole line the n bytes at line are (without the
// newline), or none.
const KorvexSymbol *symbol_of_line(const char *line, std::size_t n) {
    for (int i = 0; i < nSymbols; ++i) {
        const KorvexSymbol &s = KorvexSymbolTable[i];
        if (n >= static_cast<std::size_t>(s.length) && std::strncmp(line, s.prefix, s.length) == 0 &&
            link_line_is(s.prefix, line, n))
            return &s;
    }
    return nullptr;
}

void dispatch(KorvexHandler handler, std::size_t start, std::size_t end) {
    // The copy lets a handler write into its text, and keeps that text valid when a nested event
    // loop appends to buffer and makes it reallocate.
    std::string message = buffer.substr(start, end - start);
    handler(&message[0]);
}

}  // namespace

void init_symbol_table() {
    // Starting from 0 makes a second call rebuild the table instead of adding every entry twice.
    nSymbols = 0;
    add_symbol(KVX_FE_ERROR_PREFIX, 13, 0, handle_error_message);
    add_symbol(KVX_FE_WARNING_PREFIX, 15, 0, handle_warning_message);
    add_symbol(KVX_FE_CLEARED_PREFIX, 7, 0, handle_cleared_message);
    add_symbol(KVX_FE_NEWFRAME_PREFIX, 8, 0, handle_newframe_message);
    add_symbol(KVX_FE_DRIVER_PREFIX, 15, 0, handle_driver_message);
    add_symbol(KVX_FE_BUSY_PREFIX, 5, 0, handle_busy_message);
    add_symbol(KVX_FE_ADDPLOT_PREFIX, 7, 0, handle_addplot_message);
    add_symbol(KVX_FE_MENU_PREFIX, 4, 0, handle_menu_message);
    // The only entry with mode 1: its message goes on over the following lines until the engine's
    // prompt.
    add_symbol(KVX_FE_VIEW_INFO_PREFIX, 17, 1, handle_view_info_message);
    add_symbol(KVX_FE_WINDOW_MODE_PREFIX, 12, 0, handle_window_mode_message);
    add_symbol(KVX_FE_ACTIVATE_PREFIX, 8, 0, handle_activate_message);
    add_symbol(KVX_FE_DELETE_PREFIX, 6, 0, handle_delete_message);
    add_symbol(KVX_FE_PICKED_ZONE_PREFIX, 12, 0, handle_picked_zone_message);
    add_symbol(KVX_FE_LIGHTSRC_PREFIX, 9, 0, handle_lightsrc_message);
    add_symbol(KVX_FE_ANNOTATION_PREFIX, 11, 0, handle_annotation_message);
    add_symbol(KVX_FE_PALETTE_PREFIX, 8, 0, handle_palette_message);
}

void reset_engine_output() {
    buffer.clear();
    pending = Pending();
    dispatching = prompt_arrived = false;
    engine_idle = 0;
    first_prompt_seen = 0;
    graphics_driver = -1;
    for (int i = 0; i < ENGINE_WINDOWS; ++i) window_modes[i] = picked_zones[i] = 0;
}

int is_prompt(const char *text) {
    const char *p = text;
    while (digit(*p)) ++p;
    return p != text && std::strncmp(p, KVX_PROMPT_TAIL, 3) == 0;
}

// Appends the bytes, then handles whatever is complete: prompts and lines in the loop, then the
// leftover and the size limit, and at last the idle engine's next command. An incomplete line
// stays in buffer for the next call, so a message may arrive in pieces of any size.
void engine_output_received(const char *bytes, std::size_t n) {
    bool newline = false;
    for (std::size_t i = 0; i < n; ++i) {
        buffer += bytes[i];
        std::size_t len = buffer.size();
        if (len >= 4 && digit(buffer[len - 4]) && buffer.compare(len - 3, 3, KVX_PROMPT_TAIL) == 0)
            prompt_arrived = true;
        if (bytes[i] == '\n') newline = true;
    }
    if (dispatching) return;
    // Without a line end, a prompt or too much text nothing can be complete, so the buffer is not
    // scanned for each fragment.
    if (!newline && !prompt_arrived && buffer.size() <= ENGINE_OUTPUT_LIMIT) return;
    bool prompt = prompt_arrived;
    prompt_arrived = false;

    // scan is where the next search begins, consumed how far the bytes may be erased. They part
    // only while a message of several lines waits for its prompt.
    std::size_t scan = 0, consumed = 0;
    dispatching = true;
    while (scan < buffer.size()) {
        if (!pending.handler) {
            // A prompt has no newline of its own, so it is tested before the search for a line
            // end. In "12-> Busy: 30" with a newline, the prompt is taken first and the rest is
            // then sorted as a line.
            std::size_t end = prompt_end(buffer, scan);
            if (end != std::string::npos) {
                engine_idle = 1;
                scan = consumed = end;
                continue;
            }
            // A line is sorted only once it is whole: it is a message
            // when all of it (a message of several lines: its first line)
            // is one of its entry's lines, else it is text, whatever word
            // it begins with.
            const std::size_t nl = buffer.find('\n', scan);
            if (nl == std::string::npos) break;
            const KorvexSymbol *entry = symbol_of_line(buffer.data() + scan, nl - scan);
            if (entry && entry->mode == 1) {
                pending = {entry->handler, scan, 1};
                // Stays on the first line's newline, so the search below also finds a prompt that
                // follows it directly.
                scan = nl;
            } else {
                pending = {entry ? entry->handler : log_engine_line, entry ? scan : consumed, 0};
            }
        }
        std::size_t end = std::string::npos;
        if (pending.mode == 0) {
            std::size_t nl = buffer.find('\n', scan);
            if (nl != std::string::npos) end = nl + 1;
        } else {
            // A multi-line message runs up to and including the prompt
            // that follows it.
            for (std::size_t nl = buffer.find('\n', scan); nl != std::string::npos; nl = buffer.find('\n', nl + 1)) {
                std::size_t after = prompt_end(buffer, nl + 1);
                if (after != std::string::npos) {
                    engine_idle = 1;
                    end = after;
                    break;
                }
            }
        }
        if (end == std::string::npos) break;  // a message of several lines waits for its prompt
        // The message is taken off and the positions are moved past it before its handler runs, so
        // the loop goes on with the next line whatever the handler does to pending output.
        Pending done = pending;
        pending = Pending();
        scan = consumed = end;
        dispatch(done.handler, done.start, end);
    }
    dispatching = false;
    prompt = prompt || prompt_arrived;
    prompt_arrived = false;

    buffer.erase(0, consumed);
    // Keeps the index on the same byte after the erase: a message that began at 40 with 40 bytes
    // consumed now begins at 0.
    if (pending.handler) pending.start -= consumed;
    if (buffer.size() > ENGINE_OUTPUT_LIMIT) {
        // Never-ending output: show it as it stands rather than grow for ever.
        output_append_text((buffer + "\n").c_str());
        buffer.clear();
        pending = Pending();
    }

    if (prompt && !first_prompt_seen) {
        // Set before the call, so that a prompt handled while the windows are being set up does
        // not start the set-up again.
        first_prompt_seen = 1;
        init_deferred_windows();
    }
    if (engine_idle) {
        show_busy_indicator(0);
        // Differing indices mean that commands are waiting; one line at most goes out per pass,
        // and the rest wait for later output.
        if (command_queue.write_index != command_queue.read_index) send_next_command_line(&command_queue);
    }
}

long read_engine_output() {
    char bytes[ENGINE_READ_SIZE];
    ssize_t n;
    // A read interrupted by a signal is repeated, so the caller sees -1 only for other errors.
    do {
        n = ::read(engine_output_socket, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    engine_output_received(bytes, static_cast<std::size_t>(n));
    return n;
}

int get_picked_zone(int window) {
    if (!window_ok(window, nullptr)) return -1;
    return picked_zones[window];
}

// Unlike get_picked_zone, a number out of range gives 0 here without a message to the user.
int window_in_slicepick(int window) {
    return window >= 0 && window < ENGINE_WINDOWS && window_modes[window] == 4;
}

// The first recognised driver stays until reset_engine_output. Both failures leave -1 in place, so
// a later message can still set it.
void set_graphics_driver(const char *message) {
    if (graphics_driver != -1) return;
    std::string line = line_of(message);
    std::size_t quote = line.find('"');
    if (quote == std::string::npos) {
        show_message(0, "No display driver was specified.\n\nINTERNAL ERROR. Notify Korvex Developers.");
        return;
    }
    static const struct {
        const char *name;
        int driver;
    } drivers[] = {{"GLR", 3}, {"Software Renderer", 7}, {"X11", 4}, {"Open GL", 9}};
    for (const auto &d : drivers) {
        // Compares just the name's own length after the opening quote, so text that follows the
        // name does not matter.
        if (line.compare(quote + 1, std::strlen(d.name), d.name) == 0) {
            graphics_driver = d.driver;
            return;
        }
    }
    show_message(0, "The specified display driver is unknown.\n\nINTERNAL ERROR. Notify Korvex Developers.");
}

// Cuts the text in place; the pieces point into it and live as long as it does. Newlines beyond
// the limit are replaced too, so the last piece kept ends at its own line: "a", "b" and "c" on
// three lines with max 2 give "a" and "b".
int split_message_lines(int max, char *text, char **result) {
    if (max <= 0) return 0;
    result[0] = text;
    int n = 1;
    for (char *p = text; (p = std::strchr(p, '\n')) != nullptr;) {
        *p++ = '\0';
        if (n < max) result[n++] = p;
    }
    return n;
}

void log_engine_line(char *message) {
    std::string line = line_of(message);
    if (line.empty() || line.back() != '\n') line += '\n';
    output_append_text(line.c_str());
}

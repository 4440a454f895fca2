// The lines the engine and the front end exchange.  Both programs, and the
// tests of both, take these texts and limits from here, so that a line the
// engine prints and the front end matches cannot drift apart.
#ifndef KVX_COMMON_LINK_LINES_H
#define KVX_COMMON_LINK_LINES_H

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The longest input line the engine accepts, from any source (terminal,
// script, string or link), history expansion included.  Far above the
// longest command line a front-end window builds.
constexpr std::size_t KVX_INPUT_LIMIT = 1u << 20;

// Lines the engine prints on standard output for the front end (in
// front-end message mode).  Window numbers in them are 0-based slots.
#define LINK_ACTIVATE "activate %d\n"        // a window became the active one
#define LINK_LIGHTSRC "Lightsrc: %d %d\n"    // lighting copied from, to
#define LINK_ANNOTATION "Annotation: %d %d\n"  // annotation copied from, to
#define LINK_PALETTE "Palette: %d %d\n"      // palette copied from, to

// ---------------------------------------------------------------------------
// The link's start and the front end's message table.  The engine connects
// back with KVX_LINK_OPTION HOST PORT; its prompt is a command number
// followed by KVX_PROMPT_TAIL; a version refused by the engine ends it with
// KVX_VERSION_MISMATCH_STATUS.  The front end sorts the engine's lines by
// these prefixes, first match wins, in this order.
// ---------------------------------------------------------------------------

constexpr const char *KVX_LINK_OPTION = "-stdio";
constexpr const char *KVX_FRONT_END_MODE_OPTION = "-v";
constexpr const char *KVX_FRONT_END_VERSION_OPTION = "-Korvex_version";
constexpr int KVX_VERSION_MISMATCH_STATUS = 5;
constexpr const char *KVX_PROMPT_FORMAT = "%d-> ";
constexpr const char *KVX_PROMPT_TAIL = "-> ";
constexpr const char *KVX_QUIT_LINE = "quit\n";
constexpr int KVX_LINK_WINDOWS = 16;  // engine windows 0..15 in link lines

// The link's key.  For each start the front end makes a fresh random token
// of KVX_LINK_TOKEN_LENGTH lower-case hexadecimal digits and hands it to
// the engine in the environment variable KVX_LINK_TOKEN_ENV (never on the
// command line, which every local user can read).  The engine writes the
// token and a newline first on each of its two connections; the front end
// closes any connection that does not begin so.
constexpr const char *KVX_LINK_TOKEN_ENV = "KORVEX_LINK_TOKEN";
constexpr std::size_t KVX_LINK_TOKEN_LENGTH = 32;

// The launchers' rank variables (mpirun, MPI process managers, prun).  The
// engine is serial: a process whose rank is not 0 ends at once with
// status 0, before it opens its log or connects.
constexpr const char *KVX_LAUNCHER_RANK_ENVS[] = {"OMPI_COMM_WORLD_RANK", "PMI_RANK", "RMS_RANK"};

constexpr const char *KVX_FE_ERROR_PREFIX = "Korvex Error:";
constexpr const char *KVX_FE_WARNING_PREFIX = "Korvex Warning:";
constexpr const char *KVX_FE_CLEARED_PREFIX = "Cleared";
constexpr const char *KVX_FE_NEWFRAME_PREFIX = "Newframe";
constexpr const char *KVX_FE_DRIVER_PREFIX = "Graphics driver";
constexpr const char *KVX_FE_BUSY_PREFIX = "Busy:";
constexpr const char *KVX_FE_ADDPLOT_PREFIX = "addplot";
constexpr const char *KVX_FE_MENU_PREFIX = "menu";
constexpr const char *KVX_FE_VIEW_INFO_PREFIX = "View Information:";
constexpr const char *KVX_FE_WINDOW_MODE_PREFIX = "Window Mode:";
constexpr const char *KVX_FE_ACTIVATE_PREFIX = "activate";
constexpr const char *KVX_FE_DELETE_PREFIX = "delete";
constexpr const char *KVX_FE_PICKED_ZONE_PREFIX = "Picked Zone:";
constexpr const char *KVX_FE_LIGHTSRC_PREFIX = "Lightsrc:";
constexpr const char *KVX_FE_ANNOTATION_PREFIX = "Annotation:";
constexpr const char *KVX_FE_PALETTE_PREFIX = "Palette:";
// The one warning line the front end answers by switching its renderer
// choice (compared whole, before its newline).
constexpr const char *KVX_FE_SOFTWARE_RENDERER_LINE = "Korvex Warning: Switching to the software renderer";

// ---------------------------------------------------------------------------
// The whole lines of each entry of the message table.  The front end takes
// a line of engine output as a message only when the whole line, without
// its newline, is one of these forms (for a message of several lines, its
// first line); any other line, whatever word it begins with, is text for
// the output window.  So a name in data ("activate3_", "delete1", "menu",
// "addplot x") answered at the start of a line can never pass for a message.
//
// A form is literal text with these fields:
//   %d  a whole number that fits an int: an optional '-' and digits
//   %g  a finite number: optional sign, digits with at most one point (at
//       least one digit), an optional exponent
//   %w  a word: one or more bytes, none of them a blank or a control byte
//   %A  one or more capital letters
//   %*  the rest of the line, whatever it holds (possibly nothing)
//   {a|b|...}  one of the alternatives, each itself a form
// ---------------------------------------------------------------------------

struct LinkLineForm {
    const char *prefix;  // the table entry's prefix (KVX_FE_..._PREFIX)
    const char *form;    // a whole line the entry takes
};

#define KVX_LINK_ON_OFF "{on|off}"
#define KVX_LINK_COLOUR "{black|white|red|green|blue|cyan|magenta|yellow|orange|violet|grey|off|%d}"
#define KVX_LINK_STYLE "{solid|dash|dot|dotdash|stlyenotfound}"

// In the table's order: one form per entry.
constexpr LinkLineForm KVX_FE_LINE_FORMS[] = {
    {KVX_FE_ERROR_PREFIX, "Korvex Error: %*"},
    {KVX_FE_WARNING_PREFIX, "Korvex Warning: %*"},
    {KVX_FE_CLEARED_PREFIX, "Cleared {window %d|all windows}"},
    {KVX_FE_NEWFRAME_PREFIX, "Newframe %d %d"},
    {KVX_FE_DRIVER_PREFIX, "Graphics driver used for window %d: \"{GLR|Software Renderer|X11|Open GL|UNKNOWN!}\""},
    {KVX_FE_BUSY_PREFIX, "Busy: %g"},
    {KVX_FE_ADDPLOT_PREFIX,
     "addplot {curve %d {NoName|%A} " KVX_LINK_COLOUR " " KVX_LINK_STYLE " %d %d %d %d %*"
     "|refl %d %w %g %g %g %g %d %d %d %d " KVX_LINK_COLOUR " " KVX_LINK_STYLE " %d %d %d %d %d}"},
    {KVX_FE_MENU_PREFIX,
     "menu {fullframe=" KVX_LINK_ON_OFF "|spinmode=" KVX_LINK_ON_OFF "|perspective=" KVX_LINK_ON_OFF
     "|navigate={bbox|normal}|invert, winset=%d}"},
    {KVX_FE_VIEW_INFO_PREFIX, "View Information:"},
    {KVX_FE_WINDOW_MODE_PREFIX, "Window Mode: %d {zoom|navigate|lineout|pick|slicepick}"},
    {KVX_FE_ACTIVATE_PREFIX, "activate %d"},
    {KVX_FE_DELETE_PREFIX, "delete: %d"},
    {KVX_FE_PICKED_ZONE_PREFIX, "Picked Zone: %d %d"},
    {KVX_FE_LIGHTSRC_PREFIX, "Lightsrc: %d %d"},
    {KVX_FE_ANNOTATION_PREFIX, "Annotation: %d %d"},
    {KVX_FE_PALETTE_PREFIX, "Palette: %d %d"},
};
constexpr int KVX_FE_MESSAGE_COUNT = 16;
static_assert(sizeof KVX_FE_LINE_FORMS / sizeof KVX_FE_LINE_FORMS[0] == KVX_FE_MESSAGE_COUNT,
              "one form for each entry of the message table");

namespace link_lines_detail {

// What is left of a form to match after the part in hand: the text after
// a closed alternative, and what follows that.
struct Rest {
    const char *p, *end;
    const Rest *next;
};

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// The '}' that closes the group whose '{' is at p (end when none), and
// the ends of its alternatives (bars[0..*n): each '|' of the group's own
// level, then that '}').
inline const char *group_end(const char *p, const char *end, const char **bars, int max, int *n) {
    int depth = 0;
    *n = 0;
    for (const char *q = p; q < end; ++q) {
        if (*q == '{') {
            ++depth;
        } else if (*q == '|' && depth == 1) {
            if (*n < max) bars[(*n)++] = q;
        } else if (*q == '}' && --depth == 0) {
            if (*n < max) bars[(*n)++] = q;
            return q;
        }
    }
    return end;
}

// How many bytes of s a field takes (0: none).
inline std::size_t field_length(char kind, const char *s, const char *se) {
    const char *q = s;
    switch (kind) {
    case 'd': {
        if (q < se && *q == '-') ++q;
        const char *digits = q;
        long long v = 0;
        while (q < se && digit(*q)) {
            v = v * 10 + (*q - '0');
            if (v > 2147483648LL) return 0;
            ++q;
        }
        if (q == digits || (v == 2147483648LL && *s != '-')) return 0;
        return static_cast<std::size_t>(q - s);
    }
    case 'g': {
        if (q < se && (*q == '+' || *q == '-')) ++q;
        bool digits = false;
        while (q < se && digit(*q)) ++q, digits = true;
        if (q < se && *q == '.') ++q;
        while (q < se && digit(*q)) ++q, digits = true;
        if (!digits) return 0;
        if (q < se && (*q == 'e' || *q == 'E')) {
            const char *e = q + 1;
            if (e < se && (*e == '+' || *e == '-')) ++e;
            const char *exponent = e;
            while (e < se && digit(*e)) ++e;
            if (e == exponent) return 0;
            q = e;
        }
        // Finite as a double.
        char copy[72];
        const std::size_t n = static_cast<std::size_t>(q - s);
        if (n >= sizeof copy) return 0;
        std::memcpy(copy, s, n);
        copy[n] = '\0';
        return std::isfinite(std::strtod(copy, nullptr)) ? n : 0;
    }
    case 'w':
        while (q < se && static_cast<unsigned char>(*q) > ' ' && *q != 0x7F) ++q;
        return static_cast<std::size_t>(q - s);
    case 'A':
        while (q < se && *q >= 'A' && *q <= 'Z') ++q;
        return static_cast<std::size_t>(q - s);
    default:
        return 0;
    }
}

inline bool match(const char *p, const char *pe, const Rest *rest, const char *s, const char *se) {
    while (p < pe) {
        if (*p == '{') {
            const char *bars[32];
            int n = 0;
            const char *close = group_end(p, pe, bars, 32, &n);
            if (close == pe) return false;  // a form without its '}'
            const Rest after{close + 1, pe, rest};
            const char *from = p + 1;
            for (int i = 0; i < n; ++i) {
                if (match(from, bars[i], &after, s, se)) return true;
                from = bars[i] + 1;
            }
            return false;
        }
        if (*p == '%' && p + 1 < pe) {
            const char kind = p[1];
            p += 2;
            if (kind == '*') {
                s = se;
                continue;
            }
            std::size_t n = field_length(kind, s, se);
            if (n == 0) return false;
            s += n;
            continue;
        }
        if (s == se || *s != *p) return false;
        ++s, ++p;
    }
    if (rest) return match(rest->p, rest->end, rest->next, s, se);
    return s == se;
}

}  // namespace link_lines_detail

// Whether the n bytes of line (without its newline) are the whole line
// the form describes.
inline bool link_line_matches(const char *form, const char *line, std::size_t n) {
    return link_lines_detail::match(form, form + std::strlen(form), nullptr, line, line + n);
}

// Whether the line is a whole line of the entry with this prefix.
inline bool link_line_is(const char *prefix, const char *line, std::size_t n) {
    for (const LinkLineForm &f : KVX_FE_LINE_FORMS)
        if (std::strcmp(f.prefix, prefix) == 0 && link_line_matches(f.form, line, n)) return true;
    return false;
}

// The entry (its index in KVX_FE_LINE_FORMS, the table's order) whose
// whole line this is, or -1 for a line that is text.
inline int link_line_entry(const char *line, std::size_t n) {
    for (int i = 0; i < KVX_FE_MESSAGE_COUNT; ++i)
        if (link_line_matches(KVX_FE_LINE_FORMS[i].form, line, n)) return i;
    return -1;
}

// Names in the addplot lines (a data file's, a line's) are printed as the
// engine shows text from outside: each control character is '?', so a
// name can never end the line or start one of its own.
// A new curve: window (1-based), label, colour name, style name, width,
// marker flag, legend flag, line-out flag, data file or "(unknown)".
#define LINK_ADDPLOT_CURVE "addplot curve %d %s %s %s %d %d %d %d %s\n"
// A reference line: window (1-based), name, x1 y1 x2 y2 (formatted
// numbers), ix1 iy1 ix2 iy2, colour name, style name, width, the dist
// replace flag, logical, legend, and 1 for a replotted line.
#define LINK_ADDPLOT_REFL "addplot refl %d %s %s %s %s %s %d %d %d %d %s %s %d %d %d %d %d\n"

#endif

// The lines the engine and the front end exchange.  Both programs, and the
// tests of both, take these texts and limits from here, so that a line the
// engine prints and the front end matches cannot drift apart.
#ifndef KVX_COMMON_LINK_LINES_H
#define KVX_COMMON_LINK_LINES_H

#include <cstddef>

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

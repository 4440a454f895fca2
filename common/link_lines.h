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

// A new curve: window (1-based), label, colour name, style name, width,
// marker flag, legend flag, line-out flag, data file or "(unknown)".
#define LINK_ADDPLOT_CURVE "addplot curve %d %s %s %s %d %d %d %d %s\n"

#endif

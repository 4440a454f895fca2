// How the front end writes a user's number into a command line, a text
// field or the settings file, so that what reads it (the engine, the field's
// own reader, the next session) gets the same float back.
#ifndef KVX_GUI_NUMBER_TEXT_H
#define KVX_GUI_NUMBER_TEXT_H

#include <string>

// The text `format` gives the value (one conversion of a double: "%g",
// "%f", "%.2f", ...) where that text reads back as the same float, as it
// does for ordinary values (0.5 stays "0.5" or "0.500000"); else "%.9g" of
// the float, which always reads back as itself: 1000002.5, which "%g"
// writes 1e+06, stays 1000002.5, and 0.0000123, which "%f" writes
// 0.000012, becomes 1.23e-05.  A value that is no finite float keeps the
// format's text.  The format is always the caller's own constant, never a
// user's text.
std::string number_text(const char *format, double value);
// The same for a coordinate the user gave, whose reader keeps a double:
// the format's text where it reads back as the same double, else the
// fewest significant digits that do (1000002.3 stays 1000002.3, where a
// float would be 1000002.3125).
std::string exact_text(const char *format, double value);

#endif

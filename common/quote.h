// The one quoting function for names and paths that go into engine command
// lines.  Every window that writes a file name, a variable name or a path
// into a command passes it through here, so that no name can end a string
// constant early and start a second statement.
#ifndef KVX_COMMON_QUOTE_H
#define KVX_COMMON_QUOTE_H

#include <string>
#include <string_view>

// Appends the name to out in double quotes, with every backslash and
// double quote preceded by a backslash.  A name holding a carriage return,
// a line feed or a NUL cannot be written as one command line: then out is
// left as it was and -1 is returned; else 0.
int kvx_quote_name(std::string_view name, std::string &out);

// True when the name can be quoted (holds no CR, LF or NUL).
bool kvx_name_quotable(std::string_view name);

#endif

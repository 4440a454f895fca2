/*
 * Checks a name first, then appends it to out, escaped byte by byte.
 */
#include "common/quote.h"

bool kvx_name_quotable(std::string_view name) {
    // The explicit length 3 keeps the NUL in the searched set.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

int kvx_quote_name(std::string_view name, std::string &out) {
    if (!kvx_name_quotable(name)) return -1;
    out.reserve(out.size() + name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return 0;
}

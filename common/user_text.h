// Texts in the user's character set, as both programs show names (file
// names above all) that they did not make themselves.  The set is the one
// the user's locale names (LC_ALL, LC_CTYPE, LANG); a locale of UTF-8, of
// plain ASCII (C, POSIX) or none that this system has reads UTF-8.  The
// programs' own locale is not changed.
#ifndef KVX_COMMON_USER_TEXT_H
#define KVX_COMMON_USER_TEXT_H

#include <cstddef>
#include <vector>

// Marks a byte that is no character of the set.
constexpr long USER_TEXT_BAD_BYTE = -1;

// The characters of the first n bytes of text, as Unicode code points; each
// byte that does not begin a whole character of the set is
// USER_TEXT_BAD_BYTE, and reading goes on at the next byte.
std::vector<long> user_text_chars(const char *text, size_t n);

#endif

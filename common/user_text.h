// Texts in the user's character set, as both programs show names (file
// names above all) that they did not make themselves.  The set is the one
// the user's locale names (LC_ALL, LC_CTYPE, LANG); a locale of UTF-8, of
// plain ASCII (C, POSIX) or none that this system has reads UTF-8.  The
// programs' own locale is not changed.
#ifndef KVX_COMMON_USER_TEXT_H
#define KVX_COMMON_USER_TEXT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Marks a byte that is no character of the set.
constexpr long USER_TEXT_BAD_BYTE = -1;

// The characters of the first n bytes of text, as Unicode code points; each
// byte that does not begin a whole character of the set is
// USER_TEXT_BAD_BYTE, and reading goes on at the next byte.
std::vector<long> user_text_chars(const char *text, size_t n);

// What stands for a character or byte that is not shown.
constexpr char USER_TEXT_STAND_IN = '?';

// The first n bytes of text as a terminal, or a program that reads lines,
// may be given them: each character of the set passes as its bytes, but
// each control character (C0 with tab and line feed, DEL, C1) is one
// USER_TEXT_STAND_IN, and so is each byte that begins no whole character
// (an invalid sequence of three bytes gives three).  The result is valid
// in the set, one line, and holds no escape sequence.  At most max_chars
// characters are kept; *chars, when given, receives the number kept, which
// is the width the text takes in a listing's column.
std::string user_text_shown(const char *text, size_t n, size_t max_chars = static_cast<size_t>(-1),
                            size_t *chars = nullptr);
// The same written to out, taking no memory (for reports made when memory
// has run out).
void user_text_put(std::FILE *out, const char *text, size_t n);

#endif

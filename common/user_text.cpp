#include "common/user_text.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cwchar>

namespace {

// The user's locale when its character set is neither UTF-8 nor ASCII.
struct UserCharset {
    locale_t other = static_cast<locale_t>(0);
    UserCharset() {
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (!l) return;
        const char *set = nl_langinfo_l(CODESET, l);
        if (set && *set && strcasecmp(set, "UTF-8") != 0 && strcasecmp(set, "utf8") != 0 &&
            strcasecmp(set, "ANSI_X3.4-1968") != 0 && strcasecmp(set, "ASCII") != 0)
            other = l;
        else
            freelocale(l);
    }
};

// The length of the UTF-8 character at s (at most n bytes) and its code,
// or 0 when the bytes begin none (a stray byte, an overlong form, a
// surrogate, a sequence cut short).
size_t utf8_char(const unsigned char *s, size_t n, long *code) {
    const unsigned char b = s[0];
    size_t len;
    long c, least;
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (len > n) return 0;
    for (size_t k = 1; k < len; k++) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[k] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *code = c;
    return len;
}

// Read once: the locale does not change while a program runs.
const UserCharset &user_charset() {
    static const UserCharset charset;
    return charset;
}

// Calls fn(code, first byte, length) for each character of the first n
// bytes; a byte that begins no character comes as USER_TEXT_BAD_BYTE with
// length 1.  fn returns false to stop.
template <typename Fn>
void for_each_char(const char *text, size_t n, Fn fn) {
    const UserCharset &charset = user_charset();
    if (!text) return;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    mbstate_t state{};
    locale_t before = charset.other ? uselocale(charset.other) : static_cast<locale_t>(0);
    for (size_t i = 0; i < n;) {
        long code = USER_TEXT_BAD_BYTE;
        size_t len = 0;
        if (s[i] < 0x80) {
            code = s[i];
            len = 1;
        } else if (charset.other) {
            wchar_t w;
            len = std::mbrtowc(&w, text + i, n - i, &state);
            if (len == static_cast<size_t>(-1) || len == static_cast<size_t>(-2) || len == 0) {
                state = mbstate_t{};
                len = 0;
            } else {
                code = static_cast<long>(w);
            }
        } else {
            len = utf8_char(s + i, n - i, &code);
        }
        if (len == 0) {
            code = USER_TEXT_BAD_BYTE;
            len = 1;
        }
        if (!fn(code, i, len)) break;
        i += len;
    }
    if (charset.other) uselocale(before);
}

bool is_control(long code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

}  // namespace

std::vector<long> user_text_chars(const char *text, size_t n) {
    std::vector<long> out;
    if (!text) return out;
    out.reserve(n);
    for_each_char(text, n, [&](long code, size_t, size_t) {
        out.push_back(code);
        return true;
    });
    return out;
}

void user_text_put(std::FILE *out, const char *text, size_t n) {
    for_each_char(text, n, [&](long code, size_t at, size_t len) {
        if (is_control(code))
            std::fputc(USER_TEXT_STAND_IN, out);
        else
            std::fwrite(text + at, 1, len, out);
        return true;
    });
}

std::string user_text_shown(const char *text, size_t n, size_t max_chars, size_t *chars) {
    std::string out;
    size_t kept = 0;
    if (text) {
        out.reserve(n < max_chars ? n : max_chars);
        for_each_char(text, n, [&](long code, size_t at, size_t len) {
            if (kept == max_chars) return false;
            // A bad byte is USER_TEXT_BAD_BYTE, below every character.
            if (is_control(code))
                out += USER_TEXT_STAND_IN;
            else
                out.append(text + at, len);
            ++kept;
            return true;
        });
    }
    if (chars) *chars = kept;
    return out;
}

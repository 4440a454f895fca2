/*
 * The characters of a text as the two fonts draw them.  Both fonts have the
 * 128 glyphs of ASCII; the Latin letters with diacritics are drawn as their
 * base letters with a mark, and what neither font can write shows as a
 * stand-in box, so that a name in the user's language keeps its letters
 * and a name in another script keeps its length.
 */
#include "ruv/ruv.h"

#include <cstring>

#include "common/user_text.h"

namespace {

/* The Latin-1 letters and Latin Extended-A, U+00C0 .. U+017F: the glyphs
 * that write each, followed by the code of its mark when it has one (a
 * character of MARK_CODES after a letter); "" for none of them. */
const char *const LATIN[0x180 - 0xC0] = {
    /* C0 */ "A`", "A'", "A^", "A~", "A:", "A*", "AE", "C,", "E`", "E'", "E^", "E:", "I`", "I'", "I^", "I:",
    /* D0 */ "D/", "N~", "O`", "O'", "O^", "O~", "O:", "\x18", "O/", "U`", "U'", "U^", "U:", "Y'", "Th", "ss",
    /* E0 */ "a`", "a'", "a^", "a~", "a:", "a*", "ae", "c,", "e`", "e'", "e^", "e:", "i`", "i'", "i^", "i:",
    /* F0 */ "d/", "n~", "o`", "o'", "o^", "o~", "o:", "", "o/", "u`", "u'", "u^", "u:", "y'", "th", "y:",
    /* 100 */ "A-", "a-", "A(", "a(", "A;", "a;", "C'", "c'", "C^", "c^", "C.", "c.", "C<", "c<", "D<", "d<",
    /* 110 */ "D/", "d/", "E-", "e-", "E(", "e(", "E.", "e.", "E;", "e;", "E<", "e<", "G^", "g^", "G(", "g(",
    /* 120 */ "G.", "g.", "G,", "g,", "H^", "h^", "H/", "h/", "I~", "i~", "I-", "i-", "I(", "i(", "I;", "i;",
    /* 130 */ "I.", "i!", "IJ", "ij", "J^", "j^", "K,", "k,", "k", "L'", "l'", "L,", "l,", "L<", "l<", "L.",
    /* 140 */ "l.", "L/", "l/", "N'", "n'", "N,", "n,", "N<", "n<", "'n", "", "", "O-", "o-", "O(", "o(",
    /* 150 */ "O\"", "o\"", "OE", "oe", "R'", "r'", "R,", "r,", "R<", "r<", "S'", "s'", "S^", "s^", "S,", "s,",
    /* 160 */ "S<", "s<", "T,", "t,", "T<", "t<", "T/", "t/", "U~", "u~", "U-", "u-", "U(", "u(", "U*", "u*",
    /* 170 */ "U\"", "u\"", "U;", "u;", "W^", "w^", "Y^", "y^", "Y:", "Z'", "z'", "Z.", "z.", "Z<", "z<", "s",
};

/* Mark codes in the order of RuvTextMark from RUV_MARK_GRAVE; '!' is no
 * mark, only the dot left out. */
const char MARK_CODES[] = "`'^~:*,<-(.;\"/";

bool below_mark(int mark)
{
    return mark == RUV_MARK_CEDILLA || mark == RUV_MARK_OGONEK;
}

/* Signs the fonts can write, and what writes them. */
const char *sign(unsigned long c)
{
    switch (c) {
    case 0xA0: return " ";       /* no-break space */
    case 0xAD: return "-";       /* soft hyphen */
    case 0xB0: return "\x16";    /* degree */
    case 0xB1: return "\x17";    /* plus-minus */
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
        return "-";
    case 0x2018: case 0x2019: case 0x201A: return "'";
    case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2026: return "...";
    case 0x2260: return "\x1b";  /* not equal */
    case 0x2264: return "\x19";  /* less or equal */
    case 0x2265: return "\x1a";  /* greater or equal */
    case 0x221A: return "\x1e";  /* square root */
    case 0x2211: return "\x1f";  /* sum */
    default: return nullptr;
    }
}

RuvTextChar stand_in()
{
    RuvTextChar c{};
    c.stand_in = 1;
    return c;
}

void add_char(std::vector<RuvTextChar> &out, unsigned long c)
{
    const char *spec = nullptr;
    if (c >= 0xC0 && c < 0x180)
        spec = LATIN[c - 0xC0];
    else
        spec = sign(c);
    if (!spec || !*spec) {
        out.push_back(stand_in());
        return;
    }
    size_t n = std::strlen(spec);
    int mark = RUV_MARK_NONE;
    bool dotless = false;
    const char *code = n >= 2 ? std::strchr(MARK_CODES, spec[n - 1]) : nullptr;
    if (spec[n - 1] == '!' && n >= 2) {
        dotless = true;
        n--;
    } else if (code && ((spec[n - 2] >= 'A' && spec[n - 2] <= 'Z') ||
                        (spec[n - 2] >= 'a' && spec[n - 2] <= 'z'))) {
        mark = RUV_MARK_GRAVE + static_cast<int>(code - MARK_CODES);
        n--;
    }
    for (size_t i = 0; i < n; i++) {
        RuvTextChar t{};
        t.glyph = static_cast<unsigned char>(spec[i]);
        if (i == n - 1) {
            t.mark = static_cast<unsigned char>(mark);
            /* i and j lose their dot under a mark above them */
            t.dotless = dotless || (mark != RUV_MARK_NONE && !below_mark(mark) &&
                                    (t.glyph == 'i' || t.glyph == 'j'));
        }
        out.push_back(t);
    }
}

}  // namespace

std::vector<RuvTextChar> ruv_text_chars(const char *text, size_t n)
{
    std::vector<RuvTextChar> out;
    for (long code : user_text_chars(text, n)) {
        if (code >= 0 && code < 0x80) {
            RuvTextChar t{};
            t.glyph = static_cast<unsigned char>(code);
            t.ascii = 1;
            out.push_back(t);
        } else if (code == USER_TEXT_BAD_BYTE) {
            out.push_back(stand_in());
        } else {
            add_char(out, static_cast<unsigned long>(code));
        }
    }
    return out;
}

// Names in the user's character set, drawn with a list's font.
#include "gui/shell/shown_names.h"

#include "common/user_text.h"

#include <X11/Xatom.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The font a list draws its items with: the first rendition's (a font
// set's first font); none when it cannot be told.
XFontStruct *list_font(Widget w) {
    XmRenderTable table = nullptr;
    XtVaGetValues(w, XmNrenderTable, &table, nullptr);
    if (!table) return nullptr;
    XmStringTag *tags = nullptr;
    int ntags = XmRenderTableGetTags(table, &tags);
    XFontStruct *font = nullptr;
    if (ntags > 0) {
        XmRendition r = XmRenderTableGetRendition(table, tags[0]);
        XtPointer value = nullptr;
        XmFontType type = XmFONT_IS_FONT;
        Arg args[2];
        XtSetArg(args[0], XmNfont, &value);
        XtSetArg(args[1], XmNfontType, &type);
        if (r) XmRenditionRetrieve(r, args, 2);
        if (value && value != reinterpret_cast<XtPointer>(XmAS_IS)) {
            if (type == XmFONT_IS_FONT) {
                font = static_cast<XFontStruct *>(value);
            } else if (type == XmFONT_IS_FONTSET) {
                XFontStruct **fonts = nullptr;
                char **names = nullptr;
                if (XFontsOfFontSet(static_cast<XFontSet>(value), &fonts, &names) > 0) font = fonts[0];
            }
        }
        if (r) XmRenditionFree(r);
    }
    for (int i = 0; i < ntags; i++) XtFree(tags[i]);
    XtFree(reinterpret_cast<char *>(tags));
    return font;
}

// The font's character set as iconv names it ("ISO-8859-1" for the
// iso8859-1 fonts); empty for one that iconv does not know, whose byte c
// is then U+00c.
std::string font_charset(Display *d, XFontStruct *font) {
    unsigned long atom = 0;
    if (!font || !XGetFontProperty(font, XA_FONT, &atom)) return "";
    char *name = XGetAtomName(d, static_cast<Atom>(atom));
    std::string xlfd = name ? name : "";
    XFree(name);
    // The last two fields: registry and encoding.
    std::size_t dash = xlfd.rfind('-');
    if (dash == std::string::npos || dash == 0) return "";
    std::size_t before = xlfd.rfind('-', dash - 1);
    if (before == std::string::npos) return "";
    std::string registry = xlfd.substr(before + 1, dash - before - 1), encoding = xlfd.substr(dash + 1);
    for (char &c : registry) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char &c : encoding) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (registry == "ISO10646") return "";
    if (registry.compare(0, 7, "ISO8859") == 0) return "ISO-8859-" + encoding;
    return registry + "-" + encoding;
}

// A glyph for byte c (drawn as an 8-bit string: row 0 of a matrix font).
bool has_glyph(const XFontStruct *f, unsigned c) {
    if (!f) return true;
    if (f->min_byte1 > 0 || c < f->min_char_or_byte2 || c > f->max_char_or_byte2) return false;
    if (!f->per_char) return true;
    const XCharStruct &g = f->per_char[c - f->min_char_or_byte2];
    return g.width || g.lbearing || g.rbearing || g.ascent || g.descent;
}

// The converter from one character set to another (made once for each
// pair, closed when the program ends), or (iconv_t)-1.
iconv_t converter(const char *to, const char *from) {
    static struct Converters : std::map<std::string, iconv_t> {
        ~Converters() {
            for (auto &c : *this)
                if (c.second != reinterpret_cast<iconv_t>(-1)) iconv_close(c.second);
        }
    } converters;
    const std::string key = std::string(to) + '\n' + from;
    auto found = converters.find(key);
    if (found == converters.end()) found = converters.emplace(key, iconv_open(to, from)).first;
    return found->second;
}

// The byte of code point c in the charset (empty: c itself up to 0xff), or -1.
int byte_of(const std::string &charset, long c) {
    if (charset.empty()) return c >= 0 && c <= 0xFF ? static_cast<int>(c) : -1;
    iconv_t cd = converter(charset.c_str(), "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return c >= 0 && c <= 0xFF ? static_cast<int>(c) : -1;
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    char out[8];
    char *ip = reinterpret_cast<char *>(in), *op = out;
    std::size_t il = sizeof in, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || op - out != 1) return -1;
    return static_cast<unsigned char>(out[0]);
}

// The character set of w's font, as font_charset names it (kept for the
// last font asked about: fonts stay loaded).
std::string widget_charset(Widget w, XFontStruct *font) {
    static XFontStruct *known = nullptr;
    static std::string known_charset;
    if (!font) return "";
    if (font != known) {
        known_charset = font_charset(XtDisplayOfObject(w), font);
        known = font;
    }
    return known_charset;
}

// Text in the font's bytes: each character as its byte, '?' for one the
// set or the font lacks, for a byte of no character, and for a control
// character (but a line end and a tab when breaks are kept).
std::string to_font(Widget w, const char *text, bool keep_breaks) {
    std::string out;
    if (!text) return out;
    XFontStruct *font = w ? list_font(w) : nullptr;
    const std::string charset = widget_charset(w, font);
    for (long c : user_text_chars(text, std::strlen(text))) {
        if (keep_breaks && (c == '\n' || c == '\t')) {
            out += static_cast<char>(c);
            continue;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        const int b = control ? -1 : c < 0x80 ? static_cast<int>(c) : byte_of(charset, c);
        out += b >= 0 && has_glyph(font, static_cast<unsigned>(b)) ? static_cast<char>(b) : SHOWN_NAME_STAND_IN;
    }
    return out;
}

// The code point of the font's byte b (-1 when the set has none).
long code_of(const std::string &charset, unsigned char b) {
    if (b < 0x80 || charset.empty()) return b;
    iconv_t cd = converter("UTF-32LE", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return b;
    char in[1] = {static_cast<char>(b)};
    unsigned char out[8];
    char *ip = in, *op = reinterpret_cast<char *>(out);
    std::size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || op - reinterpret_cast<char *>(out) != 4)
        return -1;
    return static_cast<long>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned long>(out[3]) << 24);
}

// The user's character set when it is neither UTF-8 nor ASCII (as
// common/user_text reads it), else empty: text is written in UTF-8.
const std::string &user_charset_name() {
    static const std::string name = [] {
        std::string set;
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (!l) return set;
        const char *codeset = nl_langinfo_l(CODESET, l);
        if (codeset && *codeset && strcasecmp(codeset, "UTF-8") != 0 && strcasecmp(codeset, "utf8") != 0 &&
            strcasecmp(codeset, "ANSI_X3.4-1968") != 0 && strcasecmp(codeset, "ASCII") != 0)
            set = codeset;
        freelocale(l);
        return set;
    }();
    return name;
}

void put_utf8(std::string &out, long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character in the user's set ('?' where the set has none).
void put_user_char(std::string &out, long c) {
    const std::string &set = user_charset_name();
    if (c < 0x80 || set.empty()) {
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            out += SHOWN_NAME_STAND_IN;
        else
            put_utf8(out, c);
        return;
    }
    static iconv_t cd = iconv_open(set.c_str(), "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out += SHOWN_NAME_STAND_IN;
        return;
    }
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    char buffer[16];
    char *ip = reinterpret_cast<char *>(in), *op = buffer;
    std::size_t il = sizeof in, ol = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || op == buffer)
        out += SHOWN_NAME_STAND_IN;
    else
        out.append(buffer, static_cast<std::size_t>(op - buffer));
}

// Texts the program put into widgets where the font changed them: the
// bytes shown and the text put, so that an unchanged field gives back
// what was put.
std::map<Widget, std::pair<std::string, std::string>> &put_texts() {
    static std::map<Widget, std::pair<std::string, std::string>> texts;
    return texts;
}

void forget_put_text(Widget w, XtPointer, XtPointer) { put_texts().erase(w); }

}  // namespace

std::string shown_name(Widget w, const char *text) { return to_font(w, text, false); }

XmString shown_name_string(Widget w, const char *text) {
    std::string shown = shown_name(w, text);
    return XmStringCreateLocalized(const_cast<char *>(shown.c_str()));
}

std::string shown_text(Widget w, const char *text) { return to_font(w, text, true); }

std::string typed_text(Widget w, const char *bytes) {
    std::string out;
    if (!bytes) return out;
    auto put = put_texts().find(w);
    if (put != put_texts().end() && put->second.first == bytes) return put->second.second;
    XFontStruct *font = w ? list_font(w) : nullptr;
    const std::string charset = widget_charset(w, font);
    for (const char *b = bytes; *b; ++b) put_user_char(out, code_of(charset, static_cast<unsigned char>(*b)));
    return out;
}

void widget_set_text(Widget w, const char *text) {
    if (!w) return;
    std::string shown = shown_text(w, text ? text : "");
    auto &texts = put_texts();
    auto put = texts.find(w);
    if (shown != (text ? text : "")) {
        if (put == texts.end()) XtAddCallback(w, XmNdestroyCallback, forget_put_text, nullptr);
        texts[w] = {shown, text ? text : ""};
    } else if (put != texts.end()) {
        put->second = {shown, shown};
    }
    if (XmIsTextField(w))
        XmTextFieldSetString(w, const_cast<char *>(shown.c_str()));
    else
        XmTextSetString(w, const_cast<char *>(shown.c_str()));
}

std::string widget_get_text(Widget w) {
    if (!w) return "";
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = typed_text(w, t ? t : "");
    XtFree(t);
    return s;
}

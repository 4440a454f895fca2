// Names in the user's character set, drawn with a list's font.
#include "gui/shell/shown_names.h"

#include "common/user_text.h"

#include <X11/Xatom.h>
#include <iconv.h>

#include <cctype>
#include <cstring>
#include <map>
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

// The byte of code point c in the charset (empty: c itself up to 0xff), or -1.
int byte_of(const std::string &charset, long c) {
    if (charset.empty()) return c >= 0 && c <= 0xFF ? static_cast<int>(c) : -1;
    // One converter per character set, closed when the program ends.
    static struct Converters : std::map<std::string, iconv_t> {
        ~Converters() {
            for (auto &c : *this)
                if (c.second != reinterpret_cast<iconv_t>(-1)) iconv_close(c.second);
        }
    } converters;
    auto found = converters.find(charset);
    if (found == converters.end())
        found = converters.emplace(charset, iconv_open(charset.c_str(), "UTF-32LE")).first;
    iconv_t cd = found->second;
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

}  // namespace

std::string shown_name(Widget w, const char *text) {
    std::string out;
    if (!text) return out;
    XFontStruct *font = w ? list_font(w) : nullptr;
    // The set of the last font asked about, kept: fonts stay loaded.
    static XFontStruct *known = nullptr;
    static std::string known_charset;
    if (font && font != known) {
        known_charset = font_charset(XtDisplay(w), font);
        known = font;
    }
    const std::string charset = font ? known_charset : "";
    for (long c : user_text_chars(text, std::strlen(text))) {
        // Control characters are no text to show (and a list would take a
        // tab or a newline as a break).
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        const int b = control ? -1 : c < 0x80 ? static_cast<int>(c) : byte_of(charset, c);
        out += b >= 0 && has_glyph(font, static_cast<unsigned>(b)) ? static_cast<char>(b) : SHOWN_NAME_STAND_IN;
    }
    return out;
}

XmString shown_name_string(Widget w, const char *text) {
    std::string shown = shown_name(w, text);
    return XmStringCreateLocalized(const_cast<char *>(shown.c_str()));
}

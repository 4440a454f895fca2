// Support for building the windows: text to compound strings (with the
// "::" syntax), resources from text, icons from XPM lines, and the private
// colour cells on a colour-mapped screen.
#include "gui/shell/korvex.h"
#include "gui/shell/shown_names.h"
#include "gui/shell/widgets.h"
#include "common/xui/xpm.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xresource.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <X11/Vendor.h>
#include <Xm/DrawnB.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>
#include <Xm/XmP.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- "::" syntax -------------------------------------------------------

bool special(char c) { return c == '#' || c == ':' || c == '"' || c == '\\'; }

// Takes the character after a backslash. One that is not listed stands for itself, so an escaped
// quote or backslash yields just that character.
char escaped(char c) {
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return c;
    }
}

// Text up to `stop` (unescaped) or the end; escapes resolved.
std::string read_text(const char *&p, const char *stops) {
    std::string text;
    // *p is tested first because strchr also finds the terminating null. The loop leaves p on the
    // stop character, so the caller decides whether to consume it; with empty stops the text runs
    // to the end.
    while (*p && !std::strchr(stops, *p)) {
        if (*p == '\\') {
            if (!p[1]) {
                text += '\\';  // a backslash at the very end stays
                ++p;
                break;
            }
            text += escaped(p[1]);
            p += 2;
            continue;
        }
        text += *p++;
    }
    return text;
}

// ---- pixmap slots ------------------------------------------------------

struct PixmapSlot {
    int slot;
    // Compared by address, not by content: an icon must be registered and requested through the
    // same array.
    const char *const *icon;
};
std::vector<PixmapSlot> slots;
Pixmap cached[PIXMAP_SLOTS];
// made, not the value in cached, decides whether a slot holds a pixmap. It is set once the pixmap
// exists and is not cleared here, so each slot is created at most once.
bool made[PIXMAP_SLOTS];
bool cache_ready = false;
int drawn_count = 0;

void ready_cache() {
    if (cache_ready) return;
    for (int i = 0; i < PIXMAP_SLOTS; ++i) cached[i] = UNSPECIFIED_PIXMAP;
    cache_ready = true;
}

// Private cells by colour index, per slot.
std::vector<int> slot_cells(int slot) {
    // The position in a list is the icon's colour index and the number is an offset from
    // first_private_cell, so reordering an icon's colours means reordering its list. In slot 39,
    // for example, colour index 1 uses first_private_cell + 48.
    if (slot == 0) return {75, 72, 73, 71, 76, 74, 70};
    if (slot == 1) return {75, 76, 77, 70, 74, 78, 79};
    if (slot >= 2 && slot <= 6) return {64, 65};
    if (slot >= 7 && slot <= 11) return {68, 65};
    if (slot == 12) return {0, 80, 81, 42, 70, 82, 83, 57, 44, 30, 13, 28, 15, 43, 7, 3};
    if (slot == 13) return {0, 21, 80, 20, 27, 57, 82, 70, 22, 83, 81, 82, 83, 83, 82, 14};
    if (slot >= 14 && slot <= 22) return {63, 0};
    if (slot >= 23 && slot <= 38) return {64, 65, 66, 67};
    if (slot == 39) return {78, 48, 79, 77};
    // A slot without a list yields an empty one, and private_pixmap then uses offset 0 for each
    // colour.
    return {};
}

// An icon read by the XPM reader both programs share.  The strings are
// counted from the header (colour lines and rows follow it); the reader
// checks everything else.
bool parse_icon(const char *const *icon, XpmImage *image) {
    unsigned width = 0, height = 0, colors = 0, chars = 0;
    // The array carries no length, so the header has to supply it. Capping colours and height
    // keeps the sum below small; a negative number read by %u becomes huge and is refused as well.
    if (!icon || !icon[0] || std::sscanf(icon[0], "%u %u %u %u", &width, &height, &colors, &chars) != 4 ||
        colors > 4096 || height > 4096)
        return false;
    // One header string, then the colour lines, then one string per row: a header of 16 16 4 1
    // gives 1 + 4 + 16 = 21.
    return XpmParse(icon, 1 + static_cast<std::size_t>(colors) + height, image) == XPM_SUCCESS;
}

// Draws an icon's pixels, given per colour index: runs of equal colour as
// lines, single pixels as points.
void draw_icon(Display *d, Drawable pm, const XpmImage &image, const std::vector<unsigned long> &pixels) {
    GC gc = XCreateGC(d, pm, 0, nullptr);
    for (unsigned y = 0; y < image.height; ++y) {
        // Pixels are stored row by row, each as an index into the colour table; the cast makes the
        // offset multiply in size_t.
        const unsigned *row = &image.pixels[static_cast<std::size_t>(y) * image.width];
        for (unsigned x = 0; x < image.width;) {
            // end is one past the run. For a row 5 5 5 2, the first run has x = 0 and end = 3 and
            // is drawn as a line from 0 to 2, since XDrawLine includes both ends; the last pixel
            // becomes a point.
            unsigned end = x + 1;
            while (end < image.width && row[end] == row[x]) ++end;
            // An index outside the table falls back to its first pixel, or to 0 when the table is
            // empty.
            XSetForeground(d, gc, row[x] < pixels.size() ? pixels[row[x]] : pixels.empty() ? 0 : pixels[0]);
            if (end - x == 1)
                XDrawPoint(d, pm, gc, static_cast<int>(x), static_cast<int>(y));
            else
                XDrawLine(d, pm, gc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(end - 1),
                          static_cast<int>(y));
            x = end;
        }
    }
    XFreeGC(d, gc);
}

// Finds the icon's slot, then returns that slot's pixmap or draws it the first time. The cache is
// keyed by slot, so two icons registered under one slot would share whichever was drawn first;
// each icon needs a slot of its own.
Pixmap private_pixmap(Display *d, const char *const *icon) {
    if (!icon) return UNSPECIFIED_PIXMAP;
    int slot = -1;
    for (const PixmapSlot &s : slots)
        if (s.icon == icon) slot = s.slot;
    if (slot < 0 || slot >= PIXMAP_SLOTS) return UNSPECIFIED_PIXMAP;
    // Must come before cached is read or written, because the fill would overwrite a stored pixmap
    // if it ran later.
    ready_cache();
    if (made[slot]) return cached[slot];
    XpmImage image;
    // Only icons with one character per pixel are accepted here. A failure is not remembered, so
    // the next request parses the icon again.
    if (!parse_icon(icon, &image) || image.cpp != 1 || !image.width || !image.height) return UNSPECIFIED_PIXMAP;
    std::vector<int> cells = slot_cells(slot);
    int screen = DefaultScreen(d);
    Pixmap pm = XCreatePixmap(d, RootWindow(d, screen), image.width, image.height,
                              static_cast<unsigned>(DefaultDepth(d, screen)));
    if (!pm) return UNSPECIFIED_PIXMAP;
    cached[slot] = pm;
    made[slot] = true;
    ++drawn_count;
    std::vector<unsigned long> pixels(image.colors.size());
    // Colours beyond the end of the slot's list take offset 0, so a short list never leads to a
    // read past its end.
    for (std::size_t c = 0; c < pixels.size(); ++c)
        pixels[c] = static_cast<unsigned long>(first_private_cell + (c < cells.size() ? cells[c] : 0));
    draw_icon(d, pm, image, pixels);
    return pm;
}

// Carries what xpm_alloc_color needs through the reader's untyped closure pointer. It lives on
// visual_pixmap's stack, so it is valid only during that call.
struct AllocTarget {
    Display *display;
    Colormap colormap;
};

// The XPM reader's colour conversion for the front end: xpm_alloc_color.
bool alloc_icon_color(void *closure, const char *value, unsigned long *pixel, bool *transparent) {
    auto *t = static_cast<AllocTarget *>(closure);
    // xpm_alloc_color writes clear only for the colour None, and then writes the index passed to
    // it, here 0. Starting at -1 therefore lets clear == 0 mean transparent.
    int mask = 1, clear = -1;
    if (xpm_alloc_color(t->display, t->colormap, value, 0, pixel, &mask, &clear) != 0) return false;
    *transparent = clear == 0;
    return true;
}

// The icon in colours allocated in the widget's colormap; a transparent
// colour shows the widget's background.
Pixmap visual_pixmap(Widget w, const char *const *icon) {
    Display *d = XtDisplay(w);
    int depth = 0;
    Colormap cmap = 0;
    Pixel background = 0;
    // The pixmap must have the widget's depth to be usable in it, so the depth is read here
    // instead of taken from the screen. The background is a snapshot: a later change of it does
    // not reach a pixmap already drawn.
    XtVaGetValues(w, XmNdepth, &depth, XmNcolormap, &cmap, XmNbackground, &background, nullptr);
    XpmImage image;
    std::vector<unsigned long> pixels;
    int transparent = -1;
    Visual *visual = DefaultVisual(d, DefaultScreen(d));
    AllocTarget target = {d, cmap};
    if (!parse_icon(icon, &image) || !image.width || !image.height ||
        XpmSelectPixels(image, XpmDefaultKey(visual->c_class, visual->map_entries), alloc_icon_color, &target,
                        &pixels, &transparent) < 0) {
        XtWarning("Could not create pixmap.");
        return UNSPECIFIED_PIXMAP;
    }
    // A transparent colour was given pixel 0 without an allocation, so it has to be replaced
    // before drawing. The result is an opaque pixmap with no mask.
    if (transparent >= 0) pixels[static_cast<std::size_t>(transparent)] = background;
    Pixmap pm = XCreatePixmap(d, RootWindow(d, DefaultScreen(d)), image.width, image.height,
                              static_cast<unsigned>(depth));
    if (!pm) {
        XtWarning("Could not create pixmap.");
        return UNSPECIFIED_PIXMAP;
    }
    draw_icon(d, pm, image, pixels);
    // Nothing is cached on this path: each successful call creates a new pixmap, and releasing it
    // is up to the caller.
    return pm;
}

// Turns a converter's result into an argument value. Strings, doubles and floats are handed over
// as an address, which points to storage a later conversion may reuse; other types are loaded by
// their size, because Xt expects them in the argument itself.
XtArgVal read_converted(const XrmValue &to, const char *type) {
    if (!std::strcmp(type, XtRString) || !std::strcmp(type, "Double") || !std::strcmp(type, XtRFloat))
        return reinterpret_cast<XtArgVal>(to.addr);
    switch (to.size) {
    case 1: return *reinterpret_cast<unsigned char *>(to.addr);
    case 2: return *reinterpret_cast<unsigned short *>(to.addr);
    case 4: return *reinterpret_cast<unsigned int *>(to.addr);
    default: {
        XtArgVal v = 0;
        // Covers 8-byte values such as pointers, and odd sizes; v starts at zero so that bytes not
        // copied are defined.
        std::memcpy(&v, to.addr, to.size < sizeof v ? to.size : sizeof v);
        return v;
    }
    }
}

}  // namespace

// Takes the text after the leading "::" and cuts it into segments, each with an optional tag, an
// optional option and an optional quoted text. For example, #bold"Stop":t"Go" gives Stop with the
// tag bold, then Go with the separator flag set.
std::vector<CompoundSegment> parse_compound_syntax(const char *text) {
    std::vector<CompoundSegment> segments;
    const char *p = text ? text : "";
    bool right_to_left = false;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (!*p) break;
        CompoundSegment seg{"", false, false, right_to_left, false, ""};
        // Direction does not carry over: a segment without a direction option reads left to right,
        // whatever the one before it did.
        seg.right_to_left = false;
        // Unquoted text takes the whole remainder as one segment, later marks included. A leading
        // backslash also comes here, so \#1 is shown as #1 and not read as a tag.
        if (!special(*p) || *p == '\\') {
            seg.text = read_text(p, "");
            seg.has_text = true;
            segments.push_back(seg);
            break;
        }
        bool option_seen = false;
        while (*p) {
            if (*p == '#') {
                if (seg.has_tag) break;  // a second tag starts the next segment
                ++p;
                std::string tag;
                while (*p && *p != '#' && *p != '"' && *p != ':') {
                    // Within a tag a backslash only protects the next character and is dropped;
                    // escaped() is not applied, so \n gives the letter n.
                    if (*p == '\\' && p[1]) ++p;
                    tag += *p++;
                }
                seg.tag = tag;
                seg.has_tag = true;
            } else if (*p == ':') {
                // A second option ends the segment, as a second tag does. Both breaks leave p on
                // the mark, and the next segment consumes it with its flags cleared, so the outer
                // loop keeps advancing.
                if (option_seen) break;
                option_seen = true;
                char o = p[1];
                // A colon at the very end has no letter after it, so only one character is skipped
                // and p stays on the terminator.
                p += o ? 2 : 1;
                if (o == 't' || o == 'T' || o == '1' || o == 'f' || o == 'F' || o == '0') {
                    seg.separator = o == 't' || o == 'T' || o == '1';
                    // A direction may follow the separator option directly, as in :t:r, and counts
                    // as part of the same option. p[1] is tested because strchr would also match
                    // the terminating null.
                    if (p[0] == ':' && p[1] && std::strchr("lLrR", p[1])) {
                        seg.right_to_left = p[1] == 'r' || p[1] == 'R';
                        p += 2;
                    }
                } else if (o == 'r' || o == 'R' || o == 'l' || o == 'L') {
                    seg.right_to_left = o == 'r' || o == 'R';
                }
            } else if (*p == '"') {
                ++p;
                seg.text = read_text(p, "\"");
                seg.has_text = true;
                // The closing quote is optional at the end of the text; if it is absent, read_text
                // has already taken everything.
                if (*p == '"') ++p;
                break;
            } else if (*p == '\\') {
                // A backslash between the parts is skipped together with the character it
                // protects, so that character cannot open a tag, option or text.
                p += p[1] ? 2 : 1;
            } else {
                ++p;
            }
        }
        segments.push_back(seg);
    }
    return segments;
}

// Splits at commas and newlines outside quotes. Quotes and backslashes stay in the items, because
// text_to_xmstring still has to interpret them: ::"a,b",c gives ::"a,b" and c.
std::vector<std::string> split_xmstring_table(const char *text) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    const char *p = text ? text : "";
    // Resets mblen's shift state, which an earlier call could have left behind.
    std::mblen(nullptr, 0);
    while (*p) {
        int n = std::mblen(p, MB_CUR_MAX);
        // A multibyte character is copied whole, so a trailing byte that equals a comma, quote or
        // backslash is not taken for one. An invalid sequence gives -1 and falls through to be
        // handled as a single byte.
        if (n > 1) {
            item.append(p, static_cast<std::size_t>(n));
            p += n;
            continue;
        }
        // An escaped pair is copied with its backslash, so an escaped comma does not split and an
        // escaped quote does not toggle quoted.
        if (*p == '\\' && p[1]) {
            item += p[0];
            item += p[1];
            p += 2;
            continue;
        }
        if (*p == '"') quoted = !quoted;
        if (!quoted && (*p == ',' || *p == '\n')) {
            items.push_back(item);
            item.clear();
            ++p;
            continue;
        }
        item += *p++;
    }
    // The last item is added even when empty, so the result has at least one item, and a trailing
    // comma adds an empty one.
    items.push_back(item);
    return items;
}

// Returns a new string that the caller must free; null counts as empty. Without the "::" prefix
// the text is taken literally, except that XmStringCreateLtoR turns newlines into separators.
XmString text_to_xmstring(const char *text) {
    if (!text) text = "";
    if (std::strncmp(text, "::", 2) != 0)
        return XmStringCreateLtoR(const_cast<char *>(text), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    XmString result = XmStringDirectionCreate(XmSTRING_DIRECTION_L_TO_R);
    bool rtl = false;
    auto append = [&](XmString piece) {
        // XmStringConcatAndFree releases both arguments, so neither the old result nor the piece
        // may be used or freed afterwards.
        XmString joined = XmStringConcatAndFree(result, piece);
        result = joined;
    };
    for (const CompoundSegment &seg : parse_compound_syntax(text + 2)) {
        // A direction component is added only on a change. rtl starts false to match the
        // left-to-right component that result begins with.
        if (seg.right_to_left != rtl) {
            rtl = seg.right_to_left;
            append(XmStringDirectionCreate(rtl ? XmSTRING_DIRECTION_R_TO_L : XmSTRING_DIRECTION_L_TO_R));
        }
        if (seg.has_text)
            append(XmStringCreate(const_cast<char *>(seg.text.c_str()),
                                  const_cast<char *>(seg.has_tag ? seg.tag.c_str() : XmFONTLIST_DEFAULT_TAG)));
        // The separator follows the segment's own text, so a segment with both ends its line after
        // the text.
        if (seg.separator) append(XmStringSeparatorCreate());
    }
    return result;
}

void set_label_text(Widget w, const char *text) {
    // Plain texts (names among them) in the label's own font; texts in the
    // compound syntax are the program's own.
    const std::string shown = text && std::strncmp(text, "::", 2) != 0 ? shown_text(w, text) : "";
    // shown is empty for null, for the compound syntax and when shown_text returns nothing; in
    // these cases the original text is used.
    XmString s = text_to_xmstring(shown.empty() ? text : shown.c_str());
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    // The label keeps its own copy of the string, so this one is released here.
    XmStringFree(s);
}

namespace {

// Only warns: the converters ignore extra arguments and carry on with the conversion.
void warn_extra_arguments(Display *display, Cardinal *num_args, const char *type, const char *text) {
    if (num_args && *num_args != 0)
        XtAppWarningMsg(XtDisplayToApplicationContext(display), "wrongParameters", type, "XtToolkitError", text,
                        nullptr, nullptr);
}

// Stores a converted pointer value: at the destination's address when it
// has one (refusing a destination narrower than a pointer, as on this
// 64-bit host an XmString is 8 bytes), else in the converter's static.
template <class T>
Boolean store_converted(Display *display, XrmValue *to, T value, T *result, const char *text, const char *type,
                        void (*free_value)(T)) {
    if (to->addr) {
        if (to->size < sizeof(T)) {
            // Reports the size needed, as Xt expects of a converter that refuses a destination.
            // The value is freed here because no one else will receive it.
            to->size = sizeof(T);
            XtDisplayStringConversionWarning(display, const_cast<char *>(text), const_cast<char *>(type));
            free_value(value);
            return False;
        }
        *reinterpret_cast<T *>(to->addr) = value;
    } else {
        *result = value;
        // The caller gets the address of the converter's static, which the next such conversion
        // overwrites, so the value must be copied out before then.
        to->addr = reinterpret_cast<XPointer>(result);
    }
    to->size = sizeof(T);
    return True;
}

// Needs a null-terminated table allocated with XtMalloc, the form cvtStringToXmStringTable builds.
void free_table(XmStringTable table) {
    for (XmStringTable t = table; *t; ++t) XmStringFree(*t);
    XtFree(reinterpret_cast<char *>(table));
}

}  // namespace

Boolean cvtStringToXmString(Display *display, XrmValue *, Cardinal *num_args, XrmValue *from, XrmValue *to,
                            XtPointer *) {
    static XmString result;
    warn_extra_arguments(display, num_args, "cvtStringToXmString",
                         "String to XmString converter needs no extra arguments");
    const char *text = from->addr ? static_cast<const char *>(from->addr) : "";
    return store_converted<XmString>(display, to, text_to_xmstring(text), &result, text, XmRXmString, XmStringFree);
}

Boolean cvtStringToXmStringTable(Display *display, XrmValue *, Cardinal *num_args, XrmValue *from, XrmValue *to,
                                 XtPointer *) {
    static XmStringTable result;
    warn_extra_arguments(display, num_args, "cvtStringToXmStringTable",
                         "String to XmStringTable converter needs no extra arguments");
    const char *text = from->addr ? static_cast<const char *>(from->addr) : "";
    std::vector<std::string> items = split_xmstring_table(text);
    // One entry more than there are items, for the null that ends the table and stops free_table.
    auto table = reinterpret_cast<XmStringTable>(XtMalloc(static_cast<Cardinal>((items.size() + 1) * sizeof(XmString))));
    for (std::size_t i = 0; i < items.size(); ++i) table[i] = text_to_xmstring(items[i].c_str());
    table[items.size()] = nullptr;
    return store_converted<XmStringTable>(display, to, table, &result, text, XmRXmStringTable, free_table);
}

void register_xmstring_converters(XtAppContext app) {
    // Class initialisation is needed once per process, whereas the converters below are registered
    // for each application context passed in.
    static bool motif_registered = false;
    if (!motif_registered) {
        // Motif registers its own converters when its classes are first
        // initialised; do that first, so that ours replace its two.
        for (WidgetClass c : {xmPrimitiveWidgetClass, xmManagerWidgetClass, xmGadgetClass, xmLabelWidgetClass,
                              xmListWidgetClass, xmRowColumnWidgetClass, vendorShellWidgetClass})
            XtInitializeWidgetClass(c);
        motif_registered = true;
    }
    // With XtCacheNone each conversion builds a new string, so a widget's value is not shared
    // through Xt's cache with another that might free it.
    XtAppSetTypeConverter(app, XmRString, XmRXmString, cvtStringToXmString, nullptr, 0, XtCacheNone, nullptr);
    XtAppSetTypeConverter(app, XmRString, XmRXmStringTable, cvtStringToXmStringTable, nullptr, 0, XtCacheNone,
                          nullptr);
}

// text must not be null. A return of 0 can also be a valid value, so callers that need to tell
// failure apart pass ok.
XtArgVal convert_resource(Widget w, const char *text, const char *type, int, int *ok) {
    XrmValue from, to;
    from.addr = const_cast<XPointer>(text);
    from.size = static_cast<unsigned>(std::strlen(text) + 1);
    // A null address asks the converter to supply its own storage and set the size, which
    // read_converted then uses to load the value.
    to.addr = nullptr;
    to.size = 0;
    Boolean done = XtConvertAndStore(w, XtRString, &from, type, &to);
    if (ok) *ok = done ? 1 : 0;
    if (!done || !to.addr) return 0;
    return read_converted(to, type);
}

XtArgVal convert_resource_dynamic(Widget w, const char *text, const char *type, int ignored, int *ok) {
    return convert_resource(w, text, type, ignored, ok);
}

// The first registration of an icon wins; repeating it, even with another slot, changes nothing.
// The slot's range is checked later, in private_pixmap.
void register_pixmap_slot(int slot, const char *const *icon) {
    for (const PixmapSlot &s : slots)
        if (s.icon == icon) return;
    slots.push_back({slot, icon});
}

// With the private colormap an icon must have been registered, and its pixmap is shared between
// widgets. Otherwise no registration is needed and each call draws a new pixmap.
Pixmap make_widget_pixmap(Widget w, const char *const *icon) {
    if (private_colormap) return private_pixmap(XtDisplay(w), icon);
    return visual_pixmap(w, icon);
}

int private_pixmaps_drawn() { return drawn_count; }

// Drops the registrations only. The pixmaps and their made flags remain, so an icon registered
// again under its slot gets the pixmap drawn before.
void free_pixmap_slots() { slots.clear(); }

// Returns 0 on success and -1 when the colour cannot be parsed or allocated. For None nothing is
// allocated; for real colours transparent is left untouched, so callers must preset it.
int xpm_alloc_color(Display *display, Colormap colormap, const char *color, int index, unsigned long *pixel,
                    int *mask_bit, int *transparent) {
    if (strcasecmp(color, "None") == 0) {
        *pixel = 0;
        *mask_bit = 0;
        *transparent = index;
        return 0;
    }
    XColor c;
    if (!XParseColor(display, colormap, color, &c) || !XAllocColor(display, colormap, &c)) return -1;
    *pixel = c.pixel;
    *mask_bit = 1;
    return 0;
}

// Works depth first: submenu, tear-off control and children are coloured before the widget itself.
void apply_private_colors(Widget w) {
    if (!private_colormap || !w) return;
    auto cell = [](int offset) { return static_cast<Pixel>(first_private_cell + offset); };
    if (XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w)) {
        Widget submenu = nullptr;
        // A pulldown menu sits in a popup shell, which XmNchildren does not list, so it is reached
        // through the cascade button that posts it.
        XtVaGetValues(w, XmNsubMenuId, &submenu, nullptr);
        if (submenu) apply_private_colors(submenu);
    }
    if (XtIsComposite(w)) {
        if (XmIsRowColumn(w)) {
            Widget tear_off = XmGetTearOffControl(w);
            if (tear_off) apply_private_colors(tear_off);
        }
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; ++i) apply_private_colors(children[i]);
    }
    // Seven common entries plus at most one from the exclusive branches below make eight, within
    // the ten reserved; a new entry must keep to that limit.
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNcolormap, colormap_in_use); ++n;
    XtSetArg(args[n], XmNbackground, cell(64)); ++n;
    XtSetArg(args[n], XmNforeground, cell(65)); ++n;
    XtSetArg(args[n], XmNtopShadowColor, cell(66)); ++n;
    XtSetArg(args[n], XmNbottomShadowColor, cell(67)); ++n;
    XtSetArg(args[n], XmNborderColor, cell(68)); ++n;
    XtSetArg(args[n], XmNhighlightColor, cell(0)); ++n;
    if (XmIsToggleButton(w)) {
        XtSetArg(args[n], XmNselectColor, cell(69)); ++n;
    } else if (XmIsPushButton(w) || XmIsDrawnButton(w)) {
        XtSetArg(args[n], XmNarmColor, cell(68)); ++n;
    } else if (XmIsScrollBar(w)) {
        XtSetArg(args[n], XmNtroughColor, cell(68)); ++n;
    }
    // Gadgets and shells do not take every colour; Xt ignores the rest.
    if (!XtIsRealized(w) || XtIsWidget(w)) XtSetValues(w, args, static_cast<Cardinal>(n));
}

// An event handler whose client data is the menu. It reacts only to a press of the button named in
// the menu's whichButton.
void popup_menu_handler(Widget, XtPointer menu, XEvent *event, Boolean *) {
    auto m = static_cast<Widget>(menu);
    unsigned int which = 0;
    XtVaGetValues(m, XmNwhichButton, &which, nullptr);
    if (event->type != ButtonPress || event->xbutton.button != which) return;
    // Positioned before it is managed, so that the menu appears at the pointer and not at its
    // previous place.
    XmMenuPosition(m, &event->xbutton);
    XtManageChild(m);
}

// Returns the index of the new entry, so the caller can find it again in args. The array must have
// room, since no size is passed.
int add_background_arg(int, Arg *args, int *count, XtArgVal value) {
    int index = *count;
    XtSetArg(args[index], XmNbackground, value);
    ++*count;
    return index;
}

// Climbs until a widget has no parent; null in gives null out.
Widget top_level_ancestor(Widget w) {
    while (w && XtParent(w)) w = XtParent(w);
    return w;
}

// Resolves a list such as [ok, cancel] to a null-terminated array from XtMalloc, which the caller
// frees. Names that are not found are reported and left out, so positions in the result need not
// match those in the list.
Widget *widgets_from_names(Widget reference, const char *callback, const char *names) {
    std::vector<std::string> list;
    std::string text = names ? names : "";
    std::size_t a = text.find_first_not_of(" \t");
    if (a != std::string::npos && text[a] == '[') {
        std::size_t b = text.rfind(']');
        // For [ok, cancel], a is 0 and b is 11, so the 10 characters between the brackets remain.
        // Without a closing bracket the rest of the text is taken.
        text = text.substr(a + 1, b == std::string::npos || b <= a ? std::string::npos : b - a - 1);
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t f = name.find_first_not_of(" \t"), l = name.find_last_not_of(" \t");
        // Trims blanks around the name; an entry that is empty or all blanks is dropped.
        if (f != std::string::npos) list.push_back(name.substr(f, l - f + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    auto result = reinterpret_cast<Widget *>(XtMalloc(static_cast<Cardinal>((list.size() + 1) * sizeof(Widget))));
    std::size_t n = 0;
    for (const std::string &name : list) {
        std::string path = "*" + name;
        Widget found = nullptr;
        // Searches below the reference first, then below each ancestor in turn, so the closest
        // match wins when several widgets share a name.
        for (Widget w = reference; w && !found; w = XtParent(w)) found = XtNameToWidget(w, path.c_str());
        if (found)
            result[n++] = found;
        else
            std::printf("Callback Error (%s):\n\tCannot find widget %s\n", callback, path.c_str());
    }
    result[n] = nullptr;
    return result;
}

// Allocated with XtMalloc, so the caller releases it with XtFree. The address matches the form in
// which read_converted hands back a Float.
float *box_float(float value) {
    auto *p = reinterpret_cast<float *>(XtMalloc(sizeof(float)));
    *p = value;
    return p;
}

// The counterpart for Double, with the same ownership.
double *box_double(double value) {
    auto *p = reinterpret_cast<double *>(XtMalloc(sizeof(double)));
    *p = value;
    return p;
}

namespace {

void merge_lines(Widget w, const std::vector<std::string> &lines) {
    XrmDatabase db = nullptr;
    // The first line creates the database; with no lines db stays null and the merge is skipped. A
    // later line for the same resource replaces an earlier one.
    for (const std::string &line : lines) XrmPutLineResource(&db, line.c_str());
    XrmDatabase target = XtDatabase(XtDisplay(w));
    // False lets entries already in the display's database win, so these lines act as defaults.
    // The call also destroys db, which must not be used afterwards.
    if (db) XrmCombineDatabase(db, &target, False);
}

}  // namespace

// The prefix and the line are joined without a separator, so a line has to bring its own: prefix
// main and line .width: 10 give *main.width: 10. The array ends with a null pointer.
void add_resource_lines(const char *prefix, Widget w, const char *const *lines) {
    std::vector<std::string> text;
    for (const char *const *l = lines; l && *l; ++l) text.push_back(std::string("*") + prefix + *l);
    merge_lines(w, text);
}

// Looks up each entry until one with a null path. The query is the name, the path's parts, the
// optional sub-name and the resource: name app, path a.b and resource width ask for app.a.b.width.
void fetch_resources(Widget w, ResourceLookup *table) {
    XrmDatabase db = XtDatabase(XtDisplay(w));
    for (ResourceLookup *e = table; e && e->path; ++e) {
        std::vector<XrmQuark> names;
        names.push_back(XrmStringToQuark(e->name));
        if (!*e->path) {
            // An empty path repeats the name, so the query has two leading parts, as in
            // app.app.width.
            names.push_back(XrmStringToQuark(e->name));
        } else {
            std::string path = e->path;
            std::size_t start = 0;
            for (;;) {
                std::size_t dot = path.find('.', start);
                // At the last part dot is npos, and the resulting oversized length makes substr
                // take the rest.
                names.push_back(XrmStringToQuark(path.substr(start, dot - start).c_str()));
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
        }
        if (e->sub_name && *e->sub_name) names.push_back(XrmStringToQuark(e->sub_name));
        names.push_back(XrmStringToQuark(e->resource));
        names.push_back(NULLQUARK);
        XrmRepresentation type;
        XrmValue value;
        // The same quarks serve as names and classes. Without a match e->value keeps what the
        // caller put there; a longer value is cut to fit.
        if (XrmQGetResource(db, names.data(), names.data(), &type, &value) && value.addr)
            std::snprintf(e->value, sizeof e->value, "%s", static_cast<const char *>(value.addr));
    }
}

void add_default_resources(Widget w, const DefaultResource *table, int count, const char *name, int mode) {
    std::vector<std::string> path_names;
    // The topmost ancestor is left out, and inserting at the front puts the outer names first: for
    // shell, form and w the prefix becomes *form*w.
    for (Widget p = w; p && XtParent(p); p = XtParent(p)) path_names.insert(path_names.begin(), XtName(p));
    std::string prefix;
    for (const std::string &n : path_names) prefix += "*" + n;
    std::vector<std::string> lines;
    std::size_t name_length = std::strlen(name);
    for (int i = 0; i < count; ++i) {
        const DefaultResource &e = table[i];
        if (!e.value) continue;
        const char *path = e.path ? e.path : "";
        const char *sub = e.sub_name ? e.sub_name : "";
        // Mode 1 takes entries whose path begins with name and uses the path as it stands. Other
        // modes put name in front of the path and pass over entries that have a sub-name.
        if (mode == 1) {
            if (std::strncmp(path, name, name_length) != 0) continue;
            if (*sub)
                lines.push_back(prefix + "*" + path + "*" + sub + "." + e.resource + ": " + e.value);
            else
                lines.push_back(prefix + "*" + path + "." + e.resource + ": " + e.value);
        } else if (!*sub) {
            if (*path)
                lines.push_back(prefix + "*" + name + "*" + path + "." + e.resource + ": " + e.value);
            else
                lines.push_back(prefix + "*" + name + "." + e.resource + ": " + e.value);
        }
    }
    // Merged without overriding, so settings already in the database keep precedence over this
    // table.
    merge_lines(w, lines);
}

// Binds a button 3 press to no action, which overrides the widget's own binding where the table is
// applied. Returns null when the conversion fails.
XtTranslations no_button3_translations(Widget w) {
    int ok = 0;
    XtArgVal t = convert_resource(w, "#override\n<Btn3Down>:", XtRTranslationTable, 0, &ok);
    return ok ? reinterpret_cast<XtTranslations>(t) : nullptr;
}

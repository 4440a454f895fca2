// The shared widget helpers: compound-string and resource converters,
// resource tables, icons and private colours, pop-up menus and hints.
#ifndef KVX_GUI_WIDGETS_H
#define KVX_GUI_WIDGETS_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <string>
#include <vector>

// One segment of the "::" compound-string syntax.
struct CompoundSegment {
    std::string tag;      // font-list tag; empty: the default tag
    bool has_tag;
    bool separator;       // a separator follows the text
    bool right_to_left;
    bool has_text;
    std::string text;     // escapes resolved
};
// Parses the text after "::".
std::vector<CompoundSegment> parse_compound_syntax(const char *text);
// Splits a table text at commas and newlines outside quotes and not
// escaped; items keep their blanks, quotes and backslashes.
std::vector<std::string> split_xmstring_table(const char *text);
// The compound string of a text: "::" syntax or the ordinary conversion.
XmString text_to_xmstring(const char *text);
// Sets a label's (or button's) text through text_to_xmstring.
void set_label_text(Widget w, const char *text);

void register_xmstring_converters(XtAppContext app);
Boolean cvtStringToXmString(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from, XrmValue *to,
                            XtPointer *data);
Boolean cvtStringToXmStringTable(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from,
                                 XrmValue *to, XtPointer *data);
// The text converted to the target type; a value as wide as the type's
// (pointers and Pixels are 8 bytes here), or the value's address for
// "String", "Double" and "Float".  *ok tells whether it converted.
XtArgVal convert_resource(Widget w, const char *text, const char *type, int ignored, int *ok);
XtArgVal convert_resource_dynamic(Widget w, const char *text, const char *type, int ignored, int *ok);

constexpr int PIXMAP_SLOTS = 40;
constexpr Pixmap UNSPECIFIED_PIXMAP = 2;
void register_pixmap_slot(int slot, const char *const *icon);
Pixmap make_widget_pixmap(Widget w, const char *const *icon);
void apply_private_colors(Widget w);
void free_pixmap_slots();
// How often a private pixmap was drawn (tests).
int private_pixmaps_drawn();
int xpm_alloc_color(Display *display, Colormap colormap, const char *color, int index, unsigned long *pixel,
                    int *mask_bit, int *transparent);

void popup_menu_handler(Widget w, XtPointer menu, XEvent *event, Boolean *go_on);
int add_background_arg(int ignored, Arg *args, int *count, XtArgVal value);
Widget top_level_ancestor(Widget w);
Widget *widgets_from_names(Widget reference, const char *callback, const char *names);
float *box_float(float value);
double *box_double(double value);
void add_resource_lines(const char *prefix, Widget w, const char *const *lines);

// fetch_resources: name, class path (dotted words; empty: the name
// again; none ends the table), sub-name (may be empty), resource name,
// and the value found.
struct ResourceLookup {
    const char *name;
    const char *path;
    const char *sub_name;
    const char *resource;
    char value[256];
};
void fetch_resources(Widget w, ResourceLookup *table);
// add_default_resources: path, sub-name, resource, value (none: skipped).
struct DefaultResource {
    const char *path;
    const char *sub_name;
    const char *resource;
    const char *value;
};
void add_default_resources(Widget w, const DefaultResource *table, int count, const char *name, int mode);

// The menu-bar entries' translation: mouse button 3 does nothing.
XtTranslations no_button3_translations(Widget w);

// Hints (below their widgets): made at start-up, off until enabled, gone
// at exit.  Enter arms a widget's hint, which shows after the delay (200
// ms); more than 10 motions or a hide take it down.
void hint_init(Display *display);
void hint_register(Widget widget, const char *text);  // the text is kept, not copied
void hint_enter(Widget widget);
void hint_motion();
void hint_hide();
void hint_enable(int on);  // 1 on, 0 off, anything else no change
void hint_set_delay(long milliseconds);  // negative: no change
void hint_shutdown();

#endif

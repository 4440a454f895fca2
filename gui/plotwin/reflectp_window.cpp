// The reflect plot operator window: into which of the eight octants a plot
// is reflected.  The operator is sent as the plot's "pop" option, not as
// part of its defined variable.
#include "gui/plotwin/op_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/PushB.h>

#include <cstring>
#include <string>

// Keeps eight flags, one for each octant, and turns them into the engine's reflection option. A
// click flips a flag in cur, update recolours the buttons and, with auto update on, reflectpApply
// passes cur to the operators of the selected plots, with a question ready if none is found.
// reflectpFormatOperator writes an operator's flags into the plot command. The flag index ties
// together the octant words, the button names and the button handles, so those arrays must keep
// one order.
int reflectp_made = 0;

namespace {

// Flags 0 and 3 are set, the octants ppp and pnp: the two right-hand quadrants on the positive z
// side.
const ReflectpAttributes compiled = {{1, 0, 0, 1, 0, 0, 0, 0}};
ReflectpAttributes loaded = compiled, def = compiled, cur = compiled;

// The letters give the signs of x, y and z, p or n, and the first four have positive z. The second
// four do not repeat the x and y order of the first: nnp is 2 but nnn is 7, so adding 4 does not
// always give the octant across z.
const char *const octants[8] = {"ppp", "npp", "nnp", "pnp", "ppn", "npn", "pnn", "nnn"};
const char *const button_names[8] = {"reflectpPPPButton", "reflectpNPPButton", "reflectpNNPButton",
                                     "reflectpPNPButton", "reflectpPPNButton", "reflectpNPNButton",
                                     "reflectpPNNButton", "reflectpNNNButton"};

struct Widgets {
    Widget buttons[8];
} wd;
GC axes_gc = nullptr;

void forget() { wd = Widgets{}; }
void seed() { cur = def = loaded; }
void reset();
void make_default();
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"reflectp", 23, "Reflect plot attributes", "Reflect attributes", "Reflect plot", "reflectp", 422,
                  11, nullptr, nullptr, "+16+96", posted_cb, unposted_cb, create_widgets, update, seed, nullptr,
                  forget, reflectpApply, reset, make_default, &reflectp_made};

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

void auto_apply() {
    if (attr_auto_update()) reflectpApply();
}

Pixel named_pixel(const char *name, int cell) {
    Widget shell = main_shell_widget();
    // With a private colormap the colour is a fixed cell counted from the first private one, and
    // the name is not used.
    if (private_colormap) return static_cast<Pixel>(first_private_cell + cell);
    XrmValue from, to;
    Pixel pixel = 0;
    from.addr = const_cast<char *>(name);
    // The size includes the terminating null, as Xt string conversion expects. Setting to.addr and
    // to.size makes the converter write straight into pixel.
    from.size = static_cast<unsigned>(std::strlen(name) + 1);
    to.addr = reinterpret_cast<XPointer>(&pixel);
    to.size = sizeof pixel;
    if (!shell || !XtConvertAndStore(shell, XtRString, &from, XtRPixel, &to)) return 0;
    return pixel;
}

// Yellow for chosen octants of positive z, magenta for negative z, the
// shell's background for the others.
void update() {
    Pixel background = 0;
    if (Widget shell = main_shell_widget()) XtVaGetValues(shell, XmNbackground, &background, nullptr);
    // Replaces the shell's colour read above, since pixels come from the private cells in this
    // case.
    if (private_colormap) background = static_cast<Pixel>(first_private_cell + 64);
    for (int i = 0; i < 8; ++i) {
        // Null before the window is built and after forget, so update may be called at any time.
        if (!wd.buttons[i]) continue;
        Pixel p = !cur.flags[i] ? background : i < 4 ? named_pixel("Yellow", 60) : named_pixel("Magenta", 51);
        XtVaSetValues(wd.buttons[i], XmNbackground, p, nullptr);
    }
}

void reset() { attr_reset_record(cur, def, update, reflectpApply); }
// There is no typed text to read first, so a plain copy is enough.
void make_default() { def = cur; }

void octant_cb(Widget, XtPointer client, XtPointer) {
    long i = reinterpret_cast<long>(client);
    // The negation keeps flags at 0 or 1, which suits the byte comparison in
    // reflectpSetAttributes. The last chosen octant can be switched off here; reflectpApply then
    // refuses to apply the empty choice.
    cur.flags[i] = !cur.flags[i];
    update();
    auto_apply();
}

// The axis sketch under the octant buttons, every stroke two pixels wide.
void draw_axes_cb(Widget w, XtPointer, XtPointer) {
    // Before it is realized the widget has no X window to draw in.
    if (!XtIsRealized(w)) return;
    Display *d = XtDisplay(w);
    Window win_id = XtWindow(w);
    if (!axes_gc) {
        // The default GC belongs to the display and must not be freed here. It is fetched and
        // given its foreground once, then reused by both drawing areas.
        axes_gc = DefaultGC(d, DefaultScreen(d));
        Pixel fg = 0;
        if (Widget shell = main_shell_widget()) XtVaGetValues(shell, XmNforeground, &fg, nullptr);
        XSetForeground(d, axes_gc, fg);
    }
    XClearWindow(d, win_id);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    // W and H are the last pixel positions. A width of 120 gives W 119 and cx 59, so the vertical
    // axis at 59 and 60 sits exactly in the middle.
    int W = width - 1, H = height - 1, cx = W / 2, cy = H / 2;
    // Strokes are doubled by repeating them one pixel over. The two axes come first, then the
    // arrowheads at their four ends, then a small Y beside the top end and an X above the right
    // end.
    const int s[][4] = {
        {3, cy, W - 3, cy}, {3, cy + 1, W - 3, cy + 1}, {cx, 3, cx, H - 3}, {cx + 1, 3, cx + 1, H - 3},
        {3, cy, 6, cy - 3}, {4, cy, 7, cy - 3}, {3, cy + 1, 6, cy + 4}, {4, cy + 1, 7, cy + 4},
        {W - 4, cy, W - 7, cy - 3}, {W - 3, cy, W - 6, cy - 3}, {W - 4, cy + 1, W - 7, cy + 4},
        {W - 3, cy + 1, W - 6, cy + 4}, {cx, 4, cx - 3, 7}, {cx, 5, cx - 3, 8}, {cx + 1, 4, cx + 4, 7},
        {cx + 1, 5, cx + 4, 8}, {cx, H - 4, cx - 3, H - 7}, {cx, H - 3, cx - 3, H - 6},
        {cx + 1, H - 4, cx + 4, H - 7}, {cx + 1, H - 3, cx + 4, H - 6}, {cx + 6, 3, cx + 8, 5},
        {cx + 6, 4, cx + 8, 6}, {cx + 10, 3, cx + 8, 5}, {cx + 10, 4, cx + 8, 6}, {cx + 8, 5, cx + 8, 7},
        {cx + 8, 6, cx + 8, 8}, {W - 3, cy - 10, W - 7, cy - 6}, {W - 2, cy - 10, W - 6, cy - 6},
        {W - 7, cy - 10, W - 3, cy - 6}, {W - 6, cy - 10, W - 2, cy - 6}};
    for (const auto &l : s) XDrawLine(d, win_id, axes_gc, l[0], l[1], l[2], l[3]);
}

// Four quadrant buttons over a drawing area: first the top-left octant,
// then top right, bottom left, bottom right.
void quadrants(Widget form, const char *area, const int which[4]) {
    Widget draw = XtVaCreateManagedWidget(area, xmDrawingAreaWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                          XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                          XmNrightAttachment, XmATTACH_FORM, XmNwidth, 120, XmNheight, 120, nullptr);
    set_help(draw, 422);
    XtAddCallback(draw, XmNexposeCallback, draw_axes_cb, nullptr);
    for (int q = 0; q < 4; ++q) {
        // q is the place on screen and i the octant shown there. Positions are percentages of the
        // form: at 120 pixels, 5 and 55 start the 52-pixel buttons at 6 and 66, leaving a gap in
        // the middle for the axes.
        int i = which[q];
        Widget b = XtVaCreateManagedWidget(button_names[i], xmPushButtonWidgetClass, form, XmNlabelType, XmSTRING,
                                           XmNhighlightThickness, 0, XmNwidth, 52, XmNheight, 52, XmNtopAttachment,
                                           XmATTACH_POSITION, XmNtopPosition, q < 2 ? 5 : 55, XmNleftAttachment,
                                           XmATTACH_POSITION, XmNleftPosition, q % 2 ? 55 : 5, nullptr);
        // Without an explicit empty label the button would show its widget name. The widget keeps
        // its own copy of the string, so it can be freed at once.
        XmString empty = XmStringCreateLocalized(const_cast<char *>(""));
        XtVaSetValues(b, XmNlabelString, empty, nullptr);
        XmStringFree(empty);
        set_help(b, 422);
        // The octant index travels in the client pointer and comes back in octant_cb as the index
        // into cur.flags.
        XtAddCallback(b, XmNactivateCallback, octant_cb, reinterpret_cast<XtPointer>(static_cast<long>(i)));
        wd.buttons[i] = b;
    }
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget info = attr_row(inner, "reflectpInfoForm", 422, true);
    attr_label(info, "reflectpInfoLabel", "Click quadrant to reflect plot to that quadrant", 422);
    Widget sides = attr_row(info, "reflectpSidesForm", 422);
    // The which lists run top left, top right, bottom left, bottom right. Positive z has 1, 0, 2,
    // 3 (npp, ppp, nnp, pnp); negative z ends in 7, 6 because nnn and pnn are stored in the
    // opposite order.
    struct Side {
        const char *frame, *form, *label, *text, *area, *colour;
        int which[4];
    } side[2] = {{"reflectpPosZFrame", "reflectpPosZForm", "reflectpPosZLabel", "Positive Z",
                  "reflectpPosDrawingArea", "Yellow", {1, 0, 2, 3}},
                 {"reflectpNegZFrame", "reflectpNegZForm", "reflectpNegZLabel", "Negative Z (3D only)",
                  "reflectpNegDrawingArea", "Magenta", {5, 4, 7, 6}}};
    for (const Side &sd : side) {
        Widget column = attr_row(sides, (std::string(sd.frame) + "Column").c_str(), 422, true);
        attr_label(column, sd.label, sd.text, 422);
        // The typed argument lets Xt convert the colour name to a pixel; its length again includes
        // the terminating null.
        Widget frame = XtVaCreateManagedWidget(sd.frame, xmFrameWidgetClass, column, XtVaTypedArg, XmNbackground,
                                               XmRString, sd.colour, std::strlen(sd.colour) + 1, nullptr);
        set_help(frame, 422);
        Widget form = XtVaCreateManagedWidget(sd.form, xmFormWidgetClass, frame, nullptr);
        set_help(form, 422);
        quadrants(form, sd.area, sd.which);
        XtManageChild(column);
    }
    XtManageChild(sides);
    attr_stack(s, info);
    attr_stack(s, attr_control_area(win, inner));
    return inner;
}

void answer_cb(int reply) {  // 1: Yes, 2: No
    if (reply == 1) apply_reflect_operator(1);
}

}  // namespace

ReflectpAttributes &reflectp_current() { return cur; }
ReflectpAttributes &reflectp_default() { return def; }

void reflectp_reset_window() {
    attr_reset_state(win);
    forget();
    loaded = def = cur = compiled;
}

void reflectpReadConfig() {
    for (ConfigEntry *e = config_find_section("reflectp"); e; e = e->next) {
        bool octant = false;
        for (int i = 0; i < 8; ++i)
            if (std::string(e->key) == std::string(octants[i]) + "_on") {
                // A key such as ppp_on sets its flag for the value "on" and clears it for any
                // other. Octants without a key keep what loaded already held.
                loaded.flags[i] = !std::strcmp(e->value, "on");
                octant = true;
            }
        if (!octant) attr_read_common(win, e->key, e->value);
    }
}

void reflectpLoadConfig() {
    reflectpReadConfig();
    cur = def = loaded;
}

void reflectpWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    // Octants that are off are written too. Otherwise clearing ppp would be lost on the next read,
    // because its compiled flag is set.
    ConfigEntry *c = nullptr;
    for (int i = 0; i < 8; ++i)
        c = config_new_entry((std::string(octants[i]) + "_on").c_str(), def.flags[i] ? "on" : "off", c);
    config_add_section("reflectp", attr_write_common(win, c, viewable));
}

void reflectpInit() {
    reflectpLoadConfig();
    attr_init(win);
    // A "yes" to adding the operator uses the window's current record.
    set_operator_current_record(OP_REFLECT, reflectpNewCurrentAttributes);
}

void reflectpShow() {
    attr_show(win);
    update();
}

void reflectpSetAttributes(void *record) {
    // A null record shows the default. The flags are copied into cur, so the caller's record is
    // not held on to.
    const ReflectpAttributes &r = record ? *static_cast<ReflectpAttributes *>(record) : def;
    if (!std::memcmp(&r, &cur, sizeof r)) return;
    cur = r;
    update();
}

void reflectpApply() {
    // With no octant chosen nothing is applied, and the operators in the plots keep their flags.
    bool any = false;
    for (unsigned char f : cur.flags) any = any || f;
    if (!any) {
        show_message(2, "You must select at least one quadrant.");
        return;
    }
    attr_apply_operator(OP_REFLECT, &cur, reflectpCopyRecord,
                        "No REFLECT PLOT operator found for selected plots.  Do you want to apply the REFLECT PLOT "
                        "operator?",
                        answer_cb);
}

// An operator without a record uses def. The leading comma continues a plot command already begun:
// flags 0 and 3 give ",pop=symmetry(ppp pnp )", and no flags give ",pop=off".
void reflectpFormatOperator(OperatorNode *node) {
    const ReflectpAttributes &r = node->attributes ? *static_cast<ReflectpAttributes *>(node->attributes) : def;
    std::string text;
    for (int i = 0; i < 8; ++i)
        if (r.flags[i]) text += std::string(octants[i]) + " ";
    send_command(text.empty() ? ",pop=off" : (",pop=symmetry(" + text + ")").c_str());
}

void reflectpCopyRecord(void *source, void *destination) {
    if (source && destination) std::memcpy(destination, source, sizeof(ReflectpAttributes));
}

void *reflectpCopyAttributes(const void *record) { return attr_copy_plain(record, sizeof(ReflectpAttributes)); }
// Copies the default, whereas reflectpNewCurrentAttributes copies what the window shows; the
// latter is the one registered in reflectpInit.
void *reflectpNewAttributes() { return reflectpCopyAttributes(&def); }
void *reflectpNewCurrentAttributes() { return reflectpCopyAttributes(&cur); }

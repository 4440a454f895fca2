// The toolbar of a viewer window: a collapse arrow, the five interaction
// modes, reset view, a view-lock and an active-window button, each with a
// hint.  Buttons act by sending command lines, like the popup menu.
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "common/xui/hints.h"
#include "common/xui/xpm.h"
#include "engine/windows/viewer.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"

bool viewer_pseudo_color(Colormap *colormap, int *base);

namespace {
#include "engine/windows/toolbar_icons.inc"

constexpr int WINDOWS = 16;
constexpr Pixmap UNSPECIFIED = 2;   // XmUNSPECIFIED_PIXMAP

struct ToolbarRecord {
    std::vector<Widget> children;
    Widget form = nullptr;
    int collapsed = 1, hidden = 0, exists = 0;
    Widget modes[5] = {};
    Widget lock = nullptr, active = nullptr;
};

ToolbarRecord toolbars[WINDOWS];
std::map<const char *const *, Pixmap> icon_cache;
std::map<std::pair<Pixmap, Pixel>, Pixmap> greyed_cache;   // (icon, background) -> greyed icon
Pixmap locked_pixmap = 0, unlocked_pixmap = 0, active_pixmap = 0, inactive_pixmap = 0;
Pixel top_shadow = 0, bottom_shadow = 0;
bool shadows_read = false;
bool first_use = true;
Widget current_form = nullptr;

bool valid(int slot) { return slot >= 0 && slot < WINDOWS; }

template <std::size_t N>
Pixmap icon(const char *const (&data)[N]) {
    auto it = icon_cache.find(data);
    if (it != icon_cache.end()) return it->second;
    Pixmap p = CreateIconPixmap(current_form, data);
    icon_cache[data] = p;
    return p;
}

// The greyed icon: every other pixel the icon, the rest the background.
// Made once for each icon and background, like the icons themselves: every
// window's toolbar shows the same ones, and a pixmap made for each window
// stayed with the X server, and in the toolkit's pixmap cache, after the
// window was gone.
Pixmap insensitive_pixmap(Widget w, Pixmap source) {
    if (source == UNSPECIFIED) return source;
    Pixel background = 0;
    XtVaGetValues(w, XmNbackground, &background, nullptr);
    auto cached = greyed_cache.find({source, background});
    if (cached != greyed_cache.end()) return cached->second;
    Display *d = XtDisplay(w);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(d, source, &root, &x, &y, &width, &height, &border, &depth)) return source;
    Pixmap result = XCreatePixmap(d, source, width, height, depth);
    GC gc = XCreateGC(d, result, 0, nullptr);
    XSetForeground(d, gc, background);
    XFillRectangle(d, result, gc, 0, 0, width, height);
    unsigned row_bytes = (width + 7) / 8;
    std::vector<char> bits(static_cast<std::size_t>(row_bytes) * height);
    for (unsigned r = 0; r < height; ++r)
        for (unsigned b = 0; b < row_bytes; ++b) bits[r * row_bytes + b] = static_cast<char>(r % 2 ? 0xAA : 0x55);
    Pixmap mask = XCreateBitmapFromData(d, source, bits.data(), width, height);
    XSetClipMask(d, gc, mask);
    XCopyArea(d, source, result, gc, 0, 0, width, height, 0, 0);
    XFreePixmap(d, mask);
    XFreeGC(d, gc);
    greyed_cache[{source, background}] = result;
    return result;
}

int slot_of(XtPointer data) { return static_cast<int>(reinterpret_cast<long>(data) / 16); }
int code_of(XtPointer data) { return static_cast<int>(reinterpret_cast<long>(data) % 16); }
XtPointer pack(int slot, int code) { return reinterpret_cast<XtPointer>(static_cast<long>(slot) * 16 + code); }

// Taking the toolbar down and up again uncovers a corner of the drawing
// area, which is drawn again.  The area's other exposures that wait
// meanwhile stay its own: they may come from anything that uncovered it (a
// window moved away, the window coming into view), and one taken away left
// its part of the picture unpainted until the next exposure, or left the
// toolkit gathering a series whose end never came.
void collapse_or_expand(int slot) {
    ToolbarRecord &t = toolbars[slot];
    SetHintsActive(0);
    if (t.collapsed) {
        for (std::size_t i = 1; i < t.children.size(); ++i) XtManageChild(t.children[i]);
        AddHint(t.children[0], "Collapse toolbar");
        t.collapsed = 0;
    } else {
        for (std::size_t i = 1; i < t.children.size(); ++i) XtUnmanageChild(t.children[i]);
        AddHint(t.children[0], "Expand toolbar");
        t.collapsed = 1;
    }
    XtUnmanageChild(t.form);
    if (!t.hidden) XtManageChild(t.form);
    SetHintsActive(1);
}

enum { B_ARROWS = 10, B_RESET, B_LOCK, B_ACTIVE };

void button_cb(Widget, XtPointer data, XtPointer) {
    int slot = slot_of(data), code = code_of(data);
    if (!valid(slot)) return;
    char line[48];
    switch (code) {
    case B_ARROWS: collapse_or_expand(slot); break;
    case B_RESET: RunViewerCommand(WindowCommand("reset win", slot, GetActiveDisplay())); break;
    case B_LOCK: {
        const DisplayState *s = GetDisplayState(slot);
        bool locked = s && s->view.view_lock == 1;
        std::snprintf(line, sizeof line, locked ? "unlock view %d\n" : "lock view %d\n", slot + 1);
        viewer_run_command(line);
        AddHint(toolbars[slot].lock, locked ? "Lock view to other locked windows" : "Unlock view");
        break;
    }
    case B_ACTIVE:
        if (slot != GetActiveDisplay()) {
            std::snprintf(line, sizeof line, "winset %d\n", slot + 1);
            viewer_run_command(line);
        }
        break;
    default:
        if (code >= 0 && code < 5) ViewerModeChosen(slot, code);
        break;
    }
}

// A button's hint goes with its window: the hints would otherwise keep
// one for every button of every window made, and a hint waiting to show
// when the window went would be drawn for a button that is gone.
void forget_hint(Widget w, XtPointer, XtPointer) { RemoveHint(w); }

Widget add_button(int slot, const char *name, Pixmap picture, bool greyed, int code, const char *hint) {
    ToolbarRecord &t = toolbars[slot];
    Arg args[16];
    int n = 0;
    XtSetArg(args[n], XtNborderWidth, 0); n++;
    XtSetArg(args[n], XmNmarginWidth, 0); n++;
    XtSetArg(args[n], XmNmarginHeight, 0); n++;
    XtSetArg(args[n], XmNhighlightThickness, 0); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    if (!t.children.empty()) {
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET); n++;
        XtSetArg(args[n], XmNleftWidget, t.children.back()); n++;
    }
    Widget w;
    if (code < 0) {
        XtSetArg(args[n], XtNwidth, 20); n++;
        XmString empty = XmStringCreateLocalized(const_cast<char *>(""));
        XtSetArg(args[n], XmNlabelString, empty); n++;
        w = XtCreateManagedWidget(name, xmLabelWidgetClass, t.form, args, static_cast<Cardinal>(n));
        XmStringFree(empty);
    } else {
        XtSetArg(args[n], XmNlabelType, XmPIXMAP); n++;
        XtSetArg(args[n], XmNlabelPixmap, picture); n++;
        w = XtCreateManagedWidget(name, xmPushButtonWidgetClass, t.form, args, static_cast<Cardinal>(n));
        if (greyed) XtVaSetValues(w, XmNlabelInsensitivePixmap, insensitive_pixmap(w, picture), nullptr);
        XtAddCallback(w, XmNactivateCallback, button_cb, pack(slot, code));
    }
    if (hint) {
        AddHint(w, hint);
        XtAddCallback(w, XtNdestroyCallback, forget_hint, nullptr);
        XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask, True,
                          HintEventHandler, nullptr);
    }
    t.children.push_back(w);
    return w;
}
}  // namespace

void CreateToolbar(int slot, Widget form) {
    if (!valid(slot) || !form) return;
    Display *d = XtDisplay(form);
    if (first_use) {
        first_use = false;
        for (ToolbarRecord &t : toolbars) t = ToolbarRecord();
        Colormap colormap = 0;
        int base = 0;
        if (viewer_pseudo_color(&colormap, &base)) {
            HintColors colors{static_cast<unsigned long>(base), static_cast<unsigned long>(base + 63), colormap};
            InitHints(d, HINT_ABOVE, &colors);
            XpmSetPseudoColor(1, static_cast<unsigned long>(base));
        } else {
            InitHints(d, HINT_ABOVE, nullptr);
            SetupPixelPacking(d, DefaultVisual(d, DefaultScreen(d)));
        }
        SetHintsActive(1);
    }
    ToolbarRecord &t = toolbars[slot];
    t = ToolbarRecord();
    t.form = form;
    t.exists = 1;
    current_form = form;
    add_button(slot, "arrows", icon(arrow_icon), false, B_ARROWS, "Collapse toolbar");
    t.modes[1] = add_button(slot, "navigate_mode", icon(navigate_icon), true, 1, "Navigate mode");
    t.modes[0] = add_button(slot, "zoom_mode", icon(zoom_icon), true, 0, "Zoom mode");
    t.modes[2] = add_button(slot, "lineout_mode", icon(lineout_icon), true, 2, "Lineout mode");
    t.modes[3] = add_button(slot, "pick_mode", icon(pick_icon), true, 3, "Pick mode");
    t.modes[4] = add_button(slot, "slicepick_mode", icon(slicepick_icon), true, 4, "Slice pick mode");
    add_button(slot, "separation", 0, false, -1, nullptr);
    add_button(slot, "reset_view", icon(reset_view_icon), false, B_RESET, "Reset view");
    unlocked_pixmap = icon(unlocked_icon);
    locked_pixmap = icon(locked_icon);
    active_pixmap = icon(active_icon);
    inactive_pixmap = icon(inactive_icon);
    t.lock = add_button(slot, "lock", unlocked_pixmap, false, B_LOCK, "Lock view to other locked windows");
    t.active = add_button(slot, "active_button", inactive_pixmap, false, B_ACTIVE, "Make this the active window");
    // Built collapsed; expanding once shows every button.
    for (std::size_t i = 1; i < t.children.size(); ++i) XtUnmanageChild(t.children[i]);
    collapse_or_expand(slot);
}

void ShowToolbarMode(int slot, int mode) {
    if (!valid(slot) || !toolbars[slot].exists) return;
    ToolbarRecord &t = toolbars[slot];
    if (!shadows_read && toolbars[0].exists && !toolbars[0].children.empty()) {
        XtVaGetValues(toolbars[0].children[0], XmNtopShadowColor, &top_shadow, XmNbottomShadowColor, &bottom_shadow,
                      nullptr);
        shadows_read = true;
    }
    for (int m = 0; m < 5; ++m) {
        bool pressed = m == mode;
        XtVaSetValues(t.modes[m], XmNtopShadowColor, pressed ? bottom_shadow : top_shadow, XmNbottomShadowColor,
                      pressed ? top_shadow : bottom_shadow, nullptr);
    }
    if (mode == 5) {
        for (Widget b : t.modes) XtSetSensitive(b, False);
        return;
    }
    int rank = GetDisplayRank(slot);
    static const bool SENSITIVE[3][5] = {
        // zoom, navigate, lineout, pick, slice pick
        {true, true, false, false, false}, {true, true, true, true, false}, {true, true, false, true, true}};
    if (rank < 1 || rank > 3) return;
    for (int m = 0; m < 5; ++m) XtSetSensitive(t.modes[m], SENSITIVE[rank - 1][m]);
}

void SetToolbarLockIndicator(int slot) {
    if (!valid(slot) || !toolbars[slot].exists) return;
    const DisplayState *s = GetDisplayState(slot);
    bool locked = s && s->view.view_lock == 1;
    XtVaSetValues(toolbars[slot].lock, XmNlabelPixmap, locked ? locked_pixmap : unlocked_pixmap, nullptr);
}

void UpdateActiveIndicators() {
    if (!GetActivateNotify()) return;
    int active = GetActiveDisplay();
    for (int slot = 0; slot < WINDOWS; ++slot)
        if (toolbars[slot].exists)
            XtVaSetValues(toolbars[slot].active, XmNlabelPixmap, slot == active ? active_pixmap : inactive_pixmap,
                          nullptr);
}

void ToggleToolbar(int slot) {
    if (!valid(slot) || !toolbars[slot].exists) return;
    ToolbarRecord &t = toolbars[slot];
    if (t.hidden)
        XtManageChild(t.form);
    else
        XtUnmanageChild(t.form);
    t.hidden = !t.hidden;
}

void RemoveToolbar(int slot) {
    if (!valid(slot)) return;
    toolbars[slot].exists = 0;
    toolbars[slot].children.clear();
}

Widget GetToolbarForm(int slot) { return valid(slot) && toolbars[slot].exists ? toolbars[slot].form : nullptr; }

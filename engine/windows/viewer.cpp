// Viewer windows: the display and application shell, the screen layouts,
// each window's shell, form, toolbar, drawing widget and popup menu, and
// the commands the menu sends.
#include "engine/windows/viewer.h"

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shell/input.h"
#include "engine/lang/parse.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "engine/windows/anim.h"
#include "engine/windows/output.h"
#include "engine/windows/windows_internal.h"
#include "common/xui/xft_draws.h"
#include "ruv/RuvDraw.h"
#include "ruv/ruv.h"

namespace {
constexpr int WINDOWS = 16;
constexpr int CASCADE_STEP = 32;
constexpr int STEREO_WIDTH = 1279, STEREO_HEIGHT = 1024, MAX_SIDE = 984;

// Popup entries; the client data of an entry is slot * 256 + entry.
enum Entry {
    E_MODE0 = 0,   // .. E_MODE0 + 4: the five mode toggles (their data)
    E_CLEAR = 8, E_RESET, E_REDRAW, E_CENTER, E_PICKPTS, E_PRINT, E_SAVE, E_INVERT, E_BBOX, E_TOOLBAR,
    E_PERSPECTIVE, E_SPIN, E_STEREO, E_FLIP, E_FULLFRAME,
    E_COPY0 = 32   // + kind * 16 + source slot
};

struct Viewer {
    Widget shell = nullptr, form = nullptr, draw = nullptr, popup = nullptr;
    Widget mode_toggles[5] = {};
    Widget mode_cascade = nullptr;
    Widget bbox = nullptr, perspective = nullptr, spin_toggle = nullptr, stereo_toggle = nullptr,
           flip = nullptr, fullframe = nullptr, toolbar_toggle = nullptr;
    Widget copy_buttons[5][WINDOWS] = {};
    int state = 0, cell = -1, event_mode = 6, spin = 0, stereo = 0;
    bool mapped = false;    // the shell's MapNotify has come since it was made
    short saved[4] = {};
    std::string geometry;   // the shell's geometry resource
};

Viewer viewers[WINDOWS];
XtAppContext app = nullptr;
Display *display = nullptr;
Widget app_shell = nullptr;
Window front_end_window = 0;
ViewerArea geometry_area{0, 0, 0, 0};
bool geometry_given = false;
ViewerArea usable{0, 0, 0, 0};
Decorations deco = DEFAULT_DECORATIONS;
bool deco_measured = false;   // deco is a frame measured, not the guess
bool deco_probed = false;     // the probe shell was made (once a run)
std::vector<ViewerCell> layouts[VIEWER_LAYOUTS];
int current_layout = 0, cell_count = 1;
bool occupied[WINDOWS] = {};
int placed = 0;
bool pseudo = false;
Colormap pseudo_colormap = 0;
int pseudo_base = 0;

const char *fallback_resources[] = {
    "korvex*fontList: -adobe-times-bold-r-normal-*-14-*-*-*-*-*-*-*",
    "korvex*doubleClickInterval: 500",
    "korvex*background: #999",
    "korvex*foreground: black",
    "korvex*ruvDraw.background: white",
    "korvex*ruvDraw.foreground: black",
    "korvex*selectColor: yellow",
    nullptr};

bool valid(int slot) { return slot >= 0 && slot < WINDOWS; }

void remove_args(int *argc, char **argv, int at, int n) {
    for (int i = at; i + n <= *argc; ++i) argv[i] = argv[i + n];
    *argc -= n;
}

double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// X errors of the window queries below are caught rather than ending the
// program: a window that is gone (or that its owner has not yet made known
// to the server) is only a window without a frame.
int x_error_seen = 0;
int note_x_error(Display *, XErrorEvent *) {
    x_error_seen = 1;
    return 0;
}

struct XErrorTrap {
    XErrorHandler previous;
    explicit XErrorTrap(Display *d) : display_(d) {
        XSync(d, False);
        x_error_seen = 0;
        previous = XSetErrorHandler(note_x_error);
    }
    ~XErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous);
    }
    bool failed() {
        XSync(display_, False);
        return x_error_seen != 0;
    }
    Display *display_;
};

// The frame thickness around `window`: its own and its ancestors' positions
// and borders up to the frame, the ancestor just below the root.  False
// when the window has no frame.
bool measure_frame(Window window, Decorations *d) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    int left = 0, top = 0;
    Window w = window;
    unsigned ww = 0, wh = 0;
    for (bool first = true;; first = false) {
        int x, y;
        unsigned width, height, border, depth;
        XErrorTrap trap(display);
        if (!XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth) ||
            !XQueryTree(display, w, &root, &parent, &children, &n) || trap.failed())
            return false;
        if (children) XFree(children);
        if (first) ww = width, wh = height;
        if (parent == root) {
            if (first) return false;
            // The frame's own border is part of the decoration too.
            int b = static_cast<int>(border);
            d->left = left + b;
            d->top = top + b;
            d->bottom = static_cast<int>(height) + 2 * b - d->top - static_cast<int>(wh);
            d->right = static_cast<int>(width) + 2 * b - d->left - static_cast<int>(ww);
            return true;
        }
        left += x + static_cast<int>(border);
        top += y + static_cast<int>(border);
        w = parent;
    }
}

// The usable area and the layouts' cells, from the decorations as they
// stand.
void lay_out() {
    if (GetWinidGiven() && front_end_window) {
        Window root;
        int x, y;
        unsigned w = 0, h = 0, border, depth;
        {
            XErrorTrap trap(display);
            if (!XGetGeometry(display, front_end_window, &root, &x, &y, &w, &h, &border, &depth) || trap.failed())
                w = h = 0;   // no such window: nothing to keep clear
        }
        usable = UsableBeside(geometry_area, static_cast<int>(w), static_cast<int>(h), deco);
    } else {
        usable = UsableSquare(geometry_area, geometry_given);
    }
    LayoutCells(usable, deco, layouts);
}

// A probe the window manager had not framed in its time, framed now: its
// frame gives the decorations for the windows laid out from now on, and
// the probe goes.  Taken down before the window manager had read it, it
// left twm framing a window that was gone, with no name or position, and
// (set up to place windows by hand) waiting for a click while it held the
// server: every program on the display stopped.
void late_probe_cb(Widget probe, XtPointer, XEvent *event, Boolean *) {
    if (event->type != MapNotify) return;
    Decorations measured;
    if (!deco_measured && measure_frame(XtWindow(probe), &measured)) {
        deco = measured;
        deco_measured = true;
        lay_out();
    }
    XtDestroyWidget(probe);
}

// Maps a small probe shell and waits, at most WM_PROBE_TIMEOUT, for the
// window manager to put it in its frame.  Mapped by the server itself, it
// has no window manager and no frame.  A window manager that takes longer
// (a loaded machine) leaves the guess DEFAULT_DECORATIONS until it has
// framed the probe.
void probe_decorations() {
    // The position is given as a user's geometry: a window manager that
    // places other windows by hand (twm's default) would otherwise hold the
    // server until someone clicks.
    Widget probe = XtVaCreatePopupShell("leaf_window", transientShellWidgetClass, app_shell, XtNtitle, "Temp",
                                        XmNdeleteResponse, XmDO_NOTHING, XtNgeometry, "10x10+100+100", XtNx, 100,
                                        XtNy, 100, XtNwidth, 10, XtNheight, 10, nullptr);
    XtVaCreateManagedWidget("button", xmLabelWidgetClass, probe, XtNwidth, 10, XtNheight, 10, nullptr);
    XtPopup(probe, XtGrabNone);
    const char *vendor = ServerVendor(display);
    bool map_only = std::strstr(vendor, "MacX") || std::strcmp(vendor, "NetManage, Inc.") == 0;
    int wanted = map_only ? MapNotify : ReparentNotify;
    double end = now_seconds() + WM_PROBE_TIMEOUT;
    bool seen = false, mapped = false;
    while (!seen && !mapped && now_seconds() < end) {
        if (!XtAppPending(app)) {
            usleep(5000);
            continue;
        }
        XEvent event;
        XtAppNextEvent(app, &event);
        if (event.xany.window == XtWindow(probe)) {
            seen = event.type == wanted;
            mapped = event.type == MapNotify;
        }
        XtDispatchEvent(&event);
    }
    deco = DEFAULT_DECORATIONS;
    if (!seen && !mapped) {
        XtAddEventHandler(probe, StructureNotifyMask, False, late_probe_cb, nullptr);
        return;
    }
    Decorations measured;
    if (seen && measure_frame(XtWindow(probe), &measured)) {
        deco = measured;
        deco_measured = true;
    }
    XtDestroyWidget(probe);
}

void release_cell(int slot) {
    Viewer &v = viewers[slot];
    if (v.cell >= 0 && v.cell < WINDOWS) occupied[v.cell] = false;
    v.cell = -1;
    if (v.state == 1) --placed;
}

// The first free cell of the current layout, or the cascade position.
void choose_cell(int *cell, ViewerCell *g) {
    const std::vector<ViewerCell> &cells = layouts[current_layout];
    for (int c = 0; c < cell_count && c < static_cast<int>(cells.size()); ++c)
        if (!occupied[c]) {
            *cell = c;
            *g = cells[static_cast<size_t>(c)];
            return;
        }
    *cell = -1;
    ViewerCell start = layouts[0].empty() ? ViewerCell{0, 0, 400, 400} : layouts[0][0];
    ViewerCell size = cells.empty() ? start : cells[0];
    *g = CascadeCell(start, size, placed - cell_count + 1, usable, deco);
}

void take_cell(int slot, int cell) {
    Viewer &v = viewers[slot];
    v.cell = cell;
    if (cell >= 0) occupied[cell] = true;
    v.state = 1;
    ++placed;
}

void set_geometry(int slot, const ViewerCell &g) { SetViewerWindowGeometry(slot, g.x, g.y, g.width, g.height); }

// ----------------------------------------------------------- menu commands

int entry_slot(XtPointer data) { return static_cast<int>(reinterpret_cast<long>(data) / 256); }
int entry_code(XtPointer data) { return static_cast<int>(reinterpret_cast<long>(data) % 256); }
XtPointer entry_data(int slot, int code) { return reinterpret_cast<XtPointer>(static_cast<long>(slot) * 256 + code); }

const char *on_off(bool on) { return on ? "on" : "off"; }

void menu_line(const char *name, const char *word) {
    if (!GetFrontEndMode()) return;
    std::printf("menu %s=%s\n", name, word);
    std::fflush(stdout);
}

void send(int slot, const std::string &body) { RunViewerCommand(WindowCommand(body, slot, GetActiveDisplay())); }

void push_cb(Widget, XtPointer data, XtPointer) {
    int slot = entry_slot(data);
    switch (entry_code(data)) {
    case E_CLEAR: send(slot, "clear"); break;
    case E_RESET: send(slot, "reset win"); break;
    case E_REDRAW: send(slot, "redraw"); break;
    case E_CENTER: send(slot, "center3 pick"); break;
    case E_PICKPTS: send(slot, "delete pick"); break;
    case E_PRINT: send(slot, "redraw;redraw;printwin"); break;
    case E_SAVE: send(slot, "redraw;redraw;savewin"); break;
    case E_INVERT: {
        int active = GetActiveDisplay();
        if (slot == active) {
            RunViewerCommand("invert\n");
        } else {
            // Two lines: the winset back is a statement of its own.
            char line[64];
            std::snprintf(line, sizeof line, "winset %d;invert\n", slot + 1);
            RunViewerCommand(line);
            std::snprintf(line, sizeof line, "winset %d\n", active + 1);
            RunViewerCommand(line);
        }
        break;
    }
    default: break;
    }
}

void toggle_cb(Widget w, XtPointer data, XtPointer) {
    int slot = entry_slot(data);
    bool set = XmToggleButtonGetState(w);
    switch (entry_code(data)) {
    case E_BBOX:
        menu_line("navigate", set ? "bbox" : "normal");
        send(slot, std::string("navigate ") + (set ? "bbox" : "normal"));
        break;
    case E_TOOLBAR: ToggleToolbar(slot); break;
    case E_PERSPECTIVE: {
        menu_line("perspective", on_off(set));
        send(slot, std::string("perspective ") + on_off(set) + " dscale=" + GestureNumber(GetViewDscale(slot)));
        break;
    }
    case E_SPIN:
        menu_line("spinmode", on_off(set));
        send(slot, std::string("spinmode ") + on_off(set));
        break;
    case E_STEREO: send(slot, std::string("stereo ") + on_off(set)); break;
    case E_FLIP: send(slot, std::string("flipxy ") + on_off(set)); break;
    case E_FULLFRAME:
        menu_line("fullframe", on_off(set));
        send(slot, std::string("fullframe ") + on_off(set));
        break;
    default: break;
    }
}

void mode_toggle_cb(Widget w, XtPointer data, XtPointer) {
    if (!XmToggleButtonGetState(w)) return;   // acts only when it becomes set
    ViewerModeChosen(entry_slot(data), entry_code(data) - E_MODE0);
}

const char *const COPY_WORDS[5] = {nullptr, "annotation", "lighting", "palette", "view"};

void copy_cb(Widget, XtPointer data, XtPointer) {
    int code = entry_code(data) - E_COPY0;
    int kind = code / WINDOWS, source = code % WINDOWS;
    int slot = entry_slot(data);
    char line[64];
    if (kind == 0) {
        int deferred = SetDeferRedraw(1);
        for (int k : {1, 2, 3, 4}) {
            std::snprintf(line, sizeof line, "copyatt %d %d %s\n", source + 1, slot + 1, COPY_WORDS[k]);
            RunViewerCommand(line);
        }
        SetDeferRedraw(deferred);
        return;
    }
    std::snprintf(line, sizeof line, "copyatt %d %d %s\n", source + 1, slot + 1, COPY_WORDS[kind]);
    RunViewerCommand(line);
}

// A copy cascade opening: buttons of existing windows, greyed for this one.
void copy_cascading_cb(Widget, XtPointer data, XtPointer) {
    int slot = entry_slot(data), kind = entry_code(data);
    for (int s = 0; s < WINDOWS; ++s) {
        Widget b = viewers[slot].copy_buttons[kind][s];
        if (!b) continue;
        if (DisplayExists(s)) {
            XtManageChild(b);
            XtSetSensitive(b, s != slot);
        } else {
            XtUnmanageChild(b);
        }
    }
}

// The colours of an 8-bit screen's cube that the viewer's widgets take.
struct CubeColors {
    Pixel background, foreground, top_shadow, bottom_shadow, border;
    Pixel select;   // of toggle buttons
    Pixel arm;      // of push buttons
};

CubeColors cube_colors() {
    bool cmap = !GetStartupColormap().default_colors;
    Pixel base = static_cast<Pixel>(pseudo_base);
    return {base + (cmap ? 64 : 42), base + (cmap ? 65 : 0),  base + (cmap ? 66 : 63), base + (cmap ? 67 : 21),
            base + (cmap ? 68 : 48), base + (cmap ? 69 : 60), base + (cmap ? 68 : 0)};
}

// The popup menus' widgets are made in the cube's colours on an 8-bit
// screen, never recoloured: a cascade button given new colours keeps the
// arrow pixmaps of its first ones with the X server, two for every window
// made.  Appends the colour map and colours for a widget of the class to
// args and gives the new count.
enum class MenuPart { OTHER, PUSH, TOGGLE };
Cardinal cube_args(Arg *args, Cardinal n, MenuPart part) {
    if (!pseudo) return n;
    const CubeColors c = cube_colors();
    XtSetArg(args[n], XtNcolormap, pseudo_colormap); n++;
    XtSetArg(args[n], XmNbackground, c.background); n++;
    XtSetArg(args[n], XmNforeground, c.foreground); n++;
    XtSetArg(args[n], XmNtopShadowColor, c.top_shadow); n++;
    XtSetArg(args[n], XmNbottomShadowColor, c.bottom_shadow); n++;
    XtSetArg(args[n], XtNborderColor, c.border); n++;
    if (part == MenuPart::TOGGLE) XtSetArg(args[n], XmNselectColor, c.select), n++;
    if (part == MenuPart::PUSH) XtSetArg(args[n], XmNarmColor, c.arm), n++;
    return n;
}
constexpr Cardinal CUBE_ARGS = 7;   // the most cube_args appends

Widget push(Widget parent, const char *name, const char *label, int slot, int code) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Arg args[3 + CUBE_ARGS];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, text); n++;
    Widget w =
        XtCreateManagedWidget(name, xmPushButtonWidgetClass, parent, args, cube_args(args, n, MenuPart::PUSH));
    XmStringFree(text);
    XtAddCallback(w, XmNactivateCallback, push_cb, entry_data(slot, code));
    return w;
}

Widget toggle(Widget parent, const char *name, const char *label, int slot, int code, bool one_of_many,
              XtCallbackProc cb) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Arg args[3 + CUBE_ARGS];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, text); n++;
    XtSetArg(args[n], XmNindicatorType, one_of_many ? XmONE_OF_MANY : XmN_OF_MANY); n++;
    XtSetArg(args[n], XmNvisibleWhenOff, True); n++;
    Widget w =
        XtCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, args, cube_args(args, n, MenuPart::TOGGLE));
    XmStringFree(text);
    XtAddCallback(w, XmNvalueChangedCallback, cb, entry_data(slot, code));
    return w;
}

// A cascade button and its pulldown menu, which takes args (the cube's
// colours among them).
Widget cascade(Widget parent, const char *button, const char *menu, const char *label, Arg *args, Cardinal n) {
    Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char *>(menu), args, n);
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Arg own[2 + CUBE_ARGS];
    Cardinal m = 0;
    XtSetArg(own[m], XmNlabelString, text); m++;
    XtSetArg(own[m], XmNsubMenuId, pulldown); m++;
    Widget b =
        XtCreateManagedWidget(button, xmCascadeButtonWidgetClass, parent, own, cube_args(own, m, MenuPart::OTHER));
    XmStringFree(text);
    return b;
}

// Colours of an 8-bit screen's cube on a widget tree made in other colours.
void recolor(Widget w) {
    if (!pseudo || !w || XmIsGadget(w)) return;
    Colormap current = 0;
    XtVaGetValues(w, XtNcolormap, &current, nullptr);
    if (current == pseudo_colormap) return;
    if (XmIsCascadeButton(w)) {
        Widget sub = nullptr;
        XtVaGetValues(w, XmNsubMenuId, &sub, nullptr);
        recolor(sub);
    }
    if (XtIsComposite(w)) {
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XtNchildren, &children, XtNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; ++i) recolor(children[i]);
    }
    const CubeColors c = cube_colors();
    XtVaSetValues(w, XtNcolormap, pseudo_colormap, XmNbackground, c.background, XmNforeground, c.foreground,
                  XmNtopShadowColor, c.top_shadow, XmNbottomShadowColor, c.bottom_shadow, XtNborderColor, c.border,
                  nullptr);
    if (XmIsToggleButton(w)) XtVaSetValues(w, XmNselectColor, c.select, nullptr);
    if (XmIsPushButton(w)) XtVaSetValues(w, XmNarmColor, c.arm, nullptr);
}

void popup_cb(Widget, XtPointer data, XtPointer call) {
    Widget menu = static_cast<Widget>(data);
    auto *cb = static_cast<RuvDrawCallbackData *>(call);
    int slot = cb->iwkid - 1;
    if (!valid(slot) || !menu) return;
    Viewer &v = viewers[slot];
    XmToggleButtonSetState(v.flip, GetViewFlipXY(slot) == 1, False);
    XmToggleButtonSetState(v.fullframe, GetViewFullFrame(slot) == 1, False);
    XmToggleButtonSetState(v.bbox, GetViewNavigate(slot) == 1, False);
    XmToggleButtonSetState(v.perspective, GetViewPerspective(slot) == 1, False);
    XmToggleButtonSetState(v.spin_toggle, v.spin != 0, False);
    XmToggleButtonSetState(v.stereo_toggle, v.stereo != 0, False);
    bool three = GetDisplayRank(slot) == 3;
    XtSetSensitive(v.mode_toggles[3], True);
    XtSetSensitive(v.mode_toggles[4], three);
    XtSetSensitive(v.bbox, three);
    XtSetSensitive(v.perspective, three);
    XtSetSensitive(v.spin_toggle, three);
    XtSetSensitive(v.mode_toggles[2], !three);
    XtSetSensitive(v.flip, !three);
    XtSetSensitive(v.fullframe, !three);
    if (v.event_mode == 6) {
        XtSetSensitive(v.mode_cascade, False);
    } else {
        XtSetSensitive(v.mode_cascade, True);
        static const int TOGGLE_OF_MODE[6] = {1, 1, 3, 2, 0, 4};
        for (Widget t : v.mode_toggles) XmToggleButtonSetState(t, False, False);
        if (v.event_mode >= 0 && v.event_mode < 6)
            XmToggleButtonSetState(v.mode_toggles[TOGGLE_OF_MODE[v.event_mode]], True, False);
    }
    if (cb->event && cb->event->type == ButtonPress) XmMenuPosition(menu, &cb->event->xbutton);
    XtManageChild(menu);
}

void destroy_cb(Widget, XtPointer data, XtPointer) {
    int slot = static_cast<int>(reinterpret_cast<long>(data));
    if (!DisplayExists(slot)) return;
    int other = -1;
    for (int s = 0; s < WINDOWS && other < 0; ++s)
        if (s != slot && DisplayExists(s)) other = s;
    if (other < 0) return;
    SendActivePlotToDisplayFiles();
    viewers[slot].shell = nullptr;   // already going
    windel(slot, 0);
    if (ActivateDisplay(other) != 0) ErrorMsg("INTERNAL ERROR: Can't find a new active window.");
    if (GetWinidGiven()) {
        std::printf("delete: %d\n", slot);
        std::fflush(stdout);
    }
    char line[32];
    std::snprintf(line, sizeof line, "windel %d\n", slot + 1);
    log_write(line);
}

// Keeps the state in step with the window manager's map and unmap.
void structure_cb(Widget, XtPointer data, XEvent *event, Boolean *) {
    int slot = static_cast<int>(reinterpret_cast<long>(data));
    Viewer &v = viewers[slot];
    if (event->type == MapNotify) v.mapped = true;
    if (event->type == MapNotify && v.state == 2) {
        PlaceViewerWindow(slot, 0);
    } else if (event->type == UnmapNotify && v.state == 1) {
        release_cell(slot);
        v.state = 2;
        AnimResume(slot);
    }
}

void create_popup_menu(Widget parent, int slot, XVisualInfo *vi, Colormap colormap) {
    Viewer &v = viewers[slot];
    Arg args[7 + CUBE_ARGS];
    Cardinal n = 0;
    XtSetArg(args[n], XtNx, 0); n++;
    XtSetArg(args[n], XtNy, 0); n++;
    XtSetArg(args[n], XtNwidth, 1); n++;
    XtSetArg(args[n], XtNheight, 1); n++;
    XtSetArg(args[n], XtNvisual, vi->visual); n++;
    XtSetArg(args[n], XtNdepth, vi->depth); n++;
    if (!pseudo) XtSetArg(args[n], XtNcolormap, colormap), n++;
    Widget menu =
        XmCreatePopupMenu(parent, const_cast<char *>("popupMenu"), args, cube_args(args, n, MenuPart::OTHER));
    v.popup = menu;
    Arg sub[3 + CUBE_ARGS];
    Cardinal m = 0;
    XtSetArg(sub[m], XtNvisual, vi->visual); m++;
    XtSetArg(sub[m], XtNdepth, vi->depth); m++;
    if (!pseudo) XtSetArg(sub[m], XtNcolormap, colormap), m++;
    m = cube_args(sub, m, MenuPart::OTHER);

    v.mode_cascade = cascade(menu, "modeButton", "modePulldownMenu", "Mode", sub, m);
    Widget modes = nullptr;
    XtVaGetValues(v.mode_cascade, XmNsubMenuId, &modes, nullptr);
    XtVaSetValues(modes, XmNradioBehavior, True, nullptr);
    static const struct { const char *name, *label; int data; } MODES[5] = {
        {"zoomButton", "Zoom", 0}, {"vplaneButton", "Navigate", 1}, {"referenceButton", "Line-out", 2},
        {"pickButton", "Pick", 3}, {"slicePickButton", "Slice Pick", 4}};
    for (const auto &mode : MODES)
        v.mode_toggles[mode.data] = toggle(modes, mode.name, mode.label, slot, E_MODE0 + mode.data, true, mode_toggle_cb);
    push(menu, "clearButton", "Clear", slot, E_CLEAR);
    push(menu, "resetViewButton", "Reset view", slot, E_RESET);
    push(menu, "redrawButton", "Redraw", slot, E_REDRAW);
    push(menu, "chooseCenterButton", "Choose center", slot, E_CENTER);
    push(menu, "clearPickPtsButton", "Clear pick pts", slot, E_PICKPTS);
    push(menu, "printButton", "Print image", slot, E_PRINT);
    push(menu, "saveButton", "Save image", slot, E_SAVE);

    Widget copy = cascade(menu, "copyButton", "copyPulldownMenu", "Copy", sub, m);
    Widget copy_menu = nullptr;
    XtVaGetValues(copy, XmNsubMenuId, &copy_menu, nullptr);
    static const struct { const char *button, *menu, *label, *prefix; int kind; } COPIES[5] = {
        {"viewButton", "viewPulldownMenu", "View from", "viewButton%d", 4},
        {"lightingButton", "lightingPulldownMenu", "Lighting from", "lightingButton%d", 2},
        {"annotationButton", "annotationPulldownMenu", "Annotations from", "annotButton%d", 1},
        {"paletteButton", "palettePulldownMenu", "Palette from", "paletteButton%d", 3},
        {"allButton", "allPulldownMenu", "Everything from", "allButton%d", 0}};
    for (const auto &c : COPIES) {
        Widget b = cascade(copy_menu, c.button, c.menu, c.label, sub, m);
        XtAddCallback(b, XmNcascadingCallback, copy_cascading_cb, entry_data(slot, c.kind));
        Widget pulldown = nullptr;
        XtVaGetValues(b, XmNsubMenuId, &pulldown, nullptr);
        for (int s = 0; s < WINDOWS; ++s) {
            char name[32], label[12];
            std::snprintf(name, sizeof name, c.prefix, s);
            std::snprintf(label, sizeof label, "%d", s + 1);
            XmString text = XmStringCreateLocalized(label);
            Arg own[3 + CUBE_ARGS];
            Cardinal k = 0;
            XtSetArg(own[k], XmNlabelString, text); k++;
            XtSetArg(own[k], XmNmarginTop, 0); k++;
            XtSetArg(own[k], XmNmarginBottom, 0); k++;
            Widget w = XtCreateManagedWidget(name, xmPushButtonWidgetClass, pulldown, own,
                                             cube_args(own, k, MenuPart::PUSH));
            XmStringFree(text);
            XtAddCallback(w, XmNactivateCallback, copy_cb, entry_data(slot, E_COPY0 + c.kind * WINDOWS + s));
            v.copy_buttons[c.kind][s] = w;
        }
    }

    Widget display_button = cascade(menu, "displayButton", "displayPulldownMenu", "Display", sub, m);
    Widget dmenu = nullptr;
    XtVaGetValues(display_button, XmNsubMenuId, &dmenu, nullptr);
    push(dmenu, "invertButton", "Invert background", slot, E_INVERT);
    v.bbox = toggle(dmenu, "navigateBBoxButton", "Navigate bbox", slot, E_BBOX, false, toggle_cb);
    v.toolbar_toggle = toggle(dmenu, "toolbarButton", "Display toolbar", slot, E_TOOLBAR, false, toggle_cb);
    XmToggleButtonSetState(v.toolbar_toggle, True, False);
    v.perspective = toggle(dmenu, "perspectiveButton", "Perspective", slot, E_PERSPECTIVE, false, toggle_cb);
    v.spin_toggle = toggle(dmenu, "spinButton", "Spin", slot, E_SPIN, false, toggle_cb);
    v.stereo_toggle = toggle(dmenu, "stereoButton", "Stereo", slot, E_STEREO, false, toggle_cb);
    v.flip = toggle(menu, "flipXYButton", "Flip xy", slot, E_FLIP, false, toggle_cb);
    v.fullframe = toggle(menu, "fullFrameButton", "Full frame", slot, E_FULLFRAME, false, toggle_cb);
}
}  // namespace

void (*viewer_run_command)(const char *line) = RunCommandString;

std::string WindowCommand(const std::string &body, int slot, int active) {
    if (slot == active) return body + "\n";
    return "winset " + std::to_string(slot + 1) + ";" + body + ";winset " + std::to_string(active + 1) + "\n";
}

void RunViewerCommand(const std::string &line) {
    SetActivateNotify(0);
    viewer_run_command(line.c_str());
    SetActivateNotify(1);
}

void ViewerModeChosen(int slot, int data) {
    static const char *const WORDS[5] = {"zoom", "navigate", "lineout", "pick", "slicepick"};
    if (!valid(slot) || data < 0 || data > 4) return;
    if (data == 4 && GetDisplayRank(slot) == 3 && GetDisplay2dMode(slot) != MODE_SLICEPICK) {
        // Slice pick refuses surfaces and cut planes.
        for (PlotNode *p = GetPlotList(slot); p; p = p->next)
            if (p->type == PLOT_SURF) {
                ErrorMsg("You can not switch to 3D pick mode when you have a surface plot in the window.  "
                         "If you wish to use 3D pick, you must first remove the surface plot.");
                return;
            }
    }
    if (GetFrontEndMode()) {
        std::printf("Window Mode: %d %s\n", slot, WORDS[data]);
        std::fflush(stdout);
    }
    send(slot, std::string("winmode ") + WORDS[data]);
}

const char *DriverName(int type) {
    switch (type) {
    case 3: return "GLR";
    case 4: return "X11";
    case 7: return "Software Renderer";
    case 9: return "Open GL";
    default: return "UNKNOWN!";
    }
}

Display *GetViewerDisplay() { return display; }

namespace {
// Events held back while a command runs, in the order they came.
std::vector<XEvent> held_events;

bool has_widget(const XEvent &e) { return XtWindowToWidget(e.xany.display, e.xany.window) != nullptr; }

// The user's input to the windows, and the window manager's messages:
// their handlers run commands, move views or delete windows.  Keys and
// buttons may go to a widget that grabs them from any window; motion and
// messages only to their own window's widget, so those of a window that
// has none any more (made and deleted by the command) are served, which
// drops them.  The pointer's crossings run no command (they light buttons
// and time hints) and wait only behind input held before them, so as to
// come in their order with it: a script that maps windows under the
// pointer would otherwise hold two of them for every window it made.
bool held_while_command_runs(const XEvent &e) {
    switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease: return true;
    case MotionNotify:
    case ClientMessage: return has_widget(e);
    case EnterNotify:
    case LeaveNotify: return !held_events.empty() && has_widget(e);
    default: return false;
    }
}

// A message the window manager sends again (to take the focus, to close)
// replaces the same one waiting, so that repeats wait only once.
bool same_message(const XEvent &a, const XEvent &b) {
    return a.type == ClientMessage && b.type == ClientMessage && a.xclient.window == b.xclient.window &&
           a.xclient.message_type == b.xclient.message_type && a.xclient.format == b.xclient.format &&
           (a.xclient.format != 32 || a.xclient.data.l[0] == b.xclient.data.l[0]);
}

void hold(const XEvent &e) {
    if (e.type == ClientMessage)
        held_events.erase(std::remove_if(held_events.begin(), held_events.end(),
                                         [&e](const XEvent &h) { return same_message(h, e); }),
                          held_events.end());
    held_events.push_back(e);
}

// Held events of the windows of a widget tree about to go: nothing could
// serve them once it is gone, and a long script would keep them to its end.
void drop_held_events_of(Widget tree) {
    if (held_events.empty() || !tree) return;
    auto in_tree = [tree](const XEvent &e) {
        for (Widget w = XtWindowToWidget(e.xany.display, e.xany.window); w; w = XtParent(w))
            if (w == tree) return true;
        return false;
    };
    held_events.erase(std::remove_if(held_events.begin(), held_events.end(), in_tree), held_events.end());
}

void destroy_when_mapped_cb(Widget shell, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MapNotify) XtDestroyWidget(shell);
}

// A slot's window that its window manager has not mapped yet (on a loaded
// machine, after AwaitViewerWindowMapped gave up waiting) is taken down
// once it has been: taken down before the window manager had read it, it
// left twm framing a window that was gone, with no name or position, and
// (set up to place windows by hand) waiting for a click while it held the
// server, so that every program on the display stopped.  Meanwhile it is
// no longer the slot's: it takes no input, and its going deletes no window.
void destroy_once_mapped(int slot) {
    Viewer &v = viewers[slot];
    XtPointer data = reinterpret_cast<XtPointer>(static_cast<long>(slot));
    XtRemoveEventHandler(v.shell, StructureNotifyMask, False, structure_cb, data);
    if (v.draw) XtRemoveCallback(v.draw, XtNdestroyCallback, destroy_cb, data);
    XtSetSensitive(v.shell, False);
    XtAddEventHandler(v.shell, StructureNotifyMask, False, destroy_when_mapped_cb, nullptr);
}
}  // namespace

void ServeViewerEventsInCommand() {
    if (!display) return;
    // Only what is queued now: the events that serving makes wait for the
    // next call.
    // (Handlers can take further events off the queue themselves.)
    for (int left = XEventsQueued(display, QueuedAfterReading); left > 0 && XEventsQueued(display, QueuedAlready) > 0;
         --left) {
        XEvent event;
        XNextEvent(display, &event);
        if (held_while_command_runs(event))
            hold(event);
        else
            XtDispatchEvent(&event);
    }
}

void ReleaseHeldViewerEvents() {
    if (!display) {
        held_events.clear();
        return;
    }
    // Put back at the head of the queue, last first, so that they come in
    // their order before anything that arrived after them.
    for (auto e = held_events.rbegin(); e != held_events.rend(); ++e) XPutBackEvent(display, &*e);
    held_events.clear();
}

Widget OpenDisplay(int *argc, char **argv) {
    for (int i = 1; i < *argc;) {
        if (std::strcmp(argv[i], "-winid") == 0 && i + 1 < *argc) {
            front_end_window = static_cast<Window>(std::strtoul(argv[i + 1], nullptr, 10));
            SetWinidGiven(1);
            remove_args(argc, argv, i, 2);
        } else if (std::strcmp(argv[i], "-geometry") == 0 && i + 1 < *argc) {
            ViewerArea &g = geometry_area;
            if (std::sscanf(argv[i + 1], "%d%*c%d%*c%d%*c%d", &g.width, &g.height, &g.x, &g.y) == 4)
                geometry_given = true;
            remove_args(argc, argv, i, 2);
        } else {
            ++i;
        }
    }
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    XtAppSetFallbackResources(app, const_cast<String *>(fallback_resources));
    display = XtOpenDisplay(app, nullptr, "korvex", "Korvex", nullptr, 0, argc, argv);
    if (!display) {
        ErrorMsg("Cannot open display.");
        Terminate(1);
    }
    ReleaseTextDrawingsOnDestroy(display);
    // Motif registers its converters as its widget classes initialise.
    app_shell = XtVaAppCreateShell("korvex", "Korvex", applicationShellWidgetClass, display, XtNx, 0, XtNy, 0,
                                   nullptr);
    int sw = DisplayWidth(display, DefaultScreen(display)), sh = DisplayHeight(display, DefaultScreen(display));
    if (!geometry_given)
        geometry_area = {0, 0, sw, sh};
    else
        geometry_area.width = std::min(geometry_area.width, sw), geometry_area.height = std::min(geometry_area.height, sh);
    return app_shell;
}

ViewerArea UsableSquare(const ViewerArea &area, bool given) {
    int side = given ? std::min(area.width, area.height)
                     : static_cast<int>(std::min(0.8 * area.width, 0.8 * area.height));
    return {area.x + area.width - side, area.y, side, side};
}

ViewerArea UsableBeside(const ViewerArea &a, int front_width, int front_height, const Decorations &d) {
    if (front_width <= 0 && front_height <= 0) return a;
    int fw = front_width + d.left + d.right, fh = front_height + d.top + d.bottom;
    if (front_width < front_height) return {a.x + fw, a.y, a.width - fw, a.height};
    return {a.x, a.y + fh, a.width, a.height - fh};
}

void LayoutCells(const ViewerArea &u, const Decorations &d, std::vector<ViewerCell> out[VIEWER_LAYOUTS]) {
    static const int GRID[VIEWER_LAYOUTS][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {1, 2}, {2, 4}};   // rows, columns
    int hd = d.left + d.right, vd = d.top + d.bottom;
    for (int l = 0; l < VIEWER_LAYOUTS; ++l) {
        int rows = GRID[l][0], cols = GRID[l][1];
        // An area smaller than the frames (a small -geometry, or the space
        // beside the front end's window) still gives windows that can draw.
        int side = std::max(std::min(u.width / cols - hd, u.height / rows - vd), VIEWER_MIN_SIDE);
        out[l].clear();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                out[l].push_back({u.x + d.left + c * (side + hd), u.y + d.top + r * (side + vd), side, side});
    }
}

ViewerCell CascadeCell(const ViewerCell &start, const ViewerCell &size, int steps, const ViewerArea &usable,
                       const Decorations &deco) {
    // Windows are square: the side that fits, frame and all, after k steps.
    auto side = [&](int k) {
        int x = start.x + k * CASCADE_STEP, y = start.y + k * CASCADE_STEP;
        return std::min({size.width, size.height, usable.x + usable.width - deco.right - x,
                         usable.y + usable.height - deco.bottom - y});
    };
    int least = std::min(size.width, size.height) / 2;
    if (steps > 1 && side(steps) < least) {
        int most = 1;
        while (side(most + 1) >= least) ++most;
        steps = 1 + (steps - 1) % most;
    }
    int s = std::max(side(steps), VIEWER_MIN_SIDE);
    return {start.x + steps * CASCADE_STEP, start.y + steps * CASCADE_STEP, s, s};
}

int LayoutForCount(int n) {
    switch (n) {
    case 1: return 0;
    case 2: return 4;
    case 4: return 1;
    case 8: return 5;
    case 9: return 2;
    case 16: return 3;
    default: return -1;
    }
}

void ComputeWindowLayouts() {
    if (!WindowsEnabled() || !display) {
        deco = {32, 8, 8, 8};
        usable = geometry_area;
        LayoutCells(usable, deco, layouts);
        return;
    }
    // The front end's window not framed yet (its window manager slower
    // than the engine's start) is measured again at the next layout.
    if (!deco_measured && GetWinidGiven() && front_end_window) {
        deco_measured = measure_frame(front_end_window, &deco);
        if (!deco_measured) deco = DEFAULT_DECORATIONS;
    } else if (!deco_measured && !deco_probed) {
        deco_probed = true;
        probe_decorations();
    }
    lay_out();
}

const std::vector<ViewerCell> &GetLayoutCells(int layout) { return layouts[layout]; }
Decorations GetDecorations() { return deco; }

void AwaitViewerWindowMapped(int slot) {
    if (!valid(slot) || !display) return;
    const Viewer &v = viewers[slot];
    if (!v.shell || v.mapped) return;
    ViewerEventsInCommand events;
    XFlush(display);
    const double end = now_seconds() + VIEWER_MAP_TIMEOUT;
    for (;;) {
        events.serve();
        if (v.mapped || !v.shell) return;
        const double left = end - now_seconds();
        if (left <= 0) return;
        pollfd x{ConnectionNumber(display), POLLIN, 0};
        ::poll(&x, 1, static_cast<int>(std::min(left, 0.1) * 1000) + 1);
    }
}

void CreateViewerWindow(int slot, XVisualInfo *vi, Colormap colormap) {
    if (!valid(slot) || !display || !vi) return;
    if (layouts[0].empty()) ComputeWindowLayouts();
    Viewer &v = viewers[slot];
    v = Viewer();
    int cell;
    ViewerCell g;
    choose_cell(&cell, &g);
    char title[32], geometry[96];
    std::snprintf(title, sizeof title, "Window %d", slot + 1);
    std::snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", g.width, g.height, g.x, g.y);
    v.geometry = geometry;
    v.shell = XtVaCreatePopupShell(title, topLevelShellWidgetClass, app_shell, XtNtitle, title, XtNiconName, title,
                                   XtNgeometry, v.geometry.c_str(), XtNminAspectX, 1, XtNminAspectY, 1,
                                   XtNmaxAspectX, 1, XtNmaxAspectY, 1, XtNvisual, vi->visual, XtNdepth, vi->depth,
                                   XtNcolormap, colormap, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    XtAddEventHandler(v.shell, StructureNotifyMask, False, structure_cb, reinterpret_cast<XtPointer>(static_cast<long>(slot)));
    v.form = XtVaCreateWidget("form", xmFormWidgetClass, v.shell, XtNborderWidth, 0, XmNmarginWidth, 0,
                              XmNmarginHeight, 0, XmNshadowThickness, 0, XmNhighlightThickness, 0, nullptr);
    Widget toolbar = XtVaCreateWidget("toolbar", xmFormWidgetClass, v.form, XmNtopAttachment, XmATTACH_FORM,
                                      XmNrightAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_NONE,
                                      XmNbottomAttachment, XmATTACH_NONE, nullptr);
    v.draw = XtVaCreateWidget("ruvDraw", ruvDrawWidgetClass, v.form, XmNtopAttachment, XmATTACH_FORM,
                              XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                              XmNrightAttachment, XmATTACH_FORM, XtNwidth, g.width, XtNheight, g.height, XtNiwkid,
                              slot + 1, XtNeventMode, 6, XtNspinMode, 0, XtNdimension, 2, nullptr);
    XtAddCallback(v.draw, XtNlocatorCallback, ViewerLocatorCB, nullptr);
    XtAddCallback(v.draw, XtNlineCallback, ViewerLineCB, nullptr);
    XtAddCallback(v.draw, XtNrectCallback, ViewerRectCB, nullptr);
    XtAddCallback(v.draw, XtNzoom3Callback, ViewerZoom3CB, nullptr);
    XtAddCallback(v.draw, XtNpan3Callback, ViewerPan3CB, nullptr);
    XtAddCallback(v.draw, XtNrot3Callback, ViewerRot3CB, nullptr);
    XtAddCallback(v.draw, XtNspacemouse3Callback, ViewerSpacemouse3CB, nullptr);
    XtAddCallback(v.draw, XtNzoom2Callback, ViewerZoom2CB, nullptr);
    XtAddCallback(v.draw, XtNpan2Callback, ViewerPan2CB, nullptr);
    XtAddCallback(v.draw, XtNdestroyCallback, destroy_cb, reinterpret_cast<XtPointer>(static_cast<long>(slot)));
    XtAddCallback(v.draw, XtNcreateCallback, ViewerCreateCB, nullptr);
    XtAddEventHandler(v.draw, ButtonPressMask, False, ViewerPressEH, nullptr);
    XtManageChild(v.draw);
    XtManageChild(toolbar);
    XtManageChild(v.form);

    if (vi->c_class == PseudoColor) {
        pseudo = true;
        unsigned long cmap = 0;
        PGetOpenColormap(&cmap, &pseudo_base);
        pseudo_colormap = static_cast<Colormap>(cmap);
        XtVaSetValues(v.shell, XtNcolormap, pseudo_colormap, nullptr);
        XtVaSetValues(v.draw, XtNborderColor, static_cast<unsigned long>(pseudo_base + 68), nullptr);
    }
    create_popup_menu(app_shell, slot, vi, colormap);
    XtAddCallback(v.draw, XtNpopupCallback, popup_cb, v.popup);
    CreateToolbar(slot, toolbar);
    recolor(toolbar);
    XtPopup(v.shell, XtGrabNone);
    ShowToolbarMode(slot, 5);

    int driver = 0;
    XtVaGetValues(v.draw, XtNselectedDriver, &driver, nullptr);
    std::printf("Graphics driver used for window %d: \"%s\"\n", slot, DriverName(driver));
    std::fflush(stdout);
    XtSetSensitive(v.stereo_toggle, False);
    SetDefaultDisplayDriver(driver);
    SetDisplayDriver(slot + 1, driver);
    CheckDisplayDriver(slot);

    take_cell(slot, cell);
    v.event_mode = 6;
    ShowToolbarMode(slot, 5);
}

void DestroyViewerWindow(int slot, int destroy) {
    if (!valid(slot)) return;
    Viewer &v = viewers[slot];
    drop_held_events_of(v.shell);
    drop_held_events_of(v.popup);
    if (destroy && v.shell) {
        if (v.mapped)
            XtDestroyWidget(v.shell);
        else
            destroy_once_mapped(slot);
    }
    if (v.popup) XtDestroyWidget(v.popup);
    if (v.state == 1) release_cell(slot);
    v.state = 0;
    v.shell = v.form = v.draw = v.popup = nullptr;
}

void IconifyViewerWindow(int slot, int iconify) {
    if (!valid(slot) || viewers[slot].state != 1) return;
    Viewer &v = viewers[slot];
    if (iconify && v.shell && XtIsRealized(v.shell))
        XIconifyWindow(display, XtWindow(v.shell), DefaultScreen(display));
    release_cell(slot);
    v.state = 2;
    AnimResume(slot);
}

void PlaceViewerWindow(int slot, int map) {
    if (!valid(slot) || !viewers[slot].shell) return;
    int cell;
    ViewerCell g;
    choose_cell(&cell, &g);
    set_geometry(slot, g);
    if (map) XtPopup(viewers[slot].shell, XtGrabNone), XMapWindow(display, XtWindow(viewers[slot].shell));
    take_cell(slot, cell);
}

void SetViewerWindowGeometry(int slot, int x, int y, int width, int height) {
    if (!valid(slot) || !viewers[slot].shell) return;
    width = std::max(width, VIEWER_MIN_SIDE), height = std::max(height, VIEWER_MIN_SIDE);
    XtVaSetValues(viewers[slot].shell, XtNx, x, XtNy, y, XtNwidth, width, XtNheight, height, nullptr);
}

void GetViewerWindowGeometry(int slot, int *x, int *y, int *width, int *height) {
    *x = *y = *width = *height = 0;
    if (!valid(slot) || !viewers[slot].shell) return;
    std::sscanf(viewers[slot].geometry.c_str(), "%dx%d+%d+%d", width, height, x, y);
}

void SetDisplayDimensionResource(int slot, int dimension) {
    if (valid(slot) && viewers[slot].state == 1) XtVaSetValues(viewers[slot].draw, XtNdimension, dimension, nullptr);
}

void SetDisplaySpinModeResource(int slot, int mode) {
    if (!valid(slot)) return;
    viewers[slot].spin = mode;
    if (viewers[slot].state == 1) XtVaSetValues(viewers[slot].draw, XtNspinMode, mode, nullptr);
}

void SetViewerEventMode(int slot, int mode) {
    if (!valid(slot)) return;
    viewers[slot].event_mode = mode;
    static const int SHOWN[7] = {1, 1, 3, 2, 0, 4, 5};
    ShowToolbarMode(slot, mode >= 0 && mode < 7 ? SHOWN[mode] : 5);
    if (viewers[slot].state == 1) XtVaSetValues(viewers[slot].draw, XtNeventMode, mode, nullptr);
}

void SetDisplayStereoWindow(int slot, int on) {
    if (!valid(slot) || !viewers[slot].shell) return;
    Viewer &v = viewers[slot];
    on = on ? 1 : 0;
    if (on == v.stereo) return;
    if (on) {
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        XtVaGetValues(v.shell, XtNx, &x, XtNy, &y, XtNwidth, &w, XtNheight, &h, nullptr);
        v.saved[0] = x, v.saved[1] = y, v.saved[2] = static_cast<short>(w), v.saved[3] = static_cast<short>(h);
        XtVaSetValues(v.shell, XtNminAspectX, STEREO_WIDTH, XtNminAspectY, STEREO_HEIGHT, XtNmaxAspectX, STEREO_WIDTH,
                      XtNmaxAspectY, STEREO_HEIGHT, XtNmaxWidth, STEREO_WIDTH, XtNmaxHeight, STEREO_HEIGHT, nullptr);
        SetViewerWindowGeometry(slot, 0, 0, STEREO_WIDTH, STEREO_HEIGHT);
    } else {
        XtVaSetValues(v.shell, XtNminAspectX, 1, XtNminAspectY, 1, XtNmaxAspectX, 1, XtNmaxAspectY, 1, XtNmaxWidth,
                      MAX_SIDE, XtNmaxHeight, MAX_SIDE, nullptr);
        SetViewerWindowGeometry(slot, v.saved[0], v.saved[1], v.saved[2], v.saved[3]);
    }
    v.stereo = on;
    if (XtIsRealized(v.shell)) XRaiseWindow(display, XtWindow(v.shell));
    PSetWorkstationStereoMode(slot + 1, on);
}

void RelayoutViewerWindows(int cells, int layout) {
    if (layout < 0 || layout >= VIEWER_LAYOUTS) return;
    cell_count = cells;
    current_layout = layout;
    std::fill(std::begin(occupied), std::end(occupied), false);
    placed = 0;
    int used = 0;
    for (int slot = 0; slot < WINDOWS; ++slot) {
        Viewer &v = viewers[slot];
        if (v.state == 0) continue;
        if (used < cells) {
            const ViewerCell &g = layouts[layout][static_cast<size_t>(used)];
            if (v.state == 1) {
                set_geometry(slot, g);
                take_cell(slot, used);
            } else {
                PlaceViewerWindow(slot, 1);
            }
            ++used;
        } else if (v.state == 1) {
            v.state = 2;   // cell already released by the reset above
            v.cell = -1;
            if (v.shell && XtIsRealized(v.shell))
                XIconifyWindow(display, XtWindow(v.shell), DefaultScreen(display));
            AnimResume(slot);
        }
    }
}

void UpdateDeleteResponse() {
    int count = 0;
    for (const Viewer &v : viewers) count += v.shell != nullptr;
    for (Viewer &v : viewers)
        if (v.shell) XtVaSetValues(v.shell, XmNdeleteResponse, count == 1 ? XmDO_NOTHING : XmDESTROY, nullptr);
}

void winicon(int slot) {
    if (slot < 0) {
        for (int s = 0; s < WINDOWS; ++s)
            if (viewers[s].state == 1) IconifyViewerWindow(s, 1);
    } else if (valid(slot) && viewers[slot].state == 1) {
        IconifyViewerWindow(slot, 1);
    }
}

void windeicon(int slot) {
    if (slot < 0) {
        for (int s = 0; s < WINDOWS; ++s)
            if (viewers[s].state == 2) PlaceViewerWindow(s, 1);
    } else if (valid(slot) && viewers[slot].state == 2) {
        PlaceViewerWindow(slot, 1);
    }
}

void GrowDisplay(int slot, int shrink) {
    if (!valid(slot) || !viewers[slot].shell || viewers[slot].state != 1) return;
    Viewer &v = viewers[slot];
    DisplaySlot &s = display_slots[slot];
    if (!shrink) {
        if (!s.grown) {
            Position x = 0, y = 0;
            Dimension w = 0, h = 0;
            XtVaGetValues(v.shell, XtNx, &x, XtNy, &y, XtNwidth, &w, XtNheight, &h, nullptr);
            s.geometry[0] = x, s.geometry[1] = y, s.geometry[2] = w, s.geometry[3] = h;
            s.grown = 1;
        }
        // The largest square the screen holds inside the window manager's
        // frame; the shells keep a square aspect.
        Screen *screen = XtScreen(v.shell);
        int side = std::min(WidthOfScreen(screen) - deco.left - deco.right,
                            HeightOfScreen(screen) - deco.top - deco.bottom);
        side = std::max(side, 1);
        XtVaSetValues(v.shell, XtNmaxWidth, side, XtNmaxHeight, side, nullptr);
        SetViewerWindowGeometry(slot, 0, 0, side, side);
    } else if (s.grown) {
        SetViewerWindowGeometry(slot, s.geometry[0], s.geometry[1], s.geometry[2], s.geometry[3]);
        s.grown = 0;
    }
    if (XtIsRealized(v.shell)) XRaiseWindow(display, XtWindow(v.shell));
}

int GetViewerWindowState(int slot) { return valid(slot) ? viewers[slot].state : 0; }
Widget GetViewerShell(int slot) { return valid(slot) ? viewers[slot].shell : nullptr; }
Widget GetViewerDrawWidget(int slot) { return valid(slot) ? viewers[slot].draw : nullptr; }
Widget GetViewerPopupMenu(int slot) { return valid(slot) ? viewers[slot].popup : nullptr; }

// Pseudo-colour state for the toolbar and hints.
bool viewer_pseudo_color(Colormap *colormap, int *base) {
    if (colormap) *colormap = pseudo_colormap;
    if (base) *base = pseudo_base;
    return pseudo;
}

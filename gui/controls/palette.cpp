// The palette editor and the per-window palettes (see palette.h).
#include "gui/controls/palette.h"

#include "gui/controls/palette_defaults.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/palette_colors.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"
#include "gui/shell/window_manage.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Windows are numbered from 1 to 16, as the engine commands name them, so the array has one slot
// more and slot 0 stays unused. Every lookup by window number in this module checks the range
// first.
constexpr int WINDOWS = 16;
// Each window holds two colour sets and a flag per colour. Editing writes working and sets
// changed, Apply copies working over applied, and palette_command_text reads applied for the
// flagged colours and clears their flags. Reset and Dismiss go the other way and copy applied back
// over working.
PaletteWindow windows[WINDOWS + 1];
bool windows_ready = false;

const char *const DEFAULT_TITLE = "Selecting palette colors";
const char *const DEFAULT_LABEL = "Selecting palette colors.";

// The editor: the selected colour's components, the state saved at the
// last Apply, and the widgets.
struct Editor {
    // A copy of the selected colour's components in the order red, green, blue. take_selected
    // refreshes it from the working set, so it must be called after each change of selection or of
    // active window, before the controls are shown.
    int rgb[3] = {255, 255, 255};
    // The selection at the last Apply or settings read. The settings get this index, so a square
    // picked but never applied is not remembered.
    int saved_selected = 0;
    bool up = false;
    bool guard = true;  // cleared while the module writes its own text fields
    // Size of one grid cell including its 10 pixel gap, measured in redraw. It stays 0 until the
    // first full grid drawing, and draw_square paints nothing while it is 10 or less.
    int square_w = 0, square_h = 0;
    Widget shell = nullptr, select_label = nullptr, lookup = nullptr;
    Widget grid = nullptr, output = nullptr;
    Widget text[3] = {}, bar[3] = {};
};
Editor ed;
// This default has a position but no size, and so create_editor gives the shell 300 by 560 itself.
WindowSettings settings = {"+100+250", 0, 0, 0};
// True when the settings file held at least one valid colour line. paletteWriteConfig then writes
// the colours back even if nothing was applied in this session.
bool settings_colors = false;

// Puts back colours and flags only; applied_flag and select_title keep their values, and the
// caller must redraw if the window is on show.
void reset_window(int window) {
    if (window < 1 || window > WINDOWS) return;
    PaletteWindow &p = windows[window];
    for (int i = 0; i < PALETTE_COLORS; ++i) {
        p.working[i] = p.applied[i] = palette_default_color(i);
        p.changed[i] = 0;
    }
}

// Fills the windows on first use, since the public functions can run before paletteInit or
// paletteReadConfig. Later calls return at once, so edits survive until palette_reset_all clears
// the flag.
void ensure_windows() {
    if (windows_ready) return;
    windows_ready = true;
    for (int w = 1; w <= WINDOWS; ++w) {
        reset_window(w);
        windows[w].applied_flag = 0;
        std::snprintf(windows[w].select_title, sizeof windows[w].select_title, "%s", DEFAULT_TITLE);
    }
}

// The window that the editor works on. An active_window outside 1 to 16 falls back to window 1, so
// the reference is valid whatever the number.
PaletteWindow &active() {
    ensure_windows();
    return windows[active_window >= 1 && active_window <= WINDOWS ? active_window : 1];
}

// Component 0 is the lowest byte, which makes red the low end of the packed value: 0xff8000 gives
// red 0, green 128 and blue 255.
int component(uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 0xff); }

// Turns a packed colour into a pixel by scaling each component to the range 0 to 1. The display
// comes from the shell, so without an editor the result is 0.
unsigned long pixel_of(uint32_t c) {
    if (!ed.shell) return 0;
    return paletteRGBToPixel(XtDisplay(ed.shell), component(c, 0) / 255.0, component(c, 1) / 255.0,
                             component(c, 2) / 255.0);
}

void set_label(const char *text) {
    if (!ed.select_label) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(ed.select_label, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// The controls of component i show its value, but for the one it came
// from.
void show_component(int i, PaletteSource from) {
    if (!ed.shell) return;
    if (from != PaletteSource::TextField) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", ed.rgb[i]);
        // XmTextFieldSetString runs the value changed callback at once. With guard cleared text_cb
        // ignores that call; otherwise a number written by the program would count as typed input
        // and, under Auto update, be applied.
        ed.guard = false;
        XmTextFieldSetString(ed.text[i], text);
        ed.guard = true;
    }
    // The final False keeps the scroll bar from calling bar_cb. The values 3, 1 and 10 repeat the
    // slider size and steps set in create_editor and must change together with them.
    if (from != PaletteSource::Slider) XmScrollBarSetValues(ed.bar[i], ed.rgb[i], 3, 1, 10, False);
}

// Sliders and text fields show the selected colour's components.
void show_components() {
    for (int i = 0; i < 3; ++i) show_component(i, PaletteSource::Program);
}

void take_selected() {
    uint32_t c = active().working[palette_selected_index()];
    for (int i = 0; i < 3; ++i) ed.rgb[i] = component(c, i);
}

// Draws one square: index 2..31 in the grid, 0 and 1 in the output
// colours area.
void draw_square(GC gc, int index) {
    Widget w = index >= 2 ? ed.grid : ed.output;
    // An unrealized widget has no X window to draw into. Cells of 10 pixels or less would leave
    // nothing after the gap is taken off.
    if (!w || !XtIsRealized(w) || ed.square_w <= 10 || ed.square_h <= 10) return;
    Display *d = XtDisplay(w);
    int x = 10, y = 10, sw = ed.square_w - 10, sh = ed.square_h - 10;
    // Grid colours start at index 2 and run six to a row. Index 9 is 7 places on, so it falls in
    // column 1 of row 1.
    if (index >= 2) {
        x += ((index - 2) % 6) * ed.square_w;
        y += ((index - 2) / 6) * ed.square_h;
    } else {
        Dimension ah = 0;
        XtVaGetValues(ed.output, XmNheight, &ah, nullptr);
        // The output area is split into two rows and uses the grid's cell width. A height of 70
        // gives rows of 30, so the squares start at y 10 and 40 and are 25 high.
        int oh = (ah - 10) / 2;
        if (oh <= 5) return;
        y += index * oh;
        sh = oh - 5;
    }
    // With a private colormap the display's own black and white pixels may stand for other
    // colours, so cells of that map are used instead.
    unsigned long black = private_colormap ? first_private_cell : BlackPixel(d, DefaultScreen(d));
    unsigned long white = private_colormap ? first_private_cell + 63 : WhitePixel(d, DefaultScreen(d));
    XSetForeground(d, gc, black);
    XFillRectangle(d, XtWindow(w), gc, x, y, sw, sh);
    // An ordinary square has a black border one pixel wide. The selected one gets rings of one
    // black, two white and one black pixel, which is why its colour starts 4 pixels in.
    int inset = 1;
    if (index == palette_selected_index()) {
        XSetForeground(d, gc, white);
        XFillRectangle(d, XtWindow(w), gc, x + 1, y + 1, sw - 2, sh - 2);
        XSetForeground(d, gc, black);
        XFillRectangle(d, XtWindow(w), gc, x + 3, y + 3, sw - 6, sh - 6);
        inset = 4;
    }
    if (sw - 2 * inset <= 0 || sh - 2 * inset <= 0) return;
    XSetForeground(d, gc, pixel_of(active().working[index]));
    XFillRectangle(d, XtWindow(w), gc, x + inset, y + inset, sw - 2 * inset, sh - 2 * inset);
}

// -1 all grid squares, -2 background and foreground, -3 everything, else
// one index.
void redraw(int what) {
    // Until the editor is shown and its grid realized there is nothing to draw, so the callers
    // below need not check this themselves.
    if (!ed.up || !ed.grid || !XtIsRealized(ed.grid)) return;
    // The cell size is measured only when the whole grid is drawn; a single square or the output
    // pair reuses the last one. A grid of 300 by 136 gives cells of 48 by 25. Dimensions promote
    // to int here, so a width below 10 cannot wrap to a huge number.
    if (what == -1 || what == -3) {
        Dimension w = 0, h = 0;
        XtVaGetValues(ed.grid, XmNwidth, &w, XmNheight, &h, nullptr);
        ed.square_w = (w - 10) / 6;
        ed.square_h = (h - 10) / 5;
    }
    Display *d = XtDisplay(ed.grid);
    GC gc = XCreateGC(d, XtWindow(ed.grid), 0, nullptr);
    if (what >= 0) {
        draw_square(gc, what);
    } else {
        if (what != -2) {
            XClearWindow(d, XtWindow(ed.grid));
            for (int i = 2; i < PALETTE_COLORS; ++i) draw_square(gc, i);
        }
        if (what != -1 && ed.output && XtIsRealized(ed.output)) {
            XClearWindow(d, XtWindow(ed.output));
            draw_square(gc, 0);
            draw_square(gc, 1);
        }
    }
    XFreeGC(d, gc);
}

// The old index must be read before palette_set_selected replaces it. The old square is then drawn
// again without its ring, and skipped when the same square is picked twice so that it is not
// painted two times.
void select_index(int index) {
    int previous = palette_selected_index();
    palette_set_selected(index);
    take_selected();
    if (previous != index) redraw(previous);
    redraw(index);
    show_components();
}

void copy_window(int to, int from) {
    ensure_windows();
    // Copying a window onto itself is refused because it would overwrite its unapplied edits with
    // the applied colours.
    if (to < 1 || to > WINDOWS || from < 1 || from > WINDOWS || to == from) return;
    PaletteWindow &d = windows[to], &s = windows[from];
    // The comparison needs the destination's old applied colours, so it must come before the two
    // copies. Only background and foreground have their flags worked out anew here.
    for (int i = 0; i < 2; ++i) d.changed[i] = s.applied[i] != d.applied[i];
    // Both sets are filled from the source's applied colours, so edits not yet applied in the
    // source do not travel.
    std::memcpy(d.working, s.applied, sizeof d.working);
    std::memcpy(d.applied, s.applied, sizeof d.applied);
}

// Brings the editor in line with the active window after that window or its colours changed. The
// components are taken first because show_components displays ed.rgb, not the window's set.
void load_window() {
    take_selected();
    redraw(-3);
    show_components();
    set_label(active().select_title);
}

// The line of one colour; semicolon tells whether it ends in ";".
std::string colour_line(int index, uint32_t c, bool semicolon) {
    char line[96];
    // Background and foreground go out as fractions, the rest as bytes with an index one lower
    // than here. Packed 0x0000ff becomes "bg 1 0 0" for index 0 and "colordef 1 255 0 0 255" for
    // index 2.
    if (index <= 1)
        std::snprintf(line, sizeof line, "%s %g %g %g%s\n", index == 0 ? "bg" : "fg", component(c, 0) / 255.0,
                      component(c, 1) / 255.0, component(c, 2) / 255.0, semicolon ? ";" : "");
    else
        std::snprintf(line, sizeof line, "colordef %d %d %d %d 255%s\n", index - 1, component(c, 0), component(c, 1),
                      component(c, 2), semicolon ? ";" : "");
    return line;
}

// A burst of resizes or visibility changes is drawn once: the events of
// that kind already queued for the area go unseen.
void drop_queued(Widget w, int type) {
    XEvent e;
    // XCheckTypedWindowEvent takes one matching event off the queue and does not wait, so the loop
    // ends as soon as none is left. Events of other types or windows stay queued.
    while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), type, &e)) {
    }
}

void grid_event(Widget w, XtPointer, XEvent *event, Boolean *) {
    bool is_grid = w == ed.grid;
    switch (event->type) {
    case Expose:
        // The server sends one Expose per uncovered rectangle and counts down to 0, so the area is
        // drawn once, at the last of them.
        if (event->xexpose.count == 0) redraw(is_grid ? -1 : -2);
        break;
    case ConfigureNotify:
        if (!is_grid && ed.up) {
            drop_queued(w, ConfigureNotify);
            // A full redraw is asked for, because the cell width used by the output squares is
            // measured from the grid.
            redraw(-3);
        }
        break;
    case VisibilityNotify:
        if (event->xvisibility.state != VisibilityUnobscured && ed.up) {
            drop_queued(w, VisibilityNotify);
            redraw(is_grid ? -1 : -2);
        }
        break;
    case EnterNotify:
        hint_enter(w);
        break;
    case LeaveNotify:
        hint_hide();
        break;
    case ButtonRelease:
        if (event->xbutton.button == 3) {
            helpShowTopic(is_grid ? 285 : 289);
        } else if (event->xbutton.button == 1) {
            int index;
            if (is_grid) {
                Dimension gw = 0, gh = 0;
                XtVaGetValues(ed.grid, XmNwidth, &gw, XmNheight, &gh, nullptr);
                index = palette_grid_index(event->xbutton.x, event->xbutton.y, gw, gh);
            } else {
                // The output squares are as wide as the grid's cells, so the hit test needs the
                // grid's width together with the height of the output area.
                Dimension gw = 0, ah = 0;
                XtVaGetValues(ed.grid, XmNwidth, &gw, nullptr);
                XtVaGetValues(ed.output, XmNheight, &ah, nullptr);
                index = palette_output_index(event->xbutton.x, event->xbutton.y, gw, ah);
            }
            // A negative index means the click fell in a gap or outside the squares, and the
            // selection stays as it was.
            if (index >= 0) palette_pick(index);
        }
        break;
    default:
        break;
    }
}

void bar_cb(Widget, XtPointer client, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    palette_set_component(static_cast<int>(reinterpret_cast<long>(client)), cb->value, PaletteSource::Slider);
    // While the slider is being dragged only the editor's preview follows. Applying waits for a
    // callback with another reason, such as the value change at release, so that a drag does not
    // send a command for every step.
    if (cb->reason != XmCR_DRAG && main_settings.auto_update) paletteApply();
}

void text_cb(Widget w, XtPointer client, XtPointer) {
    if (!ed.guard) return;
    char *text = XmTextFieldGetString(w);
    int value = -1;
    // An empty field or plain letters read nothing and are ignored, as is a number like 300. The
    // colour then keeps its last valid value while the user goes on typing; "12x" counts as 12.
    bool read = std::sscanf(text, "%d", &value) == 1;
    XtFree(text);
    if (!read || value < 0 || value > 255) return;
    // Naming the text field as the source keeps show_component from rewriting the text under the
    // user's cursor.
    palette_set_component(static_cast<int>(reinterpret_cast<long>(client)), value, PaletteSource::TextField);
    if (main_settings.auto_update) paletteApply();
}

void lookup_cb(Widget w, XtPointer, XtPointer) {
    char *text = XmTextFieldGetString(w);
    // The field is emptied only when the name was found, so a misspelt name stays there to be
    // corrected.
    if (palette_lookup_color(text)) XmTextFieldSetString(w, const_cast<char *>(""));
    XtFree(text);
}

// The client data is the action number from the button table in create_editor: 0 Apply, 1 Reset, 2
// Dismiss, and 3 reaches the default case.
void button_cb(Widget, XtPointer client, XtPointer) {
    switch (static_cast<int>(reinterpret_cast<long>(client))) {
    case 0: paletteApply(); break;
    case 1: palette_reset_edits(); break;
    case 2: palette_dismiss(); break;
    default: palette_korvex_defaults(); break;
    }
}

Widget child(WidgetClass cls, const char *name, Widget parent, int help, const char *hint) {
    Widget w = XtVaCreateManagedWidget(name, cls, parent, nullptr);
    set_help(w, help);
    if (hint) hint_register(w, hint);
    return w;
}

// With no widget above, the top is attached to the form instead, which is how the first row of the
// window is placed.
void attach_below(Widget w, Widget above) {
    XtVaSetValues(w, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                  above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNleftOffset, 5, XmNrightOffset, 5,
                  XmNtopOffset, 5, nullptr);
}

Widget labelled(const char *name, const char *text, Widget parent, int help, const char *hint) {
    Widget w = child(xmLabelWidgetClass, name, parent, help, hint);
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
    return w;
}

// Builds the whole window from top to bottom, each row attached below the one before, so the order
// of creation sets the layout. Callers check ed.shell first, since a second call would replace the
// stored widgets.
void create_editor(Widget parent) {
    ed.shell = create_window_shell("paletteShell", parent, "Palette editor", "Palette", settings.geometry, nullptr,
                                   291);
    set_minimum_size(ed.shell, 215, 550);
    // A geometry without an "x" holds only a position, as the default does. One with a size keeps
    // the size the user saved.
    if (!std::strchr(settings.geometry, 'x')) XtVaSetValues(ed.shell, XmNwidth, 300, XmNheight, 560, nullptr);
    Widget form = XtVaCreateManagedWidget("paletteForm", xmFormWidgetClass, ed.shell, nullptr);
    const char *hint_name = "Enter a color name. (e.g. Red)";
    Widget l = labelled("paletteLookupColorLabel", "Lookup color by name", form, 287, hint_name);
    attach_below(l, nullptr);
    ed.lookup = child(xmTextFieldWidgetClass, "paletteLookupColorTextField", form, 287, hint_name);
    XtVaSetValues(ed.lookup, XmNcolumns, 30, nullptr);
    attach_below(ed.lookup, l);
    XtAddCallback(ed.lookup, XmNactivateCallback, lookup_cb, nullptr);
    ed.select_label = labelled("paletteSelectModeLabel", "Selecting ", form, 290,
                               "Indicates what is being selected by the palette editor.");
    attach_below(ed.select_label, ed.lookup);

    Widget sliders = child(xmFormWidgetClass, "paletteSlidersForm", form, 291, nullptr);
    attach_below(sliders, ed.select_label);
    const char *names[3][3] = {{"paletteRedLabel", "paletteRedTextField", "paletteRedScrollBar"},
                               {"paletteGreenLabel", "paletteGreenTextField", "paletteGreenScrollBar"},
                               {"paletteBlueLabel", "paletteBlueTextField", "paletteBlueScrollBar"}};
    const char *labels[3] = {"Red", "Green", "Blue"};
    Widget above = nullptr;
    for (long i = 0; i < 3; ++i) {
        Widget lab = labelled(names[i][0], labels[i], sliders, 284, nullptr);
        ed.text[i] = child(xmTextFieldWidgetClass, names[i][1], sliders, 283, "Enter an integer from 0 to 255.");
        XtVaSetValues(ed.text[i], XmNcolumns, 5, XmNmaxLength, 5, XmNtopAttachment,
                      above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNleftAttachment, XmATTACH_FORM,
                      XmNleftOffset, 50, nullptr);
        // The label and the scroll bar take their vertical place from the text field, so their
        // attachments can be set only once that field exists.
        XtVaSetValues(lab, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, ed.text[i], XmNleftAttachment,
                      XmATTACH_FORM, nullptr);
        ed.bar[i] = child(xmScrollBarWidgetClass, names[i][2], sliders, 284, "Drag slider to change color values.");
        // A Motif scroll bar's largest value is its maximum less the slider size, so 258 and 3
        // give exactly 0 to 255.
        XtVaSetValues(ed.bar[i], XmNorientation, XmHORIZONTAL, XmNmaximum, 258, XmNsliderSize, 3, XmNincrement, 1,
                      XmNpageIncrement, 10, XmNuserData, reinterpret_cast<XtPointer>(i), XmNtopAttachment,
                      XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, ed.text[i], XmNbottomAttachment,
                      XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, ed.text[i], XmNleftAttachment, XmATTACH_WIDGET,
                      XmNleftWidget, ed.text[i], XmNrightAttachment, XmATTACH_FORM, XmNleftOffset, 5, nullptr);
        XtAddCallback(ed.text[i], XmNvalueChangedCallback, text_cb, reinterpret_cast<XtPointer>(i));
        // Motif calls the specific callback for a step, page or end movement when one is set, and
        // value changed otherwise. All of them lead to bar_cb, which tells only dragging apart
        // from the rest.
        for (const char *reason : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback,
                                   XmNdecrementCallback, XmNpageIncrementCallback, XmNpageDecrementCallback,
                                   XmNtoTopCallback, XmNtoBottomCallback})
            XtAddCallback(ed.bar[i], reason, bar_cb, reinterpret_cast<XtPointer>(i));
        above = ed.text[i];
    }

    Widget colors = labelled("paletteColorsLabel", "Colors", form, 285, nullptr);
    attach_below(colors, sliders);
    Widget frame = child(xmFrameWidgetClass, "paletteColorsFrame", form, 285, nullptr);
    attach_below(frame, colors);
    ed.grid = child(xmFormWidgetClass, "paletteColorsForm", frame, 285, "Korvex palette colors.");
    XtVaSetValues(ed.grid, XmNheight, 136, nullptr);
    Widget out_label = labelled("paletteOutputColorsLabel", "Output Window Colors", form, 289, nullptr);
    attach_below(out_label, frame);
    Widget out_frame = child(xmFrameWidgetClass, "paletteOutputColorsFrame", form, 289, nullptr);
    attach_below(out_frame, out_label);
    Widget out_form = child(xmFormWidgetClass, "paletteOutputColorsForm", out_frame, 289, nullptr);
    ed.output = child(xmDrawingAreaWidgetClass, "paletteOutputColorDrawingArea", out_form, 289,
                      "Graphics output window colors.");
    XtVaSetValues(ed.output, XmNheight, 70, XmNwidth, 100, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget bg = labelled("paletteBackGroundLabel", "Background", out_form, 282,
                         "Graphics output window background color.");
    Widget fg = labelled("paletteForeGroundLabel", "Foreground", out_form, 286,
                         "Graphics output window foreground color.");
    XtVaSetValues(bg, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, ed.output, XmNtopAttachment, XmATTACH_FORM,
                  XmNtopOffset, 15, nullptr);
    XtVaSetValues(fg, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, ed.output, XmNtopAttachment,
                  XmATTACH_WIDGET, XmNtopWidget, bg, XmNtopOffset, 15, nullptr);
    // Both areas share one handler, which tells them apart by comparing the widget with ed.grid.
    for (Widget w : {ed.grid, ed.output})
        XtAddEventHandler(w, ExposureMask | StructureNotifyMask | VisibilityChangeMask | EnterWindowMask |
                                 LeaveWindowMask | ButtonReleaseMask,
                          False, grid_event, nullptr);

    // The buttons keep to the bottom of the window: "Korvex defaults" across
    // it, the other three in a row below, so that every label is whole at
    // the window's least width.
    Widget control = child(xmFormWidgetClass, "paletteControlAreaForm", form, 291, nullptr);
    attach_below(control, out_frame);
    XtVaSetValues(control, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 5, nullptr);
    // The loop below takes the first entry as the button that spans the row on top, so "Korvex
    // defaults" must stay first in the table.
    struct Button {
        const char *name, *label;
        int help;
        const char *hint;
        long action;
        int left, right;  // positions in hundredths of the row
    } buttons[4] = {{"paletteKorvexDefaultButton", "Korvex defaults", 288,
                     "Click to reset the color palette to Korvex's default colors", 3, 0, 100},
                    {"paletteResetButton", "Reset", 15, "Click to reset the palette to the last applied values.", 1,
                     0, 33},
                    {"paletteDismissButton", "Dismiss", 2, "Click to dismiss window.", 2, 33, 67},
                    {"paletteApplyButton", "Apply", 0, "Click to apply changes.", 0, 67, 100}};
    Widget defaults = nullptr;
    for (const Button &button : buttons) {
        Widget b = child(xmPushButtonWidgetClass, button.name, control, button.help, button.hint);
        XmString s = XmStringCreateLocalized(const_cast<char *>(button.label));
        XtVaSetValues(b, XmNlabelString, s, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, button.left,
                      XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, button.right, nullptr);
        XmStringFree(s);
        if (!defaults) {
            defaults = b;
        } else {
            XtVaSetValues(b, XmNbottomAttachment, XmATTACH_FORM, nullptr);
            // The wide button's bottom is attached anew to each button of the lower row and ends
            // up resting on the last one. The lower row is attached to the form, so the pair sits
            // at the bottom edge.
            XtVaSetValues(defaults, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, b, XmNbottomOffset, 3,
                          nullptr);
        }
        XtAddCallback(b, XmNactivateCallback, button_cb, reinterpret_cast<XtPointer>(button.action));
    }
    apply_private_colors(ed.shell);
}

}  // namespace

// Returns null for a number outside 1 to 16. The pointer leads into static storage, so it stays
// valid, and changes through it do not redraw the editor.
PaletteWindow *palette_window(int window) {
    ensure_windows();
    return window >= 1 && window <= WINDOWS ? &windows[window] : nullptr;
}

// An index out of range gives 0, while an unknown window gives the default colour of that index.
uint32_t palette_applied_color(int window, int index) {
    if (index < 0 || index >= PALETTE_COLORS) return 0;
    PaletteWindow *p = palette_window(window);
    return p ? p->applied[index] : palette_default_color(index);
}

// Builds the engine text from the active window's applied colours, so edits must be copied from
// working to applied beforehand. It clears the flag of each colour it writes: a second call with
// all at 0 returns an empty text unless something changed in between.
std::string palette_command_text(int all, int startup, int no_prefix) {
    PaletteWindow &p = active();
    int n = 0;
    for (int i = 0; i < PALETTE_COLORS; ++i) n += all || p.changed[i];
    if (n == 0) return "";
    std::string text;
    if (!no_prefix) text = "winset " + std::to_string(active_window) + ";\n";
    bool bgfg = false;
    int semicolons = 0;  // colour lines so far that end in ";"
    for (int i = 0; i < PALETTE_COLORS; ++i) {
        if (!all && !p.changed[i]) continue;
        bool semicolon;
        if (i == 0)
            semicolon = true;
        else if (i == 1)
            semicolon = !(n == 1 && !startup);
        else
            semicolon = semicolons < n - 1 || bgfg || startup;
        if (i <= 1) bgfg = true;
        semicolons += semicolon;
        text += colour_line(i, p.applied[i], semicolon);
        p.changed[i] = 0;
    }
    // Only a changed background or foreground asks for a redraw, and not when the full set or the
    // startup text is being written.
    if (bgfg && !all && !startup) text += "redraw\n";
    return text;
}

void paletteSendCommand(int all, int startup, int no_prefix) {
    std::string text = palette_command_text(all, startup, no_prefix);
    if (!text.empty()) send_command(text.c_str());
}

// The calls from the rest of the front end are recorded (tests read the
// record); the module's own uses go through the plain helpers.
void paletteResetWindow(int window) {
    gui_trace("paletteResetWindow", std::to_string(window));
    ensure_windows();
    reset_window(window);
}

void paletteCopyWindow(int to, int from) {
    gui_trace("paletteCopyWindow", std::to_string(to) + " " + std::to_string(from));
    copy_window(to, from);
}

void palette_copy_message(int source, int destination) {
    gui_trace("palette_copy_message", std::to_string(source) + " " + std::to_string(destination));
    copy_window(destination, source);
    // The editor shows the active window only, so a copy into another window needs no drawing.
    if (destination == active_window) load_window();
}

void paletteSwapColors(int window) {
    gui_trace("paletteSwapColors", std::to_string(window));
    PaletteWindow *p = palette_window(window);
    if (!p) return;
    // Both sets are swapped, so edits to the two colours that are not yet applied change places as
    // well.
    std::swap(p->working[0], p->working[1]);
    std::swap(p->applied[0], p->applied[1]);
    if (window != active_window) return;
    redraw(-2);
    int indices[2] = {0, 1};
    palette_notify_changed(indices, 2);
    // The selected index stays the same while its colour has changed, so the sliders need
    // refreshing when it is one of the two.
    if (palette_selected_index() <= 1) {
        take_selected();
        show_components();
    }
}

// The argument goes to the trace only. What gets loaded is the active window, so active_window
// must be set before the call.
void paletteLoadWindow(int window) {
    gui_trace("paletteLoadWindow", std::to_string(window));
    load_window();
}

void paletteReadConfig() {
    gui_trace("paletteReadConfig", "");
    ensure_windows();
    // All windows start again from the defaults, so colours missing from the settings keep their
    // default. The entries below fill window 1 only.
    for (int w = 1; w <= WINDOWS; ++w) reset_window(w);
    read_window_settings("palette", &settings);
    palette_clamp_geometry(settings.geometry, sizeof settings.geometry);
    settings_colors = false;
    PaletteWindow &one = windows[1];
    for (ConfigEntry *e = config_find_section("palette"); e; e = e->next) {
        int n = 0;
        if (!std::strcmp(e->key, "activesquare")) {
            int v = -1;
            // An index outside the palette is ignored and leaves the earlier selection in place.
            if (std::sscanf(e->value, "%d", &v) == 1 && v >= 0 && v < PALETTE_COLORS) {
                palette_set_selected(v);
                ed.saved_selected = v;
            }
            continue;
        }
        // Accepts "colors1" to "colors4". The length test asks for at least one character after
        // the word, and any other key is passed over.
        if (std::strlen(e->key) < 7 || std::strncmp(e->key, "colors", 6) != 0 ||
            std::sscanf(e->key, "colors%d", &n) != 1 || n < 1 || n > 4)
            continue;
        settings_colors = true;
        unsigned v[10];
        int first = n == 1 ? 0 : 2 + 10 * (n - 2);
        int read = n == 1 ? std::sscanf(e->value, "%x %x", &v[0], &v[1])
                          : std::sscanf(e->value, "%x %x %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3],
                                        &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
        // A short line sets just the colours that were read. An empty value makes sscanf return a
        // negative count, so the loop does not run.
        for (int k = 0; k < read; ++k) {
            // Only the three components: wider values would spill into
            // the bits every packed colour keeps clear.
            uint32_t c = v[k] & 0xffffff;
            // At this point working still holds the defaults, so the flag marks a colour that
            // differs from them and has to be sent. This is why working is filled only after the
            // loop.
            one.changed[first + k] = c != one.working[first + k];
            one.applied[first + k] = c;
        }
    }
    // The default background and foreground follow "colors1"; the other
    // windows keep theirs.
    palette_read_default_colors();
    std::memcpy(one.working, one.applied, sizeof one.working);
    take_selected();
}

void paletteWriteConfig() {
    write_window_settings("palette", ed.shell, &settings);
    config_set_value("palette", "activesquare", std::to_string(ed.saved_selected).c_str());
    PaletteWindow &one = *palette_window(1);
    // With no colours in the settings and nothing applied in window 1, none are written, so the
    // file does not gain a copy of the defaults.
    if (!settings_colors && !one.applied_flag) return;
    char text[120];
    std::snprintf(text, sizeof text, "%x %x", one.applied[0], one.applied[1]);
    config_set_value("palette", "colors1", text);
    for (int n = 2; n <= 4; ++n) {
        // Mirrors the index arithmetic of paletteReadConfig, so the two must change together or
        // saved colours would come back in other squares.
        const uint32_t *v = one.applied + 2 + 10 * (n - 2);
        std::snprintf(text, sizeof text, "%x %x %x %x %x %x %x %x %x %x", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                      v[7], v[8], v[9]);
        config_set_value("palette", ("colors" + std::to_string(n)).c_str(), text);
    }
}

void paletteInit(Widget parent) {
    ensure_windows();
    if (parent) palette_find_layout(XtDisplay(parent));
    // The editor is built even if it stays hidden, and settings.visible decides at the end whether
    // it is shown. Calling again keeps the existing shell.
    if (!ed.shell) create_editor(parent);
    palette_clear_select();
    for (int w = 1; w <= WINDOWS; ++w) {
        windows[w].applied_flag = 0;
        std::snprintf(windows[w].select_title, sizeof windows[w].select_title, "%s", DEFAULT_TITLE);
    }
    set_label(DEFAULT_LABEL);
    take_selected();
    if (settings.visible) paletteShow();
}

void paletteShow() {
    if (!ed.shell) {
        if (!korvex_top_level) return;
        create_editor(korvex_top_level);
    }
    XtPopup(ed.shell, XtGrabNone);
    XMapRaised(XtDisplay(ed.shell), XtWindow(ed.shell));
    // Must be set before redraw, which returns at once while the editor is not up. The popup comes
    // first because it realizes the widgets that redraw draws into.
    ed.up = true;
    take_selected();
    show_components();
    redraw(-3);
}

// The selection must already have moved when this is called: previous names the square that loses
// its ring, and the new index is read from palette_selected_index. A null title shows as an empty
// label.
void palette_editor_select(int previous, const char *title) {
    if (ed.up) {
        palette_mark_selected(previous);
        XtPopup(ed.shell, XtGrabNone);
        XMapRaised(XtDisplay(ed.shell), XtWindow(ed.shell));
    } else {
        paletteShow();
    }
    PaletteWindow &p = active();
    // Stored with the window so that load_window can show the same title when the window becomes
    // active again.
    std::snprintf(p.select_title, sizeof p.select_title, "%s", title ? title : "");
    set_label(title ? title : "");
}

void palette_mark_selected(int previous) {
    take_selected();
    if (previous != palette_selected_index()) redraw(previous);
    redraw(palette_selected_index());
    show_components();
}

// Makes the edits final in a fixed order: copy working to applied, tell listeners, send the
// command, report the selected colour. The command is built from applied, so the copy has to come
// first.
void paletteApply() {
    PaletteWindow &p = active();
    ed.saved_selected = palette_selected_index();
    std::memcpy(p.applied, p.working, sizeof p.applied);
    int indices[PALETTE_COLORS], count = 0;
    // The changed indices are collected before the command goes out, because building its text
    // clears the flags.
    for (int i = 0; i < PALETTE_COLORS; ++i)
        if (p.changed[i]) indices[count++] = i;
    if (count) palette_notify_changed(indices, count);
    paletteSendCommand(0, 0, 1);
    // Lets paletteWriteConfig save the colours when this is window 1, even if the settings file
    // had none.
    p.applied_flag = 1;
    palette_call_select(palette_selected_index(),
                        ed.shell ? paletteRGBToPixel(XtDisplay(ed.shell), ed.rgb[0] / 255.0, ed.rgb[1] / 255.0,
                                                     ed.rgb[2] / 255.0)
                                 : 0);
}

void palette_reset_edits() {
    PaletteWindow &p = active();
    std::memcpy(p.working, p.applied, sizeof p.working);
    // The flags go together with the edits, or the next Apply would send colours that no longer
    // differ.
    std::memset(p.changed, 0, sizeof p.changed);
    take_selected();
    redraw(-3);
    show_components();
}

// Closing the window drops unapplied edits just as Reset does, and also ends the current selection
// request and puts the label back.
void palette_dismiss() {
    hint_hide();
    palette_clear_select();
    PaletteWindow &p = active();
    std::snprintf(p.select_title, sizeof p.select_title, "%s", DEFAULT_LABEL);
    set_label(DEFAULT_LABEL);
    std::memcpy(p.working, p.applied, sizeof p.working);
    std::memset(p.changed, 0, sizeof p.changed);
    take_selected();
    if (ed.shell) XtPopdown(ed.shell);
    // From here on redraw does nothing until paletteShow sets the flag again.
    ed.up = false;
}

void palette_korvex_defaults() {
    PaletteWindow &p = active();
    for (int i = 0; i < PALETTE_COLORS; ++i) {
        // Background and foreground are fixed as white and black here, whatever
        // palette_read_default_colors took from the settings; the other colours come from the
        // default table.
        uint32_t c = i == 0 ? 0xffffffu : i == 1 ? 0u : palette_default_color(i);
        // Comparing with working is enough: a colour edited to its default beforehand already
        // carries the flag from palette_set_component. Flags are only set here, not cleared, so
        // such a colour is still sent.
        if (c != p.working[i]) p.changed[i] = 1;
        // Fills applied along with working, so the defaults take effect at once without a press of
        // Apply.
        p.working[i] = p.applied[i] = c;
    }
    take_selected();
    show_components();
    redraw(-3);
    paletteSendCommand(0, 0, 1);
}

void palette_set_component(int which, int value, PaletteSource from) {
    if (which < 0 || which > 2 || value < 0 || value > 255) return;
    ed.rgb[which] = value;
    show_component(which, from);
    PaletteWindow &p = active();
    int index = palette_selected_index();
    // The colour is packed again from all three components, so ed.rgb must already hold the
    // selected colour, or the other two would come from an earlier one.
    p.working[index] = palette_pack(ed.rgb[0], ed.rgb[1], ed.rgb[2]);
    // The flag is only ever set here. Moving a slider away and back leaves it set, and the colour
    // is then sent once with its old value.
    if (p.working[index] != p.applied[index]) p.changed[index] = 1;
    redraw(index);
}

int palette_lookup_color(const char *text) {
    std::string name = text ? text : "";
    std::size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
    // Blanks and tabs around the name are cut off, so "  Red " is looked up as "Red", while blanks
    // inside a name are kept. Text made of blanks alone counts as empty.
    name = a == std::string::npos ? "" : name.substr(a, b - a + 1);
    if (name.empty()) {
        show_message(0, "No color name was entered.");
        return 0;
    }
    int rgb[3];
    if (!paletteLookupRGB(name.c_str(), &rgb[0], &rgb[1], &rgb[2])) {
        std::string message = "Color lookup failed on \"" + name + "\".";
        show_message(0, message.c_str());
        return 0;
    }
    // Each call updates one component and its controls, and the third leaves the complete colour
    // in the working set.
    for (int i = 0; i < 3; ++i) palette_set_component(i, rgb[i]);
    if (main_settings.auto_update) {
        PaletteWindow &p = active();
        int index = palette_selected_index();
        // Only the selected colour is moved to applied, which is where the command text takes its
        // values from.
        p.applied[index] = p.working[index];
        paletteSendCommand(0, 0, 1);
    }
    return 1;
}

void palette_pick(int index) {
    if (index < 0 || index >= PALETTE_COLORS) return;
    if (main_settings.auto_update) {
        // paletteApply ends by reporting the colour still selected, the old one. The hold brackets
        // that report, and the new pick is reported below once select_index has moved the
        // selection.
        palette_hold_select(true);
        paletteApply();
        palette_hold_select(false);
    }
    select_index(index);
    if (main_settings.auto_update) palette_call_select(index, pixel_of(active().working[index]));
}

// The limits are the minimum size that create_editor sets for the shell, so both places must
// agree.
void palette_clamp_geometry(char *geometry, std::size_t size) { geometry_at_least(geometry, size, 215, 550); }

std::string geometry_position(const char *geometry) {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    int flags = XParseGeometry(geometry, &x, &y, &w, &h);
    // Both offsets are needed; a geometry with only a size, or only one offset, gives an empty
    // text.
    if (!(flags & XValue) || !(flags & YValue)) return "";
    char p[48];
    // The sign comes from the flags and not from the number, since "-0" means flush with the right
    // or bottom edge and differs from "+0" although both parse to 0.
    std::snprintf(p, sizeof p, "%c%d%c%d", (flags & XNegative) ? '-' : '+', x < 0 ? -x : x,
                  (flags & YNegative) ? '-' : '+', y < 0 ? -y : y);
    return p;
}

void geometry_at_least(char *geometry, std::size_t size, unsigned min_width, unsigned min_height) {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    int flags = XParseGeometry(geometry, &x, &y, &w, &h);
    // A geometry that lacks width or height, like "+100+250", is left as it is.
    if (!(flags & WidthValue) || !(flags & HeightValue)) return;
    // A saved size comes back as it was, but never below the minimum.
    std::string position = geometry_position(geometry);
    // With a minimum of 215 by 550, "100x600-0+20" becomes "215x600-0+20". The position was copied
    // beforehand because this call overwrites the text it was read from.
    std::snprintf(geometry, size, "%ux%u%s", std::max({w, min_width, 1u}), std::max({h, min_height, 1u}),
                  position.c_str());
}

// The inverse of the grid layout in draw_square, with the same cell arithmetic. For a grid of 300
// by 136, a click at 70, 40 lies 60, 30 inside the margin, in column 1 of row 1, and gives index
// 9.
int palette_grid_index(int x, int y, int width, int height) {
    int cw = (width - 10) / 6, ch = (height - 10) / 5;
    int px = x - 10, py = y - 10;
    // The margin tests come before the division, which would round small negative offsets to
    // column or row 0.
    if (cw <= 0 || ch <= 0 || px < 0 || py < 0) return -1;
    int column = px / cw, row = py / ch;
    if (px % cw > cw - 10 || py % ch > ch - 10 || column >= 6 || row >= 5) return -1;
    return 2 + row * 6 + column;
}

int palette_output_index(int x, int y, int grid_width, int area_height) {
    int cw = (grid_width - 10) / 6, ch = (area_height - 10) / 2;
    int px = x - 10, py = y - 10;
    // The cell width must be more than 10 here, because cw - 10 is a divisor further down.
    if (cw <= 10 || ch <= 0 || px < 0 || py < 0) return -1;
    int row = py / ch;
    if (py % ch > ch - 5 || px % (cw - 10) > cw - 20 || row >= 2) return -1;
    return row;
}

int palette_editor_selected() { return palette_selected_index(); }
int palette_editor_up() { return ed.up ? 1 : 0; }

void palette_reset_all() {
    // Clearing the flag makes ensure_windows refill every window at once, titles and applied flags
    // included. The widgets and the shown state of the editor are not touched.
    windows_ready = false;
    ensure_windows();
    palette_set_selected(0);
    ed.rgb[0] = ed.rgb[1] = ed.rgb[2] = 255;
    ed.saved_selected = 0;
    settings_colors = false;
    std::snprintf(settings.geometry, sizeof settings.geometry, "%s", "+100+250");
    settings.visible = 0;
}

// The powerwall window (see powerwall_window.h).
#include "gui/controls/powerwall_window.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include "common/xui/hints.h"

#include <X11/Xatom.h>
#include <Xm/AtomMgr.h>
#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lets the user pick one of six wall layouts and drag window tokens onto its tiles, then sends the
// result to the engine as powerwall commands. Edits go into the window state; Apply, or Auto
// update, copies that to the applied state and sends what differs from the sent state. Drawing,
// hit tests and token placement share tile boxes that are recomputed from the widget's size and
// the chosen layout. The shell is built on the first show: atoms first, then widgets, pixmaps and
// tokens, as each step uses the one before. Settings are read into the applied state and copied to
// the window state.
constexpr float T = 1.0f / 3, TT = 2.0f / 3;
// The tiles of layout n follow those of layout n-1: layout n starts at
// (n-1)n/2.
const float tiles[21][4] = {
    {0, 0, 1, 1},
    {0, 0, 0.5f, 1}, {0.5f, 0, 1, 1},
    {0, 0, 0.5f, 1}, {0.5f, 0, 1, 0.5f}, {0.5f, 0.5f, 1, 1},
    {0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1},
    {0, 0, 0.5f, 1}, {0.5f, 0, 0.75f, 0.5f}, {0.75f, 0, 1, 0.5f}, {0.5f, 0.5f, 0.75f, 1}, {0.75f, 0.5f, 1, 1},
    {0, 0, T, 0.5f}, {T, 0, TT, 0.5f}, {TT, 0, 1, 0.5f}, {0, 0.5f, T, 1}, {T, 0.5f, TT, 1}, {TT, 0.5f, 1, 1}};

// First index is the layout, 1 to 6, and the second the token; the value is a tile counted from 1,
// or 0 for a token in the tray. Each layout has its own row, so switching layouts keeps the
// mappings of the others.
int window_mapping[POWERWALL_LAYOUTS + 1][POWERWALL_TOKENS];
int applied_mapping[POWERWALL_LAYOUTS + 1][POWERWALL_TOKENS];
// The null at the end is the mapping pointer. A state copied from this has no table until
// reset_state gives it one, and the sent state goes without.
const PowerwallState start_state = {0, 1, 1, 1, 0, nullptr};
PowerwallState win = {0, 1, 1, 1, 0, window_mapping};
PowerwallState applied = {0, 1, 1, 1, 0, applied_mapping};
// What the engine was last told. powerwallSendCommand compares the window state with it to decide
// which commands are needed, so it must change together with what is sent.
PowerwallState sent = start_state;
// Per layout, whether its window mapping has edits the engine has not received. The flags start at
// 1 so that the first send of a layout carries its mapping.
int changed[POWERWALL_LAYOUTS + 1] = {1, 1, 1, 1, 1, 1, 1};

struct Rect {
    int x, y, width, height;
};

// Each token has two label widgets, one in the tray and one on the big picture, and place_tokens
// manages one of the pair at a time. The pixmaps belong to this window and are freed in
// powerwallDestroy.
struct Widgets {
    Widget shell, replot, enabled, layouts, big, tray;
    Widget tray_tokens[POWERWALL_TOKENS], wall_tokens[POWERWALL_TOKENS];
    Pixmap images[POWERWALL_TOKENS], bitmaps[POWERWALL_TOKENS], mask;
    bool tokens_made;
} pw;

// visible is the setting that opens the window at start-up; up is 1 between a show and a dismissal
// and lets the drawing functions work.
int visible = 0, up = 0;
// May hold a position alone or a size with it; create_shell tells them apart by the 'x'.
char geometry[80] = "+100+200";
Rect tile_boxes[POWERWALL_LAYOUTS];  // the current layout's tiles in the big picture
int highlighted = 0;                 // tile highlighted while the follow token is dragged over it
int dragging = -1;                   // token being dragged
GC gc = nullptr;
Pixel outline_pixel = 0, highlight_pixel = 0, tile_pixel = 0, background_pixel = 0;
Atom map_atom = 0, unmap_atom = 0;

// Layout n has n tiles. An invalid layout gives 0, so loops over its tiles do nothing.
int tile_count(int layout) { return layout >= 1 && layout <= POWERWALL_LAYOUTS ? layout : 0; }

void reset_state(PowerwallState &s, int (*mapping)[POWERWALL_TOKENS]) {
    // The assignment also overwrites the mapping pointer with null, so the table has to be set
    // after it.
    s = start_state;
    s.mapping = mapping;
}

// Every layout's mappings empty, every layout to be sent, both states at
// their start.
void reset_mappings() {
    std::memset(window_mapping, 0, sizeof window_mapping);
    std::memset(applied_mapping, 0, sizeof applied_mapping);
    for (int &c : changed) c = 1;
    reset_state(win, window_mapping);
    reset_state(applied, applied_mapping);
}

void copy_state(PowerwallState &to, const PowerwallState &from) {
    // The struct assignment copies the pointer too. Without putting the target's own back, both
    // states would share one table and an edit in the window would change the applied mapping at
    // once.
    int (*mapping)[POWERWALL_TOKENS] = to.mapping;
    to = from;
    to.mapping = mapping;
    // Tables are copied whole, with the rows of every layout, and just when both states have one
    // and they differ.
    if (mapping && from.mapping && mapping != from.mapping)
        std::memcpy(mapping, from.mapping, sizeof window_mapping);
}

const char *on_off(int flag) { return flag ? "on" : "off"; }

// ---- drawing ----

// The wall of aspect 4:3 fitted into a w x h area with margins.
Rect wall_rect(int x, int y, int w, int h, int margin) {
    // For a 400 x 300 area with margin 6 the room is 388 x 288. Full width would need a height of
    // 291, so the height limits it: the wall is 384 x 288 at (8, 6).
    int aw = std::max(1, w - 2 * margin), ah = std::max(1, h - 2 * margin);
    int ww = aw, wh = aw * 3 / 4;
    if (wh > ah) {
        wh = ah;
        ww = ah * 4 / 3;
    }
    return {x + (w - ww) / 2, y + (h - wh) / 2, std::max(1, ww), std::max(1, wh)};
}

Rect tile_rect(const Rect &wall, const float *t) {
    // Edges are rounded, not sizes, so neighbours share an edge with no gap between them. On a
    // wall 384 wide at x 8, the first tile of layout 6 ends at 136, where the second starts.
    int x0 = wall.x + static_cast<int>(t[0] * wall.width + 0.5f), y0 = wall.y + static_cast<int>(t[1] * wall.height + 0.5f);
    int x1 = wall.x + static_cast<int>(t[2] * wall.width + 0.5f), y1 = wall.y + static_cast<int>(t[3] * wall.height + 0.5f);
    return {x0, y0, x1 - x0, y1 - y0};
}

struct Size {
    Dimension width, height;
};

Size widget_size(Widget w) {
    // Xt stores these resources through a Dimension pointer, so an int must not be passed instead.
    // A null widget gives 0 x 0, which lets the tile boxes be computed before the window is built.
    Size s = {0, 0};
    if (w) XtVaGetValues(w, XmNwidth, &s.width, XmNheight, &s.height, nullptr);
    return s;
}

// Fills the boxes of the current layout's tiles; entries past its tile count keep old values, so
// readers must stop at tile_count. Callers run it before they use the boxes, as both the size and
// the layout can change.
void compute_tile_boxes() {
    Size size = widget_size(pw.big);
    int w = size.width, h = size.height;
    Rect wall = wall_rect(0, 0, std::max(w, 1), std::max(h, 1), 6);
    for (int k = 0; k < tile_count(win.layout); ++k) tile_boxes[k] = tile_rect(wall, powerwall_tile(win.layout, k));
}

// A widget has no X window until it is realized, and gc is null until make_pixmaps has run.
// Drawing requests that come earlier, or after Dismiss, are dropped here.
bool drawable(Widget w) { return w && XtWindow(w) && gc && up; }

void draw_layouts() {
    if (!drawable(pw.layouts)) return;
    Display *d = XtDisplay(pw.layouts);
    Window xw = XtWindow(pw.layouts);
    Size size = widget_size(pw.layouts);
    int w = size.width, h = size.height;
    // Six cells at a pitch of cw with gaps of 8; powerwall_layout_cell uses the same sums and must
    // change with them. An area of 488 x 80 gives cw 80 and ch 72, so cell 2 starts at x 88 and is
    // 72 x 64.
    int cw = (w - 8) / 6, ch = h - 8;
    if (cw < 10 || ch < 10) return;
    for (int n = 1; n <= POWERWALL_LAYOUTS; ++n) {
        int cx = 8 + (n - 1) * cw;
        Rect cell = {cx, 8, cw - 8, ch - 8};
        for (int r = 0; r < 4; ++r) {
            // Four nested one-pixel frames mark the chosen layout, outline colour outside and
            // inside with the highlight between. The other layouts get the same frames in the
            // background colour, which erases an earlier mark without clearing the area.
            Pixel p = n != win.layout ? background_pixel : (r == 0 || r == 3) ? outline_pixel : highlight_pixel;
            XSetForeground(d, gc, p);
            XDrawRectangle(d, xw, gc, cell.x - 4 + r, cell.y - 4 + r, static_cast<unsigned>(cell.width + 8 - 2 * r),
                           static_cast<unsigned>(cell.height + 8 - 2 * r));
        }
        Rect wall = wall_rect(cell.x, cell.y, cell.width, cell.height, 3);
        for (int k = 0; k < n; ++k) {
            Rect t = tile_rect(wall, powerwall_tile(n, k));
            XSetForeground(d, gc, tile_pixel);
            XFillRectangle(d, xw, gc, t.x, t.y, static_cast<unsigned>(std::max(1, t.width)),
                           static_cast<unsigned>(std::max(1, t.height)));
            XSetForeground(d, gc, outline_pixel);
            XDrawRectangle(d, xw, gc, t.x, t.y, static_cast<unsigned>(std::max(1, t.width)),
                           static_cast<unsigned>(std::max(1, t.height)));
        }
    }
}

void draw_big() {
    // Done before the drawable test, so the boxes follow the layout even while nothing can be
    // drawn.
    compute_tile_boxes();
    if (!drawable(pw.big)) return;
    Display *d = XtDisplay(pw.big);
    Window xw = XtWindow(pw.big);
    XSetForeground(d, gc, background_pixel);
    Size size = widget_size(pw.big);
    // Clears the tiles and highlight of the previous layout or size, which the new ones need not
    // cover.
    XFillRectangle(d, xw, gc, 0, 0, size.width, size.height);
    for (int k = 0; k < tile_count(win.layout); ++k) {
        const Rect &t = tile_boxes[k];
        XSetForeground(d, gc, tile_pixel);
        XFillRectangle(d, xw, gc, t.x, t.y, static_cast<unsigned>(t.width), static_cast<unsigned>(t.height));
        XSetForeground(d, gc, outline_pixel);
        XDrawRectangle(d, xw, gc, t.x, t.y, static_cast<unsigned>(t.width), static_cast<unsigned>(t.height));
    }
    // During a drag of the follow token the tile under the pointer takes the place of the current
    // one. When both are 0 no tile is marked.
    int current = highlighted ? highlighted : win.current_tile;
    if (current >= 1 && current <= tile_count(win.layout)) {
        const Rect &t = tile_boxes[current - 1];
        XSetForeground(d, gc, highlight_pixel);
        for (int r = 1; r <= 2; ++r)
            XDrawRectangle(d, xw, gc, t.x + r, t.y + r, static_cast<unsigned>(std::max(1, t.width - 2 * r)),
                           static_cast<unsigned>(std::max(1, t.height - 2 * r)));
    }
}

// Tokens of a container in index order, 29 pixels apart, rows 25 apart.
void place_in(const Rect &box, const bool *members, Widget *tokens) {
    int x = box.x, y = box.y;
    for (int i = 0; i < POWERWALL_TOKENS; ++i) {
        if (!members[i]) continue;
        // The second test keeps a row from staying empty when the box is narrower than a token or
        // its width is negative. In the tray, x 4 and width 34, tokens land at 4 and 33; the next
        // would be at 62, past 38, and wraps to a new row.
        if (x > box.x + box.width && x != box.x) {
            x = box.x;
            y += 25;
        }
        XtVaSetValues(tokens[i], XmNx, static_cast<Position>(x), XmNy, static_cast<Position>(y), nullptr);
        x += 29;
    }
}

// Shows each token in the tray or on its tile according to the current layout's row, then lays out
// each group. It does nothing until the tokens exist, since expose events and refresh may call it
// before that or after powerwallDestroy.
void place_tokens() {
    if (!pw.tokens_made) return;
    compute_tile_boxes();
    bool in_tray[POWERWALL_TOKENS];
    for (int i = 0; i < POWERWALL_TOKENS; ++i) {
        int t = win.mapping[win.layout][i];
        in_tray[i] = t == 0;
        if (t == 0) {
            XtUnmanageChild(pw.wall_tokens[i]);
            XtManageChild(pw.tray_tokens[i]);
        } else {
            XtUnmanageChild(pw.tray_tokens[i]);
            XtManageChild(pw.wall_tokens[i]);
        }
    }
    // The height is 0 because place_in does not read it; rows simply go on downwards.
    place_in({4, 0, 34, 0}, in_tray, pw.tray_tokens);
    for (int k = 0; k < tile_count(win.layout); ++k) {
        bool members[POWERWALL_TOKENS];
        for (int i = 0; i < POWERWALL_TOKENS; ++i) members[i] = win.mapping[win.layout][i] == k + 1;
        const Rect &t = tile_boxes[k];
        // The 37 taken off the width keeps tokens after the first of a row inside the tile: the
        // last start allowed is 33 pixels before the right edge, so a token 24 wide ends 9 pixels
        // short of it.
        place_in({t.x + 4, t.y + 4, t.width - 37, t.height - 8}, members, pw.wall_tokens);
    }
}

// Brings the toggles, both pictures and the tokens in line with the window state; the functions
// that change the layout or a mapping end with it. Before the window is built there are no toggles
// to set and the drawing calls return by themselves.
void refresh() {
    if (pw.shell) {
        attr_set_toggle(pw.replot, win.replot);
        attr_set_toggle(pw.enabled, win.mode);
    }
    draw_layouts();
    draw_big();
    place_tokens();
}

// ---- tokens ----

Pixel named_pixel(Widget w, const char *name, Pixel fallback) {
    // The colour is allocated in the colormap the program uses, or in the screen's default when
    // none is set. A failed allocation gives the fallback, so a full colormap costs colour but not
    // the window.
    XColor c, exact;
    Colormap cmap = colormap_in_use ? colormap_in_use : DefaultColormapOfScreen(XtScreen(w));
    return XAllocNamedColor(XtDisplay(w), cmap, name, &c, &exact) ? c.pixel : fallback;
}

// Makes the token images, the drag bitmaps with their mask, the drawing colours and the shared gc.
// It must run after create_shell, because it reads the background of pw.big, and before
// make_tokens, which puts the images into the labels.
void make_pixmaps(Widget w) {
    Display *d = XtDisplay(w);
    Screen *s = XtScreen(w);
    Window root = RootWindowOfScreen(s);
    unsigned depth = static_cast<unsigned>(DefaultDepthOfScreen(s));
    Pixel grey = named_pixel(w, "gray75", WhitePixelOfScreen(s)), red = named_pixel(w, "red", BlackPixelOfScreen(s));
    Pixel black = BlackPixelOfScreen(s), white = WhitePixelOfScreen(s);
    GC pgc = XCreateGC(d, root, 0, nullptr);
    for (int i = 0; i < POWERWALL_TOKENS; ++i) {
        // Token i stands for window i + 1, so index 0 shows "1"; the follow token shows "A".
        std::string text = i == POWERWALL_FOLLOW ? "A" : std::to_string(i + 1);
        Pixmap p = XCreatePixmap(d, root, 24, 21, depth);
        XSetForeground(d, pgc, i == POWERWALL_FOLLOW ? red : grey);
        XFillRectangle(d, p, pgc, 0, 0, 24, 21);
        XSetForeground(d, pgc, white);
        XDrawLine(d, p, pgc, 0, 0, 23, 0);
        XDrawLine(d, p, pgc, 0, 0, 0, 20);
        XSetForeground(d, pgc, black);
        XDrawLine(d, p, pgc, 0, 20, 23, 20);
        XDrawLine(d, p, pgc, 23, 0, 23, 20);
        // Two digits start at 5 instead of 9 to stay roughly centred in the 24 pixels.
        XDrawString(d, p, pgc, text.size() > 1 ? 5 : 9, 15, text.c_str(), static_cast<int>(text.size()));
        pw.images[i] = p;
        // The one-bit form serves as the drag cursor, with the text cut out as 0 bits. It needs a
        // GC of its own, since X refuses a GC made for another depth.
        Pixmap b = XCreatePixmap(d, root, 24, 21, 1);
        GC bgc = XCreateGC(d, b, 0, nullptr);
        XSetForeground(d, bgc, 1);
        XFillRectangle(d, b, bgc, 0, 0, 24, 21);
        XSetForeground(d, bgc, 0);
        XDrawString(d, b, bgc, text.size() > 1 ? 5 : 9, 15, text.c_str(), static_cast<int>(text.size()));
        XFreeGC(d, bgc);
        pw.bitmaps[i] = b;
    }
    // A mask of ones makes the whole 24 x 21 rectangle of the drag cursor opaque.
    pw.mask = XCreatePixmap(d, root, 24, 21, 1);
    GC mgc = XCreateGC(d, pw.mask, 0, nullptr);
    XSetForeground(d, mgc, 1);
    XFillRectangle(d, pw.mask, mgc, 0, 0, 24, 21);
    XFreeGC(d, mgc);
    XFreeGC(d, pgc);
    outline_pixel = black;
    highlight_pixel = named_pixel(w, "yellow", white);
    tile_pixel = named_pixel(w, "gray90", white);
    XtVaGetValues(pw.big, XmNbackground, &background_pixel, nullptr);
    gc = XCreateGC(d, root, 0, nullptr);
}

const char *const token_hint = "Use middle mouse button to drag onto powerwall window.";
const char *const wall_token_hint = "Use middle mouse button to drag into the left tray or another powerwall window.";
const char *const follow_hint = "Sets the active powerwall window. This overrides any mapping.";

// Creates the label unmanaged, as place_tokens decides whether it is shown. The index is kept in
// the user data, where token_index finds it again during a drag.
Widget make_token(Widget parent, const char *format, int i, const char *hint) {
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    Widget t = XtVaCreateWidget(name, xmLabelWidgetClass, parent, XmNlabelType, XmPIXMAP, XmNlabelPixmap,
                                pw.images[i], XmNuserData, reinterpret_cast<XtPointer>(static_cast<long>(i)),
                                XmNmarginWidth, 0, XmNmarginHeight, 0, XmNwidth, 24, XmNheight, 21,
                                XmNrecomputeSize, False, nullptr);
    // The action name is resolved through the table powerwallRegisterActions adds; both must use
    // the same spelling.
    XtOverrideTranslations(t, XtParseTranslationTable("#override <Btn2Down>: StartDragCB()"));
    set_help(t, 301);
    attr_set_hint(t, i == POWERWALL_FOLLOW ? follow_hint : hint);
    return t;
}

void make_tokens() {
    for (int i = 0; i < POWERWALL_TOKENS; ++i) {
        pw.tray_tokens[i] = make_token(pw.tray, "kvxtoken%d", i, token_hint);
        pw.wall_tokens[i] = make_token(pw.big, "pwtoken%d", i, wall_token_hint);
    }
    // Set last, so place_tokens cannot run on a half-filled pair of arrays.
    pw.tokens_made = true;
}

// ---- drag and drop ----

int token_index(Widget w) {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    long i = reinterpret_cast<long>(data);
    // Values outside the token range become -1, which callers must test before using the result as
    // an array index.
    return i >= 0 && i < POWERWALL_TOKENS ? static_cast<int>(i) : -1;
}

// Runs on the source side when a drop site asks for the data. It answers the two powerwall targets
// with the token's index as text, taken from the widget in the drag context's client data, and
// refuses other requests by returning False.
Boolean powerwallConvertCB(Widget dc, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                           int *format) {
    if (*target != map_atom && *target != unmap_atom) return False;
    Widget token = nullptr;
    XtVaGetValues(dc, XmNclientData, &token, nullptr);
    int i = token ? token_index(token) : -1;
    if (i < 0) return False;
    char text[16];
    std::snprintf(text, sizeof text, "%d", i);
    *value = XtNewString(text);
    *length = std::strlen(text);
    *type = XA_STRING;
    *format = 8;
    return True;
}

// Runs when the drag ends, whether or not something was dropped. The icon made for this drag is
// destroyed, and a highlight left by a cancelled drag is removed.
void finish_cb(Widget, XtPointer icon, XtPointer) {
    if (icon) XtDestroyWidget(static_cast<Widget>(icon));
    dragging = -1;
    if (highlighted) {
        highlighted = 0;
        draw_big();
    }
}

// Starts the drag of the token under button 2. The token widget travels as client data for
// powerwallConvertCB, both targets are offered so that the wall and the tray can each take the
// drop, and the finish callback gets the icon to destroy.
void StartDragCB(Widget w, XEvent *event, String *, Cardinal *) {
    hint_hide();
    int i = token_index(w);
    if (i < 0) return;
    Widget icon = nullptr;
    // Without the pixmaps the drag still works, with the toolkit's own cursor.
    if (pw.bitmaps[i] && pw.mask)
        icon = XtVaCreateWidget("drag_icon", xmDragIconObjectClass, w, XmNpixmap, pw.bitmaps[i], XmNmask, pw.mask,
                                XmNwidth, 24, XmNheight, 21, XmNdepth, 1, nullptr);
    Atom targets[2] = {map_atom, unmap_atom};
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNexportTargets, targets); ++n;
    XtSetArg(args[n], XmNnumExportTargets, 2); ++n;
    XtSetArg(args[n], XmNdragOperations, XmDROP_COPY); ++n;
    XtSetArg(args[n], XmNblendModel, XmBLEND_NONE); ++n;
    XtSetArg(args[n], XmNcursorForeground, outline_pixel); ++n;
    XtSetArg(args[n], XmNcursorBackground, highlight_pixel); ++n;
    XtSetArg(args[n], XmNclientData, w); ++n;
    XtSetArg(args[n], XmNconvertProc, powerwallConvertCB); ++n;
    if (icon) {
        XtSetArg(args[n], XmNsourceCursorIcon, icon); ++n;
    }
    // Set before the drag starts, because the motion callback reads it to tell the follow token
    // from the others.
    dragging = i;
    Widget dc = XmDragStart(w, event, args, static_cast<Cardinal>(n));
    if (dc) XtAddCallback(dc, XmNdragDropFinishCallback, finish_cb, icon);
}

// Tells whether the source exports the wanted target, so drags from elsewhere that carry other
// data are turned down.
bool drag_offers(Widget dc, Atom target) {
    Atom *targets = nullptr;
    Cardinal count = 0;
    XtVaGetValues(dc, XmNexportTargets, &targets, XmNnumExportTargets, &count, nullptr);
    for (Cardinal k = 0; k < count; ++k)
        if (targets[k] == target) return true;
    return false;
}

// Receives the token index for an accepted drop; the closure carries the tile number itself, not a
// pointer. The text "3" with tile 2 puts token 3, the one labelled 4, on tile 2, while tile 0
// returns it to the tray.
void transfer_cb(Widget, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length, int *) {
    int tile = static_cast<int>(reinterpret_cast<long>(closure));
    if (value && *type == XA_STRING && *length > 0 && *length < 16) {
        // The transferred bytes come with a length and need not end in a null, so they are copied
        // into a string before atoi.
        std::string text(static_cast<char *>(value), *length);
        int i = std::atoi(text.c_str());
        if (i >= 0 && i < POWERWALL_TOKENS) powerwall_drop_token(i, tile);
    }
    // The receiver owns the transferred value and frees it on every path; XtFree accepts null.
    XtFree(static_cast<char *>(value));
}

// Answers a drop either way. A refusal also goes through XmDropTransferStart, with a failure
// status and no transfers, so that Motif can end the drag.
void start_transfer(XmDropProcCallbackStruct *d, bool accept, Atom target, int tile) {
    Arg args[4];
    int n = 0;
    XmDropTransferEntryRec entry = {reinterpret_cast<XtPointer>(static_cast<long>(tile)), target};
    if (accept) {
        XtSetArg(args[n], XmNdropTransfers, &entry); ++n;
        XtSetArg(args[n], XmNnumDropTransfers, 1); ++n;
        XtSetArg(args[n], XmNtransferProc, transfer_cb); ++n;
    } else {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE); ++n;
        XtSetArg(args[n], XmNnumDropTransfers, 0); ++n;
    }
    XmDropTransferStart(d->dragContext, args, static_cast<Cardinal>(n));
}

// A copy dropped here whose drag offers the site's target.
bool offered_drop(const XmDropProcCallbackStruct *d, Atom target) {
    // A drop action other than XmDROP is a request for help, which must not move a token.
    return d->dropAction == XmDROP && d->operation == XmDROP_COPY && drag_offers(d->dragContext, target);
}

void powerwallMapDropCB(Widget, XtPointer, XtPointer call) {
    auto *d = static_cast<XmDropProcCallbackStruct *>(call);
    int tile = powerwallTileAt(d->x, d->y);
    // The site covers the entire picture, so a drop beside the tiles gets here and is refused for
    // its tile of 0.
    bool accept = offered_drop(d, map_atom) && tile > 0;
    // An accepted drop clears the highlight in powerwall_drop_token; a refused one never gets
    // there.
    if (!accept && highlighted) {
        highlighted = 0;
        draw_big();
    }
    start_transfer(d, accept, map_atom, tile);
}

void powerwallUnmapDropCB(Widget, XtPointer, XtPointer call) {
    auto *d = static_cast<XmDropProcCallbackStruct *>(call);
    // Tile 0 is the tray, so an accepted drop unmaps the token.
    start_transfer(d, offered_drop(d, unmap_atom), unmap_atom, 0);
}

// While the follow token is dragged over the big picture the tile under
// the pointer is highlighted.
void powerwallDragMotionCB(Widget, XtPointer, XtPointer call) {
    auto *d = static_cast<XmDragProcCallbackStruct *>(call);
    // The status is valid over the margin too; whether a tile was hit is settled at the drop.
    d->dropSiteStatus = XmVALID_DROP_SITE;
    d->operation = XmDROP_COPY;
    if (dragging != POWERWALL_FOLLOW) return;
    // On leaving the site the position no longer counts, and tile 0 takes the highlight away.
    int tile = d->reason == XmCR_DROP_SITE_LEAVE_MESSAGE ? 0 : powerwallTileAt(d->x, d->y);
    // Motion messages come in quick succession, so the picture is redrawn just when the tile
    // changes.
    if (tile != highlighted) {
        highlighted = tile;
        draw_big();
    }
}

// Makes a widget accept copies of a single target. The drag procedure is optional: the wall passes
// one for its highlight, the tray none.
void register_drop_site(Widget w, Atom target, XtCallbackProc drop, XtCallbackProc drag) {
    Atom targets[1] = {target};
    Arg args[5];
    int n = 0;
    XtSetArg(args[n], XmNimportTargets, targets); ++n;
    XtSetArg(args[n], XmNnumImportTargets, 1); ++n;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY); ++n;
    XtSetArg(args[n], XmNdropProc, drop); ++n;
    if (drag) {
        XtSetArg(args[n], XmNdragProc, drag); ++n;
    }
    XmDropSiteRegister(w, args, static_cast<Cardinal>(n));
}

// ---- controls ----

void auto_apply() {
    if (attr_auto_update()) powerwallApply();
}

void layout_input_cb(Widget w, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // The input callback also reports presses, keys and other buttons. Acting on the release of
    // button 1 alone gives one selection per click.
    if (!cb || !cb->event || cb->event->type != ButtonRelease || cb->event->xbutton.button != Button1) return;
    Size size = widget_size(w);
    int n = powerwall_layout_cell(cb->event->xbutton.x, cb->event->xbutton.y, size.width, size.height);
    if (n > 0) powerwall_select_layout(n);
}

void big_event_cb(Widget, XtPointer, XEvent *event, Boolean *) {
    // Exposures come in a series that counts down to 0; the last one redraws for them all.
    if (event->type == Expose && event->xexpose.count != 0) return;
    if (event->type == ButtonRelease) {
        if (event->xbutton.button == Button3) helpShowTopic(296);
        return;
    }
    // Reached on exposure, resizing and visibility changes. Tokens are placed again because their
    // positions follow the tile boxes, which depend on the widget's size.
    draw_big();
    place_tokens();
}

// Returns its argument, so a hint can be added within the expression that creates the widget.
Widget hinted(Widget w, const char *hint) {
    attr_set_hint(w, hint);
    return w;
}

// Builds the widget tree from the outside in and manages the form last, so the layout is worked
// out once with its children in place. The atoms must be interned beforehand, as the drop sites at
// the end are registered with them.
void create_shell() {
    pw.shell = create_window_shell("powerwallShell", korvex_top_level, "Powerwall", "Powerwall", geometry, nullptr,
                                   304);
    set_minimum_size(pw.shell, POWERWALL_SIZE, POWERWALL_SIZE);
    // A geometry such as "+100+200" gives a position alone, so the default square size is set
    // here; one with an 'x' brings its own.
    if (!std::strchr(geometry, 'x'))
        XtVaSetValues(pw.shell, XmNwidth, POWERWALL_SIZE, XmNheight, POWERWALL_SIZE, nullptr);
    Widget form = XtVaCreateWidget("powerwallForm", xmFormWidgetClass, pw.shell, nullptr);
    set_help(form, 304);

    Widget layout_frame = XtVaCreateManagedWidget("powerwallLayoutFrame", xmFrameWidgetClass, form, XmNtopAttachment,
                                                  XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                                  XmNrightAttachment, XmATTACH_FORM, XmNtopOffset, 4,
                                                  XmNleftOffset, 4, XmNrightOffset, 4, nullptr);
    Widget layout_form = XtVaCreateManagedWidget("powerwallLayoutForm", xmFormWidgetClass, layout_frame, nullptr);
    Widget layout_label = hinted(attr_label(layout_form, "powerwallLayoutLabel", "Layout", 298),
                                 "Click on layout picture to change layout.");
    pw.layouts = XtVaCreateManagedWidget("powerwallLayoutDrawingArea", xmDrawingAreaWidgetClass, layout_form,
                                         XmNheight, 80, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, layout_label,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, nullptr);
    set_help(pw.layouts, 298);
    attr_set_hint(pw.layouts, "Click on layout picture to change layout.");
    XtAddCallback(pw.layouts, XmNinputCallback, layout_input_cb, nullptr);
    XtAddCallback(pw.layouts, XmNexposeCallback, [](Widget, XtPointer, XtPointer) { draw_layouts(); }, nullptr);
    XtAddCallback(pw.layouts, XmNresizeCallback, [](Widget, XtPointer, XtPointer) { draw_layouts(); }, nullptr);

    Widget controls = attr_row(form, "powerwallControlAreaForm", 304);
    // Both toggles set a field of the window state and apply under Auto update.
    XtCallbackProc flag_cb = [](Widget, XtPointer field, XtPointer call) {
        *static_cast<int *>(field) = attr_toggle_set(call);
        // The flag has been written straight into the window state through the client data, so
        // this sends the new value.
        auto_apply();
    };
    pw.replot = hinted(attr_toggle(controls, "powerwallReplotToggleButton", "Replot on", 300, flag_cb, &win.replot),
                       "This toggle button controls whether plots are redrawn when the layout changes.");
    pw.enabled = hinted(attr_toggle(controls, "powerwallEnabledToggleButton", "Powerwall on", 297, flag_cb, &win.mode),
                        "The \"Powerwall on\" toggle button turns the powerwall on/off.");
    hinted(attr_button(controls, "powerwallApplyButton", "Apply", 0,
                       [](Widget, XtPointer, XtPointer) { powerwallApply(); }, nullptr),
           "Click to apply changes.");
    hinted(attr_button(controls, "powerwallDismissButton", "Dismiss", 2,
                       [](Widget, XtPointer, XtPointer) {
                           hint_hide();
                           // The shell is hidden, not destroyed, and the next powerwallShow reuses
                           // it with its state.
                           XtPopdown(pw.shell);
                           up = 0;
                       },
                       nullptr),
           "Click to dismiss window.");
    XtVaSetValues(controls, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNbottomOffset, 4,
                  XmNleftOffset, 4, nullptr);
    XtManageChild(controls);

    Widget mapping_frame = XtVaCreateManagedWidget(
        "powerwallMappingFrame", xmFrameWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
        layout_frame, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
        XmATTACH_WIDGET, XmNbottomWidget, controls, XmNtopOffset, 4, XmNleftOffset, 4, XmNrightOffset, 4,
        XmNbottomOffset, 4, nullptr);
    Widget mapping = XtVaCreateManagedWidget("powerwallMappingForm", xmFormWidgetClass, mapping_frame, nullptr);
    set_help(mapping, 299);
    Widget mapping_label = hinted(attr_label(mapping, "powerwallMappingLabel", "Mapping", 299),
                                  "This area controls the mapping of Korvex windows to Powerwall windows.");
    XtVaSetValues(mapping_label, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    Widget unmap = hinted(attr_button(mapping, "powerwallUnmapAllButton", "Unmap all", 303,
                                      [](Widget, XtPointer, XtPointer) { powerwall_unmap_all(); }, nullptr),
                          "Click to unmap all windows for current layout.");
    XtVaSetValues(unmap, XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget kvx_label = hinted(attr_label(mapping, "powerwallMappingKVXLabel", "Korvex windows", 302),
                              "Drag any token onto a powerwall window to map the window.");
    XtVaSetValues(kvx_label, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, unmap, XmNleftAttachment,
                  XmATTACH_FORM, nullptr);
    Widget tray_frame = XtVaCreateManagedWidget("powerwallTokenTrayFrame", xmFrameWidgetClass, mapping,
                                                XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, kvx_label,
                                                XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 4,
                                                XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 4, nullptr);
    // The resize policy and zero margins let tokens sit at exactly the positions place_in gives,
    // without the tray growing or shrinking around them.
    pw.tray = XtVaCreateManagedWidget("powerwallTokenTrayForm", xmDrawingAreaWidgetClass, tray_frame, XmNwidth, 66,
                                      XmNheight, 230, XmNresizePolicy, XmRESIZE_NONE, XmNmarginWidth, 0,
                                      XmNmarginHeight, 0, nullptr);
    set_help(pw.tray, 302);
    attr_set_hint(pw.tray, "Drag any token onto a powerwall window to map the window.");
    Widget pw_label = hinted(attr_label(mapping, "powerwallMappingPWLabel", "Powerwall windows", 296),
                             "This picture represents the powerwall layout and mapping.");
    // Right of the wider of the tray and its label.
    XtVaSetValues(pw_label, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, unmap, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, kvx_label, XmNleftOffset, 8, nullptr);
    // Parent of the wall tokens. As in the tray, resizing is off and the margins are 0, so tile
    // boxes and token positions use the same coordinates.
    pw.big = XtVaCreateManagedWidget("powerwallBigLayoutForm", xmDrawingAreaWidgetClass, mapping, XmNtopAttachment,
                                     XmATTACH_WIDGET, XmNtopWidget, pw_label, XmNleftAttachment, XmATTACH_WIDGET,
                                     XmNleftWidget, tray_frame, XmNleftOffset, 8, XmNrightAttachment, XmATTACH_FORM,
                                     XmNrightOffset, 4, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 4,
                                     XmNresizePolicy, XmRESIZE_NONE, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                     XmNwidth, 400, XmNheight, 300, nullptr);
    set_help(pw.big, 296);
    attr_set_hint(pw.big, "This picture represents the powerwall layout and mapping.");
    XtAddEventHandler(pw.big, ExposureMask | VisibilityChangeMask | StructureNotifyMask | ButtonReleaseMask, False,
                      big_event_cb, nullptr);
    XtManageChild(form);
    apply_private_colors(pw.shell);

    register_drop_site(pw.big, map_atom, powerwallMapDropCB, powerwallDragMotionCB);
    register_drop_site(pw.tray, unmap_atom, powerwallUnmapDropCB, nullptr);
}

// Runs once per shell (powerwallShow makes the shell only when there is
// none): the pixmaps and tokens are made with it.
void powerwallCreate() {
    // Cleared before reading, since powerwallReadConfig changes just what the settings name and
    // the rest must start from known values.
    reset_mappings();
    powerwallReadConfig();
    Display *d = XtDisplay(korvex_top_level);
    // These must exist before create_shell registers the drop sites, and the drag source compares
    // requests with the same atoms.
    map_atom = XmInternAtom(d, const_cast<char *>("MAPWINDOW"), False);
    unmap_atom = XmInternAtom(d, const_cast<char *>("UNMAPWINDOW"), False);
    create_shell();
    make_pixmaps(pw.big);
    make_tokens();
}

}  // namespace

const float *powerwall_tile(int layout, int k) {
    // Invalid arguments give the one tile of layout 1, the whole wall, so the caller always gets
    // four valid fractions.
    if (layout < 1 || layout > POWERWALL_LAYOUTS || k < 0 || k >= layout) return tiles[0];
    // Layouts 1 to n-1 take up (n-1)n/2 entries: layout 3 with k 1 is entry 3 + 1 = 4, the upper
    // right quarter.
    return tiles[(layout - 1) * layout / 2 + k];
}

// The three accessors return the live states, not copies. A write through them changes what the
// next send compares, but does not mark a layout as changed.
PowerwallState &powerwall_window_state() { return win; }
PowerwallState &powerwall_applied_state() { return applied; }
PowerwallState &powerwall_sent_state() { return sent; }
int powerwall_changed(int layout) { return layout >= 1 && layout <= POWERWALL_LAYOUTS ? changed[layout] : 0; }
bool powerwall_window_built() { return pw.shell != nullptr; }

void powerwall_window_reset() {
    // First, while pw still holds the tokens and pixmaps. Destroying the shell would take the
    // widgets along but not the server's pixmaps.
    powerwallDestroy();
    if (pw.shell) XtDestroyWidget(pw.shell);
    if (gc) XFreeGC(XtDisplay(korvex_top_level), gc);
    gc = nullptr;
    // Clears the handles of destroyed widgets, so the next powerwallShow builds a new shell.
    pw = Widgets{};
    reset_mappings();
    sent = start_state;
    visible = up = 0;
    highlighted = 0;
    dragging = -1;
    std::snprintf(geometry, sizeof geometry, "+100+200");
}

void powerwallRegisterActions(XtAppContext app) {
    // Static, so the table outlives the call.
    static XtActionsRec actions[] = {{const_cast<char *>("StartDragCB"), StartDragCB}};
    XtAppAddActions(app, actions, 1);
}

void powerwall_read_geometry(const char *stored, char *out, int size) {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    int flags = XParseGeometry(stored, &x, &y, &w, &h);
    // Without both parts of a position the output keeps its previous text, so a bad setting leaves
    // the default position.
    if (!(flags & XValue) || !(flags & YValue)) return;
    // The size the shell was saved with, never below the least size: a
    // stored size can never make the window 0x0.
    if ((flags & WidthValue) && (flags & HeightValue))
        std::snprintf(out, static_cast<std::size_t>(size), "%ux%u%+d%+d", std::max<unsigned>(w, POWERWALL_SIZE),
                      std::max<unsigned>(h, POWERWALL_SIZE), x, y);
    else
        std::snprintf(out, static_cast<std::size_t>(size), "%+d%+d", x, y);
}

// Fills the applied state from the settings, then copies it to the window state. Keys that are
// absent leave their values alone, which is why powerwallCreate resets first.
void powerwallReadConfig() {
    for (ConfigEntry *e = config_find_section("powerwall"); e; e = e->next) {
        const char *k = e->key, *v = e->value;
        if (!std::strcmp(k, "replot")) {
            applied.replot = !std::strcmp(v, "on");
        } else if (!std::strcmp(k, "mode")) {
            applied.mode = !std::strcmp(v, "on");
        } else if (!std::strcmp(k, "layout")) {
            char *end = nullptr;
            long number = std::strtol(v, &end, 10);
            // Text that is no number or lies outside 1 to 6 falls back to layout 1, as the layout
            // is later used as a row index.
            applied.layout = end != v && number >= 1 && number <= POWERWALL_LAYOUTS ? static_cast<int>(number) : 1;
        } else if (!std::strcmp(k, "geometry")) {
            powerwall_read_geometry(v, geometry, sizeof geometry);
        } else if (!std::strcmp(k, "visible")) {
            visible = !std::strcmp(v, "true");
        } else if (!std::strncmp(k, "powerwallmapping", 16) && std::strlen(k) > 16) {
            char *end = nullptr;
            // Parsing stops after the digits, so the space powerwallWriteConfig puts behind the
            // number does no harm.
            long number = std::strtol(k + 16, &end, 10);
            if (end == k + 16 || number < 1 || number > POWERWALL_LAYOUTS) continue;
            int layout = static_cast<int>(number);
            // Tokens the list does not reach stay unmapped. For layout 3, "2,1,5" puts token 0 on
            // tile 2 and token 1 on tile 1; 5 is no tile of that layout, so token 2 goes to the
            // tray like the rest.
            int m[POWERWALL_TOKENS] = {0};
            const char *p = v;
            for (int i = 0; i < POWERWALL_TOKENS; ++i) {
                char *end = nullptr;
                long value = std::strtol(p, &end, 10);
                if (end == p) break;
                // A tile the layout does not have maps nowhere.
                m[i] = value >= 0 && value <= layout ? static_cast<int>(value) : 0;
                p = end;
                while (*p == ',' || *p == ' ') ++p;
            }
            std::memcpy(applied_mapping[layout], m, sizeof m);
            std::memcpy(window_mapping[layout], m, sizeof m);
        }
    }
    copy_state(win, applied);
    // The current tile is not stored as a setting of its own; it is the follow token's tile in the
    // chosen layout, and 0 means nothing is followed.
    win.current_tile = win.mapping[win.layout][POWERWALL_FOLLOW];
    win.follow = applied.follow = win.current_tile != 0;
}

void powerwallWriteConfig() {
    const char *s = "powerwall";
    config_add_entry(s, "replot", on_off(applied.replot));
    config_add_entry(s, "layout", std::to_string(applied.layout).c_str());
    config_add_entry(s, "mode", on_off(applied.mode));
    for (int n = 1; n <= POWERWALL_LAYOUTS; ++n) {
        std::string key = "powerwallmapping" + std::to_string(n) + " ", value;
        for (int i = 0; i < POWERWALL_TOKENS; ++i) value += (i ? "," : "") + std::to_string(window_mapping[n][i]);
        config_add_entry(s, key.c_str(), value.c_str());
    }
    // Starts from the stored setting, so a session that never opened the window writes back the
    // same visibility and geometry.
    int viewable = visible;
    if (pw.shell) get_window_geometry(pw.shell, geometry, &viewable);
    config_add_entry(s, "geometry", geometry);
    config_add_entry(s, "visible", viewable ? "true" : "false");
}

void powerwallInit() {
    win.mapping = window_mapping;
    applied.mapping = applied_mapping;
    powerwallReadConfig();
    // Opening creates widgets under korvex_top_level, which therefore has to exist when this is
    // called with the window set visible.
    if (visible) powerwallShow();
}

void powerwallShow() {
    if (!pw.shell) powerwallCreate();
    hint_hide();
    popup_window(pw.shell);
    // Set before refresh, since drawable turns drawing down while it is 0.
    up = 1;
    refresh();
}

// Succeeds as soon as one of the two files can be opened for reading: the one named by the
// environment variable, or "zem.config" in the current directory. The files are closed at once and
// their contents are not looked at; a message tells the user when the named file was not used.
bool powerwallCheckConfigFile() {
    const char *named = std::getenv("VAREDEZAZIZEZEZ");
    if (named) {
        if (FILE *f = std::fopen(named, "r")) {
            std::fclose(f);
            return true;
        }
        std::string text = std::string("The powerwall configuration file \"") + named + "\" was not found.";
        show_message(0, text.c_str());
    }
    if (FILE *f = std::fopen("zem.config", "r")) {
        std::fclose(f);
        show_message(0, "The environment variable VAREDEZAZIZEZEZ is not set. It should contain the name of the "
                        "powerwall configuration file.\n\nKorvex will use the default powerwall configuration file "
                        "\"zem.config\".");
        return true;
    }
    show_message(0, "The environment variable VAREDEZAZIZEZEZ is not set. It should contain the name of the powerwall "
                    "configuration file.\n\nKorvex cannot open the default powerwall configuration file "
                    "\"zem.config\". The powerwall cannot be opened without a configuration file.");
    return false;
}

void powerwallApply() {
    // Without a configuration file neither the applied state nor the engine changes, and the edits
    // stay in the window.
    if (!powerwallCheckConfigFile()) return;
    copy_state(applied, win);
    powerwallSendCommand();
}

// Sends the difference between the window state and the sent state, in a fixed order: off, layout,
// window mapping, then the current tile with its flags. The sent state is updated along the way,
// so calling it again without edits repeats just the last command.
void powerwallSendCommand() {
    const PowerwallState &w = win;
    char text[160];
    sent.replot = w.replot;
    if (w.mode == 0 && sent.mode == 1) {
        send_command("powerwall mode=off\n");
        sent.mode = 0;
        // Nothing more is sent while switching off. A new layout or mapping stays marked as unsent
        // and goes out when the powerwall is turned on again.
        return;
    }
    bool layout_sent = false;
    if (w.layout != sent.layout) {
        sent.layout = w.layout;
        // A running powerwall is switched off before its layout changes. Clearing sent.mode makes
        // turning_on true below, so the last command switches it on again.
        if (sent.mode == 1) {
            sent.mode = 0;
            send_command("powerwall mode=off\n");
        }
        std::snprintf(text, sizeof text, "powerwall layout=%d;\n", w.layout);
        send_command(text);
        layout_sent = true;
    }
    // Must be computed after the layout step, which may have cleared sent.mode.
    bool turning_on = w.mode == 1 && sent.mode == 0;
    if (layout_sent || changed[w.layout] || turning_on) {
        // One command per tile that has windows; empty tiles are skipped. Windows 1 and 3 on tile
        // 2 give "powerwall winset=2, mapwin={ 1 3};". Numbers above the layout's tile count find
        // no window, as mappings do not exceed it.
        for (int t = 1; t <= POWERWALL_LAYOUTS; ++t) {
            std::string line;
            for (int i = 0; i < ENGINE_WINDOWS; ++i)
                if (w.mapping[w.layout][i] == t) line += " " + std::to_string(i + 1);
            if (line.empty()) continue;
            std::snprintf(text, sizeof text, "powerwall winset=%d, mapwin={", t);
            send_command((text + line + "};\n").c_str());
        }
        // Just this layout's flag is cleared; edits to another wait until that layout is sent.
        changed[w.layout] = 0;
    }
    sent.follow = w.follow;
    // Tiles count from 1, so with nothing followed the command names tile 1 and says follow=off.
    sent.current_tile = w.current_tile ? w.current_tile : 1;
    // mode=on goes last, when the layout and mapping are already with the engine, for example
    // "powerwall winset=2, follow=on, replot=off, mode=on".
    std::snprintf(text, sizeof text, "powerwall winset=%d, follow=%s, replot=%s%s\n", sent.current_tile,
                  on_off(sent.follow), on_off(sent.replot), turning_on ? ", mode=on" : "");
    if (turning_on) sent.mode = 1;
    send_command(text);
}

// Destroys the tokens and frees the pixmaps they show, but leaves the shell and the gc. The flag
// makes a second call, or one before the window was built, do nothing.
void powerwallDestroy() {
    if (!pw.tokens_made) return;
    Display *d = XtDisplay(korvex_top_level);
    for (int i = 0; i < POWERWALL_TOKENS; ++i) {
        XtDestroyWidget(pw.tray_tokens[i]);
        XtDestroyWidget(pw.wall_tokens[i]);
        XFreePixmap(d, pw.images[i]);
        XFreePixmap(d, pw.bitmaps[i]);
        pw.images[i] = pw.bitmaps[i] = 0;
    }
    if (pw.mask) XFreePixmap(d, pw.mask);
    pw.mask = 0;
    // Keeps place_tokens away from the destroyed widgets, as the shell may still get events.
    pw.tokens_made = false;
}

int powerwallTileAt(int x, int y) {
    compute_tile_boxes();
    for (int k = 0; k < tile_count(win.layout); ++k) {
        const Rect &t = tile_boxes[k];
        // Both edges count as inside, and the lower tile wins on a shared one. In a 400 x 300
        // picture with layout 2 the tiles span x 8 to 200 and 200 to 392, so x 200 is tile 1.
        if (x >= t.x && x <= t.x + t.width && y >= t.y && y <= t.y + t.height) return k + 1;
    }
    return 0;
}

int powerwall_layout_cell(int x, int y, int width, int height) {
    int cw = (width - 8) / 6, ch = height - 8;
    // Also keeps the remainder below from dividing by 0 in a very narrow area.
    if (cw <= 8 || ch <= 8 || x < 8 || y < 8) return 0;
    int rx = (x - 8) % cw, ry = y - 8;
    // Clicks in the gaps select nothing. With 488 x 80, x 100 gives rx 12 and layout 2, while x 85
    // gives rx 77, past the cell's 72, and so 0.
    if (rx >= cw - 8 || ry >= ch - 8) return 0;
    // The division of the width can leave a few pixels beyond the sixth cell, which would count as
    // a seventh.
    return std::min((x - 8) / cw + 1, POWERWALL_LAYOUTS);
}

void powerwall_select_layout(int n) {
    if (n < 1 || n > POWERWALL_LAYOUTS) return;
    int old = win.layout;
    win.layout = n;
    // Each layout has its own follow tile, so both follow fields are taken anew from the row now
    // shown.
    win.current_tile = win.mapping[n][POWERWALL_FOLLOW];
    win.follow = win.current_tile != 0;
    refresh();
    // Choosing the same layout again redraws but sends nothing.
    if (n != old) auto_apply();
}

void powerwall_drop_token(int token, int tile) {
    // Tile 0 is allowed and means the tray; the upper limit depends on the layout now chosen.
    if (token < 0 || token >= POWERWALL_TOKENS || tile < 0 || tile > tile_count(win.layout)) return;
    int &m = win.mapping[win.layout][token];
    // Both tests need the old value and must come before m is overwritten, as m refers to the
    // table entry itself.
    bool was_mapped = m != 0;
    bool moved = m != tile;
    m = tile;
    // Putting a window back on its own tile changes nothing. The follow token does not set the
    // flag, because its tile goes out with the last command of each send.
    if (token != POWERWALL_FOLLOW && moved && (tile != 0 || was_mapped)) changed[win.layout] = 1;
    if (token == POWERWALL_FOLLOW) {
        win.current_tile = tile;
        win.follow = tile != 0;
    }
    highlighted = 0;
    refresh();
    // Returning a window token to the tray does not apply by itself, even under Auto update; the
    // changed flag keeps the edit for the next send.
    if (tile != 0 || token == POWERWALL_FOLLOW) auto_apply();
}

// Empties the current layout's row and leaves those of the others. The commands are sent once
// after the loop, not for each token.
void powerwall_unmap_all() {
    for (int i = 0; i < POWERWALL_TOKENS; ++i) {
        int &m = win.mapping[win.layout][i];
        if (m == 0) continue;
        m = 0;
        if (i == POWERWALL_FOLLOW) {
            win.current_tile = 0;
            win.follow = 0;
        } else {
            changed[win.layout] = 1;
        }
    }
    refresh();
    auto_apply();
}

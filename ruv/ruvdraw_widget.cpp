/*
 * The RuvDraw widget class: resources, creation, realizing (window and
 * workstation), exposure, resizing, destruction and resource changes.  The
 * gestures are ruvdraw_input.cpp's; the visual and the window come from
 * the screen drivers.
 */
#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ruv/RuvDrawP.h"
#include "ruv/drivers/gl_color.h"
#include "ruv/x_pixels.h"

/* The toolkit's own entry that adds to a callback list of a widget's
 * record directly (exported by libXt, not declared by its headers). */
extern "C" void _XtAddCallback(void **callbacks, XtCallbackProc callback, XtPointer closure);

namespace {

// Fills in the class record and methods through which the X Toolkit runs the drawing widget. The
// toolkit calls initialize, which repairs bad resource values and picks a driver and visual, then
// realize, which has that driver create the window and runs the create callbacks.
// RuvDrawOpenWorkstation uses the window, so it belongs after realize; it binds the window to the
// workstation numbered by iwkid. From then on expose and resize forward to the control table of
// that workstation. The number is also an array index, so set_values never lets it change, and
// destroy undoes the binding through it.
const Dimension DEFAULT_SIDE = 474;

void warn(const char *message)
{
    // A message too long for the buffer is cut short by snprintf, never written past its end.
    char text[160];
    std::snprintf(text, sizeof text, "RuvDraw: %s\n", message);
    XtWarning(text);
}

#define OFFSET(field) XtOffsetOf(RuvDrawRec, ruvdraw.field)
#define CORE(field) XtOffsetOf(RuvDrawRec, core.field)
#define CALLBACK_RESOURCE(name, field)                                                       \
    {const_cast<char *>(name), const_cast<char *>(XtCCallback), const_cast<char *>(XtRCallback), \
     sizeof(XtCallbackList), OFFSET(field), const_cast<char *>(XtRCallback), nullptr}
// XtRImmediate makes the default the value itself, carried in the pointer-sized field, so no
// converter runs for it.
#define INT_RESOURCE(name, cls, field, value)                                                 \
    {const_cast<char *>(name), const_cast<char *>(cls), const_cast<char *>(XtRInt), sizeof(int), \
     OFFSET(field), const_cast<char *>(XtRImmediate), reinterpret_cast<XtPointer>(value)}

// The toolkit compiles this list in place when it sets up the class, so it cannot be const. The
// destroyCallback entry redirects that name from Core's list to the widget's own destroy_callback
// field. The zero defaults of iwkid and dimension are outside the accepted ranges: a widget
// created without them gets a warning for each, and initialize turns them into 1 and 2.
XtResource resources[] = {
    CALLBACK_RESOURCE(XtNlocatorCallback, locator_callback),
    CALLBACK_RESOURCE(XtNlineCallback, line_callback),
    CALLBACK_RESOURCE(XtNrectCallback, rect_callback),
    CALLBACK_RESOURCE(XtNzoom3Callback, zoom3_callback),
    CALLBACK_RESOURCE(XtNzoom2Callback, zoom2_callback),
    CALLBACK_RESOURCE(XtNpan3Callback, pan3_callback),
    CALLBACK_RESOURCE(XtNpan2Callback, pan2_callback),
    CALLBACK_RESOURCE(XtNrot3Callback, rot3_callback),
    CALLBACK_RESOURCE(XtNspacemouse3Callback, spacemouse3_callback),
    CALLBACK_RESOURCE(XtNpopupCallback, popup_callback),
    CALLBACK_RESOURCE(XtNcreateCallback, create_callback),
    CALLBACK_RESOURCE(XtNdestroyCallback, destroy_callback),
    INT_RESOURCE(XtNiwkid, "Iwkid", iwkid, 0),
    INT_RESOURCE(XtNeventMode, "Eventmode", event_mode, 0),
    INT_RESOURCE(XtNspinMode, "SpinMode", spin_mode, 0),
    INT_RESOURCE(XtNdimension, "Dimension", dimension, 0),
    {const_cast<char *>(XtNforeground), const_cast<char *>(XtCForeground),
     const_cast<char *>(XtRPixel), sizeof(Pixel), OFFSET(foreground),
     const_cast<char *>(XtRString), const_cast<char *>(XtDefaultForeground)},
    INT_RESOURCE(XtNdoubleBuffer, "DoubleBuffer", double_buffer, 1),
    INT_RESOURCE(XtNselectedDriver, "SelectedDriver", selected_driver, 0),
    {const_cast<char *>(XtNdriver), const_cast<char *>("Driver"), const_cast<char *>(XtRString),
     sizeof(String), OFFSET(driver), const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNcursor), const_cast<char *>(XtCCursor), const_cast<char *>(XtRCursor),
     sizeof(Cursor), OFFSET(cursor), const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNvisual), const_cast<char *>("Visual"), const_cast<char *>(XtRPointer),
     sizeof(XVisualInfo *), OFFSET(visual), const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNuseOverlay), const_cast<char *>("UseOverlay"),
     const_cast<char *>(XtRBoolean), sizeof(Boolean), OFFSET(use_overlay),
     const_cast<char *>(XtRImmediate), reinterpret_cast<XtPointer>(True)},
    {const_cast<char *>(XtNoverlayWindow), const_cast<char *>(XtCWindow),
     const_cast<char *>(XtRWindow), sizeof(Window), OFFSET(overlay_window),
     const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNoverlayColormap), const_cast<char *>(XtCColormap),
     const_cast<char *>(XtRColormap), sizeof(Colormap), OFFSET(overlay_colormap),
     const_cast<char *>(XtRImmediate), nullptr},
    INT_RESOURCE(XtNoverlayDepth, XtCDepth, overlay_depth, 1),
    {const_cast<char *>(XtNoverlayVisual), const_cast<char *>("Visual"),
     const_cast<char *>(XtRPointer), sizeof(XVisualInfo *), OFFSET(overlay_visual),
     const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNx), const_cast<char *>(XtCPosition), const_cast<char *>(XtRPosition),
     sizeof(Position), CORE(x), const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNy), const_cast<char *>(XtCPosition), const_cast<char *>(XtRPosition),
     sizeof(Position), CORE(y), const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNwidth), const_cast<char *>(XtCWidth), const_cast<char *>(XtRDimension),
     sizeof(Dimension), CORE(width), const_cast<char *>(XtRImmediate), nullptr},
    {const_cast<char *>(XtNheight), const_cast<char *>(XtCHeight),
     const_cast<char *>(XtRDimension), sizeof(Dimension), CORE(height),
     const_cast<char *>(XtRImmediate), nullptr},
};
// Has to be changed together with the list above, or the build stops here.
static_assert(sizeof(resources) / sizeof(resources[0]) == 31, "the widget has 31 resources");

// The leading ! makes a line match only when exactly the named modifiers are down, so Control with
// button 1 starts nothing. The two release lines lack it on purpose of matching: a button let go
// while some modifier is held still reaches the action, and a gesture can end.
char translations[] =
    "!<Btn1Down>: ruvInput()\n"
    "!<Btn2Down>: ruvInput()\n"
    "!<Btn3Down>: ruvInput()\n"
    "!Shift<Btn1Down>: ruvInput()\n"
    "!Shift<Btn2Down>: ruvInput()\n"
    "!Meta<Btn1Down>: ruvInput()\n"
    "!Meta<Btn2Down>: ruvInput()\n"
    "!Alt<Btn1Down>: ruvInput()\n"
    "!Alt<Btn2Down>: ruvInput()\n"
    "!Button1<Motion>: ruvInput()\n"
    "!Button1 Meta<Motion>: ruvInput()\n"
    "!Button1 Alt<Motion>: ruvInput()\n"
    "!Button1 Shift<Motion>: ruvInput()\n"
    "<Btn1Up>: ruvInput()\n"
    "<Btn2Up>: ruvInput()";

// Binds the name used in the translations to its function; the two spellings must agree, or the
// events find no action.
XtActionsRec actions[] = {{const_cast<char *>("ruvInput"), RuvDrawInputAction}};

int ws_of(Widget w)
{
    return ruvdraw_part(w)->iwkid;
}

// Workstation numbers count from 1 and the array from 0. A number out of range gives null, and
// callers also test the single entry they need, because a table may leave it unset.
RuvControlTable *controls_of(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS ? ruv_workstations[ws - 1].controls : nullptr;
}

void destroy(Widget w, XtPointer, XtPointer);

// Runs once per widget, after the toolkit has stored the resources. Bad values are replaced with a
// warning rather than refused, so creation goes on. The range checks come first because event_mode
// and iwkid are later used as array indexes without another test.
void initialize(Widget, Widget w, ArgList, Cardinal *)
{
    RuvDrawPart *p = ruvdraw_part(w);
    Display *d = XtDisplay(w);
    const Cursor *cursors = ruv_cursors(d);
    if (p->event_mode < 0 || p->event_mode > 6) {
        warn("invalid event mode.  Using PINVALID.\n");
        p->event_mode = RUVDRAW_INVALID;
    }
    if (p->spin_mode < 0 || p->spin_mode > 1) {
        warn("invalid spin mode.  Using OFF.\n");
        p->spin_mode = 0;
    }
    if (p->dimension < 2 || p->dimension > 3) {
        warn("invalid dimension.  Using 2D.\n");
        p->dimension = 2;
    }
    if (p->iwkid < 1 || p->iwkid > RUV_MAX_WORKSTATIONS) {
        warn("invalid workstation ID. Using iwkid=1\n");
        p->iwkid = 1;
    }
    // The mode decides the cursor, so one given as a resource at creation is overwritten here.
    p->cursor = cursors[p->event_mode];
    p->state = RUVDRAW_IDLE;
    // RUV_NO_POINT marks that no gesture has a position yet; set_values puts the same mark back
    // whenever it resets the interaction.
    p->last_x = p->last_y = p->anchor_x = p->anchor_y = RUV_NO_POINT;
    // Values given as resources are dropped. destroy passes whatever these two fields hold to
    // XFree, so an application's own pointers must not stay in them.
    p->visual = p->overlay_visual = nullptr;
    // destroy tests band_gc before using it, so it must be null until a context really exists.
    p->band_gc = p->draw_gc = nullptr;
    p->cell_flag = 0;
    std::memset(p->matrix, 0, sizeof p->matrix);
    p->zoom = RuvZoom();
    /* Core's own destroy list: its resource name is the widget's now. */
    _XtAddCallback(reinterpret_cast<void **>(&w->core.destroy_callbacks), destroy, nullptr);
    // A size still 0 means none was asked for; an X window cannot be created with a zero side.
    if (w->core.width == 0)
        w->core.width = DEFAULT_SIDE;
    if (w->core.height == 0)
        w->core.height = DEFAULT_SIDE;

    int glx = 0, color = 0;
    ruv_probe_server(d, &glx, &color);
    // The driver name and the server's abilities decide together; a number given through the
    // selectedDriver resource is overwritten.
    p->selected_driver = ruv_driver_for(p->driver, glx, color);

    // The device is closed again at once: this step only finds out whether to install the two
    // handlers.
    if (ruv_spacemouse->init(d, RootWindow(d, DefaultScreen(d)))) {
        ruv_spacemouse->close(d);
        XtAddEventHandler(w, FocusChangeMask, False, ruvdraw_spacemouse_focus, nullptr);
        // An empty mask with True selects the events that have no mask bit, such as ClientMessage;
        // no ordinary mask would deliver those.
        XtAddEventHandler(w, NoEventMask, True, ruvdraw_spacemouse_message, nullptr);
    }

    // Stays -1 when the selected driver is neither of the two tried below, which leads to the same
    // fallback as a failed choice.
    int r = -1;
    if (p->selected_driver == RUV_DRIVER_GLX)
        r = glx_choose_visual(w);
    else if (p->selected_driver == RUV_DRIVER_XLIB)
        r = mglx_choose_visual(w);
    if (r == -1 || p->selected_driver == RUV_DRIVER_MESA_WINDOW) {
        // Set before the call, so that the visual is chosen for the driver that will be used, and
        // so that realize takes its second branch.
        p->selected_driver = RUV_DRIVER_MESA_WINDOW;
        mglx_choose_visual(w);
    }
}

// The driver's function has to create the window itself, since a realize method replaces Core's.
// The create callbacks come last, when XtWindow is valid, so a callback can already call
// RuvDrawOpenWorkstation.
void realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (p->selected_driver == RUV_DRIVER_GLX)
        glx_create_window(w, mask, attributes);
    else
        mglx_create_window(w, mask, attributes);
    RuvDrawCallbackData data{};
    data.reason = RUVDRAW_CREATE;
    data.iwkid = p->iwkid;
    XtCallCallbackList(w, p->create_callback, &data);
}

void expose(Widget w, XEvent *, Region region)
{
    if (!XtIsRealized(w))
        return;
    int ws = ws_of(w);
    int type = wsl_get_driver_type(ws);
    if (type == RUV_DRIVER_GLX || type == RUV_DRIVER_XLIB) {
        // Takes the Expose events already queued for this window without waiting for more, so that
        // a burst costs these drivers one redraw instead of several.
        XEvent e;
        while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), Expose, &e)) {
        }
    }
    // Without a region the whole widget is redrawn; with one, the smallest rectangle around it.
    XRectangle box{0, 0, w->core.width, w->core.height};
    if (region)
        XClipBox(region, &box);
    RuvControlTable *t = controls_of(ws);
    if (t && t->expose)
        t->expose(ws, box.x, box.y, box.width, box.height);
}

void resize(Widget w)
{
    int ws = ws_of(w);
    // Done before the realized test, so that the workstation knows the size even when no window
    // exists yet.
    wsl_set_geometry(ws, w->core.x, w->core.y, w->core.width, w->core.height);
    if (!XtIsRealized(w))
        return;
    // Sends the buffered requests to the server before the driver reacts to the new size.
    XFlush(XtDisplay(w));
    RuvControlTable *t = controls_of(ws);
    if (t && t->resize)
        t->resize(ws);
}

/* The widget's destruction, from the toolkit's pass over the destroy
 * callbacks: the widget's destroyCallback list, which holds what the
 * toolkit itself adds under that name too, runs there at the time the
 * toolkit expects, before the parents' cleanup. */
void destroy(Widget w, XtPointer, XtPointer)
{
    RuvDrawPart *p = ruvdraw_part(w);
    // Comes first, so that the scheduler holds no entry that would call a work function with a
    // destroyed widget.
    ruvdraw_remove_widget_work(w);
    Display *d = XtDisplay(w);
    // Both fields may hold the same pointer; this test leaves it to the next one, so it is freed
    // once.
    if (p->visual && p->visual != p->overlay_visual)
        XFree(p->visual);
    if (p->overlay_visual)
        XFree(p->overlay_visual);
    p->visual = p->overlay_visual = nullptr;
    if (p->cell_flag && p->band_gc) {
        XGCValues v;
        // The pixel of the allocated cell is read back from the graphics context, so this has to
        // happen before the context is freed.
        XGetGCValues(d, p->band_gc, GCForeground, &v);
        XFreeColors(d, p->overlay_colormap, &v.foreground, 1, 0);
    }
    if (p->band_gc)
        XFreeGC(d, p->band_gc);
    p->band_gc = nullptr;
    int ws = p->iwkid;
    // The window must match too: if another widget has since opened a workstation under the same
    // number, that one is left open.
    if (wsl_is_closed(ws) == 0 && ruv_x.windows[ws - 1] == XtWindow(w)) {
        if (wsl_close(ws) == 0)
            ruv_ws_state = RUV_WSCL;
        RuvControlTable *t = controls_of(ws);
        if (t && t->window_destroyed)
            t->window_destroyed(ws);
        ruv_x.windows[ws - 1] = None;
        ruv_x.cursor_windows[ws - 1] = None;
        if (ruv_x.current_window == XtWindow(w))
            ruv_x.current_window = None;
    }
    // The application's callbacks run last, with the workstation and the widget's resources
    // already released.
    RuvDrawCallbackData data{};
    data.reason = RUVDRAW_DESTROY;
    data.iwkid = ws;
    XtCallCallbackList(w, p->destroy_callback, &data);
}

// Acts only on the overlay window; without one the new cursor is just kept in the record.
void define_cursor(Widget w)
{
    RuvDrawPart *p = ruvdraw_part(w);
    if (p->overlay_window)
        XDefineCursor(XtDisplay(w), p->overlay_window, p->cursor);
}

// Compares the old record with the new and repairs the new one in place. A change of event mode or
// spin mode ends the running interaction: its work function is removed and state and points are
// reset.
Boolean set_values(Widget old, Widget, Widget w, ArgList, Cardinal *)
{
    RuvDrawPart *o = ruvdraw_part(old), *p = ruvdraw_part(w);
    const Cursor *cursors = ruv_cursors(XtDisplay(w));
    if (p->iwkid != o->iwkid) {
        warn("workstation ID cannot be changed.\n");
        // Other code indexes the window arrays by this number, and destroy finds the workstation
        // by it, so the old value is put back.
        p->iwkid = o->iwkid;
    }
    if (p->event_mode != o->event_mode) {
        int mode = p->event_mode;
        RuvDrawRemoveWorkFunction(w, ruvdraw_interaction_work);
        if (mode < 0 || mode > 6) {
            warn("illegal event mode.\n");
            mode = RUVDRAW_INVALID;
        } else {
            // The band was drawn under the old mode, so that mode is restored while it is erased;
            // the new one is stored just after.
            p->event_mode = o->event_mode;
            ruvdraw_erase_band(w);
        }
        p->event_mode = mode;
        p->state = RUVDRAW_IDLE;
        // Replaces even a cursor set in the same call as the mode.
        p->cursor = cursors[mode];
        p->last_x = p->last_y = p->anchor_x = p->anchor_y = RUV_NO_POINT;
        define_cursor(w);
    }
    if (p->dimension != o->dimension && (p->dimension < 2 || p->dimension > 3)) {
        warn("illegal dimension.\n");
        // An illegal value such as 4 becomes 2, not the previous dimension.
        p->dimension = 2;
    }
    if (p->spin_mode != o->spin_mode) {
        RuvDrawRemoveWorkFunction(w, ruvdraw_interaction_work);
        if (p->spin_mode < 0 || p->spin_mode > 1) {
            warn("illegal spin mode.\n");
            p->spin_mode = 0;
        } else {
            ruvdraw_erase_band(w);
        }
        p->state = RUVDRAW_IDLE;
        p->last_x = p->last_y = p->anchor_x = p->anchor_y = RUV_NO_POINT;
    }
    // Serves a cursor changed through its own resource, with no change of mode.
    if (p->cursor != o->cursor && o->overlay_window)
        define_cursor(w);
    // False tells the toolkit that no redisplay is needed, so it does not clear the window and
    // cause an Expose.
    return False;
}

}  // namespace

// Derived from Core. The compress settings make the toolkit merge motion, crossing and exposure
// events before they arrive, which is also why expose can be given a region. The XtInherit entries
// take over Core's methods.
RuvDrawClassRec ruvDrawClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&widgetClassRec),
        /* class_name */ const_cast<char *>("RuvDraw"),
        /* widget_size */ sizeof(RuvDrawRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ initialize,
        /* initialize_hook */ nullptr,
        /* realize */ realize,
        /* actions */ actions,
        /* num_actions */ XtNumber(actions),
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMultiple,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ nullptr,   /* done from Core's destroy list, see destroy() */
        /* resize */ resize,
        /* expose */ expose,
        /* set_values */ set_values,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ translations,
        /* query_geometry */ XtInheritQueryGeometry,
        /* display_accelerator */ XtInheritDisplayAccelerator,
        /* extension */ nullptr,
    },
    {0},
};

WidgetClass ruvDrawWidgetClass = reinterpret_cast<WidgetClass>(&ruvDrawClassRec);

// Both results are 0 or 1, and stay 0 for a null display. A default depth of 1 counts as no
// colour.
void ruv_probe_server(Display *d, int *glx, int *color)
{
    *glx = 0;
    *color = 0;
    if (!d)
        return;
    int n = 0;
    char **names = XListExtensions(d, &n);
    for (int i = 0; i < n; i++)
        if (std::strcmp(names[i], "GLX") == 0)
            *glx = 1;
    if (names)
        XFreeExtensionList(names);
    *color = DefaultDepth(d, DefaultScreen(d)) != 1;
}

// Needs a realized widget, because the window is stored for the workstation. The checks in
// initialize keep ws - 1 inside the arrays.
void RuvDrawOpenWorkstation(Widget w, int type)
{
    // Mode 2 excludes the toolkit; a successful pass sets mode 1, so the two ways of owning
    // windows are not mixed.
    if (ruv_window_mode == 2) {
        ruv_error("RuvDraw", "cannot use Xt with the RUV workstation routines");
        return;
    }
    ruv_window_mode = 1;
    RuvDrawPart *p = ruvdraw_part(w);
    int ws = p->iwkid;
    Display *d = XtDisplay(w);
    ruv_x.display = d;
    ruv_x.fd = ConnectionNumber(d);
    ruv_x.current_window = XtWindow(w);
    ruv_x.windows[ws - 1] = XtWindow(w);
    ruv_x.cursor_windows[ws - 1] = p->overlay_window ? p->overlay_window : XtWindow(w);
    ruv_display_defaults.colormap = w->core.colormap;
    ruv_x.depth = w->core.depth;
    // A type outside the table array gives a null table instead of a read past the array.
    RuvControlTable *table = type >= 0 && type < RUV_DRIVER_TABLES ? ruv_driver_tables[type] : nullptr;
    // Opening a number again first closes what was open under it.
    if (wsl_is_closed(ws) == 0)
        wsl_close(ws);
    wsl_open(ws, table, type);
    wsl_set_attributes(ws, w->core.x, w->core.y, w->core.width, w->core.height, "RuvDraw");
    wsl_set_depth(ws, w->core.depth, 0);
    if (!ruv_display_defaults.colors_given) {
        Pixel pixels[2] = {w->core.background_pixel, p->foreground};
        uint32_t *slots[2] = {&ruv_display_defaults.background, &ruv_display_defaults.foreground};
        // A pixel number means a colour only within a colormap; the parent's is used when there is
        // a parent, and the widget's own otherwise.
        Colormap cmap = XtParent(w) ? XtParent(w)->core.colormap : w->core.colormap;
        for (int i = 0; i < 2; i++) {
            XColor c{};
            c.pixel = pixels[i];
            // The server returns 16 bits per channel. The high bytes are packed with red lowest:
            // red 0xFFFF, green 0x8000 and blue 0 give 0x0080FF.
            XQueryColor(d, cmap, &c);
            *slots[i] = static_cast<uint32_t>((c.red >> 8) | (c.green >> 8) << 8 |
                                              (c.blue >> 8) << 16);
        }
    }
    ruv_ws_state = RUV_WSOP;
}

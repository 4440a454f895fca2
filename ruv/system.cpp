/*
 * Ruv system: operating states, the state and error messages, opening and
 * closing Ruv, the driver tables and the choice of the default driver.
 */
#include "ruv/ruv_private.h"
#include "ruv/drivers/gl_offscreen.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdio>
#include <cstring>

// Holds the library-wide state variables, the guards that test them, and the opening and closing
// sequence. POpenPhigs fills ruv_driver_tables from ruv_driver_installers, picks a driver type
// from the X resource and the display, then points every workstation record at that type's table.
// PSetDriver can later move one workstation to another table, but only between opening and
// closing. The guards print a message and return false instead of aborting, so callers must return
// when they fail. ruv_reset puts the state back to its starting values, including the installer
// list.
int ruv_system_state = RUV_PHCL;
int ruv_ws_state = RUV_WSCL;
int ruv_struct_state = RUV_STCL;
int ruv_archive_state = RUV_ARCL;
int ruv_window_mode = 0;

RuvControlTable *ruv_driver_tables[RUV_DRIVER_TABLES];

namespace {

// Constant master copy of the installer list; ruv_reset copies it back over ruv_driver_installers,
// undoing any entry replaced at run time.
const RuvDriverInstaller INSTALLERS[RUV_INSTALLERS] = {
    {RUV_DRIVER_GLX, glx_install},
    {RUV_DRIVER_PS, ps_install},
    {RUV_DRIVER_STL, stl_install},
    {RUV_DRIVER_XLIB, x11_install},
    {RUV_DRIVER_MESA_WINDOW, mglx_install},
    {RUV_DRIVER_OFFSCREEN, osmesa_install},
};

const uint32_t WHITE = 0x00FFFFFF;
const RuvDisplayDefaults DISPLAY_DEFAULTS = {0, 0, 0, WHITE, 0};

// Indexed directly by state value, so the order here must match the numeric order of the state
// constants, with RUV_ARCL last.
const char *const STATE_NAMES[] = {"PHOP", "PHCL", "WSOP", "WSCL", "STOP",
                                   "STNOP", "STCL", "AROP", "ARCL"};

/* The driver resource and its default value. */
const char *const DRIVER_RESOURCE = "korvex*ruvDraw.driver";
/* The class list has as many components as the name, so that the lookup
 * never reads past the class list. */
const char *const DRIVER_RESOURCE_CLASS = "Korvex.RuvDraw.Driver";
const char *const DRIVER_DEFAULT = "sglpix";

int clamp_byte(double c)
{
    double v = c * 255.0;
    // Written as a negated test so that NaN also gives 0; a plain v <= 0 would let it through to
    // the integer conversion.
    if (!(v > 0))
        return 0;
    if (v > 255)
        return 255;
    // Truncates rather than rounds: 0.5 gives 127.5 and so 127.
    return static_cast<int>(v);
}

}  // namespace

RuvDisplayDefaults ruv_display_defaults = DISPLAY_DEFAULTS;
// The list POpenPhigs walks. It can be changed before opening; an entry with a null install
// function yields a null table.
RuvDriverInstaller ruv_driver_installers[RUV_INSTALLERS] = {
    INSTALLERS[0], INSTALLERS[1], INSTALLERS[2], INSTALLERS[3], INSTALLERS[4], INSTALLERS[5]};

const char *RuvStateName(int state)
{
    if (state < 0 || state > RUV_ARCL)
        return "?";
    return STATE_NAMES[state];
}

int ruv_error(const char *function, const char *reason)
{
    return std::printf("%s: Ignoring function, %s.\n", function, reason);
}

// count says how many of the two states are named in the message; callers with one state pass 0
// for state2. Any other count prints nothing and is returned as it is, otherwise the result is
// printf's.
int ruv_state_error(const char *function, int count, int state1, int state2)
{
    if (count == 1)
        return std::printf("%s: Ignoring function, state must be %s.\n", function,
                           RuvStateName(state1));
    if (count == 2)
        return std::printf("%s: Ignoring function, state must be %s or %s.\n", function,
                           RuvStateName(state1), RuvStateName(state2));
    return count;
}

bool ruv_need_open(const char *function)
{
    if (ruv_system_state == RUV_PHOP)
        return true;
    ruv_state_error(function, 1, RUV_PHOP, 0);
    return false;
}

bool ruv_need_ws_open(const char *function)
{
    if (ruv_ws_state == RUV_WSOP)
        return true;
    ruv_state_error(function, 1, RUV_WSOP, 0);
    return false;
}

bool ruv_need_open_ws_open(const char *function)
{
    // The short circuit means that at most one message is printed: a closed system hides the
    // workstation complaint.
    return ruv_need_open(function) && ruv_need_ws_open(function);
}

bool ruv_need_struct_open(const char *function)
{
    if (ruv_struct_state == RUV_STOP)
        return true;
    ruv_state_error(function, 1, RUV_STOP, 0);
    return false;
}

// Red goes in the lowest byte, then green, then blue; the top byte stays 0. For example (1, 0.5,
// 0) packs to 0x00007FFF.
uint32_t ruv_pack_color(double r, double g, double b)
{
    return static_cast<uint32_t>(clamp_byte(r)) | static_cast<uint32_t>(clamp_byte(g)) << 8 |
           static_cast<uint32_t>(clamp_byte(b)) << 16;
}

void ruv_unpack_color(uint32_t packed, float *r, float *g, float *b)
{
    *r = static_cast<float>(packed & 0xFF) / 255.0f;
    *g = static_cast<float>((packed >> 8) & 0xFF) / 255.0f;
    *b = static_cast<float>((packed >> 16) & 0xFF) / 255.0f;
}

void *ruv_control_slot(const RuvControlTable *table, int slot)
{
    if (!table || slot < 0 || slot >= RUV_CONTROL_SLOTS)
        return nullptr;
    void *p;
    // Views the table as a plain array of pointers and copies the bytes of one entry, which avoids
    // reading a function pointer member through a void * lvalue.
    std::memcpy(&p, reinterpret_cast<const char *>(table) + slot * sizeof(void *), sizeof p);
    return p;
}

// Levels run from 3 (GLX) down to 1 (Xlib), while 2 and 0 both end at the Mesa window driver. The
// resource can only lower the level: "x11" on a GLX display goes from 3 to 1, but "sgl" on a
// one-bit display stays at 1. A null or unrecognised name, such as the default "sglpix", leaves
// the display's own level.
int ruv_driver_for(const char *resource, int has_glx, int has_color)
{
    int level = has_glx ? 3 : has_color ? 2 : 1;
    if (resource) {
        if (std::strcmp(resource, "sgl") == 0 && level > 2)
            level = 2;
        else if (std::strcmp(resource, "x11") == 0 && level > 1)
            level = 1;
        if (std::strcmp(resource, "glr") == 0 || std::strcmp(resource, "glrx") == 0)
            level = 0;
    }
    if (level == 1)
        return RUV_DRIVER_XLIB;
    if (level == 3)
        return RUV_DRIVER_GLX;
    return RUV_DRIVER_MESA_WINDOW;
}

int ruv_choose_driver(const char *resource, Display *display)
{
    int has_glx = 0;
    int n = 0;
    char **ext = XListExtensions(display, &n);
    for (int i = 0; ext && i < n; i++)
        if (std::strcmp(ext[i], "GLX") == 0)
            has_glx = 1;
    if (ext)
        XFreeExtensionList(ext);
    // A depth of 1 is a monochrome screen.
    int has_color = DefaultDepth(display, DefaultScreen(display)) != 1;
    return ruv_driver_for(resource, has_glx, has_color);
}

void POpenPhigs(const char *, long, const RuvOpenRecord *record)
{
    if (ruv_system_state != RUV_PHCL) {
        ruv_state_error("POpenPhigs", 1, RUV_PHCL, 0);
        return;
    }
    ruv_views_init();
    ruv_lights_init();
    ruv_color_table_init();
    wsl_init();
    /* Every record is closed now, whatever a previous opening left. */
    ruv_ws_state = RUV_WSCL;

    // Cleared first so that a type with no installer entry stays null and keeps no table from an
    // earlier opening.
    for (RuvControlTable *&t : ruv_driver_tables)
        t = nullptr;
    for (const RuvDriverInstaller &d : ruv_driver_installers) {
        RuvControlTable *table = d.install ? d.install() : nullptr;
        if (d.type >= 0 && d.type < RUV_DRIVER_TABLES)
            ruv_driver_tables[d.type] = table;
    }

    // Stays off-screen unless the record supplies a display that also has a resource database.
    int type = RUV_DRIVER_OFFSCREEN;
    // With a null record no flag is set, so the record is not read below.
    int flags = record ? record->flags : 0;
    if (flags & RUV_OPEN_COLORS) {
        ruv_display_defaults.background = record->background;
        ruv_display_defaults.foreground = record->foreground;
        ruv_display_defaults.colors_given = 1;
    }
    if ((flags & RUV_OPEN_DISPLAY) && record->display) {
        XrmDatabase db = XrmGetDatabase(record->display);
        if (db) {
            char *rtype = nullptr;
            XrmValue value = {0, nullptr};
            const char *choice = DRIVER_DEFAULT;
            // value.addr points into the database's own storage, so it is used at once and not
            // freed.
            if (XrmGetResource(db, DRIVER_RESOURCE, DRIVER_RESOURCE_CLASS, &rtype, &value) &&
                value.addr)
                choice = value.addr;
            type = ruv_choose_driver(choice, record->display);
        }
    }
    if (flags & RUV_OPEN_COLORMAP)
        ruv_display_defaults.colormap = record->colormap;
    if (flags & RUV_OPEN_BASE_PIXEL)
        ruv_display_defaults.base_pixel = record->base_pixel;

    /* Every workstation gets the default colours through the off-screen
     * driver, whose colour tables the screen drivers share. */
    float br, bg, bb, fr, fg, fb;
    // When the record gave no colours, these are the values already held in ruv_display_defaults.
    ruv_unpack_color(ruv_display_defaults.background, &br, &bg, &bb);
    ruv_unpack_color(ruv_display_defaults.foreground, &fr, &fg, &fb);
    RuvControlTable *offscreen = ruv_driver_tables[RUV_DRIVER_OFFSCREEN];
    ruv_workstations[0].controls = offscreen;
    // Workstation identifiers start at 1 and include RUV_MAX_WORKSTATIONS.
    for (int ws = 1; offscreen && ws <= RUV_MAX_WORKSTATIONS; ws++) {
        if (offscreen->set_background)
            offscreen->set_background(ws, br, bg, bb);
        if (offscreen->set_foreground)
            offscreen->set_foreground(ws, fr, fg, fb);
    }

    // Replaces the table set on record 0 above as well. If the chosen driver installed no table,
    // controls and renderer are both null.
    for (RuvWorkstation &w : ruv_workstations) {
        w.driver_type = type;
        w.controls = ruv_driver_tables[type];
        w.renderer = w.controls ? w.controls->redraw : nullptr;
    }
    // Set last, so ruv_need_open refuses calls until the tables and records are filled.
    ruv_system_state = RUV_PHOP;
}

void PClosePhigs(void)
{
    ruv_views_free();
    ruv_lights_free();
    ruv_store_free();
    /* Off-screen Mesa's threads end here, not in the exit's handlers. */
    osmesa_close_all();
    ruv_system_state = RUV_PHCL;
}

void PSetDriver(int ws, int type)
{
    const char *fn = "PSetDriver";
    if (!ruv_need_open(fn))
        return;
    // Must come before the table lookup, since type is used as an index there. The PS and STL
    // types are refused here although they have installers.
    if (type != RUV_DRIVER_XLIB && type != RUV_DRIVER_MESA_WINDOW &&
        type != RUV_DRIVER_OFFSCREEN && type != RUV_DRIVER_GLX) {
        ruv_error(fn, "illegal workstation type");
        return;
    }
    RuvControlTable *table = ruv_driver_tables[type];
    if (!ruv_ws_record(ws)) {
        ruv_error(fn, "Illegal workstation identifier");
        return;
    }
    if (!table) {
        ruv_error(fn, "error setting workstation driver");
        return;
    }
    // Table and type are both handed over before driver_changed runs, so the hook is called after
    // the switch.
    wsl_set_driver(ws, table);
    wsl_set_driver_type(ws, type);
    if (table->driver_changed)
        table->driver_changed(ws);
}

void PGetOpenColormap(unsigned long *colormap, int *base_pixel)
{
    if (colormap)
        *colormap = ruv_display_defaults.colormap;
    if (base_pixel)
        *base_pixel = ruv_display_defaults.base_pixel;
}

void PPowerwallSetLayout(int)
{
    ruv_need_open("PPowerwallSetLayout");
}

void PSetDisplayUpdateState(int, int, int)
{
    ruv_need_open_ws_open("PSetDisplayUpdateState");
}

void PSetDisplayListPointers(int, void *, void *)
{
    ruv_need_open("PSetDisplayListPointers");
}

void PPauseWorkstation(int)
{
    ruv_need_open("PPauseWorkstation");
}

void PSetActiveWorkstation(int) {}
void PPowerwallBeginTile(int) {}
void PPowerwallEndTile(int) {}

void ruv_reset(void)
{
    // Closing first also ends the off-screen contexts. The free functions then run a second time
    // below, so they must accept having nothing left to release.
    if (ruv_system_state == RUV_PHOP)
        PClosePhigs();
    ruv_store_free();
    ruv_views_free();
    ruv_lights_free();
    wsl_init();
    for (RuvWorkstation &w : ruv_workstations) {
        w.controls = nullptr;
        w.renderer = nullptr;
        w.driver_type = 0;
    }
    for (RuvControlTable *&t : ruv_driver_tables)
        t = nullptr;
    for (int i = 0; i < RUV_INSTALLERS; i++)
        ruv_driver_installers[i] = INSTALLERS[i];
    ruv_system_state = RUV_PHCL;
    ruv_ws_state = RUV_WSCL;
    ruv_struct_state = RUV_STCL;
    ruv_archive_state = RUV_ARCL;
    ruv_window_mode = 0;
    ruv_display_defaults = DISPLAY_DEFAULTS;
    ruv_workstation_settings_reset();
    ruv_counters_reset();
}

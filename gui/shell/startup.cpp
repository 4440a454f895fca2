// Start-up and exit of the front end: options, display, placement of the
// main window, colours, settings, the engine's argument vector and start,
// the busy cursor and the exit clean-up.
#include "common/link_lines.h"
#include "common/xui/xft_draws.h"
#include "gui/controls/movie_window.h"
#include "gui/controls/palette.h"
#include "gui/controls/palette_defaults.h"
#include "gui/controls/powerwall_window.h"
#include "gui/controls/sim_window.h"
#include "gui/shell/browse.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/credits.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/file_panel.h"
#include "gui/shell/file_select.h"
#include "gui/shell/getarg.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/notepad.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/preferences.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/text_windows.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Takes the front end from its command line to the event loop and out again. korvex_main removes
// its own options, collects the rest in engine_args, opens the display, settles the colours and
// builds the main window before it starts the engine, because the engine is told the window's id
// and the colour cells as arguments. The other control windows and the initial file follow, while
// init_deferred_windows sets up a further group by name. The colour functions share
// colormap_in_use and first_private_cell, which must be settled before the -cmap argument is
// written. exit_cleanup releases the display resources and sends the quit command.
int private_colormap = 0;
Colormap colormap_in_use = 0;
// Pixel of the first private cell. The 64 cells of the colour cube start here and the interface
// colours follow from +64, so the cells must be consecutive.
int first_private_cell = 0;
int posting_allowed = 0;

namespace {

int version_numbers[3];
Widget main_shell = nullptr;
Cursor busy_cursor = 0;
// Cleared by the first exit_cleanup, so that the resources are released once even if it is called
// again.
int cleanup_pending = 1;
void (*started_hook)(XtAppContext) = nullptr;

// Red, green and blue from 0 to 255, in the order of the cells. load_motif_colors may replace
// entries 0 to 5 before they are stored.
unsigned char interface_colors[INTERFACE_COLORS][3] = {
    {140, 140, 140}, {0, 0, 0},       {205, 205, 205}, {74, 74, 74},   {119, 119, 119},
    {255, 255, 0},   {254, 254, 252}, {2, 118, 172},   {84, 161, 195}, {190, 214, 225},
    {87, 87, 85},    {34, 34, 33},    {155, 155, 157}, {210, 30, 28},  {225, 99, 101},
    {239, 171, 170}, {87, 59, 29},    {80, 105, 107},  {154, 103, 52}, {130, 88, 44}};

// load_motif_colors compares the resources with the Gray70, black and yellow named here to tell
// whether the user chose others, so a change to one of these needs the same change there.
String fallback_resources[] = {
    const_cast<char *>("korvex*fontList: -adobe-times-bold-r-normal-*-14-*-*-*-*-*-*-*"),
    const_cast<char *>("korvex*errorErrorLabel.fontList: -adobe-times-bold-r-normal-*-24-*-*-*-*-*-*-*"),
    const_cast<char *>("korvex*creditsQuoteLabel.fontList: -*-helvetica-bold-o-*-*-*-120-*-*-*-*-iso8859-1"),
    const_cast<char *>("korvex*doubleClickInterval: 500"),
    const_cast<char *>("korvex*background: Gray70"),
    const_cast<char *>("korvex*foreground: black"),
    const_cast<char *>("korvex*selectColor: yellow"),
    nullptr};

[[noreturn]] void bad_option(const char *text) {
    std::fputs(text, stderr);
    std::exit(255);
}

// A string option: 1 given, 0 absent; a bad one ends the front end.
int take_string(int *argc, char **argv, const char *spec, char **value, const char *message, bool keep = false) {
    // The keeping variant serves -display, which XtOpenDisplay looks for in argv because it is
    // given no display name.
    int r = keep ? getarg_keep(value, argc, argv, spec) : getarg_remove(value, argc, argv, spec);
    if (r < 0) bad_option(message);
    return r;
}

// A resource of the front end from the toolkit's database (fallbacks,
// -xrm and the server's resources), or none.
const char *resource(Display *d, const char *name, const char *klass) {
    char *type = nullptr;
    XrmValue value = {0, nullptr};
    XrmDatabase db = XtDatabase(d);
    // The text returned belongs to the resource database, and the caller must not free it.
    if (!db || !XrmGetResource(db, name, klass, &type, &value) || !value.addr) return nullptr;
    return value.addr;
}

bool parse_color(Display *d, Colormap cmap, const char *name, XColor *c) {
    return name && XParseColor(d, cmap, name, c) != 0;
}

void set_interface_color(int index, const XColor &c) {
    // 257 takes the 16-bit range to 8 bits exactly: 65535 / 257 = 255.
    interface_colors[index][0] = static_cast<unsigned char>(c.red / 257);
    interface_colors[index][1] = static_cast<unsigned char>(c.green / 257);
    interface_colors[index][2] = static_cast<unsigned char>(c.blue / 257);
}

// Colours the user gave in place of the fallbacks replace the interface
// colours of the private cells: the background with the shadows and
// select colour Motif derives from it, the foreground, the select colour.
void load_motif_colors(Display *d, Colormap cmap) {
    XColor c;
    const char *bg = resource(d, "korvex.background", "Korvex.Background");
    if (bg && std::strcmp(bg, "Gray70") != 0 && parse_color(d, cmap, bg, &c)) {
        XColor fg, select, top, bottom;
        // Derives the other four colours from the background in c. The derived fg is not used:
        // entry 1 changes only through the foreground resource below.
        XmGetColorCalculation()(&c, &fg, &select, &top, &bottom);
        set_interface_color(0, c);
        set_interface_color(2, top);
        set_interface_color(3, bottom);
        set_interface_color(4, select);
    }
    const char *fg = resource(d, "korvex.foreground", "Korvex.Foreground");
    if (fg && std::strcmp(fg, "black") != 0 && parse_color(d, cmap, fg, &c)) set_interface_color(1, c);
    const char *sel = resource(d, "korvex.selectColor", "Korvex.SelectColor");
    if (sel && std::strcmp(sel, "yellow") != 0 && parse_color(d, cmap, sel, &c)) set_interface_color(5, c);
}

void fill_private_color_cells(Display *d, Colormap cmap) {
    XColor cells[PRIVATE_COLOR_CELLS];
    int n = 0;
    for (int r = 0; r < 4; ++r)
        for (int g = 0; g < 4; ++g)
            for (int b = 0; b < 4; ++b) {
                XColor &c = cells[n++];
                // The cube has four levels for each primary, with blue changing fastest. For r =
                // 1, g = 2, b = 3 the cell is first_private_cell + 27, with red 21845, green 43690
                // and blue 65535.
                c.pixel = static_cast<unsigned long>(first_private_cell + 16 * r + 4 * g + b);
                c.red = static_cast<unsigned short>(r * 21845);
                c.green = static_cast<unsigned short>(g * 21845);
                c.blue = static_cast<unsigned short>(b * 21845);
                c.flags = DoRed | DoGreen | DoBlue;
            }
    // Has to come before the loop below, which copies interface_colors into the cells.
    load_motif_colors(d, cmap);
    for (int i = 0; i < INTERFACE_COLORS; ++i) {
        XColor &c = cells[n++];
        c.pixel = static_cast<unsigned long>(first_private_cell + 64 + i);
        c.red = static_cast<unsigned short>(interface_colors[i][0] / 255.0 * 65535);
        c.green = static_cast<unsigned short>(interface_colors[i][1] / 255.0 * 65535);
        c.blue = static_cast<unsigned short>(interface_colors[i][2] / 255.0 * 65535);
        c.flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(d, cmap, cells, n);
}

// Tries to get the cells from an existing colormap. It returns -1 and leaves nothing allocated
// when there are too few or they are not consecutive.
int alloc_private_color_cells(Display *d, int count, Colormap cmap) {
    std::vector<unsigned long> pixels(static_cast<std::size_t>(count));
    unsigned long planes = 0;
    // True asks for contiguous planes, and none are requested, so it says nothing about the
    // pixels. The loop below checks those itself: 40, 41, 43 fails at i = 2.
    if (!XAllocColorCells(d, cmap, True, &planes, 0, pixels.data(), static_cast<unsigned>(count))) return -1;
    for (int i = 1; i < count; ++i) {
        if (pixels[static_cast<std::size_t>(i)] != pixels[0] + static_cast<unsigned long>(i)) {
            XFreeColors(d, cmap, pixels.data(), count, 0);
            return -1;
        }
    }
    first_private_cell = static_cast<int>(pixels[0]);
    fill_private_color_cells(d, cmap);
    return 0;
}

// The fallback when the default colormap cannot supply the cells. The low cells are copied from
// the default map, so windows of other programs that use them keep their colours while this map is
// installed.
void create_private_colormap(Display *d, Window root) {
    Visual *visual = DefaultVisual(d, DefaultScreen(d));
    int size = visual->map_entries;
    // A map of more than 256 entries keeps 172 copied cells; a smaller one keeps what the private
    // cells leave over, and max prevents a negative count.
    int keep = size > 256 ? 172 : std::max(0, size - PRIVATE_COLOR_CELLS);
    std::vector<XColor> colors(static_cast<std::size_t>(keep));
    for (int i = 0; i < keep; ++i) colors[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
    Colormap def = DefaultColormap(d, DefaultScreen(d));
    if (keep) XQueryColors(d, def, colors.data(), keep);
    // AllocAll makes every cell writable by this client, which the XStoreColors calls rely on.
    Colormap cmap = XCreateColormap(d, root, visual, AllocAll);
    for (XColor &c : colors) c.flags = DoRed | DoGreen | DoBlue;
    if (keep) XStoreColors(d, cmap, colors.data(), keep);
    colormap_in_use = cmap;
    first_private_cell = keep;
    fill_private_color_cells(d, cmap);
}

// The busy cursor's picture: a dial with a thick rim and two hands.
std::vector<std::string> busy_picture() {
    std::vector<std::string> rows(32, std::string(32, '.'));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Distances are compared as squares from the centre (15, 15). The pixel (15, 1) has dx
            // = 0 and dy = -14, so r2 = 196 and it lies on the rim's outer edge.
            int dx = x - 15, dy = y - 15;
            int r2 = dx * dx + dy * dy;
            bool rim = r2 <= 14 * 14 && r2 >= 11 * 11;
            bool hour = dx == 0 && dy <= 0 && dy >= -7;     // towards 12
            bool minute = dy == 0 && dx >= 0 && dx <= 9;    // towards 3
            bool hub = r2 <= 2;
            if (rim || hour || minute || hub) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 'O';
        }
    return rows;
}

}  // namespace

// The vendor string must match exactly; a null or different one gets the last set of values.
WindowManagerAllowance wm_allowance(const char *vendor) {
    if (vendor && std::strcmp(vendor, "X11/NeWS - Sun Microsystems Inc.") == 0) return {0, 0, 20, 5};
    if (vendor && std::strcmp(vendor, "Silicon Graphics") == 0) return {8, 32, 24, 8};
    return {0, 0, 22, 11};
}

// Turns the screen size and the optional -geometry limit into the main window's geometry string.
// The width is fixed at 371, and the height fills the permitted height less the title and two
// borders.
MainPlacement place_main_window(int screen_width, int screen_height, const WindowManagerAllowance &wm,
                                const char *geometry) {
    MainPlacement p;
    p.screen_width = screen_width;
    p.screen_height = screen_height;
    p.x_offset = wm.x_offset;
    p.y_offset = wm.y_offset;
    if (geometry) {
        int x = 0, y = 0;
        unsigned int w = 0, h = 0;
        // Parts missing from the string leave their variables at 0. With "+50+20" on a 1280x1024
        // screen, w and h stay 0 and the limits below become 800x600.
        XParseGeometry(geometry, &x, &y, &w, &h);
        // The inner min keeps a very large unsigned value from turning negative in the cast. The
        // result is at least 800, unless the screen itself is narrower.
        p.screen_width = std::min(p.screen_width, std::max(static_cast<int>(std::min(w, 1u << 30)), 800));
        p.screen_height = std::min(p.screen_height, std::max(static_cast<int>(std::min(h, 1u << 30)), 600));
        // Negative offsets count as 0, and larger ones stop 100 pixels short of the permitted
        // size: with a permitted height of 700, y adds at most 600.
        p.x_offset += std::min(p.screen_width - 100, std::max(x, 0));
        p.y_offset += std::min(p.screen_height - 100, std::max(y, 0));
    }
    std::snprintf(p.geometry, sizeof p.geometry, "%dx%d+%d+%d", 371,
                  p.screen_height - (wm.title_height + 2 * wm.border), p.x_offset, p.y_offset);
    return p;
}

// Passes the drawing area's background and foreground to the palette as default colours where the
// user set them apart. The result has bit 0 set for the background and bit 1 for the foreground,
// so 3 means both.
int set_engine_default_colors(Display *display) {
    struct Side {
        const char *own[2], *engine[2], *plain;
        int index;
    };
    const Side sides[] = {
        {{"korvex.background", "Korvex.Background"}, {"korvex.ruvDraw.background", "Korvex.RuvDraw.Background"},
         "white", 0},
        {{"korvex.foreground", "Korvex.Foreground"}, {"korvex.ruvDraw.foreground", "Korvex.RuvDraw.Foreground"},
         "black", 1}};
    int handed = 0;
    for (const Side &s : sides) {
        const char *own = resource(display, s.own[0], s.own[1]);
        const char *engine = resource(display, s.engine[0], s.engine[1]);
        // A loose setting such as korvex*background matches both names, so equal values mean that
        // the drawing area has no colour of its own. The plain colour needs no handing over
        // either.
        if (!own || !engine || std::strcmp(own, engine) == 0 || std::strcmp(engine, s.plain) == 0) continue;
        int r = 0, g = 0, b = 0;
        XColor c;
        if (!paletteLookupRGB(engine, &r, &g, &b)) {
            // Reached when the palette's lookup gives 0; a name that the X server cannot parse
            // either leaves this side out.
            if (!parse_color(display, DefaultColormap(display, DefaultScreen(display)), engine, &c)) continue;
            // Rounded: "#102030" is read as 0x1000 and so on.
            r = (c.red * 255 + 32767) / 65535;
            // For a green of 0x2000 the plain division 8192 * 255 / 65535 would give 31; adding
            // half the divisor first gives 32, which is 0x20.
            g = (c.green * 255 + 32767) / 65535;
            b = (c.blue * 255 + 32767) / 65535;
        }
        paletteSetDefaultColor(s.index, r, g, b);
        handed |= 1 << s.index;
    }
    return handed;
}

// The hook runs once, after the start-up steps and just before the main loop.
void korvex_set_started_hook(void (*hook)(XtAppContext)) { started_hook = hook; }

// The windows initialised at the engine's first prompt, in this order.
const char *const deferred_window_inits[] = {
    "copyrightInit", "relnotesInit", "saveInit", "printInit", "animateInit", "lightInit", "asliceInit", "eraseInit", "iselectInit", "osliceInit", "reflectpInit",
    "segmentInit", "blockplotInit", "bndInit", "curveInit", "lineoutInit", "isoInit", "smatInit", "labelInit",
    "meshInit", "pickInit", "pcInit", "reflInit", "surfInit", "vecInit"};

void init_deferred_windows() {
    gui_trace("init_deferred_windows", "");
    for (const char *name : deferred_window_inits) {
        gui_trace("deferred_init", name);
        call_window_function(name);
    }
}

// Packs busy_picture into an X bitmap, one bit for each pixel and rows padded to whole bytes. The
// lowest bit is the leftmost pixel, so x = 10 sets bit 2 of the row's second byte.
Cursor create_busy_cursor(Widget w) {
    std::vector<std::string> rows = busy_picture();
    int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
    int stride = (width + 7) / 8;
    std::vector<unsigned char> bits(static_cast<std::size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'O')
                bits[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<unsigned char>(1u << (x % 8));
    Display *d = XtDisplay(w);
    // The drawable only tells the server which screen the bitmap is for, so the root window serves
    // while w is not realized.
    Pixmap bitmap = XCreateBitmapFromData(d, XtWindow(w) ? XtWindow(w) : DefaultRootWindow(d),
                                          reinterpret_cast<const char *>(bits.data()),
                                          static_cast<unsigned>(width), static_cast<unsigned>(height));
    XColor black, white;
    black.red = black.green = black.blue = 0;
    white.red = white.green = white.blue = 65535;
    // The same bitmap is both shape and mask, so the dial is drawn in black, the rest is
    // transparent and white never shows. The hot spot is 32 / 2 - 1 = 15 both ways, the dial's
    // centre.
    Cursor c = XCreatePixmapCursor(d, bitmap, bitmap, &black, &white, static_cast<unsigned>(width / 2 - 1),
                                   static_cast<unsigned>(height / 2 - 1));
    // The server needs no bitmap once the cursor exists.
    XFreePixmap(d, bitmap);
    return c;
}

// Returns -1 for a flag other than 0 or 1. Without a realized main window it does nothing and
// returns 0, so it may be called early in start-up.
int set_busy_cursor(int flag) {
    if (flag != 0 && flag != 1) return -1;
    Widget shell = main_shell_widget();
    if (!shell || !XtWindow(shell)) return 0;
    Display *d = XtDisplay(shell);
    if (flag)
        XDefineCursor(d, XtWindow(shell), busy_cursor);
    else
        XUndefineCursor(d, XtWindow(shell));
    // Sends the change now, since a caller about to be busy may not return to the event loop for a
    // while.
    XFlush(d);
    return 0;
}

// The guarded part runs once, while simCloseAll and the quit command are repeated on each call.
void exit_cleanup() {
    if (cleanup_pending) {
        free_pixmap_slots();
        if (private_colormap && main_shell) {
            Display *d = XtDisplay(main_shell);
            // Only a colormap made by create_private_colormap is freed; the default one belongs to
            // the screen.
            if (colormap_in_use != DefaultColormap(d, DefaultScreen(d))) XFreeColormap(d, colormap_in_use);
        }
        hint_shutdown();
        powerwallDestroy();
        cleanup_pending = 0;
    }
    simCloseAll();
    send_quit();
}

int korvex_main(int argc, char **argv) {
    parse_version(KORVEX_VERSION, &version_numbers[0], &version_numbers[1], &version_numbers[2]);
    // From here on, reading standard input gives end of file instead of waiting on the terminal.
    if (!std::freopen("/dev/null", "r", stdin)) std::fputs("korvex: cannot reopen standard input\n", stderr);

    char *executable = nullptr, *data_file = nullptr, *geometry = nullptr, *display_name = nullptr,
         *partition = nullptr;
    int processors = 1;
    take_string(&argc, argv, "x:s", &executable, "Bad -x argument.  Please specify an executable name.\n");
    take_string(&argc, argv, "i:s", &data_file, "Bad -i argument.  Please specify a Brek file.\n");
    take_string(&argc, argv, "geometry:s", &geometry, "Bad -geometry argument.  Please specify a maximum geometry.\n");
    take_string(&argc, argv, "display:s", &display_name,
                "Bad -display argument.  Please specify a valid X display.\n", true);
    if (getarg_remove(&processors, &argc, argv, "np:i") < 0)
        bad_option("Bad -np argument.  Please specify the number of processors.\n");
    take_string(&argc, argv, "p:s", &partition, "Bad -p argument.  Please specify a partition.\n");
    // Looked for after the string options, so a malformed one of those ends the program before the
    // version is printed.
    if (getarg_remove(nullptr, &argc, argv, "version") > 0) {
        std::fprintf(stderr, "Korvex version: %s\n", KORVEX_VERSION);
        std::exit(0);
    }
    if (processors < 1) bad_option("Bad -np argument.  Please specify the number of processors.\n");

    // Copied before XtOpenDisplay, which removes the toolkit options it recognises from argv. The
    // engine thus still receives options such as -xrm that the front end leaves in place.
    std::vector<std::string> engine_args = {"korvexx"};
    for (int i = 1; i < argc; ++i) engine_args.push_back(argv[i]);

    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    // The fallbacks must be set before the display is opened, because Xt builds the display's
    // resource database at that point.
    XtAppSetFallbackResources(app, fallback_resources);
    Display *display = XtOpenDisplay(app, nullptr, "korvex", "Korvex", nullptr, 0, &argc, argv);
    if (!display) {
        XtAppWarning(app, "cannot open display");
        std::exit(1);
    }
    ReleaseTextDrawingsOnDestroy(display);
    posting_allowed = 1;

    WindowManagerAllowance wm = wm_allowance(ServerVendor(display));
    int screen = DefaultScreen(display);
    MainPlacement place =
        place_main_window(DisplayWidth(display, screen), DisplayHeight(display, screen), wm, geometry);
    engine_args.push_back(KVX_FRONT_END_MODE_OPTION);
    // take_string removed -geometry from argv, so it is put back for the engine.
    if (geometry) {
        engine_args.push_back("-geometry");
        engine_args.push_back(geometry);
    }

    main_shell = XtVaAppCreateShell("korvex", "Korvex", applicationShellWidgetClass, display, nullptr);

    Visual *visual = DefaultVisual(display, screen);
    colormap_in_use = DefaultColormap(display, screen);
    // Three zero masks mean that pixels are indices into a colormap, so private cells are needed.
    // With true colour the pixel carries the colour itself.
    private_colormap = visual->red_mask == 0 && visual->green_mask == 0 && visual->blue_mask == 0;
    set_engine_default_colors(display);
    // The default colormap is tried first, and a separate one is made only when that fails. The
    // shell is then given the new map before it is realized below.
    if (private_colormap &&
        alloc_private_color_cells(display, PRIVATE_COLOR_CELLS, colormap_in_use) != 0) {
        create_private_colormap(display, RootWindow(display, screen));
        XtVaSetValues(main_shell, XmNcolormap, colormap_in_use, nullptr);
    }

    init_free_table();
    reset_window_table();
    reset_main_settings();
    active_window = 1;
    // Window 1 is marked only after reset_window_table, so that the reset cannot undo the marks.
    window_table[1].open = 1;
    window_table[1].in_use = 1;
    korvex_top_level = main_shell;
    register_xmstring_converters(app);
    // The shell gets a window on the server but stays unmapped, so realizing it shows nothing on
    // the screen.
    XtVaSetValues(main_shell, XmNmappedWhenManaged, False, XmNwidth, 1, XmNheight, 1, nullptr);
    XtRealizeWidget(main_shell);
    config_read();
    hint_init(display);
    powerwallRegisterActions(app);
    commandInit();
    Widget shell = main_window_init(main_shell, place.geometry);
    // The engine queries this window on its own connection: the server must
    // know it before the engine starts.
    XSync(XtDisplay(shell), False);
    engine_args.push_back("-winid");
    engine_args.push_back(std::to_string(XtWindow(shell)));
    engine_args.push_back(KVX_FRONT_END_VERSION_OPTION);
    engine_args.push_back(KORVEX_VERSION);
    if (private_colormap) {
        char cmap[64];
        // Colormap id and first private cell in decimal, joined by an underscore: id 33 with 172
        // copied cells gives "33_172".
        std::snprintf(cmap, sizeof cmap, "%d_%d", static_cast<int>(colormap_in_use), first_private_cell);
        engine_args.push_back("-cmap");
        engine_args.push_back(cmap);
    }

    paletteInit(main_shell);
    outputInit();
    errorInit(main_shell);
    char *bg = nullptr, *fg = nullptr;
    if (paletteGetDefaultColors(&bg, &fg)) {
        engine_args.push_back("-bgfg");
        engine_args.push_back(bg);
        engine_args.push_back(fg);
        // engine_args holds its own copies of both strings, so they can be freed here.
        std::free(bg);
        std::free(fg);
    }

    // engine_args must be complete by this call; an option added further down would come too late
    // for the engine's command line.
    start_engine(app, executable ? executable : "korvexx", processors, partition, engine_args);

    simInit();
    simAddInput(app);
    preferencesInit();
    movieInit();
    movietipsInit();
    call_window_function("annotInit");
    call_window_function("blockInit");
    call_window_function("groupInit");
    call_window_function("colorInit");
    call_window_function("matselInit");
    call_window_function("specInit");
    call_window_function("exprInit");
    powerwallInit();
    register_qulex_filter();
    fileInit(main_shell, data_file);
    creditsInit();
    cliInit();
    send_view_mode();
    // shell has its window by now. Until this line busy_cursor is 0, which X takes as None, so
    // set_busy_cursor(1) would show the parent's cursor.
    busy_cursor = create_busy_cursor(shell);
    if (posting_allowed) notepad_renumber();
    output_indicator_reset();
    // Default plots are added only when a data file was named, it is the one file open and opening
    // it returned 0.
    if (data_file && open_file_count() == 1 && open_initial_file() == 0) add_default_plots();
    movie_install_handlers(app);
    if (started_hook) started_hook(app);
    // Returns once the application context's exit flag is set, and the clean-up then follows.
    XtAppMainLoop(app);
    exit_cleanup();
    return 0;
}

// The display library: the registry of the 26 display slots, which one is
// active, and each slot's rank, window mode, spin mode and driver.
#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <new>

#include "common/link_lines.h"
#include "engine/data/expr.h"
#include "engine/shell/messages.h"
#include "engine/shell/run_settings.h"
#include "brek/brek.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "engine/windows/anim.h"
#include "engine/windows/viewer.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"
#include "ruv/ruv.h"

DisplaySlot display_slots[MAX_DISPLAYS];
DisplayState display_states[MAX_DISPLAYS];

namespace {
int initialised = 0;
int windows_enabled = 1;
int active = 0;
int default_driver = 7;
int optim2d = 0;
int activate_notify = 1;
int winid_given = 0;
// Whether the aslice builder may run while the slot is in slice pick mode;
// the slice tool allows it while it defines its own slices.
int pick_aslice_allowed[MAX_DISPLAYS];

constexpr int DRIVER_X11 = 4, DRIVER_MESA = 7;
}  // namespace

int windows_initialised() { return initialised; }

bool check_slot(const char *op, int slot)
{
    if (!initialised) {
        ErrorMsg("Display library not initialized.  Must first call InitDisplays");
        return false;
    }
    if (slot < 0 || slot >= MAX_DISPLAYS) {
        ErrorMsgf("(%s) -- Illegal window ID", op);
        return false;
    }
    return true;
}

bool ws_ready(int slot)
{
    return DisplayHasWorkstation(slot) && !wsl_is_closed(slot + 1);
}

void free_pick_data(int slot) { window_hooks().free_pick_data(slot); }

void front_end_line(const char *text)
{
    if (!GetFrontEndMode())
        return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void infof(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string line = ShownFormat(format, ap);
    va_end(ap);
    InfoMsg(line.c_str());
}

int WindowsEnabled() { return windows_enabled; }
void DisableWindows() { windows_enabled = 0; }
void SetWinidGiven(int flag) { winid_given = flag; }
int GetWinidGiven() { return winid_given; }

int ValidDisplayId(int slot) { return slot >= 0 && slot < MAX_DISPLAYS; }

DisplayState *GetDisplayState(int slot)
{
    return ValidDisplayId(slot) ? &display_states[slot] : nullptr;
}

namespace {
// What the windows hold goes at exit, whichever way the engine ends, so
// that nothing of it is left to the system.
void release_displays()
{
    FreeAllTimeStates();
    FreePlotLists();
    for (DisplayState &d : display_states)
        free_option_colors(&d.options);
    ColorFreeAll();
    initialised = 0;
}
}  // namespace

void InitDisplays()
{
    if (initialised)
        return;
    std::atexit(release_displays);
    default_driver = DRIVER_MESA;
    for (DisplaySlot &s : display_slots) {
        s.exists = s.activated = s.grown = 0;
        s.rank = 2;
        s.mode = MODE_NAVIGATE;
        s.spin = 0;
        s.driver = DRIVER_MESA;
    }
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot)
        pick_aslice_allowed[slot] = slot < PICK_ASLICE_SLOTS;
    display_slots[0].activated = 1;
    InitPlotLists();
    initialised = 1;
    active = 0;
    winnew(0);
    if (ActivateDisplay(0) != 0)
        ErrorMsg("(Initialize Display) -- Internal error");
}

namespace {
// Palette entries 0 and 1 follow the workstation's background and
// foreground.  A slot without a window (-nowin) still has its workstation's
// colour table, which Ruv filled with the start-up colours (white on black
// unless -bgfg gave others).
void take_ws_colors(int slot)
{
    ViewState &v = display_states[slot].view;
    if (!ws_ready(slot) && ruv_system_state != RUV_PHOP)
        return;
    float r, g, b;
    uint32_t packed;
    PGetBackground(slot + 1, &r, &g, &b, &packed);
    v.palette[0][0] = r, v.palette[1][0] = g, v.palette[2][0] = b;
    PGetForeground(slot + 1, &r, &g, &b, &packed);
    v.palette[0][1] = r, v.palette[1][1] = g, v.palette[2][1] = b;
}
}  // namespace

namespace {
// The X visual and colour map all viewer windows share, chosen at the first.
XVisualInfo *shared_visual = nullptr;
Colormap shared_colormap = 0;
int first_window = 1;

void choose_colormap(Display *display)
{
    Window root = RootWindow(display, shared_visual->screen);
    XStandardColormap *maps = nullptr;
    int count = 0;
    if (XGetRGBColormaps(display, root, &maps, &count, XA_RGB_DEFAULT_MAP)) {
        for (int i = 0; i < count && !shared_colormap; ++i)
            if (maps[i].visualid == shared_visual->visualid)
                shared_colormap = maps[i].colormap;
        XFree(maps);
    }
    if (!shared_colormap)
        shared_colormap = XCreateColormap(display, root, shared_visual->visual, AllocNone);
}

void open_viewer_window(int slot)
{
    int ws = slot + 1;
    Display *display = GetViewerDisplay();
    if (!first_window) {
        int from = active + 1;
        float r, g, b;
        uint32_t packed;
        PGetBackground(from, &r, &g, &b, &packed);
        PSetBackground(ws, r, g, b);
        PGetForeground(from, &r, &g, &b, &packed);
        PSetForeground(ws, r, g, b);
    }
    if (!shared_visual) {
        shared_visual = static_cast<XVisualInfo *>(PInquireVisualInfo(ws, display, DefaultScreen(display)));
        if (!shared_visual) {
            // A server with GLX can have screens that GLX cannot draw on
            // (an 8-bit one beside a 24-bit one): Mesa draws there.
            PSetDriver(ws, DRIVER_MESA);
            shared_visual = static_cast<XVisualInfo *>(PInquireVisualInfo(ws, display, DefaultScreen(display)));
        }
        if (!shared_visual)
            return;
        choose_colormap(display);
    }
    first_window = 0;
    CreateViewerWindow(slot, shared_visual, shared_colormap);
    SetDisplaySpinModeResource(slot, display_slots[slot].spin);
    PSetDisplayUpdateState(ws, 4, 0);
    PPostStruct(ws, GetFrameRootStruct(slot), 1.0);
    UpdateDeleteResponse();
}
}  // namespace

int winnew(int slot)
{
    if (!check_slot("winnew", slot))
        return -1;
    DisplaySlot &s = display_slots[slot];
    if (s.exists)
        return 0;
    s.exists = 1;
    s.spin = display_slots[active].spin;
    InitWindowState(slot);
    if (slot < MAX_WINDOWS && WindowsEnabled() && GetViewerDisplay())
        open_viewer_window(slot);
    take_ws_colors(slot);
    return 0;
}

int CreateFileDisplay(int slot)
{
    if (!check_slot("CreateFileDisplay", slot))
        return -1;
    if (!display_slots[slot].exists) {
        display_slots[slot].exists = 1;
        InitWindowState(slot);
    }
    return 0;
}

namespace {

// What a deleted window held goes back to the system with the heap's other
// free pages, once they are many: a quarter of what the heap has in use, and
// at least a megabyte.  The heap keeps its free memory warm for the next
// plot (SetLargeBlockPolicy), but a window's widgets and drawing buffers are
// taken from wherever the heap's free space happens to be carved next,
// further on each time, so that windows made and deleted one after another
// left the engine holding a few hundred kilobytes more each time, in pages
// it no longer used.  Giving the pages back costs the system a flush of
// every core's page tables for each run of free pages, so it waits until
// there is much to give: the free pages never grow past the bound.
void give_back_free_pages()
{
    const struct mallinfo2 heap = mallinfo2();
    constexpr size_t kLeast = 1 << 20;
    if (heap.fordblks >= kLeast && heap.fordblks >= heap.uordblks / 4)
        malloc_trim(0);
}

// Deletes window slot; give_back: the heap's free pages may go back to the
// system (not when the engine is ending).
int delete_window(int slot, int destroy_widget, bool give_back)
{
    if (!check_slot("windel", slot))
        return -1;
    DisplaySlot &s = display_slots[slot];
    if (!s.exists) {
        ErrorMsg("(windel) -- Illegal window ID");
        return -1;
    }
    bool viewer = slot < MAX_WINDOWS && WindowsEnabled() && GetViewerDisplay();
    if (viewer && destroy_widget)
        AwaitViewerWindowMapped(slot);
    if (GetLineoutWindow() == slot)
        SetLineoutWindow(-1);
    window_hooks().free_ref_cache(slot);
    s.exists = 0;
    s.activated = 0;
    if (viewer) {
        RemoveToolbar(slot);
        UpdateDeleteResponse();
    }
    EmptyFrames(slot);
    window_hooks().delete_window_curves(slot);
    // A window made again in this slot takes the active window's
    // definitions at its first activation, as a new one does.
    defvar_clear_window(slot);
    if (viewer && GetViewerShell(slot)) {
        DestroyViewerWindow(slot, destroy_widget);
        PSetDriver(slot + 1, 8);
        UpdateDeleteResponse();
    }
    if (give_back)
        give_back_free_pages();
    return 0;
}

}  // namespace

int windel(int slot, int destroy_widget)
{
    return delete_window(slot, destroy_widget, true);
}

void CloseAllDisplays()
{
    if (!initialised)
        return;
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (display_slots[slot].exists)
            delete_window(slot, 1, false);
}

int ActivateDisplay(int slot)
{
    if (!initialised)
        return 1;
    if (!ValidDisplayId(slot) || !display_slots[slot].exists)
        return 2;
    DisplaySlot &s = display_slots[slot];
    if (!s.activated) {
        s.activated = 1;
        s.mode = display_slots[active].mode;
        CopyWindowDBState(active, slot);
        CopyViewState(active, slot);
        CopyAnnotState(active, slot);
        CopyPlotOptions(active, slot);
        defvar_copy_window(active, slot);
        CopyFrameRing(active, slot);
        CopyAnimState(active, slot);
        ResetDataExtents(slot);
        ApplyView(slot);
    }
    SetWindowColorTable(slot);
    SetWindowLights(slot);
    if (slot != active && activate_notify) {
        char line[64];
        std::snprintf(line, sizeof line, LINK_ACTIVATE, slot);
        front_end_line(line);
    }
    active = slot;
    if (GetViewerDisplay()) {
        SetToolbarLockIndicator(slot);
        UpdateActiveIndicators();
    }
    return 0;
}

int winset(int slot)
{
    if (!initialised || !ValidDisplayId(slot) || !display_slots[slot].exists) {
        if (!initialised)
            ErrorMsg("Display library not initialized.  Must first call InitDisplays");
        else
            ErrorMsg("(winset) -- Illegal window ID");
        return -1;
    }
    active = slot;
    return 0;
}

void SetActivateNotify(int flag) { activate_notify = flag; }
int GetActivateNotify() { return activate_notify; }

// Slot 0 before the library is initialised: the data readers and the
// command language ask for it in programs that never open a window.
int GetActiveDisplay() { return active; }

int DisplayExists(int slot)
{
    if (!check_slot("DisplayExists", slot))
        return 0;
    return display_slots[slot].exists;
}

int GetFreeDisplay()
{
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (!display_slots[slot].exists)
            return slot;
    return -1;
}

int *ListDisplays(int *count)
{
    int n = 0;
    for (const DisplaySlot &s : display_slots)
        n += s.exists;
    if (count)
        *count = n;
    if (n == 0)
        return nullptr;
    int *list = static_cast<int *>(std::malloc(sizeof(int) * n));
    if (!list)
        throw std::bad_alloc();
    for (int slot = 0, k = 0; slot < MAX_DISPLAYS; ++slot)
        if (display_slots[slot].exists)
            list[k++] = slot;
    return list;
}

int winnum(int n)
{
    if (n != 1 && n != 2 && n != 4 && n != 8 && n != 9 && n != 16)
        return -1;
    if (WindowsEnabled() && GetViewerDisplay()) {
        if (GetWinidGiven())
            ComputeWindowLayouts();
        RelayoutViewerWindows(n, LayoutForCount(n));
    }
    int count = 0;
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        count += display_slots[slot].exists;
    for (int slot = 0; slot < MAX_WINDOWS && count < n; ++slot)
        if (!display_slots[slot].exists) {
            winnew(slot);
            ++count;
        }
    return 0;
}

int clear(int slot)
{
    if (!check_slot("clear", slot) || !display_slots[slot].exists)
        return -1;
    EmptyFrames(slot);
    SetDisplayRank(slot, 2);
    ResetDataExtents(slot);
    free_pick_data(slot);
    window_hooks().free_ref_cache(slot);
    display_states[slot].annot.title.drawn = 0;
    display_states[slot].annot.title.name[0] = '\0';
    ResetSliceTransform(slot);
    if (WindowsEnabled() && GetViewerDisplay())
        ShowToolbarMode(slot, 5);
    if (display_slots[slot].driver != default_driver) {
        display_slots[slot].driver = default_driver;
        if (ws_ready(slot))
            PSetDriver(slot + 1, default_driver);
    }
    return 0;
}

void ClearAllDisplays()
{
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (display_slots[slot].exists)
            clear(slot);
}

int GetDisplaySize(int slot, float *xmin, float *xmax, float *ymin, float *ymax)
{
    if (!check_slot("GetDisplaySize", slot))
        return -1;
    *xmin = 0, *xmax = 1, *ymin = 0, *ymax = 1;
    return 0;
}

int GetWindowWorkstation(int slot)
{
    return check_slot("GetWindowWorkstation", slot) ? slot + 1 : 0;
}
int GetWindowViewindex0(int slot)
{
    check_slot("GetWindowViewindex0", slot);
    return 0;
}
int GetWindowViewindex1(int slot) { return check_slot("GetWindowViewindex", slot) ? 1 : 0; }
int GetWindowViewindex2(int slot) { return check_slot("GetWindowViewindex", slot) ? 2 : 0; }
int GetWindowViewindex3(int slot) { return check_slot("GetWindowViewindex", slot) ? 3 : 0; }

int SetDisplayRank(int slot, int rank)
{
    if (!check_slot("SetDisplayRank", slot))
        return -1;
    if (rank < 1 || rank > 3) {
        ErrorMsg("(SetDisplayRank) -- Illegal rank");
        return -1;
    }
    display_slots[slot].rank = rank;
    if (rank != 2)
        free_pick_data(slot);
    return 0;
}

int GetDisplayRank(int slot)
{
    return check_slot("GetDisplayRank", slot) ? display_slots[slot].rank : 0;
}

int SetDisplay2dMode(int slot, int mode)
{
    if (!check_slot("SetDisplay2dMode", slot))
        return -1;
    display_slots[slot].mode = mode;
    if (mode != MODE_PICK && mode != MODE_SLICEPICK)
        free_pick_data(slot);
    return 0;
}

int GetDisplay2dMode(int slot)
{
    return check_slot("GetDisplay2dMode", slot) ? display_slots[slot].mode : 0;
}

void SetPickAsliceAllowed(int slot, int flag)
{
    if (ValidDisplayId(slot))
        pick_aslice_allowed[slot] = flag;
}

int GetPickAsliceAllowed(int slot) { return ValidDisplayId(slot) ? pick_aslice_allowed[slot] : 0; }

int SetDisplaySpinMode(int slot, int mode)
{
    if (!check_slot("SetDisplaySpinMode", slot))
        return -1;
    display_slots[slot].spin = mode;
    return 0;
}

int GetDisplaySpinMode(int slot)
{
    return check_slot("GetDisplaySpinMode", slot) ? display_slots[slot].spin : 0;
}

int DisplayHasWorkstation(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    return slot >= MAX_WINDOWS || windows_enabled;
}

int WorkstationHasDisplay(int ws) { return DisplayHasWorkstation(ws - 1); }

int DisplayHasPlots(int slot)
{
    return ValidDisplayId(slot) && display_slots[slot].current && display_slots[slot].current->list;
}

void SetDefaultDisplayDriver(int type) { default_driver = type; }

int SetDisplayDriver(int ws, int type)
{
    if (!ValidDisplayId(ws - 1))
        return -1;
    display_slots[ws - 1].driver = type;
    return 0;
}

int GetDisplayDriver(int ws)
{
    return ValidDisplayId(ws - 1) ? display_slots[ws - 1].driver : 0;
}

void SetOptim2d(const char *word)
{
    if (!word)
        return;
    int value;
    if (std::strcmp(word, "on") == 0)
        value = 1;
    else if (std::strcmp(word, "off") == 0)
        value = 0;
    else {
        ErrorMsg("Illegal option to optim2d.");
        return;
    }
    if (initialised && display_slots[active].driver == DRIVER_MESA && value != optim2d) {
        for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
            if (!display_slots[slot].exists || display_slots[slot].rank == 3 || !ws_ready(slot))
                continue;
            PSetDriver(slot + 1, value ? DRIVER_X11 : DRIVER_MESA);
            PUpdateWorkstation(slot + 1, 1);
        }
    }
    optim2d = value;
}

int GetDisplayOptim2d()
{
    int d = display_slots[active].driver;
    return d == DRIVER_X11 || (d == DRIVER_MESA && optim2d);
}

void CheckDisplayDriver(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    DisplaySlot &s = display_slots[slot];
    if (s.driver == DRIVER_MESA && optim2d) {
        if (ws_ready(slot))
            PSetDriver(slot + 1, s.rank == 3 ? DRIVER_MESA : DRIVER_X11);
    } else if (s.driver == DRIVER_X11 && s.rank == 3) {
        s.driver = DRIVER_MESA;
        optim2d = 1;
        if (ws_ready(slot))
            PSetDriver(slot + 1, DRIVER_MESA);
        SetWindowLights(slot);
        WarningMsg(GetFrontEndMode() ? "Switching to the software renderer"
                                     : "Switching to the software renderer since it\nis not possible "
                                       "to render a 3d image\nwith the X11 driver.");
    }
}

// The active window and the management of the engine's viewer windows:
// switching, Add, Delete, Clear, layouts, iconifying everything with the
// main window, and the engine's "Cleared" messages.
#include "gui/shell/window_manage.h"

#include "gui/controls/light_window.h"
#include "gui/controls/palette.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/widgets.h"

#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// Each viewer window has an entry in window_table, while the live controls show only
// active_window. Switching saves the live settings into the old entry and loads the new one's, and
// send_command passes the matching commands to the engine. An entry's open flag means the window
// counts and has a button; in_use means its file, variables and plots are filled in, which waits
// for its first activation. Clear requests only send a command: the plot records change when
// proc_cleared_message receives the engine's answer. Loops over windows start at 1.
int active_window = 1;

namespace {

// Indexed by slot. A slot whose hooks were not set has null members, and each use tests for that
// first.
ControlWindowHooks control_hooks[CONTROL_SLOTS];
// Maintain view and Maintain data of each window while it is not active.
int maintain_flags[WINDOW_TABLE_SIZE][2];

// Takes the pointer by reference and nulls it, so a second release does nothing. A record from a
// slot without free_record goes to std::free, so it has to come from malloc.
void release_record(int slot, void *&stored) {
    if (!stored) return;
    if (control_hooks[slot].free_record)
        control_hooks[slot].free_record(stored);
    else
        std::free(stored);
    stored = nullptr;
}

// store 1: the main window's flags into window n's record; 0: back.
void window_maintain_flags(int n, int store) {
    if (store) {
        maintain_flags[n][0] = main_settings.maintain_view;
        maintain_flags[n][1] = main_settings.maintain_data;
    } else {
        main_settings.maintain_view = maintain_flags[n][0];
        main_settings.maintain_data = maintain_flags[n][1];
    }
}

// Window n takes the active window's file, time state, variables, plots
// and material, block and group counts.
void fill_from_active(int n) {
    WindowState &to = window_table[n];
    // A window is not filled from itself: its own lists would be lost.
    if (n == active_window) {
        // Reached when the active window itself is not yet in use, for example
        // set_active_window(1, 0) while active_window is still 1.
        to.in_use = 1;
        return;
    }
    const WindowState &from = window_table[active_window];
    to.current_file = from.current_file;
    to.state_index = from.state_index;
    to.state_count = from.state_count;
    to.time = from.time;
    to.first_time = from.first_time;
    to.last_time = from.last_time;
    to.variable_count = from.variable_count;
    to.variable_names = copy_texts(from.variable_names, from.variable_count);
    to.variable_types = copy_ints(from.variable_types, from.variable_count);
    to.plots = copy_plot_list(from.plots);
    // Each plot is entered in window n's own use list; delete_active_window takes the entries out
    // again one by one.
    for (PlotRecord *p = to.plots; p; p = p->next) use_list_add_plot(n, p->type, p->id);
    to.in_use = 1;
    to.material_count = from.material_count;
    to.materials = copy_ints(from.materials, from.material_count);
    to.material_second = copy_ints(from.material_second, from.material_count);
    to.block_count = from.block_count;
    to.first_block = from.first_block;
    to.group_count = from.group_count;
    to.first_group = from.first_group;
    matselCopyWindowSelection(active_window, n);
}

// Leaves null pointers and a zero count, so a repeated call is harmless. fill_from_active
// overwrites these pointers without freeing them, so a used entry must pass through here before it
// is filled again.
void free_window_data(WindowState &w) {
    free_window_variables(w);
    std::free(w.materials);
    w.materials = nullptr;
    std::free(w.material_second);
    w.material_second = nullptr;
    w.material_count = 0;
}

int open_window_count() {
    int open = 0;
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) open += window_table[w].open ? 1 : 0;
    return open;
}

// A newly opened window: its button, its palette and its lights.
void open_window(int n) {
    // in_use is left alone, so set_active_window still fills the window on its first activation.
    // Palette and lights are up to the callers.
    window_table[n].open = 1;
    main_show_window_button(n, 1);
}

// Resets the drawn flags of window n's plots, shows its hidden plots again
// and drops its curves.  Returns whether a hidden plot was shown.
bool clear_one_window(int n) {
    WindowState &w = window_table[n];
    bool shown = false;
    for (PlotRecord *p = w.plots; p; p = p->next) {
        p->flags &= ~PLOT_DRAWN;
        if (p->flags & PLOT_HIDDEN) {
            p->flags &= ~PLOT_HIDDEN;
            rebuild_plot_label(p);
            shown = true;
        }
    }
    w.defvar_counter = 0;
    curveClearPending(n);
    // Runs after the loop, so the walk over the plots never meets a record removed here. The main
    // window needs a refresh only if it is showing window n.
    if (delete_plots_of_type(n, PLOT_CURVE) != 0 && n == active_window) refresh_main_window();
    return shown;
}

// The windows iconified with the main window, to map again with it.
std::set<Widget> &iconified_shells() {
    static std::set<Widget> shells;
    return shells;
}

// An unrealized shell has no X window to ask about, hence the first test. Anything but IsUnmapped
// counts as up, including a window mapped under an unmapped ancestor.
bool shell_is_up(Widget shell) {
    if (!XtIsRealized(shell)) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a)) return false;
    return a.map_state != IsUnmapped;
}

// Every top-level shell of the front end other than the main shell.
template <class Visit>
void for_each_other_shell(Widget parent, Visit visit) {
    // Follows popup lists only, not ordinary children. The recursion also passes through the main
    // shell and shells that are not top-level, so popups hanging from those are still visited.
    if (!parent) return;
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        Widget shell = parent->core.popup_list[i];
        if (shell != main_shell_widget() && XtIsTopLevelShell(shell)) visit(shell);
        for_each_other_shell(shell, visit);
    }
}

}  // namespace

void set_control_window_hooks(int slot, const ControlWindowHooks &hooks) {
    if (slot >= 0 && slot < CONTROL_SLOTS) control_hooks[slot] = hooks;
}

void release_window_controls(int n) {
    if (n < 0 || n >= WINDOW_TABLE_SIZE) return;
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        if (slot != CONTROL_LINEOUT) release_record(slot, window_table[n].control_settings[slot]);
}

// With n equal to the current window, the settings just saved are loaded straight back and the
// display is refreshed. A send of 0 switches without queueing winset.
void set_active_window(int n, int send) {
    if (n < 1 || n > ENGINE_WINDOWS) return;
    int old = active_window;
    // Must come before active_window changes, because the filling copies from the active window.
    if (!window_table[n].in_use) fill_from_active(n);
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot) {
        if (!control_hooks[slot].new_attributes) continue;
        void *&stored = window_table[old].control_settings[slot];
        release_record(slot, stored);
        stored = control_hooks[slot].new_attributes();
    }
    window_maintain_flags(old, 1);
    active_window = n;
    window_maintain_flags(n, 0);
    if (n != old) {
        paletteLoadWindow(n);
        lightLoadWindow(n);
    }
    refresh_main_window();
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot) {
        void *&stored = window_table[n].control_settings[slot];
        // The material selection window keeps its own per-window sets.
        if (slot != CONTROL_MATERIAL && control_hooks[slot].set_attributes) control_hooks[slot].set_attributes(stored);
        // The live controls hold the settings now, so the record goes; the next switch away makes
        // a new one. Material records are released too, though not loaded.
        release_record(slot, stored);
    }
    curveAddPendingPlots(n);
    if (send) {
        char text[32];
        std::snprintf(text, sizeof text, "winset %d\n", n);
        send_command(text);
    }
}

// Takes the lowest closed number: with 1 and 3 open, the new window is 2. The palette is copied
// before the switch, while active_window still names the source window.
void add_window() {
    for (int n = 1; n < WINDOW_TABLE_SIZE; ++n) {
        if (window_table[n].open) continue;
        open_window(n);
        send_command("winnew\n");
        paletteCopyWindow(n, active_window);
        set_active_window(n, 1);
        lightSendCommand(1, 0);
        return;
    }
    show_message(0, "You have exceeded the maximum number of windows.");
}

void delete_active_window(int send) {
    // Freed on both ways out: the refusal to delete the last window and the normal path.
    void *lineout = lineoutNewAttributes();
    if (open_window_count() <= 1) {
        show_message(0, "You can not delete the last window.");
        lineoutFreeAttributes(lineout);
        return;
    }
    int gone = active_window;
    window_table[gone].open = 0;
    window_table[gone].in_use = 0;
    main_show_window_button(gone, 0);
    if (lineout_targets_window(lineout, gone)) {
        lineoutSetNewWindowPending(1);
        lineoutSetAttributes(lineout);
        lineoutSendCommand();
    }
    lineoutFreeAttributes(lineout);
    if (send) {
        char text[48];
        // windel carries no number, so winset selects the window first.
        std::snprintf(text, sizeof text, "winset %d;windel\n", gone);
        send_command(text);
    }
    paletteResetWindow(gone);
    // The window's copy of the file and its plots go with it, so that a
    // later Add fills it afresh.
    while (PlotRecord *p = window_table[gone].plots) {
        // The record is unlinked first, and its id is read for the use list before free_plot ends
        // it.
        window_table[gone].plots = p->next;
        use_list_remove_plot(gone, p->id);
        free_plot(p);
    }
    free_window_data(window_table[gone]);
    // The lowest-numbered other open window becomes active; the count check above ensures there is
    // one.
    for (int n = 1; n < WINDOW_TABLE_SIZE; ++n)
        if (n != gone && window_table[n].open) {
            set_active_window(n, 1);
            return;
        }
}

void clear_all_windows() { send_command("clear all\n"); }

void clear_window(int n) {
    char text[48];
    std::snprintf(text, sizeof text, "winset %d;clear\n", n);
    send_command(text);
}

// Only opens windows, never closes them: with 1 and 3 open, a layout of 4 opens 2 and 4, while a
// layout of 1 opens nothing.
void mainLayoutMenuCB(int windows) {
    char text[32];
    std::snprintf(text, sizeof text, "winnum %d\n", windows);
    send_command(text);
    int open = open_window_count();
    for (int n = 1; n < WINDOW_TABLE_SIZE && open < windows; ++n) {
        if (window_table[n].open) continue;
        open_window(n);
        paletteCopyWindow(n, active_window);
        int was = active_window;
        // lightSendWindow takes no window argument, so active_window is switched around the call.
        // A full set_active_window would also save and load controls and queue a winset.
        active_window = n;
        lightSendWindow();
        active_window = was;
        ++open;
    }
    if (open < windows && windows <= ENGINE_WINDOWS)
        show_message(0, "Internal error in mainLayoutMenuCB().\n\nContact Korvex developer.");
    lineoutSendCommand();
}

void flip_main_window() {
    main_settings.layout = main_settings.layout ? 0 : 1;
    set_main_layout(main_settings.layout);
}

// Returns 0 for a line it handled and -1 for any other text or a window number out of range. In
// "Cleared window 3" the number is read from offset 15.
int proc_cleared_message(char *line) {
    bool shown = false;
    if (std::strncmp(line, "Cleared all windows", 19) == 0) {
        // The call stands left of the ||, so every window is cleared even after one has reported a
        // hidden plot.
        for (int n = 1; n < WINDOW_TABLE_SIZE; ++n) shown = clear_one_window(n) || shown;
    } else if (std::strncmp(line, "Cleared window ", 15) == 0) {
        int n = 0;
        if (std::sscanf(line + 15, "%d", &n) != 1 || n < 1 || n > ENGINE_WINDOWS) return -1;
        shown = clear_one_window(n);
    } else {
        return -1;
    }
    if (shown) refresh_plot_list();
    return 0;
}

void main_structure_cb(Widget, XtPointer, XEvent *event, Boolean *) {
    Widget top = korvex_top_level;
    if (event->type == UnmapNotify) {
        hint_hide();
        // Starts afresh at each unmap. Shells that are already down are not recorded, so they stay
        // down when the main window returns.
        iconified_shells().clear();
        auto iconify = [](Widget shell) {
            if (!shell_is_up(shell)) return;
            XIconifyWindow(XtDisplay(shell), XtWindow(shell), 0);
            iconified_shells().insert(shell);
        };
        for_each_other_shell(top, iconify);
        send_command("winicon all\n");
    } else if (event->type == MapNotify) {
        for (Widget shell : iconified_shells())
            if (XtIsRealized(shell)) XMapWindow(XtDisplay(shell), XtWindow(shell));
        // Emptied so that another MapNotify without an unmap between maps nothing again.
        iconified_shells().clear();
        send_command("windeicon all\n");
    }
}

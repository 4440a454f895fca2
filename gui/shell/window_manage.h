// The active window, window management and operator application.
//
// The front end mirrors the engine's sixteen viewer windows in
// window_table and keeps exactly one of them active; every command for
// "the window" goes to active_window (1..16; the engine's own messages
// count from 0 in "activate" and "delete:" and from 1 in "Cleared").
// Operators are put in front of the affected plots' chains of the active
// window and reach the engine when those plots are replotted.
#ifndef KVX_GUI_WINDOW_MANAGE_H
#define KVX_GUI_WINDOW_MANAGE_H

#include <X11/Intrinsic.h>

// ---------------------------------------------------------------------------
// Active window and window management
// ---------------------------------------------------------------------------

extern int active_window;  // 1..16

// Makes window n (1..16) active; a window not filled yet is filled from the
// old active one.  With send 1, "winset n" goes to the engine at the end.
void set_active_window(int window, int send);
// Window>Add: opens the first closed window and makes it active.
void add_window();
// Window>Delete (send 1) and the engine's "delete:" (send 0).
void delete_active_window(int send);
// Window>Clear all: "clear all"; the lists change when the engine answers.
void clear_all_windows();
// "winset n;clear" (the last plot of a window was deleted).
void clear_window(int window);
// Window>Layout with 1, 2, 4, 8, 9 or 16 windows.
void mainLayoutMenuCB(int windows);
// Window>Flip Main window; set_main_layout (main_window.h) does the layout.
void flip_main_window();
// The engine's "Cleared window N" / "Cleared all windows": 0 when the line
// was one of them, -1 otherwise (the reader then logs it).
int proc_cleared_message(char *line);
// Structure-notify handler of the main shell: iconifies and de-iconifies
// every other window with it.
void main_structure_cb(Widget w, XtPointer client, XEvent *event, Boolean *go_on);

// The control windows whose settings follow the active window, by their
// slot in WindowState::control_settings.  A window registers how to take
// its current settings as a record, how to show a record (none: its
// defaults) and how to free one; a switch stores the old window's record
// and hands the new window's to it.  The material window only copies its
// own per-window sets (matselCopyWindowSelection).
enum ControlSlot {
    CONTROL_MATERIAL = 0, CONTROL_SPECIES, CONTROL_BLOCKS, CONTROL_GROUPS, CONTROL_COLOR_TABLE,
    CONTROL_ANNOTATION, CONTROL_ANIMATION, CONTROL_LINEOUT, CONTROL_SLOTS
};
struct ControlWindowHooks {
    void *(*new_attributes)();
    void (*set_attributes)(void *record);
    void (*free_record)(void *record);  // none: free()
};
void set_control_window_hooks(int slot, const ControlWindowHooks &hooks);
// Gives back the records window n keeps for the control windows, but the
// line-out window's, which that window keeps across a reset of the table.
void release_window_controls(int n);

// ---------------------------------------------------------------------------
// Operator application (Operators menu with flag 0; an operator window's
// Apply that found no operator of its kind, on a yes, with flag 1)
// ---------------------------------------------------------------------------

// flag 0: the new operator gets a copy of its window's default record
// (new_attributes); 1: of the window's current, unapplied record
// (the window's current-record hook, see operator_current_record).
void apply_aslice_operator(int flag);
void apply_erase_operator(int flag);
void apply_iselect_operator(int flag);
void apply_matsel_operator(int flag);
void apply_oslice_operator(int flag);
void apply_reflect_operator(int flag);
void apply_segment_operator(int flag);
void remove_last_operator();
void remove_all_operators();

// An operator window registers how to copy its current (not yet applied)
// record; without one, flag 1 falls back to the default record.
void set_operator_current_record(int type, void *(*current)());
// The segment window's validation of its entries against the active
// window's data: -1 stops the segment operator (the window has said why).
void set_segment_validate(int (*validate)());

// ---------------------------------------------------------------------------
// Curve window hooks called here (the curve window defines them)
// ---------------------------------------------------------------------------

// The curves the engine announced for a window while it was not active
// become its plots when it becomes active.
void curveAddPendingPlots(int window);
// The engine cleared the window: its announced curves are dropped.
void curveClearPending(int window);

#endif

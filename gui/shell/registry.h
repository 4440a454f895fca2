// The window registry: the functions of the plot and operator windows by
// type code and of the control windows the menus open by name; then the
// windows' entry points that the shell, or a window of the other window
// folder, calls.
#ifndef KVX_GUI_REGISTRY_H
#define KVX_GUI_REGISTRY_H

#include "gui/shell/plot_list.h"

struct TypeWindowFunctions {
    const char *window;  // the window's prefix ("pc", "oslice"); none for 4, 8, 20
    void *(*new_attributes)();                           // a record from the current settings
    void *(*copy_attributes)(const void *record);        // none: the plot gets no record
    void (*set_attributes)(void *record);                // SetAttributes (record or none)
    // Plots: the attribute command up to the pop options.
    void (*format_command)(int window, int *counter, PlotRecord *plot, int no_redraw);
    // Operators: the expression text (expression operators) or the plot
    // options (reflect, erase).
    void (*format_operator)(OperatorNode *node);
    void (*show)();
    void (*apply)();
    int *created;  // the window exists (for Auto update); none: never
    void (*free_attributes)(void *record) = nullptr;  // records that own storage; none: free()
};
extern TypeWindowFunctions type_windows[TYPE_CODES];

// Control windows reached by name from the menus.
struct NamedWindowFunction {
    const char *name;  // "fileShow", "animateShow", ...
    void (*function)();
};
void (*window_function(const char *name))();
void call_window_function(const char *name);

// ---------------------------------------------------------------------------
// Window entry points the shell calls, and the calls between the plot and
// operator windows and the control windows (each folder reaches the other
// only through these declarations)
// ---------------------------------------------------------------------------

// Curves: the label letters and the reference-line mark of a curve plot.
const char *curve_label(const PlotRecord *plot);
int curve_is_lineout(const PlotRecord *plot);
void lineoutSendCommand();
void reflSendVariable();
void pickSendCommand();
void pickUpdateWidgets();
// Segment operator records keep the name of the variable defined for them.
void segment_set_name(OperatorNode *node, const char *name);

void simOpen(int window, int sim_id);
void simContinuePlotted(int window);
void saveAutoSave(int window);
void paletteSwapColors(int window);
void paletteReadConfig();
void paletteSendCommand(int a, int b, int c);
void relnotesShow();

// The material window and the species window keep their material
// selections in step.
void matselSetSelectedMaterials(int count, const unsigned char *flags);
void specSetSelectedMaterials(int count, const unsigned char *flags);

#endif

// State shared by the files of the windows layer; nothing outside
// engine/windows includes this.
#ifndef KVX_ENGINE_WINDOWS_INTERNAL_H
#define KVX_ENGINE_WINDOWS_INTERNAL_H

#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"

// One display slot's registry entry.
struct DisplaySlot {
    int exists = 0;
    int activated = 0;
    int grown = 0;
    int geometry[4] = {0, 0, 0, 0};  // x, y, width, height before wingrow
    int rank = 2;                    // 1 curve, 2 two-, 3 three-dimensional
    int mode = 278;                  // winmode code
    int spin = 0;
    int driver = 7;
    PlotFrame *first = nullptr;      // frame ring
    PlotFrame *current = nullptr;
    int nframes = 0;
};

extern DisplaySlot display_slots[MAX_DISPLAYS];
extern DisplayState display_states[MAX_DISPLAYS];

// Window modes (winmode codes).
// (MODE_SLICEPICK is public: the slice builders refuse to run in it.)
constexpr int MODE_NAVIGATE = 278, MODE_ZOOM = 168, MODE_LINEOUT = 170, MODE_PICK = 152,
              MODE_CENTERPICK = 154;

// Reports "(op) -- Illegal window ID" or the missing initialisation; true
// when the slot may be used.
bool check_slot(const char *op, int slot);
// The slot has a Ruv workstation that is open, so Ruv calls reach it.
bool ws_ready(int slot);
// Frees the slot's pick data and line-out cache (the curve layer's).
void free_pick_data(int slot);
// Printed with "%s" into a line for the front end on standard output, in
// front-end message mode only.
void front_end_line(const char *text);

// A formatted line through InfoMsg (which adds its own newline); names
// given to %s are shown as ShownText shows them.
void infof(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The frame ring of the plot list.
void init_plot_pool();
// Frees a plot node's material, species and block selections.
void free_node_arrays(PlotNode *node);
// A malloc'd copy of count ints, none for an empty list; std::bad_alloc
// when memory runs out.
int *dup_ints(const int *values, int count);
void write_frame_root(const PlotFrame *frame);

// Plot options: frees the colour lists of a record set.
void free_option_colors(PlotOptions *o);

#endif

// Registrations of the window and view commands, the appearance, animation
// and output commands, the plot commands and the data file commands.
#ifndef KVX_ENGINE_HANDLE_REGISTER_H
#define KVX_ENGINE_HANDLE_REGISTER_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Most plot kinds one plot command names.
constexpr int PLOT_MAX_KINDS = 13;
// The plot kind of the pair iso wdata.
constexpr int PLOT_KIND_ISOWDATA = 94;

// The plot kinds (keyword ids) a plot command's converted arguments name,
// at most PLOT_MAX_KINDS: iso immediately followed by wdata is one
// isowdata.  The count.
int plot_arg_kinds(int n_named, int n_pos, PtCell **args, int *kinds);

// Registers the rows (part of sym_init_korvex).
void sym_init_window_commands();
void sym_init_appearance_commands();
void sym_init_plot_commands();
void sym_init_data_file_commands();

#endif

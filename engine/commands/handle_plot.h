// Handlers of the plot list commands of the active window: plot adds plots
// of the named kinds, replot draws named plots again, delete removes named
// plots, hide and unhide hide or show named plots and curves, newplot,
// clear and redraw empty or draw windows.
#ifndef KVX_ENGINE_HANDLE_PLOT_H
#define KVX_ENGINE_HANDLE_PLOT_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

PtCell *handle_plot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_replot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_delete(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
// hide and unhide: an invoked name beginning with "un" shows.
PtCell *handle_hide(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
// newplot and clear empty the active window (clear all: every window);
// redraw draws it (redraw all: every window) at once, even in a batch.
PtCell *handle_newplot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_clear(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_redraw(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif

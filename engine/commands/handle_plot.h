// Handlers of the plot list commands of the active window: plot adds plots
// of the named kinds, replot draws named plots again, delete removes named
// plots, hide and unhide hide or show named plots and curves.
#ifndef KVX_ENGINE_HANDLE_PLOT_H
#define KVX_ENGINE_HANDLE_PLOT_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

PtCell *handle_plot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_replot(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_delete(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
// hide and unhide: an invoked name beginning with "un" shows.
PtCell *handle_hide(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif

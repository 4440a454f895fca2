// The legend, banner and timeformat commands: the annotation settings of
// the active window.
#ifndef KVX_ENGINE_HANDLE_ANNOT_H
#define KVX_ENGINE_HANDLE_ANNOT_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

PtCell *handle_legend(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_banner(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_timeformat(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif

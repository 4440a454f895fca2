// Handlers of the output commands: foutput opens a display file that
// receives every later picture; printwin and savewin store their settings
// when given options and print or save the active window when given none.
#ifndef KVX_ENGINE_HANDLE_OUTPUT_H
#define KVX_ENGINE_HANDLE_OUTPUT_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

PtCell *handle_foutput(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_printwin(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_savewin(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif

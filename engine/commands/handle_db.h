// The data file and live-simulation commands: open, close, cd, ls and the
// sim commands become input records for the executor; listdb, pwd, inq and
// minmax act at once; replace opens a file and redraws the window from it.
#ifndef KVX_ENGINE_HANDLE_DB_H
#define KVX_ENGINE_HANDLE_DB_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// open, close, cd, simopen, simclose, simcont and simpause: the input
// record of the command the entry names.
PtCell *handle_input(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_ls(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_listdb(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_pwd(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_inq(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_minmax(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_replace(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

// After each statement: every window whose current file was read anew
// since (a file replaced or written on disk, CheckShownFiles and
// GetWindowDB, engine/windows/dbstate.h) is drawn again from the new file,
// its plots and its header (name, cycle, time), so that what it shows
// agrees with what its picks and minmax read.
void RedrawWindowsReadAgain();

#endif

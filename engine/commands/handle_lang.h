// The language and control commands: conditional and sequential
// evaluation, tests for defined names, messages, debugging switches, the
// history and the timing report, pausing, command files, the shell, the
// environment, and the end of the engine.
#ifndef KVX_ENGINE_HANDLE_LANG_H
#define KVX_ENGINE_HANDLE_LANG_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// The file descriptors the data library's call trace may be written to.
constexpr int DEBUG_API_MIN_FD = 1;
constexpr int DEBUG_API_MAX_FD = 2;

// Whether an if condition holds: present, a number that truncates to
// nonzero (other kinds pass this test), and a non-empty text.
bool lang_condition_holds(const PtCell *condition);

// Copies a file to standard output; 0, or -1 after "cat: NAME: reason" on
// standard error.  A leading "~/" stands for the home directory.
int lang_cat_file(const char *name);
// Runs a command line with /bin/sh -c and waits for it; the shell's exit
// status, or -1 when it could not be run.
int lang_run_shell(const char *command);

// The handlers (engine/lang/symtab.h's SymHandler).
PtCell *handle_if(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_progn(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_defined(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_echo(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_error(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_warning(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_debug(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_history(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_monitor(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_pause(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_source(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_sh(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_cat(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_setenv(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_end(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

#endif

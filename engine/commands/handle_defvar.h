// The defvar and tdefvar commands, the plot operator functions of the pop
// option, and the converters that turn arguments into expression nodes.
// The expression builders themselves (handle_expr_*) are declared in
// engine/commands/defvar_builders.h.
#ifndef KVX_ENGINE_HANDLE_DEFVAR_H
#define KVX_ENGINE_HANDLE_DEFVAR_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

struct ExpNode;

// The node index of a defvar operand: a number becomes a float-constant
// node, a name a variable node, an expression cell gives its own node;
// -1 for anything else (or when the pools are full).
int arg_to_expr(PtCell *cell);
// The value of a pop option: a new deep copy of the plot operation just
// built (the caller owns it, exptree_free), or none for off and errors.
ExpNode *arg_pop_option(const PtCell *cell);

PtCell *handle_defvar(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_tdefvar(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_clipp(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_reflectp(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
PtCell *handle_symmetry(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

// Replays one stored definition for window (display slot plus 1) when it
// is safe: name an identifier, expression free of ';' and line breaks and
// made of expression functions only.  0 defined, -1 refused or failed.
// Registering the commands installs it for the data files' definitions.
int defvar_replay(int window_plus_1, const char *name, const char *expression);

// Registers defvar, tdefvar, clipp, reflectp and symmetry.
void sym_init_defvar_commands();

#endif

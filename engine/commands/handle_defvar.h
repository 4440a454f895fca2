// The defvar and tdefvar commands, the plot operator functions of the pop
// option, and the converters that turn arguments into expression nodes.
// The expression builders themselves (handle_expr_*) are declared in
// engine/lang/syntax.h.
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

// Registers defvar, tdefvar, clipp, reflectp and symmetry.
void sym_init_defvar_commands();

#endif

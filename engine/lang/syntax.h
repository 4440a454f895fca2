// The syntax symbols the grammar rests on (Assign, List, ExpandAlias), with
// the helpers that recognise their calls.
#ifndef KVX_ENGINE_SYNTAX_H
#define KVX_ENGINE_SYNTAX_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Help format of the three syntax symbols.
constexpr const char *SYNTAX_HELP = "%s\nInternal functions.  Do not use.";

// The table entries of the syntax symbols themselves (no alias applies).
SymTabEntry *sym_list_entry();     // List, a command
SymTabEntry *sym_assign_entry();   // Assign, an operator

// 1 when the cell is a call: a list cell whose car is a function cell.
int pt_is_call(const PtCell *cell);
// 1 when the cell is a list value: a call of List ({a b c}, a:b:c).
int pt_is_list(const PtCell *cell);
// The argument chain of a call (cdr of the call cell), none for other cells.
PtCell *pt_call_args(const PtCell *call);
// Builds the call of entry invoked as the name with the argument chain
// (its own whatever happens, as the constructors take their cells).
PtCell *pt_new_call(SymTabEntry *entry, const char *invoked_as, PtCell *args);

// The handler of Assign and List: the call itself as data, holding the
// evaluated arguments (their slots are cleared: the result owns them).
PtCell *handle_assign(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);
// The handler of ExpandAlias: expands a command alias and runs it.
PtCell *handle_expand_alias(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos,
                            PtCell **args);

#endif

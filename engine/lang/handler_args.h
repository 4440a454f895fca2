// What every handler shares with the language: its arguments read (an
// absent one reads as empty text, 0 or 0.0), the wording of argument
// errors, and the call trace.  The handlers of engine/commands and the
// language's own (alias) read their arguments with these.
#ifndef KVX_ENGINE_LANG_HANDLER_ARGS_H
#define KVX_ENGINE_LANG_HANDLER_ARGS_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

// Positional argument i (from 0): the slot after the named ones.
PtCell *handle_positional(int n_named, PtCell **args, int i);

// The three views of an argument; an absent one reads as "", 0 and 0.0.
const char *arg_text(const PtCell *cell);
int arg_int(const PtCell *cell);
double arg_num(const PtCell *cell);

// The call dump, when the debug switch handle is on.
void handle_trace(const char *invoked_as, const SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

// The argument-error vocabulary.  The argument is counted from 1 and the
// function named as invoked.
void handle_arg_error(int argno, const char *value, const char *invoked_as, const char *what);  // "arg-%d `%s' of function `%s' %s"
void handle_arg_problem(int argno, const char *invoked_as, const char *what);  // "arg-%d of function `%s' %s"
void handle_too_many_args(const char *invoked_as);  // "too many arguments for function `%s'"
// A count (or order) that would make a command run or allocate without end:
// false after "(%s) -- %s must be at most %d." (command, argument, limit).
bool handle_count_within(const char *invoked_as, const char *argument, long long value, int limit);

// The items of a List call (at most max), or the cell itself as one item
// (when max > 0).  The count.
int arg_list_items(PtCell *cell, PtCell **items, int max);
// Single-precision numbers of a list or of one number (at most max); a
// count of 0 is reported.
int arg_float_list(const PtCell *cell, float *values, int max);
// Integers of a list or of one number (at most max); a count of 0 is
// reported.
int arg_int_list(const PtCell *cell, int *values, int max);

#endif

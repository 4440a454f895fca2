// What every command handler shares: reading its arguments (an absent one
// reads as empty text, 0 or 0.0), the argument converters, the wording of
// argument errors, the call trace, and the two ways a handler that changed
// a window ends (deferred or forced redraw).
//
// A handler has the SymHandler signature (engine/symtab.h):
//
//   PtCell *handle_x(const char *invoked_as, SymTabEntry *entry, int n_named,
//                    int n_pos, PtCell **args)
//   {
//       handle_trace(invoked_as, entry, n_named, n_pos, args);
//       PtCell *fps = sym_named_arg(entry, args, "fps");      // none: absent
//       int window = arg_int(handle_positional(n_named, args, 0));
//       ...
//       return nullptr;   // or a new cell the caller owns
//   }
//
// Argument cells stay the evaluator's: a handler that keeps one copies it
// (pt_copy) or takes it by setting its slot to none.
#ifndef KVX_ENGINE_HANDLE_FRAME_H
#define KVX_ENGINE_HANDLE_FRAME_H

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

// Longest label the curve ranges accept.
constexpr int CURVE_RANGE_MAX_LABEL = 7;
// Labels a curve range visits at most.
constexpr int CURVE_RANGE_MAX_STEPS = 100000;
// Curve-table indexes of the curves in use that a range of labels (A, A:D,
// Z:AB; case-insensitive) names, in label order, at most max.  0 with the
// reason (when given) set to a fixed phrase when the range is bad; 0 with
// no reason when no label of it is in use.
int parse_curve_range(PtCell *cell, int *indexes, int max, const char **reason);

// End of a handler that changed the active window: its picture goes to the
// display files, then it is redrawn, or only marked pending inside a batch
// of statements joined by ';' (deferred), or at once (forced).
void handle_redraw_deferred();
void handle_redraw_forced();

#endif

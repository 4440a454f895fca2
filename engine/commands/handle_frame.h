// What every command handler shares: reading its arguments, the wording of
// argument errors and the call trace (engine/lang/handler_args.h), the
// curve ranges, and the two ways a handler that changed a window ends
// (deferred or forced redraw).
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

#include "engine/lang/handler_args.h"
#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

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

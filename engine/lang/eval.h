// The evaluator: runs call trees.  For each call it evaluates the actual
// arguments inside-out, binds NAME=VALUE arguments to the entry's named
// descriptors and the others to its positional ones, checks and converts
// each value by its ARGTYPE, and calls the handler with one flat array.
// An argument error stops only the call that has it (with its message);
// the handler is not called and every value is freed.
#ifndef KVX_ENGINE_EVAL_H
#define KVX_ENGINE_EVAL_H

#include "engine/lang/pt.h"

// The value of a tree as a new tree the caller owns, or none.  Calls run
// their handlers; every other cell evaluates to a copy of itself.
PtCell *pt_eval(const PtCell *tree);
// One call (a list cell whose car is a function cell).
PtCell *pt_eval_callfunc(const PtCell *call);

#endif

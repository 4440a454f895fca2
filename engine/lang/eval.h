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
// One call (a list cell whose car is a function cell).  A call whose
// handler, or the evaluation of its arguments, throws std::bad_alloc has
// unwound what it held when it fails with "(NAME) -- Memory allocation
// failure."; the statement goes on without its value.  A handler that
// noted such a failure itself (engine/shell/no_memory.h) ends with the
// same message.
PtCell *pt_eval_callfunc(const PtCell *call);
// How many calls are being evaluated (nested ones included): while one
// is, a request that finds no memory may fail, since the call that made
// it fails with its message.
int pt_calls_running();
// Runs finish(arg) as the last part of the statement's outermost call (the
// drawing of what it made, once the call has returned): memory that runs
// out there fails that call's command with the same message.
void pt_finish_call(void (*finish)(void *), void *arg);

#endif

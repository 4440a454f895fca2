// Reading a handler's arguments and reporting their errors.
#include "engine/lang/handler_args.h"

#include "engine/lang/syntax.h"
#include "engine/shell/debug.h"
#include "engine/shell/messages.h"

// The evaluator's array holds the named slots, then SYM_MAX_POS positional ones and a spare, null
// where nothing was bound. With n_named 2, i = 1 reads args[3].
PtCell *handle_positional(int n_named, PtCell **args, int i) {
    return args && i >= 0 && i < SYM_MAX_POS ? args[n_named + i] : nullptr;
}

const char *arg_text(const PtCell *cell) { return cell ? cell->text : ""; }

int arg_int(const PtCell *cell) { return cell ? cell->ivalue : 0; }

double arg_num(const PtCell *cell) { return cell ? cell->value : 0.0; }

void handle_trace(const char *invoked_as, const SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    if (DebugFlags.handle) sym_print_call(invoked_as, entry, n_named, n_pos, args);
}

void handle_arg_error(int argno, const char *value, const char *invoked_as, const char *what) {
    ErrorMsgf("arg-%d `%s' of function `%s' %s", argno, value ? value : "", invoked_as, what);
}

void handle_arg_problem(int argno, const char *invoked_as, const char *what) {
    ErrorMsgf("arg-%d of function `%s' %s", argno, invoked_as, what);
}

void handle_too_many_args(const char *invoked_as) { ErrorMsgf("too many arguments for function `%s'", invoked_as); }

// Only the upper bound is tested, so zero and negative values pass. The long long parameter lets a
// caller compare a product before narrowing it to int.
bool handle_count_within(const char *invoked_as, const char *argument, long long value, int limit) {
    if (value <= limit) return true;
    ErrorMsgf("(%s) -- %s must be at most %d.", invoked_as, argument, limit);
    return false;
}

// The items still belong to the argument tree, which the evaluator frees once the handler returns,
// so they must not be freed or kept.
int arg_list_items(PtCell *cell, PtCell **items, int max) {
    if (!cell || max <= 0) return 0;
    if (!pt_is_list(cell)) {
        items[0] = cell;
        return 1;
    }
    int n = 0;
    // Items past max are dropped without a message.
    for (PtCell *a = pt_call_args(cell); a && n < max; a = a->cdr) items[n++] = a->car;
    return n;
}

int arg_float_list(const PtCell *cell, float *values, int max) {
    int n = 0;
    if (cell && pt_is_list(cell)) {
        // An element without a cell still takes a place, as 0.0, so later values keep their
        // positions.
        for (PtCell *a = pt_call_args(cell); a && n < max; a = a->cdr) values[n++] = static_cast<float>(arg_num(a->car));
    } else if (cell && max > 0) {
        values[n++] = static_cast<float>(cell->value);
    }
    if (n == 0) ErrorMsg("You must supply a list of floating point values.");
    return n;
}

int arg_int_list(const PtCell *cell, int *values, int max) {
    int n = 0;
    if (cell && pt_is_list(cell)) {
        for (PtCell *a = pt_call_args(cell); a && n < max; a = a->cdr) values[n++] = arg_int(a->car);
    } else if (cell && cell->type == NUM_NODE && max > 0) {
        values[n++] = cell->ivalue;
    }
    if (n == 0) ErrorMsg("You must supply a list of integer values.");
    return n;
}

// The evaluator.
#include "engine/lang/eval.h"

#include <cstdio>
#include <new>
#include <vector>

#include "engine/data/expr.h"
#include "engine/lang/argtype.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"
#include "ruv/ruv.h"

namespace {

// NAME=VALUE as the parser builds it: an Assign call of a symbol and a value.
bool is_named_actual(const PtCell *arg) {
    if (!pt_is_call(arg) || arg->car->entry != sym_assign_entry()) return false;
    const PtCell *args = arg->cdr;
    return args && args->car && args->car->type == SYM_NODE && args->cdr && !args->cdr->cdr;
}

// The value out of an evaluated Assign call; the rest of the call is freed.
PtCell *take_assigned_value(PtCell *evaluated) {
    PtCell *value = nullptr;
    PtCell *args = pt_call_args(evaluated);
    if (args && args->cdr) {
        value = args->cdr->car;
        args->cdr->car = nullptr;
    }
    pt_freetree(evaluated);
    return value;
}

int named_index(const SymTabEntry *e, const char *name) {
    for (int i = 0; i < e->n_named; ++i)
        if (e->named[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

void free_all(std::vector<PtCell *> &cells) {
    for (PtCell *&c : cells) c = pt_freetree(c);
}

// An expression of this statement already failed and said so: the
// arguments it left unbuilt are refused without a further message.
bool follows_expression_failure(int type) { return type == ARGTYPE_DEFVAR && exptree_parse_failed(); }

// Step 5 and 6: each value is checked and converted by its descriptor's
// ARGTYPE; refusals are errors, notices are reported as warnings.  Every
// refusal is reported, but for the follow-on ones of a failed expression;
// the result says whether there was one.
bool check_arguments(const SymTabEntry *e, std::vector<PtCell *> &named, std::vector<PtCell *> &pos) {
    bool ok = true;
    for (size_t i = 0; i < named.size(); ++i) {
        if (!named[i]) continue;
        const NamedArgDesc &d = e->named[i];
        const char *fragment = nullptr;
        if (!pt_assert_type(named[i], d.type, &fragment)) {
            if (!follows_expression_failure(d.type))
                ErrorMsgf("named actual arg `%s' of function `%s' %s", d.name.c_str(), e->name,
                          fragment ? fragment : "");
            ok = false;
        } else if (fragment) {
            ErrorMsgf("warning: named actual arg `%s' of function `%s'  %s", d.name.c_str(), e->name, fragment);
        }
    }
    for (size_t i = 0; i < pos.size(); ++i) {
        const char *fragment = nullptr;
        if (!pt_assert_type(pos[i], e->pos[i].type, &fragment)) {
            if (!follows_expression_failure(e->pos[i].type))
                ErrorMsgf("positional actual arg %d of function `%s' %s", static_cast<int>(i) + 1, e->name,
                          fragment ? fragment : "");
            ok = false;
        } else if (fragment) {
            ErrorMsgf("warning: positional actual arg %d of function `%s' %s", static_cast<int>(i) + 1, e->name,
                      fragment);
        }
    }
    return ok;
}

}  // namespace

PtCell *pt_eval(const PtCell *tree) {
    if (!tree) return nullptr;
    if (tree->type != CONS_NODE) return pt_copy(tree);
    if (pt_is_call(tree) && tree->car->entry) return pt_eval_callfunc(tree);
    ErrorMsg("invalid function call");
    return nullptr;
}

namespace {
// Calls being evaluated on the engine's thread, the outermost counted first.
int running_calls = 0;
// The name the last outermost call was invoked by (cut to fit), for the
// drawing that finishes its statement.
char outermost_name[64] = "";

struct RunningCall {
    RunningCall() { ++running_calls; }
    ~RunningCall() { --running_calls; }
    RunningCall(const RunningCall &) = delete;
    RunningCall &operator=(const RunningCall &) = delete;
};

// The argument cells a call holds until its handler has run, freed
// however the call is left.
struct CallCells {
    std::vector<PtCell *> named, pos, args;
    ~CallCells() {
        // Once args is built it holds every cell of named and pos.
        if (!args.empty()) {
            free_all(args);
        } else {
            free_all(named);
            free_all(pos);
        }
    }
};

struct EntryCopy {
    SymTabEntry *entry;
    ~EntryCopy() { sym_free(entry); }
};

PtCell *call_handler(const PtCell *call, SymTabEntry *table, const char *invoked_as) {
    // Names an open entry accepts for this call go into a private copy.
    EntryCopy copy{table->open ? sym_copy(table) : nullptr};
    SymTabEntry *e = copy.entry ? copy.entry : table;
    if (!invoked_as) invoked_as = e->name;
    if (!e->handler) return pt_copy(call);

    CallCells cells;
    std::vector<PtCell *> &named = cells.named, &pos = cells.pos;
    // Room for every argument a call may bind, so that no cell is lost
    // to a vector that cannot grow.
    named.reserve(static_cast<size_t>(e->open ? SYM_MAX_NAMED : e->n_named));
    pos.reserve(static_cast<size_t>(SYM_MAX_POS));
    named.assign(static_cast<size_t>(e->n_named), nullptr);
    for (const PtCell *a = call->cdr; a; a = a->cdr) {
        const PtCell *arg = a->car;
        if (is_named_actual(arg)) {
            const char *name = arg->cdr->car->text;
            PtCell *value = take_assigned_value(pt_eval(arg));
            int slot = named_index(e, name);
            if (slot >= 0) {
                if (named[static_cast<size_t>(slot)]) {
                    ErrorMsgf("named actual argument `%s' multiply defined for function `%s' (using last "
                              "supplied value)",
                              name, e->name);
                    pt_freetree(named[static_cast<size_t>(slot)]);
                }
                named[static_cast<size_t>(slot)] = value;
            } else if (!e->open) {
                ErrorMsgf("unrecognized named actual argument `%s' for function `%s'", name, e->name);
                pt_freetree(value);
            } else if (e->n_named < SYM_MAX_NAMED) {
                named.push_back(value);
                e->named.push_back(NamedArgDesc{name, ARGTYPE_ANY, 0});
                e->n_named = static_cast<int>(e->named.size());
            } else {
                ErrorMsgf("too many named arguments for function `%s' (following named arguments are ignored)",
                          e->name);
                pt_freetree(value);
            }
            continue;
        }
        int i = static_cast<int>(pos.size());
        if (i >= SYM_MAX_POS) {
            ErrorMsgf("too many positional arguments for function `%s' (following actual arguments are ignored)",
                      e->name);
            continue;
        }
        bool uneval = i < e->n_pos && (e->pos[i].flags & ARG_UNEVAL);
        pos.push_back(uneval ? pt_copy(arg) : pt_eval(arg));
    }

    int n_pos = static_cast<int>(pos.size());
    if (n_pos < e->n_required) {
        ErrorMsgf("not enough positional arguments for function `%s', expected %d, got %d", e->name,
                  e->n_required, n_pos);
        return nullptr;
    }
    if (n_pos > e->n_pos) {
        ErrorMsgf("too many positional arguments for function `%s', expected %d, got %d", e->name, e->n_pos,
                  n_pos);
        return nullptr;
    }
    if (!check_arguments(e, named, pos)) return nullptr;

    // Named slots, positional slots, and at least one empty slot after them.
    std::vector<PtCell *> args(named.size() + SYM_MAX_POS + 1, nullptr);
    for (size_t i = 0; i < named.size(); ++i) args[i] = named[i];
    for (size_t i = 0; i < pos.size(); ++i) args[named.size() + i] = pos[i];
    cells.args.swap(args);
    return e->handler(invoked_as, e, e->n_named, n_pos, cells.args.data());
}

// Runs body() as a call, or part of one, of the command `name`: memory that
// runs out there, thrown or noted (no_memory.h), fails the command with its
// message, and the engine goes on.
template <typename Body>
void run_as_command(const char *name, Body body) {
    // A note of a failure left by an enclosing command stays its own.
    const bool enclosing_noted = TakeNoMemory() && running_calls > 0;
    const RunningCall running;
    bool no_memory = false;
    try {
        body();
    } catch (const std::bad_alloc &) {
        // A count or a file asked for more than the machine has, or memory
        // ran short: the command has unwound what it held and fails; the
        // engine goes on.  A structure left open by the drawing would
        // refuse every later one.
        if (ruv_struct_state == RUV_STOP) PCloseStruct();
        no_memory = true;
    }
    if (TakeNoMemory()) no_memory = true;
    if (no_memory) ErrorMsgf("(%s) -- Memory allocation failure.", name);
    if (enclosing_noted) NoteNoMemory();
}

}  // namespace

PtCell *pt_eval_callfunc(const PtCell *call) {
    if (!pt_is_call(call) || !call->car->entry) {
        ErrorMsg("invalid function call");
        return nullptr;
    }
    SymTabEntry *table = call->car->entry;
    // The name for the message is the call's own, which outlives whatever
    // the call made.
    const char *invoked_as = call->car->invoked_as ? call->car->invoked_as : table->name;
    if (running_calls == 0) std::snprintf(outermost_name, sizeof outermost_name, "%s", invoked_as);
    PtCell *result = nullptr;
    run_as_command(invoked_as, [&] { result = call_handler(call, table, call->car->invoked_as); });
    return result;
}

int pt_calls_running() { return running_calls; }

void pt_finish_call(void (*finish)(void *), void *arg) {
    run_as_command(outermost_name, [&] { finish(arg); });
}

// Syntax symbols.
#include "engine/lang/syntax.h"

#include "engine/lang/argtype.h"
#include "engine/shell/debug.h"

namespace {

// The table's own entry for an entry that may be an open entry's copy.
SymTabEntry *table_entry(SymTabEntry *entry) {
    if (entry >= SymTab && entry < SymTab + NSyms) return entry;
    return sym_find_entry(entry->name, entry->disc);
}

}  // namespace

SymTabEntry *sym_list_entry() { return sym_find_entry("List", SYM_COMMAND); }

SymTabEntry *sym_assign_entry() { return sym_find_entry("Assign", SYM_OPERATOR); }

int pt_is_call(const PtCell *cell) {
    return cell && cell->type == CONS_NODE && cell->car && cell->car->type == FUNC_NODE;
}

int pt_is_list(const PtCell *cell) {
    return pt_is_call(cell) && cell->car->entry && cell->car->entry == sym_list_entry();
}

PtCell *pt_call_args(const PtCell *call) { return pt_is_call(call) ? call->cdr : nullptr; }

PtCell *pt_new_call(SymTabEntry *entry, const char *invoked_as, PtCell *args) {
    PtCell *func = pt_holding(args, [&] { return pt_new_func(entry, invoked_as); });
    return pt_new_cons(func, args);
}

PtCell *handle_assign(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    if (DebugFlags.handle) sym_print_call(invoked_as, entry, n_named, n_pos, args);
    // Each argument goes to the list as it is taken from its slot: one
    // that runs out of memory frees what it was building, the slots left
    // to their caller.
    PtCell *list = nullptr;
    for (int i = n_pos - 1; i >= 0; --i) {
        PtCell *arg = args[n_named + i];
        args[n_named + i] = nullptr;
        if (arg || i < entry->n_required) list = pt_new_cons(arg, list);
    }
    for (int i = n_named - 1; i >= 0; --i) {
        if (!args[i]) continue;
        PtCell *value = args[i];
        args[i] = nullptr;
        PtCell *call = pt_holding(list, [&] {
            PtCell *held = pt_new_cons(value, nullptr);
            const char *name_text = entry->named[static_cast<size_t>(i)].name.c_str();
            PtCell *name = pt_holding(held, [&] { return pt_new_sym(name_text); });
            return pt_new_call(sym_assign_entry(), invoked_as, pt_new_cons(name, held));
        });
        list = pt_new_cons(call, list);
    }
    return pt_new_call(table_entry(entry), invoked_as, list);
}

void sym_init_sugar() {
    sym_add("Assign", handle_assign, SYM_OPERATOR).req(ARGTYPE_SYMBOL).req(ARGTYPE_ANY).help(SYNTAX_HELP);
    sym_add("ExpandAlias", handle_expand_alias).opt(ARGTYPE_ANY).repeat(79).help(SYNTAX_HELP).open();
    sym_add("List", handle_assign).opt(ARGTYPE_ANY).repeat(79).help(SYNTAX_HELP);
}

// The selection commands.
//
// Number lists keep the order the arguments give, ranges expanded in
// place; nothing is sorted or made unique.  Every refusal happens before
// the selection is touched.
#include "engine/commands/handle_select.h"

#include <new>
#include <string>
#include <vector>

#include "engine/commands/cmdrec.h"
#include "engine/commands/handle_frame.h"
#include "engine/lang/keyword.h"
#include "engine/lang/argtype.h"
#include "engine/lang/syntax.h"
#include "engine/shell/messages.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"

namespace {

// Cap for mir's iter option. A larger request is lowered to this value, not refused.
constexpr int MIR_MAX_ITERATIONS = 1000;

// Matches the bare symbol exactly: a null cell, a number or a list gives false, and the type is
// tested before the text is read.
bool is_all(const PtCell *cell) { return cell && cell->type == SYM_NODE && std::string(cell->text) == "all"; }

// Up to three integers of a number or a list, unreported; the count read
// (3 means three or more).
int read_ints(const PtCell *cell, int values[3]) {
    // Reading stops at three, which is enough for callers to tell a scalar (1), a range (2) and a
    // longer list (3) apart without walking a long list. An argument that is neither a list nor a
    // number leaves the count at 0.
    int n = 0;
    if (cell && pt_is_list(cell)) {
        for (PtCell *a = pt_call_args(cell); a && n < 3; a = a->cdr) values[n++] = arg_int(a->car);
    } else if (cell && cell->type == NUM_NODE) {
        values[n++] = cell->ivalue;
    }
    return n;
}

// What an argument of a number list adds, or the refusal it gives.
enum Expand { EXPANDED, TOO_MANY_VALUES, NOT_SCALAR_OR_RANGE, BAD_RANGE, EMPTY };

// Appends the values of one argument (a number or a range) to list, whose
// length stays within limit.  begin and end receive the bounds read.
Expand expand(const PtCell *cell, std::vector<int> &list, size_t limit, int *begin, int *end) {
    int v[3];
    int n = read_ints(cell, v);
    // Only the first n entries of v are filled, so the empty case has to leave before v[0] is
    // read. Here and in the next refusal begin and end keep the caller's values.
    if (n == 0) return EMPTY;
    if (n >= 3) return NOT_SCALAR_OR_RANGE;
    *begin = v[0];
    *end = n == 2 ? v[1] : v[0];
    // The bounds are stored before this test so that the caller can print them: {7 3} is refused
    // as 7:3. A scalar 5 has both bounds 5 and always passes.
    if (*end < *begin) return BAD_RANGE;
    // Counted in long long because the span of two ints can exceed an int: from -2147483648 to
    // 2147483647 there are 4294967296 values.
    long long count = static_cast<long long>(*end) - *begin + 1;
    // The limit covers the whole list, not one argument. With 2000 numbers held and a limit of
    // 2048, the range 1:48 still fits and 1:49 is refused. The test comes before the first push,
    // so a refused range adds nothing.
    if (static_cast<long long>(list.size()) + count > static_cast<long long>(limit)) return TOO_MANY_VALUES;
    for (long long i = 0; i < count; ++i) list.push_back(static_cast<int>(*begin + i));
    return EXPANDED;
}

// The first argument of materials, blocks and groups: an integer or a list
// of integers.
bool check_first(PtCell *cell, const char *invoked_as) {
    // pt_assert_type may supply its own wording of the problem through fragment; the fixed text is
    // used when it leaves the pointer null.
    const char *fragment = nullptr;
    if (pt_assert_type(cell, ARGTYPE_INTEGER_OR_LIST, &fragment)) return true;
    handle_arg_problem(1, invoked_as, fragment ? fragment : "is not an integer or list of integers");
    return false;
}

// The number list of materials, blocks and groups, with the messages they
// share; false after the refusal.
bool number_list(const char *invoked_as, int n_named, int n_pos, PtCell **args, size_t limit,
                 std::vector<int> &list) {
    // Only the first argument has its type checked here. The others are judged by what expand
    // reads from them.
    if (!check_first(handle_positional(n_named, args, 0), invoked_as)) return false;
    // All arguments append to the same list, so 3 {5 8} gives 3 5 6 7 8. After a refusal the list
    // may still hold the values of earlier arguments; the callers return without using it.
    for (int i = 0; i < n_pos; ++i) {
        int begin = 0, end = 0;
        switch (expand(handle_positional(n_named, args, i), list, limit, &begin, &end)) {
        case EXPANDED: break;
        case NOT_SCALAR_OR_RANGE:
            ErrorMsgf("arg-%d of function `%s' should be a scalar or a range", i + 1, invoked_as);
            return false;
        case BAD_RANGE:
            ErrorMsgf("arg-%d `%d:%d' of function `%s' is not a valid range", i + 1, begin, end, invoked_as);
            return false;
        case EMPTY: ErrorMsgf("arg-%d `{}' of function `%s' is an empty list", i + 1, invoked_as); return false;
        case TOO_MANY_VALUES:
            ErrorMsgf("arguments for function `%s' specify a range which contains too many values (limit %d)",
                      invoked_as, static_cast<int>(limit));
            return false;
        }
    }
    return true;
}

// all alone; a second argument refuses.  1 all, 0 not all, -1 refused.
int all_form(const char *invoked_as, int n_named, int n_pos, PtCell **args) {
    // Only the first position is examined. Callers must test for a negative result before using
    // the value as a yes or no, since -1 would also count as true.
    if (!is_all(handle_positional(n_named, args, 0))) return 0;
    if (n_pos > 1) {
        ErrorMsgf("too many arguments for function `%s all'", invoked_as);
        return -1;
    }
    return 1;
}

void add_int_list(CmdRecord *rec, int option, std::vector<int> &values) {
    // A single value travels inside the argument itself. For a longer list the argument made here
    // is turned into an array argument below.
    CmdArg *a = cmd_add_int(rec, option, values.empty() ? 0 : values[0]);
    if (!a || values.size() <= 1) return;
    a->len = static_cast<int>(values.size());
    a->nbytes = a->len * static_cast<int>(sizeof(int));
    // The record borrows the vector's storage and owns nothing. The vector must therefore stay
    // alive and unchanged until ExecCmd has returned. For three values len is 3 and nbytes is
    // three times the size of an int.
    a->value.ints = values.data();
}

// blocks and groups: the list replaces the window's selection.
PtCell *select_indexes(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args,
                       const char *who, void (*clear)(int), int (*set)(int, const int *, int, int)) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int all = all_form(invoked_as, n_named, n_pos, args);
    if (all < 0) return nullptr;
    std::vector<int> list;
    try {
        // The word all becomes a list of one special value, and the flag itself is also handed to
        // set. The guard is there because a list may grow to BLOCK_LIST_MAX numbers.
        if (all)
            list.push_back(CMD_ALL_MATERIALS);
        else if (!number_list(invoked_as, n_named, n_pos, args, BLOCK_LIST_MAX, list))
            return nullptr;
    } catch (const std::bad_alloc &) {
        ErrorMsgf("(%s) Memory allocation failure.", who);
        return nullptr;
    }
    // Reached only with a complete list. Every refusal above returns earlier, so the old selection
    // survives a bad command; from here clear drops it and set puts the new one in its place.
    int slot = GetActiveDisplay();
    clear(slot);
    set(slot, list.data(), static_cast<int>(list.size()), all);
    return nullptr;
}

// One material and its species for matspecies: the flat form's arguments
// or the nested form's list elements.  argno and elmt name the culprit
// (elmt 0 in the flat form).  False after the refusal.
bool species_list(PtCell **items, int count, int argno, bool nested, const char *invoked_as,
                  std::vector<int> &list) {
    for (int k = 0; k < count; ++k) {
        int elmt = k + 1;
        // The message position depends on the form: the third element of nested argument 2 is
        // reported as arg-2, elmt-3, while the third flat argument is arg-3.
        int at = nested ? argno : k + 1;
        // Only flat arguments are checked one by one; for the nested form the caller has already
        // checked the whole argument.
        if (!nested) {
            const char *fragment = nullptr;
            if (!pt_assert_type(items[k], ARGTYPE_INTEGER_OR_LIST, &fragment)) {
                ErrorMsgf("arg-%d of function `%s' is not an integer or integer range", at, invoked_as);
                return false;
            }
        }
        int v[3];
        // The first item is the material and must be one number. Two integers would be a valid
        // range for expand, so they are caught here; an empty or longer item falls through to the
        // refusals below.
        if (k == 0 && read_ints(items[k], v) == 2) {
            if (nested)
                ErrorMsgf("arg-%d, elmt-1 of function `%s' is not a scalar.", at, invoked_as);
            else
                ErrorMsgf("arg-1 of function `%s' is not scalar.", invoked_as);
            return false;
        }
        int begin = 0, end = 0;
        // Material and species share one list: the flat arguments 4 1 {3 5} give 4 1 3 4 5. The
        // material counts towards SELECT_LIST_MAX, which leaves room for 2047 species numbers.
        Expand e = expand(items[k], list, SELECT_LIST_MAX, &begin, &end);
        switch (e) {
        case EXPANDED: break;
        case NOT_SCALAR_OR_RANGE:
        case BAD_RANGE:
            if (nested)
                ErrorMsgf("arg-%d, elmt-%d of function `%s' not a range.", at, elmt, invoked_as);
            else
                ErrorMsgf("arg-%d of function `%s' is not a range.", at, invoked_as);
            return false;
        case EMPTY:
            if (nested)
                ErrorMsgf("arg-%d, elmt-%d `{}' of function `%s' is empty", at, elmt, invoked_as);
            else
                ErrorMsgf("arg-%d `{}' of function `%s' is empty", at, invoked_as);
            return false;
        case TOO_MANY_VALUES:
            ErrorMsgf("arg-%d of function `%s' too many values", at, invoked_as);
            return false;
        }
    }
    return true;
}

}  // namespace

// Unlike blocks and groups, which set the window's state directly, the list goes out as an option
// record through ExecCmd. The record is built only after the arguments are accepted, and list
// outlives the call that reads it.
PtCell *handle_materials(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int all = all_form(invoked_as, n_named, n_pos, args);
    if (all < 0) return nullptr;
    std::vector<int> list;
    if (all)
        list.push_back(CMD_ALL_MATERIALS);
    else if (!number_list(invoked_as, n_named, n_pos, args, SELECT_LIST_MAX, list))
        return nullptr;
    CmdRecord rec;
    cmd_init(&rec, KW_MATERIALS, CMD_OPTION);
    add_int_list(&rec, KW_MATERIALS, list);
    ExecCmd(&rec);
    return nullptr;
}

PtCell *handle_matspecies(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int all = all_form(invoked_as, n_named, n_pos, args);
    if (all < 0) return nullptr;
    CmdRecord rec;
    cmd_init(&rec, KW_MATSPECIES, CMD_OPTION);
    // One inner list per material. They are kept here until ExecCmd returns because the record
    // points into them.
    std::vector<std::vector<int>> lists;
    PtCell *first = handle_positional(n_named, args, 0);
    if (all) {
        // The braces make a list of two elements, one for the material and one for its species,
        // not a count and a value.
        lists.push_back({CMD_ALL_MATERIALS, CMD_ALL_MATERIALS});
    } else if (first && first->type == NUM_NODE) {
        if (n_pos < 2) {
            ErrorMsgf("usage: %s INT RANGES...", invoked_as);
            return nullptr;
        }
        std::vector<PtCell *> items;
        for (int i = 0; i < n_pos; ++i) items.push_back(handle_positional(n_named, args, i));
        lists.emplace_back();
        if (!species_list(items.data(), n_pos, 1, false, invoked_as, lists.back())) return nullptr;
    } else {
        // A record carries at most CMD_MAX_ARGS material lists.
        if (n_pos > CMD_MAX_ARGS) {
            handle_too_many_args(invoked_as);
            return nullptr;
        }
        for (int i = 0; i < n_pos; ++i) {
            PtCell *cell = handle_positional(n_named, args, i);
            const char *fragment = nullptr;
            if (!pt_assert_type(cell, ARGTYPE_LIST_OF_LISTS, &fragment)) {
                handle_arg_problem(i + 1, invoked_as, fragment ? fragment : "is not a list of lists");
                return nullptr;
            }
            PtCell *items[SELECT_LIST_MAX];
            int count = arg_list_items(cell, items, SELECT_LIST_MAX);
            // A material alone is not enough; at least one species number or range must follow it.
            if (count < 2) {
                ErrorMsgf("arg-%d of function `%s' should be `{INT RANGES...}'", i + 1, invoked_as);
                return nullptr;
            }
            lists.emplace_back();
            if (!species_list(items, count, i + 1, true, invoked_as, lists.back())) return nullptr;
        }
    }
    // Added only when every list is finished: a list that still grows may move its storage and
    // leave the record with a stale pointer. Each material becomes a separate KW_MATSPECIES
    // argument, in the order given.
    for (std::vector<int> &l : lists) add_int_list(&rec, KW_MATSPECIES, l);
    ExecCmd(&rec);
    return nullptr;
}

// Shares select_indexes with handle_groups; the two differ in the clear and set functions passed
// and in the name shown by the memory failure message.
PtCell *handle_blocks(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    return select_indexes(invoked_as, entry, n_named, n_pos, args, "handle_blocks", SetDBNoBlocks, SetDBBlocks);
}

PtCell *handle_groups(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    return select_indexes(invoked_as, entry, n_named, n_pos, args, "handle_groups", SetDBNoGroups, SetDBGroups);
}

// Writes engine-wide settings, not the window's. An option that is not given leaves its setting as
// it was.
PtCell *handle_mir(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args) {
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (PtCell *algorithm = sym_named_arg(entry, args, "algorithm")) {
        std::string word = arg_text(algorithm);
        if (word == "old") {
            // The stored value is a flag for the older algorithm: old is 1 and new is 0.
            MirAlgorithm = 1;
        } else if (word == "new") {
            MirAlgorithm = 0;
        } else {
            ErrorMsgf("%s: algorithm must be either `old' or `new'.", invoked_as);
            return nullptr;
        }
    }
    if (PtCell *subdiv = sym_named_arg(entry, args, "subdiv")) {
        int n = arg_int(subdiv);
        if (n < 1 || n > 3) {
            ErrorMsgf("%s: subdiv must be 1, 2, or 3.", invoked_as);
            return nullptr;
        }
        MirSubdiv = n;
    }
    if (PtCell *iter = sym_named_arg(entry, args, "iter")) {
        int n = arg_int(iter);
        // Out of range values are clamped here, whereas subdiv refuses them: -5 becomes 0 and 5000
        // becomes 1000.
        MirIterations = n < 0 ? 0 : n > MIR_MAX_ITERATIONS ? MIR_MAX_ITERATIONS : n;
    }
    if (PtCell *vf = sym_named_arg(entry, args, "vf")) MirVF = static_cast<float>(arg_num(vf));
    return nullptr;
}

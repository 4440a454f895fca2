// The command handlers' shared frame.
#include "engine/commands/handle_frame.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shell/debug.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"
#include "engine/curves/curves.h"
#include "engine/windows/output.h"
#include "engine/lang/syntax.h"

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

bool handle_count_within(const char *invoked_as, const char *argument, long long value, int limit) {
    if (value <= limit) return true;
    ErrorMsgf("(%s) -- %s must be at most %d.", invoked_as, argument, limit);
    return false;
}

int arg_list_items(PtCell *cell, PtCell **items, int max) {
    if (!cell || max <= 0) return 0;
    if (!pt_is_list(cell)) {
        items[0] = cell;
        return 1;
    }
    int n = 0;
    for (PtCell *a = pt_call_args(cell); a && n < max; a = a->cdr) items[n++] = a->car;
    return n;
}

int arg_float_list(const PtCell *cell, float *values, int max) {
    int n = 0;
    if (cell && pt_is_list(cell)) {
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

int parse_curve_range(PtCell *cell, int *indexes, int max, const char **reason) {
    if (reason) *reason = nullptr;
    auto fail = [&](const char *why) {
        if (reason) *reason = why;
        return 0;
    };
    PtCell *items[3];
    int count = arg_list_items(cell, items, 3);
    if (count < 1 || count > 2) return fail("is not a curve range");
    std::string first = arg_text(items[0]);
    std::string last = arg_text(items[count - 1]);
    if (last.size() < first.size() || (last.size() == first.size() && first > last))
        return fail("is a malformed curve range");
    if (last.size() > static_cast<size_t>(CURVE_RANGE_MAX_LABEL)) return fail("has too-long curve names");
    if (max <= 0) return 0;
    for (char &c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The label as digits of a base-26 counter whose carries add a digit:
    // Z is followed by AA, AZ by BA.
    std::vector<int> digits;
    for (char c : first) digits.push_back(std::islower(static_cast<unsigned char>(c)) ? c - 'a' : c - 'A');
    std::string current;
    int found = 0;
    for (int steps = 0; current != last && steps < CURVE_RANGE_MAX_STEPS; ++steps) {
        current.clear();
        for (int d : digits) current += static_cast<char>(d + 'A');
        size_t i = digits.size();
        for (;;) {
            if (i == 0) {
                digits.insert(digits.begin(), 0);
                break;
            }
            --i;
            if (++digits[i] < 26) break;
            digits[i] = 0;
        }
        if (curve_label_used(current.c_str())) {
            indexes[found++] = find_curve(current.c_str());
            if (found >= max) break;
        }
    }
    return found;
}

void handle_redraw_deferred() {
    SendActivePlotToDisplayFiles();
    UpdateDisplay(GetActiveDisplay());
}

void handle_redraw_forced() {
    SendActivePlotToDisplayFiles();
    int saved = GetDeferRedraw();
    SetDeferRedraw(0);
    UpdateDisplay(GetActiveDisplay());
    SetDeferRedraw(saved);
}

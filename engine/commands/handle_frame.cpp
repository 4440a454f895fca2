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

// Counts from the first label to the last and looks each one up among the curves in use, so Y:AB
// tries Y, Z, AA and AB. A single label serves as both ends and is tried once.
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
    // Testing last is enough, since the check above leaves first no longer than last.
    if (last.size() > static_cast<size_t>(CURVE_RANGE_MAX_LABEL)) return fail("has too-long curve names");
    // The loop stores an index before it compares found with max, so a max of zero has to leave
    // here.
    if (max <= 0) return 0;
    // The loop builds its labels from 'A' upwards, so a lower-case last would never match and the
    // count would run on to the step limit.
    for (char &c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The label as digits of a base-26 counter whose carries add a digit:
    // Z is followed by AA, AZ by BA.
    std::vector<int> digits;
    for (char c : first) digits.push_back(std::islower(static_cast<unsigned char>(c)) ? c - 'a' : c - 'A');
    std::string current;
    int found = 0;
    // The test sees the label of the previous pass, so last itself is looked up before the loop
    // ends.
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

// The old setting is put back so that a batch that was deferring its redraws goes on doing so.
void handle_redraw_forced() {
    SendActivePlotToDisplayFiles();
    int saved = GetDeferRedraw();
    SetDeferRedraw(0);
    UpdateDisplay(GetActiveDisplay());
    SetDeferRedraw(saved);
}

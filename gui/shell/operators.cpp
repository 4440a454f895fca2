// Operator application: the Operators menu (and an operator window's Apply
// that found no operator of its kind) puts a new operator in front of the
// chains of the active window's affected plots; Remove last and Remove all
// take them off.  The engine learns of a change when the plots are
// replotted.
//
// Whether a plot already has an operator is decided from its chain's type
// codes, never from words of its label: a variable named "slice_rho" is no
// slice.
#include "gui/shell/main_settings.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/reader.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A refusal: the plot's chain holds one of the types (-1 ends the list).
struct Block {
    // Room for two codes and the -1 that ends them; chain_has_any stops at the first negative
    // entry.
    int types[3];
    const char *message;
};

// One row says everything apply_operator needs to know about an operator. Blocks a row leaves out
// are zeroed, and their null message ends the search for a reason.
struct OperatorRule {
    int type;
    const char *name;
    const char *pick_message;  // none: no slicepick check
    Block blocks[3];           // tested in order; the first match is the reason
    bool each_message_once;    // false: only the last refused plot's reason
    const char *curve_message;
    bool resend;               // line-out and reference line settings
};

constexpr const char *SLICE_ONCE = "SLICE operators can only be applied once to a plot.";
constexpr const char *SLICE_CURVE = "SLICE operators cannot be applied to curve or refline plots.";

// Each slice row lists both slice codes, so an aslice also refuses an oslice and the other way
// round. Index select is blocked by an arbitrary slice alone: it may go on top of an oslice or of
// another index select.
const OperatorRule rules[] = {
    {OP_ASLICE, "aslice", "You cannot apply an arbitary slice when your 3D window is in the pick mode.",
     {{{OP_ASLICE, OP_OSLICE, -1}, SLICE_ONCE}}, true, SLICE_CURVE, true},
    {OP_OSLICE, "oslice", "You cannot apply an orthogonal slice when your 3D window is in the pick mode.",
     {{{OP_ASLICE, OP_OSLICE, -1}, SLICE_ONCE}}, true, SLICE_CURVE, true},
    {OP_ISELECT, "iselect",
     "You cannot apply an index selection when your 3D window is in the pick mode.  If you like, you can go back "
     "into navigate mode, apply the index select, and then return to 3D pick mode.",
     {{{OP_ASLICE, -1},
       "Because the ARBITRARY SLICE opeartor turns the mesh into an unstructured mesh, the INDEX SELECT operator "
       "can't be applied if an an arbitary slice has already been applied."}},
     true, "INDEX SELECT operators cannot be applied to curve or refline plots.", true},
    {OP_MATSEL, "matsel",
     "You cannot apply material selection when your 3D window is in the pick mode.  If you like, you can go back "
     "into navigate mode, apply material selection, and then return to 3D pick mode.",
     {{{OP_MATSEL, -1}, "MATSEL operators can only be applied once to a plot."}}, true,
     "MATSEL operators cannot be applied to curve or refline plots.", true},
    {OP_ERASE, "erase", nullptr,
     {{{OP_ERASE, -1}, "The ERASE operator can only be applied once to a plot."},
      {{OP_OSLICE, -1}, "The ERASE operator can't be applied after a SLICE operator has already been applied."},
      {{OP_REFLECT, -1}, "The ERASE operator can't be applied after a REFLECT operator has already been applied."}},
     false, "The ERASE operator cannot be applied to curve or refline plots.", false},
    {OP_REFLECT, "reflect", nullptr,
     {{{OP_REFLECT, -1}, "The REFLECT PLOT operator can only be applied once to a plot."},
      {{OP_ERASE, -1}, "The REFLECT PLOT operator can't be applied after an ERASE has already been done."}},
     false, "The REFLECT PLOT operator cannot be applied to curve or refline plots.", true},
    {OP_SEGMENT, "segment",
     "You cannot apply the segment operator when your 3D window is in the pick mode.  If you like, you can go back "
     "into navigate mode, apply the segment operator, and then return to 3D pick mode.",
     {{{OP_SEGMENT, -1}, "The SEGMENT operator can only be applied once to a plot."},
      {{OP_ASLICE, OP_OSLICE, -1}, "The SEGMENT operator can't be applied to slices. It requires 3D plots."}},
     false, "The SEGMENT operator cannot be applied to curve or refline plots.", true},
};

// Indexed by operator type. A null entry makes new_record fall back on the type window's
// new_attributes.
void *(*current_records[TYPE_CODES])() = {};
int (*segment_validate)() = nullptr;

// True when the chain holds at least one of the listed types, at whatever depth.
bool chain_has_any(OperatorNode *chain, const int *types) {
    for (int i = 0; i < 3 && types[i] >= 0; ++i)
        if (chain_find_operator(chain, types[i])) return true;
    return false;
}

// The apply_operators setting widens every operation here from the selected plots to all plots of
// the window.
bool affected(const PlotRecord *p) { return main_settings.apply_operators || p->selected; }

// Chooses its scope by the same setting as affected(), so the plots just changed are among those
// replotted.
void replot_changed() {
    if (main_settings.apply_operators)
        replot_window(active_window);
    else
        replot_selected(active_window, ALL_PLOT_TYPES);
}

// A flag of 1 asks for the record registered through set_operator_current_record; any other flag,
// or none registered, gives the type window's new attributes, or null when it has no such
// function. The type is used as an index unchecked, so it must be a valid type code.
void *new_record(int type, int flag) {
    if (flag == 1 && current_records[type]) return current_records[type]();
    return type_windows[type].new_attributes ? type_windows[type].new_attributes() : nullptr;
}

// Checks that concern the whole window come first and return before any chain is touched. After
// that each affected plot is judged by itself: some may take the operator while others are
// refused, and the reasons are gathered and shown after the loop.
void apply_operator(const OperatorRule &rule, int flag) {
    // This call takes a number one lower than the index used for window_table.
    if (rule.pick_message && window_in_slicepick(active_window - 1)) {
        show_message(0, rule.pick_message);
        return;
    }
    // The surface test looks at all plots of the window, selected or not, so one unselected
    // surface plot refuses the operator for every plot.
    if (rule.type == OP_SEGMENT) {
        if (segment_validate && segment_validate() == -1) return;
        for (PlotRecord *p = window_table[active_window].plots; p; p = p->next)
            if (p->type == PLOT_SURF) {
                show_message(0, "You can't apply the segment operator when there's a surface plot in the window.");
                return;
            }
    }
    bool reasons[3] = {false, false, false};
    int last_reason = -1;
    bool curve = false, drawn = false;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) {
        if (!affected(p)) continue;
        int reason = -1;
        // Stops at the first matching block. Erase on a chain holding both an oslice and a reflect
        // gives reason 1, the slice message, and never reaches the reflect block.
        for (int b = 0; b < 3 && rule.blocks[b].message && reason < 0; ++b)
            if (chain_has_any(p->operators, rule.blocks[b].types)) reason = b;
        if (reason >= 0) {
            reasons[reason] = true;
            last_reason = reason;
            continue;
        }
        // Tested after the blocks, so a curve whose chain already matches a block is reported with
        // that block's message instead of the curve message.
        if (p->type == PLOT_CURVE || p->type == PLOT_REFL) {
            curve = true;
            continue;
        }
        // The new node goes in at the head, which makes the newest operator the outermost one;
        // take_outermost relies on this to remove the last applied first. The plot's chain owns
        // the node from here on.
        auto *node = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
        node->name = strdup(rule.name);
        node->type = rule.type;
        node->attributes = new_record(rule.type, flag);
        node->next = p->operators;
        p->operators = node;
        // Must follow the linking above: the function is handed only the plot, so the chain has to
        // be complete by now.
        rebuild_plot_label(p);
        // A plot that has not been drawn yet does not by itself cause a replot.
        drawn = drawn || (p->flags & PLOT_DRAWN);
    }
    refresh_plot_list();
    if (rule.resend) {
        lineoutSendCommand();
        reflSendVariable();
    }
    // The winset must precede the winmode, so that navigate mode is set in the active window.
    if (rule.type == OP_SEGMENT) {
        pickSendCommand();
        char text[64];
        std::snprintf(text, sizeof text, "winset %d;winmode navigate\n", active_window);
        send_command(text);
    }
    // With each_message_once, two plots refused for the same reason give one message, and
    // different reasons appear in block order. Otherwise a single message is shown, that of the
    // last refused plot in the list.
    if (rule.each_message_once) {
        for (int b = 0; b < 3; ++b)
            if (reasons[b]) show_message(0, rule.blocks[b].message);
    } else if (last_reason >= 0) {
        show_message(0, rule.blocks[last_reason].message);
    }
    if (curve) show_message(1, rule.curve_message);
    if (drawn) replot_changed();
}

// The callers below pass only types that have a row; the first row is returned otherwise just to
// keep the reference valid.
const OperatorRule &rule_of(int type) {
    for (const OperatorRule &r : rules)
        if (r.type == type) return r;
    return rules[0];
}

// Takes the outermost operator node off a plot's chain (never the variable).
int take_outermost(PlotRecord *p) {
    OperatorNode *first = p->operators;
    if (!first || first->type == OP_VARIABLE) return -1;
    // Read before the node is freed below.
    int type = first->type;
    p->operators = first->next;
    // Cuts the node off from the rest, so that the chain handed over for freeing is this one node
    // and the plot keeps its remaining operators.
    first->next = nullptr;
    free_operator_chain(first);
    return type;
}

// Shared end of both removals. The list and the dependent settings are sent again only if some
// operator really went, and the replot comes after them.
void after_removal(bool removed, bool segment, bool drawn) {
    if (removed) {
        refresh_plot_list();
        lineoutSendCommand();
        reflSendVariable();
        if (segment) pickSendCommand();
    }
    if (drawn) replot_changed();
}

}  // namespace

// These wrappers only pick the row; the flag goes through to new_record, where 1 means the
// registered current record.
void apply_aslice_operator(int flag) { apply_operator(rule_of(OP_ASLICE), flag); }
void apply_erase_operator(int flag) { apply_operator(rule_of(OP_ERASE), flag); }
void apply_iselect_operator(int flag) { apply_operator(rule_of(OP_ISELECT), flag); }
void apply_matsel_operator(int flag) { apply_operator(rule_of(OP_MATSEL), flag); }
void apply_oslice_operator(int flag) { apply_operator(rule_of(OP_OSLICE), flag); }
void apply_reflect_operator(int flag) { apply_operator(rule_of(OP_REFLECT), flag); }
void apply_segment_operator(int flag) { apply_operator(rule_of(OP_SEGMENT), flag); }

// Types out of range are ignored, which keeps the array access in bounds. Passing null takes a
// registration back.
void set_operator_current_record(int type, void *(*current)()) {
    if (type >= 0 && type < TYPE_CODES) current_records[type] = current;
}

// The function is asked before a segment operator is applied; a result of -1 gives up without a
// message from here.
void set_segment_validate(int (*validate)()) { segment_validate = validate; }

// Takes one operator from each affected plot, whatever its type, so plots with different chains
// may lose different operators. A plot with none left is skipped and keeps its label.
void remove_last_operator() {
    bool removed = false, segment = false, drawn = false;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) {
        if (!affected(p)) continue;
        int type = take_outermost(p);
        if (type < 0) continue;
        rebuild_plot_label(p);
        removed = true;
        segment = segment || type == OP_SEGMENT;
        drawn = drawn || (p->flags & PLOT_DRAWN);
    }
    after_removal(removed, segment, drawn);
}

// Peels each affected chain from the outside until take_outermost returns -1, at the variable or
// at the end of the chain. Only plots that lost something count towards the replot.
void remove_all_operators() {
    bool removed = false, segment = false, drawn = false;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) {
        if (!affected(p)) continue;
        bool lost = false;
        if (p->operators && p->operators->type == OP_SEGMENT) segment = true;
        while (take_outermost(p) >= 0) lost = true;
        rebuild_plot_label(p);
        removed = removed || lost;
        drawn = drawn || (lost && (p->flags & PLOT_DRAWN));
    }
    after_removal(removed, segment, drawn);
}

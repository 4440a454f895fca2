// The material selection operator window: which materials of the active
// window's data a plot shows, carried by the plot as a MATSEL operator
// whose record is a MaterialSet.  Besides the toggles the window keeps one
// stored selection per engine window ("Make default" and new operators
// from the menu), merges new data into every MATSEL operator, and trades
// its flags with the species window.
#include "gui/plotwin/op_windows.h"
#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/ScrolledW.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Shows one toggle per material and turns the chosen ones into the list of a MATSEL operator.
// window_selection is the live choice and stored holds one further choice per engine window; both
// own their arrays and are changed through the materialSet functions. The position of a toggle in
// wd.toggles is also its position in window_selection, so rebuild_toggles must run before
// window_selection is replaced, as matselSetAttributes does. matselApply copies the live choice
// into the plots' operators and passes the flags to the species window, whose own changes return
// through matselSetSelectedMaterials. New data enters by matselSetMaterials, which merges it into
// operators and stored choice.
int matsel_made = 0;

namespace {

// The selection the toggles show; the stored selections of windows 1..16.
MaterialSet window_selection{};
// Slot 0 belongs to no engine window; matsel_stored returns it for a number out of range.
MaterialSet stored[WINDOW_TABLE_SIZE]{};

struct Widgets {
    Widget form;
    std::vector<Widget> toggles;
} wd;

void forget() { wd = Widgets{}; }
void seed() {}
Widget posted_cb(Widget parent);
void unposted_cb(Widget parent);
Widget create_widgets(Widget parent);
void update() {}

AttrWindow win = {"matsel", 15, "Material selection attributes", "Material selection attributes",
                  "Material selection attributes", "matsel", 281, 11, nullptr, "matselDismissButtton", "+16+96",
                  posted_cb, unposted_cb, create_widgets, update, seed, nullptr, forget, matselApply, nullptr,
                  nullptr, &matsel_made};

void auto_apply() {
    if (attr_auto_update()) matselApply();
}

bool valid_window(int n) { return n >= 1 && n < WINDOW_TABLE_SIZE; }

void set_toggle_label(Widget t, int number) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(std::to_string(number).c_str()));
    XtVaSetValues(t, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void toggle_cb(Widget, XtPointer client, XtPointer call) {
    auto p = static_cast<int>(reinterpret_cast<long>(client));
    // client carries the toggle's position. The check keeps a position beyond the present
    // selection from writing past the array.
    if (p < window_selection.count) window_selection.selected[p] = static_cast<unsigned char>(attr_toggle_set(call));
    auto_apply();
}

// Reuses the toggles already there and adds or removes at the end, so the position given to a
// toggle's callback stays right for its whole life. window_selection must still hold the old
// numbers, because a label is redrawn only where old and new differ.
void rebuild_toggles(const MaterialSet &next) {
    if (!wd.form) return;
    int old = static_cast<int>(wd.toggles.size()), now = next.count;
    // Runs from the last position down to match pop_back.
    for (int p = old - 1; p >= now; --p) {
        XtDestroyWidget(wd.toggles[static_cast<std::size_t>(p)]);
        wd.toggles.pop_back();
    }
    for (int p = 0; p < std::min(old, now); ++p) {
        Widget t = wd.toggles[static_cast<std::size_t>(p)];
        if (materialSetNumber(&window_selection, p) != next.matnos[p]) set_toggle_label(t, next.matnos[p]);
        if ((XmToggleButtonGetState(t) ? 1 : 0) != (next.selected[p] ? 1 : 0)) attr_set_toggle(t, next.selected[p]);
    }
    // Five toggles to a row, rounded up: 23 materials give (23 + 4) / 5 = 5 rows and a height of
    // 150, while 12 give 3 rows, 90, raised to the minimum of 122.
    int rows = (now + 4) / 5;
    XtVaSetValues(wd.form, XmNheight, std::max(30 * rows, 122), nullptr);
    for (int p = old; p < now; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "matMat%dButton", p + 1);
        XmString s = XmStringCreateLocalized(const_cast<char *>(std::to_string(next.matnos[p]).c_str()));
        // Position 7 falls in column 2 of row 1, which gives a left offset of 110 and a top offset
        // of 30.
        Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, wd.form, XmNlabelString, s, XmNset,
                                           next.selected[p] ? True : False, XmNleftAttachment, XmATTACH_FORM,
                                           XmNleftOffset, 55 * (p % 5), XmNtopAttachment, XmATTACH_FORM,
                                           XmNtopOffset, 30 * (p / 5), nullptr);
        XmStringFree(s);
        XtAddCallback(t, XmNvalueChangedCallback, toggle_cb, reinterpret_cast<XtPointer>(static_cast<long>(p)));
        wd.toggles.push_back(t);
    }
}

// One flag of the selection, its toggle following when the flag changes.
void set_flag(int p, unsigned char on) {
    // The old flag is compared before it is overwritten. p must lie below the selection's count;
    // it may lie beyond the toggles, which do not exist while the window is not built.
    if (window_selection.selected[p] != on && p < static_cast<int>(wd.toggles.size()))
        attr_set_toggle(wd.toggles[static_cast<std::size_t>(p)], on);
    window_selection.selected[p] = on;
}

// Every flag set or cleared, then applied under Auto update.
void all_none_cb(Widget, XtPointer client, XtPointer) {
    // The All button passes a non-null pointer and the None button a null one.
    unsigned char on = client != nullptr;
    for (int p = 0; p < window_selection.count; ++p) set_flag(p, on);
    auto_apply();
}

// An empty choice would show every material once the operator is sent,
// so it is never stored.
void make_default_cb(Widget, XtPointer, XtPointer) {
    // A selection with no materials at all passes this test, and copying it empties the stored
    // one.
    if (window_selection.count > 0 && materialSetCountSelected(&window_selection) == 0) {
        show_message(0, "Make default failed.  You must have at least one material selected. ");
        return;
    }
    if (valid_window(active_window)) materialSetCopy(&window_selection, &stored[active_window]);
}

Widget posted_cb(Widget parent) { return attr_posted(win, parent); }
void unposted_cb(Widget parent) { attr_unposted(win, parent); }

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget buttons = attr_row(inner, "matselSelectForm", 281);
    attr_button(buttons, "matselAllButton", "All", 279, all_none_cb, reinterpret_cast<XtPointer>(1));
    attr_button(buttons, "matselNoneButton", "None", 280, all_none_cb, nullptr);
    attr_stack(s, buttons);
    Widget info = attr_row(inner, "matselInfoForm", 281, true);
    attr_label(info, "matselActiveMaterialsLabel", "Active materials", 278);
    Widget scrolled = XtVaCreateManagedWidget("matselScrolledWindow", xmScrolledWindowWidgetClass, info, XmNwidth,
                                              300, XmNheight, 124, XmNscrollingPolicy, XmAUTOMATIC, nullptr);
    set_help(scrolled, 278);
    wd.form = XtVaCreateManagedWidget("matselScrolledForm", xmFormWidgetClass, scrolled, XmNwidth, 268, XmNheight,
                                      122, nullptr);
    set_help(wd.form, 278);
    attr_stack(s, info);
    Widget area = control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS | CONTROL_POST,
                               [](Widget, XtPointer, XtPointer) { matselApply(); });
    attr_button(area, "matselMakeDefaultButton", "Make default", 11, make_default_cb, nullptr);
    attr_stack(s, area);
    // The controls are new (built, posted or unposted): every toggle is
    // made from the selection.
    rebuild_toggles(window_selection);
    return inner;
}

// A set without materials, or with none selected, is not applied.
bool can_apply(const MaterialSet &set) {
    // Tested before the selected count, which would also be 0 here, so that missing materials get
    // their own message.
    if (set.count <= 0) {
        show_message(0, "Apply failed.  The database has no materials. ");
        return false;
    }
    if (materialSetCountSelected(&set) == 0) {
        show_message(0, "Apply failed.  You must have at least one material selected. ");
        return false;
    }
    return true;
}

// These two give the typed functions the void pointer form that the operator helpers call.
// copy_into replaces an operator's record, merge_into keeps its flags for materials that remain.
void copy_into(void *source, void *destination) {
    materialSetCopy(static_cast<MaterialSet *>(source), static_cast<MaterialSet *>(destination));
}
void merge_into(void *source, void *destination) {
    materialSetMerge(static_cast<MaterialSet *>(source), static_cast<MaterialSet *>(destination));
}

void answer_cb(int reply) {
    if (reply == 1) apply_matsel_operator(1);
}

// Order counts as well as content. The n == 0 test keeps std::equal away from null arrays.
bool same_numbers(const MaterialSet &a, int n, const int *numbers) {
    return a.count == n && (n == 0 || std::equal(numbers, numbers + n, a.matnos));
}

}  // namespace

// ---- MaterialSet ----

MaterialSet *materialSetNew() { return static_cast<MaterialSet *>(std::calloc(1, sizeof(MaterialSet))); }

// Frees both arrays and zeroes the struct, so a second call does no harm. The struct itself stays
// with its owner; materialSetFree releases that too.
void materialSetEmpty(MaterialSet *set) {
    if (!set) return;
    std::free(set->selected);
    std::free(set->matnos);
    *set = MaterialSet{};
}

void materialSetFree(MaterialSet *set) {
    materialSetEmpty(set);
    std::free(set);
}

// A source without materials or arrays empties the destination, and copying a set onto itself does
// nothing.
void materialSetCopy(const MaterialSet *source, MaterialSet *destination) {
    if (!source || !destination || source == destination) return;
    if (source->count <= 0 || !source->selected || !source->matnos) {
        materialSetEmpty(destination);
        return;
    }
    materialSetFill(destination, source->count, source->selected, source->matnos);
}

// Null flags select every material. Bad arguments leave the set unchanged, but a failed allocation
// empties it.
void materialSetFill(MaterialSet *set, int n, const unsigned char *flags, const int *numbers) {
    if (!set || n <= 0 || !numbers) return;
    auto *f = static_cast<unsigned char *>(std::calloc(static_cast<std::size_t>(n), 1));
    auto *m = static_cast<int *>(std::calloc(static_cast<std::size_t>(n), sizeof(int)));
    if (!f || !m) {
        std::free(f);
        std::free(m);
        materialSetEmpty(set);
        return;
    }
    for (int i = 0; i < n; ++i) f[i] = flags ? (flags[i] ? 1 : 0) : 1;
    std::memcpy(m, numbers, static_cast<std::size_t>(n) * sizeof(int));
    // The old arrays are freed after the new ones are filled, so flags and numbers may point into
    // the set itself, as they do in matselSetMaterials.
    materialSetEmpty(set);
    set->count = n;
    set->selected = f;
    set->matnos = m;
}

// The destination takes the source's numbers and keeps its own flags where a number was already
// known; the source's flags are not used. With 1 on, 2 off, 3 on and a source of 2, 3, 4, the
// result is 2 off, 3 on, 4 on.
void materialSetMerge(const MaterialSet *source, MaterialSet *destination) {
    if (!source || !destination || source->count <= 0 || !source->matnos) return;
    std::vector<unsigned char> flags(static_cast<std::size_t>(source->count), 1);
    for (int i = 0; i < source->count; ++i) {
        int at = materialSetFind(destination->matnos, destination->count, source->matnos[i]);
        if (at >= 0 && destination->selected) flags[static_cast<std::size_t>(i)] = destination->selected[at];
    }
    std::vector<int> numbers(source->matnos, source->matnos + source->count);
    materialSetFill(destination, source->count, flags.data(), numbers.data());
}

// Flags are compared as true or false, and numbers must match position by position.
bool materialSetEqual(const MaterialSet *a, const MaterialSet *b) {
    if (a == b) return true;
    if (!a || !b || a->count != b->count) return false;
    for (int i = 0; i < a->count; ++i)
        if ((a->selected[i] != 0) != (b->selected[i] != 0) || a->matnos[i] != b->matnos[i]) return false;
    return true;
}

int materialSetCountSelected(const MaterialSet *set) {
    if (!set || !set->selected) return 0;
    int n = 0;
    for (int i = 0; i < set->count; ++i) n += set->selected[i] ? 1 : 0;
    return n;
}

int materialSetNumber(const MaterialSet *set, int position) {
    return set && position >= 0 && position < set->count && set->matnos ? set->matnos[position] : -1;
}

// Returns the first match, so a repeated number resolves to its earliest position. A null list
// gives -1.
int materialSetFind(const int *numbers, int count, int number) {
    for (int i = 0; numbers && i < count; ++i)
        if (numbers[i] == number) return i;
    return -1;
}

bool materialSetListText(const MaterialSet *set, std::string &text) {
    if (!set || !set->selected || !set->matnos) return false;
    bool wrote = false;
    for (int i = 0; i < set->count;) {
        if (!set->selected[i]) {
            ++i;
            continue;
        }
        // A run needs neighbouring positions, all selected, with numbers rising by one. Three or
        // more are joined by a colon, two by a comma: 1, 2, 3, 5, 7, 8 gives " 1:3,5,7,8". The
        // text is appended, and the result tells whether anything was written.
        int j = i;
        while (j + 1 < set->count && set->selected[j + 1] && set->matnos[j + 1] == set->matnos[j] + 1) ++j;
        text += wrote ? ',' : ' ';
        text += std::to_string(set->matnos[i]);
        if (j > i) text += (j == i + 1 ? "," : ":") + std::to_string(set->matnos[j]);
        wrote = true;
        i = j + 1;
    }
    return wrote;
}

// ---- the window ----

MaterialSet &matsel_current() { return window_selection; }
MaterialSet &matsel_stored(int window) { return stored[valid_window(window) ? window : 0]; }

// Window switching needs the arrays freed as well as the handles dropped, since zeroing the sets
// alone would leak them.
void matsel_reset_window() {
    attr_reset_state(win);
    forget();
    materialSetEmpty(&window_selection);
    for (MaterialSet &s : stored) materialSetEmpty(&s);
}

void matselReadConfig() { control_read_config(win); }
void matselWriteConfig() { control_write_config(win); }

void matselInit(Widget) {
    attr_reset_state(win);
    for (MaterialSet &s : stored) materialSetEmpty(&s);
    set_control_window_hooks(CONTROL_MATERIAL, {matselNewAttributes, nullptr, matselFreeAttributes});
    // Operators built through this callback start from the live selection, whereas the control
    // window hook above starts from the stored one.
    set_operator_current_record(OP_MATSEL, matselNewCurrentAttributes);
    matselReadConfig();
    control_init_shell(win, matselShow);
}

void matselShow() { attr_show(win); }

void matselApply() {
    if (can_apply(window_selection))
        attr_apply_operator(OP_MATSEL, &window_selection, copy_into,
                            "No MATSEL operator found for selected plots.  Do you want to apply the MATSEL operator?",
                            answer_cb);
    // Runs even when can_apply refuses the set, so the species window receives the flags either
    // way.
    specSetSelectedMaterials(window_selection.count, window_selection.selected);
}

void matselSetAttributes(void *record) {
    // A null record means the stored selection of the active window.
    const MaterialSet *set = record ? static_cast<const MaterialSet *>(record) : &matsel_stored(active_window);
    // Must come before the copy: rebuild_toggles compares the new numbers with the old ones still
    // in window_selection.
    if (!materialSetEqual(set, &window_selection)) rebuild_toggles(*set);
    materialSetCopy(set, &window_selection);
}

void matselFormatOperator(OperatorNode *node) {
    const auto *set = static_cast<const MaterialSet *>(node->attributes);
    std::string list;
    // A null set, a full one and an empty one all leave the operator out, and just the inner
    // expression is sent. The list is built before anything is sent, so "matsel(" never goes out
    // without its list and closing bracket.
    bool all = !set || materialSetCountSelected(set) == set->count;
    if (all || !materialSetListText(set, list)) {
        send_operator_expression(node->next);
        return;
    }
    send_command("matsel(");
    send_operator_expression(node->next);
    send_command((", " + list + ")").c_str());
}

void *matselNewAttributes() {
    MaterialSet &s = matsel_stored(active_window);
    // A stored selection made for other material numbers is replaced by the live one, so a new
    // operator always matches the numbers now shown.
    if (!same_numbers(s, window_selection.count, window_selection.matnos)) materialSetCopy(&window_selection, &s);
    return matselCopyAttributes(&s);
}

void *matselNewCurrentAttributes() { return matselCopyAttributes(&window_selection); }

// The caller owns the copy and returns it through matselFreeAttributes. The result is null when
// the allocation fails.
void *matselCopyAttributes(const void *record) {
    MaterialSet *set = materialSetNew();
    if (set) materialSetCopy(static_cast<const MaterialSet *>(record), set);
    return set;
}

void matselFreeAttributes(void *record) { materialSetFree(static_cast<MaterialSet *>(record)); }

void matselSetMaterials(int count, const int *numbers) {
    gui_trace("matselSetMaterials", std::to_string(count));
    int n = std::min(count, MATSEL_MATERIAL_LIMIT);
    // The same numbers in the same order change nothing, so the user's flags survive a repeated
    // report.
    if (!numbers || n <= 0 || same_numbers(window_selection, n, numbers)) return;
    MaterialSet fresh{};
    // Null flags make every material of the new data selected.
    materialSetFill(&fresh, n, nullptr, numbers);
    if (fresh.count == 0) return;
    // Operators in the active window take the new numbers but keep their flags for materials they
    // already had.
    if (apply_to_plot_operators(active_window, OP_MATSEL, &fresh, merge_into, 1) == 0)
        send_window_defvars(active_window, 1);
    MaterialSet &s = matsel_stored(active_window);
    materialSetMerge(&fresh, &s);
    // A merge that keeps only materials the user had left out would store
    // an empty choice: every material is chosen instead.
    if (materialSetCountSelected(&s) == 0) materialSetFill(&s, s.count, nullptr, s.matnos);
    // The toggles show the new data with every material on. The selection is copied, so fresh can
    // be emptied afterwards.
    matselSetAttributes(&fresh);
    materialSetEmpty(&fresh);
}

void matselSetSelectedMaterials(int count, const unsigned char *flags) {
    gui_trace("matselSetSelectedMaterials", std::to_string(count));
    // Flags are matched by position, so a different count cannot be mapped and is ignored.
    if (count <= 0 || count != window_selection.count || !flags) return;
    // An empty choice is never taken (the operator would show everything).
    if (std::all_of(flags, flags + count, [](unsigned char f) { return f == 0; })) return;
    // Flags are reduced to 0 or 1 because set_flag compares them with stored values of that form.
    for (int p = 0; p < count; ++p) set_flag(p, flags[p] ? 1 : 0);
}

void matselCopyWindowSelection(int from, int to) {
    gui_trace("matselCopyWindowSelection", std::to_string(from) + " " + std::to_string(to));
    if (!valid_window(from) || !valid_window(to) || from == to) return;
    // Fills an empty target only; a selection already stored for the window is kept.
    if (stored[from].count > 0 && stored[to].count == 0) materialSetCopy(&stored[from], &stored[to]);
}

// The species selection window (see species_select.h).
#include "gui/controls/species_select.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/config.h"
#include "gui/shell/control_window.h"
#include "gui/shell/help.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/window_manage.h"

#include <Xm/Form.h>
#include <Xm/ScrolledW.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>

namespace {

// Holds which materials and species are selected, shows them as rows of toggles and turns them
// into a "matspecies" command. A toggle changes the selection directly, while changes from
// elsewhere pass through specSetAttributes, which brings the toggles into line before it stores
// the new selection. specApply checks the selection, hands the materials on, sends the command and
// replots the active window. The widgets may not exist yet, so the selection is complete without
// them.
int spec_made = 0;
SpeciesSelection cur;

// The two vectors run in parallel: species[i] holds the toggles of the row that materials[i]
// heads. Rows are added and removed in both together.
struct Widgets {
    Widget form;
    std::vector<Widget> materials;
    std::vector<std::vector<Widget>> species;
} wd;

void forget() { wd = Widgets{}; }
void seed() {}
Widget create_widgets(Widget parent);
void update();

AttrWindow win = {"spec", 0, "Species selection", "Species selection", "Species", "spec", 295, 0, nullptr, nullptr,
                  "400x300+100+200", nullptr, nullptr, create_widgets, update, seed, nullptr, forget, specApply,
                  nullptr, nullptr, &spec_made};

void auto_apply() {
    if (attr_auto_update()) specApply();
}

// A species toggle's client: the pair (material, species), so that any
// number of species is told apart.
XtPointer pair(int i, int j) { return reinterpret_cast<XtPointer>((static_cast<long>(i) << 32) | j); }

void material_cb(Widget, XtPointer client, XtPointer call) {
    auto i = static_cast<std::size_t>(reinterpret_cast<long>(client));
    // The toggle already shows its new state, so only the selection is changed and no update of
    // the widgets follows.
    if (i < cur.materials.size()) cur.materials[i] = static_cast<unsigned char>(attr_toggle_set(call));
    auto_apply();
}

void species_cb(Widget, XtPointer client, XtPointer call) {
    long v = reinterpret_cast<long>(client);
    auto i = static_cast<std::size_t>(v >> 32), j = static_cast<std::size_t>(v & 0xffffffffL);
    if (i < cur.species.size() && j < cur.species[i].size())
        cur.species[i][j] = static_cast<unsigned char>(attr_toggle_set(call));
    auto_apply();
}

Widget make_toggle(const std::string &name, int label, bool set, int x, int y, XtCallbackProc cb, XtPointer client) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(std::to_string(label).c_str()));
    Widget t = XtVaCreateManagedWidget(name.c_str(), xmToggleButtonWidgetClass, wd.form, XmNlabelString, s, XmNset,
                                       set ? True : False, XmNx, x, XmNy, y, XmNleftAttachment, XmATTACH_FORM,
                                       XmNleftOffset, x, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, y, nullptr);
    XmStringFree(s);
    XtAddCallback(t, XmNvalueChangedCallback, cb, client);
    return t;
}

// Appends the toggles from index "from" on, which must equal the number the row already has.
// Species 2 of material 1, counted from 0, sits at x = 185, y = 40 and is labelled 3.
void make_species(const SpeciesSelection &next, int i, int from) {
    for (int j = from; j < next.species_counts[i]; ++j)
        wd.species[i].push_back(make_toggle("specSpec" + std::to_string(i * 1000 + j) + "Button", j + 1,
                                            next.species[i][j], 55 * j + 75, 30 * i + 10, species_cb, pair(i, j)));
}

// Changes the existing widgets into those for "next", reusing rows and making or destroying only
// the difference. It compares with the widgets themselves, not with the current selection, so it
// also fills an empty form.
void update_toggles(const SpeciesSelection &next) {
    if (!wd.form) return;
    int n = next.count(), c = static_cast<int>(wd.materials.size());
    // Goes from the last row down, so that pop_back removes the row whose widgets were just
    // destroyed.
    for (int i = c - 1; i >= n; --i) {
        for (Widget t : wd.species[i]) XtDestroyWidget(t);
        XtDestroyWidget(wd.materials[i]);
        wd.materials.pop_back();
        wd.species.pop_back();
    }
    if (n == 0) {
        XtVaSetValues(wd.form, XmNheight, 121, nullptr);
        return;
    }
    // A row takes 30 and the margins 20, but the form is not made lower than 121: three rows need
    // 110 and get 121, four get 140.
    XtVaSetValues(wd.form, XmNheight, 30 * n + 20 > 121 ? 30 * n + 20 : 121, nullptr);
    for (int i = 0; i < c && i < n; ++i) {
        attr_set_toggle(wd.materials[i], next.materials[i]);
        XmString s = XmStringCreateLocalized(const_cast<char *>(std::to_string(next.numbers[i]).c_str()));
        XtVaSetValues(wd.materials[i], XmNlabelString, s, nullptr);
        XmStringFree(s);
        std::vector<Widget> &sp = wd.species[i];
        while (static_cast<int>(sp.size()) > next.species_counts[i]) {
            XtDestroyWidget(sp.back());
            sp.pop_back();
        }
        // Runs after the surplus toggles are gone and before new ones are made, so each index is
        // valid in both lists; make_species gives new toggles their state itself.
        for (std::size_t j = 0; j < sp.size(); ++j) attr_set_toggle(sp[j], next.species[i][j]);
        make_species(next, i, static_cast<int>(sp.size()));
    }
    for (int i = c; i < n; ++i) {
        wd.materials.push_back(make_toggle("specMat" + std::to_string(i + 1) + "Button", next.numbers[i],
                                           next.materials[i], 10, 30 * i + 10, material_cb,
                                           reinterpret_cast<XtPointer>(static_cast<long>(i))));
        wd.species.emplace_back();
        make_species(next, i, 0);
    }
}

void update() {
    if (!wd.form) return;
    update_toggles(cur);
}

void all_none_cb(Widget, XtPointer client, XtPointer) {
    // Changed in a copy, because specSetAttributes returns early when the record equals the
    // current selection and the toggles would then keep their old look.
    SpeciesSelection next = cur;
    // The None button passes a null client and the All button a non-null one.
    unsigned char on = client != nullptr;
    for (auto &m : next.materials) m = on;
    for (auto &sp : next.species)
        for (auto &f : sp) f = on;
    specSetAttributes(&next);
    auto_apply();
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(win, parent);
    AttrStack s{inner, nullptr};
    Widget buttons = attr_row(inner, "specSelectForm", -1);
    attr_button(buttons, "specNoneButton", "None", 294, all_none_cb, nullptr);
    attr_button(buttons, "specAllButton", "All", 293, all_none_cb, reinterpret_cast<XtPointer>(1));
    attr_stack(s, buttons);
    Widget heads = attr_row(inner, "specHeadingForm", -1);
    attr_label(heads, "specMaterialLabel", "Material", 292);
    attr_label(heads, "specSpeciesLabel", "Species", 292);
    attr_stack(s, heads);
    Widget scrolled = XtVaCreateManagedWidget("specScrolledWindow", xmScrolledWindowWidgetClass, inner, XmNwidth, 300,
                                              XmNheight, 124, XmNscrollingPolicy, XmAUTOMATIC, nullptr);
    set_help(scrolled, 292);
    // The rows are not made here: update builds them from the current selection once this form
    // exists.
    wd.form = XtVaCreateManagedWidget("specActiveListForm", xmFormWidgetClass, scrolled, XmNheight, 121, nullptr);
    attr_stack(s, scrolled);
    attr_stack(s, control_area(win, inner, CONTROL_APPLY | CONTROL_DISMISS));
    return inner;
}

// Runs of selected flags as "%d", "%d,%d" or "%d:%d" (numbered from 1),
// the first run after "{N ", later ones after ",".
std::string runs(const std::vector<unsigned char> &flags) {
    std::string out;
    int n = static_cast<int>(flags.size());
    for (int i = 0; i < n;) {
        if (!flags[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && flags[j + 1]) ++j;
        char piece[48];
        std::snprintf(piece, sizeof piece, j == i ? "%s%d" : j == i + 1 ? "%s%d,%d" : "%s%d:%d",
                      out.empty() ? "" : ",", i + 1, j + 1);
        out += piece;
        // Position j + 1 is either unselected or past the end, so no flag is written twice.
        i = j + 1;
    }
    return out;
}

}  // namespace

// Flags are compared as stored, so two selections are equal only if both write a set flag as 1.
bool SpeciesSelection::operator==(const SpeciesSelection &o) const {
    return species_counts == o.species_counts && numbers == o.numbers && materials == o.materials &&
           species == o.species;
}

// Everything starts selected. A null array or a negative count gives an empty selection, and a
// negative species count is taken as 0, so the four vectors keep the same length.
SpeciesSelection species_all(int count, const int *species_counts, const int *numbers) {
    SpeciesSelection s;
    if (!species_counts || !numbers || count < 0) count = 0;
    for (int i = 0; i < count; ++i) {
        int k = species_counts[i] > 0 ? species_counts[i] : 0;
        s.species_counts.push_back(k);
        s.numbers.push_back(numbers[i]);
        s.materials.push_back(1);
        s.species.emplace_back(static_cast<std::size_t>(k), 1);
    }
    return s;
}

// Gives the line to send, or an empty string when nothing should be sent. With only material
// number 5 selected and its species flags 1,0,1 the result is "matspecies {5 1,3}".
std::string species_command(const SpeciesSelection &s, std::string *message) {
    int selected = 0, left_out = 0, last = -1;
    for (int i = 0; i < s.count(); ++i) {
        if (!s.materials[i]) continue;
        ++selected;
        last = i;
        // Species of unselected materials are not counted, so their flags have no effect on the
        // command.
        for (unsigned char f : s.species[i]) left_out += !f;
    }
    if (selected == 0) return "matspecies all\n";
    // The command names one material only, so several are accepted just when none of their species
    // is left out. Otherwise the message is set and all species are asked for.
    if (selected > 1 && left_out > 0) {
        if (message)
            *message = "Species selection not performed, you can only select a single material when using the material "
                       "selection window.";
        return "matspecies all\n";
    }
    // Here either one material is selected or no species is left out, so looking at the last
    // selected one is enough.
    std::string r = runs(s.species[last]);
    if (r.empty() && !s.species[last].empty()) {
        // No species of the material: "all" would select every one of them.
        if (message)
            *message = "Species selection not performed: material " + std::to_string(s.numbers[last]) +
                       " has no species selected.";
        return "";
    }
    bool all = left_out == 0;
    if (all || r.empty()) return "matspecies  all\n";
    // Uses the material's own number, which need not be its position in the list.
    return "matspecies {" + std::to_string(s.numbers[last]) + " " + r + "}\n";
}

SpeciesSelection &spec_current() { return cur; }
bool spec_window_built() { return spec_made != 0; }

void spec_reset_window() {
    control_reset(win);
    cur = SpeciesSelection{};
}

void specReadConfig() {
    for (ConfigEntry *e = config_find_section("spec"); e; e = e->next)
        if (!std::strcmp(e->key, "geometry") || !std::strcmp(e->key, "visible")) attr_read_common(win, e->key, e->value);
}

void specWriteConfig() {
    int viewable = 0;
    attr_write_begin(win, &viewable);
    config_add_entry("spec", "geometry", win.geometry);
    config_add_entry("spec", "visible", viewable ? "true" : "false");
}

void specInit() {
    attr_reset_state(win);
    // Lets the control window code copy, set and free a selection through untyped pointers; the
    // three functions agree that the record is a SpeciesSelection.
    set_control_window_hooks(CONTROL_SPECIES, {specNewAttributes, specSetAttributes, specFreeAttributes});
    specReadConfig();
    control_init_shell(win, specShow);
}

void specShow() { attr_show(win); }

void specApply() {
    if (cur.count() == 0) {
        show_message(0, "Apply failed.  The database has no material species. ");
        return;
    }
    // Refused here because species_command answers a selection without materials with "matspecies
    // all", which would select everything.
    bool any = false;
    for (unsigned char f : cur.materials) any = any || f;
    if (!any) {
        show_message(0, "Apply failed.  You must have at least one material selected.");
        return;
    }
    matselSetSelectedMaterials(cur.count(), cur.materials.data());
    specSendCommand();
    // Comes after the command is queued, so that the replot follows the new selection.
    replot_window(active_window);
}

void specSendCommand() {
    if (cur.count() == 0) return;
    std::string message;
    std::string line = species_command(cur, &message);
    // A message and a line can both come back: with several materials and a species left out, the
    // user is told and "matspecies all" is still sent.
    if (!message.empty()) show_message(0, message.c_str());
    if (!line.empty()) send_command(line.c_str());
}

void specSetSpecies(int count, const int *species, const int *numbers) {
    SpeciesSelection next = species_all(count, species, numbers);
    // The flags are compared too, so the same counts and numbers with something unselected still
    // lead to a full reset and a new command.
    if (next == cur) return;
    specSetAttributes(&next);
    send_command("matspecies all\n");
}

void specSetSelectedMaterials(int count, const unsigned char *flags) {
    // A count that differs from the current one belongs to another set of materials and is
    // ignored.
    if (count == 0 || count != cur.count() || !flags) return;
    SpeciesSelection next = cur;
    // Brought to 0 or 1, since the equality test would take 1 and 2 for different flags. The
    // species flags stay as they were.
    for (int i = 0; i < count; ++i) next.materials[i] = flags[i] ? 1 : 0;
    specSetAttributes(&next);
    specSendCommand();
}

int specGetCount() { return cur.count(); }

// Sends no command: callers that want the change to take effect send it themselves. The record is
// copied and stays the caller's.
void specSetAttributes(void *record) {
    if (!record) return;
    const SpeciesSelection &s = *static_cast<const SpeciesSelection *>(record);
    if (s == cur) return;
    update_toggles(s);
    cur = s;
}

// The caller owns the copy and gives it back through specFreeAttributes, which also accepts null.
void *specNewAttributes() { return new SpeciesSelection(cur); }
void *specCopyAttributes(const void *record) {
    return record ? new SpeciesSelection(*static_cast<const SpeciesSelection *>(record)) : nullptr;
}
void specFreeAttributes(void *record) { delete static_cast<SpeciesSelection *>(record); }

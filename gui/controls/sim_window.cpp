// The simulation window (see sim_window.h).
#include "gui/controls/sim_window.h"

#include "gui/shell/attr_window.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/config.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/shown_names.h"
#include "gui/shell/window_config.h"

#include "brek/rqv.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps a table of live simulations, sorted by name, in step with the daemon's reports and turns
// the user's actions into command lines. Notices arrive through sim_read_control, which either
// merges a new list with simSetControlInfo or replots the windows of one simulation with
// simDataReady. A merge ends by publishing the table positions to the open files, and simOpen and
// the list widget count on those same positions. An entry's state decides which "simcont" and
// "simclose" lines go out. simInit must open the connection before simAddInput can watch it.
std::vector<SimulationEntry> table;
// Flags by table position, not by name. All SIM_MAX slots exist from the start and the table never
// grows past SIM_MAX, so an index below table.size() is valid here too.
std::vector<int> selected(SIM_MAX, 0);
int control_socket = -1;
XtInputId input_id = 0;
// Tells whether input_id holds a registration that XtRemoveInput may be given.
bool input_registered = false;
// Set once the full-table warning has been shown and cleared when there is room again, so repeated
// reports of too many simulations give one message.
bool warned_full = false;

int sim_made = 0;
Widget list = nullptr, pause_button = nullptr, continue_button = nullptr;

// Has to run when the shell is destroyed: update_list and set_sensitivity take a non-null pointer
// for a live widget.
void forget() { list = pause_button = continue_button = nullptr; }
Widget create_widgets(Widget parent);
void update_list();

AttrWindow sim_win = {"sim", 0, "Simulation", "Simulation", "Simulation", "sim", 178, 0, nullptr, nullptr,
                      "+16+96", nullptr, nullptr, create_widgets, update_list, [] {}, nullptr, forget, [] {},
                      nullptr, nullptr, &sim_made};

// Sends the line VERB "NAME" (nothing when the name cannot be quoted).
void send_named(const char *verb, const std::string &name) {
    std::string q = quoted_name(name.c_str());
    if (!q.empty()) send_command((std::string(verb) + " " + q + "\n").c_str());
}

// Compares whole names and gives -1 for an unknown or a null name. The result is a position, good
// only until the next merge sorts the table.
int find_entry(const char *name) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (name && table[i].name == name) return static_cast<int>(i);
    return -1;
}

// Plots are bound to a simulation by its name, which stays while table
// positions move.
bool plot_from(const PlotRecord *p, const SimulationEntry &e) {
    // Checked before the name, so that an ordinary file named like a simulation does not count as
    // its plot.
    if (!open_file_is_simulation(p->file)) return false;
    const char *name = open_file_name(p->file);
    return name && e.name == name;
}

// Plots without the PLOT_DRAWN flag do not count. The window number is not checked here: callers
// keep it from 1 to WINDOW_TABLE_SIZE - 1.
bool window_shows(int window, const SimulationEntry &e) {
    for (PlotRecord *p = window_table[window].plots; p; p = p->next)
        if ((p->flags & PLOT_DRAWN) && plot_from(p, e)) return true;
    return false;
}

// The suffix is for display only: "run" is shown as "run (PAUSED)", while lookups and commands go
// on using e.name.
std::string item_text(const SimulationEntry &e) {
    return e.state == SIM_PAUSED ? e.name + " (PAUSED)" : e.name;
}

// Reached from both selection_cb and update_list, so the buttons follow a change of the selection
// as well as a change of state.
void set_sensitivity() {
    bool pause = false, resume = false;
    sim_button_states(&pause, &resume);
    if (pause_button) XtSetSensitive(pause_button, pause ? True : False);
    if (continue_button) XtSetSensitive(continue_button, resume ? True : False);
}

void update_list() {
    if (!list) return;
    XmListDeleteAllItems(list);
    int position = 1;
    for (const std::string &text : sim_list_items()) {
        XmString s = shown_name_string(list, text.c_str());
        // Position 0 appends, which keeps the list items in table order.
        XmListAddItemUnselected(list, s, 0);
        XmStringFree(s);
        // List positions count from 1 and the flags from 0. False keeps Motif from calling
        // selection_cb, which would rewrite the flags while they are being read here.
        if (selected[static_cast<std::size_t>(position - 1)]) XmListSelectPos(list, position, False);
        ++position;
    }
    set_sensitivity();
}

void selection_cb(Widget w, XtPointer, XtPointer) {
    // Cleared first because XmListGetSelectedPos returns False, with no array to free, when
    // nothing is selected.
    std::fill(selected.begin(), selected.end(), 0);
    int *positions = nullptr, count = 0;
    if (XmListGetSelectedPos(w, &positions, &count)) {
        for (int i = 0; i < count; ++i)
            if (positions[i] >= 1 && positions[i] <= static_cast<int>(table.size()))
                selected[static_cast<std::size_t>(positions[i] - 1)] = 1;
        XtFree(reinterpret_cast<char *>(positions));
    }
    set_sensitivity();
}

Widget create_widgets(Widget parent) {
    Widget inner = attr_inner_form(sim_win, parent);
    AttrStack s{inner, nullptr};
    Widget buttons = attr_row(inner, "simPauseContinueForm", 178);
    pause_button = attr_button(buttons, "simPauseButton", "Pause", 177,
                               [](Widget, XtPointer, XtPointer) { simPauseCB(); }, nullptr);
    continue_button = attr_button(buttons, "simContinueButton", "Continue", 175,
                                  [](Widget, XtPointer, XtPointer) { simContinueCB(); }, nullptr);
    attr_stack(s, buttons);
    attr_stack(s, attr_label(inner, "simSimulationsLabel", "Simulations", 176));
    Widget scrolled = XtVaCreateWidget("simScrolledWindow", xmScrolledWindowWidgetClass, inner, XmNscrollingPolicy,
                                       XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE, XmNscrollBarDisplayPolicy,
                                       XmSTATIC, nullptr);
    // 188 wide whatever the names: a longer one scrolls sideways.
    list = XtVaCreateManagedWidget("simList", xmListWidgetClass, scrolled, XmNvisibleItemCount, 5, XmNwidth, 188,
                                   XmNlistSizePolicy, XmCONSTANT, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    set_help(list, 176);
    XtAddCallback(list, XmNextendedSelectionCallback, selection_cb, nullptr);
    attr_stack(s, scrolled);
    attr_stack(s, attr_button(inner, "simDismissButton", "Dismiss", 3,
                              [](Widget, XtPointer, XtPointer) { attr_dismiss(sim_win); }, nullptr));
    return inner;
}

void input_cb(XtPointer, int *, XtInputId *) { sim_read_control(); }

// Clearing control_socket as well makes a later simAddInput return at once instead of watching a
// closed descriptor.
void drop_input() {
    if (input_registered) XtRemoveInput(input_id);
    input_registered = false;
    control_socket = -1;
}

// The id of an entry is its table index, the number simOpen takes back as sim_id. It therefore has
// to run after the table is sorted; ids from before a merge may mean other simulations.
void publish_to_open_files() {
    std::vector<const char *> names;
    std::vector<int> ids;
    for (std::size_t i = 0; i < table.size(); ++i) {
        names.push_back(table[i].name.c_str());
        ids.push_back(static_cast<int>(i));
    }
    set_open_files(nullptr, names.data(), ids.data(), static_cast<int>(names.size()), 1);
}

}  // namespace

const std::vector<SimulationEntry> &sim_table() { return table; }
std::vector<int> &sim_selected() { return selected; }
int sim_socket() { return control_socket; }
bool sim_input_registered() { return input_registered; }

void sim_window_reset() {
    if (sim_win.shell) XtDestroyWidget(sim_win.shell);
    attr_reset_state(sim_win);
    forget();
    // The watch is removed before the connection is closed, so Xt is not left with a closed
    // descriptor.
    drop_input();
    rqv_close_connection(&rqv_control);
    table.clear();
    std::fill(selected.begin(), selected.end(), 0);
    warned_full = false;
}

// Ids outside the listed cases give 0.
int sim_variable_kind(int object_type) {
    switch (object_type) {
    case 500: case 510: case 520: return 4;
    case 501: case 511: case 521: return 8;
    case 522: case 530: return 2;
    default: return 0;
    }
}

// Adds the reported simulations that are new, drops the entries no longer reported, then sorts and
// publishes. An entry already in the table keeps its state and its variables.
void simSetControlInfo(const rqv_control_list &l) {
    std::vector<std::string> reported;
    long offset = 0;
    for (int i = 0; i < l.nsims; ++i) {
        int nobjs = l.nobjs ? l.nobjs[i] : 0;
        std::string name = l.sim_names && l.sim_names[i] ? l.sim_names[i] : "";
        long first = offset;
        // The objects of all simulations lie in one array, one simulation after another. The
        // offset moves on before any entry is skipped, or later ones would get the wrong names:
        // with counts 2 and 3, the second simulation starts at 2 and takes objects 2 to 4.
        offset += nobjs;
        if (name.empty()) continue;
        // Cut before the lookup and before it joins the reported names, so that a long name
        // matches its own entry in the next report.
        if (name.size() > static_cast<std::size_t>(SIM_NAME_MAX)) name.resize(SIM_NAME_MAX);
        reported.push_back(name);
        if (find_entry(name.c_str()) >= 0) continue;
        if (static_cast<int>(table.size()) >= SIM_MAX) {
            // The table has room for SIM_MAX; the others wait until one ends.
            if (!warned_full) show_message(1, "Only 16 simulations can be listed; the others are left out.");
            warned_full = true;
            continue;
        }
        SimulationEntry e;
        e.name = name;
        e.state = SIM_LISTED;
        // Bounded by the total too, so counts that add up to more than the array holds do not read
        // past its end.
        for (long k = first; k < first + nobjs && k < l.nobj_total; ++k) {
            e.var_names.push_back(l.obj_names && l.obj_names[k] ? l.obj_names[k] : "");
            e.var_kinds.push_back(l.obj_types ? l.obj_types[k] : 0);
        }
        e.material_count = l.extra1 ? std::max(0, l.extra1[i]) : 0;
        e.block_count = l.extra2 ? std::max(0, l.extra2[i]) : 0;
        table.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < table.size();) {
        if (std::find(reported.begin(), reported.end(), table[i].name) != reported.end()) {
            ++i;
            continue;
        }
        send_named("simclose", table[i].name);
        // The last entry fills the gap and i stays, since the entry moved in has not been checked
        // yet. The order lost here is restored by the sort below.
        table[i] = std::move(table.back());
        table.pop_back();
    }
    if (static_cast<int>(table.size()) < SIM_MAX) warned_full = false;
    // Names are unique in the table; the selected flags stay with positions.
    std::sort(table.begin(), table.end(),
              [](const SimulationEntry &a, const SimulationEntry &b) { return a.name < b.name; });
    if (sim_win.shell) update_list();
    publish_to_open_files();
}

void sim_read_control() {
    do {
        int code = rqv_control_read_request();
        if (code == SIM_CODE_LIST) {
            rqv_control_list l;
            if (rqv_control_info(&l) == 0) simSetControlInfo(l);
            rqv_free_control_list(&l);
        } else if (code == SIM_CODE_NEWS) {
            char *name = nullptr;
            // simDataReady runs before the name is freed, because it looks the entry up by that
            // text.
            if (rqv_control_sim_id(&name) == 0) simDataReady(name);
            std::free(name);
        }
        // A failed request closes the connection: it is not watched any more.
        if (rqv_control.sock < 0) {
            drop_input();
            return;
        }
        // Notices the stream has already read are handled before waiting.
    } while (!xdrrec_eof(&rqv_control.xdrs));
}

void simInit() {
    attr_reset_state(sim_win);
    simReadConfig();
    rqv_control_list l;
    int sock = rqv_control_open(&l);
    if (sock >= 0) {
        // Stays -1 when the connection fails; the window still works, with an empty list.
        control_socket = sock;
        simSetControlInfo(l);
    }
    rqv_free_control_list(&l);
    if (sim_win.visible) simShow();
}

void simAddInput(XtAppContext app) {
    if (control_socket < 0 || !app || input_registered) return;
    input_id = XtAppAddInput(app, control_socket, reinterpret_cast<XtPointer>(XtInputReadMask), input_cb, nullptr);
    input_registered = true;
    // The list read in simInit may have brought further notices into the stream's buffer. Those no
    // longer make the socket readable, so the callback would not fire for them.
    if (!xdrrec_eof(&rqv_control.xdrs)) sim_read_control();
}

void simShow() {
    if (!sim_win.shell) {
        attr_create_shell(sim_win, korvex_top_level, sim_win.geometry);
        // Merges skip the list while there is no shell, so a new one is filled from the table
        // here.
        update_list();
    }
    popup_window(sim_win.shell);
    sim_win.up = 1;
}

void simReadConfig() {
    for (ConfigEntry *e = config_find_section("sim"); e; e = e->next)
        if (!std::strcmp(e->key, "geometry") || !std::strcmp(e->key, "visible"))
            attr_read_common(sim_win, e->key, e->value);
}

void simWriteConfig() {
    // A window never made keeps what the settings said.
    if (!sim_win.geometry[0]) attr_reset_state(sim_win);
    int viewable = sim_win.visible;
    if (sim_win.shell) attr_write_begin(sim_win, &viewable);
    config_add_entry("sim", "geometry", sim_win.geometry);
    config_add_entry("sim", "visible", viewable ? "true" : "false");
}

std::vector<std::string> sim_list_items() {
    std::vector<std::string> items;
    for (const SimulationEntry &e : table) items.push_back(item_text(e));
    return items;
}

// Both can be true for a mixed selection. An entry in state SIM_LISTED counts as one that can be
// paused.
void sim_button_states(bool *pause, bool *resume) {
    *pause = *resume = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!selected[i]) continue;
        if (table[i].state == SIM_PAUSED)
            *resume = true;
        else
            *pause = true;
    }
}

void simPauseCB() {
    bool marked[WINDOW_TABLE_SIZE] = {false};
    bool any = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        SimulationEntry &e = table[i];
        if (!selected[i] || e.state == SIM_PAUSED) continue;
        send_named("simpause", e.name);
        e.state = SIM_PAUSED;
        any = true;
        // Windows are only marked here and replotted after the loop, so one that shows two of the
        // paused simulations is replotted once, with both states already set.
        for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) marked[w] = marked[w] || window_shows(w, e);
    }
    if (!any) return;
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w)
        if (marked[w]) replot_window(w);
    update_list();
}

void simContinueCB() {
    bool any = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        SimulationEntry &e = table[i];
        // Listed and running entries are passed over, so "simcont" goes only to a simulation that
        // was paused.
        if (!selected[i] || e.state != SIM_PAUSED) continue;
        send_named("simcont", e.name);
        e.state = SIM_RUNNING;
        any = true;
    }
    if (any) update_list();
}

void simDataReady(const char *name) {
    int i = find_entry(name);
    if (i < 0) return;
    // The replots only queue commands: the table and the entry stay put.
    SimulationEntry &e = table[static_cast<std::size_t>(i)];
    int old = e.state;
    // Paused for the replots, so that they send no "simcont" of their own.
    e.state = SIM_PAUSED;
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w)
        if (window_shows(w, e)) replot_window(w);
    e.state = old;
    // A paused simulation stays paused, and one that is only listed was never set going from here,
    // so neither gets a "simcont".
    if (old == SIM_RUNNING) send_named("simcont", e.name);
}

void simOpen(int window, int sim_id) {
    gui_trace("simOpen", std::to_string(window) + " " + std::to_string(sim_id));
    if (sim_id < 0 || sim_id >= static_cast<int>(table.size())) return;
    SimulationEntry &e = table[static_cast<std::size_t>(sim_id)];
    std::string q = quoted_name(e.name.c_str());
    if (q.empty()) return;
    char head[32];
    // The longest int has 11 characters, which makes 27 with the fixed text and fits the buffer.
    std::snprintf(head, sizeof head, "winset %d;simopen ", window);
    // A running simulation "a" opened in window 3 gives winset 3;simopen "a";simcont, while a
    // paused one is opened without the last part.
    send_command((head + q + (e.state == SIM_PAUSED ? "\n" : ";simcont\n")).c_str());
    // From now on simContinuePlotted and simCloseAll include this simulation. A paused entry keeps
    // its state until simContinueCB.
    if (e.state == SIM_LISTED) e.state = SIM_RUNNING;
}

// Passes over entries marked SIM_PAUSED, which is what the temporary state in simDataReady relies
// on.
void simContinuePlotted(int window) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return;
    for (const SimulationEntry &e : table)
        if (e.state == SIM_RUNNING && window_shows(window, e)) send_named("simcont", e.name);
}

// Entries still in state SIM_LISTED are left out. The states are not changed, so a second call
// would send the same lines again.
void simCloseAll() {
    for (const SimulationEntry &e : table)
        if (e.state != SIM_LISTED) send_named("simclose", e.name);
}

void simGetVariables(OpenFile *entry) {
    if (!entry) return;
    // The old arrays are released before the fields are filled again. A name not in the table
    // leaves the entry with no materials and no blocks.
    free_open_file_information(*entry);
    int i = find_entry(entry->name);
    entry->ngroups = 0;
    entry->blockorigin = entry->grouporigin = 1;
    entry->nmat = entry->nblocks = 0;
    if (i < 0) return;
    const SimulationEntry &e = table[static_cast<std::size_t>(i)];
    int n = static_cast<int>(e.var_names.size());
    // An entry frees only its array of a simulation's names: the texts are
    // the table's, whose strings stay in place while entries move.
    entry->var_names = static_cast<char **>(std::calloc(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(char *)));
    // At least one element is asked for, so that a simulation without variables still gets an
    // array.
    entry->var_types = static_cast<int *>(std::calloc(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(int)));
    for (int k = 0; k < n; ++k) {
        entry->var_names[k] = const_cast<char *>(e.var_names[static_cast<std::size_t>(k)].c_str());
        entry->var_types[k] = sim_variable_kind(e.var_kinds[static_cast<std::size_t>(k)]);
    }
    entry->var_count = n;
    int m = e.material_count;
    entry->nmat = m;
    entry->matnos = static_cast<int *>(std::calloc(static_cast<std::size_t>(m > 0 ? m : 1), sizeof(int)));
    entry->nmatspec = static_cast<int *>(std::calloc(static_cast<std::size_t>(m > 0 ? m : 1), sizeof(int)));
    // A simulation reports only how many materials it has, so they are numbered from 1: a count of
    // 3 gives 1, 2, 3.
    for (int k = 0; k < m; ++k) entry->matnos[k] = k + 1;
    entry->nblocks = e.block_count;
}

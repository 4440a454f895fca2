// The front end's copy of what each engine window shows: its file, its
// plots, their operator chains and attribute records.  The engine is never
// asked; this model follows the commands sent and the messages received.
#include "gui/shell/plot_list.h"
#include "gui/shell/shown_names.h"

#include "gui/shell/main_settings.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/registry.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/window_manage.h"

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

WindowState window_table[WINDOW_TABLE_SIZE];
// Filled by init_free_table. A null entry makes free_node and free_plot leave the attribute record
// alone, so the table must be set up before plots are freed.
AttributeFree attribute_free_table[TYPE_CODES];

namespace {

// Ids are handed out once and not reused, so the use list can name a plot even after others are
// removed. The engine's numbers are different: those shift as plots go.
int next_plot_id = 0;

const char *const label_names[TYPE_CODES] = {
    "", "", "", "", "", "", "", "", "", "BOUNDARY", "CONTOUR", "LABEL", "MESH", "BLOCK",
    "PSEUDO COLOR", "FILLED BOUNDARY", "SURFACE", "VECTOR", "CURVE", "REFLINE", ""};

char *dup_text(const char *text) { return text ? strdup(text) : nullptr; }

OperatorNode *new_node(const char *name, int type, void *attributes) {
    auto *n = static_cast<OperatorNode *>(std::calloc(1, sizeof(OperatorNode)));
    n->name = dup_text(name);
    n->type = type;
    n->attributes = attributes;
    return n;
}

void free_node(OperatorNode *n) {
    if (n->attributes && n->type >= 0 && n->type < TYPE_CODES && attribute_free_table[n->type])
        attribute_free_table[n->type](n->attributes);
    std::free(n->name);
    std::free(n);
}

WindowState &active_state() { return window_table[active_window]; }

// Plots of the active window that a selection command acts on: a lone
// plot counts as selected (it is marked so); `drawn_only` limits the lone
// plot rule to a drawn plot.
void select_lone_plot(bool drawn_only) {
    PlotRecord *first = active_state().plots;
    if (first && !first->next && (!drawn_only || (first->flags & PLOT_DRAWN))) first->selected = 1;
}

// The engine names of one plot: its type and number, and for a curve made
// by a reference line also ("ref", that count).
struct EngineName {
    int type, number;
};

// Walks the active window's list, calling `visit` for every plot with its
// number among plots of its type (and, for line-out curves, the ref number).
template <class Visit>
void walk_numbered(Visit visit) {
    int count[TYPE_CODES] = {0};
    int refs = 0;
    for (PlotRecord *p = active_state().plots; p; p = p->next) {
        int number;
        int ref = 0;
        if (p->type == PLOT_CURVE) {
            // A curve's number comes from its letters, not from its place in the list. Reference
            // lines are counted apart, in the order of the line-out curves that belong to them.
            number = curve_letters_number(curve_label(p));
            if (curve_is_lineout(p)) ref = ++refs;
        } else {
            number = ++count[p->type];
        }
        visit(p, number, ref);
    }
}

// Walks with a pointer to the link itself, so the head needs no special case. After a removal link
// stays put, as it now holds the following plot. This changes the model and the use list; the
// engine and the list widget must be told separately.
void remove_plots(int window, bool (*doomed)(const PlotRecord *, int), int arg) {
    PlotRecord **link = &window_table[window].plots;
    while (*link) {
        PlotRecord *p = *link;
        if (doomed(p, arg)) {
            *link = p->next;
            use_list_remove_plot(window, p->id);
            free_plot(p);
        } else {
            link = &p->next;
        }
    }
}

}  // namespace

void free_plain_record(void *record) { std::free(record); }

void init_free_table() {
    // Records that own storage are freed by their windows.
    for (int t = 0; t < TYPE_CODES; ++t)
        attribute_free_table[t] = type_windows[t].free_attributes ? type_windows[t].free_attributes : free_plain_record;
}

void reset_window_table() {
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        WindowState &s = window_table[w];
        // Comes before the memset, while the record still holds what is to be released. The two
        // pointers saved below are put back after the clearing, which would otherwise lose them.
        release_window_controls(w);
        int *materials_second = s.material_second;
        void *lineout = s.control_settings[CONTROL_LINEOUT];
        std::memset(&s, 0, sizeof s);
        s.material_second = materials_second;
        s.control_settings[CONTROL_LINEOUT] = lineout;
        // Zero is a valid file index, so having no file must be -1.
        s.current_file = -1;
        s.state_count = 1;
        s.segment_values[1] = 1;
        s.segment_values[2] = 1;
    }
}

// The copy shares no names or nodes with the source. A type without a copy function gets a null
// record, not a shared pointer.
OperatorNode *copy_operator_chain(const OperatorNode *chain) {
    OperatorNode *first = nullptr, **tail = &first;
    for (const OperatorNode *n = chain; n; n = n->next) {
        void *attributes = nullptr;
        if (n->attributes && n->type < TYPE_CODES && type_windows[n->type].copy_attributes)
            attributes = type_windows[n->type].copy_attributes(n->attributes);
        *tail = new_node(n->name, n->type, attributes);
        tail = &(*tail)->next;
    }
    return first;
}

void free_operator_chain(OperatorNode *chain) {
    while (chain) {
        OperatorNode *next = chain->next;
        free_node(chain);
        chain = next;
    }
}

void free_plot(PlotRecord *p) {
    if (!p) return;
    free_operator_chain(p->operators);
    if (p->attributes && attribute_free_table[p->type]) attribute_free_table[p->type](p->attributes);
    std::free(p->dir);
    std::free(p->name);
    std::free(p->defvar);
    std::free(p->label);
    std::free(p);
}

OperatorNode *chain_find_operator(OperatorNode *chain, int type) {
    for (OperatorNode *n = chain; n; n = n->next)
        if (n->type == type) return n;
    return nullptr;
}

// Recursion from the outermost operator inward: nodes a, b and variable v give a ( b ( v ) ).
// Anything behind the variable is ignored.
std::string operator_text(const OperatorNode *chain) {
    if (!chain) return "";
    if (chain->type == OP_VARIABLE || !chain->next) return chain->name ? chain->name : "";
    return std::string(chain->name ? chain->name : "") + " ( " + operator_text(chain->next) + " )";
}

// The prefix says where the data comes from: the index of an open file, else the kept name, else a
// curve's letters. File 0 with a pseudo color plot of p gives 0: PSEUDO COLOR - p. The caller owns
// the returned text and releases it with free.
char *plot_label(PlotRecord *p) {
    std::string chain = operator_text(p->operators);
    std::string text;
    if (p->file >= 0) {
        text = std::to_string(p->file) + ": " + label_names[p->type] + " - " + chain;
    } else if (p->name) {
        text = std::string(p->name) + ": " + label_names[p->type] + " - " + chain;
    } else if (p->type == PLOT_CURVE) {
        const char *letters = curve_label(p);
        if (letters && *letters) {
            // Keeping the letters in the plot means later labels take the name branch above.
            p->name = strdup(letters);
            text = std::string(letters) + ": " + label_names[p->type] + " - " + chain;
        } else {
            text = std::string("(unknown): ") + label_names[p->type] + " - " + chain;
        }
    } else {
        show_message(0,
                     "Unknown error encountered while creating the plot label string.  Please see a Korvex "
                     "developer immediately with exactly what you did to achieve this error.");
        text = "(unknown)";
    }
    if (p->flags & PLOT_HIDDEN) text += " (hidden)";
    return strdup(text.c_str());
}

void rebuild_plot_label(PlotRecord *p) {
    std::free(p->label);
    p->label = plot_label(p);
}

// A is 1 and Z is 26: AB gives 1 * 26 + 2 = 28. Reading stops at the first character outside A to
// Z, so null, empty or lower-case text gives 0.
int curve_letters_number(const char *letters) {
    int n = 0;
    for (const char *c = letters ? letters : ""; *c; ++c) {
        if (*c < 'A' || *c > 'Z') break;
        n = n * 26 + (*c - 'A' + 1);
    }
    return n;
}

// Duplicates the plots as new, undrawn ones with ids of their own. The defvar name is left null,
// and curve and reference line attributes are not carried over. The use list is not told here.
PlotRecord *copy_plot_list(const PlotRecord *first) {
    PlotRecord *head = nullptr, **tail = &head;
    for (const PlotRecord *s = first; s; s = s->next) {
        auto *p = static_cast<PlotRecord *>(std::calloc(1, sizeof(PlotRecord)));
        p->file = s->file;
        p->dir = dup_text(s->dir);
        p->name = dup_text(s->name);
        p->type = s->type;
        p->selected = s->selected;
        p->operators = copy_operator_chain(s->operators);
        if (s->attributes && s->type != PLOT_CURVE && s->type != PLOT_REFL && type_windows[s->type].copy_attributes)
            p->attributes = type_windows[s->type].copy_attributes(s->attributes);
        // The engine has not seen the copies; with the drawn bit clear, draw_window picks them up
        // as new.
        p->flags = s->flags & ~(PLOT_DRAWN | PLOT_HIDDEN);
        p->id = next_plot_id++;
        p->label = plot_label(p);
        *tail = p;
        tail = &p->next;
    }
    return head;
}

// Builds the plot fully before touching the window's list, then links it at the end and leaves it
// the only one selected. The list owns the result. A type outside PLOT_BND to PLOT_REF gives null
// and changes nothing.
PlotRecord *add_plot(int file, int type, const char *variable) {
    if (type < PLOT_BND || type > PLOT_REF) return nullptr;
    WindowState &w = active_state();
    int id = next_plot_id++;
    use_list_add_plot(active_window, type, id);
    auto *p = static_cast<PlotRecord *>(std::calloc(1, sizeof(PlotRecord)));
    p->file = file;
    p->type = type;
    p->id = id;
    OperatorNode **tail = &p->operators;
    // The first plot serves as the pattern: its operators up to the variable are copied, and the
    // new variable is put at the end. Curves and reference lines take no operators this way.
    if (main_settings.apply_operators && w.plots && type != PLOT_CURVE && type != PLOT_REFL &&
        w.plots->operators && w.plots->operators->type != OP_VARIABLE) {
        for (const OperatorNode *n = w.plots->operators; n && n->type != OP_VARIABLE; n = n->next) {
            void *attributes = nullptr;
            if (n->attributes && type_windows[n->type].copy_attributes)
                attributes = type_windows[n->type].copy_attributes(n->attributes);
            *tail = new_node(n->name, n->type, attributes);
            tail = &(*tail)->next;
        }
    }
    *tail = new_node(variable, OP_VARIABLE, nullptr);
    p->selected = 1;
    if (type_windows[type].new_attributes) p->attributes = type_windows[type].new_attributes();
    // Operators copied from the first plot can include a segment. It is taken out before the label
    // is built, so the label shows the chain that remains.
    if (type == PLOT_SURF && chain_find_operator(p->operators, OP_SEGMENT)) {
        for (OperatorNode **l = &p->operators; *l;) {
            if ((*l)->type == OP_SEGMENT) {
                OperatorNode *gone = *l;
                *l = gone->next;
                free_node(gone);
            } else {
                l = &(*l)->next;
            }
        }
        show_message(0, "You can't apply the segment operator when there's a surface plot in the window.");
    }
    p->label = plot_label(p);

    // Must follow the operator copy, which reads the first plot that this frees. The new plot is
    // not linked yet, so removing everything spares it.
    if (main_settings.replace_plots) {
        remove_plots(active_window, [](const PlotRecord *, int) { return true; }, 0);
        if (Widget list = main_active_plots_list()) XmListDeleteAllItems(list);
        send_newplot(active_window);
    }
    PlotRecord **link = &w.plots;
    while (*link) {
        (*link)->selected = 0;
        link = &(*link)->next;
    }
    *link = p;
    // In Motif position 0 means the last item, which is the one just added. True runs the list's
    // selection callback. The list keeps its own copy of the string, so it is freed here.
    if (Widget list = main_active_plots_list()) {
        XmString item = shown_name_string(list, p->label);
        XmListAddItemUnselected(list, item, 0);
        XmListDeselectAllItems(list);
        XmListSelectPos(list, 0, True);
        XmStringFree(item);
    }
    refresh_attribute_windows();
    if (main_settings.auto_update) draw_window(active_window, 0, 0, 0);
    refresh_draw_button();
    return p;
}

void refresh_draw_button() {
    int undrawn = 0;
    for (PlotRecord *p = active_state().plots; p; p = p->next)
        undrawn |= p->type != PLOT_CURVE && !(p->flags & PLOT_DRAWN);
    main_show_undrawn(undrawn);
}

void refresh_plot_list() {
    refresh_draw_button();
    Widget list = main_active_plots_list();
    if (list) {
        XmListDeleteAllItems(list);
        int pos = 1;
        for (PlotRecord *p = active_state().plots; p; p = p->next, ++pos) {
            XmString item = shown_name_string(list, p->label ? p->label : "");
            XmListAddItemUnselected(list, item, 0);
            XmStringFree(item);
            if (p->selected) XmListSelectPos(list, pos, False);
        }
    }
    refresh_attribute_windows();
}

// Hands each attribute window the record of the first selected plot, or operator, of its type, or
// null when none is selected. The windows get pointers into the model, so this has to run again
// after the selection changes or a plot is freed.
void refresh_attribute_windows() {
    static const int plot_order[] = {PLOT_BLOCK, PLOT_BND,  PLOT_ISO,  PLOT_SMAT, PLOT_LABEL, PLOT_MESH,
                                     PLOT_PC,    PLOT_SURF, PLOT_VEC,  PLOT_REFL, PLOT_CURVE};
    static const int operator_order[] = {OP_ASLICE, OP_ERASE, OP_ISELECT, OP_MATSEL,
                                         OP_OSLICE, OP_REFLECT, OP_SEGMENT};
    void *records[TYPE_CODES] = {nullptr};
    bool found[TYPE_CODES] = {false};
    for (PlotRecord *p = active_state().plots; p; p = p->next) {
        if (!p->selected) continue;
        if (!found[p->type]) {
            found[p->type] = true;
            records[p->type] = p->attributes;
        }
        for (OperatorNode *n = p->operators; n; n = n->next)
            if (n->type != OP_VARIABLE && !found[n->type]) {
                found[n->type] = true;
                records[n->type] = n->attributes;
            }
    }
    for (int t : plot_order)
        if (type_windows[t].set_attributes) type_windows[t].set_attributes(records[t]);
    for (int t : operator_order)
        if (type_windows[t].set_attributes) type_windows[t].set_attributes(records[t]);
    pickUpdateWidgets();
}

// Numbers the selected drawn plots in the form send_delete_plots takes; undrawn ones are left out,
// being unknown to the engine. A line-out curve adds its ref as a second entry, hence room for two
// per plot; two selected plots get 5 slots, the extra one avoiding a zero-size request. The caller
// frees both arrays.
int selected_plot_numbers(int **types, int **numbers, int *count) {
    select_lone_plot(false);
    int selected = 0;
    for (PlotRecord *p = active_state().plots; p; p = p->next) selected += p->selected ? 1 : 0;
    *types = static_cast<int *>(std::calloc(static_cast<std::size_t>(2 * selected + 1), sizeof(int)));
    *numbers = static_cast<int *>(std::calloc(static_cast<std::size_t>(2 * selected + 1), sizeof(int)));
    int n = 0;
    walk_numbered([&](PlotRecord *p, int number, int ref) {
        if (!p->selected || !(p->flags & PLOT_DRAWN)) return;
        (*types)[n] = p->type;
        (*numbers)[n++] = number;
        if (ref) {
            (*types)[n] = PLOT_REF;
            (*numbers)[n++] = ref;
        }
    });
    *count = n;
    return 0;
}

int toggle_hidden_plots(int **types, int **numbers, int *count) {
    select_lone_plot(true);
    int selected = 0;
    // One undrawn plot in the selection refuses the whole command, and this is settled before any
    // flag is flipped.
    for (PlotRecord *p = active_state().plots; p; p = p->next) {
        if (!p->selected) continue;
        if (!(p->flags & PLOT_DRAWN)) {
            *types = *numbers = nullptr;
            *count = 0;
            return -1;
        }
        ++selected;
    }
    *types = static_cast<int *>(std::calloc(static_cast<std::size_t>(2 * selected + 1), sizeof(int)));
    *numbers = static_cast<int *>(std::calloc(static_cast<std::size_t>(2 * selected + 1), sizeof(int)));
    int n = 0;
    walk_numbered([&](PlotRecord *p, int number, int ref) {
        if (!p->selected) return;
        // Read before the flip below: a hidden plot is to be shown. Its number n is stored as -n -
        // 1, so plot 2 becomes -3, which send_hide_plots turns back into 2.
        bool show = (p->flags & PLOT_HIDDEN) != 0;
        p->flags ^= PLOT_HIDDEN;
        (*types)[n] = p->type;
        (*numbers)[n++] = show ? -number - 1 : number;
        if (ref) {
            (*types)[n] = PLOT_REF;
            (*numbers)[n++] = show ? -ref - 1 : ref;
        }
        rebuild_plot_label(p);
    });
    *count = n;
    return 0;
}

// Changes the model only. Take the engine numbers with selected_plot_numbers first, since they
// cannot be worked out once the plots are gone. Gives -1 when nothing is selected.
int delete_selected_plots() {
    bool any = false;
    for (PlotRecord *p = active_state().plots; p; p = p->next) any = any || p->selected;
    if (!any) return -1;
    remove_plots(active_window, [](const PlotRecord *p, int) { return p->selected != 0; }, 0);
    return 0;
}

int delete_plots_of_type(int window, int type) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return -1;
    bool any = false;
    for (PlotRecord *p = window_table[window].plots; p; p = p->next) any = any || p->type == type;
    if (!any) return -1;
    remove_plots(window, [](const PlotRecord *p, int t) { return p->type == t; }, type);
    return 0;
}

namespace {

// The plots of a type that receive a window's Apply: the selected ones, or
// the only plot of that type when none of them is selected.
std::vector<PlotRecord *> receiving_plots(int window, int type, int *of_type) {
    std::vector<PlotRecord *> selected, all;
    for (PlotRecord *p = window_table[window].plots; p; p = p->next) {
        if (p->type != type) continue;
        all.push_back(p);
        if (p->selected) selected.push_back(p);
    }
    *of_type = static_cast<int>(all.size());
    // Several plots of the type with none selected leave the choice open, so nothing receives the
    // settings and the callers return -2.
    if (selected.empty() && all.size() == 1) return all;
    return selected;
}

}  // namespace

int set_selected_plot_attributes(int window, int type, const void *record, std::size_t size) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return -2;
    int of_type = 0;
    std::vector<PlotRecord *> plots = receiving_plots(window, type, &of_type);
    for (PlotRecord *p : plots) {
        if (!p->attributes) p->attributes = std::calloc(1, size);
        // A plain byte copy: size must be that of the type's record, and pointers inside it end up
        // shared with the source.
        std::memcpy(p->attributes, record, size);
    }
    return plots.empty() ? -2 : 0;
}

int apply_to_selected_plots(int window, int type, void *value, void (*function)(void *, void *, int)) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE) return -2;
    int of_type = 0;
    std::vector<PlotRecord *> plots = receiving_plots(window, type, &of_type);
    for (PlotRecord *p : plots) function(value, p->attributes, of_type);
    return plots.empty() ? -2 : 0;
}

// Acts on the first operator of the type in each chain, in selected plots or, with all set, in
// every plot. -1 means no such window or no plots, -2 that no chain had the operator.
int apply_to_plot_operators(int window, int type, void *value, void (*function)(void *, void *), int all) {
    if (window < 1 || window >= WINDOW_TABLE_SIZE || !window_table[window].plots) return -1;
    bool any = false;
    for (PlotRecord *p = window_table[window].plots; p; p = p->next) {
        if (!all && !p->selected) continue;
        if (OperatorNode *n = chain_find_operator(p->operators, type)) {
            function(value, n->attributes);
            any = true;
        }
    }
    if (!any) return -2;
    lineoutSendCommand();
    reflSendVariable();
    if (type == OP_VARIABLE) pickSendCommand();
    return 0;
}

void remap_plot_files(const int *new_index, const char *const *old_dirs, const char *const *old_names,
                      int old_count) {
    // Carries file references over a change of the open-file list. new_index maps old index to
    // new, negative for closed: with {0, -1, 1} a plot on file 2 moves to 1, and a plot on file 1
    // becomes -1 and keeps the directory and name. A plot already without a file is looked up by
    // those and attached again if the file is open.
    for (int w = 1; w < WINDOW_TABLE_SIZE; ++w) {
        bool simulation_opened = false;
        for (PlotRecord *p = window_table[w].plots; p; p = p->next) {
            if (p->file >= 0) {
                int old = p->file;
                int now = old < old_count ? new_index[old] : -1;
                if (now >= 0) {
                    p->file = now;
                } else {
                    // The file closed: keep which one it was.
                    p->file = -1;
                    std::free(p->dir);
                    std::free(p->name);
                    const char *dir = old < old_count ? old_dirs[old] : nullptr;
                    p->dir = dup_text(dir);
                    p->name = dup_text(old < old_count ? old_names[old] : nullptr);
                    if (!dir) p->flags |= PLOT_NO_DIRECTORY;
                }
            } else if (p->name) {
                int index = find_open_file(p->dir, p->name);
                if (index >= 0) {
                    p->file = index;
                    p->flags &= ~PLOT_NO_DIRECTORY;
                    std::free(p->dir);
                    std::free(p->name);
                    p->dir = p->name = nullptr;
                    int sim = open_file_sim_id(index);
                    if (sim >= 0) {
                        simOpen(w, sim);
                        simulation_opened = true;
                    }
                }
            }
            // The label begins with the file index, so even a plain renumbering makes it stale.
            rebuild_plot_label(p);
        }
        if (simulation_opened && window_table[w].current_file >= 0)
            send_open_commands(w, 1, window_table[w].current_file, nullptr, nullptr);
    }
}

// The variable lists and menus.
#include "gui/shell/variable_menus.h"

#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_manage.h"

#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// One variable of a window with the plots whose type can take it; types holds the variable's own
// type bits.
struct UseEntry {
    int types;
    std::vector<int> ids;  // newest first
};
// Indexed by window number; valid_window starts at 1, so the use_list functions leave slot 0
// alone. The map keeps the names sorted, as merged needs them.
std::map<std::string, UseEntry> use_lists[WINDOW_TABLE_SIZE];

struct ExpressionVariable {
    std::string name;
    int type;
};
std::vector<ExpressionVariable> expression_variables;

struct PlotMenu {
    const char *pulldown;
    int type;
};
// In the order the menus are built.
const PlotMenu plot_menus[] = {{"mainBndMenu", PLOT_BND},     {"mainContourMenu", PLOT_ISO},
                               {"mainSmatMenu", PLOT_SMAT},   {"mainLabelMenu", PLOT_LABEL},
                               {"mainMeshMenu", PLOT_MESH},   {"mainBlockMenu", PLOT_BLOCK},
                               {"mainPcMenu", PLOT_PC},       {"mainSurfaceMenu", PLOT_SURF},
                               {"mainVectorMenu", PLOT_VEC}};
// One list per row of plot_menus, by the same index, plus a last one for the variables popup. The
// lists hold top-level widgets, so an empty list means the menu offers nothing.
std::vector<Widget> menu_entries[sizeof plot_menus / sizeof plot_menus[0] + 1];
int screen_height = 600;

bool valid_window(int w) { return w >= 1 && w < WINDOW_TABLE_SIZE; }

// The entry's full variable name is the widget's user data.
std::string entry_name(Widget w) {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    return data ? static_cast<const char *>(data) : "";
}

void free_entry_name(Widget, XtPointer client, XtPointer) { std::free(client); }

struct Builder {
    XtCallbackProc callback;
    XtPointer client;
    int mask;
    int counter = 0;
};

std::size_t add_entries(Builder &b, Widget pulldown, const std::string &prefix, const std::vector<std::string> &names,
                        const std::vector<int> &types, std::size_t from, std::vector<Widget> *top);

Widget new_pulldown(Builder &b, Widget parent) {
    std::string name = "dirMenu" + std::to_string(++b.counter);
    Arg args[4];
    XtSetArg(args[0], XmNx, 0);
    XtSetArg(args[1], XmNy, 0);
    XtSetArg(args[2], XmNwidth, 1);
    XtSetArg(args[3], XmNheight, 1);
    Widget p = XmCreatePulldownMenu(parent, const_cast<char *>(name.c_str()), args, 4);
    if (private_colormap) apply_private_colors(p);
    return p;
}

Widget new_cascade(Builder &b, Widget pulldown, const std::string &label, Widget submenu) {
    std::string name = "varButton" + std::to_string(++b.counter);
    Widget c = XtVaCreateManagedWidget(name.c_str(), xmCascadeButtonWidgetClass, pulldown, XmNsubMenuId, submenu,
                                       nullptr);
    set_label_text(c, label.c_str());
    return c;
}

// Estimates the height with two more rows from the average row so far. On a 600 pixel screen, 25
// entries in 500 pixels give 500 * 27 / 25 = 540, so there is room; in 560 pixels they give 604
// and the menu is full. The early return for 10 or fewer entries also keeps a count of 0 away from
// the division.
bool pulldown_full(Widget pulldown, int entries) {
    if (entries > VARIABLE_MENU_LIMIT) return true;
    if (entries <= 10) return false;
    Dimension height = 0;
    XtVaGetValues(pulldown, XmNheight, &height, nullptr);
    return static_cast<long>(height) * (entries + 2) / entries >= screen_height;
}

// One entry (or one directory's cascade, or the "More..." cascade) for
// names[from]; returns the names consumed, 0 when the name leaves the level.
std::size_t add_entry(Builder &b, Widget pulldown, const std::string &prefix, const std::vector<std::string> &names,
                      const std::vector<int> &types, std::size_t from, int *entries, std::vector<Widget> *top) {
    const std::string &name = names[from];
    // A name outside the prefix belongs to an outer level: returning 0 ends this pulldown and lets
    // the outer loop take the same name.
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0) return 0;
    // The search starts behind the prefix, so just the next path part counts. For "mesh/a/x" under
    // "mesh/" the slash is at 6, the cascade is labelled "a" and the new prefix is "mesh/a/".
    std::size_t slash = name.find('/', prefix.size());
    if (pulldown_full(pulldown, *entries)) {
        Widget more = new_pulldown(b, pulldown);
        Widget c = new_cascade(b, pulldown, "More...", more);
        if (top) top->push_back(c);
        // The rest of this level goes into the new pulldown under the same prefix, and the
        // returned count covers it, so the caller continues after the level. Passing null keeps
        // nested widgets out of the caller's list.
        return add_entries(b, more, prefix, names, types, from, nullptr);
    }
    if (slash == std::string::npos) {
        std::string widget_name = "varButton" + std::to_string(++b.counter);
        Widget button = XtVaCreateManagedWidget(widget_name.c_str(), xmPushButtonWidgetClass, pulldown, XmNuserData,
                                                strdup(name.c_str()), nullptr);
        // Reads back the pointer just stored, so that the destroy callback frees that same copy.
        XtPointer data = nullptr;
        XtVaGetValues(button, XmNuserData, &data, nullptr);
        XtAddCallback(button, XmNdestroyCallback, free_entry_name, data);
        set_label_text(button, name.substr(prefix.size()).c_str());
        XtAddCallback(button, XmNactivateCallback, b.callback, b.client);
        if (top) top->push_back(button);
        ++*entries;
        return 1;
    }
    Widget sub = new_pulldown(b, pulldown);
    Widget c = new_cascade(b, pulldown, name.substr(prefix.size(), slash - prefix.size()), sub);
    if (top) top->push_back(c);
    ++*entries;
    // Consumes the run of names that share this directory. They must stand together in the input,
    // or a second cascade with the same label appears.
    return add_entries(b, sub, name.substr(0, slash + 1), names, types, from, nullptr);
}

std::size_t add_entries(Builder &b, Widget pulldown, const std::string &prefix, const std::vector<std::string> &names,
                        const std::vector<int> &types, std::size_t from, std::vector<Widget> *top) {
    int entries = 0;
    std::size_t i = from;
    while (i < names.size()) {
        // Testing the type before the prefix means a directory without a fitting variable gets no
        // cascade. A skipped name may belong to an outer level, which would skip it too, since the
        // mask is the same.
        if (!(types[i] & b.mask)) {
            ++i;
            continue;
        }
        std::size_t used = add_entry(b, pulldown, prefix, names, types, i, &entries, top);
        if (used == 0) break;
        i += used;
    }
    return i - from;
}

// The window's variables merged with the expression variables by name.
void merged(const std::vector<std::string> &names, const std::vector<int> &types, std::vector<std::string> *out_names,
            std::vector<int> *out_types) {
    // Merges two sorted lists; unsorted input would give an unsorted menu. On equal names the
    // expression variable goes first and both stay: window names a, c with expressions b, c give
    // a, b, c, c.
    std::size_t i = 0, e = 0;
    while (i < names.size() || e < expression_variables.size()) {
        if (e < expression_variables.size() && (i >= names.size() || expression_variables[e].name <= names[i])) {
            out_names->push_back(expression_variables[e].name);
            out_types->push_back(expression_variables[e].type);
            ++e;
        } else {
            out_names->push_back(names[i]);
            out_types->push_back(types[i]);
            ++i;
        }
    }
}

void read_screen_height(Widget w) {
    if (w) screen_height = DisplayHeight(XtDisplay(w), DefaultScreen(XtDisplay(w)));
}

Widget find_menu(const char *name) {
    Widget shell = main_shell_widget();
    return shell ? XtNameToWidget(shell, (std::string("*") + name).c_str()) : nullptr;
}

void plot_entry_cb(Widget w, XtPointer type, XtPointer) {
    add_plot(window_table[active_window].current_file, static_cast<int>(reinterpret_cast<long>(type)),
             entry_name(w).c_str());
}

// entry_name returns a copy that lives until the call ends, so the name stays valid even if the
// button is destroyed meanwhile.
void change_entry_cb(Widget w, XtPointer, XtPointer) { change_plot_variable(entry_name(w).c_str()); }

// Destroys a pulldown's entries and, below cascades, their pulldowns.
void destroy_entries(std::vector<Widget> &entries, Widget pulldown) {
    entries.clear();
    if (!pulldown) return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // Copied because the children array belongs to the pulldown and can change while its widgets
    // are destroyed.
    std::vector<Widget> doomed(children, children + count);
    for (Widget c : doomed) {
        Widget sub = nullptr;
        // The submenu has to be fetched while the cascade still exists; destroying a cascade does
        // not destroy its pulldown.
        if (XtIsSubclass(c, xmCascadeButtonWidgetClass)) XtVaGetValues(c, XmNsubMenuId, &sub, nullptr);
        XtDestroyWidget(c);
        if (sub) {
            std::vector<Widget> none;
            destroy_entries(none, sub);
            XtDestroyWidget(sub);
        }
    }
}

}  // namespace

// Gives the kinds of variable a plot type can draw, as bits. The result 0, also given for a code
// out of range, matches no variable.
int plot_var_mask(int type) {
    static const int masks[TYPE_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          VAR_MATERIAL, VAR_SCALAR, VAR_SCALAR | VAR_MESH, VAR_MESH, VAR_MESH,
                                          VAR_SCALAR, VAR_MATERIAL, VAR_SCALAR, VAR_VECTOR, VAR_SCALAR, 0, 0};
    return type >= 0 && type < TYPE_CODES ? masks[type] : 0;
}

void init_variable_use_lists() {
    for (auto &l : use_lists) l.clear();
}

// Enters the plot under each variable it could show, not just the one it shows now: the test is
// the variable's type against plot_var_mask. change_selected_plots_variable later reads a new
// choice's type from here.
void use_list_add_plot(int window, int type, int id) {
    if (!valid_window(window)) return;
    const WindowState &w = window_table[window];
    int mask = plot_var_mask(type);
    for (int i = 0; i < w.variable_count; ++i) {
        int t = w.variable_types ? w.variable_types[i] : 0;
        if (!(t & mask) || !w.variable_names || !w.variable_names[i]) continue;
        UseEntry &e = use_lists[window][w.variable_names[i]];
        e.types = t;
        e.ids.insert(e.ids.begin(), id);
    }
}

// Takes out each occurrence of the id, then drops variables left without plots, so a listed name
// has at least one plot.
void use_list_remove_plot(int window, int id) {
    if (!valid_window(window)) return;
    for (auto it = use_lists[window].begin(); it != use_lists[window].end();) {
        auto &ids = it->second.ids;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        it = ids.empty() ? use_lists[window].erase(it) : std::next(it);
    }
}

void use_list_clear(int window) {
    if (valid_window(window)) use_lists[window].clear();
}

std::vector<std::string> use_list_names(int window) {
    std::vector<std::string> names;
    if (valid_window(window))
        for (const auto &e : use_lists[window]) names.push_back(e.first);
    return names;
}

std::vector<int> use_list_ids(int window, const std::string &name) {
    if (!valid_window(window)) return {};
    auto it = use_lists[window].find(name);
    return it == use_lists[window].end() ? std::vector<int>{} : it->second.ids;
}

// Replaces the whole list. A null name becomes an empty one, and missing types become 0, which
// fits no mask.
void set_expression_variables(const char *const *names, const int *types, int count) {
    expression_variables.clear();
    for (int i = 0; i < count; ++i) expression_variables.push_back({names[i] ? names[i] : "", types ? types[i] : 0});
    std::stable_sort(expression_variables.begin(), expression_variables.end(),
                     [](const ExpressionVariable &a, const ExpressionVariable &b) { return a.name < b.name; });
}

// Expression variables are merged in here, so the caller passes just its own names, sorted. The
// result counts top-level widgets, not variables: a, m/x and m/y make one button and one cascade,
// so 2. Without a list in "created" it is 0.
int build_variable_menu(Widget pulldown, XtCallbackProc callback, XtPointer client,
                        const std::vector<std::string> &names, const std::vector<int> &types, int mask,
                        std::vector<Widget> *created) {
    std::vector<std::string> all_names;
    std::vector<int> all_types;
    merged(names, types, &all_names, &all_types);
    Builder b{callback, client, mask};
    read_screen_height(pulldown);
    add_entries(b, pulldown, "", all_names, all_types, 0, created);
    return created ? static_cast<int>(created->size()) : 0;
}

void rebuild_variable_menus() {
    const WindowState &w = window_table[active_window];
    std::vector<std::string> names;
    std::vector<int> types;
    for (int i = 0; i < w.variable_count; ++i) {
        names.push_back(w.variable_names && w.variable_names[i] ? w.variable_names[i] : "");
        types.push_back(w.variable_types ? w.variable_types[i] : 0);
    }
    std::size_t k = 0;
    for (const PlotMenu &m : plot_menus) {
        Widget pulldown = find_menu(m.pulldown);
        // The index moves on even when the menu is missing, which keeps the lists matched to
        // plot_menus.
        std::vector<Widget> &entries = menu_entries[k++];
        if (!pulldown) continue;
        destroy_entries(entries, pulldown);
        build_variable_menu(pulldown, plot_entry_cb, reinterpret_cast<XtPointer>(static_cast<long>(m.type)), names,
                            types, plot_var_mask(m.type), &entries);
        // The cascade of this pulldown in the Plots menu.
        Widget plots = find_menu("mainPlotsMenu");
        if (plots) {
            WidgetList children = nullptr;
            Cardinal count = 0;
            XtVaGetValues(plots, XmNchildren, &children, XmNnumChildren, &count, nullptr);
            for (Cardinal c = 0; c < count; ++c) {
                Widget sub = nullptr;
                if (XtIsSubclass(children[c], xmCascadeButtonWidgetClass))
                    XtVaGetValues(children[c], XmNsubMenuId, &sub, nullptr);
                if (sub == pulldown) XtSetSensitive(children[c], !entries.empty());
            }
        }
    }
}

void update_variable_menus() {
    Widget popup = find_menu("mainVariablesMenu");
    const WindowState &w = window_table[active_window];
    std::vector<int> ids;
    int mask = 0;
    for (PlotRecord *p = w.plots; p; p = p->next)
        if (p->selected) {
            ids.push_back(p->id);
            mask |= plot_var_mask(p->type);
        }
    std::vector<Widget> &entries = menu_entries[sizeof plot_menus / sizeof plot_menus[0]];
    // With nothing selected, old entries stay in place and the popup is greyed out just when it
    // has none. A later pick can then end in "No plot is selected."
    if (ids.empty()) {
        if (popup && entries.empty()) XtSetSensitive(popup, False);
        return;
    }
    std::vector<std::string> names;
    std::vector<int> types;
    for (const auto &e : use_lists[active_window])
        for (int id : e.second.ids)
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
                names.push_back(e.first);
                // The union mask stands in for the variable's own type, so the builder's type test
                // lets it through. A variable that fits one of several selected plots is therefore
                // offered.
                types.push_back(mask);
                break;
            }
    if (!popup) return;
    destroy_entries(entries, popup);
    build_variable_menu(popup, change_entry_cb, nullptr, names, types, mask, &entries);
    XtSetSensitive(popup, True);
}

// Looks up the variable named by the last node of the operator list. Returns 0 when it still
// exists; otherwise marks the plot and returns -2 if some other variable fits its type, or -1 if
// none does.
int check_plot_variable(PlotRecord *p) {
    const OperatorNode *leaf = p->operators;
    while (leaf && leaf->next) leaf = leaf->next;
    std::string name = leaf && leaf->name ? leaf->name : "";
    const WindowState &w = window_table[active_window];
    for (const ExpressionVariable &e : expression_variables)
        if (e.name == name) return 0;
    for (int i = 0; i < w.variable_count; ++i)
        if (w.variable_names && w.variable_names[i] && name == w.variable_names[i]) return 0;
    p->flags |= PLOT_VARIABLE_CHANGED;
    int mask = plot_var_mask(p->type);
    for (const ExpressionVariable &e : expression_variables)
        if (e.type & mask) return -2;
    for (int i = 0; i < w.variable_count; ++i)
        if (w.variable_types && (w.variable_types[i] & mask)) return -2;
    return -1;
}

// Returns 0 when each selected plot took the variable, -1 when none is selected, -2 when at least
// one was refused for its type, and -3 when the name is unknown. A refusal does not undo the
// others: given a scalar variable, a selected scalar plot changes, a selected vector plot stays as
// it was, and the result is -2.
int change_selected_plots_variable(const char *name, int *replot_all) {
    *replot_all = 1;
    int type = -1;
    auto it = use_lists[active_window].find(name ? name : "");
    if (it != use_lists[active_window].end()) {
        type = it->second.types;
    } else {
        // An expression variable need not be in the use lists, so it is looked up by name; among
        // equal names the last one wins.
        for (const ExpressionVariable &e : expression_variables)
            if (e.name == name) type = e.type;
    }
    if (type < 0) return -3;
    bool any = false, refused = false;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next) {
        if (!p->selected) continue;
        any = true;
        if (!(type & plot_var_mask(p->type))) {
            refused = true;
            continue;
        }
        // Must be tested before the next line clears the mark. One marked plot is enough to make
        // change_plot_variable call replot_window.
        if (p->flags & PLOT_VARIABLE_CHANGED) *replot_all = 0;
        p->flags &= ~PLOT_VARIABLE_CHANGED;
        OperatorNode *leaf = p->operators;
        while (leaf && leaf->next) leaf = leaf->next;
        if (leaf) {
            std::free(leaf->name);
            leaf->name = strdup(name);
        }
        std::free(p->defvar);
        p->defvar = nullptr;
        rebuild_plot_label(p);
    }
    if (!any) return -1;
    return refused ? -2 : 0;
}

void change_plot_variable(const char *name) {
    int replot_all = 1;
    int rc = change_selected_plots_variable(name, &replot_all);
    if (rc == -1) {
        show_message(0, "No plot is selected.");
    } else if (rc == -2) {
        // Some plots may have taken the variable, so the list and the selected plots are brought
        // up to date before the message.
        refresh_plot_list();
        replot_selected(active_window, ALL_PLOT_TYPES);
        show_message(1, "The plot variable for all the selected plots was not changed because of variable type "
                        "mismatches.");
    } else if (rc == 0) {
        refresh_plot_list();
        if (replot_all == 0)
            replot_window(active_window);
        else
            replot_selected(active_window, ALL_PLOT_TYPES);
        pickSendCommand();
        lineoutSendCommand();
        reflSendVariable();
    } else {
        show_message(0, "Error changing plot variable.");
    }
}

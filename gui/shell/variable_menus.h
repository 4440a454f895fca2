// The variable lists behind the main window's plot menus and its Variables
// popup: per-window use lists, the expression variables, the menus
// cascading by the directories inside a file, and changing the variable of
// the selected plots.
#ifndef KVX_GUI_VARIABLE_MENUS_H
#define KVX_GUI_VARIABLE_MENUS_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

struct PlotRecord;

// The variable kinds (VarType bits) a plot type takes; 0 for operators.
int plot_var_mask(int type);

void init_variable_use_lists();
// use_list_add_plot, use_list_remove_plot: below.
void use_list_clear(int window);
// The names in a window's use list, in order, and a name's plot ids
// (newest first).
std::vector<std::string> use_list_names(int window);
std::vector<int> use_list_ids(int window, const std::string &name);

void set_expression_variables(const char *const *names, const int *types, int count);

// A plot menu entry's pulldown holds at most this many entries before
// "More...".
constexpr int VARIABLE_MENU_LIMIT = 100;
// Builds one menu of names (sorted, "dir/" paths for names inside
// directories) into a pulldown; returns the top-level entries created.
int build_variable_menu(Widget pulldown, XtCallbackProc callback, XtPointer client,
                        const std::vector<std::string> &names, const std::vector<int> &types, int mask,
                        std::vector<Widget> *created);

// 0 the variable is there; else the plot is marked and -2 when some
// variable of its kind is there, -1 when none is.
int check_plot_variable(PlotRecord *plot);
// 0, -1 no plot selected, -2 some plot kept its variable (wrong kind),
// -3 unknown name.  replot_all becomes 0 when a plot marked missing changed.
int change_selected_plots_variable(const char *name, int *replot_all);
// The Variables popup's action.
void change_plot_variable(const char *name);

void use_list_add_plot(int window, int type, int id);
void use_list_remove_plot(int window, int id);
void update_variable_menus();
void rebuild_variable_menus();

#endif

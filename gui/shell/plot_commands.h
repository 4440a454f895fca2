// The plot command builder: the engine commands that draw, replot, hide and
// delete plots, and the one quoting function for names sent to the engine.
#ifndef KVX_GUI_PLOT_COMMANDS_H
#define KVX_GUI_PLOT_COMMANDS_H

#include <string>

#include "gui/shell/plot_list.h"

extern const char *const plot_type_names[TYPE_CODES];

int plot_type_index(const char *name);
int draw_window(int window, int which, int replot, int no_redraw);
int replot_window(int window);
void replot_selected(int window, int type);
void send_newplot(int window);
void send_delete_plots(int window, const int *types, const int *numbers, int count);
void send_hide_plots(int window, const int *types, const int *numbers, int count);
const char *send_plot_defvar(const char *prefix, int window, int *counter, OperatorNode *chain);
void send_operator_expression(OperatorNode *node);
void send_pop_options(OperatorNode *chain);
void send_window_defvars(int window, int flags);
void send_color_list(const char *command, int count, const int *colors, int *changed, int all);
// Sends a name in double quotes through the one quoting function; a name
// that cannot be quoted is refused with a message and nothing is sent.
// Returns 0 or -1.
int send_quoted_name(const char *name);
// The quoted form, or an empty text (with the message) when refused.
std::string quoted_name(const char *name);

#endif

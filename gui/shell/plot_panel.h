// The plots panel of the main window.
#ifndef KVX_GUI_PLOT_PANEL_H
#define KVX_GUI_PLOT_PANEL_H

#include <X11/Intrinsic.h>

// The list's selection (item positions from 1) becomes the active window's
// selected plots; the settings that follow the selection are sent again.
void select_listed_plots(const int *positions, int count);
// The attribute window number (show_attribute_window) of a plot type.
const char *attribute_window_number(int type);
// Opens the attribute window of the plot at a list position.
void open_plot_attributes(int position);
void plots_list_select_cb(Widget w, XtPointer client, XtPointer call);
void plots_list_default_cb(Widget w, XtPointer client, XtPointer call);
// hide_show_plots and delete_plots: main_window.h.

#endif

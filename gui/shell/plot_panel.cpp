// The plots panel of the main window: selecting plots in the active
// window's list, opening a plot's attribute window, Hide/Show and Delete.
#include "gui/shell/plot_panel.h"

#include "gui/plotwin/plot_windows.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/registry.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/window_manage.h"

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <string>

namespace {

// Carries the user's choice in the plots list over to the plot records of the active window. A
// selection first rewrites the selected flags, then refreshes the menus and attribute windows, and
// last sends the settings that depend on the first selected plot. Hide/Show and Delete work from
// those same flags and report to the engine with arrays of plot types and numbers, which are freed
// here. List positions count from 1 in the order of the linked list.
PlotRecord *first_selected() {
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next)
        if (p->selected) return p;
    return nullptr;
}

}  // namespace

void select_listed_plots(const int *positions, int count) {
    WindowState &w = window_table[active_window];
    // The old selection is cleared first, so the positions passed in replace it and a count of 0
    // leaves no plot selected.
    for (PlotRecord *p = w.plots; p; p = p->next) p->selected = 0;
    for (int i = 0; i < count; ++i) {
        int n = 1;
        PlotRecord *p = w.plots;
        // With position 3, n goes 1, 2, 3 and p ends at the third plot; a position past the end
        // leaves p null.
        while (p && n < positions[i]) {
            p = p->next;
            ++n;
        }
        if (p && positions[i] >= 1)
            p->selected = 1;
        else
            show_message(2, "Internal error setting the current plot.");
    }
    update_variable_menus();
    refresh_attribute_windows();
    PlotRecord *p = first_selected();
    // The first selected plot in list order decides what is sent, whatever order the positions
    // came in. A curve plot sends nothing.
    if (!p) return;
    if (p->type == PLOT_REFL) {
        const char *name = refl_line_name(p);
        if (name && *name) {
            std::string q = quoted_name(name);
            if (!q.empty()) send_command(("refl name=" + q + "\n").c_str());
        }
    } else if (p->type != PLOT_CURVE) {
        lineoutSendCommand();
        pickSendCommand();
        reflSendVariable();
    }
}

const char *attribute_window_number(int type) {
    switch (type) {
    case PLOT_SMAT: return "4";
    case PLOT_PC: return "9";
    case PLOT_ISO: return "2";
    case PLOT_MESH: return "6";
    case PLOT_BND: return "1";
    case PLOT_LABEL: return "5";
    case PLOT_SURF: return "10";
    case PLOT_VEC: return "11";
    case PLOT_REFL: return "12";
    case PLOT_CURVE: return "13";
    case PLOT_BLOCK: return "14";
    default: return nullptr;
    }
}

void open_plot_attributes(int position) {
    int n = 1;
    PlotRecord *p = window_table[active_window].plots;
    while (p && n < position) {
        p = p->next;
        ++n;
    }
    // A position past the end of the list opens nothing.
    if (!p) return;
    // The plot's own type decides, not words of its label: a surface plot
    // of a variable named CONTOUR opens the surface window.
    if (const char *number = attribute_window_number(p->type)) show_attribute_window(number);
}

void plots_list_select_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    select_listed_plots(cb->selected_item_positions, cb->selected_item_count);
}

void plots_list_default_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    // A double click can arrive with no item selected. The clicked item then serves as a selection
    // of one, so the attribute window opens for a selected plot.
    if (cb->reason == XmCR_DEFAULT_ACTION && cb->selected_item_count == 0) {
        select_listed_plots(&cb->item_position, 1);
    } else {
        select_listed_plots(cb->selected_item_positions, cb->selected_item_count);
    }
    open_plot_attributes(cb->item_position);
}

void hide_show_plots() {
    // The pointers start null, so the frees at the end are harmless when no arrays were allocated.
    int *types = nullptr, *numbers = nullptr, count = 0;
    int rc = toggle_hidden_plots(&types, &numbers, &count);
    if (rc == -1) {
        show_message(0, "Plots that have not been drawn cannot be hidden.");
    } else if (count == 0) {
        show_message(0, "No plot is selected to hide.");
    } else {
        refresh_plot_list();
        send_hide_plots(active_window, types, numbers, count);
    }
    std::free(types);
    std::free(numbers);
}

void delete_plots() {
    int *types = nullptr, *numbers = nullptr, count = 0;
    // The types and numbers are collected before the deletion, because the selected records are
    // gone afterwards and the engine still has to be told which plots they were.
    selected_plot_numbers(&types, &numbers, &count);
    int rc = delete_selected_plots();
    if (rc == -1) {
        show_message(0, "No plot is selected for deleting.");
    } else if (rc != 0) {
        show_message(0, "Error deleteing a plot.");
    } else {
        refresh_plot_list();
        update_variable_menus();
        // When the last plot goes, the whole window is cleared in place of sending single
        // deletions.
        if (window_table[active_window].plots)
            send_delete_plots(active_window, types, numbers, count);
        else
            clear_window(active_window);
    }
    std::free(types);
    std::free(numbers);
    lineoutSendCommand();
}

// The file panel's actions.
#include "gui/shell/file_panel.h"

#include "gui/controls/block_select.h"
#include "gui/controls/group_select.h"
#include "gui/controls/sim_window.h"
#include "gui/controls/species_select.h"
#include "gui/plotwin/attr_windows.h"
#include "gui/plotwin/op_windows.h"
#include "gui/plotwin/plot_windows.h"
#include "gui/shell/animation.h"
#include "gui/shell/browse.h"
#include "gui/shell/file_select.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/open_files.h"
#include "gui/shell/plot_commands.h"
#include "gui/shell/plot_list.h"
#include "gui/shell/shown_names.h"
#include "gui/shell/variable_menus.h"
#include "gui/shell/window_manage.h"

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Both callbacks are null until set_file_browser is called, so read_entry tests each before using
// it.
FileBrowser browser = {nullptr, nullptr};

bool valid(int index) { return index >= 0 && index < static_cast<int>(open_files.size()); }

// The variable's name sits in the last node of the operator chain; an empty chain or an unnamed
// last node gives "".
const char *leaf_variable(const PlotRecord *p) {
    const OperatorNode *n = p->operators;
    while (n && n->next) n = n->next;
    return n && n->name ? n->name : "";
}

// Gives "" when there is no list or nothing is selected; the callers' sscanf then finds no number,
// which is how they notice.
std::string selected_item_text() {
    Widget list = main_selected_files_list();
    if (!list) return "";
    XmString *items = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNselectedItems, &items, XmNselectedItemCount, &count, nullptr);
    if (count < 1) return "";
    char *text = static_cast<char *>(
        XmStringUnparse(items[0], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string result = text ? text : "";
    XtFree(text);
    return result;
}

// Reads an entry's information (a simulation's from its window).
int read_entry(int index, bool plain_item) {
    OpenFile &f = open_files[static_cast<std::size_t>(index)];
    if (f.sim) {
        simGetVariables(&f);
    } else {
        std::vector<std::string> dirs;
        // Starts at 1 so that, without a list_directories callback, the entry is still read as an
        // ordinary file below.
        int others = 1;
        if (browser.list_directories) browser.list_directories(f.dir, f.name, &dirs, &others);
        if (!dirs.empty()) {
            // Copies, because fileApply may change open_files and the names are still needed for
            // the message.
            std::string dir = f.dir ? f.dir : "", name = f.name ? f.name : "";
            int before = 0;
            // fileRemoveSelected is given a position that counts from 1 and leaves simulations
            // out: for index 2 with a simulation at 0 and a file at 1, before is 1 and position 2
            // is removed.
            for (int i = 0; i < index; ++i) before += open_files[static_cast<std::size_t>(i)].sim ? 0 : 1;
            std::vector<std::string> names;
            for (const std::string &d : dirs) names.push_back(name + "/" + d);
            fileAddSelected(dir, names);
            if (others == 0) fileRemoveSelected({before + 1});
            fileApply();
            // The list of files has changed under the user's eyes: say so.
            std::string text = "The file \"" + name + "\" holds " + std::to_string(dirs.size()) +
                               " numbered directories.  Each was added to the selected files as a file of its "
                               "own (\"" + names.front() + "\" and on); select the one to open.";
            // A file name may hold line ends; as blanks they cannot break up the message.
            for (char &c : text)
                if (c == '\n' || c == '\r') c = ' ';
            show_message(1, text.c_str());
            if (!valid(index)) return -1;
        }
        // Looked up anew by index, since the list may have changed above and f may no longer refer
        // to an element of it.
        OpenFile &e = open_files[static_cast<std::size_t>(index)];
        if (others > 0 && browser.read_info) browser.read_info(e.dir, e.name, &e);
        // This time is what resolve_selected_file later compares with the file on disk to decide
        // whether to read it again.
        if (plain_item && e.name && !std::strchr(e.name, '/'))
            e.mtime = file_mtime(std::string(e.dir ? e.dir : "") + "/" + e.name);
        // Having no variables is a failure only if no numbered directories were found; with them,
        // the user has already been told what to select.
        if (e.var_count <= 0 && dirs.empty()) {
            show_message(0, "The selected file had no variables to plot.");
            return -1;
        }
    }
    return 0;
}

// The three buttons stay insensitive until file_list_select_cb wakes them at the next selection.
void buttons_after_action() {
    for (Widget w : {main_file_button(0), main_file_button(1), main_file_button(2)})
        if (w) XtSetSensitive(w, False);
}

void plot_menus_sensitive() {
    for (Widget w : {main_plots_menu_bar(), main_operators_menu_bar()})
        if (w) XtSetSensitive(w, True);
}

// A file opened into a window that has plots stands alone meanwhile.
struct AloneWhileOpening {
    int index, pos, next;
    bool active;
    // Whether the window had plots is settled here once, so the destructor undoes exactly what was
    // done, even if plots are added meanwhile.
    explicit AloneWhileOpening(int i) : index(i), pos(0), next(i), active(window_table[active_window].plots != nullptr) {
        if (!active) return;
        pos = open_files[static_cast<std::size_t>(i)].family_pos;
        next = open_files[static_cast<std::size_t>(i)].family_next;
        open_files[static_cast<std::size_t>(i)].family_pos = 0;
        // The family is a ring of indices; an entry whose next is itself is a family of one.
        open_files[static_cast<std::size_t>(i)].family_next = i;
    }
    ~AloneWhileOpening() {
        // The index is checked again because the list of files may have become shorter while the
        // file was being opened.
        if (!active || !valid(index)) return;
        open_files[static_cast<std::size_t>(index)].family_pos = pos;
        open_files[static_cast<std::size_t>(index)].family_next = next;
    }
};

// Tied to scope so that each early return also puts the normal cursor back.
struct BusyCursor {
    BusyCursor() { set_busy_cursor(1); }
    ~BusyCursor() { set_busy_cursor(0); }
};

}  // namespace

void set_file_browser(const FileBrowser &b) { browser = b; }

// Turns the selected list item into an index of open_files whose information has been read, or
// returns -1 after a message. The information is read on first use, and again when a plain file
// has become newer on disk.
int resolve_selected_file() {
    std::string item = selected_item_text();
    int index = -1;
    // The item begins with its index, as show_only_item writes it: "3: name" gives 3.
    if (std::sscanf(item.c_str(), "%d", &index) != 1 || !valid(index)) {
        show_message(0, "Internal error getting the filename.");
        return -1;
    }
    bool plain = item.find('/') == std::string::npos;
    OpenFile &f = open_files[static_cast<std::size_t>(index)];
    bool read = f.var_count > 0 || f.mtime != 0;
    if (plain && !f.sim && read) {
        time_t now = file_mtime(std::string(f.dir ? f.dir : "") + "/" + (f.name ? f.name : ""));
        // An unchanged file returns at once, without a new read or a new ordering of its family.
        if (now <= f.mtime) return index;
        // Both the browser's record and the entry's own information must go, or the old contents
        // could be taken for the new ones.
        forget_browse_file(f.dir, f.name);
        free_open_file_information(f);
        read = false;
    }
    if (!read && read_entry(index, plain) != 0) return -1;
    if (!pref_ignore_file_times) order_family_by_time(index);
    return index;
}

void activate_window_file() {
    const WindowState &w = window_table[active_window];
    if (w.current_file < 0) return;
    rebuild_variable_menus();
    send_open_commands(active_window, 1, w.current_file, nullptr, nullptr);
}

// Returns 0 when the plots fit the new file, -1 when nothing was installed, and -2 when the file
// was installed but at least one plot does not fit it; replace_file acts on the difference.
int replace_plots_file() {
    WindowState &w = window_table[active_window];
    if (!w.plots) {
        show_message(1, "The files were not changed for any plots since there were no plots.");
        return -1;
    }
    int index = resolve_selected_file();
    if (index < 0) return -1;
    install_window_file(index, 0);
    bool wrong_kind = false, missing = false;
    for (PlotRecord *p = w.plots; p; p = p->next) {
        // Curves and reference lines are not checked against the new file's variables.
        if (p->type != PLOT_CURVE && p->type != PLOT_REFL) {
            int rc = check_plot_variable(p);
            wrong_kind = wrong_kind || rc == -1;
            missing = missing || rc == -2;
        }
    }
    // Runs before the results are judged, so the plots are bound to the new file even when -2 is
    // returned.
    rebind_plots_to_window_file();
    if (wrong_kind) {
        show_message(1, "Some plots were not plotted because the new plot file did not contain the type of variable "
                        "used by the plot.");
        return -2;
    }
    if (missing) {
        show_message(1, "Some plots were not plotted because the new plot file did not contain the variable used by "
                        "the plot.");
        return -2;
    }
    return 0;
}

namespace {

// Open and Overlay: the picked file becomes the window's (standing alone
// while the window has plots), then `also` runs, then the controls follow.
void open_picked_file(void (*also)(int index)) {
    BusyCursor busy;
    int index = resolve_selected_file();
    if (index < 0) return;
    // Lives to the end of the function, so the overlay and the time controls also see the file
    // standing alone. It is destroyed before the cursor is reset.
    AloneWhileOpening alone(index);
    install_window_file(index, 1);
    activate_window_file();
    if (also) also(index);
    buttons_after_action();
    plot_menus_sensitive();
    refresh_time_controls();
}

void overlay_plots(int index) {
    struct Old {
        int type;
        std::string variable;
        bool drawn;
    };
    // The plots are copied first, so that add_plot does not alter the list while it is being
    // walked.
    std::vector<Old> old;
    for (PlotRecord *p = window_table[active_window].plots; p; p = p->next)
        old.push_back({p->type, leaf_variable(p), (p->flags & PLOT_DRAWN) != 0});
    bool drawn = false;
    // The variable comes from the plot's chain, never from its label, so a
    // hidden plot's " (hidden)" does not become part of the name.
    for (const Old &o : old) {
        add_plot(index, o.type, o.variable.c_str());
        drawn = drawn || o.drawn;
    }
    refresh_plot_list();
    // The window is drawn only if at least one of the old plots was drawn.
    if (drawn) draw_window(active_window, 0, 0, 0);
}

}  // namespace

void open_file_cb(Widget, XtPointer, XtPointer) { open_picked_file(nullptr); }

void overlay_file() { open_picked_file(overlay_plots); }

void replace_file() {
    WindowState &w = window_table[active_window];
    // Taken before replace_plots_file installs the new file in the window; the family test at the
    // end needs the old values.
    int old_file = w.current_file, old_count = w.state_count;
    BusyCursor busy;
    int rc = replace_plots_file();
    if (rc == -1) return;
    // Some plot does not fit: the new file stays installed, but the lists and selection windows
    // are not refreshed and no replace commands are sent.
    if (rc == -2) {
        buttons_after_action();
        return;
    }
    // Cleared first, so that each plot is entered once, in the order of the window's plots.
    use_list_clear(active_window);
    for (PlotRecord *p = w.plots; p; p = p->next) use_list_add_plot(active_window, p->type, p->id);
    refresh_plot_list();
    update_variable_menus();
    rebuild_variable_menus();
    matselSetMaterials(w.material_count, w.materials);
    smatSetMaterials(w.material_count, w.materials);
    bndSetMaterials(w.material_count, w.materials);
    specSetSpecies(w.material_count, w.material_second, w.materials);
    blockSetBlocks(w.block_count, w.first_block);
    groupSetGroups(w.group_count, w.first_group);
    buttons_after_action();
    refresh_time_controls();
    // Set only if the old file had at least two states and both files belong to one family.
    int same = old_count >= 2 && in_same_family(old_file, w.current_file) ? 1 : 0;
    send_replace_commands(active_window, w.current_file, same);
}

void file_list_select_cb(Widget, XtPointer, XtPointer) {
    int index = -1;
    if (std::sscanf(selected_item_text().c_str(), "%d", &index) == 1) remember_picked_file(index);
    if (Widget open = main_file_button(0)) XtSetSensitive(open, True);
    bool plots = window_table[active_window].plots != nullptr;
    // Buttons 1 and 2 act on existing plots, so they wake only when the window has some.
    for (int b = 1; b <= 2; ++b)
        if (Widget w = main_file_button(b)) XtSetSensitive(w, plots);
}

namespace {

void show_only_item(int index) {
    Widget list = main_selected_files_list();
    if (!list || !valid(index)) return;
    XmListDeleteAllItems(list);
    char item[4200];
    std::snprintf(item, sizeof item, "%d: %s", index, open_files[static_cast<std::size_t>(index)].name);
    XmString s = shown_name_string(list, item);
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
    // False keeps the list from calling its selection callback; the caller resolves the item
    // itself.
    XmListSelectPos(list, 1, False);
}

}  // namespace

int open_initial_file() {
    if (open_files.empty()) return -1;
    show_only_item(0);
    std::size_t before = open_files.size();
    int index = resolve_selected_file();
    if (index < 0) return -1;
    install_window_file(index, 1);
    activate_window_file();
    // Reading the entry can change the number of open files, as when it holds numbered
    // directories. The steps are then repeated for the entry now at that index.
    if (open_files.size() != before) {
        show_only_item(index);
        index = resolve_selected_file();
        if (index < 0) return -1;
        install_window_file(index, 1);
        activate_window_file();
    }
    refresh_time_controls();
    return 0;
}

// The file selection window: a directory's subdirectories and filtered
// files, and the selection list that becomes the open-files table.
#include "gui/shell/attr_window.h"
#include "gui/shell/browse.h"
#include "gui/shell/config.h"
#include "gui/shell/file_select.h"
#include "gui/shell/help.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_window.h"
#include "gui/shell/shown_names.h"
#include "gui/shell/preferences.h"
#include "gui/shell/widgets.h"
#include "gui/shell/window_config.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds and runs a Motif window in which files are picked from a directory and gathered for
// opening. All callbacks share the one state object fw. Moving to a directory or typing a path or
// filter changes fw, and fileRefreshLists then reads the disk again and refills the widgets;
// changes to the selection list are followed by show_selected. fileInit must run first, as it
// reads the settings, creates the widgets and makes the first listing and selection. OK passes the
// selection on to the open-files table, while Cancel only closes the window.
const char *const CURRENT_ITEM = "./ (current directory)";
const char *const UP_ITEM = "../ (go up 1 directory level)";

// current is the resolved directory that is listed; path_text is the same place as shown and
// saved, and may keep a leading "~". listing mirrors the directory and file widgets, which lets
// callbacks turn an item position into a name.
struct FileWindowState {
    std::string start_path = "cwd", filter;
    WindowSettings settings = {"+100+100", 0, 0, 0};
    std::string current, path_text;
    DirectoryListing listing;
    std::vector<int> selected;  // 1-based positions in "Selected files", ascending
    int shown = 0, iconic = 0;
    Widget shell = nullptr, dirs = nullptr, files = nullptr, chosen = nullptr, path = nullptr, filter_text = nullptr;
    Widget select = nullptr, select_all = nullptr, remove = nullptr, remove_all = nullptr, check = nullptr;
} fw;

// A null widget is ignored, so callers need not check that it has been created.
void sensitive(Widget w, bool on) {
    if (w) XtSetSensitive(w, on ? True : False);
}

void set_items(Widget list, const std::vector<std::string> &items) {
    if (!list) return;
    XmListDeleteAllItems(list);
    std::vector<XmString> strings;
    for (const std::string &i : items) strings.push_back(shown_name_string(list, i.c_str()));
    // Position 0 appends at the end. The list widget makes its own copies, so the strings are
    // freed straight afterwards.
    if (!strings.empty()) XmListAddItemsUnselected(list, strings.data(), static_cast<int>(strings.size()), 0);
    for (XmString s : strings) XmStringFree(s);
}

std::vector<int> selected_positions(Widget list) {
    std::vector<int> out;
    int *positions = nullptr, count = 0;
    // Motif allocates the array only when it returns True, and the caller then owns it and must
    // release it with XtFree.
    if (list && XmListGetSelectedPos(list, &positions, &count)) {
        out.assign(positions, positions + count);
        XtFree(reinterpret_cast<char *>(positions));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void menus_sensitive(bool on) {
    sensitive(main_plots_menu_bar(), on);
    sensitive(main_operators_menu_bar(), on);
}

void fileReadConfig() {
    for (ConfigEntry *e = config_find_section("file"); e; e = e->next) {
        if (!e->key || !e->value) continue;
        // When a key occurs twice the later entry wins. Path and filter are both cut to 511
        // characters.
        if (std::strcmp(e->key, "path") == 0) fw.start_path = std::string(e->value).substr(0, 511);
        if (std::strcmp(e->key, "filter") == 0) fw.filter = std::string(e->value).substr(0, 511);
    }
    read_window_settings("file", &fw.settings);
    if (fw.start_path == "cwd") {
        char cwd[4096];
        // "cwd" stands for the working directory, or the root when that cannot be found. If a
        // korvexdir directory exists there it is taken instead, so /work becomes /work/korvexdir.
        fw.start_path = getcwd(cwd, sizeof cwd) ? cwd : "/";
        struct stat st;
        std::string sub = fw.start_path + "/korvexdir";
        if (stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fw.start_path = sub;
    }
    // Copied before resolving, so a configured ~/data is still shown and saved with its tilde. If
    // the directory does not exist, start_path becomes the expanded text, the listing is empty and
    // the configured path stays in the field.
    fw.path_text = fw.start_path;
    resolve_directory(fw.start_path);
}

void show_selected() {
    std::vector<std::string> names;
    for (const SelectedFile &f : selection_list()) names.push_back(f.name);
    set_items(fw.chosen, names);
    // Refilling the widget drops its highlighting, so the old positions no longer mean anything
    // and the buttons that act on them go off.
    fw.selected.clear();
    sensitive(fw.remove, false);
    sensitive(fw.check, false);
    sensitive(fw.remove_all, !selection_list().empty());
}

void add_listed(const std::vector<std::string> &names) {
    if (names.empty()) return;
    // Entries are stored under the resolved directory, not under the Path text, which may begin
    // with a tilde.
    fileAddSelected(fw.current, names);
    show_selected();
}

void select_cb(Widget, XtPointer, XtPointer) {
    std::vector<std::string> names;
    // Positions count from 1 and refer to fw.listing.files, so item 3 is files[2]. This holds
    // because fileRefreshLists replaces the listing and the widget's items together.
    for (int p : selected_positions(fw.files))
        if (p >= 1 && p <= static_cast<int>(fw.listing.files.size()))
            names.push_back(fw.listing.files[static_cast<std::size_t>(p - 1)]);
    add_listed(names);
    if (fw.files) XmListDeselectAllItems(fw.files);
    // Deselecting from code runs no selection callback, so the button has to be turned off here.
    sensitive(fw.select, false);
}

void select_all_cb(Widget, XtPointer, XtPointer) {
    add_listed(fw.listing.files);
    if (fw.files) XmListDeselectAllItems(fw.files);
}

void files_selection_cb(Widget, XtPointer, XtPointer) { sensitive(fw.select, !selected_positions(fw.files).empty()); }

void chosen_selection_cb(Widget, XtPointer, XtPointer) {
    fw.selected = selected_positions(fw.chosen);
    sensitive(fw.remove, !fw.selected.empty());
    sensitive(fw.check, !fw.selected.empty());
}

void remove_cb(Widget, XtPointer, XtPointer) {
    // The removal must come before show_selected, which empties fw.selected.
    fileRemoveSelected(fw.selected);
    show_selected();
}

void remove_all_cb(Widget, XtPointer, XtPointer) {
    selection_list().clear();
    show_selected();
}

void check_cb(Widget, XtPointer, XtPointer) { fileCheckSelected(fw.selected); }

void directory_cb(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    // Items 1 and 2 are the fixed entries and the subdirectories follow, so item 5 is dirs[2].
    // Without a call structure the position is 0, which fits no case and returns.
    int pos = cb ? cb->item_position : 0;
    std::string next;
    if (pos == 1)
        next = fw.path_text;
    else if (pos == 2)
        next = fw.path_text + "/..";
    else if (pos >= 3 && pos - 3 < static_cast<int>(fw.listing.dirs.size()))
        next = fw.path_text + "/" + fw.listing.dirs[static_cast<std::size_t>(pos - 3)];
    else
        return;
    std::string resolved = next;
    // Only the copy is resolved first, so a directory that has vanished leaves current and
    // path_text as they were, and the refresh lists the old place again.
    if (resolve_directory(resolved)) {
        fw.current = resolved;
        fw.path_text = next;
    }
    fileRefreshLists();
}

void path_filter_cb(Widget, XtPointer, XtPointer) { fileReadPathFilter(); }

void ok_cb(Widget, XtPointer, XtPointer) {
    // Takes in a path or filter typed without pressing Return, so that the fields and fw agree
    // when the window closes.
    fileReadPathFilter();
    fileApply();
    if (fw.shell) XtPopdown(fw.shell);
}

void cancel_cb(Widget, XtPointer, XtPointer) {
    // The typed path and filter are kept even here. Changes to the selection list are not undone
    // either; they are just not applied by this button.
    fileReadPathFilter();
    if (fw.shell) XtPopdown(fw.shell);
    fw.shown = 0;
}

Widget form(Widget parent, const char *name, int help) {
    Widget w = XtVaCreateManagedWidget(name, xmFormWidgetClass, parent, nullptr);
    if (help) set_help(w, help);
    return w;
}

Widget label(Widget parent, const char *name, const char *text) {
    Widget w = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                       XmNleftAttachment, XmATTACH_FORM, nullptr);
    set_label_text(w, text);
    return w;
}

// Buttons form a column, each hanging below the widget in above, or from the top of the form when
// that is null. They must therefore be created from top to bottom.
Widget button(Widget parent, const char *name, const char *text, int help, XtCallbackProc cb, Widget above) {
    Widget w = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
    if (above)
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 4, nullptr);
    else
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, nullptr);
    set_label_text(w, text);
    set_help(w, help);
    XtAddCallback(w, XmNactivateCallback, cb, nullptr);
    return w;
}

// Width of each list's visible part, in pixels.
constexpr Dimension LIST_WIDTH = 200;

// A labelled scrolled list in its own form.
Widget list_form(Widget parent, const char *form_name, int help, const char *label_name, const char *text,
                 const char *list_name, unsigned char policy, int visible) {
    Widget f = form(parent, form_name, help);
    Widget l = label(f, label_name, text);
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNselectionPolicy, policy); ++n;
    XtSetArg(args[n], XmNvisibleItemCount, visible); ++n;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC); ++n;
    // A long name scrolls inside the list; the list and the buttons beside
    // it keep their places.
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT); ++n;
    XtSetArg(args[n], XmNwidth, LIST_WIDTH); ++n;
    Widget list = XmCreateScrolledList(f, const_cast<char *>(list_name), args, n);
    // XmCreateScrolledList returns the list itself, but it is the scrolled window around it that
    // is the form's child, so the attachments belong on that parent.
    Widget sw = XtParent(list);
    XtVaSetValues(sw, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, l, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(list);
    return list;
}

void fileCreateShell(Widget parent) {
    // The geometry comes from fw.settings, so fileReadConfig must have run before this.
    fw.shell = create_window_shell("fileShell", parent, "File selection", "File selection", fw.settings.geometry,
                                   &fw.iconic, 146);
    Widget top = form(fw.shell, "fileForm", 146);
    Widget pf = form(top, "pathFilterForm", 0);
    XtVaSetValues(pf, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    Widget pl = label(pf, "filePathLabel", "Path");
    fw.path = XtVaCreateManagedWidget("filePathText", xmTextFieldWidgetClass, pf, XmNmaxLength, 255, XmNtopAttachment,
                                      XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, pl,
                                      XmNrightAttachment, XmATTACH_FORM, nullptr);
    set_help(fw.path, 140);
    Widget fl = XtVaCreateManagedWidget("fileFilterLabel", xmLabelWidgetClass, pf, XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, fw.path, XmNleftAttachment, XmATTACH_FORM, nullptr);
    set_label_text(fl, "Filter");
    fw.filter_text = XtVaCreateManagedWidget("fileFilterText", xmTextFieldWidgetClass, pf, XmNmaxLength, 255,
                                             XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, fw.path,
                                             XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, fl,
                                             XmNrightAttachment, XmATTACH_FORM, nullptr);
    set_help(fw.filter_text, 138);
    XtAddCallback(fw.path, XmNactivateCallback, path_filter_cb, nullptr);
    XtAddCallback(fw.filter_text, XmNactivateCallback, path_filter_cb, nullptr);

    fw.dirs = list_form(top, "directoriesForm", 136, "fileDirectoriesLabel", "Directories", "fileDirectoriesList",
                        XmBROWSE_SELECT, 16);
    fw.files = list_form(top, "filesListForm", 137, "fileFilesLabel", "Files", "fileFilesList", XmEXTENDED_SELECT, 16);
    Widget sel = form(top, "selectForm", 0);
    fw.select_all = button(sel, "fileSelectAllButton", ">> Select >>\nAll", 143, select_all_cb, nullptr);
    fw.select = button(sel, "fileSelectButton", ">> Select >>", 144, select_cb, fw.select_all);
    fw.chosen = list_form(top, "selectedFilesForm", 145, "fileSelectedLabel", "Selected files", "fileSelectedList",
                          XmEXTENDED_SELECT, 16);
    Widget bf = form(top, "buttonsForm", 0);
    Widget separator = XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, bf, XmNtopAttachment,
                                               XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                               XmATTACH_FORM, nullptr);
    fw.remove = button(bf, "fileRemoveButton", "Remove", 142, remove_cb, separator);
    fw.remove_all = button(bf, "fileRemoveAllButton", "Remove\nAll", 141, remove_all_cb, fw.remove);
    fw.check = button(bf, "fileCheckDirButton", "Check for\ndirectories\nwithin file", 135, check_cb, fw.remove_all);
    Widget ok = button(bf, "fileOKButton", "OK", 139, ok_cb, fw.check);
    button(bf, "fileCancelButton", "Cancel", 1, cancel_cb, ok);

    // Rows: path and filter; the lists side by side with the select and
    // list buttons between and after them.
    Widget row[] = {XtParent(XtParent(fw.dirs)), XtParent(XtParent(fw.files)), sel, XtParent(XtParent(fw.chosen)), bf};
    for (int i = 0; i < 5; ++i) {
        XtVaSetValues(row[i], XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, pf, XmNbottomAttachment, XmATTACH_FORM,
                      nullptr);
        if (i == 0)
            XtVaSetValues(row[i], XmNleftAttachment, XmATTACH_FORM, nullptr);
        else
            XtVaSetValues(row[i], XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, row[i - 1], XmNleftOffset, 4,
                          nullptr);
    }
    // Only the last column is tied to the right edge, so added window width goes to it and not to
    // the lists.
    XtVaSetValues(bf, XmNrightAttachment, XmATTACH_FORM, nullptr);

    // A single click only highlights a directory; the default action, a double click, moves there.
    // In the other two lists a double click does the work of Select and Check.
    XtAddCallback(fw.dirs, XmNdefaultActionCallback, directory_cb, nullptr);
    XtAddCallback(fw.files, XmNextendedSelectionCallback, files_selection_cb, nullptr);
    XtAddCallback(fw.files, XmNdefaultActionCallback, select_cb, nullptr);
    XtAddCallback(fw.chosen, XmNextendedSelectionCallback, chosen_selection_cb, nullptr);
    XtAddCallback(fw.chosen, XmNdefaultActionCallback, check_cb, nullptr);
    sensitive(fw.remove, false);
    sensitive(fw.check, false);
    sensitive(fw.select, false);
}

}  // namespace

void fileRefreshLists() {
    fw.listing = list_directory(fw.current, fw.filter);
    // The shown text survives only while it expands to exactly the listed directory. ~/data does,
    // and keeps its tilde; ~/.. expands to a text still ending in /.., so the resolved path
    // replaces it. This keeps path_text from growing with each step up.
    if (expand_home(fw.path_text) != fw.current) fw.path_text = fw.current;
    if (fw.path) widget_set_text(fw.path, fw.path_text.c_str());
    if (fw.filter_text) XmTextFieldSetString(fw.filter_text, const_cast<char *>(fw.filter.c_str()));
    // directory_cb counts on these two being items 1 and 2, so a change here needs one there.
    std::vector<std::string> dirs = {CURRENT_ITEM, UP_ITEM};
    dirs.insert(dirs.end(), fw.listing.dirs.begin(), fw.listing.dirs.end());
    set_items(fw.dirs, dirs);
    set_items(fw.files, fw.listing.files);
    sensitive(fw.select, false);
    sensitive(fw.select_all, !fw.listing.files.empty());
}

void fileReadPathFilter() {
    fw.filter = attr_get_text(fw.filter_text).substr(0, 511);
    std::string typed = attr_get_text(fw.path);
    std::string resolved = typed;
    // An empty path, or one naming no directory, leaves the place unchanged, and the refresh puts
    // the old text back in the field. The new filter has been taken by then in either case.
    if (!typed.empty() && resolve_directory(resolved)) {
        fw.path_text = typed;
        fw.current = resolved;
    }
    fileRefreshLists();
}

void fileUpdateSelectedList() { show_selected(); }

void fileCheckSelected(const std::vector<int> &positions) {
    // The entries are taken first: each addition sorts the list again, so
    // positions hold only until the first change.
    std::vector<SelectedFile> entries;
    for (int p : positions)
        if (p >= 1 && p <= static_cast<int>(selection_list().size()))
            entries.push_back(selection_list()[static_cast<std::size_t>(p - 1)]);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        std::vector<std::string> dirs;
        int others = 0;
        list_file_directories(e->dir.c_str(), e->name.c_str(), &dirs, &others);
        if (dirs.empty()) continue;
        std::vector<std::string> names;
        // A file run.kv with directories cycle_0 and cycle_1 yields run.kv/cycle_0 and
        // run.kv/cycle_1 under the same directory. With no other objects run.kv itself is removed;
        // otherwise it stays beside them.
        for (const std::string &d : dirs) names.push_back(e->name + "/" + d);
        if (others == 0) {
            std::vector<SelectedFile> &list = selection_list();
            // The entry is looked up again because earlier rounds may have moved it. i + 1 gives
            // the 1-based position, and the loop must stop after the removal since the list has
            // changed.
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].dir == e->dir && list[i].name == e->name) {
                    fileRemoveSelected({static_cast<int>(i) + 1});
                    break;
                }
        }
        fileAddSelected(e->dir, names);
    }
    // positions may be fw.selected itself, as when check_cb calls, and this clears it; it must
    // stay after the last use.
    show_selected();
}

void fileShow() {
    if (!fw.shell) return;
    // The directory is read again, so the window opens with its present contents.
    fileRefreshLists();
    show_selected();
    popup_window(fw.shell);
    fw.shown = 1;
}

int file_window_shown() { return fw.shown; }

void fileWriteConfig() {
    write_window_settings("file", fw.shell, &fw.settings);
    config_set_value("file", "filter", fw.filter.c_str());
    // path_text is saved rather than current, so a leading tilde is kept. The word "cwd" makes
    // fileReadConfig start from the working directory next time.
    config_set_value("file", "path", preferences_applied().save_cwd ? "cwd" : fw.path_text.c_str());
}

void fileInit(Widget parent, const char *input_file) {
    // The settings come first because the shell takes its geometry from them, and the refresh
    // follows the shell because it fills the widgets.
    fileReadConfig();
    fileCreateShell(parent);
    fw.current = fw.start_path;
    fileRefreshLists();
    if (input_file) {
        std::string dir, name;
        if (!split_input_file(input_file, dir, name)) {
            // show_selected has not run on this path, so nothing else has turned Remove All off
            // for the empty list.
            sensitive(fw.remove_all, false);
            show_message(0, "invalid input file specified");
        } else {
            // The file's own directory may differ from the listed one, so add_listed, which uses
            // fw.current, does not fit here.
            fileAddSelected(dir, {name});
            show_selected();
            menus_sensitive(true);
        }
    } else {
        add_listed(fw.listing.files);
        if (fw.listing.files.empty()) {
            // add_listed returns early when there are no names, without updating the buttons, so
            // Remove All is turned off here.
            sensitive(fw.remove_all, false);
            menus_sensitive(false);
        }
    }
    if (fw.listing.files.empty()) sensitive(fw.select_all, false);
    // Applied whether or not the window is shown, so the open-files table is set at start-up.
    // After a rejected input file nothing has been added to the selection.
    fileApply();
    if (fw.settings.visible) fileShow();
}

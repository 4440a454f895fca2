// The file panel of the main window: Open, Overlay and Replace put the
// file chosen in the file list into the active window; the file named on
// the command line is opened at start-up.
#ifndef KVX_GUI_FILE_PANEL_H
#define KVX_GUI_FILE_PANEL_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

struct OpenFile;
struct PlotRecord;

// What the browsing of data files tells about a file: its numbered
// directories and its count of other objects; and its information into an
// open-files entry (names, types, count, materials, blocks, groups),
// returning the variable count.
struct FileBrowser {
    int (*list_directories)(const char *dir, const char *name, std::vector<std::string> *dirs, int *others);
    int (*read_info)(const char *dir, const char *name, OpenFile *entry);
};
void set_file_browser(const FileBrowser &browser);

// The entry selected in the file list, its information read; -1 when none.
int resolve_selected_file();
// Variable menus and open commands for the active window's file.
void activate_window_file();
// 0; -1 when nothing changed; -2 when some plots lack their variable.
int replace_plots_file();

void open_file_cb(Widget w, XtPointer client, XtPointer call);
void overlay_file();
void replace_file();
// The file list's browse selection.
void file_list_select_cb(Widget w, XtPointer client, XtPointer call);
int open_initial_file();

#endif

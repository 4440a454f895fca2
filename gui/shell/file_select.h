// The file selection window's model: directory listings with filters, the
// name orders, path services, and the selection list that becomes the
// open-files table.
#ifndef KVX_GUI_FILE_SELECT_H
#define KVX_GUI_FILE_SELECT_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// The preference "filesort": 1 numeric (natural_compare), 0 alphabetic.
extern int pref_numeric_sort;
// The preference "disabledirectorylist": directories of more than 200
// entries are not examined (every entry counts as a file).
extern int pref_disable_directory_list;

// Name order with digit runs compared as numbers (of any length); <0, 0
// or >0, a strict weak order.
int natural_compare(const std::string &a, const std::string &b);
// '*' any run, '?' one character; the whole name must match.
int glob_match(const std::string &pattern, const std::string &name);
int match_any_filter(const std::vector<std::string> &patterns, const std::string &name);
// Stable ascending sort by the preference's order.
void sort_names(std::vector<std::string> &names);

// "~" and "~user" replaced by the home directory.
std::string expand_home(const std::string &path);
// Expands, folds "//" and resolves "/.."; true (and path rewritten) only
// when the result names an existing directory.
bool resolve_directory(std::string &path);
// A relative argument is taken under the working directory; true with its
// directory and name when it names an existing regular file.
bool split_input_file(const std::string &arg, std::string &dir, std::string &name);

struct DirectoryListing {
    std::vector<std::string> dirs, files;
};
// The entries of a directory not beginning with '.', directories apart,
// files kept when a filter pattern (blank- or tab-separated; none: "*")
// matches.  Errors are shown and give an empty listing.
DirectoryListing list_directory(const std::string &path, const std::string &filter);

// ---- the selection list ----
struct SelectedFile {
    std::string dir, name;
};
std::vector<SelectedFile> &selection_list();
void fileAddSelected(const std::string &dir, const std::vector<std::string> &names);
void fileRemoveSelected(const std::vector<int> &positions);  // 1-based
void fileSortSelected();
// The selection list becomes the open-files table.
void fileApply();

// ---- the window ----
// Start-up: the settings, the shell, the listing of the start directory,
// and the selection list from the file of "-i" (or every listed file),
// applied.
void fileInit(Widget parent, const char *input_file);
void fileShow();
void fileWriteConfig();
// The listing of the current directory into the lists and fields.
void fileRefreshLists();
// The Path and Filter fields' texts taken (a path naming no directory
// changes nothing), then the lists refreshed.
void fileReadPathFilter();
void fileUpdateSelectedList();
// The Check button on 1-based positions of the selection list: a file's
// numbered directories become entries of their own, and a file holding
// nothing else is replaced by them.
void fileCheckSelected(const std::vector<int> &positions);
// 1 while the window is up (OK keeps it, Cancel clears it).
int file_window_shown();

#endif

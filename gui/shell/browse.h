// Browsing data files: the front end reads a file itself only to learn
// what it holds (variables and their kinds, materials, blocks, groups, its
// time, the numbered directories inside it that hold time states).  One
// file, the browse file, stays open until another one is asked for.
#ifndef KVX_GUI_BROWSE_H
#define KVX_GUI_BROWSE_H

#include <string>
#include <vector>

struct OpenFile;

// The preference "showhiddenvars": hidden directories and the directories
// of blocks are listed too.
extern int pref_show_hidden_vars;

// A variable listing: names (with their directory path inside the file,
// no leading '/') and VarType bits.
struct VariableListing {
    std::vector<std::string> names;
    std::vector<int> types;
};

// What read_file_info tells of a file besides its variables.
struct FileInfo {
    VariableListing vars;
    int nmat = 0;
    std::vector<int> matnos, nmatspec;
    int nblocks = 0, ngroups = 0;
    int blockorigin = 1, grouporigin = 1;
};

// Silences the data library and registers the "qulex" filter; once, before
// any file is opened.  Also installs this module as the file panel's
// browser and the open-files table's time reader.
void register_qulex_filter();

// 0, or -1 when the table of contents cannot be had (the listing is then
// empty).  An entry name may carry a directory inside the file after its
// first '/'.
int read_file_info(const char *dir, const char *name, FileInfo *info);
// The larger of "dtime" and "time", the one present, or 0; -9999 when the
// file or its directory cannot be entered.
double read_file_time(const char *dir, const char *name);
// The numbered directories of the entry's root (state00, state01, ...) and
// the count of its other objects.
int list_file_directories(const char *dir, const char *name, std::vector<std::string> *dirs, int *nobjects);
// Closes the browse file when it is dir/name.
void forget_browse_file(const char *dir, const char *name);
// The browse file's text "_korvexinfo", or empty.
std::string read_korvexinfo();

// A plot a file names in its "_korvexinfo" text: "TYPEWORD VARIABLE" pairs
// separated by blanks or ';'.
struct DefaultPlot {
    int type, mask;  // plot type code (-1: unknown word); the variable kinds it accepts
    std::string variable;
};
std::vector<DefaultPlot> default_plot_pairs(const std::string &text);
// Adds the plots the browsed file names whose variables the active window
// has with a fitting kind, and draws the window when the text holds a pair.
void add_default_plots();

// The defined variables stored as "_korvex_defvars" text ("name type expr;"
// entries), appended to the listing.
void parse_stored_defvars(const std::string &text, VariableListing *out);
// Moves the numbered directory names out of dirs.
void split_numbered_names(std::vector<std::string> &dirs, std::vector<std::string> *numbered);

#endif

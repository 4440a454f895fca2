// The plot list model: the engine's windows as the front end mirrors them,
// each with its plots, and each plot with its chain of operators.
#ifndef KVX_GUI_PLOT_LIST_H
#define KVX_GUI_PLOT_LIST_H

#include <cstddef>
#include <string>

constexpr int ENGINE_WINDOWS = 16;     // engine windows 0..15

// Type codes shared by operators and plots.
enum PlotTypeCode {
    OP_ISELECT = 0, OP_OSLICE = 1, OP_ASLICE = 2, OP_MATSEL = 3, OP_UNUSED = 4, OP_REFLECT = 5,
    OP_ERASE = 6, OP_SEGMENT = 7, OP_VARIABLE = 8,
    PLOT_BND = 9, PLOT_ISO = 10, PLOT_LABEL = 11, PLOT_MESH = 12, PLOT_BLOCK = 13, PLOT_PC = 14,
    PLOT_SMAT = 15, PLOT_SURF = 16, PLOT_VEC = 17, PLOT_CURVE = 18, PLOT_REFL = 19, PLOT_REF = 20
};
constexpr int TYPE_CODES = 21;
constexpr int ALL_PLOT_TYPES = 22;  // replot_selected: every type

struct OperatorNode {
    char *name;          // operator name, or the variable's name (type 8)
    int type;            // 0..8
    void *attributes;    // the operator window's record; none for the variable
    OperatorNode *next;  // towards the variable
};

// Plot flags.
constexpr int PLOT_DRAWN = 1;
constexpr int PLOT_VARIABLE_CHANGED = 2;
constexpr int PLOT_NO_DIRECTORY = 4;
constexpr int PLOT_HIDDEN = 8;

struct PlotRecord {
    int file;                 // open-files index, -1 when the file is not open
    char *dir;                // set only while the file is not open
    char *name;
    int type;                 // 9..20
    char *defvar;             // engine variable defined for the chain, or none
    OperatorNode *operators;  // outermost first, ends with the variable node
    int flags;
    void *attributes;         // the plot window's record
    int id;                   // unique, only grows
    int selected;
    char *label;
    PlotRecord *next;
};

struct WindowState {
    PlotRecord *plots;
    int current_file;    // open-files index, -1 none
    int state_index;
    int state_count;
    double time, first_time, last_time;
    char **variable_names;  // copies of the file's variable names
    int *variable_types;    // their type bits (VarType)
    int variable_count;
    int in_use;
    int material_count;
    int *materials;
    int *material_second;
    int segment_values[4];
    void *control_settings[8];  // material set .. line-out, kept by their windows
    int open;
    int switch_word;
    int defvar_counter;
    int switch_words[2];
    int block_count, first_block;  // copied to a window filled from another
    int group_count, first_group;
};

constexpr int WINDOW_TABLE_SIZE = ENGINE_WINDOWS + 1;  // 1..16; entry 0 unused
extern WindowState window_table[WINDOW_TABLE_SIZE];

typedef void (*AttributeFree)(void *record);
extern AttributeFree attribute_free_table[TYPE_CODES];

void reset_window_table();
void init_free_table();
void free_plain_record(void *record);

// Adds a plot of a type 9 to 20 to the active window (none for another type).
PlotRecord *add_plot(int file, int type, const char *variable);
PlotRecord *copy_plot_list(const PlotRecord *first);
OperatorNode *copy_operator_chain(const OperatorNode *chain);
void free_operator_chain(OperatorNode *chain);
void free_plot(PlotRecord *plot);
// The list text of a plot; the result is malloc'd.
char *plot_label(PlotRecord *plot);
std::string operator_text(const OperatorNode *chain);
void rebuild_plot_label(PlotRecord *plot);
// Draw's look follows whether the active window has plots not yet drawn.
void refresh_draw_button();
void refresh_plot_list();
void refresh_attribute_windows();
// The first operator of a type in a chain, or none.
OperatorNode *chain_find_operator(OperatorNode *chain, int type);
// The curve label letters as a number in base 26 (A 1, Z 26, AA 27).
int curve_letters_number(const char *letters);
int selected_plot_numbers(int **types, int **numbers, int *count);
int toggle_hidden_plots(int **types, int **numbers, int *count);
int delete_selected_plots();
int delete_plots_of_type(int window, int type);
int set_selected_plot_attributes(int window, int type, const void *record, std::size_t size);
int apply_to_selected_plots(int window, int type, void *value, void (*function)(void *, void *, int));
int apply_to_plot_operators(int window, int type, void *value, void (*function)(void *, void *), int all);
// After the open-files table was rebuilt: new_index[old] is each old
// entry's new index (negative when closed); old_count bounds the arrays.
void remap_plot_files(const int *new_index, const char *const *old_dirs, const char *const *old_names,
                      int old_count);

#endif

// engine/commands: the commands.  A command lives in handle_<group>.cpp
// (its handler and its entry in the symbol table, handle_register.h) and
// often hands a CmdRecord to the executor here.  It calls engine/lang,
// engine/shell, engine/windows, engine/data, engine/plots, engine/curves,
// ruv and brek.
//
// Command records and their executor.
//
// Many handlers do not act themselves: they put their converted arguments
// into a CmdRecord (a command id and up to 15 typed arguments) and hand it
// to ExecCmd, which passes it on by its type to the plot-option setters,
// the per-window database and live-link operations, the display files, or
// the defined variables.
//
// Building one (in a handler, the record on the handler's stack):
//
//   CmdRecord rec;
//   cmd_init(&rec, KW_OPEN, CMD_INPUT);            // cleared, id and type set
//   cmd_add_string(&rec, KW_OPEN, arg_text(name));  // borrowed text
//   ExecCmd(&rec);
//
// Texts of a CMD_STRING argument are borrowed (they point into the
// handler's argument cells).  The texts of a CMD_STRING_LIST argument are
// malloc'ed one by one; ExecCmd frees them after the command ran (or was
// bypassed), never the array that holds them.
#ifndef KVX_ENGINE_CMDREC_H
#define KVX_ENGINE_CMDREC_H

#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/windows/option_arg.h"
#include "engine/windows/output.h"

constexpr int CMD_MAX_ARGS = 15;

// The materials selection that means every material; in a species list,
// in the material's place every material, in the first species' place
// every species of the material.  No material or species has this number.
constexpr int CMD_ALL_MATERIALS = -12345;

enum CmdType {
    CMD_OPTION = 2,  // plot options: ExecOptionCmd
    CMD_INPUT = 4,   // data files and live links: ExecInputCmd
    CMD_OUTPUT = 5,  // display files, printing, saving: ExecOutputCmd
    CMD_DEFVAR = 8,  // defined variables: ExecDefvarCmd
};

struct CmdRecord {
    int command;     // keyword id of the command (KW_*)
    int type;        // CmdType
    int narg;        // arguments in use, 0..CMD_MAX_ARGS
    int error_mark;  // 1 when an expression builder failed in the statement
    CmdArg arg[CMD_MAX_ARGS];
};

// Building.  cmd_init clears the record.  Each cmd_add_* fills the next
// argument and returns it, or none (after an internal-error message) when
// all 15 are in use.
void cmd_init(CmdRecord *rec, int command, int type);
CmdArg *cmd_add_int(CmdRecord *rec, int option, int value);
CmdArg *cmd_add_float(CmdRecord *rec, int option, float value);
CmdArg *cmd_add_double(CmdRecord *rec, int option, double value);
CmdArg *cmd_add_string(CmdRecord *rec, int option, const char *text);
// Copies count texts (malloc) into texts, the caller's array of at least
// count slots, which the argument then refers to.
CmdArg *cmd_add_string_list(CmdRecord *rec, int option, char **texts, const char *const *from, int count);

// The int values of an argument: in place for len 1, else its array.
// count receives how many there are (0 for none or another type).
const int *cmd_arg_ints(const CmdArg *arg, int *count);

// Prints the record with the debug switch cmd, runs it unless the debug
// switch bypass is on, then frees its string lists.  A record of a type or
// command no table knows is reported as an internal error; none and a
// record whose narg is out of range are refused the same way.
void ExecCmd(CmdRecord *rec);
int ExecOptionCmd(CmdRecord *rec);
int ExecInputCmd(CmdRecord *rec);   // 0, or -1 without an open data file
int ExecOutputCmd(CmdRecord *rec);  // 0, or -1 when a foutput option failed
int ExecDefvarCmd(CmdRecord *rec);
// Frees and clears every text of every string-list argument; 0, or -1 for
// no record.
int FreeCmdArgs(CmdRecord *rec);
// "Executed command:" and one block per argument, on standard output.
void PrintCmd(const CmdRecord *rec);

// Processor time used by the engine, in seconds.
double CpuSeconds();

// What the executor calls in the other layers, one slot per operation.
// ExecDefaultTargets holds the real functions; tests put recorders in.
struct ExecTargets {
    int (*active_display)();
    // Input commands.
    void (*close_window_db)(int slot);
    int (*open_db)(const char *name);
    const char *(*window_db_path)(int slot);  // none: no data file open
    int (*set_window_db_dir)(int slot, const char *path);
    DBfile *(*window_db)(int slot);
    int (*list_dir)(DBfile *file, char **args, int nargs);
    int (*open_live_link)(const char *name);
    int (*close_live_link)(const char *name);
    int (*continue_live_link)(const char *name);
    int (*pause_live_link)(const char *name);
    // Output commands.
    int (*set_foutput_option)(CmdArg *arg);
    FoutputSettings (*foutput_options)();
    void (*send_all_plots_to_display_files)();
    int (*create_display_file)(const char *type, const char *root, const char *banner, int xres, int yres);
    void (*print_window)();
    void (*save_window)();
    // Option commands: the setters of each plot kind.
    int (*set_block_option)(CmdArg *arg);
    int (*set_bnd_option)(CmdArg *arg);
    int (*set_iso_option)(CmdArg *arg);
    int (*set_label_option)(CmdArg *arg);
    int (*set_mesh_option)(CmdArg *arg);
    int (*set_isofill_option)(CmdArg *arg);
    int (*set_pick_option)(CmdArg *arg);
    int (*set_rect_option)(CmdArg *arg);
    int (*set_ribbon_option)(CmdArg *arg);
    int (*set_bndfill_option)(CmdArg *arg);
    int (*set_stream_option)(CmdArg *arg);
    int (*set_surf_option)(CmdArg *arg);
    int (*set_topol_option)(CmdArg *arg);
    int (*set_vec_option)(CmdArg *arg);
    // Material and species selection, and reset.
    void (*set_no_mats)(int slot);
    void (*set_mats)(int slot, const int *numbers, int count, int all);
    void (*reset_matspecies)(int slot);
    void (*set_matspecies)(int slot, int material, const int *species, int count, int all);
    void (*send_active_plot_to_display_files)();
    int (*reset)(int option);
    int (*display_has_plots)(int slot);
    void (*annotate)(int slot);
    void (*propagate_locked_view)(int slot);
    void (*update_display)(int slot);
    // Defined variables.
    void (*defvar_list)();
    int (*defvar_print)(const char *name);
    int (*defvar_define)(int window, const char *name, struct ExpNode *root);
};

extern const ExecTargets ExecDefaultTargets;
// Makes the executor call t (none: the defaults); returns the previous set.
const ExecTargets *ExecSetTargets(const ExecTargets *t);

#endif

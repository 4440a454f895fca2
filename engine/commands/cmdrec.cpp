// Command records and their executor.
#include "engine/commands/cmdrec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/data/expr.h"
#include "engine/shell/debug.h"
#include "engine/lang/keyword.h"
#include "engine/plots/annot.h"
#include "engine/shell/messages.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"

// Builds command records and carries them out. A caller empties a record with cmd_init, fills it
// through the cmd_add_ functions and hands it to ExecCmd, which picks an executor by the record's
// type and afterwards frees the string list texts. The executors reach the rest of the engine only
// through the table that `targets` points to, which is this one unless ExecSetTargets installs
// another. The entries here are positional, so their order must match the members of ExecTargets.
const ExecTargets ExecDefaultTargets = {
    GetActiveDisplay,
    CloseWindowDB,
    Open,
    GetWindowDBPath,
    SetWindowDBDir,
    GetWindowDB,
    DBListDir,
    OpenLiveLink,
    CloseLiveLink,
    ContinueLiveLink,
    PauseLiveLink,
    SetFoutputOption,
    GetFoutputOptions,
    SendAllPlotsToDisplayFiles,
    DFtCreate,
    [] { printwin(); },
    [] { savewin(); },
    SetBlockOption,
    SetBndOption,
    SetIsoOption,
    SetLabelOption,
    SetMeshOption,
    SetIsofillOption,
    SetPickOption,
    SetRectOption,
    SetRibbonOption,
    SetBndfillOption,
    SetStreamOption,
    SetSurfOption,
    SetTopolOption,
    SetVecOption,
    SetDBNoMats,
    SetDBMats,
    ResetDBMatspecies,
    SetDBMatspecies,
    SendActivePlotToDisplayFiles,
    Reset,
    DisplayHasPlots,
    Annotate,
    PropagateLockedView,
    UpdateDisplay,
    defvar_list,
    defvar_print,
    defvar_define,
};

namespace {

// Shared by all the executors and never null, so they call through it without a test.
const ExecTargets *targets = &ExecDefaultTargets;

// An int printed with this magnitude or more may be an address.
constexpr int PLAIN_INT_LIMIT = 1000000;

// Arguments of a record that are safe to look at.
int arg_count(const CmdRecord *rec) {
    // Clamping keeps the argument loops inside the array even when an executor is called directly,
    // without the range check in ExecCmd.
    if (rec->narg < 0) return 0;
    return rec->narg > CMD_MAX_ARGS ? CMD_MAX_ARGS : rec->narg;
}

// Needed because strlen and printf's %s are undefined for a null pointer.
const char *or_empty(const char *text) { return text ? text : ""; }

// The name of a live link as the live-link operations take it: none for
// a missing or empty name.
const char *link_name(const char *text) { return text && *text ? text : nullptr; }

// Argument i (from 0) of a record when it exists and holds a text.
const char *string_arg(const CmdRecord *rec, int i) {
    // The count is tested first, so an absent argument is never read. A missing argument, one of
    // another type and a null text all look the same to the caller.
    if (i >= arg_count(rec) || rec->arg[i].type != CMD_STRING) return nullptr;
    return rec->arg[i].value.text;
}

// The next argument of the record, cleared and filled with its option,
// type, count and size; none (reported) when the record is full.
CmdArg *next_arg(CmdRecord *rec, int option, int type, int len, int nbytes) {
    // A null record is passed over silently, while a full one is reported. In both cases the
    // cmd_add_ functions return null and the value is dropped.
    if (!rec) return nullptr;
    if (rec->narg < 0 || rec->narg >= CMD_MAX_ARGS) {
        ErrorMsg("(cmd_add) -- Internal error: too many arguments for one command.");
        return nullptr;
    }
    // The slot is claimed and then reset, so nothing from an earlier use of the record shows
    // through. The pointer leads into the record itself and is good only as long as the record is.
    CmdArg *a = &rec->arg[rec->narg++];
    *a = CmdArg();
    a->option = option;
    a->type = type;
    a->len = len;
    a->nbytes = nbytes;
    return a;
}

// For ints and floats the length decides where the data is: 1 means the value is held in the
// argument, anything else means an array, which is skipped when null.
void print_values(const CmdArg &a) {
    int len = a.len;
    switch (a.type) {
    case CMD_INT:
        if (len == 1) {
            // Both comparisons are strict: 1000000 prints plainly, 1000001 also gets the
            // hexadecimal form.
            if (a.value.i < -PLAIN_INT_LIMIT || a.value.i > PLAIN_INT_LIMIT)
                std::printf("\t\tValue = %d (possible ptr 0x%08x)\n", a.value.i, static_cast<unsigned>(a.value.i));
            else
                std::printf("\t\tValue = %d\n", a.value.i);
        } else if (a.value.ints) {
            for (int j = 0; j < len; ++j) std::printf("\t\tValue %d = %d\n", j + 1, a.value.ints[j]);
        }
        break;
    case CMD_FLOAT:
        if (len == 1) {
            std::printf("\t\tValue = %f\n", static_cast<double>(a.value.f));
        } else if (a.value.floats) {
            for (int j = 0; j < len; ++j) std::printf("\t\tValue %d = %f\n", j + 1, static_cast<double>(a.value.floats[j]));
        }
        break;
    case CMD_DOUBLE: std::printf("\t\tValue = %f\n", a.value.d); break;
    case CMD_STRING: std::printf("\t\tValue = %s\n", or_empty(a.value.text)); break;
    case CMD_STRING_LIST:
        // Texts may be null inside the list, hence or_empty for each.
        if (a.value.texts)
            for (int j = 0; j < len; ++j) std::printf("\t\tValue %d = %s\n", j + 1, or_empty(a.value.texts[j]));
        break;
    default: break;  // expression nodes print no values
    }
}

// Looks up the setter in the current table, so a table installed by ExecSetTargets takes effect at
// once. Null means that the command has no setter taking one argument at a time.
int (*option_setter(int command))(CmdArg *) {
    const ExecTargets &t = *targets;
    switch (command) {
    case KW_BLOCK: return t.set_block_option;
    case KW_BND: return t.set_bnd_option;
    case KW_ISO: return t.set_iso_option;
    case KW_LABEL: return t.set_label_option;
    case KW_MESH: return t.set_mesh_option;
    // KW_PC leads to the isofill setter and KW_SMAT, below, to the bndfill one; the other keywords
    // match their setter's name.
    case KW_PC: return t.set_isofill_option;
    case KW_PICK: return t.set_pick_option;
    case KW_RECT: return t.set_rect_option;
    case KW_RIBBON: return t.set_ribbon_option;
    case KW_SMAT: return t.set_bndfill_option;
    case KW_STREAM: return t.set_stream_option;
    case KW_SURF: return t.set_surf_option;
    case KW_TOPOL: return t.set_topol_option;
    case KW_VEC: return t.set_vec_option;
    default: return nullptr;
    }
}

// Whether the window shows a data file; false after the command's message.
bool has_window_db(int slot, const char *command) {
    // The empty entry a nameless simclose leaves names no file.
    const char *path = targets->window_db_path(slot);
    if (path && *path) return true;
    ErrorMsgf("(%s) -- Must first open data file.", command);
    return false;
}

}  // namespace

// Returns the table in use before, so a caller can put it back; null restores the default. The
// pointer is kept, not the contents, so the table must outlive its use.
const ExecTargets *ExecSetTargets(const ExecTargets *t) {
    const ExecTargets *previous = targets;
    targets = t ? t : &ExecDefaultTargets;
    return previous;
}

// Does not call FreeCmdArgs. A record that holds a string list must be executed or freed before it
// is started afresh, or its texts are lost.
void cmd_init(CmdRecord *rec, int command, int type) {
    if (!rec) return;
    *rec = CmdRecord();
    rec->command = command;
    rec->type = type;
}

// The length of 1 is what tells cmd_arg_ints and print_values to read the value from the argument
// itself.
CmdArg *cmd_add_int(CmdRecord *rec, int option, int value) {
    CmdArg *a = next_arg(rec, option, CMD_INT, 1, static_cast<int>(sizeof(int)));
    if (a) a->value.i = value;
    return a;
}

CmdArg *cmd_add_float(CmdRecord *rec, int option, float value) {
    CmdArg *a = next_arg(rec, option, CMD_FLOAT, 1, static_cast<int>(sizeof(float)));
    if (a) a->value.f = value;
    return a;
}

CmdArg *cmd_add_double(CmdRecord *rec, int option, double value) {
    CmdArg *a = next_arg(rec, option, CMD_DOUBLE, 1, static_cast<int>(sizeof(double)));
    if (a) a->value.d = value;
    return a;
}

// Keeps the pointer without copying, so the text must stay valid until the record has been
// executed; FreeCmdArgs leaves it alone. The size counts the final null: "top" gives 4, a null
// text 1.
CmdArg *cmd_add_string(CmdRecord *rec, int option, const char *text) {
    CmdArg *a = next_arg(rec, option, CMD_STRING, 1, static_cast<int>(std::strlen(or_empty(text)) + 1));
    if (a) a->value.text = text;
    return a;
}

// Copies `count` strings into `texts`, an array from the caller with at least that many slots. The
// copies are freed by FreeCmdArgs, the array itself is not. For "a" and "bc" the length becomes 2
// and the size 2 + 3 = 5.
CmdArg *cmd_add_string_list(CmdRecord *rec, int option, char **texts, const char *const *from, int count) {
    CmdArg *a = next_arg(rec, option, CMD_STRING_LIST, 0, 0);
    if (!a) return nullptr;
    a->owned = 1;
    a->value.texts = texts;
    for (int i = 0; i < count; ++i) {
        const char *s = or_empty(from[i]);
        size_t n = std::strlen(s) + 1;
        texts[i] = static_cast<char *>(std::malloc(n));
        if (!texts[i]) throw std::bad_alloc();
        std::memcpy(texts[i], s, n);
        a->nbytes += static_cast<int>(n);
        // Raised only after the copy is complete. If a later allocation throws, the length covers
        // just the filled slots and FreeCmdArgs can still release them.
        a->len = i + 1;
    }
    return a;
}

// Gives one view of both int forms: a single value is returned as an array of one inside the
// argument. Null always comes with a count of 0, so callers may test either.
const int *cmd_arg_ints(const CmdArg *arg, int *count) {
    *count = 0;
    if (!arg || arg->type != CMD_INT || arg->len < 1) return nullptr;
    if (arg->len == 1) {
        *count = 1;
        return &arg->value.i;
    }
    if (!arg->value.ints) return nullptr;
    *count = arg->len;
    return arg->value.ints;
}

void ExecCmd(CmdRecord *rec) {
    // A record whose count is out of range is not looked into at all.
    if (!rec || rec->narg < 0 || rec->narg > CMD_MAX_ARGS) {
        // Returns without freeing, since a count out of range says nothing reliable about which
        // arguments are filled.
        ErrorMsg("(ExecCmd) -- Internal error: bad command record.");
        return;
    }
    // Printed before execution, so the trace appears even when execution is bypassed.
    if (DebugFlags.cmd) PrintCmd(rec);
    if (!DebugFlags.bypass) {
        switch (rec->type) {
        case CMD_OPTION: ExecOptionCmd(rec); break;
        case CMD_INPUT: ExecInputCmd(rec); break;
        case CMD_OUTPUT: ExecOutputCmd(rec); break;
        case CMD_DEFVAR: ExecDefvarCmd(rec); break;
        default: ErrorMsg("(ExecCmd) -- Internal error: unknown command type."); break;
        }
    }
    // Reached after bypass, an unknown type or a failed executor alike, so the list texts are gone
    // once ExecCmd returns. The executors' results are not passed on.
    FreeCmdArgs(rec);
}

// Returns -1 only when cd or ls finds no data file; other troubles are reported and still give 0.
int ExecInputCmd(CmdRecord *rec) {
    int slot = targets->active_display();
    const char *text = string_arg(rec, 0);
    switch (rec->command) {
    case KW_CLOSE: targets->close_window_db(slot); return 0;
    case KW_OPEN:
        // An open without a name does nothing.
        if (text) targets->open_db(text);
        return 0;
    case KW_CD:
        if (!has_window_db(slot, "cd")) return -1;
        // A cd without a directory goes to the root of the file.
        if (targets->set_window_db_dir(slot, text ? text : "/") < 0) ErrorMsg("(cd) -- Invalid directory");
        return 0;
    case KW_LS: {
        if (!has_window_db(slot, "ls")) return -1;
        // Only a string list counts as words to list; any other first argument is treated as none,
        // and null is then passed with a count of 0.
        const CmdArg *words = arg_count(rec) > 0 && rec->arg[0].type == CMD_STRING_LIST ? &rec->arg[0] : nullptr;
        targets->list_dir(targets->window_db(slot), words ? words->value.texts : nullptr,
                          words && words->value.texts ? words->len : 0);
        return 0;
    }
    // A sim command without a name (or with the empty one) means the
    // active window's own link.
    case KW_SIMCLOSE: targets->close_live_link(link_name(text)); return 0;
    case KW_SIMCONT: targets->continue_live_link(link_name(text)); return 0;
    case KW_SIMOPEN: targets->open_live_link(link_name(text)); return 0;
    case KW_SIMPAUSE: targets->pause_live_link(link_name(text)); return 0;
    default: ErrorMsg("(ExecInputCmd) -- Internal error: unknown command."); return 0;
    }
}

int ExecOutputCmd(CmdRecord *rec) {
    switch (rec->command) {
    case KW_FOUTPUT: {
        // The options are all applied before any output. The first one refused ends the command
        // with nothing sent and no file created.
        for (int i = 0; i < arg_count(rec); ++i)
            if (targets->set_foutput_option(&rec->arg[i]) == -1) return -1;
        targets->send_all_plots_to_display_files();
        // A local copy keeps the strings alive while their c_str pointers are in use below.
        FoutputSettings f = targets->foutput_options();
        // A null banner means none was set, which stays distinct from a banner that is empty.
        targets->create_display_file(f.type.c_str(), f.root.c_str(), f.has_banner ? f.banner.c_str() : nullptr,
                                     f.width, f.height);
        return 0;
    }
    case KW_PRINTWIN: targets->print_window(); return 0;
    case KW_SAVEWIN: targets->save_window(); return 0;
    case KW_PRINTWIN_OPTIONS:
    // These two are accepted without any action or message.
    case KW_SAVEWIN_OPTIONS: return 0;
    default: ErrorMsg("(ExecOutputCmd) -- Internal error: unknown command."); return 0;
    }
}

int ExecOptionCmd(CmdRecord *rec) {
    int slot = targets->active_display();
    int n = arg_count(rec);
    switch (rec->command) {
    case KW_MATERIALS:
        // Clearing first makes the command replace the selection rather than add to it; with no
        // arguments nothing stays selected.
        targets->set_no_mats(slot);
        for (int i = 0; i < n; ++i) {
            int count = 0;
            const int *values = cmd_arg_ints(&rec->arg[i], &count);
            // An argument that is not an int yields null and 0, so the count is tested before the
            // first value is read.
            targets->set_mats(slot, values, count, count > 0 && values[0] == CMD_ALL_MATERIALS);
        }
        return 0;
    case KW_MATSPECIES:
        targets->reset_matspecies(slot);
        for (int i = 0; i < n; ++i) {
            int count = 0;
            const int *values = cmd_arg_ints(&rec->arg[i], &count);
            // The first value is the material and the rest are its species: 3, 1, 2 selects
            // species 1 and 2 of material 3. CMD_ALL_MATERIALS in second place sets the flag for
            // all species.
            if (count < 1) continue;
            if (values[0] == CMD_ALL_MATERIALS) {
                // Undoes what earlier arguments of the same command have set; later ones still
                // apply.
                targets->reset_matspecies(slot);
                continue;
            }
            targets->set_matspecies(slot, values[0], values + 1, count - 1, count > 1 && values[1] == CMD_ALL_MATERIALS);
        }
        return 0;
    case KW_RESET:
        for (int i = 0; i < n; ++i) {
            // Must come before the reset, so that the plot is sent as it stands and not in its
            // reset state.
            targets->send_active_plot_to_display_files();
            targets->reset(rec->arg[i].option);
            if (targets->display_has_plots(slot)) targets->annotate(slot);
            targets->propagate_locked_view(slot);
        }
        // Once for the whole command, after the last reset, and also when there were no arguments.
        targets->update_display(slot);
        return 0;
    default: break;
    }
    // Looked up once, as one command's arguments all go to the same setter. Its result is ignored,
    // so a refused option does not stop those after it.
    int (*set)(CmdArg *) = option_setter(rec->command);
    for (int i = 0; i < n; ++i) {
        if (set)
            set(&rec->arg[i]);
        else
            ErrorMsg("(ExecOptionCmd) -- Internal error: unknown command.");
    }
    return 0;
}

// The number of arguments picks the action: none lists the variables, one prints the named
// variable, two or more define it from the second. Arguments past the second are not read.
int ExecDefvarCmd(CmdRecord *rec) {
    switch (arg_count(rec)) {
    case 0: targets->defvar_list(); break;
    case 1: targets->defvar_print(or_empty(string_arg(rec, 0))); break;
    default:
        // The type is checked before value.node is used, since for other types that member holds
        // no expression.
        if (rec->arg[1].type != CMD_EXPR && rec->arg[1].type != CMD_EXPR_COPY) {
            ErrorMsg("(ExecDefvarCmd) -- Internal error: no expression to define.");
            return -1;
        }
        targets->defvar_define(0, or_empty(string_arg(rec, 0)), rec->arg[1].value.node);
        break;
    }
    return 0;
}

// Releases only the texts of string lists. Plain strings, number arrays, expression nodes and the
// list's own array are left to whoever supplied them.
int FreeCmdArgs(CmdRecord *rec) {
    if (!rec) return -1;
    for (int i = 0; i < arg_count(rec); ++i) {
        CmdArg &a = rec->arg[i];
        if (a.type != CMD_STRING_LIST || !a.value.texts) continue;
        for (int j = 0; j < a.len; ++j) {
            std::free(a.value.texts[j]);
            // Clearing the slot makes a second call harmless, as free accepts null.
            a.value.texts[j] = nullptr;
        }
    }
    return 0;
}

// The heading shows the raw argument count while the loop uses the clamped one. The name buffer is
// refilled for each keyword, so each name must be printed before the next lookup.
void PrintCmd(const CmdRecord *rec) {
    if (!rec) return;
    char name[KEYWORD_NAME_MAX];
    keyword_name(rec->command, name);
    std::printf("Executed command:\n\tCommand = %s(%d), Type = %d, Narg = %d\n", name, rec->command, rec->type,
                rec->narg);
    for (int i = 0; i < arg_count(rec); ++i) {
        const CmdArg &a = rec->arg[i];
        keyword_name(a.option, name);
        std::printf("\tArg #%2d : Option = %s(%d) Type = %d Len = %d\n", i + 1, name, a.option, a.type, a.len);
        print_values(a);
    }
}

// POSIX fixes the clock at 1000000 ticks per second, so 2500000 ticks give 2.5. This is processor
// time used by the process, not elapsed time.
double CpuSeconds() { return static_cast<double>(std::clock()) / 1000000.0; }

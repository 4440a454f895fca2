// Stand-ins for layers that are not built yet; see standins.h.
#include "engine/standins.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/lang/argtype.h"
#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_lang.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/startup.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"

// The RuvDraw widget (its module replaces this).
void RuvDrawSetAppContext(struct _XtAppStruct *) {}

// Viewer windows, views and plot lists (engine/windows replaces these).
namespace {
int windows_enabled = 1;
}
int WindowsEnabled() { return windows_enabled; }
void DisableWindows() { windows_enabled = 0; }
// No toolkit yet: the engine runs as without windows.
struct _WidgetRec *OpenDisplay(int *, char **) { return nullptr; }
void InitDisplays() {}
int DFtCreate(const char *, const char *, const char *, int, int) { return 0; }
int Open(const char *) {
    ErrorMsg("(Open) -- Cannot open requested DB.");
    return -1;
}
void AnimReset() {}
void SendAllPlotsToDisplayFiles() {}
void CloseAllDisplays() {}
void CloseAllDisplayFiles() {}
void FreeAllTimeStates() {}
void ColorFreeAll() {}

// Curves, lineouts and picks (engine/curves replaces these).
namespace {
constexpr int CURVE_SLOTS = 1000;
std::vector<std::string> curve_labels;   // in label order: A..Z, AA..ZZ, AAA..
int label_of_curve[CURVE_SLOTS];         // label index + 1 of each entry; 0: free

void make_labels() {
    if (!curve_labels.empty()) return;
    for (int len = 1; static_cast<int>(curve_labels.size()) < CURVE_SLOTS; ++len) {
        std::string label(static_cast<size_t>(len), 'A');
        for (;;) {
            curve_labels.push_back(label);
            if (static_cast<int>(curve_labels.size()) == CURVE_SLOTS) return;
            int i = len - 1;
            while (i >= 0 && label[static_cast<size_t>(i)] == 'Z') label[static_cast<size_t>(i--)] = 'A';
            if (i < 0) break;
            ++label[static_cast<size_t>(i)];
        }
    }
}

int label_index(const char *text) {
    make_labels();
    if (!text) return -1;
    for (int i = 0; i < CURVE_SLOTS; ++i)
        if (strcasecmp(curve_labels[static_cast<size_t>(i)].c_str(), text) == 0) return i;
    return -1;
}
}  // namespace

int auto_plot = 1;

void init_curves() {
    make_labels();
    for (int &l : label_of_curve) l = 0;
}
void InitRefCache() {}
void plot_curves() {}

int create_curve(int, double *x, double *y, const char *, int copy, int) {
    make_labels();
    if (!copy) {
        std::free(x);
        std::free(y);
    }
    std::vector<bool> used(CURVE_SLOTS, false);
    for (int l : label_of_curve)
        if (l) used[static_cast<size_t>(l - 1)] = true;
    int label = 0;
    while (label < CURVE_SLOTS && used[static_cast<size_t>(label)]) ++label;
    for (int i = 0; i < CURVE_SLOTS && label < CURVE_SLOTS; ++i) {
        if (label_of_curve[i]) continue;
        label_of_curve[i] = label + 1;
        return i;
    }
    return -1;
}

void delete_window_curves(int) {
    for (int &l : label_of_curve) l = 0;
}

const char *curve_label(int index) {
    if (!curve_exists(index)) return nullptr;
    return curve_labels[static_cast<size_t>(label_of_curve[index] - 1)].c_str();
}

int curve_exists(int index) { return index >= 0 && index < CURVE_SLOTS && label_of_curve[index] != 0; }

int curve_label_used(const char *text) { return find_curve(text) >= 0 ? 1 : 0; }

int find_curve(const char *text) {
    int label = label_index(text);
    if (label < 0) return -1;
    for (int i = 0; i < CURVE_SLOTS; ++i)
        if (label_of_curve[i] == label + 1) return i;
    return -1;
}

int is_curve_label(const char *text) { return label_index(text) >= 0 ? 1 : 0; }

// Viewer windows: redraw steps and colour names (engine/windows replaces these).
namespace {
int defer_redraw = 0;
int pending_redraws = 0;
const char *const BASIC_COLORS[] = {"black", "white",   "red",    "green",  "blue", "cyan",
                                    "magenta", "yellow", "orange", "violet", "grey"};
}  // namespace

int SetDeferRedraw(int flag) {
    int previous = defer_redraw;
    defer_redraw = flag;
    return previous;
}
int GetDeferRedraw() { return defer_redraw; }
void UpdateDisplay(int) {}
void UpdatePendingDisplays() { ++pending_redraws; }
void UpdateAllDisplays() {}
int DisplayHasPlots(int) { return 0; }
void PropagateLockedView(int) {}
void SendActivePlotToDisplayFiles() {}
int GetActiveDisplay() { return 0; }
int standin_pending_redraws() { return pending_redraws; }
void ColorSymInit() {}
int ColorNameToIndex(int, const char *name) {
    if (!name || !*name) return -2;
    for (int i = 0; i < static_cast<int>(sizeof BASIC_COLORS / sizeof BASIC_COLORS[0]); ++i)
        if (std::strcmp(BASIC_COLORS[i], name) == 0) return i;
    return -1;
}

// Viewer windows: what the command executor calls (engine/windows
// replaces these).
void CloseWindowDB(int) {}
const char *GetWindowDBPath(int slot) {
    const DisplayDBState *st = GetDisplayDBState(slot);
    return st && !st->path.empty() ? st->path.c_str() : nullptr;
}
int SetWindowDBDir(int, const char *) { return -1; }
DBfile *GetWindowDB(int slot) {
    const DisplayDBState *st = GetDisplayDBState(slot);
    return st ? st->handle : nullptr;
}
int OpenLiveLink(const char *) { return -1; }
int CloseLiveLink(const char *) { return -1; }
int ContinueLiveLink(const char *) { return -1; }
int PauseLiveLink(const char *) { return -1; }
int SetFoutputOption(CmdArg *) { return 0; }
FoutputSettings GetFoutputOptions() { return FoutputSettings(); }
void printwin() {}
void savewin() {}
int SetBlockOption(CmdArg *) { return 0; }
int SetBndOption(CmdArg *) { return 0; }
int SetIsoOption(CmdArg *) { return 0; }
int SetLabelOption(CmdArg *) { return 0; }
int SetMeshOption(CmdArg *) { return 0; }
int SetIsofillOption(CmdArg *) { return 0; }
int SetPickOption(CmdArg *) { return 0; }
int SetRectOption(CmdArg *) { return 0; }
int SetRibbonOption(CmdArg *) { return 0; }
int SetBndfillOption(CmdArg *) { return 0; }
int SetStreamOption(CmdArg *) { return 0; }
int SetSurfOption(CmdArg *) { return 0; }
int SetTopolOption(CmdArg *) { return 0; }
int SetVecOption(CmdArg *) { return 0; }

// Viewer windows: each slot's database and selections (engine/windows
// replaces these).
namespace {
constexpr int MAX_MATERIAL_NUMBER = 2048;
DisplayDBState display_db[MAX_DISPLAYS];

int *copy_list(const std::vector<int> &list, int *count, int *all, int all_flag) {
    if (count) *count = static_cast<int>(list.size());
    if (all) *all = all_flag;
    if (list.empty()) return nullptr;
    int *copy = static_cast<int *>(std::malloc(list.size() * sizeof(int)));
    if (!copy) FatalMsg("Out of memory.");
    std::memcpy(copy, list.data(), list.size() * sizeof(int));
    return copy;
}

void set_list(std::vector<int> &list, int &all_flag, const int *values, int count, int all) {
    list.clear();
    if (all) {
        all_flag = 1;
        return;
    }
    if (values && count > 0) list.assign(values, values + count);
}
}  // namespace

int ValidDisplayId(int slot) { return slot >= 0 && slot < MAX_DISPLAYS; }
DisplayDBState *GetDisplayDBState(int slot) { return ValidDisplayId(slot) ? &display_db[slot] : nullptr; }
void SetTimeState(int slot, DBfile *handle, int, const char *path) {
    if (DisplayDBState *st = GetDisplayDBState(slot)) {
        st->handle = handle;
        st->path = path ? path : "";
    }
}
DBSelection *SnapshotDBSelection(int slot, const MWD *) {
    const DisplayDBState *st = GetDisplayDBState(slot);
    return st ? new DBSelection(*st) : nullptr;
}
void FreeDBSelection(DBSelection *sel) { delete sel; }
int *GetDBBlocks(int slot, int *count, int *all) {
    const DisplayDBState *st = GetDisplayDBState(slot);
    return st ? copy_list(st->blocks, count, all, st->allblocks) : copy_list({}, count, all, 0);
}
int *GetDBGroups(int slot, int *count, int *all) {
    const DisplayDBState *st = GetDisplayDBState(slot);
    return st ? copy_list(st->groups, count, all, st->allgroups) : copy_list({}, count, all, 0);
}
void SetDBBlocks(int slot, const int *list, int count, int all) {
    if (DisplayDBState *st = GetDisplayDBState(slot)) set_list(st->blocks, st->allblocks, list, count, all);
}
void SetDBNoBlocks(int slot) {
    if (DisplayDBState *st = GetDisplayDBState(slot)) {
        st->blocks.clear();
        st->allblocks = 0;
    }
}
void ResetDBBlocks(int slot) { SetDBBlocks(slot, nullptr, 0, 1); }
void SetDBGroups(int slot, const int *list, int count, int all) {
    if (DisplayDBState *st = GetDisplayDBState(slot)) set_list(st->groups, st->allgroups, list, count, all);
}
void SetDBNoGroups(int slot) {
    if (DisplayDBState *st = GetDisplayDBState(slot)) {
        st->groups.clear();
        st->allgroups = 0;
    }
}
void ResetDBGroups(int slot) { SetDBGroups(slot, nullptr, 0, 1); }

void SetDBNoMats(int slot) {
    if (DisplayDBState *st = GetDisplayDBState(slot)) {
        st->mats.clear();
        st->allmats = 0;
    }
}
void SetDBMats(int slot, const int *numbers, int count, int all) {
    DisplayDBState *st = GetDisplayDBState(slot);
    if (!st) return;
    if (all) {
        st->allmats = 1;
        return;
    }
    st->mats.clear();
    for (int i = 0; numbers && i < count; ++i)
        if (numbers[i] >= 1 && numbers[i] <= MAX_MATERIAL_NUMBER) st->mats.push_back(numbers[i]);
}
void ResetDBMatspecies(int slot) {
    DisplayDBState *st = GetDisplayDBState(slot);
    if (!st) return;
    set_list(st->mats, st->allmats, nullptr, 0, 1);
    st->specmats.clear();
}
void SetDBMatspecies(int slot, int material, const int *, int, int all) {
    DisplayDBState *st = GetDisplayDBState(slot);
    if (!st) return;
    if (std::find(st->mats.begin(), st->mats.end(), material) == st->mats.end()) {
        std::vector<int> mats = st->mats;
        mats.push_back(material);
        SetDBMats(slot, mats.data(), static_cast<int>(mats.size()), all);
    }
    if (std::find(st->specmats.begin(), st->specmats.end(), material) == st->specmats.end())
        st->specmats.push_back(material);
}
int Reset(int) { return 0; }
void Annotate(int) {}

// Defined variables (engine/data replaces these).
void expr_pools_reset() {}
void defvar_list() {}
int defvar_print(const char *name) {
    ErrorMsgf("Defined variable: %s was not found.", name ? name : "");
    return -1;
}
int defvar_define(int, const char *, ExpNode *) { return -1; }
int defvar_exists(const char *) { return 0; }
int defvar_needs_mats() { return 0; }

// The defvar expression builders (the defined-variable layer replaces
// these): numbers are folded, anything else gives none.
namespace {
bool both_numbers(int n_named, PtCell **args) {
    PtCell *a = handle_positional(n_named, args, 0), *b = handle_positional(n_named, args, 1);
    return a && b && a->type == NUM_NODE && b->type == NUM_NODE;
}
double first(int n_named, PtCell **args) { return arg_num(handle_positional(n_named, args, 0)); }
double second(int n_named, PtCell **args) { return arg_num(handle_positional(n_named, args, 1)); }
}  // namespace

PtCell *handle_expr_add(const char *, SymTabEntry *, int nn, int, PtCell **a) {
    return both_numbers(nn, a) ? pt_new_d(first(nn, a) + second(nn, a)) : nullptr;
}
PtCell *handle_expr_subtract(const char *, SymTabEntry *, int nn, int, PtCell **a) {
    return both_numbers(nn, a) ? pt_new_d(first(nn, a) - second(nn, a)) : nullptr;
}
PtCell *handle_expr_multiply(const char *, SymTabEntry *, int nn, int, PtCell **a) {
    return both_numbers(nn, a) ? pt_new_d(first(nn, a) * second(nn, a)) : nullptr;
}
PtCell *handle_expr_divide(const char *, SymTabEntry *, int nn, int, PtCell **a) {
    return both_numbers(nn, a) && second(nn, a) != 0 ? pt_new_d(first(nn, a) / second(nn, a)) : nullptr;
}
PtCell *handle_expr_power(const char *, SymTabEntry *, int nn, int, PtCell **a) {
    if (!both_numbers(nn, a) || first(nn, a) < 0) return nullptr;
    return pt_new_d(first(nn, a) == 0 && second(nn, a) > 0 ? 0 : std::pow(first(nn, a), second(nn, a)));
}
PtCell *handle_expr_negative(const char *, SymTabEntry *, int nn, int, PtCell **a) {
    PtCell *x = handle_positional(nn, a, 0);
    return x && x->type == NUM_NODE ? pt_new_d(-x->value) : nullptr;
}

#define KVX_NO_BUILDER(name) \
    PtCell *handle_expr_##name(const char *, SymTabEntry *, int, int, PtCell **) { return nullptr; }
KVX_NO_BUILDER(compv) KVX_NO_BUILDER(abs) KVX_NO_BUILDER(acos) KVX_NO_BUILDER(addvf) KVX_NO_BUILDER(asin)
KVX_NO_BUILDER(aslice) KVX_NO_BUILDER(atan) KVX_NO_BUILDER(comp) KVX_NO_BUILDER(const) KVX_NO_BUILDER(coord0)
KVX_NO_BUILDER(coord1) KVX_NO_BUILDER(coord2) KVX_NO_BUILDER(cos) KVX_NO_BUILDER(curl) KVX_NO_BUILDER(dispcoord)
KVX_NO_BUILDER(div) KVX_NO_BUILDER(dot) KVX_NO_BUILDER(grad) KVX_NO_BUILDER(gslice) KVX_NO_BUILDER(insel)
KVX_NO_BUILDER(ln) KVX_NO_BUILDER(log) KVX_NO_BUILDER(mag) KVX_NO_BUILDER(makereg) KVX_NO_BUILDER(matsel)
KVX_NO_BUILDER(matvf) KVX_NO_BUILDER(newpointmesh) KVX_NO_BUILDER(newpointvar) KVX_NO_BUILDER(oslice)
KVX_NO_BUILDER(point2ucd) KVX_NO_BUILDER(poten) KVX_NO_BUILDER(reflect) KVX_NO_BUILDER(remap)
KVX_NO_BUILDER(resrad) KVX_NO_BUILDER(segment) KVX_NO_BUILDER(sin) KVX_NO_BUILDER(specmf) KVX_NO_BUILDER(sqrt)
KVX_NO_BUILDER(tan)
#undef KVX_NO_BUILDER

// The curve commands (engine/curves replaces this): only warning, which
// scripts need; its handler is the language commands' own.
void sym_init_curve() {
    sym_add("warning", handle_warning).opt(ARGTYPE_SYMBOL).help(
        "%s [\"warning string\"]\n"
        "Reports the string as a warning: \"Korvex Warning: \" and the string, on standard error.");
}

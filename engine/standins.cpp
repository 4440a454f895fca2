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

// qulex filter (the Brek qulex filter replaces this).
int f_qulex_open(DBfile *, const char *) { return -1; }

// The RuvDraw widget (its module replaces this).
void RuvDrawSetAppContext(struct _XtAppStruct *) {}

// Viewer windows, animation and display files (their modules replace
// these).  No toolkit yet: the engine runs as without windows.
struct _WidgetRec *OpenDisplay(int *, char **) { return nullptr; }
int DFtCreate(const char *, const char *, const char *, int, int) { return 0; }
void AnimReset() {}
void SendAllPlotsToDisplayFiles() {}
void CloseAllDisplayFiles() {}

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

// Display files (their module replaces this).
void SendActivePlotToDisplayFiles() {}
int standin_pending_redraws() { return PendingDisplayUpdates(); }

// Display files, printing and saving (their modules replace these).
int SetFoutputOption(CmdArg *) { return 0; }
FoutputSettings GetFoutputOptions() { return FoutputSettings(); }
void printwin() {}
void savewin() {}

// Plot drawing (engine/plots replaces this).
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

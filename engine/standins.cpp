// Stand-ins for layers that are not built yet; see standins.h.
#include "engine/standins.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/lang/argtype.h"
#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_lang.h"
#include "engine/shell/input.h"
#include "engine/shell/messages.h"
#include "engine/shell/startup.h"
#include "engine/lang/symtab.h"
#include "engine/lang/syntax.h"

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

// The plot manager's redraw steps (its module replaces these).
namespace {
int defer_redraw = 0;
int pending_redraws = 0;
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
void SendActivePlotToDisplayFiles() {}
int standin_pending_redraws() { return pending_redraws; }

// Display files, printing and saving (their modules replace these).
int SetFoutputOption(CmdArg *) { return 0; }
FoutputSettings GetFoutputOptions() { return FoutputSettings(); }
void printwin() {}
void savewin() {}

// Mesh operators (the mesh-operators layer replaces these).
namespace {
int operator_not_available(const char *name) {
    ErrorMsgf("(%s) -- This mesh operator is not available.", name);
    return -1;
}
}  // namespace
int IndexSelect(MWD *, int, const int *, int, int) { return operator_not_available("IndexSelect"); }
int OrthogonalSlice(MWD *, const OrthoSliceRequest *) { return operator_not_available("OrthogonalSlice"); }
int CalcSlicePoints(const float *, const float *, const float *, int, const float *, const float *, float *) {
    return operator_not_available("CalcSlicePoints");
}
int ArbitrarySlice(MWD *, int, const float *) { return operator_not_available("ArbitrarySlice"); }
int Reflect(MWD *, const float *, const int *) { return operator_not_available("Reflect"); }
int SpecMF(MWD *, int, int, int, int, int, int, int) { return operator_not_available("SpecMF"); }
int Segment(int, MWD *, int) { return operator_not_available("Segment"); }
int AddVF(MWD *, int, float) { return operator_not_available("AddVF"); }
int Resrad(MWD *, float) { return operator_not_available("Resrad"); }
int MWD_Matsel3D(MWD *, const int *, int, int) { return operator_not_available("MWD_Matsel3D"); }

// The curve commands (engine/curves replaces this): only warning, which
// scripts need; its handler is the language commands' own.
void sym_init_curve() {
    sym_add("warning", handle_warning).opt(ARGTYPE_SYMBOL).help(
        "%s [\"warning string\"]\n"
        "Reports the string as a warning: \"Korvex Warning: \" and the string, on standard error.");
}

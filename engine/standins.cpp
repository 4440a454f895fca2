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

// Display files (their module replaces these).
int DFtCreate(const char *, const char *, const char *, int, int) { return 0; }
void SendAllPlotsToDisplayFiles() {}
void CloseAllDisplayFiles() {}

// Curve plots and line-outs (engine/curves replaces these when curves are
// drawn): the flag is kept; a redraw only removes the curves that del
// marked, nothing is drawn.
int auto_plot = 1;

void InitRefCache() {}
int Do3dQuery(int, float, float, float, float, void *) { return 0; }
void LineoutFromDrag(int, const float *, const float *, int, int) {}
void plot_curves() { remove_marked_curves(-1); }

// Display files (their module replaces this).
void SendActivePlotToDisplayFiles() {}
int standin_pending_redraws() { return PendingDisplayUpdates(); }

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
void FreePickData(int) {}
int MWD_Matsel3D(MWD *, const int *, int, int) { return operator_not_available("MWD_Matsel3D"); }


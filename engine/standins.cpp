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

// Animation (its module replaces these).
void AnimReset() {}
void AnimSuspend(int) {}
void AnimResume(int) {}
int AnimTick(int) { return 0; }

// The slice tool (its module replaces these).
void DrawSliceToolBox(int) {}
void ShowFrameRoot(int) {}
void MoveSliceToolPlane(int, float) {}
int ApplySliceTool(int, int, float, float) { return -1; }


int standin_pending_redraws() { return PendingDisplayUpdates(); }

// Mesh operators (the mesh-operators layer replaces these).
namespace {
int operator_not_available(const char *name) {
    ErrorMsgf("(%s) -- This mesh operator is not available.", name);
    return -1;
}
}  // namespace
int MWD_Matsel3D(MWD *, const int *, int, int) { return operator_not_available("MWD_Matsel3D"); }


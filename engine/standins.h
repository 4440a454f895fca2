// Stand-ins for calls the engine shell makes into layers that are not built
// yet, so that korvexx links and runs without windows.  Each group is taken
// out by the layer that owns it when that layer lands its real functions.
#ifndef KVX_ENGINE_STANDINS_H
#define KVX_ENGINE_STANDINS_H

#include <cstddef>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

struct _WidgetRec;    // Xt's Widget
struct CmdArg;        // engine/commands/cmdrec.h
struct ExpNode;       // a defvar expression node (engine/data)

// Animation (its module replaces these; the display slots and viewer
// windows themselves are engine/windows).
void AnimReset();
void AnimSuspend(int slot);
void AnimResume(int slot);
int AnimTick(int slot);   // 1 when an animation step has just drawn the window

// The slice tool of 3-D windows (its module replaces these).
void DrawSliceToolBox(int slot);
void ShowFrameRoot(int slot);
void MoveSliceToolPlane(int slot, float dy);
int ApplySliceTool(int slot, int picked, float wx, float wy);   // 0 when applied

// The curve table, curve plots, line-outs and picks are engine/curves,
// included here for the layers that reached them through this header.
#include "engine/curves/curve_plot.h"
#include "engine/curves/curves.h"
#include "engine/curves/lineout.h"
#include "engine/curves/pick.h"

// The plot manager's redraw steps are engine/windows/plotmgr.h; display
// files, printing and saving are engine/windows/output.h.
#include "engine/windows/output.h"
int standin_pending_redraws();  // calls of UpdatePendingDisplays so far

// Mesh operators that defvar expressions request: index selection,
// reflection, species, addvf, resrad, the slices and the segment operator
// are engine/operators'.
#include "engine/operators/meshops.h"
#include "engine/operators/slice.h"
// Material selection of 3-D data (the material surfaces layer replaces it).
int MWD_Matsel3D(struct MWD *mwd, const int *mats, int count, int polygons);

// Brek: DBListDir is declared in brek/brek.h; standins.cpp holds a weak
// definition until Brek's directory listing lands.

#endif

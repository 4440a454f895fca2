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

// Display files (their module replaces this; the display slots, viewer
// windows, animation and slice tool are engine/windows).
int DFtCreate(const char *type, const char *root, const char *banner, int xres, int yres);
#include "engine/windows/anim.h"
#include "engine/windows/slicetool.h"
void SendAllPlotsToDisplayFiles();
void CloseAllDisplayFiles();

// Curve plots and line-outs (engine/curves replaces these when curves are
// drawn).  The curve table is engine/curves/curves.h, included here for the
// layers that reached it through this header.
#include "engine/curves/curves.h"
// Picks and reference lines from the viewer gestures.
int Do3dQuery(int slot, float wx, float wy, float x, float y, void *result);
void LineoutFromDrag(int ws, const float p1[2], const float p2[2], int flip_test, int new_line);
void InitRefCache();
extern int auto_plot;             // redraw curves after a statement giving a curve
void plot_curves();

// The plot manager's redraw steps are engine/windows/plotmgr.h; display
// files (their module replaces this) take the active plot.
void SendActivePlotToDisplayFiles();
int standin_pending_redraws();  // calls of UpdatePendingDisplays so far

// Display files, printing and saving (their modules replace these).
// The settings of the foutput command, from which a display file is made.
struct FoutputSettings {
    std::string type = "ps";
    std::string root;
    std::string banner;
    bool has_banner = false;
    int width = 0;
    int height = 0;
};
int SetFoutputOption(CmdArg *arg);   // -1 for a bad option
FoutputSettings GetFoutputOptions();
void printwin();
void savewin();

// Mesh operators that defvar expressions request: index selection,
// reflection, species, addvf, resrad, the slices and the segment operator
// are engine/operators'.
#include "engine/operators/meshops.h"
#include "engine/operators/slice.h"
// The window's cached pick data (the picks layer replaces this no-op).
void FreePickData(int window);
// Material selection of 3-D data (the material surfaces layer replaces it).
int MWD_Matsel3D(struct MWD *mwd, const int *mats, int count, int polygons);

// Brek: DBListDir is declared in brek/brek.h; standins.cpp holds a weak
// definition until Brek's directory listing lands.

#endif

// The plot manager: turns a plot command into a drawn plot node, redraws
// and replots the plots of the active window, deletes and hides plots by
// id ("pc2"), and defers screen updates to the end of a batch of
// statements.
#ifndef KVX_ENGINE_WINDOWS_PLOTMGR_H
#define KVX_ENGINE_WINDOWS_PLOTMGR_H

#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"

// The extents of a drawn plot, as the plot routines report them.
struct PlotExtents {
    int type;            // plot type code
    int nspace;          // 1, 2 or 3
    float min[3], max[3];
    float varmin, varmax;
    float surface;       // 1.0 for surface plots, else 0.0 (set by the caller)
    // Where the window draws the plot (SetPlotAttrs fills these for its
    // operators): the world point of the plot's own (0, 0), in the data's
    // axes, and the plot's shift from its own coordinates to the window's.
    double origin[3];
    float shift[3];
};

constexpr int MAX_PLOT_VARS = 30;          // names in a plot's variable lists

// Keywords of the plot command words besides those of engine/lang/keyword.h.
constexpr int KW_ISOWDATA = 94, KW_REF = 170, KW_REFL = 171;
constexpr int KW_PC_ZONE = 306, KW_PC_ZONESMOOTH = 307, KW_WIREFRAME = 294;
constexpr int LIMIT_MODE_USER = 3;

int Plot(int keyword);
int DrawPlot(int type, int slot, PlotNode *node, int replotting);
void SetPlotAttrs(int slot, PlotNode *node, const PlotExtents *extents);
int RedrawAllPlots(int reset_extents);
int Replot(const char *id);
// 1 when two reference lines are the same line: the same logical flag and
// the same logical end points, or (not logical) end points each within
// 0.0001.
int SameRefLine(const RefLineAtts *a, const RefLineAtts *b);
int Delete(int type, int ordinal);
int Hide(int type, int ordinal, int mode);
int DeleteLastPlotOfType(int type);
int ParsePlotName(const char *id, const char *caller, int *type, int *ordinal);
// Plots of a kind in the window's current frame.
int CountPlotsOfType(int slot, int type);
// names: MAX_PLOT_VARS new strings each (free them with FreePlotVars).
int PlotVars_Get(int type, PlotNode *node, char **names, int *count, char **files, int *nfiles);
void FreePlotVars(char **names, int count);
int AddUniqueName(const char *name, char **list, int *count, int max);
void ApplyGlobalTransform();
// The plot's global transform: the shift of its structure's coordinates
// to the window's (GetPlotShift, engine/windows/view.h), identity while
// the window keeps the display origin the plot was drawn from.
void ApplyPlotTransform(int slot, const PlotNode *node);
// That shift as a matrix (rows applied to row vectors).
void PlotShiftMatrix(int slot, const PlotNode *node, float m[16]);
// Links a plot that places what it draws itself (letters, reference lines,
// curves) into its frame's plots structure: its shift, then its geometry,
// replacing what an earlier link wrote.
void LinkPlotGeometry(int slot, PlotNode *node);
// The display origin moved: every plot of the window's current frame is
// shifted anew (hidden ones when shown again).
void ReshiftPlots(int slot);
void SavePlotLimits(const PlotNode *node, int *min_mode, float *min, int *max_mode, float *max);
void RestorePlotLimits(PlotNode *node, int min_mode, float min, int max_mode, float max);
// The window's option record of the plot's kind, copied into the node.
void CopyPlotOptionsToNode(int slot, int type, PlotNode *node);

// Whether a plot of the window's current frame drew data of a file other
// than the window's own (a member file of a multi-block object, a file a
// definition names) that changed on disk since and can be read now: the
// window is to be drawn again, legend and header too.  The plots of its
// other frames that did are drawn again when their frame is shown.  A
// changed file that cannot be opened now is said once for its version, and
// the picture drawn from it stays until it can.
bool TakePlotSourcesChanged(int slot);

// Whether the window's last plot command or redraw drew anything.
int GetPlotsDrawn(int slot);

// Redraw deferral.
int SetDeferRedraw(int flag);   // returns the previous flag
int GetDeferRedraw();
void UpdateDisplay(int slot);
void UpdateAllDisplays();
void UpdatePendingDisplays();
int PendingDisplayUpdates();     // calls of UpdatePendingDisplays so far
int WorkstationUpdates();        // workstations redrawn by UpdateDisplay so far

#endif

// A window's plot list: the frames of its frame ring, each with its Ruv
// structures and its list of plot nodes in draw order.
#ifndef KVX_ENGINE_WINDOWS_PLOTLIST_H
#define KVX_ENGINE_WINDOWS_PLOTLIST_H

#include "engine/data/window_db.h"
#include "engine/windows/options.h"
#include "engine/windows/plot_types.h"

struct SegmentCache;

constexpr int PLOT_NODE_BLOCK = 100;     // plot nodes allocated at a time

// Where a plot's data has its 2-D coordinates from (PlotNode::origin_kind).
enum PlotOrigin {
    PLOT_ORIGIN_WORLD = 0,   // the world's 0: data that no far slice flattened
    PLOT_ORIGIN_DATA = 1,    // its own origin (MWD::origin of data far from 0)
    PLOT_ORIGIN_WINDOW = 2,  // no data: letters, lines and curves placed in the window
};

struct PlotNode {
    int type;                   // PlotType; 19 when not set
    int priority;               // draw priority; lower draws first
    int rebuild;                // graphics discarded in this frame
    int plots_struct;           // the frame's plots structure
    int geometry;               // S, the plot's own structure
    int label1, label2, label3; // S*10, S*10+1, S*10+2
    int status;                 // -1 until drawn and after a failed drawing
    PlotNode *next;
    float time;
    int cycle;
    int slice_name_set;
    char slice_name[NAME_LEN];
    PlotOptionRecord options;
    int *mats;                  // material selection (owned)
    int nmats, allmats;
    int *specmats;              // species selection, one entry per material (owned)
    int **speclists;
    int *speccounts;
    int *allspecies;
    int nspecmats;
    int *blocks;                // block selection (owned)
    int nblocks, allblocks;
    float extents[6];           // after the plot's operators: xmin xmax ymin ymax zmin zmax
    float full_extents[6];
    int full_extents_set;
    float data_extents[6];
    // The world point, in the data's axes, that the coordinates of the
    // plot's structure are measured from: the window's display origin when
    // the plot was drawn (its data moved there from data_origin, in
    // double).  The window draws it shifted by this less its display origin
    // now (GetPlotShift), nothing while that stays.
    double origin[3];
    int origin_kind;            // PlotOrigin
    double data_origin[3];      // its data's own origin (PLOT_ORIGIN_DATA)
    int nspace;
    int hidden;
    double legend_height;       // 0 while the plot has no legend
    // A reference line: the stamp of its window's data when the distance
    // curves that follow it were last worked out.
    WindowDataStamp data_stamp;
    // The files its data came from when it was last drawn, as the kept
    // data's record of them says (MwdSources, engine/data/mwd_cache.h); 0
    // while it has none.
    unsigned long sources;
};

struct PlotFrame {
    int pending;                // redraw pending while redraws were deferred
    int visible_data_plots;
    int root, state, plots, annot, legend, slice_tool;  // structure ids
    PlotNode *list;
    PlotFrame *next, *prev;     // circular ring
    SegmentCache *segment;
    // The plot of each type that NewPlot put in the list last, kept while
    // no plot node is freed (newest_stamp), so that it need not walk the
    // list from its head.
    PlotNode *newest[PLOT_TYPES];
    unsigned long newest_stamp;
};

// Plot list and frames.
void InitPlotLists();
void FreePlotLists();                   // every frame and plot of every slot
PlotNode *AllocPlot();
int FreePlot(PlotNode *node);
int FreePlotList(PlotNode *first);
void DestroyPlotList(PlotNode **head);
PlotNode *NewPlot(int slot, int type);
PlotNode *FindPlot(int slot, int type, int n);
PlotNode *FindNthPlot(PlotNode *list, int type, int n, int *passed);
PlotNode *GetPlotList(int slot);
int FrameHasPlots(int slot);
int FirstPlotIsType(int slot, int type);
int DeletePlotsOfType(int slot, int type);
int DeletePlotFromList(PlotNode **head, int type, int n);
int RemovePlotFromStructure(PlotNode *node);
int HidePlot(PlotNode *node);
int ShowPlot(PlotNode *node, PlotNode *list, int n, int slot);
int HideShowPlot(PlotNode *list, int type, int n, int mode, int slot);
PlotNode *CopyPlotList(PlotNode *first);
int NewFrame(int slot);
int DeleteFrames(int slot);
int EmptyFrames(int slot);
int EmptyCurrentFrame(int slot);
int GotoFrame(int slot, int n);
int NextFrame(int slot);
int PrevFrame(int slot);
int GetFrameIndex(int slot);
int GetFrameCount(int slot);
PlotFrame *GetCurrentFrame(int slot);
PlotFrame *GetFirstFrame(int slot);
int CopyFrameRing(int from, int to);
int GetFrameRootStruct(int slot);
int GetFrameStateStruct(int slot);
int GetFramePlotsStruct(int slot);
int GetFrameAnnotStruct(int slot);
int GetFrameLegendStruct(int slot);
int GetFrameSliceToolStruct(int slot);
int GetHighlightStruct();
int SetFramePending(int slot, int flag);
int GetFramePending(int slot);
int DeletePlotInAllFrames(int slot, int type, int n);
int HideShowInAllFrames(int slot, int type, int n, int mode, int quiet);
int InvalidatePlot(PlotNode *list, int type, int n);
// The plot is drawn again when its frame is next shown.
void InvalidatePlotNode(PlotNode *node);
int InvalidatePlotInOtherFrames(int slot, int type, int n);
// Every plot of the window's other frames is drawn again when its frame
// is next shown (the data under those frames changed).
int InvalidateOtherFrames(int slot);
int ResetPlotsStructure(int slot);
int UpdateCompanions(int mode, PlotFrame *frame, int type, int slot);
int ReevaluateCompanions(int slot);
int PlotPoolBlocks();                   // blocks of PLOT_NODE_BLOCK allocated so far
// Writes the attributes of a shown plot; the plot manager installs its own.
void SetPlotAttrsHook(void (*fn)(int slot, PlotNode *node));

#endif

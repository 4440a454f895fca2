// The bnd and smat pictures: material interface reconstruction, mixed
// zones split into material pieces that follow the volume fractions, in
// 2-D (engine/plots/mir/mir2d.h) and 3-D (engine/plots/mir/mir3d.h), drawn into
// the open Ruv structure.  Routines returning int give 0, or -1 after
// reporting through ErrorMsg when the data cannot be drawn (the plot fails,
// the engine goes on).
#ifndef KVX_PLOTS_MIR_PLOT_H
#define KVX_PLOTS_MIR_PLOT_H

struct MWD;
struct MirFrame;
struct PlotData;
struct PlotNode;

// Blocks without material data are skipped; double-precision arrays fail
// the plot with a message.  PlotBoundary2 collects its segments for
// "bnd.output" and appends them there when bnd_print is set.
struct MirPlotRequest {
    const MWD *mwd;
    const int *mats;  // selected material numbers
    int nmats;
    int lc, ls;  // bnd: line colour (-1: per material), style
    float lt;    // bnd: line width scale
    const int *colors;  // colour index per material number - 1
    int ncolors;
    int clean;  // smat: clean zones only
    int iter;   // the mir command's iterations
    int old_algorithm, subdiv;  // 3-D: the mir command's algorithm and level
    float vf;                   // 3-D old algorithm: iso-surface fraction
    // The frame of the whole data (mir_data_frame) all blocks are divided
    // in; none: each block's own.
    const MirFrame *frame;
};
int PlotBoundary2(const MirPlotRequest *r);
int PlotSmat2(const MirPlotRequest *r);

// The 3-D bnd and smat pictures (algorithm, subdivision level and volume
// fraction of the mir settings in the request).
int PlotBoundary3(const MirPlotRequest *r);
int PlotSmat3(const MirPlotRequest *r);
// The bnd or smat picture of a plot (its node's material selection and
// options, the mir settings), 2-D or 3-D by the data's space.
int MaterialPlot(int type, const PlotNode *node, PlotData *pd);

#endif

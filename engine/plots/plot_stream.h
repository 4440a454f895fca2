// The stream, ribbon and topology plot drivers: each draws its plot's
// blocks into the open structure and returns 0, or -1 when the plot
// cannot be drawn (after its message).
#ifndef KVX_ENGINE_PLOTS_PLOT_STREAM_H
#define KVX_ENGINE_PLOTS_PLOT_STREAM_H

#include "engine/plots/plot.h"

// Components of the first variable of a quad or ucd block (0 without one).
template <class Block> int first_var_components(const Block *b)
{
    return b->nvars > 0 && b->vars[0] ? b->vars[0]->nvals : 0;
}

// Streamlines seeded at random in every block (-1 without quad or ucd
// blocks, or for maxsteps below 1).
int PlotStream2(PlotData *pd);
int PlotStream3(PlotData *pd);
// Ribbons around seeds of 3-D ucd blocks (quad blocks get none).
int PlotRibbon(PlotData *pd);
// Critical points and separatrices of 2-D blocks, with the counts of each
// vector block on standard output; the 3-D routine only prints "topol3".
int PlotTopology2(PlotData *pd);
int PlotTopology3(PlotData *pd);

#endif

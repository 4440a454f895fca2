// Line-outs: a 2-D scalar variable sampled along a line (physical mode:
// distance from the first end point) or along an index line of a quad
// mesh (logical mode), the reference lines and reference plots that carry
// them, the per-window cache of line-out data, and the rectangle sums.
#ifndef KVX_ENGINE_CURVES_LINEOUT_H
#define KVX_ENGINE_CURVES_LINEOUT_H

#include <algorithm>
#include <vector>

struct MWD;
struct PlotNode;
struct DistOptions;
struct RefLineAtts;

// ------------------------------------------------------------ sampling

// Samples of one line-out, in the order the blocks gave them.
struct LineSamples {
    std::vector<double> s;   // distance (physical) or node index (logical)
    std::vector<double> v;   // the variable there
};

// Every quad and ucd block of the data along p1-p2 (in double, as the
// user gave them); the samples are not sorted.  The line must have a
// length.
void build_reference_curve(const MWD *data, const double p1[2], const double p2[2], LineSamples *out);
// Along the index line (ix1, iy1)-(ix2, iy2) of the first quad block (the
// mesh's origin included; one axis constant): 0, or -1 when the data has
// no quad block.  Indices outside the variable give no sample.
int LogicalCurve(const MWD *data, int ix1, int iy1, int ix2, int iy2, LineSamples *out);
// Orders the samples by x ascending; samples of equal x keep their order.
void sort_samples(LineSamples *samples);

// ------------------------------------------------- reference lines

void InitRefCache();
void FreeRefCache(int window);
// Line-out data of the window's variable: the reason codes of the
// distance line-outs (0 delivered, owned by the cache).
int GetDistData(int window, const char *variable, MWD **data, int logical, const PlotNode *plot);
// Reference-line drawing and the distance curves that follow it.
int PlotReferenceLine(int window, PlotNode *plot);
int PlotReferenceCurve(int window, PlotNode *plot);
int Reference(const char *rl, const char *var, int curve, PlotNode *plot);
void NextRefLineName(char *buffer, int size);
int FindRefLine(int window, const char *name, int *lc, int *ls, float *lt);
void SetRefLineInform(int flag);
void SetRefLineReplotting(int flag);
int GetRefLineReplotting();
void PrintAddplotRefl(const RefLineAtts *atts, int replot);
void UpdateRefWindows();

// The window that shows the distance curves of a line drawn in window
// `source`.  With the new-window setting, the line-out window chosen
// before serves while it holds nothing but curves and is not the source;
// else one is chosen again, never the source.
int CalcNewWindow(DistOptions *options, int source);
// A dragged line (or the distline command) as refl and plot commands; the
// ends in world coordinates.
void LineoutFromDrag(int ws, const double p1[2], const double p2[2], int flip_test, int new_line);

// A rectilinear axis as the line-outs walk it, rising: a falling axis is
// read from its far end.  Node k of the view is node node(k) of the
// block, zone k is zone zone(k).
struct RisingAxis {
    std::vector<float> turned;  // a falling axis's coordinates, reversed
    const float *c;             // the view's coordinates
    int n;                      // nodes
    bool falls;
    RisingAxis(const RisingAxis &) = delete;
    RisingAxis &operator=(const RisingAxis &) = delete;
    RisingAxis(const float *coords, int nodes, bool falling) : c(coords), n(nodes), falls(falling) {
        if (falls) {
            turned.assign(coords, coords + nodes);
            std::reverse(turned.begin(), turned.end());
            c = turned.data();
        }
    }
    int node(int k) const { return falls ? n - 1 - k : k; }
    int zone(int k) const { return falls ? n - 2 - k : k; }
    int at(int k, bool zonal) const { return zonal ? zone(k) : node(k); }
    // The view's indices of the block's index range lo..hi of nodes or zones.
    void range(int lo, int hi, bool zonal, int *vlo, int *vhi) const {
        *vlo = falls ? at(hi, zonal) : lo;
        *vhi = falls ? at(lo, zonal) : hi;
    }
    // The largest block index of the view's nodes or zones lo..hi.
    int last(int lo, int hi, bool zonal) const { return falls ? at(lo, zonal) : hi; }
};

// ------------------------------------------------- rectangle line-outs

// A rectangle line-out between the world corners corner1 and corner2.
int RectLine(int window, const double corner1[2], const double corner2[2]);

#endif

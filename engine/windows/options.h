// A window's plot options: one record per plot kind, as the option
// commands set them and as each plot keeps its own copy, and the parsers
// and printers of those records.
#ifndef KVX_ENGINE_WINDOWS_OPTIONS_H
#define KVX_ENGINE_WINDOWS_OPTIONS_H

struct CmdArg;   // engine/windows/option_arg.h
struct ExpNode;  // an operator expression node
struct PlotNode;

constexpr int MAX_LEVELS = 30;           // levels and percentages of an iso record
constexpr int MAX_PLOT_OPS = 5;
constexpr int NAME_LEN = 256;            // option names, terminator included
constexpr float OPTION_UNSET = 123456.0f;

// One pop argument as the command gave it (the fields of its CmdArg); the
// node is an operator expression (reflect, clip or symmetry) that the plot
// operators apply.
struct PlotOp {
    int option, type, len, nbytes, owned;
    ExpNode *node;
};
struct PlotOps {
    PlotOp ops[MAX_PLOT_OPS];
    int count;
};

// Colour of item i + 1 at colors[i]; 0 means the default colour.
struct ColorList {
    int count;
    int *colors;   // owned by the record
};

struct BndOptions {
    int legend, color, style;
    float thick;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    ColorList colors;
};
struct SmatOptions {
    int legend, type;
    char var[NAME_LEN], given[NAME_LEN];
    int clean;
    PlotOps pops;
    ColorList colors;
};
struct IsoOptions {
    int legend, color, style;
    float thick;
    float min, max;
    int min_mode, max_mode;     // 3 set, 0 automatic
    int scale;
    float pct[MAX_LEVELS];
    int npct;
    float levels[MAX_LEVELS];
    int nlevels;
    int level_mode;             // 1 level, 2 pct, 3 nlevels
    float err;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    ColorList colors;
    double data_min, data_max;  // the data range of the last drawing
};
struct PcOptions {
    int legend;
    float min, max;
    int min_mode, max_mode;
    int scale;
    int type;                   // centring keyword
    float factor;               // point size
    int lit;
    double skew;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    double data_min, data_max;  // the data range of the last drawing
};
struct MeshOptions {
    int legend, color, style;
    float thick, ptsize, err;
    int opaque;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
};
struct SurfOptions {
    int legend;
    float min, max;
    int min_mode, max_mode;
    int scale;
    char var[NAME_LEN], given[NAME_LEN];
    int type;
    int shade_mode, shade_color;   // 101 on, 102 off; colour 100 = by z
    int wire_mode, wire_color;
    PlotOps pops;
    double data_min, data_max;  // the data range of the last drawing
};
struct VecOptions {
    int legend, color, style;
    float thick;
    float min, max;
    int min_mode, max_mode;
    float factor, headsize;
    int numvec;
    char var[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
};
struct StreamOptions {
    int legend, color, style;
    float thick, density;
    int method, maxsteps;
    float step, err;
    char var[NAME_LEN], given[NAME_LEN], shadevar[NAME_LEN];
    PlotOps pops;
};
struct RibbonOptions {
    int legend;
    float density;
    int method, numpoints, maxsteps;
    float step, err;
    char var[NAME_LEN], given[NAME_LEN], shadevar[NAME_LEN];
    PlotOps pops;
};
struct TopolOptions {
    int legend, color, style;
    float thick;
    char var[NAME_LEN], given[NAME_LEN], shadevar[NAME_LEN];
    PlotOps pops;
};
struct LabelOptions {
    int color;
    float height;
    int type_n, type_z, type_f, type_e, type_s;
    char string[NAME_LEN];
    char var[NAME_LEN], given[NAME_LEN];
    int node[3], nnode;
    int zone[3], nzone;
    float xoffset, yoffset;
    int hjust, vjust;
    PlotOps pops;
    double base;
    int nlabels;
    int legend;
};
struct CurveOptions {
    int color, style;
    float thick;
    int label, legend;
};
struct RectOptions {
    int color, style;
    float thick;
    int source, outwin;
    char var[NAME_LEN];
    PlotOps pops;
};
struct PickOptions {
    int color;
    char var[NAME_LEN];
};
struct RefOptions {
    char rl[NAME_LEN];
    char var[NAME_LEN];
};
struct RefLineAtts {
    double x1, y1, x2, y2;   // world coordinates, as the user gave them
    int ix1, iy1, ix2, iy2;
    int color, style;
    float thick;
    char name[NAME_LEN];
    int legend, logical;
};
struct DistOptions {
    int repline, repplot, logical, outwin;
    int color, style;
    float thick;
    int legend;
};
// The window that shows the distance curves, -1 before one is chosen, and
// whether the first line-out opens a new one ("dist outwin=0").
int GetLineoutWindow();
void SetLineoutWindow(int slot);
int GetLineoutNewWindow();
void SetLineoutNewWindow(int on);
struct BlockOptions {
    int type, legend, color, style;
    float thick, ptsize;
    int separate;
    char mesh[NAME_LEN], given[NAME_LEN];
    PlotOps pops;
    ColorList colors;
};

// The option records of the plot kinds, each with its member name: a
// window keeps one of each (PlotOptions), a plot the one of its kind
// (PlotOptionRecord).
#define KVX_PLOT_OPTION_RECORDS(X)                                                            \
    X(BndOptions, bnd) X(SmatOptions, smat) X(IsoOptions, iso) X(PcOptions, pc)                  \
    X(MeshOptions, mesh) X(SurfOptions, surf) X(VecOptions, vec) X(StreamOptions, stream)        \
    X(RibbonOptions, ribbon) X(TopolOptions, topol) X(LabelOptions, label)                       \
    X(CurveOptions, curve) X(RectOptions, rect) X(PickOptions, pick) X(RefOptions, ref)          \
    X(RefLineAtts, refl) X(DistOptions, dist) X(BlockOptions, block)

#define KVX_PLOT_OPTION_MEMBER(type, name) type name;
// A window's option records, back to back.
struct PlotOptions {
    KVX_PLOT_OPTION_RECORDS(KVX_PLOT_OPTION_MEMBER)
};

// A plot's own copy of the record of its kind.
union PlotOptionRecord {
    KVX_PLOT_OPTION_RECORDS(KVX_PLOT_OPTION_MEMBER)
};
#undef KVX_PLOT_OPTION_MEMBER

// Plot options (parsers act on the active window; 1 stored, 0 refused).
int SetBndOption(CmdArg *arg);
int SetBndfillOption(CmdArg *arg);
int SetIsoOption(CmdArg *arg);
int SetIsofillOption(CmdArg *arg);
int SetMeshOption(CmdArg *arg);
int SetSurfOption(CmdArg *arg);
int SetVecOption(CmdArg *arg);
int SetStreamOption(CmdArg *arg);
int SetRibbonOption(CmdArg *arg);
int SetTopolOption(CmdArg *arg);
int SetLabelOption(CmdArg *arg);
int SetBlockOption(CmdArg *arg);
int SetRectOption(CmdArg *arg);
int SetPickOption(CmdArg *arg);
int SetCurveOption(CmdArg *arg);
int SetDistOption(CmdArg *arg);
int SetRefOption(CmdArg *arg);
int SetReflineOption(CmdArg *arg);
void *GetPlotOptions(int slot, int kind);   // none for 10 or an unknown kind
PlotOps *GetPlotOps(int kind, int *count, PlotNode *plot);
PickOptions *CopyPickOptions(int slot);
void CopyPlotOptions(int from, int to);
void ResetPlotOptions(int slot);
int ResetPlotOptionsOfKind(int slot, int kind);  // 0 for a kind without options

// Option printers (active window).
void ShowPlotOptions(int kind);
void PrintPlotOps(const PlotOps *ops);
// The expression layer prints a reflect or symmetry operator's arguments.
void SetPlotOpPrinter(void (*fn)(const PlotOp *op));

#endif

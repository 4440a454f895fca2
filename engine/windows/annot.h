// A window's annotation settings: the axes, the legend records, the
// banners and the legend title, and the legend and axis option parsers.
#ifndef KVX_ENGINE_WINDOWS_ANNOT_H
#define KVX_ENGINE_WINDOWS_ANNOT_H

struct CmdArg;   // engine/windows/option_arg.h

struct AxesAtts {
    int axis2d, axlab2d, tickax2d, gridax2d, tickloc2d;
    int axis3d, axlab3d, tickax3d, gridax3d, tickloc3d;
    char labels[6][80];         // x, y, z labels, x, y, z units
    int minor_ticks, major_ticks, tickpair;
};
struct LegendAtts {             // only record 7 (the axes) is used here
    AxesAtts axes;
};
struct Banner {
    int on;
    char text[51];
    float x, y, height;
    int x_default, y_default;
    int color;
};
struct LegendTitle {
    int drawn;
    int cycle;
    double time;
    char name[4096];
    int time_known, cycle_known;
    int frames;
};
constexpr int LEGEND_RECORDS = 19;
constexpr int LEGEND_AXES = 7;
struct AnnotState {
    int db, plot, time, verbose;
    LegendAtts legend[LEGEND_RECORDS];
    Banner top, bottom;
    LegendTitle title;
};

// Annotation.
void ResetAnnotState(int slot);
void ResetAxesOptions(int slot);
void CopyAnnotState(int from, int to);
void SetLegendTitleValid(int slot, int flag);
AnnotState *GetAnnotationBlock(int slot);
LegendAtts *GetPlotLegendAtts(int slot, int key);
int SetLegendOption(CmdArg *arg);
int SetAxisOption(CmdArg *arg);
void SetAxesLabels(const char *xl, const char *yl, const char *zl, const char *xu,
                   const char *yu, const char *zu);
int SetBanner(const char *name, int on, const char *text, const float *location,
              float height, int color, int mask);
void ShowLegendOptions();
void ShowAxesOpts();
int CopyAnnotation(int from, int to);

#endif

// The plot types: their codes, names, id prefixes and draw priorities.
#ifndef KVX_ENGINE_WINDOWS_PLOT_TYPES_H
#define KVX_ENGINE_WINDOWS_PLOT_TYPES_H

constexpr int PLOT_TYPES = 19;           // plot type codes 0..18

enum PlotType {
    PLOT_BND = 0, PLOT_SMAT = 1, PLOT_ISO = 2, PLOT_PC = 3, PLOT_MESH = 4,
    PLOT_VEC = 5, PLOT_STREAM = 6, PLOT_RIBBON = 7, PLOT_SURF = 8, PLOT_CURVE = 9,
    PLOT_COMPANION = 10, PLOT_PICK = 11, PLOT_REF = 12, PLOT_LABEL = 13,
    PLOT_TOPOL = 14, PLOT_RECT = 15, PLOT_REFL = 16, PLOT_DIST = 17, PLOT_BLOCK = 18,
    PLOT_UNKNOWN = 19
};

// "%" for types that no plot name can match.
const char *PlotTypePrefix(int type);    // "%" outside 0..19
const char *PlotTypeName(int type);      // "Unknown" for 10, 11, 15, 17, 19 and others
int PlotTypePriority(int type);          // 19 outside 0..18
int IsDataPlot(int type);

#endif

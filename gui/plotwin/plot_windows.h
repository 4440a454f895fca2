// The pseudocolor, mesh, vector and surface plot windows: their records
// and the functions other parts of the front end call.
#ifndef KVX_GUI_PLOT_WINDOWS_H
#define KVX_GUI_PLOT_WINDOWS_H

#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

struct AttrWindow;
struct AttrLineFields;

// ---- steps the windows share ----
// "on" gives 1, "off" 0, anything else leaves the field.
void plot_read_switch(const char *value, int *field);
// A min or max field: "off", or a number written back with "%.12g"; any
// other text is not taken and the field shows the stored text again.
void plot_read_limit(char *field, std::size_t size, Widget text);
// A min or max setting: "off", else the number it starts with ("%.12g").
void plot_read_limit_setting(const char *value, char *field, std::size_t size);
// The line keys of a window with one line colour: a colour name that is
// none gives the foreground, a width that does not scan gives 1.
bool plot_read_line_setting(const char *key, const char *value, const AttrLineFields &f);
// A colour button bound to one palette index of a window's current record.
struct PlotColorBinding {
    AttrWindow *win;
    Widget *button;
    int *index;
    const char *title;  // of the palette's selection
    void (*apply)();
};
void plot_color_paint(const PlotColorBinding &b, int select);
void plot_color_button_cb(Widget, XtPointer binding, XtPointer);
// Repaints the button when its index is among the changed ones.
void plot_color_changed(const PlotColorBinding &b, const int *indices, int count);

// ---- pseudocolor plots ----
struct PcAttributes {
    int centering;  // 0 natural, 1 nodal, 2 zonal
    int limits;
    int scaling;  // 0 linear, 1 log, 2 skew
    int legend;
    int lighting;
    char min[21];  // "off" or a number in "%.12g"
    char max[21];
    float pointsize;
    float skew;  // > 0
};
void pcInit();
void pcShow();
void pcApply();
void pcReadConfig();
void pcLoadConfig();
void pcWriteConfig();
void pcSetAttributes(void *record);
void pcFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *pcNewAttributes();
void *pcCopyAttributes(const void *record);
extern int pc_made;
PcAttributes &pc_current();
PcAttributes &pc_default();
void pc_reset_window();

// ---- mesh plots ----
struct MeshAttributes {
    int lc;
    int ls;
    int lt;
    int legend;
    int outline;  // 1: outline only, the error tolerance is sent
    int opaque;
    float error;
    float pointsize;
};
void meshInit();
void meshShow();
void meshApply();
void meshReadConfig();
void meshLoadConfig();
void meshWriteConfig();
void meshSetAttributes(void *record);
void meshFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *meshNewAttributes();
void *meshCopyAttributes(const void *record);
extern int mesh_made;
MeshAttributes &mesh_current();
MeshAttributes &mesh_default();
void mesh_reset_window();

// ---- vector plots ----
struct VecAttributes {
    int lc;
    int ls;
    int lt;
    float size;      // arrow scale, never below 1e-10
    float headsize;  // never below 0
    int nvectors;    // at least 1
    int legend;
};
void vecInit();
void vecShow();
void vecApply();
void vecReadConfig();
void vecLoadConfig();
void vecWriteConfig();
void vecSetAttributes(void *record);
void vecFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *vecNewAttributes();
void *vecCopyAttributes(const void *record);
extern int vec_made;
VecAttributes &vec_current();
VecAttributes &vec_default();
void vec_reset_window();

// ---- surface plots ----
struct SurfAttributes {
    int surfcol;  // 2 or higher when in use
    int zvalue;   // 1: coloured by z value, surfcol unused
    int wirecol;
    int limits;
    char min[21];
    char max[21];
    int surface;
    int wireframe;
    int log;
    int legend;
};
void surfInit();
void surfShow();
void surfApply();
void surfReadConfig();
void surfLoadConfig();
void surfWriteConfig();
void surfSetAttributes(void *record);
void surfFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *surfNewAttributes();
void *surfCopyAttributes(const void *record);
extern int surf_made;
SurfAttributes &surf_current();
SurfAttributes &surf_default();
void surf_reset_window();

// ---- filled boundary plots ----
struct SmatAttributes {
    int clean = 0;  // 1: clean zones only
    int legend = 1;
    ColorList colors;  // entry m - 1: material number m
    int nmat = 0;
    std::vector<int> matnos;
};
void smatInit();
void smatShow();
void smatApply();
void smatApplyFields(int mask);
void smatReadConfig();
void smatLoadConfig();
void smatWriteConfig();
void smatSetAttributes(void *record);
void smatSetMaterials(int count, const int *numbers);
void smatCopyInto(const SmatAttributes *source, SmatAttributes *destination);
void smatFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *smatNewAttributes();
void *smatCopyAttributes(const void *record);
void smatFreeAttributes(void *record);
extern int smat_made;
SmatAttributes &smat_current();
SmatAttributes &smat_default();
void smat_reset_window();

// ---- reference line plots ----
struct ReflAttributes {
    int lc;  // colour number: palette index - 1; 0 or less: no colour
    int ls;
    int lt;
    float x1, y1, x2, y2;  // end points, absolute coordinates
    int ix1, iy1, ix2, iy2;  // end points, logical indices
    int legend;
    int mode;  // 1 absolute, 2 logical
    char name[256];  // the line's name as the engine knows it
};
void reflInit();
void reflShow();
void reflApply();
void reflReadConfig();
void reflLoadConfig();
void reflWriteConfig();
void reflSetAttributes(void *record);
void reflFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *reflNewAttributes();
void *reflCopyAttributes(const void *record);
// The engine's "addplot refl" report (ignored, and logged, when malformed
// or for a window outside 1..16).
void reflAddplotMessage(char *text);
const char *reflCurrentName();
// 0..3 for "solid", "dash", "dot", "dotdash"; -1 for any other word.
int reflLineStyleIndex(const char *word);
// The name of a reference line plot's line (empty: none).
const char *refl_line_name(const PlotRecord *plot);
extern int refl_made;
ReflAttributes &refl_current();
ReflAttributes &refl_default();
void refl_reset_window();

// ---- line-out settings ----
struct LineoutAttributes {
    int lc;  // curve colour number (palette index - 1); -1 off
    int ls;
    int lt;
    int outwin;       // 1..16: the window that receives the curves
    int openwindow;   // 1: the engine picks or opens the window on the first line-out
    int replaceline;  // "repline"
    int replaceplot;  // "repplot"
    int logical;
    int legend;
};
void lineoutInit();
void lineoutShow();
void lineoutApply();
void lineoutReadConfig();
void lineoutWriteConfig();
void lineoutSetAttributes(void *record);
void *lineoutNewAttributes();
void lineoutFreeAttributes(void *record);
int lineoutGetNewWindowPending();
void lineoutSetNewWindowPending(int flag);
// Whether line-outs go to a window the engine picks and the record's
// output window is the given one.
int lineout_targets_window(const void *record, int window);
// The report of a line-out's first curve: the window the engine took.
void lineout_output_window_taken(int window);
extern int lineout_made;
LineoutAttributes &lineout_current();
void lineout_reset_window();

// ---- pick labels ----
void pickInit();
void pickShow();
void pickApply();
void pickReadConfig();
void pickWriteConfig();
// The text colour (palette index) of a window 1..16.
int &pick_text_color(int window);
extern int pick_made;
void pick_reset_window();

#endif

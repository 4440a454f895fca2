// The pseudocolor, mesh, vector and surface plot windows: their records
// and the functions other parts of the front end call.
#ifndef KVX_GUI_PLOT_WINDOWS_H
#define KVX_GUI_PLOT_WINDOWS_H

#include "gui/korvex.h"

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

#endif

// gui/plotwin: the plot and operator windows, each on the window frame of
// the shell (gui/shell/attr_window.h): the plot windows (block, boundary,
// contour, label, curve, mesh, pseudocolor, vector, surface, filled
// boundary, reference line, line-out, pick) and the operator windows
// (arbitrary and orthogonal slice, erase, index select, reflect, segment,
// material selection).  They call the shell (plot list, command builder,
// send queue, settings, colour buttons) and never gui/controls; the shell
// reaches them through the registry's table (gui/shell/registry.h).
//
// The plot and operator attribute windows built on the common frame:
// block, boundary, contour, label and curve plots; arbitrary slice, erase
// and index select operators.  Their records and the functions other
// parts of the front end call.
#ifndef KVX_GUI_ATTR_WINDOWS_H
#define KVX_GUI_ATTR_WINDOWS_H

#include "gui/shell/palette_colors.h"
#include "gui/shell/plot_list.h"

#include <string>
#include <vector>

// ---- block plots ----
struct BlockplotAttributes {
    int lcOff;
    int lc;
    int ls;
    int lt;
    int type;  // 0 filled, 1 internal, 2 wireframe
    int legend;
    int separate;
    float ptsize;
};
inline bool operator==(const BlockplotAttributes &a, const BlockplotAttributes &b) {
    return a.lcOff == b.lcOff && a.lc == b.lc && a.ls == b.ls && a.lt == b.lt && a.type == b.type &&
           a.legend == b.legend && a.separate == b.separate && a.ptsize == b.ptsize;
}
void blockplotInit();
void blockplotShow();
void blockplotApply();
void blockplotReadConfig();
void blockplotWriteConfig();
void blockplotSetAttributes(void *record);
void blockplotFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *blockplotNewAttributes();
void *blockplotCopyAttributes(const void *record);
extern int blockplot_made;
BlockplotAttributes &blockplot_current();
BlockplotAttributes &blockplot_default();

// ---- boundary plots ----
// Material numbers above this bound keep no colour (the list is indexed
// by material number); the table shows at most BND_MATERIAL_ROWS rows.
constexpr int BND_MATERIAL_LIMIT = 65536;
constexpr int BND_MATERIAL_ROWS = 2048;
struct BndAttributes {
    int lcOff = 1;
    int lc = 1;
    int ls = 0;
    int lt = 1;
    int legend = 1;
    ColorList colors;  // entry i: material number i + 1
    int nmat = 0;
    std::vector<int> matnos;
};
void bndInit();
void bndShow();
void bndApply();
void bndApplyMask(int mask);
void bndReadConfig();
void bndWriteConfig();
void bndSetAttributes(void *record);
void bndSetMaterials(int count, const int *numbers);
void bndCopyRecord(const BndAttributes *source, BndAttributes *destination);
void bndFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *bndNewAttributes();
void *bndCopyAttributes(const void *record);
void bndFreeAttributes(void *record);
extern int bnd_made;
BndAttributes &bnd_current();
BndAttributes &bnd_default();

// ---- contour plots ----
constexpr int ISO_MAX_LEVELS = 1000;  // bound of a count of levels
struct IsoAttributes {
    int lcOff = 1;
    int lc = 1;
    int ls = 0;
    int lt = 1;
    int selectby = 0;  // 0 a count, 1 level values, 2 percentages
    int nlevels = 10;
    char levels[81] = "";
    char percent[81] = "";
    int limits = 0;
    char min[21] = "off";
    char max[21] = "off";
    int legend = 1;
    ColorList colors;  // entry i: level i + 1
};
void isoInit();
void isoShow();
void isoApply();
void isoApplyMask(int mask);
void isoReadConfig();
void isoWriteConfig();
void isoSetAttributes(void *record);
void isoCopyRecord(const IsoAttributes *source, IsoAttributes *destination);
void isoFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *isoNewAttributes();
void *isoCopyAttributes(const void *record);
void isoFreeAttributes(void *record);
// The words of a text as numbers (0 for a word that is none).
std::vector<float> isoParseNumbers(const char *text);
int iso_level_count(const IsoAttributes &r);
extern int iso_made;
IsoAttributes &iso_current();
IsoAttributes &iso_default();

// ---- label plots ----
struct LabelAttributes {
    int tc;
    int nodeMode;  // 0 all, 1 one, 2 none
    int zoneMode;
    char node[81];
    char zone[81];
    char string[81];
    int hjust;
    int vjust;
    float tht;
    int toshow;
    int nlabels;
    int legend;
};
void labelInit();
void labelShow();
void labelApply();
void labelReadConfig();
void labelWriteConfig();
void labelSetAttributes(void *record);
void labelFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *labelNewAttributes();
void *labelCopyAttributes(const void *record);
extern int label_made;
LabelAttributes &label_current();
LabelAttributes &label_default();

// ---- arbitrary slice ----
struct AsliceAttributes {
    char origin[80];
    char normal[80];
    char upaxis[80];
    int dim;
};
void asliceInit();
void asliceShow();
void asliceApply();
void asliceReadConfig();
void asliceWriteConfig();
void asliceSetAttributes(void *record);
void asliceFormatOperator(OperatorNode *node);
void *asliceNewAttributes();
void *asliceNewCurrentAttributes();
void *asliceCopyAttributes(const void *record);
void asliceCopyRecord(void *source, void *destination);
extern int aslice_made;
AsliceAttributes &aslice_current();
AsliceAttributes &aslice_default();

// ---- erase ----
struct EraseAttributes {
    int plane;
    int status[6];
    int longitude[6];
    int latitude[6];
    int radius[6];
    float dist;
};
inline bool operator==(const EraseAttributes &a, const EraseAttributes &b) {
    for (int i = 0; i < 6; ++i)
        if (a.status[i] != b.status[i] || a.longitude[i] != b.longitude[i] || a.latitude[i] != b.latitude[i] ||
            a.radius[i] != b.radius[i])
            return false;
    return a.plane == b.plane && a.dist == b.dist;
}
void eraseInit();
void eraseShow();
void eraseApply();
void eraseReadConfig();
void eraseWriteConfig();
void eraseSetAttributes(void *record);
void eraseFormatOperator(OperatorNode *node);
void *eraseNewAttributes();
void *eraseNewCurrentAttributes();
void *eraseCopyAttributes(const void *record);
void eraseCopyRecord(void *source, void *destination);
extern int erase_made;
EraseAttributes &erase_current();
EraseAttributes &erase_default();
// Scroll bar positions 0..139 and values.
int erase_value_position(int value, int low, int high);
int erase_position_value(int position, int low, int high);

// ---- index select ----
struct IselectAttributes {
    int ndims;
    char i[80];
    char j[80];
    char k[80];
    int hierarchy;  // 1 all, 2 block, 3 group
    int block;
    int group;
};
void iselectInit();
void iselectShow();
void iselectApply();
void iselectReadConfig();
void iselectWriteConfig();
void iselectSetAttributes(void *record);
void iselectFormatOperator(OperatorNode *node);
void *iselectNewAttributes();
void *iselectNewCurrentAttributes();
void *iselectCopyAttributes(const void *record);
void iselectCopyRecord(void *source, void *destination);
extern int iselect_made;
IselectAttributes &iselect_current();
IselectAttributes &iselect_default();

// ---- curves ----
struct CurveAttributes {
    int lc;  // -1 none (sent as 2)
    int ls;
    int lt;
    int marker;
    int legend;
    int lineout;
    char name[256];
};
constexpr int CURVE_LABELS = 1000;
constexpr int CURVE_PENDING_FIRST = 1000;  // first size of a window's pending table
void curveInit();
void curveShow();
void curveApply();
void curveReadConfig();
void curveWriteConfig();
void curveSetAttributes(void *record);
void curveFormatCommand(int window, int *counter, PlotRecord *plot, int all);
void *curveNewAttributes();
void *curveCopyAttributes(const void *record);
void curveFormatDefaults(char *buffer, std::size_t size);
void curveInitTables();
void curveAddplotMessage(char *text);
void curveAddPending(int window, const char *label, const char *colour, const char *style, int width, int marker,
                     int legend, int lineout, const char *description);
void curveAddPendingPlots(int window);
void curveClearPending(int window);
int curve_pending_count(int window);
const char *curveFindDescription(int window, const char *name);
const char *curveLabel(int n);
extern int curve_made;
CurveAttributes &curve_current();
CurveAttributes &curve_default();

// Every window's records and shell state back to the start (tests).
void attr_windows_reset();
void blockplot_reset_window();
void label_reset_window();
void aslice_reset_window();
void erase_reset_window();
void iselect_reset_window();
void curve_reset_window();
void bnd_reset_window();
void iso_reset_window();

#endif

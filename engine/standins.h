// Stand-ins for calls the engine shell makes into layers that are not built
// yet, so that korvexx links and runs without windows.  Each group is taken
// out by the layer that owns it when that layer lands its real functions.
#ifndef KVX_ENGINE_STANDINS_H
#define KVX_ENGINE_STANDINS_H

#include <cstddef>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

struct _WidgetRec;    // Xt's Widget
struct CmdArg;        // engine/commands/cmdrec.h
struct ExpNode;       // a defvar expression node (engine/data)

// Viewer windows, animation and display files (their modules replace
// these; the display slots themselves are engine/windows).
struct _WidgetRec *OpenDisplay(int *argc, char **argv);
int DFtCreate(const char *type, const char *root, const char *banner, int xres, int yres);
void AnimReset();
void SendAllPlotsToDisplayFiles();
void CloseAllDisplayFiles();

// Curves, lineouts and picks (engine/curves replaces these).  The stand-in
// curve table keeps only which of the 1000 labels (A..Z, AA..ZZ, AAA..ALL;
// case-insensitive) are in use, with no points.
void init_curves();
void InitRefCache();
extern int auto_plot;             // redraw curves after a statement giving a curve
void plot_curves();
int create_curve(int npts, double *x, double *y, const char *name, int copy, int announce);
void delete_window_curves(int window);
const char *curve_label(int index);  // none for a free entry
int curve_exists(int index);
int curve_label_used(const char *text);
int find_curve(const char *text);
int is_curve_label(const char *text);

// The plot manager's redraw steps (its module replaces these).  The defer
// flag is kept; redraws are counted, for the tests of deferred redraws, and
// draw nothing.
int SetDeferRedraw(int flag);   // returns the previous flag
int GetDeferRedraw();
void UpdateDisplay(int slot);
void UpdatePendingDisplays();
void SendActivePlotToDisplayFiles();
int standin_pending_redraws();  // calls of UpdatePendingDisplays so far
void UpdateAllDisplays();

// Display files, printing and saving (their modules replace these).
// The settings of the foutput command, from which a display file is made.
struct FoutputSettings {
    std::string type = "ps";
    std::string root;
    std::string banner;
    bool has_banner = false;
    int width = 0;
    int height = 0;
};
int SetFoutputOption(CmdArg *arg);   // -1 for a bad option
FoutputSettings GetFoutputOptions();
void printwin();
void savewin();

// Mesh operators that defvar expressions request (the mesh-operators
// layer replaces these): each reports that the operator is not available
// and gives -1.
struct OrthoSliceRequest;   // engine/data/expr.h
int IndexSelect(struct MWD *mwd, int mode, const int *ranges, int block, int group);
int OrthogonalSlice(struct MWD *mwd, const struct OrthoSliceRequest *request);
int CalcSlicePoints(const float *origin, const float *normal, const float *up, int mode,
                    const float *min_corner, const float *max_corner, float *points);
int ArbitrarySlice(struct MWD *mwd, int mode, const float *points);
int Reflect(struct MWD *mwd, const float *extents, const int *flags);
int SpecMF(struct MWD *mwd, int mat_beg, int mat_end, int mat_skip, int spec_beg, int spec_end,
           int spec_skip, int flag);
int Segment(int window, struct MWD *mwd, int layer);
int AddVF(struct MWD *mwd, int material, float fraction);
int Resrad(struct MWD *mwd, float radius);
// Material selection of 3-D data (the material surfaces layer replaces it).
int MWD_Matsel3D(struct MWD *mwd, const int *mats, int count, int polygons);

// Brek: DBListDir is declared in brek/brek.h; standins.cpp holds a weak
// definition until Brek's directory listing lands.

// The registrations of the curve commands are a stand-in too (in
// standins.cpp, declared in engine/lang/symtab.h): sym_init_curve registers only
// warning, whose handler is engine/commands/handle_lang's.

#endif

// Stand-ins for calls the engine shell makes into layers that are not built
// yet, so that korvexx links and runs without windows.  Each group is taken
// out by the layer that owns it when that layer lands its real functions.
#ifndef KVX_ENGINE_STANDINS_H
#define KVX_ENGINE_STANDINS_H

#include <cstddef>
#include <string>

#include "brek/brek.h"
#include "ruv/ruv.h"

struct _WidgetRec;    // Xt's Widget
struct _XtAppStruct;  // Xt's XtAppContext

// Brek: DBForceSingle is declared in brek/brek.h and defined in
// standins.cpp until Brek's file opening lands it.

// qulex filter (the Brek qulex filter replaces this).
int f_qulex_open(DBfile *file, const char *filter_name);

// The RuvDraw widget's context setter (the widget module replaces it):
void RuvDrawSetAppContext(struct _XtAppStruct *app);

// Viewer windows, views and plot lists (engine/windows replaces these).
int WindowsEnabled();
void DisableWindows();
struct _WidgetRec *OpenDisplay(int *argc, char **argv);
void InitDisplays();
int DFtCreate(const char *type, const char *root, const char *banner, int xres, int yres);
int Open(const char *name);
void AnimReset();
void SendAllPlotsToDisplayFiles();
void CloseAllDisplays();
void CloseAllDisplayFiles();
void FreeAllTimeStates();
void ColorFreeAll();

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

// Aliases of the command handlers (the alias module replaces this).
void expand_line_aliases(std::string &line, std::size_t capacity);

// Link to the front end (the engine's link module replaces this).
void ConnectToGUI(const char *host, const char *port);

// Viewer windows: the redraw steps of the statement runner and handlers
// (engine/windows replaces these).  The defer flag is kept; redraws are
// counted, for the tests of deferred redraws, and draw nothing.
int SetDeferRedraw(int flag);   // returns the previous flag
int GetDeferRedraw();
void UpdateDisplay(int slot);
void UpdatePendingDisplays();
void SendActivePlotToDisplayFiles();
int GetActiveDisplay();
int standin_pending_redraws();  // calls of UpdatePendingDisplays so far
// Colour names: the eleven basic names (black 0 ... grey 10) in every window.
void ColorSymInit();
int ColorNameToIndex(int slot, const char *name);

// Defined variables (engine/data replaces this): the per-statement pools of
// expression leaves and nodes.
void expr_pools_reset();

// The command registrations of the engine's own commands and of the curve
// commands are stand-ins too (in standins.cpp, declared in engine/symtab.h):
// sym_init_korvex registers only end, quit, end_of_stdin, echo and source;
// sym_init_curve registers nothing.  The defvar expression builders
// (handle_expr_*, engine/syntax.h) fold numbers for + - * / ^ and negation
// and otherwise give none; handle_expand_alias gives none.

#endif

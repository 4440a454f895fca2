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

// Curves, lineouts and picks (engine/curves replaces these).
void init_curves();
void InitRefCache();

// Aliases of the command handlers (the alias module replaces this).
void expand_line_aliases(std::string &line, std::size_t capacity);

// Link to the front end (the engine's link module replaces this).
void ConnectToGUI(const char *host, const char *port);

// Parser, evaluator and command handlers (the command-language core
// replaces these).  The stand-in statement runner reads one statement and
// knows only end, quit, end_of_stdin, echo and source.
struct PtCell;
PtCell *run_statement(int toplevel);
PtCell *pt_freetree(PtCell *tree);

#endif

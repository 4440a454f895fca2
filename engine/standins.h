// Stand-ins for calls the engine shell makes into layers that are not built
// yet, so that korvexx links and runs without windows.  Each group is taken
// out by the layer that owns it when that layer lands its real functions.
#ifndef KVX_ENGINE_STANDINS_H
#define KVX_ENGINE_STANDINS_H

#include <cstddef>
#include <string>
#include <vector>

#include "brek/brek.h"
#include "ruv/ruv.h"

struct _WidgetRec;    // Xt's Widget
struct _XtAppStruct;  // Xt's XtAppContext
struct CmdArg;        // engine/commands/cmdrec.h
struct ExpNode;       // a defvar expression node (engine/data)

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

void UpdateAllDisplays();
int DisplayHasPlots(int slot);
void PropagateLockedView(int slot);

// Viewer windows: what the command executor calls (engine/windows replaces
// these).  No data file can be opened yet, so no window has one.
void CloseWindowDB(int slot);
const char *GetWindowDBPath(int slot);  // none: no data file open
int SetWindowDBDir(int slot, const char *path);
DBfile *GetWindowDB(int slot);
int OpenLiveLink(const char *name);
int CloseLiveLink(const char *name);
int ContinueLiveLink(const char *name);
int PauseLiveLink(const char *name);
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
int SetBlockOption(CmdArg *arg);
int SetBndOption(CmdArg *arg);
int SetIsoOption(CmdArg *arg);
int SetLabelOption(CmdArg *arg);
int SetMeshOption(CmdArg *arg);
int SetIsofillOption(CmdArg *arg);
int SetPickOption(CmdArg *arg);
int SetRectOption(CmdArg *arg);
int SetRibbonOption(CmdArg *arg);
int SetBndfillOption(CmdArg *arg);
int SetStreamOption(CmdArg *arg);
int SetSurfOption(CmdArg *arg);
int SetTopolOption(CmdArg *arg);
int SetVecOption(CmdArg *arg);
// The material and species selections are kept per slot (DisplayDBState
// below).
void SetDBNoMats(int slot);
void SetDBMats(int slot, const int *numbers, int count, int all);
void ResetDBMatspecies(int slot);
void SetDBMatspecies(int slot, int material, const int *species, int count, int all);
int Reset(int option);

// Viewer windows: each display slot's database and selections as the data
// readers use them (engine/windows replaces these).  A slot starts with no
// database and with every material, block and group selected.  Tests give a
// slot its file with SetTimeState and its selections with the Set* calls.
constexpr int MAX_DISPLAYS = 26;   // display slots 0..25
struct DisplayDBState {
    DBfile *handle = nullptr;      // the current time state's file, or none
    std::string path;              // its name; empty: no database
    std::vector<int> mats;         // selected material numbers
    int allmats = 1;               // 1: every material, whatever mats holds
    std::vector<int> specmats;     // materials that carry a species selection
    std::vector<int> blocks;       // selected block numbers (from blockorigin)
    int allblocks = 1;
    std::vector<int> groups;       // selected group numbers (from grouporigin)
    int allgroups = 1;
    int blockorigin = 1;           // numbering origins of the data last read
    int grouporigin = 1;
};
// A copy of a slot's state made for one read.
typedef DisplayDBState DBSelection;
int ValidDisplayId(int slot);                  // nonzero for 0..MAX_DISPLAYS-1
DisplayDBState *GetDisplayDBState(int slot);   // none for an invalid slot
// The slot's database becomes the one file (kind 5 a file, 4 a live link);
// the handle stays the caller's.
void SetTimeState(int slot, DBfile *handle, int kind, const char *path);
// A new copy of the slot's state (this stand-in does not fill the block and
// group lists from data); none for an invalid slot.
DBSelection *SnapshotDBSelection(int slot, const struct MWD *data);
void FreeDBSelection(DBSelection *sel);        // none is accepted
// New copies (free) of the selected block or group numbers with their count
// and the all flag; none when the list is empty.
int *GetDBBlocks(int slot, int *count, int *all);
int *GetDBGroups(int slot, int *count, int *all);
// With all set: every block (group) and no list; else the list replaces
// the old one and the all flag is left as it was.
void SetDBBlocks(int slot, const int *list, int count, int all);
void SetDBNoBlocks(int slot);                  // no list, all flag cleared
void ResetDBBlocks(int slot);                  // no list, all flag set
void SetDBGroups(int slot, const int *list, int count, int all);
void SetDBNoGroups(int slot);
void ResetDBGroups(int slot);

// Plot drawing (engine/plots replaces this).
void Annotate(int slot);

// Defined variables (engine/data replaces these): the per-statement pools
// of expression leaves and nodes, and the definitions (none are kept).
void expr_pools_reset();
void defvar_list();
int defvar_print(const char *name);
int defvar_define(int window, const char *name, ExpNode *root);
int defvar_exists(const char *name);
// Whether the expression being evaluated needs materials (always 0 here).
int defvar_needs_mats();

// Brek: DBListDir is declared in brek/brek.h; standins.cpp holds a weak
// definition until Brek's directory listing lands.

// The registrations of the curve commands are a stand-in too (in
// standins.cpp, declared in engine/lang/symtab.h): sym_init_curve registers only
// warning, whose handler is engine/commands/handle_lang's.  The defvar expression
// builders (handle_expr_*, engine/lang/syntax.h) fold numbers for + - * / ^ and
// negation and otherwise give none.

#endif

// A window's databases and selections: the ring of time states (files and
// live links), the material, species, block and group selections, the
// centring and the slice transform; opening files and live links.
#ifndef KVX_ENGINE_WINDOWS_DBSTATE_H
#define KVX_ENGINE_WINDOWS_DBSTATE_H

#include <string>
#include <vector>

#include "brek/brek.h"
#include "engine/data/window_db.h"

struct MWD;

constexpr int MAX_MATERIAL_NUMBER = 2048;
constexpr int MAX_MATSPECIES = 2048;

// The records of a window's time states and selections (TimeState,
// DisplayDBState) are the data layer's (engine/data/window_db.h).

struct IndexList {
    int all;
    int *values;
    int count;
};
struct DBSelectionPair {
    DBSelection *selection;
    IndexList *list;
};

// Databases and time states.
void InitWindowState(int slot);
void ResetWindowState(int slot);
void CopyWindowDBState(int from, int to);
DisplayDBState *GetDisplayDBState(int slot);   // none for a bad slot
// The ring becomes one entry.  A handle given here stays the caller's:
// the windows close only the handles they opened themselves.
void SetTimeState(int slot, DBfile *handle, int kind, const char *path);
void AddTimeState(int slot, DBfile *handle, int kind, const char *path, const char *dir);
// The entry added last goes again (its frame could not be made).
void DropLastTimeState(int slot);
int GotoTimeState(int slot, int n);
int NextTimeState(int slot);
int PrevTimeState(int slot);
int OpenTimeStateDB(int slot);
void CloseWindowDB(int slot);
// The current entry's handle, opened when it has none.  A file put in its
// place or written since the handle was opened (its version moved,
// engine/data/window_db.h) is read anew first, for every window and frame
// that held the handle, saying so once.  One that cannot be opened now is
// said once for its version: the old handle is kept while it still reads
// the file it opened (the name is gone or names another file now); a file
// written over in place gives none until it can be read whole.
DBfile *GetWindowDB(int slot);
// At the end of a statement: the current file of every window that shows
// plots is read anew when it changed on disk, as GetWindowDB reads it.
void CheckShownFiles();
// Whether the window's current file was read anew (GetWindowDB,
// CheckShownFiles) since the last call, which clears it: its plots and
// header are to be drawn again from the new file.  The window's other
// frames that held the old file are made to be built again when shown.
bool TakeWindowReadAgain(int slot);
const char *GetWindowDBPath(int slot);
int GetWindowDBKind(int slot);
int SetWindowDBDir(int slot, const char *dir);
long GetFileMtime(const char *path);
// The file's version (engine/data/window_db.h); when the file cannot be
// examined, GetFileMtime's message and the version zero.
FileVersion GetFileVersion(const char *path);
void ForgetDB(DBfile *handle);
// At the end of each outermost statement: the handles of files that were
// read anew under their names (GetWindowDB) are let go, closed when no
// entry holds them.
void ReleaseReplacedHandles();
void FreeAllTimeStates();
int GetDBCycleTime(int slot, float *time, int *cycle, int *third);
int HandleReferences(DBfile *handle);   // time-state entries holding it
int Open(const char *name);             // 0, or -1 after its message
int OpenLiveLink(const char *name);
int CloseLiveLink(const char *name);
int ContinueLiveLink(const char *name);
int PauseLiveLink(const char *name);
// At the end of each outermost statement: what was kept of the state of a
// simulation that runs (not paused) goes, since it may move on before the
// next; and every live link whose connection broke (an answer that could
// not be read, or a simulation silent too long) is closed as simclose
// closes it, each with one message.
void CloseLostLiveLinks();
// Keeps, first in names, those of the count malloc'd names that open as
// data files, freeing the others; their number.  std::bad_alloc, every
// name freed, when memory ran out while they were tried.
int KeepOpenableFiles(char **names, int count);

// Selections (slot given).
void SetDBNoMats(int slot);
void SetDBMats(int slot, const int *numbers, int count, int all);
int *GetDBMats(int slot, int *count);
void ResetDBMatspecies(int slot);
void SetDBMatspecies(int slot, int material, const int *species, int count, int all);
int *GetDBMatspecies(int slot, int material, int *count);
int *GetDBMatspeciesMats(int slot, int *count);
void SetDBNoBlocks(int slot);
int SetDBBlocks(int slot, const int *list, int count, int all);
void ResetDBBlocks(int slot);
int *GetDBBlocks(int slot, int *count, int *all);
void SetDBNoGroups(int slot);
int SetDBGroups(int slot, const int *list, int count, int all);
void ResetDBGroups(int slot);
int *GetDBGroups(int slot, int *count, int *all);
int SetDBCentering(int slot, int code);
int ResetDBCentering(int slot);
int GetDBCentering(int slot);
void ResetSliceTransform(int slot);
int SetSliceTransform(int slot, const float plane[4], const float to_plane[16], const float to_world[16]);
int GetSliceTransform(int slot, float plane[4], float to_plane[16], float to_world[16]);
// The stamp of data just read for the window (engine/data/window_db.h),
// the files it came from given by the kept-data store's record of them
// (MwdSources::record, engine/data/mwd_cache.h): 0, or -1 for a bad slot
// (the stamp is then none).
int GetWindowDataStamp(int slot, unsigned long sources, WindowDataStamp *stamp);
// Whether what was worked out under the stamp is of the data the window
// shows now: no data event of the window and no definition made since,
// and every file the data came from as it was.  False for no stamp.
bool WindowDataCurrent(int slot, const WindowDataStamp &stamp);
DBSelection *SnapshotDBSelection(int slot, const MWD *data);
void FreeDBSelection(DBSelection *sel);
int *CollectMaterialNumbers(const MWD *data, int *count);
// The materials a plot of the variable is drawn with: a defined
// variable's own list (the defined variables install the lookup), else the
// active window's selection, else the materials the data has.  The list is
// new (free it); all is 1 only when even the data has none.
int SelectMaterialsOfVar(const char *name, const MWD *data, int *all, int **list, int *count);
void SetDefvarMatlistLookup(int (*fn)(const char *name, int **list, int *count));
IndexList *NewIndexList(int all, const int *values, int count);
void FreeIndexList(IndexList *list);
DBSelectionPair *NewDBSelectionPair(int slot, IndexList *list, const MWD *data);
void FreeDBSelectionPair(DBSelectionPair *pair);
int Reset(int keyword);
int Show(int keyword);
void ShowStatus();
// Prints the smallest and largest value of a variable over the window's
// selected blocks; 0, or -1 after its message.
int minmax(const char *name);

#endif

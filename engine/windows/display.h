// The engine's per-window state, without X: the 26 display slots, each
// with its frame ring and plot list, databases and selections, view, plot
// options, colours, lights and annotation settings (display_state.h).
//
// Slots are 0-based inside the engine (0-15 viewer windows, 16-19 display
// files, 20-25 powerwall tiles); the workstation of slot N is N + 1.  Every
// operation checks its slot; a bad one changes nothing.
#ifndef KVX_ENGINE_WINDOWS_DISPLAY_H
#define KVX_ENGINE_WINDOWS_DISPLAY_H

constexpr int MAX_DISPLAYS = 26;         // display slots 0..25
constexpr int MAX_WINDOWS = 16;          // screen windows 0..15
constexpr int PICK_ASLICE_SLOTS = 20;    // slots that start allowing aslice in slice pick mode
constexpr int MODE_SLICEPICK = 153;      // the winmode code of slice pick mode

// Display slots.
int WindowsEnabled();
void DisableWindows();
void InitDisplays();
int windows_initialised();              // InitDisplays has run
int ValidDisplayId(int slot);
int winnew(int slot);
int CreateFileDisplay(int slot);
int windel(int slot, int destroy_widget);
int ActivateDisplay(int slot);          // 0, 1 not initialised, 2 no such slot
int winset(int slot);
void SetActivateNotify(int flag);
int GetActivateNotify();
int GetActiveDisplay();
int DisplayExists(int slot);
int GetFreeDisplay();
int *ListDisplays(int *count);          // new array (free), none when none exist
int winnum(int n);                      // n of 1, 2, 4, 8, 9, 16; none deleted
int clear(int slot);
void ClearAllDisplays();
void CloseAllDisplays();
int GetDisplaySize(int slot, float *xmin, float *xmax, float *ymin, float *ymax);
int GetWindowWorkstation(int slot);
int GetWindowViewindex0(int slot);
int GetWindowViewindex1(int slot);
int GetWindowViewindex2(int slot);
int GetWindowViewindex3(int slot);
int SetDisplayRank(int slot, int rank);
int GetDisplayRank(int slot);
int SetDisplay2dMode(int slot, int mode);
int GetDisplay2dMode(int slot);         // the winmode code; 153 is slice pick
// Lets the aslice builder run in slice pick mode (1 at start for slots
// below PICK_ASLICE_SLOTS, 0 for the powerwall tiles).
void SetPickAsliceAllowed(int slot, int flag);
int GetPickAsliceAllowed(int slot);
int SetDisplaySpinMode(int slot, int mode);
int GetDisplaySpinMode(int slot);
int DisplayHasWorkstation(int slot);
int WorkstationHasDisplay(int ws);
int DisplayHasPlots(int slot);
void SetDefaultDisplayDriver(int type);
int SetDisplayDriver(int ws, int type);
int GetDisplayDriver(int ws);
void SetOptim2d(const char *word);
int GetDisplayOptim2d();
void CheckDisplayDriver(int slot);
void SetWinidGiven(int flag);           // the front end owns the windows
int GetWinidGiven();

// Powerwall settings (the powerwall display is never opened).
int GetPowerwallOpen();
// Posts window `slot` on its tile; -1 while the wall is closed.
int PostDisplayToPowerwall(int slot, int flag);
int SetPowerwallLayout(int layout);      // 1..6; maps every window to tile 1
int GetPowerwallLayout();
int SetPowerwallTile(int tile);          // 1..layout, else 1; the tile set
int GetPowerwallTile();
int MapWindowToPowerwallTile(int window);  // window 1..16 to the current tile
int GetPowerwallWindowTile(int window);
void SetPowerwallFollow(int flag);
int GetPowerwallFollow();
void SetPowerwallReplot(int flag);
int GetPowerwallReplot();

#endif

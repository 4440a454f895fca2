// Pictures out of the engine: display files, which receive a copy of every
// picture the windows show (a growing PostScript file or a numbered series
// of images), and the save and print settings with the operations that
// write or print the active window.
//
// Display files use the slots 16..19 and their workstations; saves render
// off screen through slot 18.
#ifndef KVX_ENGINE_WINDOWS_OUTPUT_H
#define KVX_ENGINE_WINDOWS_OUTPUT_H

#include <string>

struct CmdArg;  // engine/windows/option_arg.h

// ------------------------------------------------------------ display files

// The settings of the foutput command, from which a display file is made.
struct FoutputSettings {
    std::string type = "ps";
    std::string root = "korvex";
    std::string banner;
    bool has_banner = false;
    int width = 0;
    int height = 0;
};
// One option of the foutput record; 1 stored, -1 refused after its message
// (a refused option leaves the display file uncreated).
int SetFoutputOption(CmdArg *arg);
FoutputSettings GetFoutputOptions();

// 0 made; 1 the type cannot be drawn (reported); -1 otherwise (reported,
// except for a missing type or root or a type not in the table).
int DFtCreate(const char *type, const char *root, const char *banner, int xres, int yres);
// 0; 1 no display file open; -1 a bad slot.
int DFtSetWindow(int slot);
// 0; 2 no display file open; -1 the picture could not be written.
int DFtDraw(int structure);
// 0 (also when none is open); -1 after "(DFtClose) -- Internal error".
int DFtClose();
// The open display file's slot, or -1.
int DisplayFileSlot();

// Depth 24 and the size in pixels for an off-screen workstation about to
// be opened (a closed workstation keeps the driver it last had).
void SetOffscreenAttributes(int ws, int width, int height);
// A slot without a screen window made to show the window's picture on its
// own workstation: view state, background and foreground, rank, view,
// colour table and lights of the window.
void ShowWindowOnSlot(int file_slot, int window);
// Depth cue of the slot's workstation from the slot's view: on for a 3-D
// slot, scaled to the distance between its front and back planes; off
// otherwise.
void SetSlotDepthCue(int slot);

// The window's current picture to the open display file (nothing while
// redraws are deferred, for a slot that does not exist or has no plots).
void SendPlotToDisplayFiles(int slot);
void SendActivePlotToDisplayFiles();
void SendAllPlotsToDisplayFiles();
void CloseAllDisplayFiles();
// Whether a display file of this run could not be created or written
// (each such failure was told).
bool DisplayFilesFailed();
// Whether an image display file of width x height pixels can be drawn:
// false, after a message from who naming the limit, when the off-screen
// driver makes no picture that large.
bool DisplayFileResolutionFits(const char *who, int width, int height);

// ------------------------------------------------------------ save and print

constexpr int OUTPUT_SETTINGS = 8;           // indexes 0..7 of either set
constexpr int OUTPUT_RES_MIN = 100, OUTPUT_RES_MAX = 4096;
constexpr int SCRATCH_SLOT = 18;             // the off-screen save's display

struct SaveSettings {
    std::string root = "korvex";             // 0
    std::string type = "ps";                 // 1
    int family = 0;                          // 2
    int capture = 1;                         // 3
    int xres = 1024, yres = 1024;            // 4, 5
    std::string banner;                      // 6
    int tiled = 0;                           // 7
    int counter = 0;                         // family members written since the root changed
};
struct PrintSettings {
    std::string printer = "ps";              // 0
    std::string type = "ps";                 // 1
    int capture = 1;                         // 2
    int xres = 1024, yres = 1024;            // 3, 4
    std::string banner;                      // 5
    std::string command = "lpr -P";          // 6
    int tiled = 0;                           // 7
};

// Text settings take the text form, the others the integer form; an index
// outside 0..7 or the wrong form gives -1.
int SetSavewinOption(int index, const char *text);
int SetSavewinOption(int index, int value);
int SetPrintwinOption(int index, const char *text);
int SetPrintwinOption(int index, int value);
const SaveSettings &GetSavewinSettings();
const PrintSettings &GetPrintwinSettings();
// Back to the settings of a fresh engine (tests).
void ResetOutputSettings();

// Saves or prints the active window with the stored settings; 0 when the
// picture was written (or printed), -1 after a message.
int savewin();
int printwin();

// Renders the window off screen at the save resolution and writes it
// (raster: "ps" in place of the save type); 0 or -1.
int SaveOffscreen(int slot, int raster, const char *name);
// Every window with plots, one tile each, joined into one picture; 0 or -1.
int SaveTiled(const char *name);
// The window's geometry as "NAME.stl"; 0 or -1.
int SaveSTL(int slot, const char *name);
// The part of path up to and including its last '/', or "".
std::string PathDirectory(const std::string &path);
// 1 writable; -1 the current directory is not; -2 the directory is not;
// -3 it does not exist.
int CheckWritable(const char *directory);

#endif

// What the command line set for the whole run (front-end mode, the
// monitor, the display file, the shared colour map, the graphics' open
// record, the toolkit's context), read by every folder and set by the
// program's start-up; and the run's orderly end, which any command may ask
// for.
#ifndef KVX_ENGINE_RUN_SETTINGS_H
#define KVX_ENGINE_RUN_SETTINGS_H

#include <string>

#include "ruv/ruv.h"

constexpr const char *KORVEX_VERSION = "4.1.1";

// Exit statuses of korvexx.
constexpr int EXIT_ORDERLY = 0;
constexpr int EXIT_OPTION_ERROR = 1;       // option, display or display-file error
constexpr int EXIT_VERSION_MISMATCH = 5;   // the front end is another version
constexpr int EXIT_LINK_FAILURE = 255;     // the front-end connection failed

// Width and height of a display file made from the command line.
constexpr int DEFAULT_RESOLUTION = 500;

// The display file asked for on the command line (-ps, -ppm, ... -res).
struct StartupDisplayFile {
    std::string type;     // "ps", "rps", "tif", "rgb" or "ppm"; empty: none
    std::string root;     // root name of the files
    std::string banner;   // -banner text
    bool has_banner = false;
    int width = DEFAULT_RESOLUTION;
    int height = DEFAULT_RESOLUTION;
};

// Colour-map values shared with the front end's windows (-cmap).
struct StartupColormap {
    int colormap = 0;        // X colormap A
    int first_cell = 0;      // first colour cell B
    int default_colors = 1;  // 0 once -cmap was given
};

struct RunSettings {
    int front_end_mode = 0;  // -v: lines for the front end are printed
    int monitor = 0;
    StartupDisplayFile display_file;
    StartupColormap colormap;
    RuvOpenRecord open_record = {0, 0, 0, 0x00FFFFFFu, 0u, nullptr};
    struct _XtAppStruct *app_context = nullptr;  // none without windows
};

// The settings, for the start-up to fill.
RunSettings &RunSettingsToSet();

int GetMonitor();
int ToggleMonitor();
// Front-end message mode (-v): lines for the front end are printed.
int GetFrontEndMode();
const StartupDisplayFile &GetStartupDisplayFile();
const StartupColormap &GetStartupColormap();
const RuvOpenRecord &GetStartupOpenRecord();
// The X toolkit's context, none while the engine runs without windows.
struct _XtAppStruct *GetStartupAppContext();

// The orderly end: what the program installed closes the display files,
// windows, graphics and log and gives the status to exit with; exits.
[[noreturn]] void CleanExit(int status);
void SetOrderlyEnd(int (*close_all)(int status));

#endif

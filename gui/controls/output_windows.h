// The save and print windows: the options with which the engine writes the
// active window into a file or prints it, sent as savewin and printwin
// option lines, and the commands that save or print the active window.
// Both keep one global option set in three records: loaded (defaults and
// settings file), applied (last sent; written to the settings) and current
// (what the controls show).
#ifndef KVX_GUI_OUTPUT_WINDOWS_H
#define KVX_GUI_OUTPUT_WINDOWS_H

// Resolutions entered in the windows or read from the settings.
constexpr int OUTPUT_RES_MIN = 100;
constexpr int OUTPUT_RES_MAX = 4096;

enum SaveFileType { SAVE_RASTER_PS, SAVE_VECTOR_PS, SAVE_RGB, SAVE_TIFF, SAVE_PPM, SAVE_STL, SAVE_FILE_TYPES };

struct SaveOptions {
    char file[512];
    int type;     // SaveFileType
    int family;
    int autosave;
    int tiled;
    int capture;
    int width;
    int height;
    int aspect;
    char banner[80];
};

struct PrintOptions {
    char printer[80];
    int command;  // 0 "lpr -P", 1 "lp -d"
    int type;     // 0 raster PostScript, 1 vector PostScript
    int capture;
    int xres;
    int yres;
    int tiled;
    char banner[80];
};

SaveOptions &save_loaded();
SaveOptions &save_applied();
SaveOptions &save_current();
PrintOptions &print_loaded();
PrintOptions &print_applied();
PrintOptions &print_current();
// Back to unbuilt with the compiled defaults (tests).
void output_windows_reset();
// The windows' shells exist (Auto update applies only built windows).
bool save_window_built();
bool print_window_built();

void saveInit();
void saveReadConfig();
void saveLoadConfig();
void saveShow();
void saveApply();
void saveSendCommand();
void saveSaveWindow();
// After a drawing of the window: saves it when auto save is applied.
void saveAutoSave(int window);
void saveGetFamily(int *family);
void saveWriteConfig();

void printInit();
void printReadConfig();
void printLoadConfig();
void printShow();
void printApply();
void printSendCommand();
void printPrintWindow();
void printWriteConfig();

#endif

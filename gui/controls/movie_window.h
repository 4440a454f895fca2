// The movie window and the movie tips window.  The movie window writes an
// engine command file that rebuilds the active window in a fresh engine
// run and steps through a range of its file family, then starts the
// script movie_generate of the installation on it; the script reports
// back by SIGUSR2 (images made) and SIGUSR1 (finished).  The tips window
// shows the installation's MPEGTIPS text.
#ifndef KVX_GUI_MOVIE_WINDOW_H
#define KVX_GUI_MOVIE_WINDOW_H

#include <X11/Intrinsic.h>

#include <cstdio>
#include <string>
#include <vector>

constexpr int MOVIE_SIZE_MIN = 100;
constexpr int MOVIE_SIZE_MAX = 4096;
constexpr int MOVIE_SIZE_DEFAULT = 480;

struct MovieOptions {
    char file[512];     // root name of the command file and the images
    int type;           // 0 SGI RGB images, 2 TIFF images
    int generate_now;
    int start, end, increment;  // 0-based positions in the window's family
    int width, height;  // pixels
};

// The engine view captured from "show view".
struct MovieView {
    int rank;
    float rotation[16];
    float longitude, latitude;
    float window3[6];
    int center_on;
    float center[3];
    float mapping[16];
    float pan[2];
    float zoom3;
    int perspective, fullframe, flipxy;
    float window[4];
    float viewport[4];
    char timeformat[64];
};

MovieOptions &movie_loaded();
MovieOptions &movie_current();
MovieView &movie_view();
// Back to the compiled defaults, shells destroyed (tests).
void movie_window_reset();

void movieInit();
void movieReadConfig();
void movieWriteConfig();
void movieShow();
void movieSetEngine(const char *executable);
void movieSetLauncher(const char *prefix);
void movieParseViewInfo(char **lines, int count);

// The Generate button's steps (the window pops down after them).
void movieGenerateCB();
// The checks of the values against a family of `last` + 1 positions; 0,
// or -1 with the first failure shown.
int movieCheckValues(const MovieOptions &m, int last);
// The engine commands that rebuild the active window and step its frames,
// written to the stream (the view is taken as captured).
void movieWriteCommands(FILE *stream, const MovieOptions &m);
// The view lines of a captured view.
std::string movie_view_text(const MovieView &v);
// The window count "winnum" is sent with for a highest window in use.
int movie_window_count(int highest);
// The script's argument vector, and the command shown for a later run.
std::vector<std::string> movie_script_argv(const MovieOptions &m, bool with_pid);
std::string movie_deferred_command(const MovieOptions &m);
// The process id of the last script started (-1 none).
int movie_last_child();

// The signal handlers only note the signals; the event loop shows the
// report.  Installed by the main routine before its loop starts.
void movieFinishedHandler(int signal);
void movieSucceededHandler(int signal);
void movie_install_handlers(XtAppContext app);
// Shows the report of a noted SIGUSR1 (the event loop calls this).
void movie_report_signals();

void movietipsInit();
void movietipsShow();
void movietipsWriteConfig();
// The tips text as the window shows it: '#' starts a line, a single line
// break joins lines with a blank, an empty line ends a paragraph.
std::string movie_tips_text(const std::string &file_text);

#endif

// Stand-ins for the front end's windows that are not built yet: the main
// window, the output and message windows, the command log, the movie,
// palette, lighting, annotation, curve and reflection windows.  Each keeps
// the name and arguments of the function that will replace it, records its
// calls (tests read the record), and does the least that keeps the front
// end usable: messages and output go to the terminal.
#ifndef KVX_GUI_STANDINS_H
#define KVX_GUI_STANDINS_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// Every stand-in call, as "name args".
std::vector<std::string> &gui_standin_calls();
// Text handed to the output window, in order.
std::string &gui_output_text();
// When set, output and messages are recorded only, not printed.
void gui_standins_quiet(bool quiet);

extern int active_window;  // front-end numbering, 1-based

// kind 0 error, 1 warning, 2 information.
void show_message(int kind, const char *text);
void output_append_text(const char *text);
void command_log_append(const char *text);
void show_busy_indicator(int on);
int proc_cleared_message(char *text);
int proc_newframe_message(char *text);
void draw_stopwatch(double tens, double units);
int plot_type_index(const char *name);
void curveAddplotMessage(char *text);
void reflAddplotMessage(char *text);
void proc_menu_message(char *line);
void movieParseViewInfo(char **lines, int count);
void movieSetEngine(const char *executable);
void movieSetLauncher(const char *prefix);
void set_active_window(int window, int send);
void delete_active_window(int send);
void lightCopyWindow(int from, int to);
void annotCopyWindow(int from, int to);
void palette_copy_message(int source, int destination);
void preferences_software_renderer();
// The main window: a form in the shell, realised, so that the shell has an
// X window whose id the engine is given.
Widget main_window_init(Widget shell, const char *geometry);

#endif

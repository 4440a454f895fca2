// The main window: its shell and widgets, its menus and buttons, and the
// top-level widget every window hangs from.
#ifndef KVX_GUI_MAIN_WINDOW_H
#define KVX_GUI_MAIN_WINDOW_H

#include <X11/Intrinsic.h>
#include <string>

// The top-level widget all windows hang from (set at start-up).
extern Widget korvex_top_level;

Widget main_window_init(Widget top, const char *geometry);
Widget create_main_shell(Widget top, const char *geometry);
Widget main_shell_widget();
Widget main_active_plots_list();
Widget main_draw_button();
// Draw stands out while the active window holds plots not yet drawn (with
// Auto update off, a new plot waits for it).
void main_show_undrawn(int undrawn);
Widget main_notepad_form();
Widget main_output_button();
Widget main_selected_files_list();
Widget main_time_scale();
Widget main_time_text();
// The file buttons: 0 Open, 1 Replace, 2 Overlay.
Widget main_file_button(int button);
Widget main_plots_menu_bar();
Widget main_operators_menu_bar();
// The frame buttons: 0 FRev, 1 Back, 2 Play, 3 Stop, 4 FAdv.
Widget main_vcr_button(int button);
void main_show_window_button(int window, int show);
void create_window_buttons();
void refresh_main_window();
void proc_menu_message(char *line);
void send_view_mode();
void auto_update_all();
int window_has_plot_type(int window, int by_operator, int type);
void show_busy_indicator(int on);
void popup_variables_menu(Widget w, XtPointer menu, XEvent *event, Boolean *go_on);
void show_attribute_window(const char *number);
std::string main_window_title(const char *version);
void hide_show_plots();
void delete_plots();
void draw_plots();

void set_main_layout(int horizontal);

#endif

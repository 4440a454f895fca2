// korvex, the front end: its shell and its link to the engine.
//
// The front end starts the engine korvexx as a child (directly, or through
// mpirun or prun), lets it connect back twice over TCP, and from then on
// talks to it only through those connections: command lines one way, one
// line per prompt; output lines the other way, sorted by their prefixes
// through the message table.  It keeps its windows' settings in one text
// file, .korvexconfig.
//
// In the order a caller uses it: options, settings, start-up, the engine's
// process and connections, the output reader, the send queue, the exit.
#ifndef KVX_GUI_KORVEX_H
#define KVX_GUI_KORVEX_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Version
// ---------------------------------------------------------------------------

constexpr const char *KORVEX_VERSION = "4.1.1";

// ---------------------------------------------------------------------------
// Option parser
// ---------------------------------------------------------------------------

// Takes one option out of (*argc, argv).  The pattern is the option's
// name for a flag, or name ":" type with type s (string, result is a
// malloc'd copy of the value's first word, char **), i (int *), f (float *),
// d (double *) or c (char *).  Returns 1 found, 0 absent (result
// untouched), -1 bad pattern, -2 value missing, -3 value does not
// convert (nothing removed on error).  Entry 0 is never looked at.
int getarg(void *result, int *argc, char **argv, const char *spec, int remove);
int getarg_remove(void *result, int *argc, char **argv, const char *spec);
int getarg_keep(void *result, int *argc, char **argv, const char *spec);
void remove_argument(int *argc, char **argv, int index);

// ---------------------------------------------------------------------------
// Configuration store and settings file
// ---------------------------------------------------------------------------

struct ConfigEntry {
    char *key;
    char *value;
    ConfigEntry *next;
};

struct ConfigSection {
    char *name;
    ConfigEntry *entries;  // newest first
    ConfigSection *next;
};

constexpr const char *CONFIG_FILE_NAME = ".korvexconfig";
// Section name, ".", and key are padded to this width; the value starts
// in the column after it.
constexpr int CONFIG_KEY_COLUMN = 20;

extern ConfigSection *config_sections;  // newest section first

ConfigEntry *config_new_entry(const char *key, const char *value, ConfigEntry *chain);
void config_add_section(const char *name, ConfigEntry *chain);
ConfigEntry *config_find_section(const char *name);
void config_add_entry(const char *section, const char *key, const char *value);
void config_set_value(const char *section, const char *key, const char *value);
void config_free();

// The settings path: "$HOME/.korvexconfig"; a ".korvexconfig" in the
// working directory is preferred only when it is a regular file owned by
// the user and not writable by group or others.  Chosen once.
const std::string &config_find_path();
// Forgets the chosen path (tests, and a changed HOME).
void config_reset_path();

// Returns 0, -1 when the file is missing or cannot be opened, -2 when it
// could not be read whole (the store is then left empty).  A file that is
// not text (holds NUL bytes) gives -3 and an empty store.  Every failure
// other than a missing file is reported with show_message.
int config_read();
// Parses a settings text into the store (appending) and upgrades it.
void config_parse_text(const char *text, std::size_t length);
// Writes the store to a temporary file next to the settings path and
// renames it over the path, so a failed write never leaves a cut file.
// Returns 0 or -1.
int config_write();
// The file's text for the store, as config_write writes it.
std::string config_format();

void parse_version(const char *text, int *major, int *minor, int *patch);
void config_upgrade();

// X geometry services of the window readers and writers.
void get_window_geometry(Widget w, char *buffer, int *visible);
void merge_geometry(const char *settings, char *buffer);

// ---------------------------------------------------------------------------
// Start-up and exit
// ---------------------------------------------------------------------------

// Window-manager allowances, by the X server's vendor string.
struct WindowManagerAllowance {
    int x_offset, y_offset;
    int title_height, border;
};
WindowManagerAllowance wm_allowance(const char *vendor);

// The main window's placement for a screen of width x height and the
// geometry option (or none): fills the main window's geometry text.
struct MainPlacement {
    int screen_width, screen_height;
    int x_offset, y_offset;
    char geometry[64];
};
MainPlacement place_main_window(int screen_width, int screen_height,
                                const WindowManagerAllowance &wm, const char *geometry);

constexpr int PRIVATE_COLOR_CELLS = 84;
constexpr int INTERFACE_COLORS = 20;
extern int private_colormap;       // 1 on a colour-mapped default visual
extern Colormap colormap_in_use;
extern int first_private_cell;
extern int posting_allowed;

// Hands the resources "korvex*ruvDraw.background" and "...foreground" to
// the palette as the engine's default window colours when they differ
// from the front end's own colours (and are not white and black); bit 0
// of the result for a background, bit 1 for a foreground.
int set_engine_default_colors(Display *display);

// The whole front end; korvex's main.  Returns only when the toolkit's
// main loop returns.
int korvex_main(int argc, char **argv);
// Called once after the engine's first prompt, before the main loop (a
// seam for tests that drive the front end in process).
void korvex_set_started_hook(void (*hook)(XtAppContext app));

void init_deferred_windows();
void exit_cleanup();

// Hints (below their widgets): made at start-up, off until enabled, gone
// at exit.  Enter arms a widget's hint, which shows after the delay (200
// ms); more than 10 motions or a hide take it down.
void hint_init(Display *display);
void hint_register(Widget widget, const char *text);  // the text is kept, not copied
void hint_enter(Widget widget);
void hint_motion();
void hint_hide();
void hint_enable(int on);  // 1 on, 0 off, anything else no change
void hint_set_delay(long milliseconds);  // negative: no change
void hint_shutdown();
Cursor create_busy_cursor(Widget w);
int set_busy_cursor(int flag);

// ---------------------------------------------------------------------------
// Engine process and connections
// ---------------------------------------------------------------------------

// The first port tried and the last; a listener binds the first free one.
constexpr int ENGINE_FIRST_PORT = 10000;
constexpr int ENGINE_LAST_PORT = 32766;
// How long the launcher waits for the engine's two connections.
constexpr int ENGINE_CONNECT_TIMEOUT_MS = 60000;

enum class EngineLauncher { Direct, Mpirun, Prun };

extern pid_t engine_pid;
extern int engine_output_socket;  // accepted first: the engine's stdout/stderr
extern int engine_input_socket;   // accepted second: the engine's stdin
extern int quit_sent;

// The launcher for a processor count and partition (none: nullptr).
EngineLauncher choose_launcher(int processors, const char *partition);
// The child's argument vector; engine_args[0] is a placeholder.
std::vector<std::string> engine_child_argv(EngineLauncher launcher, const char *executable,
                                           int processors, const char *partition,
                                           const std::string &host, int port,
                                           const std::vector<std::string> &engine_args);
// "mpirun -np 2 " and the like, for the movie window's own engine runs;
// empty for a direct start.
const std::string &engine_launcher_prefix();
const std::string &engine_executable();

// A listening IPv4 socket on the first port from first to last that binds
// (loopback only or all addresses); returns the socket and sets *port, or
// -1 with errno.  The socket is close-on-exec.
int engine_listen(bool loopback_only, int first, int last, int *port);
// Accepts the engine's output and input connections (in that order) within
// timeout_ms, refusing peers that are not loopback when loopback_only.
// Watches the child-exit pipe meanwhile.  Returns 0, or -1 on timeout.
int engine_accept_pair(int listener, bool loopback_only, int timeout_ms);
void engine_set_connect_timeout(int timeout_ms);

// The application context start_engine was given (for wait_engine_idle).
XtAppContext engine_link_app();

void start_engine(XtAppContext app, const char *executable, int processors,
                  const char *partition, const std::vector<std::string> &engine_args);
void launch_engine(const char *executable, const std::vector<std::string> &engine_args);
void launch_engine_mpirun(const char *executable, int processors,
                          const std::vector<std::string> &engine_args);
void launch_engine_prun(const char *executable, int processors, const char *partition,
                        const std::vector<std::string> &engine_args);

// SIGCHLD only writes a byte to this pipe; the front end reaps children
// when it reads the pipe (engine_child_event).
int engine_child_pipe();
void engine_child_event();
[[noreturn]] void report_engine_exit(int status);

// ---------------------------------------------------------------------------
// Engine output reader and message table
// ---------------------------------------------------------------------------

typedef void (*KorvexHandler)(char *message);

struct KorvexSymbol {
    int length;          // characters compared
    const char *prefix;
    KorvexHandler handler;
    int mode;            // 0: one line; 1: up to the engine's next prompt
};

constexpr int MAX_KORVEX_SYMBOLS = 256;
constexpr int ENGINE_WINDOWS = 16;     // engine windows 0..15
constexpr int ENGINE_READ_SIZE = 999;  // bytes per read
constexpr int ENGINE_OUTPUT_BUFFER = 2048;

extern KorvexSymbol KorvexSymbolTable[MAX_KORVEX_SYMBOLS];
extern int nSymbols;
extern int engine_idle;
extern int first_prompt_seen;
extern int graphics_driver;  // -1 unknown, 3 GLR, 4 X11, 7 software, 9 Open GL
extern int window_modes[ENGINE_WINDOWS];
extern int picked_zones[ENGINE_WINDOWS];

void init_symbol_table();
// One read from engine_output_socket, then dispatch.  Returns the bytes
// read, 0 at the end of the stream, -1 on error.
long read_engine_output();
// The dispatch of one read's bytes, without reading (tests, fuzzing).
void engine_output_received(const char *bytes, std::size_t n);
// Forgets buffered and pending output and the reader's state.
void reset_engine_output();
int is_prompt(const char *text);
int get_picked_zone(int window);
int window_in_slicepick(int window);
void set_graphics_driver(const char *message);
int split_message_lines(int max, char *text, char **result);
void log_engine_line(char *message);
// Unconsumed output beyond this many bytes without a line end or a prompt
// is handed to the output window as it stands, so the buffer stays bounded.
constexpr std::size_t ENGINE_OUTPUT_LIMIT = 1u << 20;

// ---------------------------------------------------------------------------
// Command send queue
// ---------------------------------------------------------------------------

struct CommandQueue {
    int write_index;
    int read_index;
    int size;   // a power of two: 16384 at first, times 4 when it fills
    int mask;   // size - 1
    std::vector<char> data;
};

constexpr int COMMAND_QUEUE_INITIAL = 16384;
extern CommandQueue command_queue;

void send_command(const char *text);
void send_quit();
void redirect_commands(FILE *stream, int back_to_engine);
void wait_engine_idle();
void queue_command_text(CommandQueue *q, const char *text);
void grow_command_queue(CommandQueue *q);
void send_next_command_line(CommandQueue *q);
// Forgets queued text and the partial line (tests).
void reset_command_queue();
// Writes all of n bytes, retrying short writes and interrupted calls.
// Returns 0, or -1 with errno.
int write_fully(int fd, const char *bytes, std::size_t n);

// ---------------------------------------------------------------------------
// Plot list model
// ---------------------------------------------------------------------------

// Type codes shared by operators and plots.
enum PlotTypeCode {
    OP_ISELECT = 0, OP_OSLICE = 1, OP_ASLICE = 2, OP_MATSEL = 3, OP_UNUSED = 4, OP_REFLECT = 5,
    OP_ERASE = 6, OP_SEGMENT = 7, OP_VARIABLE = 8,
    PLOT_BND = 9, PLOT_ISO = 10, PLOT_LABEL = 11, PLOT_MESH = 12, PLOT_BLOCK = 13, PLOT_PC = 14,
    PLOT_SMAT = 15, PLOT_SURF = 16, PLOT_VEC = 17, PLOT_CURVE = 18, PLOT_REFL = 19, PLOT_REF = 20
};
constexpr int TYPE_CODES = 21;
constexpr int ALL_PLOT_TYPES = 22;  // replot_selected: every type

struct OperatorNode {
    char *name;          // operator name, or the variable's name (type 8)
    int type;            // 0..8
    void *attributes;    // the operator window's record; none for the variable
    OperatorNode *next;  // towards the variable
};

// Plot flags.
constexpr int PLOT_DRAWN = 1;
constexpr int PLOT_VARIABLE_CHANGED = 2;
constexpr int PLOT_NO_DIRECTORY = 4;
constexpr int PLOT_HIDDEN = 8;

struct PlotRecord {
    int file;                 // open-files index, -1 when the file is not open
    char *dir;                // set only while the file is not open
    char *name;
    int type;                 // 9..20
    char *defvar;             // engine variable defined for the chain, or none
    OperatorNode *operators;  // outermost first, ends with the variable node
    int flags;
    void *attributes;         // the plot window's record
    int id;                   // unique, only grows
    int selected;
    char *label;
    PlotRecord *next;
};

struct WindowState {
    PlotRecord *plots;
    int current_file;    // open-files index, -1 none
    int state_index;
    int state_count;
    double time, first_time, last_time;
    char **variable_names;  // copies of the file's variable names
    int *variable_types;    // their type bits (VarType)
    int variable_count;
    int in_use;
    int material_count;
    int *materials;
    int *material_second;
    int segment_values[4];
    void *control_settings[8];  // material set .. line-out, kept by their windows
    int open;
    int switch_word;
    int defvar_counter;
    int switch_words[2];
    int block_count, first_block;  // copied to a window filled from another
    int group_count, first_group;
};

constexpr int WINDOW_TABLE_SIZE = ENGINE_WINDOWS + 1;  // 1..16; entry 0 unused
extern WindowState window_table[WINDOW_TABLE_SIZE];

typedef void (*AttributeFree)(void *record);
extern AttributeFree attribute_free_table[TYPE_CODES];

void reset_window_table();
void init_free_table();
void free_plain_record(void *record);

// Adds a plot of a type 9 to 20 to the active window (none for another type).
PlotRecord *add_plot(int file, int type, const char *variable);
PlotRecord *copy_plot_list(const PlotRecord *first);
OperatorNode *copy_operator_chain(const OperatorNode *chain);
void free_operator_chain(OperatorNode *chain);
void free_plot(PlotRecord *plot);
// The list text of a plot; the result is malloc'd.
char *plot_label(PlotRecord *plot);
std::string operator_text(const OperatorNode *chain);
void rebuild_plot_label(PlotRecord *plot);
void refresh_plot_list();
void refresh_attribute_windows();
// The first operator of a type in a chain, or none.
OperatorNode *chain_find_operator(OperatorNode *chain, int type);
// The curve label letters as a number in base 26 (A 1, Z 26, AA 27).
int curve_letters_number(const char *letters);
int selected_plot_numbers(int **types, int **numbers, int *count);
int toggle_hidden_plots(int **types, int **numbers, int *count);
int delete_selected_plots();
int delete_plots_of_type(int window, int type);
int set_selected_plot_attributes(int window, int type, const void *record, std::size_t size);
int apply_to_selected_plots(int window, int type, void *value, void (*function)(void *, void *, int));
int apply_to_plot_operators(int window, int type, void *value, void (*function)(void *, void *), int all);
// After the open-files table was rebuilt: new_index[old] is each old
// entry's new index (negative when closed); old_count bounds the arrays.
void remap_plot_files(const int *new_index, const char *const *old_dirs, const char *const *old_names,
                      int old_count);

// ---------------------------------------------------------------------------
// Plot command builder
// ---------------------------------------------------------------------------

extern const char *const plot_type_names[TYPE_CODES];

int plot_type_index(const char *name);
int draw_window(int window, int which, int replot, int no_redraw);
int replot_window(int window);
void replot_selected(int window, int type);
void send_newplot(int window);
void send_delete_plots(int window, const int *types, const int *numbers, int count);
void send_hide_plots(int window, const int *types, const int *numbers, int count);
const char *send_plot_defvar(const char *prefix, int window, int *counter, OperatorNode *chain);
void send_operator_expression(OperatorNode *node);
void send_pop_options(OperatorNode *chain);
void send_window_defvars(int window, int flags);
void send_color_list(const char *command, int count, const int *colors, int *changed, int all);
// Sends a name in double quotes through the one quoting function; a name
// that cannot be quoted is refused with a message and nothing is sent.
// Returns 0 or -1.
int send_quoted_name(const char *name);
// The quoted form, or an empty text (with the message) when refused.
std::string quoted_name(const char *name);

// ---------------------------------------------------------------------------
// Window registry: the functions of the plot and operator windows by type
// code, and of the control windows the menus open.
// ---------------------------------------------------------------------------

struct TypeWindowFunctions {
    const char *window;  // the window's prefix ("pc", "oslice"); none for 4, 8, 20
    void *(*new_attributes)();                           // a record from the current settings
    void *(*copy_attributes)(const void *record);        // none: the plot gets no record
    void (*set_attributes)(void *record);                // SetAttributes (record or none)
    // Plots: the attribute command up to the pop options.
    void (*format_command)(int window, int *counter, PlotRecord *plot, int no_redraw);
    // Operators: the expression text (expression operators) or the plot
    // options (reflect, erase).
    void (*format_operator)(OperatorNode *node);
    void (*show)();
    void (*apply)();
    int *created;  // the window exists (for Auto update); none: never
    void (*free_attributes)(void *record) = nullptr;  // records that own storage; none: free()
};
extern TypeWindowFunctions type_windows[TYPE_CODES];

// Control windows reached by name from the menus.
struct NamedWindowFunction {
    const char *name;  // "fileShow", "animateShow", ...
    void (*function)();
};
void (*window_function(const char *name))();
void call_window_function(const char *name);

// Curves: the label letters and the reference-line mark of a curve plot.
const char *curve_label(const PlotRecord *plot);
int curve_is_lineout(const PlotRecord *plot);
// Open-files table entries.
const char *open_file_dir(int index);
const char *open_file_name(int index);
int open_file_is_simulation(int index);
int find_open_file(const char *dir, const char *name);
int open_file_sim_id(int index);  // -1 when not a live simulation
void simOpen(int window, int sim_id);
void send_open_commands(int window, int flag, int file, const char *dir, const char *name);
void use_list_add_plot(int window, int type, int id);
void use_list_remove_plot(int window, int id);
void update_variable_menus();
void rebuild_variable_menus();
void lineoutSendCommand();
void reflSendVariable();
void pickSendCommand();
void pickUpdateWidgets();
void simContinuePlotted(int window);
void saveAutoSave(int window);
void paletteSwapColors(int window);
void paletteReadConfig();
void paletteSendCommand(int a, int b, int c);
void set_main_layout(int horizontal);
void open_manual(int number);
void save_settings(int answer);
void ask_yes_no(const char *question, void (*answer)(int));
void helpShowTopic(int topic);

// Segment operator records keep the name of the variable defined for them.
void segment_set_name(OperatorNode *node, const char *name);

// ---------------------------------------------------------------------------
// Main-window settings (section "main" of the settings file)
// ---------------------------------------------------------------------------

struct MainSettings {
    int auto_update;
    int maintain_view;
    int maintain_data;
    int layout;           // 0 vertical, 1 horizontal
    int full_frame;
    int spin_mode;
    int navigate_bbox;    // 0 normal, 1 bbox
    int perspective;
    int apply_operators;  // apply operators to all plots
    int replace_plots;
};
extern MainSettings main_settings;
void reset_main_settings();
void read_main_settings();

// ---------------------------------------------------------------------------
// GUI support: converters, resources, icons, private colours
// ---------------------------------------------------------------------------

// One segment of the "::" compound-string syntax.
struct CompoundSegment {
    std::string tag;      // font-list tag; empty: the default tag
    bool has_tag;
    bool separator;       // a separator follows the text
    bool right_to_left;
    bool has_text;
    std::string text;     // escapes resolved
};
// Parses the text after "::".
std::vector<CompoundSegment> parse_compound_syntax(const char *text);
// Splits a table text at commas and newlines outside quotes and not
// escaped; items keep their blanks, quotes and backslashes.
std::vector<std::string> split_xmstring_table(const char *text);
// The compound string of a text: "::" syntax or the ordinary conversion.
XmString text_to_xmstring(const char *text);
// Sets a label's (or button's) text through text_to_xmstring.
void set_label_text(Widget w, const char *text);

void register_xmstring_converters(XtAppContext app);
Boolean cvtStringToXmString(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from, XrmValue *to,
                            XtPointer *data);
Boolean cvtStringToXmStringTable(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from,
                                 XrmValue *to, XtPointer *data);
// The text converted to the target type; a value as wide as the type's
// (pointers and Pixels are 8 bytes here), or the value's address for
// "String", "Double" and "Float".  *ok tells whether it converted.
XtArgVal convert_resource(Widget w, const char *text, const char *type, int ignored, int *ok);
XtArgVal convert_resource_dynamic(Widget w, const char *text, const char *type, int ignored, int *ok);

constexpr int PIXMAP_SLOTS = 40;
constexpr Pixmap UNSPECIFIED_PIXMAP = 2;
void register_pixmap_slot(int slot, const char *const *icon);
Pixmap make_widget_pixmap(Widget w, const char *const *icon);
void apply_private_colors(Widget w);
void free_pixmap_slots();
// How often a private pixmap was drawn (tests).
int private_pixmaps_drawn();
int xpm_alloc_color(Display *display, Colormap colormap, const char *color, int index, unsigned long *pixel,
                    int *mask_bit, int *transparent);

void popup_menu_handler(Widget w, XtPointer menu, XEvent *event, Boolean *go_on);
int add_background_arg(int ignored, Arg *args, int *count, XtArgVal value);
Widget top_level_ancestor(Widget w);
Widget *widgets_from_names(Widget reference, const char *callback, const char *names);
float *box_float(float value);
double *box_double(double value);
void add_resource_lines(const char *prefix, Widget w, const char *const *lines);

// fetch_resources: name, class path (dotted words; empty: the name
// again; none ends the table), sub-name (may be empty), resource name,
// and the value found.
struct ResourceLookup {
    const char *name;
    const char *path;
    const char *sub_name;
    const char *resource;
    char value[256];
};
void fetch_resources(Widget w, ResourceLookup *table);
// add_default_resources: path, sub-name, resource, value (none: skipped).
struct DefaultResource {
    const char *path;
    const char *sub_name;
    const char *resource;
    const char *value;
};
void add_default_resources(Widget w, const DefaultResource *table, int count, const char *name, int mode);

// The menu-bar entries' translation: mouse button 3 does nothing.
XtTranslations no_button3_translations(Widget w);

// ---------------------------------------------------------------------------
// Help hooks and preferences read by the windows here
// ---------------------------------------------------------------------------

void helpCB(Widget w, XtPointer topic, XtPointer call);
void widgetHelpEventCB(Widget w, XtPointer topic, XEvent *event, Boolean *go_on);
// Installs both help hooks with the topic.
void set_help(Widget w, int topic);
void shellMapStateCB(Widget w, XtPointer flag, XEvent *event, Boolean *go_on);
extern int pref_display_warnings;  // applied preference "Display warnings"
extern int pref_display_messages;  // applied preference "Display messages"
void relnotesShow();
void creditsShow();

// The top-level widget all windows hang from (set at start-up).
extern Widget korvex_top_level;

// ---------------------------------------------------------------------------
// Message window
// ---------------------------------------------------------------------------

// kind 0 error, 1 warning, 2 message.
void show_message(int kind, const char *text);
void errorInit(Widget top);
void errorReadConfig();
void errorWriteConfig();
void errorShow();
void errorDismissCB(Widget w, XtPointer client, XtPointer call);
void errorReleaseNotesCB(Widget w, XtPointer client, XtPointer call);
void errorIconCB(Widget w, XtPointer client, XtPointer call);
Widget errorCreateShell(Widget parent, const char *geometry);
int error_window_pending();
int error_window_up();

// ---------------------------------------------------------------------------
// Command-line, command-log and output windows
// ---------------------------------------------------------------------------

constexpr int CLI_NOTEPAD_KEY = 5;
constexpr int CLI_FIELD_LIMIT = 511;
void cliInit();
void cliReadConfig();
void cliWriteConfig();
void cliCreate();
void cliShow();
void cliPostCB(Widget w, XtPointer client, XtPointer call);
void cliDismissCB(Widget w, XtPointer client, XtPointer call);
Widget cliPostedCB(Widget parent);
void cliUnpostedCB(Widget parent);
void cliTextActivateCB(Widget w, XtPointer client, XtPointer call);

void commandInit();
void commandReadConfig();
void commandWriteConfig();
void commandShow();
void commandDismissCB(Widget w, XtPointer client, XtPointer call);
void command_log_append(const char *text);

void outputInit();
void outputReadConfig();
void outputWriteConfig();
void outputShow();
void outputDismissCB(Widget w, XtPointer client, XtPointer call);
void output_indicator_reset();
void output_append_text(const char *text);
// 1 while the output button shows the new-output icon.
int output_indicator_state();
extern const char *const output_icon_normal[];
extern const char *const output_icon_new[];

// ---------------------------------------------------------------------------
// Notepad
// ---------------------------------------------------------------------------

struct NotepadEntry {
    int key;
    int position;  // 1-based
    Widget form, label, separator;
    NotepadEntry *next, *prev;
};
typedef Widget (*NotepadCreate)(Widget parent);
typedef void (*NotepadRebuild)(Widget parent);
constexpr int PICK_NOTEPAD_KEY = 19;

void notepad_post(int key, const char *title, NotepadCreate create);
void notepad_post_at(int position, int key, const char *title, NotepadCreate create);
void notepad_unpost(int key, NotepadRebuild rebuild);
void notepad_renumber();
int notepad_position(int key);
NotepadEntry *notepad_first();
int notepad_count();

// ---------------------------------------------------------------------------
// Main window
// ---------------------------------------------------------------------------

Widget main_window_init(Widget top, const char *geometry);
Widget create_main_shell(Widget top, const char *geometry);
Widget main_shell_widget();
Widget main_active_plots_list();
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

#endif

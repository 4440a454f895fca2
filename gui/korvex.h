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

// Takes one option out of (*argc, argv).  The specification is the option's
// name for a flag, or name ":" type with type s (string, result is a
// malloc'd copy of the value's first word, char **), i (int *), f (float *),
// d (double *) or c (char *).  Returns 1 found, 0 absent (result
// untouched), -1 bad specification, -2 value missing, -3 value does not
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

// The whole front end; korvex's main.  Returns only when the toolkit's
// main loop returns.
int korvex_main(int argc, char **argv);
// Called once after the engine's first prompt, before the main loop (a
// seam for tests that drive the front end in process).
void korvex_set_started_hook(void (*hook)(XtAppContext app));

void init_deferred_windows();
void exit_cleanup();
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

#endif
